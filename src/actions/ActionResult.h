#pragma once
// The outcome of one file action, shared by every caller of dispatch.

#include <string>
#include <utility>

struct ActionResult {
    bool ok = false;         // false: failed, may be retried; true: succeeded or skipped
    bool performed = false;  // the file system was changed (or, in Simulation, would have been)
    std::wstring message;    // error text on failure, reason on a skip, else empty (or "SIMULATION")
    // A failure because another program has the file open (a sharing violation): the action is
    // postponed by its retry delay without using up a retry, so a file still being written is
    // organized once, after its writer closed it.
    bool inUse = false;
    // A failure that no retry can change (the Recycle Bin refuses the file): reported once, not
    // retried.
    bool noRetry = false;
    // What an executed move or zip made of the file, for the history: the final path after the
    // templates and conflict numbering (move), or the archive path and the entry name (zip).
    std::wstring finalPath;
    std::wstring entryName;
};

// How every caller reads a result: executed (ok and performed), skipped (ok, not performed: the
// reason is the message, or "no-op" when it is empty) or failed (not ok: the message is the error).
enum class ActionOutcome { Executed, Skipped, Failed };

ActionOutcome ClassifyActionResult(const ActionResult& result);

// The three kinds of result, as the actions make them.
inline ActionResult FailedResult(std::wstring message) {
    ActionResult result;
    result.message = std::move(message);
    return result;
}
// A failure that trying again cannot change: not retried.
inline ActionResult FinalFailedResult(std::wstring message) {
    ActionResult result;
    result.message = std::move(message);
    result.noRetry = true;
    return result;
}
// A failure because another program holds the file open (a sharing violation).
inline ActionResult InUseResult(std::wstring message) {
    ActionResult result;
    result.message = std::move(message);
    result.inUse = true;
    return result;
}
inline ActionResult SkippedResult(std::wstring reason = {}) {
    ActionResult result;
    result.ok = true;
    result.message = std::move(reason);
    return result;
}
inline ActionResult PerformedResult(std::wstring message = {}) {
    ActionResult result;
    result.ok = true;
    result.performed = true;
    result.message = std::move(message);
    return result;
}

// The reason shown for a skipped result: its message, or "no-op" when that is empty.
std::wstring SkipReason(const ActionResult& result);

#pragma once
// The record of one file action as the queue keeps it and the actions take it: which file, which
// action with the rule's settings, and the queue's own timing fields.

#include <cstdint>
#include <string>
#include <vector>

#include "actions/OwnChanges.h"

struct Rule;

// One pending action, copied by value. Times are milliseconds since 1601-01-01 00:00 UTC.
struct QueuedAction {
    std::wstring path;            // full path of the file the action applies to
    std::int32_t actionType = 0;  // ActionType: 0 move or rename, 1 move to zip, 2 delete
    std::wstring actionTarget;    // the rule's destination template; may be empty
    bool skipRecycleBin = false;
    std::int32_t conflictPolicy = 0;  // ConflictPolicy, 0 to 4
    bool createDestination = false;
    std::uint64_t createdMs = 0;
    std::uint64_t dueMs = 0;  // earliest execution time
    std::int32_t retriesLeft = 0;
    std::int32_t retryDelaySeconds = 600;
    std::int32_t priority = -1;  // folder's position in the folder list, 0 = most important; not stored
    std::uint64_t queueId = 0;   // which entry TakeDueAction handed out; not stored
    // The rules that have handed the file on so far, this entry's rule last (actions/OwnChanges.h);
    // empty for an entry read from the file. Not stored.
    RuleChain ruleChain;
    // The monitored folder and the name of the rule that matched, for the history.
    std::wstring folderPath;
    std::wstring ruleName;
};

// The queue as a value: entries in queue order (insertion order; a replacement keeps its place).
using ActionQueue = std::vector<QueuedAction>;

// Milliseconds since 1601-01-01 UTC now (the system file time divided by 10000).
std::uint64_t CurrentQueueTimeMs();

// The rule's action for filePath, created and due at nowMs, without retries and without a priority,
// continuing chain (the rule chain that brought the file where it is; see JudgeOwnChange). The
// queue and the immediate runs of scans both start from this record.
QueuedAction MakeQueuedAction(const std::wstring& filePath, const Rule& rule, std::uint64_t nowMs,
                              const RuleChain& chain = {});

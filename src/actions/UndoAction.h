#pragma once
// Undoing one recorded action: the file goes back where it was before the rule acted on it.
//
// - A move or rename is moved back when the file at its destination is still the one that arrived
//   (same size and last-write time); when its old path is taken now, it goes back under a numbered
//   name ("report (1).pdf").
// - A move into a zip archive: the entry is extracted beside the old path under a temporary name
//   with its time, renamed into place, and only then taken out of the archive by the path every
//   archive change takes. A kill in between leaves the file in both places, never in none; undoing
//   again completes it.
// - A Recycle Bin delete is restored from the bin where the system offers it.
// - A permanent delete cannot be undone.
// An undo never overwrites a file and never deletes anything but its own temporaries. Each undo
// writes the record's new state (which exempts the file from automatic actions) and one Standard
// log line "Action undone: path='...' from='...'".
//
// Runs on a worker thread (the Recycle Bin needs COM initialised there); any thread for the others.

#include <cstdint>
#include <functional>
#include <string>

#include "actions/HistoryRecord.h"

struct UndoResult {
    bool ok = false;
    std::wstring message;       // English: why not, or what to know (a numbered name)
    std::wstring restoredPath;  // where the file is now, when ok
    bool numbered = false;      // the old path was taken: the file is back under a numbered name
};

// Undoes the record with this id as it stands in the history now.
UndoResult UndoHistoryRecord(std::uint64_t id);

// The name the file goes back under: the old path when it is free, else the first free numbered
// name beside it; empty when none of 9999 is free.
std::wstring FreeRestorePath(const std::wstring& originalPath);

// The steps of a zip undo at which a test can stop it as a kill would (nothing after that step is
// done, not even a state change). The hook returns false to stop there.
enum class UndoStep { Extracted, Restored };
void SetUndoStepHookForTesting(std::function<bool(UndoStep)> hook);

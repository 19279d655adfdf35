#pragma once
// What a move to another volume leaves behind when the process is killed half-way: the partial
// copy "<name>.<8 hex digits>.swtmp" beside its final name (actions/HeldFile.h). Such leftovers of
// earlier runs are removed from a destination folder when a move next writes there, and at start
// from the destinations of the queued moves, each folder once per process.

#include <functional>
#include <string>
#include <vector>

struct QueuedAction;

// True for a name of the form "<name>.<8 lower-case hex digits>.swtmp" with a non-empty name.
bool IsMoveTemporaryName(const std::wstring& fileName);

// Removes every file of folder whose name IsMoveTemporaryName, unless another handle has it open
// (a copy in progress, a scanner reading it): a file is deleted only through a handle that shares
// nothing. Folders and every other name are left alone. False when the folder cannot be listed.
bool RemoveStaleMoveTemporaries(const std::wstring& folder);

// RemoveStaleMoveTemporaries, unless this process already listed the folder: the leftovers of a
// killed run are there before its first move into the folder, and this process's own moves remove
// what they made.
void RemoveStaleMoveTemporariesOnce(const std::wstring& folder);

// At start: the once-per-folder cleanup for the destination folder of every queued move (the
// folders are resolved without creating anything). keepGoing is asked before each action; false
// ends the walk (a stop of the worker that runs it).
void RemoveStaleTemporariesOfQueuedMoves(const std::vector<QueuedAction>& queue,
                                         const std::function<bool()>& keepGoing);

// Forgets which folders were cleaned (tests).
void ResetMoveTemporaryCleanupForTesting();

#pragma once
// The persisted, delayed, prioritised queue of pending file actions and its file "actions.queue"
// in the data folder.
//
// Every match that is not executed at once becomes a QueuedAction here. An entry may run from its
// dueMs on; at most one entry per file is made by EnqueueAction (paths compared with MakeFolderKey),
// and a match through a folder higher in the folder list replaces a waiting one. The processor
// (engine/ActionProcessor.h) takes due entries with TakeDueAction.
//
// Every change is written to the file. Bursts are written in batches by a background writer that
// always writes the latest state; TakeDueAction never hands out an entry whose arrival has not yet
// been written. A taken action stays in the file while it runs: FinishTakenAction writes its
// removal (and its retry) once it has run, as a short line appended to "actions.queue.journal",
// which the next whole write folds in. So at every instant an action is in the file or has run, and
// one whose removal was written never runs again. The journal is for surviving a kill: an orderly
// end (StopQueueWriter) writes the file whole and removes it. See ActionQueue.cpp for the details.

#include <cstdint>
#include <string>
#include <vector>

#include "actions/OwnChanges.h"
#include "actions/QueuedAction.h"
#include "engine/QueueFile.h"

struct Rule;

// Any thread. Queues the rule's action for filePath unless the mode is Stopped; merges it with a
// waiting entry for the same file: the entry of the folder higher in the list wins; a match from the
// same folder keeps the waiting entry and its due time but brings its own action (the file as it is
// now decides). The decision is logged at level 2; no result. chain as for MakeQueuedAction.
void EnqueueAction(const std::wstring& filePath, const Rule& rule, const RuleChain& chain = {});

// Processor thread. Takes the due entry with the smallest dueMs (queue order on ties) and returns
// true with wait 0. Otherwise false, with wait the milliseconds worth sleeping: 200 for an empty
// queue, else the time until the earliest entry, 1 to 1000. A taken entry stays in the queue and in
// the file, out of reach of later takes and merges, until FinishTakenAction or ReturnTakenAction.
bool TakeDueAction(QueuedAction& action, std::uint32_t& waitMs);

// Processor thread, after the taken action has run: removes it from the queue and, with retry,
// appends the retry; both are on disk when this returns (unless the file cannot be written).
void FinishTakenAction(const QueuedAction& taken, const QueuedAction* retry = nullptr);

// Puts a rescheduled action at the end of the queue, without comparing it with other entries.
void AppendQueuedAction(const QueuedAction& action);

// Processor thread. Gives back an action that was taken but not run (a stop came first): it keeps
// its place and due time. A match for the same file queued while it was out is merged with it by the
// rule of EnqueueAction, the given-back entry counting as the older one. True when the given-back
// entry is what waits now (possibly with the newer match's action), false when a higher-priority
// match stands instead.
bool ReturnTakenAction(const QueuedAction& action);

// Writes the whole queue to the file and returns once the file holds the queue as it was when the
// call began (or a later state). False when that write could not be made; the in-memory queue stays
// as it is and the next save tries again.
bool SaveQueue();

// Replaces the queue with the file's content (startup), the journal of removals and retries written
// since the file's last whole write applied. False when the file cannot be read, and the queue is
// then left unchanged. Damaged lines are skipped, damaged numbers read as 0.
bool LoadQueue();

// GetDataDirectory() + "actions.queue".
std::wstring GetQueueFilePath();
// GetQueueFilePath() + ".journal".
std::wstring GetQueueJournalPath();

// Every orderly end, after the processor has stopped: writes whatever is still pending, ends the
// background writer and leaves the queue file alone true: unless it already holds exactly the
// waiting actions with no journal beside it, the queue is written whole once more and the journal
// removed. Later changes are written synchronously by the changing thread.
void StopQueueWriter();

// Copy of the queue in queue order, for the window and for checks.
ActionQueue CopyActionQueue();
size_t QueuedActionCount();

// Diagnostics for the bench and for checks: how many times the queue file has been written
// (successful or not) since the start of the process.
std::uint64_t QueueFileWriteCount();
// How many times lines have been appended to the journal.
std::uint64_t QueueJournalAppendCount();

// Empties the queue in memory and forgets pending writes, as at process start (a stopped writer
// may start again). For tests, which run many sessions in one process; the file is left as it is.
void ResetActionQueueForTesting();

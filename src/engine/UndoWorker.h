#pragma once
// The background thread that undoes a selection of history records one after another, so that the
// window stays responsive while a thousand files go back. At most one batch runs at a time; the
// user can cancel it between two undos. The thread never touches a window: it keeps its progress in
// atomics and posts MSG_UNDO_PROGRESS, at most one unacknowledged post at a time, and says in the
// status line what the user must know (a file back under a numbered name, an undo that failed, the
// summary at the end).
//
// Start, cancel, the progress read and the stop run on the UI thread.

#include <cstdint>
#include <string>
#include <vector>

// Starts undoing the records, in the given order. False (and nothing started) when a batch is still
// running or the list is empty.
bool StartUndoBatch(std::vector<std::uint64_t> ids);

// Asks the running batch to stop before its next undo.
void RequestUndoCancel();

struct UndoProgress {
    bool running = false;
    std::size_t total = 0;
    std::size_t done = 0;    // undos attempted
    std::size_t undone = 0;  // of those, put back
    bool cancelled = false;
};
UndoProgress ReadUndoProgress();

// The main window's side of MSG_UNDO_PROGRESS: call when handling it, before reading the progress.
// Once the batch has ended, the thread is joined here.
void AcknowledgeUndoProgress();

// Shutdown: cancels a running batch and waits for the undo under way to end.
void StopUndoWorker();

// The summary the status line shows at the end of a batch (English built from translated parts).
std::wstring UndoSummaryText(std::size_t undone, std::size_t failed, bool cancelled);

#pragma once
// Realtime watching of the enabled monitored folders: one blocking watcher thread per folder that
// reports every change to the main window as a MSG_WATCH_EVENT carrying a heap WatchEvent.

#include <windows.h>

#include <functional>

#include <cstddef>
#include <string>
#include <vector>

// A watch event. The watchers queue them for the main window and announce them with one
// MSG_WATCH_EVENT whose lParam is 0 (TakeWatchEvents). A MSG_WATCH_EVENT may also carry one heap
// record in lParam; ownership then passes with the message and the receiver deletes it.
struct WatchEvent {
    std::wstring folder;  // the watched folder path, exactly as stored in its FolderEntry
    std::wstring action;  // "Added", "Deleted", "Changed", "Renamed" or "Error"
    std::wstring item;    // name relative to the folder; "old -> new" for renames; the text for errors
};

// One change record of a ReadDirectoryChangesW result: its FILE_ACTION_ code and the name relative
// to the watched folder.
struct WatchRecord {
    unsigned long action = 0;
    std::wstring name;
};

// The records of one ReadDirectoryChangesW result of bytes bytes, in order. A record cut off by the
// end of the data ends the list, as does a next-entry offset of 0 or one that leaves the data.
std::vector<WatchRecord> DecodeWatchBuffer(const void* data, unsigned long bytes);

// UI thread. Stops every watcher, then starts one per enabled folder with a non-empty path when
// realtime monitoring is on. Events are posted to the main window recorded with SetMainWindowHandle
// (the window passes its own handle here when it is created).
void RestartWatchers(HWND mainWindow);

// UI thread. Stops and joins every watcher thread (and a running catch-up pass), closes the folder
// handles and empties the list. Waits at most 5 s in all: a thread that has not ended by then (a
// read on a dead share that nothing wakes) is left behind to end on its own. Catch-up work still to
// do is dropped here; RestartWatchers asks for it again for the folders that stay watched.
void StopWatchers();

// UI thread, on MSG_WATCH_EVENT with lParam 0: moves at most `most` waiting events, oldest first,
// into events. When more are waiting it posts MSG_WATCH_EVENT again (so other messages come in
// between) and returns true.
bool TakeWatchEvents(std::vector<WatchEvent>& events, size_t most);

// Number of watchers that are currently running (UI thread).
std::size_t ActiveWatcherCount();

// Test seam: the size of the notification buffer of watchers started after the call (0 restores
// the normal 65536 bytes). A small buffer lets a test provoke an overflow.
void SetWatchBufferSizeForTesting(unsigned long bytes);

// Number of catch-up passes that have finished since the process started. A watcher whose read
// overflows, or whose event the main window's full message queue refused, schedules a pass over its
// folder that queues every matching file (see the .cpp).
std::size_t CompletedCatchUpPasses();

// Test seam: while set, every watch event post is treated as refused by a full message queue.
void SetWatchEventPostFailureForTesting(bool fail);

// Test seam: called by the catch-up pass before it matches each file (an empty function removes
// it). Lets a test hold a pass as a listing stuck on a dead share would.
void SetCatchUpFileHookForTesting(std::function<void()> hook);
// True from the moment a stop of the watchers is asked for until they are started again (a test's
// catch-up hook holds its pass exactly until a restart cuts it short).
bool WatchStopRequestedForTesting();

// Test seam: called by every watcher before each read (an empty function removes it). A non-zero
// result is taken as the read failing with that error code (1022 plays an overflow); the hook may
// also block, as a read stuck on a dead share would.
void SetWatchReadHookForTesting(std::function<unsigned long()> hook);

// Number of notification overflows (lost batches) the watchers have met since the process started.
std::size_t NotificationOverflowCount();

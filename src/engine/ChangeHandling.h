#pragma once
// Turns one watch event into at most one queued action (HandleChangeEvent), and the main window's
// side of MSG_WATCH_EVENT: the 500 ms repeat filter of the "Change detected" log line.

#include <windows.h>

#include <string>
#include <vector>

struct Rule;
struct WatchEvent;

// A copy of the rules of the folder that reported a change: the first entry of the rules map whose
// path has the folder's MakeFolderKey; empty when there is none. Takes ModelLock; any thread.
std::vector<Rule> CopyWatchedFolderRules(const std::wstring& folder);

// UI thread. Unless the mode is Stopped, tests the changed item (both names of a rename) against
// the rules of the folder that reported it, in rule order, and enqueues the first match, unless
// that rule would act again on its own result (actions/OwnChanges.h).
void HandleChangeEvent(const std::wstring& folder, const std::wstring& item, const std::wstring& action);

// UI thread: one watch event: runs HandleChangeEvent (repeats included), then writes
// "Change detected: folder='...' action='...' item='...'" unless the same event arrived less than
// 500 ms before.
void HandleWatchEvent(const WatchEvent& event);

// UI thread: the main window's handler of MSG_WATCH_EVENT. With a WatchEvent in lParam it handles
// that one and deletes it; with 0 it handles the next batch of the waiting events (TakeWatchEvents).
void HandleWatchEventMessage(LPARAM lParam);

// The repeat decision of HandleWatchEventMessage for the key folder|action|item at tick nowMs
// (64-bit milliseconds): true when the same key was noted less than 500 ms before. Always stores
// nowMs for the key, and purges entries older than 60 s at most once a minute.
bool NoteWatchEvent(const std::wstring& key, unsigned long long nowMs);

// Forgets every remembered watch event (tests, and a fresh window).
void ResetWatchEventFilter();

#pragma once
// Short user-facing status lines for the main window's status bar, from any thread.
//
// PostUiStatus logs the text and queues it in the pending-status queue, then posts MSG_STATUS_PENDING
// when the queue was empty (at most one announcement outstanding); the main window answers with
// HandleStatusPending, which empties the queue and shows its newest text.
// PostStatusMessage hands the text inside MSG_SHOW_STATUS instead (a heap std::wstring that the main
// window passes to HandleShowStatus). The scan thread leaves its summary in the scan-completion queue
// and posts MSG_SCAN_FINISHED; the main window takes it with TakeScanCompletionText. Both queues share
// the status lock. Nothing is queued or posted while no main window is recorded (app/AppMessages.h).

#include <windows.h>

#include <string>
#include <vector>

// Any thread: logs "UI status posted: " + text at level 2 and queues the text for the status bar.
// Does nothing at all (no log line either) while there is no main window.
void PostUiStatus(const std::wstring& text);

// Any thread: sends one status text to the main window inside MSG_SHOW_STATUS, without logging it.
void PostStatusMessage(const std::wstring& text);

// UI thread: shows "[HH:MM:SS] " + text in part 0 of the status bar at once.
void ShowStatusText(const std::wstring& text);

// The main window's status bar; null when there is none (ShowStatusText then does nothing).
void SetStatusBarHandle(HWND statusBar);

// UI thread, on MSG_STATUS_PENDING: empties the pending queue and shows the newest of its texts.
void HandleStatusPending();
// Whether texts wait for a drain (then one MSG_STATUS_PENDING is already on its way or owed).
bool HasPendingStatusTexts();
// UI thread, on MSG_SHOW_STATUS: shows the heap std::wstring carried in lParam and frees it.
void HandleShowStatus(LPARAM lParam);

// Scan thread: appends text to the scan-completion queue and posts MSG_SCAN_FINISHED. When there is no
// main window nothing is queued; when the post fails the text is removed again. True when posted.
bool QueueScanCompletionText(const std::wstring& text);
// UI thread, on MSG_SCAN_FINISHED: removes the oldest completion text. False when there is none.
bool TakeScanCompletionText(std::wstring& text);

// Shutdown: forgets the queued completion texts and pending status lines.
void ClearStatusQueues();

// Copies and drains, for the window code and for checks.
std::vector<std::wstring> TakePendingStatusTexts();
std::vector<std::wstring> PeekPendingStatusTexts();

// "[HH:MM:SS] " + text.
std::wstring FormatStatusText(const SYSTEMTIME& localTime, const std::wstring& text);

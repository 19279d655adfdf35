#pragma once
// The messages that workers and dialogs post to the main window, and the one window handle they
// post to. Workers never touch windows: they post, and the main window's procedure routes.
//
// A message whose lParam carries a heap object hands it to the receiver, which frees it; the sender
// frees it when posting fails (PostToMainWindow returns false).

#include <windows.h>

constexpr UINT MSG_RULE_EDITOR_CLOSED = WM_USER + 1;
constexpr UINT MSG_FIT_RULE_COLUMNS = WM_USER + 2;
constexpr UINT MSG_SCAN_FINISHED = WM_USER + 100;
constexpr UINT MSG_START_RUN_ALL_SCAN = WM_USER + 101;
constexpr UINT MSG_START_FOLDER_SCAN = WM_USER + 102;  // lParam: heap std::wstring folder path
constexpr UINT MSG_STATUS_PENDING = WM_USER + 103;
constexpr UINT MSG_LOG_UPDATED = WM_USER + 104;
constexpr UINT MSG_TRAY_NOTIFY = WM_APP + 1;  // lParam: mouse message
constexpr UINT MSG_WATCH_EVENT = WM_APP + 2;  // lParam: heap WatchEvent
constexpr UINT MSG_SHOW_STATUS = WM_APP + 3;  // lParam: heap std::wstring
constexpr UINT MSG_ACTIVATE_INSTANCE = WM_APP + 4;
constexpr UINT MSG_UPDATE_CHECK_RESULT = WM_APP + 5;  // lParam: heap result record
constexpr UINT MSG_DOWNLOAD_PROGRESS = WM_APP + 6;    // wParam: percent
constexpr UINT MSG_DOWNLOAD_FINISHED = WM_APP + 7;    // wParam: success flag
constexpr UINT MSG_HISTORY_CHANGED = WM_APP + 8;      // records added or changed (coalesced)
constexpr UINT MSG_UNDO_PROGRESS = WM_APP + 9;        // the undo worker moved on (coalesced)

constexpr UINT_PTR TIMER_HOUSEKEEPING = 60001;
constexpr UINT kHousekeepingIntervalMs = 3000;
// One-shot timers that hold back a display refresh that comes too soon after the previous one, so
// that a busy worker costs the window a bounded number of repaints per second.
constexpr UINT_PTR TIMER_LOG_REFRESH = 60002;
constexpr UINT_PTR TIMER_STATUS_REFRESH = 60003;

// Recorded by the main window when it is created and cleared when it is destroyed; read by every
// worker thread, so it is atomic.
void SetMainWindowHandle(HWND hwnd);
HWND GetMainWindowHandle();

// True when the recorded handle is set and still names a window.
bool MainWindowAvailable();

// Posts to the main window when it is available. False when there is none or posting failed, in
// which case any heap payload still belongs to the caller.
bool PostToMainWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

#pragma once
// Refreshes of what the main window shows for busy workers (the log view, the status bar), held to
// a bounded rate: a refresh asked for too soon after the previous one waits on a one-shot timer,
// and the requests that come meanwhile join it. Together with the "one announcement outstanding"
// rule of the senders this keeps the window's work per second independent of the number of files.

#include <windows.h>

struct ThrottledRefresh {
    UINT_PTR timer = 0;             // the one-shot timer's id
    unsigned long long intervalMs;  // least time between two refreshes
    void (*refresh)(HWND) = nullptr;
    unsigned long long lastMs = 0;  // tick of the last refresh; 0 before the first
    bool waiting = false;           // the timer is armed
};

// How long a refresh asked for at nowMs must wait (0: at once).
unsigned long long RefreshDelayMs(unsigned long long nowMs, unsigned long long lastMs,
                                  unsigned long long intervalMs);

// UI thread: refreshes now, or arms the timer when the last refresh was too recent; nothing when
// the timer is already armed.
void RequestRefresh(HWND hwnd, ThrottledRefresh& refresh);
// UI thread, on WM_TIMER with refresh.timer: disarms the timer and refreshes.
void OnRefreshTimer(HWND hwnd, ThrottledRefresh& refresh);
// Disarms the timer without refreshing (the window goes away).
void CancelRefresh(HWND hwnd, ThrottledRefresh& refresh);

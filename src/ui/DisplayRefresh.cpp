/*
 * Lets a refresh through at once when its interval has passed, and otherwise folds the requests
 * that follow into one timer shot. RequestRefresh sets waiting; OnRefreshTimer and CancelRefresh
 * clear it.
 */
#include "ui/DisplayRefresh.h"

namespace {

void RefreshNow(HWND hwnd, ThrottledRefresh& r) {
    r.lastMs = GetTickCount64();
    if (r.refresh != nullptr)
        r.refresh(hwnd);
}

}  // namespace

unsigned long long RefreshDelayMs(unsigned long long nowMs, unsigned long long lastMs,
                                  unsigned long long intervalMs) {
    // A clock behind lastMs counts as due, which also keeps the unsigned subtraction from
    // wrapping. Now 1000, last 900, interval 250: wait 150 ms.
    if (lastMs == 0 || nowMs < lastMs || nowMs - lastMs >= intervalMs)
        return 0;
    return intervalMs - (nowMs - lastMs);
}

void RequestRefresh(HWND hwnd, ThrottledRefresh& r) {
    if (r.waiting)
        return;
    const unsigned long long delay = RefreshDelayMs(GetTickCount64(), r.lastMs, r.intervalMs);
    // When no timer can be had the refresh runs at once, so the request is not lost.
    if (delay == 0 || SetTimer(hwnd, r.timer, static_cast<UINT>(delay), nullptr) == 0) {
        RefreshNow(hwnd, r);
        return;
    }
    r.waiting = true;
}

void OnRefreshTimer(HWND hwnd, ThrottledRefresh& r) {
    KillTimer(hwnd, r.timer);
    r.waiting = false;
    RefreshNow(hwnd, r);
}

void CancelRefresh(HWND hwnd, ThrottledRefresh& r) {
    if (r.waiting)
        KillTimer(hwnd, r.timer);
    r.waiting = false;
    r.lastMs = 0;
}

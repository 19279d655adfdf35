/*
 * Keeps the main window's handle in one atomic variable and posts messages through it from
 * whichever thread calls.
 */
#include "base/AppMessages.h"

#include <atomic>

namespace {
std::atomic<HWND> gMainWindow{nullptr};
}

void SetMainWindowHandle(HWND hwnd) {
    gMainWindow.store(hwnd);
}

HWND GetMainWindowHandle() {
    return gMainWindow.load();
}

bool MainWindowAvailable() {
    HWND hwnd = gMainWindow.load();
    return hwnd != nullptr && IsWindow(hwnd);
}

bool PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    // Loaded once, so the checks and the post use the same handle even if another thread clears it
    // meanwhile.
    HWND hwnd = gMainWindow.load();
    if (hwnd == nullptr || !IsWindow(hwnd))
        return false;
    return PostMessageW(hwnd, message, wParam, lParam) != FALSE;
}

#include "ui/OwnedWindow.h"

#include <algorithm>

namespace {

// The disabled owner is remembered on the owned window itself, so any number of such windows (and
// windows from tests) need no registry of their own.
constexpr wchar_t kOwnerProp[] = L"Sortwell.DisabledOwner";

}  // namespace

bool RegisterOwnedWindowClass(HINSTANCE instance, const wchar_t* className, WNDPROC procedure,
                              int backgroundColor, HICON icon) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(backgroundColor + 1));
    wc.hIcon = icon;
    wc.lpszClassName = className;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

POINT CenteredPosition(const RECT& ownerRect, const RECT& workArea, int width, int height) {
    LONG x = ownerRect.left + ((ownerRect.right - ownerRect.left) - width) / 2;
    LONG y = ownerRect.top + ((ownerRect.bottom - ownerRect.top) - height) / 2;
    // Keep the frame on the work area; a window larger than it starts at its top-left corner.
    x = std::max(workArea.left, std::min(x, workArea.right - width));
    y = std::max(workArea.top, std::min(y, workArea.bottom - height));
    return POINT{x, y};
}

HWND OpenOwnedWindow(HWND owner, const OwnedWindowSpec& request) {
    RECT ownerRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT workArea = ownerRect;
    if (owner && IsWindow(owner)) {
        // A hidden (tray) or minimised owner has no useful rectangle: centre on its monitor then.
        if (IsWindowVisible(owner) && !IsIconic(owner))
            GetWindowRect(owner, &ownerRect);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &info)) {
            workArea = info.rcWork;
            if (!IsWindowVisible(owner) || IsIconic(owner))
                ownerRect = info.rcWork;
        }
    }
    const POINT at = CenteredPosition(ownerRect, workArea, request.width, request.height);
    HWND window = CreateWindowExW(request.exStyle, request.className, request.title.c_str(),
                                  request.style & ~WS_VISIBLE, at.x, at.y, request.width, request.height,
                                  owner, nullptr, GetModuleHandleW(nullptr), request.createParam);
    if (!window)
        return nullptr;
    // Activated before the owner is disabled: disabling a window takes the focus from its control,
    // and the owner would then remember no control to give the focus back to when it is active
    // again (the main window put it on a list of another tab, where the next Space ticked a folder).
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    if (request.disableOwner && owner && IsWindow(owner) && IsWindowEnabled(owner)) {
        SetPropW(window, kOwnerProp, owner);
        EnableWindow(owner, FALSE);
    }
    return window;
}

void ReleaseOwnedWindow(HWND window) {
    if (!window)
        return;
    HWND owner = static_cast<HWND>(RemovePropW(window, kOwnerProp));
    if (!owner || !IsWindow(owner))
        return;
    EnableWindow(owner, TRUE);
    if (IsWindowVisible(owner))
        SetForegroundWindow(owner);
}

void OwnedWindowDestroyed(HWND window) {
    ReleaseOwnedWindow(window);
}

#pragma once
// Tool windows that belong to the main window and keep it disabled while they are open (the rule
// editor, the copy and categories dialogs, About, the tips and birthday windows, the update windows).
//
// One invariant for all of them: whatever disables the owner enables it again and brings it to the
// front when the window goes away, on every path. OpenOwnedWindow disables the owner only after the
// window exists, so a failed creation leaves it untouched, and after it is active, so that the
// owner remembers the control that had the focus (the one that opened the window) and gives the
// focus back to it when it is active again. The window's procedure calls
// ReleaseOwnedWindow when it closes (before DestroyWindow, so that Windows activates the owner rather
// than another program) and OwnedWindowDestroyed from WM_DESTROY, which covers destruction by the
// owner, by the frame's close box or by any other path. Both are idempotent.

#include <windows.h>

#include <string>

struct OwnedWindowSpec {
    const wchar_t* className = nullptr;
    std::wstring title;
    int width = 0;  // outer size; the window is centred over the owner, kept on its monitor
    int height = 0;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    DWORD exStyle = WS_EX_DLGMODALFRAME;
    void* createParam = nullptr;  // lpCreateParams of WM_NCCREATE / WM_CREATE
    bool disableOwner = true;     // false for windows that leave the owner usable
};

// Creates, shows and activates the window, then disables the owner. Null on failure (GetLastError
// is kept for the caller's log line), with the owner as it was.
HWND OpenOwnedWindow(HWND owner, const OwnedWindowSpec& request);

// Gives the owner back: enabled, in front. Call from the close path before DestroyWindow.
void ReleaseOwnedWindow(HWND window);
// The same from WM_DESTROY; harmless when ReleaseOwnedWindow already ran.
void OwnedWindowDestroyed(HWND window);

// Registers the class of such a window: arrow cursor, the system colour background (COLOR_BTNFACE
// or COLOR_WINDOW), an optional icon. True when the class exists afterwards (also when it already
// did, as with a second main window in tests).
bool RegisterOwnedWindowClass(HINSTANCE instance, const wchar_t* className, WNDPROC procedure,
                              int backgroundColor, HICON icon = nullptr);

// The position that centres a width x height window over ownerRect, kept inside workArea.
POINT CenteredPosition(const RECT& ownerRect, const RECT& workArea, int width, int height);

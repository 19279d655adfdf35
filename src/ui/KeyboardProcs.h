#pragma once
// Keyboard behaviour shared by the windows: the message loop's Ctrl+A filter and four subclass
// procedures that other windows install on their controls. Each procedure keeps the control's
// previous procedure (stored as a window property) and passes on what it does not handle.

#include <windows.h>

// The message loop's select-all filter: Ctrl+A (Alt not held) addressed to an "Edit" or
// "RichEdit*" control selects its whole text. True when the message was taken and must not be
// dispatched.
bool HandleSelectAllKey(const MSG& msg);

// The message loop's Tab filter for a window that is not a dialog (the main window): Tab and
// Shift+Tab (neither Ctrl nor Alt held) addressed to the window or one of its descendants move the
// focus to the next or previous tab stop, in z-order, into control-parent children. True when the
// message was taken. IsDialogMessageW is not used for this: on a window that is not a dialog it
// sends DM_GETDEFID / DM_SETDEFID (WM_USER and WM_USER + 1, which are the window's own messages)
// and turns Enter and Esc into IDOK / IDCANCEL commands.
bool HandleTabNavigation(HWND window, const MSG& msg);

// The control that gets the focus when the window is activated: the remembered one when it is
// still a visible, enabled descendant of the window, else the fallback when it is, else null.
HWND FocusTargetOnActivate(HWND window, HWND remembered, HWND fallback);

// The decision of the filter for a class name and key state, for tests.
bool IsSelectAllTarget(const wchar_t* className);

// Installs a procedure on a control; the previous one is remembered for it. False on failure.
bool InstallSelectAllEditProc(HWND edit);        // read-only log view: Ctrl+A selects all
bool InstallDialogEditProc(HWND edit);           // rule editor fields: Tab moves focus, Ctrl+A
bool InstallForwardCommandProc(HWND container);  // settings page: WM_COMMAND goes to the parent
bool InstallSelectOnFocusEditProc(HWND edit);    // tips address field: select all on focus/click

LRESULT CALLBACK SelectAllEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DialogEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ForwardCommandProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SelectOnFocusEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

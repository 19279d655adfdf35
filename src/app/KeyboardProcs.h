#pragma once
// Keyboard behaviour shared by the windows: the message loop's Ctrl+A filter and four subclass
// procedures that other windows install on their controls. Each procedure keeps the control's
// previous procedure (stored as a window property) and passes on what it does not handle.

#include <windows.h>

// The message loop's select-all filter: Ctrl+A (Alt not held) addressed to an "Edit" or
// "RichEdit*" control selects its whole text. True when the message was taken and must not be
// dispatched.
bool HandleSelectAllKey(const MSG& msg);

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

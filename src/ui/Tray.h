#pragma once
// The notification-area ("tray") icon the main window hides into. Main thread only.
//
// The icon exists only while the window is hidden in the tray: added by MinimizeToTray, removed on
// restore, on exit and at shutdown. When Explorer restarts, every tray icon is lost; the
// "TaskbarCreated" broadcast tells us to add ours again.

#include <windows.h>

constexpr UINT kTrayIconId = 1;
constexpr UINT kTrayCommandRestore = 50001;
constexpr UINT kTrayCommandExit = 50002;

// Adds the icon if it is not there yet, then hides the window (hidden even when the icon could not
// be added: a second start of the program brings it back).
void MinimizeToTray(HWND mainWindow);

// Shows and activates the window and removes the icon.
void RestoreFromTray(HWND mainWindow);

// The icon's context menu: Restore Window, Exit.
void ShowTrayMenu(HWND mainWindow);

// Routes MSG_TRAY_NOTIFY: right click or context menu opens the menu, left click restores.
void HandleTrayNotify(HWND mainWindow, WPARAM iconId, LPARAM mouseMessage);

// The registered "TaskbarCreated" message id (0 until registered; registered on first call).
UINT TaskbarCreatedMessage();

// Explorer restarted: add the icon again while the window is hidden in the tray.
void HandleTaskbarCreated(HWND mainWindow);

// Removes the icon when present and destroys the icon loaded for it (shutdown and exit paths).
void RemoveTrayIcon();

// True while the icon is added.
bool IsInTray();

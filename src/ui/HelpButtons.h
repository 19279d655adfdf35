#pragma once
// The "?" buttons: each opens a message box with a longer explanation of what it stands next to.

#include <windows.h>

// The message key of a help button's id (2040..2044 on the Rules tab, 2500..2519 on the Settings
// tab); null for ids without a help text.
const wchar_t* HelpMessageKey(int id);

// The command handler for the help button ids: only a click (notification code 0) opens the box,
// owned by the main window, with the text of the id's key and the caption "help.title".
void ShowHelp(HWND mainWindow, int id, int code);

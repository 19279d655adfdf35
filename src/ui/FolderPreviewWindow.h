#pragma once
// The folder preview ("FolderPreviewClass"): opened from the Rules tab's Preview button or the
// folder list's context menu for the selected folder, it shows what all active rules of the folder
// would do now, first match wins, grouped by rule with counts. Run these now acts on exactly the
// listed files as Run all does; Refresh looks again. Owned by the main window, which stays usable;
// at most one is open (opening it for another folder retargets it).

#include <windows.h>

#include "ui/RulePreview.h"

constexpr wchar_t kFolderPreviewClassName[] = L"FolderPreviewClass";

// Opens (or retargets and refreshes) the preview of folder index of the model. Null when the index
// is not a folder or the window cannot be made.
HWND OpenFolderPreview(HWND mainWindow, int folderIndex);

// The open folder preview (null when none) and what it shows.
HWND GetFolderPreviewWindow();
PreviewWindowView GetFolderPreviewView();

// True when the Preview command can open a preview: a folder is selected and has rules.
bool FolderPreviewAvailable(int selectedFolder);

// The folder list's context menu (WM_CONTEXTMENU from the list): Preview and Run all rules for the
// selected folder, enabled as their buttons are. The chosen command goes to the main window as if
// its button had been clicked. False when the message is not the folder list's.
bool OnFolderListContextMenu(HWND mainWindow, HWND from, LPARAM screenPoint);

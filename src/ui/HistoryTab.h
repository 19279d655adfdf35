#pragma once
// The History tab: a virtual list (LVS_OWNERDATA) of what the program did, newest first, a search
// box and a folder choice that filter it, and Undo with its progress bar and Cancel. Its controls
// are children of the main window like every tab's; the main window routes their notifications,
// commands, the context menu and MSG_HISTORY_CHANGED / MSG_UNDO_PROGRESS here. Main thread only.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/MainLayout.h"

// Creation (part of building the main window), with every control hidden.
void CreateHistoryTab(HWND mainWindow, HFONT font);
// The window was destroyed.
void ForgetHistoryTab();

// Shows or hides the tab's controls; showing it brings the list up to date.
void ShowHistoryTabControls(bool visible, bool helpHidden);

// Geometry as a plain function of the client width and the content height (client height less the
// status bar); helpShown leaves room for the "?" button.
struct HistoryLayout {
    LayoutRect help, searchLabel, search, folderLabel, folder, list, undo, openFolder, progress, cancel,
        count;
};
struct HistoryLayoutInput {
    int clientWidth = 0;
    int contentHeight = 0;
    bool helpShown = true;
    int searchLabelWidth = 60;
    int folderLabelWidth = 60;
    int undoWidth = 90;
    int openFolderWidth = 110;
    int cancelWidth = 90;
};
HistoryLayout ComputeHistoryLayout(const HistoryLayoutInput& input);

// The layout pass's part for this tab (measures its captions, places the controls).
void LayoutHistoryTab(int clientWidth, int contentHeight, bool helpShown);

// Captions, column headings and the folder choice in the current language.
void ApplyHistoryTexts();

// Routing from the main window. Each returns true when it handled the message.
bool OnHistoryNotify(HWND mainWindow, NMHDR* header, LRESULT& result);
bool OnHistoryCommand(HWND mainWindow, int id, int code);
bool OnHistoryContextMenu(HWND mainWindow, HWND source, LPARAM position);
void OnHistoryChanged(HWND mainWindow);
bool OnHistoryTimer(HWND mainWindow, UINT_PTR timer);
void OnUndoProgress(HWND mainWindow);

// For checks: the list window, the rows shown (indices into the records, newest first).
HWND GetHistoryListWindow();
std::vector<std::uint32_t> HistoryRowsShown();
// The record id of a shown row (0 when out of range).
std::uint64_t HistoryRowId(int row);

// Test seam: replaces opening a folder with its file selected (SHOpenFolderAndSelectItems); an empty
// function restores it. Returns whether it worked.
void SetOpenFolderForTests(std::function<bool(const std::wstring& file)> open);

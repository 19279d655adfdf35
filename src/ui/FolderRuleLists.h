#pragma once
// The folder and rule lists of the Rules tab: their contents, check boxes, the Recursive cell, the
// drawn name column, and every folder and rule command with its confirmation, log line and save.

#include <windows.h>
#include <commctrl.h>

#include <string>

// List contents.
void FillFolderList();
void FillRuleList(const std::wstring& folderPath);

int SelectedFolderIndex();
int SelectedRuleIndex();

// Enabling.
void RefreshFolderSelection();
void RefreshRunButtons();
void UpdateRunButtonStates();
void UpdateFolderMoveButtons();
void UpdateRuleMoveButtons();
// Enables or disables a child of the main window by id (no-op when missing).
void EnableMainControl(int id, bool enabled);
// True when any folder of the model has at least one rule.
bool AnyFolderHasRules();

// Notifications from the lists (routed by the main window). The result is the window procedure's
// answer; handled is set when the message was taken.
LRESULT OnFolderListNotify(HWND mainWindow, NMHDR* header);
LRESULT OnRuleListNotify(HWND mainWindow, NMHDR* header);

// Commands. Each works on the current selection, asks where the command asks, saves the rules and
// writes its log line.
void OnFolderUp();
void OnFolderDown();
void OnAddFolder(HWND mainWindow);
// The part of Add folder after the browser: used by the command and by tests.
bool AddFolderPath(HWND mainWindow, const std::wstring& path);
void OnRemoveFolder(HWND mainWindow);
void OnChangeFolder(HWND mainWindow);
bool ChangeFolderPath(HWND mainWindow, int index, const std::wstring& newPath);
void OnRuleUp();
void OnRuleDown();
void OnRemoveRule(HWND mainWindow);
void OnAddRule(HWND mainWindow);
void OnEditRule(HWND mainWindow);
void OnCopyRule(HWND mainWindow);
void OnRunButton(HWND mainWindow, int button);

// Toggles done through the list's check boxes and Recursive cell.
void SetFolderEnabledFromList(int index, bool enabled);
void ToggleFolderRecursive(HWND mainWindow, int index);

// Selects and focuses a folder row and fills the rule list for it.
void SelectFolderRow(int index);
void SelectRuleRow(int index);
// After the folder list was refilled: selects folder row index, fills its rules and enables the
// Rules tab buttons for a selected folder without a selected rule. Nothing for an invalid index.
void SelectFolderAfterRefill(int index);

// The folder browser; empty when cancelled. The last browsed folder is shared with the rule editor.
std::wstring BrowseForFolder(HWND owner, const std::wstring& title);
std::wstring GetLastBrowsedFolder();
void SetLastBrowsedFolder(const std::wstring& folder);
// The folder of the last rules file opened or saved (shared with the zip-file dialog).
std::wstring GetLastRulesFileFolder();
void SetLastRulesFileFolder(const std::wstring& folder);

// File menu.
void OnLoadRulesFromFile(HWND mainWindow);
void OnSaveRulesToFile(HWND mainWindow);
// The parts after the file dialog (also used by tests).
bool LoadRulesFromChosenFile(HWND mainWindow, const std::wstring& path);
bool SaveRulesToChosenFile(HWND mainWindow, const std::wstring& path);

// True while a list is being refilled (its change notifications are ignored).
bool IsFolderListFilling();
bool IsRuleListFilling();

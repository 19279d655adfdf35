#pragma once
// The main window's child handles and window-level flags, shared by the files that build, lay out
// and route the window (MainWindow.cpp, MainWindowCreate.cpp, MainWindowLayout.cpp). Main thread
// only. Other code uses the accessors of ui/MainWindow.h.

#include <windows.h>

#include <string>

#include "ui/ControlIds.h"

struct MainWindowControls {
    HWND window = nullptr;
    HMENU menuBar = nullptr;
    HMENU fileMenu = nullptr;
    HMENU helpMenu = nullptr;
    HWND statusBar = nullptr;
    HWND tab = nullptr;
    HWND logView = nullptr;
    HWND settingsContainer = nullptr;
    HWND settingsScrollBar = nullptr;
    HWND folderList = nullptr;
    HWND ruleList = nullptr;
    HWND modeLabel = nullptr;
    HWND modeSelector = nullptr;
    HWND modeIndicator = nullptr;
    HWND giftButton = nullptr;
    HWND tipsPicture = nullptr;
    HWND tipsLink = nullptr;
    HWND tipsMessage = nullptr;
    HWND tipsButtons[4] = {};
    bool logTabPresent = false;
    bool tipsTabPresent = false;
    bool modeSelectorUpdating = false;
};

MainWindowControls& MainControls();

// Creation (WM_CREATE) in its fixed order; false stops the window from being created.
bool BuildMainWindow(HWND hwnd);

// Inserts a tab with the given text and identity at index into the tab control.
void InsertTab(HWND tab, int index, const std::wstring& text, MainTab identity);
// The text key of a tab ("tab.rules", "tab.history", ...).
const wchar_t* TabTextKey(MainTab identity);

// The message font given to every control (freed at shutdown, after the window is gone).
void FreeUiFont();

// The layout pass (WM_SIZE) and the splitter between the lists.
void LayoutMainWindow(HWND hwnd);
int GetSplitX();
void SetSplitX(int x);
bool OnSplitterSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam);
void OnSplitterButtonDown(HWND hwnd, LPARAM lParam);
void OnSplitterMouseMove(HWND hwnd, LPARAM lParam);
void OnSplitterButtonUp(HWND hwnd);
bool IsSplitDragging();
// Sets the rule list's two columns (guarded so the header refusal lets them through).
void FitRuleColumns();
bool AreColumnsUpdating();
// Refuses the user's resizing of the rule list's first two columns where the header reports it.
bool InstallFixedRuleColumns(HWND ruleList);
// Resets splitX to "not placed" (a new window).
void ResetLayoutState();

// The mode selector's entry for an app mode selected (without reacting to it), and the mode
// indicator's text for it.
void SelectModeInSelector(int mode);
void ShowModeIndicator(int mode);

// Hooks for parts built elsewhere: birthday distance (gift button), none until installed.
bool IsBirthdayNear();

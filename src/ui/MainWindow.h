#pragma once
// The main window of class "MyAppClass": creation, the window procedure (a thin router), tabs,
// translated texts, the mode selector and closing. Everything here runs on the main thread.

#include <windows.h>

#include <string>

#include "ui/ControlIds.h"

constexpr wchar_t kMainWindowClassName[] = L"MyAppClass";
constexpr wchar_t kMainWindowTitle[] = L"Sortwell";
constexpr int kMainIconId = 101;

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registers "MyAppClass": class style 0, arrow cursor, button-face background, icon 101.
bool RegisterMainWindowClass(HINSTANCE instance);

// Creates the main window (overlapped-window style, no parent, no menu: the menu bar is built
// during creation). Pass CW_USEDEFAULT for a system-chosen position. Returns null on failure.
HWND CreateMainWindow(HINSTANCE instance, int x, int y, int width, int height);

// Re-applies every translated text of the window (title, tabs, menus, captions, column headings,
// selectors). Called at creation, after a language change and after a settings reset.
void ApplyUiTexts(HWND hwnd);
// Empties the Help menu and appends Quick Guide, Check for updates, a separator and About.
void RebuildHelpMenu(HMENU helpMenu);
// Shows exactly the controls of the current tab; with loadLog and the Log tab current it also
// refills the log view.
void ShowCurrentTabControls(HWND hwnd, bool loadLog);
// Inserts or removes the Log tab to match logLevel, then SyncTipsTab.
void SyncLogTab(HWND hwnd);
// Makes sure the Tips tab is present at its index, then ShowCurrentTabControls(hwnd, false).
void SyncTipsTab(HWND hwnd);
// Brings the mode selector and indicator in line with appMode; with save it also saves settings.
void SyncModeControls(HWND hwnd, bool save);
// Reads appMode under SettingsLock; true when it is Stopped.
bool IsStoppedMode();

// Tab bookkeeping used by the tab code and by tests. Tabs are found by identity.
bool IsLogTabPresent();
bool IsTipsTabPresent();
int TabIndexOf(MainTab identity);  // -1 when the tab is absent
int TipsTabIndex();                // TabIndexOf(MainTab::Tips)
int CurrentTabIndex(HWND hwnd);
MainTab CurrentTab(HWND hwnd);  // Rules when nothing is selected
// Selects the tab as a click on it does (its controls shown, a relayout); false when it is absent.
bool SelectMainTab(HWND hwnd, MainTab identity);
// When the main window's focus is on no visible, enabled control of it (a control that was
// disabled or hidden loses it) and no other window of the program has it, gives the focus to the
// folder list on the Rules tab or to the tab strip on the others. Keys never go to a control of a
// tab that is not shown.
void KeepFocusOnTabShown(HWND hwnd);

// The next WM_CLOSE skips the close behaviour (close-after-scan paths). Consumed by that WM_CLOSE.
void SetExitRequested(bool requested);
bool IsExitRequested();
// Set by startup when --close-after-scan goes with a scheduled startup scan; MSG_SCAN_FINISHED
// clears it and closes the program.
void SetCloseAfterScanPending(bool pending);
bool IsCloseAfterScanPending();

// Handles of the main window's children that other code needs (null when absent).
HWND GetStatusBarWindow();
HWND GetLogViewWindow();
HWND GetFolderListWindow();
HWND GetRuleListWindow();
HWND GetTabControlWindow();
HWND GetSettingsContainerWindow();
HWND GetModeSelectorWindow();
HWND GetModeIndicatorWindow();

// Frees the mode brushes and the cached button fonts (shutdown, after the window is destroyed).
void FreeMainWindowResources();

// Key of an app mode's name, text of the mode indicator and its background colour for an app mode
// (0..2; others: Stopped).
const wchar_t* ModeNameKey(int appMode);
const wchar_t* ModeIndicatorKey(int appMode);
COLORREF ModeIndicatorColor(int appMode);

// What WM_DESTROY runs: the program's shutdown sequence, handed in by startup (the window knows
// nothing of the layer above it). Without one the window only forgets its own controls.
using MainWindowDestroyHandler = void (*)(HWND hwnd);
void SetMainWindowDestroyHandler(MainWindowDestroyHandler handler);

// Hooks for features built elsewhere. Each may be null; the window then skips that step.
struct MainWindowHooks {
    // Tips tab pictures and buttons, gift button, birthday, quick guide.
    void (*loadTipsPictures)(HWND mainWindow) = nullptr;
    void (*onTipsCommand)(HWND mainWindow, int id, int code) = nullptr;
    bool (*isBirthdayNear)() = nullptr;
    void (*birthdayDayCheck)(HWND mainWindow) = nullptr;
    void (*openQuickGuide)(HWND mainWindow) = nullptr;
    // The Tips tab link (command 2031, notification 0): opens the maker's web address.
    void (*openWebsite)(HWND mainWindow) = nullptr;
    // Update check: manual start and the result record of MSG_UPDATE_CHECK_RESULT (the hook owns
    // and frees the record).
    void (*startManualUpdateCheck)(HWND mainWindow) = nullptr;
    void (*handleUpdateCheckResult)(HWND mainWindow, LPARAM record) = nullptr;
};
void SetMainWindowHooks(const MainWindowHooks& hooks);
const MainWindowHooks& GetMainWindowHooks();

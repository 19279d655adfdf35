/*
 * Keeps the tab strip and the visibility of the pages' controls in step. Decisions go through
 * CurrentTab and TabIndexOf, which translate between a position in the strip and the identity
 * stored in the tab item. SyncLogTab adds or removes the Log tab to match the log level, then
 * passes on to SyncTipsTab, which adds Tips once and ends in ShowCurrentTabControls. The shared
 * state is MainControls(), whose two presence flags have to change together with the strip.
 */
#include "ui/MainWindow.h"

#include <commctrl.h>

#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "ui/ControlIds.h"
#include "ui/MainWindowState.h"
#include "ui/HistoryTab.h"
#include "ui/SettingsPage.h"
#include "ui/TipsTab.h"

// The tab strip holds Rules, History, Settings, the Log tab only while logging is on, and Tips last.
// Each tab item carries its identity (MainTab) as its lParam, and every decision asks for the
// identity, so the Log tab coming and going moves no meaning. All pages' controls are children of
// the main window (the settings controls of the container), so a tab switch only changes which of
// them are visible.

namespace {

// Shown and hidden together by one loop in ShowCurrentTabControls, which looks them up by id. The
// lists and the gift button go through stored handles instead, and the help buttons have a loop of
// their own because a setting can hide them.
const int kRulesControlIds[] = {ID_FOLDER_UP,     ID_FOLDER_DOWN,      ID_RULE_UP,       ID_RULE_DOWN,
                                ID_ADD_FOLDER,    ID_REMOVE_FOLDER,    ID_CHANGE_FOLDER, ID_RUN_ALL_FOLDERS,
                                ID_ADD_RULE,      ID_REMOVE_RULE,      ID_EDIT_RULE,     ID_COPY_RULE,
                                ID_RUN_RULE,      ID_RUN_FOLDER_RULES, ID_MODE_LABEL,    ID_MODE_SELECTOR,
                                ID_MODE_INDICATOR};

void Show(HWND control, bool visible) {
    if (control)
        ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}

}  // namespace

void InsertTab(HWND tab, int index, const std::wstring& text, MainTab identity) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    // The structure wants a writable pointer, but inserting only reads the text and the control
    // keeps its own copy, so the cast is harmless and text may be temporary.
    item.pszText = const_cast<wchar_t*>(text.c_str());
    item.lParam = static_cast<LPARAM>(identity);
    SendMessageW(tab, TCM_INSERTITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
}

const wchar_t* TabTextKey(MainTab identity) {
    switch (identity) {
        case MainTab::Rules:
            return L"tab.rules";
        case MainTab::History:
            return L"tab.history";
        case MainTab::Settings:
            return L"tab.settings";
        case MainTab::Log:
            return L"tab.log";
        case MainTab::Tips:
            return L"tab.tips";
    }
    return L"tab.rules";
}

bool IsLogTabPresent() {
    return MainControls().logTabPresent;
}

bool IsTipsTabPresent() {
    return MainControls().tipsTabPresent;
}

// Searches the strip by identity, because positions shift when the Log tab comes or goes. Gives -1
// without a tab control or when the tab is absent, so callers have to check before using the
// index.
int TabIndexOf(MainTab identity) {
    HWND tab = MainControls().tab;
    const int count = tab ? int(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; i < count; ++i) {
        TCITEMW item{};
        item.mask = TCIF_PARAM;
        if (SendMessageW(tab, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item)) &&
            item.lParam == static_cast<LPARAM>(identity))
            return i;
    }
    return -1;
}

int TipsTabIndex() {
    return TabIndexOf(MainTab::Tips);
}

int CurrentTabIndex(HWND hwnd) {
    HWND tab = MainControls().tab;
    (void)hwnd;
    // A strip without a selection gives -1, while a missing strip gives 0.
    return tab ? int(SendMessageW(tab, TCM_GETCURSEL, 0, 0)) : 0;
}

MainTab CurrentTab(HWND hwnd) {
    HWND tab = MainControls().tab;
    const int index = CurrentTabIndex(hwnd);
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    // No tab control or no selection counts as the Rules tab.
    if (!tab || index < 0 || !SendMessageW(tab, TCM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item)))
        return MainTab::Rules;
    return static_cast<MainTab>(item.lParam);
}

bool SelectMainTab(HWND hwnd, MainTab identity) {
    HWND tab = MainControls().tab;
    const int index = TabIndexOf(identity);
    if (!tab || index < 0)
        return false;
    // Setting the selection by message sends no TCN_SELCHANGE, so the steps of that notification's
    // handler are repeated here: switch the controls, then lay out the window through WM_SIZE.
    SendMessageW(tab, TCM_SETCURSEL, WPARAM(index), 0);
    ShowCurrentTabControls(hwnd, true);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, 0);
    return true;
}

// Sets the visibility of each page from the current tab. It can be repeated at any time, and
// callers rely on that after changing the strip.
void ShowCurrentTabControls(HWND hwnd, bool loadLog) {
    MainWindowControls& c = MainControls();
    const MainTab t = CurrentTab(hwnd);
    const bool rules = t == MainTab::Rules;
    const bool helpHidden = GlobalSettings().hideHelpButtons;

    Show(c.folderList, rules);
    Show(c.ruleList, rules);
    for (int id : kRulesControlIds)
        Show(GetDlgItem(hwnd, id), rules);
    // Relies on the help button ids being consecutive from the folder list to the app mode.
    for (int id = ID_HELP_FOLDER_LIST; id <= ID_HELP_APP_MODE; ++id)
        Show(GetDlgItem(hwnd, id), rules && !helpHidden);
    Show(c.giftButton, rules && IsBirthdayNear());

    ShowHistoryTabControls(t == MainTab::History, helpHidden);

    const bool settings = t == MainTab::Settings;
    Show(c.settingsContainer, settings);
    const SettingsPageControls& page = GetSettingsPageControls();
    for (HWND group : {page.groupAutomation, page.groupLogging, page.groupInterface})
        Show(group, settings);
    for (const SettingsRowControls& row : page.rows) {
        Show(row.label, settings);
        Show(row.value, settings);
        Show(row.help, settings && !helpHidden);
    }
    // The scroll bar is only ever hidden here; on the Settings tab its state is left as it is.
    if (!settings)
        Show(c.settingsScrollBar, false);
    // Raises this control above its siblings; the flags keep its position and size and leave the
    // activation alone.
    if (settings && page.rows[kRowStartWithWindows].value)
        SetWindowPos(page.rows[kRowStartWithWindows].value, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);

    const bool tips = c.tipsTabPresent && t == MainTab::Tips;
    const TipsTabContent content = TipsTabContentFor(GetMakerIdentifiers());
    Show(c.tipsPicture, tips);
    Show(c.tipsMessage, tips);
    Show(c.tipsLink, tips && content.link);
    for (int i = 0; i < 4; ++i)
        Show(c.tipsButtons[i], tips && content.buttons[i]);

    const bool log = c.logTabPresent && t == MainTab::Log;
    Show(c.logView, log);
    if (log && loadLog) {
        AcknowledgeLogUpdate();
        GetSessionLogText();
    }

    InvalidateRect(hwnd, nullptr, TRUE);
}

// Brings the strip in line with the stored log level. Does nothing to it when the tab already
// matches, but still refreshes the visible controls at the end.
void SyncLogTab(HWND hwnd) {
    MainWindowControls& c = MainControls();
    const auto level = static_cast<LogLevel>(ReadLogLevel());
    if (c.tab) {
        if (level == LogLevel::None && c.logTabPresent) {
            // Leaving the Log tab lands on the tab that takes its place (Tips); any other tab stays.
            MainTab current = CurrentTab(hwnd);
            if (current == MainTab::Log)
                current = MainTab::Tips;
            SendMessageW(c.tab, TCM_DELETEITEM, WPARAM(TabIndexOf(MainTab::Log)), 0);
            c.logTabPresent = false;
            // Looked up again after the deletion: with Rules, History, Settings, Log and Tips,
            // Tips moves from 4 to 3.
            const int next = TabIndexOf(current);
            SendMessageW(c.tab, TCM_SETCURSEL, WPARAM(next < 0 ? 0 : next), 0);
        } else if (level > LogLevel::None && !c.logTabPresent) {
            // Before Tips; the tab control moves the selection along with the selected tab.
            const int tips = TabIndexOf(MainTab::Tips);
            const int count = int(SendMessageW(c.tab, TCM_GETITEMCOUNT, 0, 0));
            // Before the Tips tab exists the Log tab goes to the end, and SyncTipsTab below then
            // appends Tips after it.
            InsertTab(c.tab, tips < 0 ? count : tips, Translate(L"tab.log"), MainTab::Log);
            c.logTabPresent = true;
        }
    }
    SyncTipsTab(hwnd);
}

void SyncTipsTab(HWND hwnd) {
    MainWindowControls& c = MainControls();
    // The flag makes repeated calls harmless: Tips is inserted once, at the end.
    if (c.tab && !c.tipsTabPresent) {
        const int count = int(SendMessageW(c.tab, TCM_GETITEMCOUNT, 0, 0));
        InsertTab(c.tab, count, Translate(L"tab.tips"), MainTab::Tips);
        c.tipsTabPresent = true;
    }
    ShowCurrentTabControls(hwnd, false);
}

#include "ui/MainWindow.h"

#include <commctrl.h>

#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "ui/ControlIds.h"
#include "ui/MainWindowState.h"
#include "ui/SettingsPage.h"

// The tab strip holds Rules, Settings, the Log tab only while logging is on, and Tips last. All
// pages' controls are children of the main window (the settings controls of the container), so a
// tab switch only changes which of them are visible.

namespace {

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

void InsertTab(HWND tab, int index, const std::wstring& text) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tab, TCM_INSERTITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
}

bool IsLogTabPresent() {
    return MainControls().logTabPresent;
}

bool IsTipsTabPresent() {
    return MainControls().tipsTabPresent;
}

int TipsTabIndex() {
    return MainControls().logTabPresent ? 3 : 2;
}

int CurrentTabIndex(HWND hwnd) {
    HWND tab = MainControls().tab;
    (void)hwnd;
    return tab ? int(SendMessageW(tab, TCM_GETCURSEL, 0, 0)) : 0;
}

void ShowCurrentTabControls(HWND hwnd, bool loadLog) {
    MainWindowControls& c = MainControls();
    const int t = CurrentTabIndex(hwnd);
    const bool rules = t < 1;  // a negative index counts as the Rules tab
    const bool helpHidden = GlobalSettings().hideHelpButtons;

    Show(c.folderList, rules);
    Show(c.ruleList, rules);
    for (int id : kRulesControlIds)
        Show(GetDlgItem(hwnd, id), rules);
    for (int id = ID_HELP_FOLDER_LIST; id <= ID_HELP_APP_MODE; ++id)
        Show(GetDlgItem(hwnd, id), rules && !helpHidden);
    Show(c.giftButton, rules && IsBirthdayNear());

    const bool settings = t == kTabSettings;
    Show(c.settingsContainer, settings);
    const SettingsPageControls& page = GetSettingsPageControls();
    for (HWND group : {page.groupAutomation, page.groupLogging, page.groupInterface})
        Show(group, settings);
    for (const SettingsRowControls& row : page.rows) {
        Show(row.label, settings);
        Show(row.value, settings);
        Show(row.help, settings && !helpHidden);
    }
    if (!settings)
        Show(c.settingsScrollBar, false);
    if (settings && page.rows[kRowStartWithWindows].value)
        SetWindowPos(page.rows[kRowStartWithWindows].value, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);

    const bool tips = c.tipsTabPresent && t == TipsTabIndex();
    for (HWND control : {c.tipsPicture, c.tipsLink, c.tipsMessage})
        Show(control, tips);
    for (HWND button : c.tipsButtons)
        Show(button, tips);

    const bool log = c.logTabPresent && t == kTabLog;
    Show(c.logView, log);
    if (log && loadLog) {
        AcknowledgeLogUpdate();
        GetSessionLogText();
    }

    InvalidateRect(hwnd, nullptr, TRUE);
}

void SyncLogTab(HWND hwnd) {
    MainWindowControls& c = MainControls();
    const auto level = static_cast<LogLevel>(ReadLogLevel());
    if (c.tab) {
        if (level == LogLevel::None && c.logTabPresent) {
            int current = int(SendMessageW(c.tab, TCM_GETCURSEL, 0, 0));
            if (current < 0)
                current = 0;
            int next = current;
            // Leaving the Log tab lands on the tab that takes its index (Tips); tabs after it
            // move one to the left.
            if (next > kTabLog && current != kTabLog)
                --next;
            SendMessageW(c.tab, TCM_DELETEITEM, kTabLog, 0);
            c.logTabPresent = false;
            SendMessageW(c.tab, TCM_SETCURSEL, WPARAM(next), 0);
        } else if (level > LogLevel::None && !c.logTabPresent) {
            // The tab control moves the selection along with the selected tab.
            InsertTab(c.tab, kTabLog, Translate(L"tab.log"));
            c.logTabPresent = true;
        }
    }
    SyncTipsTab(hwnd);
}

void SyncTipsTab(HWND hwnd) {
    MainWindowControls& c = MainControls();
    if (c.tab && !c.tipsTabPresent) {
        InsertTab(c.tab, TipsTabIndex(), Translate(L"tab.tips"));
        c.tipsTabPresent = true;
    }
    ShowCurrentTabControls(hwnd, false);
}

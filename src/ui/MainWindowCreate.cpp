/*
 * Creates the main window's menus and child controls and gives them their translated texts.
 * BuildMainWindow stores the handles in the shared record that MainControls() returns, and
 * ApplyUiTexts works from that record, so it can run again after a language change without
 * recreating a control. Buttons whose handle is not stored are found again by their id with
 * GetDlgItem. Small helpers sit below both: some create a control with the common font, others
 * change one caption of a tab, menu item or column. FreeUiFont releases that common font and
 * belongs after the controls that use it are gone.
 */
#include "ui/MainWindowState.h"

#include <commctrl.h>

#include <string>

#include "core/Owners.h"
#include "base/AppMessages.h"
#include "ui/KeyboardProcs.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "base/StatusLines.h"
#include "core/RuleModel.h"
#include "engine/ActionProcessor.h"
#include "engine/FolderScan.h"
#include "engine/FolderWatcher.h"
#include "ui/ButtonFit.h"
#include "ui/ControlIds.h"
#include "ui/FolderRuleLists.h"
#include "ui/HistoryTab.h"
#include "ui/MainWindow.h"
#include "ui/RuleListTips.h"
#include "ui/SettingsControls.h"
#include "ui/SettingsPage.h"
#include "ui/Tooltips.h"

// Building the main window, in the fixed order its parts rely on: the handle first (workers post
// to it), menus, status bar, tabs, the tab pages, then texts, mode, selection, and only at the end
// the watchers, the processor and the housekeeping timer.

namespace {

// Owns the font made in UiFont(). The controls only borrow the handle they get with WM_SETFONT, so
// it has to outlive them.
UniqueFont gUiFont;

// Every control gets the system's message font, so the lists and labels read like any Windows
// program; the fitted buttons later pick sizes of the same face.
HFONT UiFont() {
    // Created on first use and then reused. If the metrics query or the font creation fails,
    // gUiFont stays empty and the next call tries again.
    if (!gUiFont) {
        NONCLIENTMETRICSW metrics{};
        // The API recognises the structure by its size, so cbSize must be set before the call.
        metrics.cbSize = sizeof(metrics);
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
            gUiFont.reset(CreateFontIndirectW(&metrics.lfMessageFont));
    }
    // The stock font is the fallback. It belongs to the system, so it is returned directly and not
    // put into gUiFont, which would delete it.
    return gUiFont ? gUiFont.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Creates one child control with the common font and returns null on failure. WS_VISIBLE is not
// added here: a caller that leaves it out gets a hidden control. The 10 by 10 size at 0,0 is only
// a starting value.
HWND Child(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id,
           DWORD exStyle = 0) {
    // For a child window the menu parameter carries the control id; the cast through INT_PTR
    // widens the int to pointer size first.
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | style, 0, 0, 10, 10, parent,
                                   reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (control)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
    return control;
}

// Makes a push button that is visible from the start, so it suits the Rules tab, the first one
// shown. Controls of other tabs go through Child without WS_VISIBLE instead.
HWND Button(HWND parent, const wchar_t* text, int id, bool multiLine, bool enabled) {
    DWORD style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | (multiLine ? BS_MULTILINE : 0);
    if (!enabled)
        style |= WS_DISABLED;
    return Child(parent, L"BUTTON", text, style, id);
}

void AddColumn(HWND list, int index, const std::wstring& text, int width) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    // The structure wants a non-const pointer because it also serves for reading columns; an
    // insert only reads the text and the list keeps its own copy.
    column.pszText = const_cast<wchar_t*>(text.c_str());
    column.cx = width;
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(index), reinterpret_cast<LPARAM>(&column));
}

void SetColumnText(HWND list, int index, const std::wstring& text) {
    if (!list)
        return;
    LVCOLUMNW column{};
    // With only the text flag in the mask, the column keeps its present width, including one the
    // user has dragged.
    column.mask = LVCF_TEXT;
    column.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(list, LVM_SETCOLUMNW, WPARAM(index), reinterpret_cast<LPARAM>(&column));
}

HWND CreateList(HWND parent, int id, DWORD extraStyle) {
    HWND list = Child(parent, WC_LISTVIEWW, L"",
                      LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | extraStyle, id);
    if (list) {
        // These are list view styles, not window styles, so they go in by message after creation
        // and cannot be passed as exStyle. Giving the same value as mask and as styles touches
        // just these two bits.
        const DWORD ex = LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES;
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
    }
    return list;
}

void SetTabText(HWND tab, int index, const std::wstring& text) {
    TCITEMW item{};
    // Only the text is replaced; the data attached to the tab item stays as it was.
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tab, TCM_SETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
}

// Renames one item by its position, not by its command id. Separators count as positions, and an
// item that opens a submenu can be renamed this way too and keeps its submenu.
void SetMenuText(HMENU menu, int position, const std::wstring& text) {
    if (!menu)
        return;
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(text.c_str());
    SetMenuItemInfoW(menu, UINT(position), TRUE, &info);
}

// Builds all three menus or none. On failure the handles in the record stay null, the window
// carries on without a menu bar, and ApplyUiTexts skips its menu step.
bool BuildMenus(HWND hwnd) {
    MainWindowControls& c = MainControls();
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU help = CreatePopupMenu();
    if (!bar || !file || !help) {
        // Without all three there is no menu bar at all.
        for (HMENU menu : {bar, file, help})
            if (menu)
                DestroyMenu(menu);
        return false;
    }
    AppendMenuW(file, MF_STRING, ID_MENU_FILE_LOAD, Translate(L"menu.file.load").c_str());
    AppendMenuW(file, MF_STRING, ID_MENU_FILE_SAVE, Translate(L"menu.file.save").c_str());
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, ID_MENU_FILE_MINIMIZE, Translate(L"menu.file.minimize").c_str());
    AppendMenuW(file, MF_STRING, ID_MENU_FILE_EXIT, Translate(L"menu.file.exit").c_str());
    RebuildHelpMenu(help);
    // Appending a popup hands it over to the bar, and SetMenu hands the bar to the window, so
    // destroying the window destroys all three. The handles stored below are for renaming only.
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), Translate(L"menu.file").c_str());
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), Translate(L"menu.help").c_str());
    SetMenu(hwnd, bar);
    DrawMenuBar(hwnd);
    c.menuBar = bar;
    c.fileMenu = file;
    c.helpMenu = help;
    return true;
}

void CreateRulesTab(HWND hwnd) {
    // Buttons that start disabled act on a chosen folder or rule, and none is selected yet. The
    // English captions passed here are starting texts; ApplyUiTexts replaces them, while the
    // arrows, plus and minus signs stay.
    Button(hwnd, L"\u25B2", ID_FOLDER_UP, false, true);
    Button(hwnd, L"\u25BC", ID_FOLDER_DOWN, false, true);
    Button(hwnd, L"\u25B2", ID_RULE_UP, false, false);
    Button(hwnd, L"\u25BC", ID_RULE_DOWN, false, false);
    Button(hwnd, L"+", ID_ADD_FOLDER, false, true);
    Button(hwnd, L"-", ID_REMOVE_FOLDER, false, true);
    Button(hwnd, L"Change", ID_CHANGE_FOLDER, true, false);
    Button(hwnd, L"Run all", ID_RUN_ALL_FOLDERS, true, false);
    Button(hwnd, L"+", ID_ADD_RULE, false, false);
    Button(hwnd, L"-", ID_REMOVE_RULE, false, false);
    Button(hwnd, L"Copy from", ID_COPY_RULE, true, false);
    Button(hwnd, L"Run", ID_RUN_RULE, true, false);
    Button(hwnd, L"Run all", ID_RUN_FOLDER_RULES, true, false);
    Button(hwnd, L"Edit", ID_EDIT_RULE, true, false);
    Button(hwnd, L"Preview", ID_PREVIEW_FOLDER, true, false);
    // Relies on the help button ids being consecutive from the first to the last. ApplyUiTexts
    // walks the same range, so a new help id must fall inside it to be handled in both places.
    for (int id = ID_HELP_FOLDER_LIST; id <= ID_HELP_APP_MODE; ++id)
        Button(hwnd, L"?", id, false, true);

    MainWindowControls& c = MainControls();
    // Folders allow a single selection, while the rule list below is created without that style
    // and accepts several selected rows.
    c.folderList = CreateList(hwnd, ID_FOLDER_LIST, WS_VISIBLE | LVS_SINGLESEL);
    if (c.folderList) {
        AddColumn(c.folderList, 0, L"Active", 50);
        AddColumn(c.folderList, 1, L"Path", 250);
        AddColumn(c.folderList, 2, L"Recursive", 80);
    }
    FillFolderList();
    // Posted, not sent: it waits in the queue until the thread next fetches messages, whereas a
    // sent one would arrive before the rule list below exists.
    PostMessageW(hwnd, MSG_FIT_RULE_COLUMNS, 0, 0);
    // The rule list has id 0, so it cannot be looked up with GetDlgItem; code reaches it through
    // c.ruleList.
    c.ruleList = CreateList(hwnd, 0, WS_VISIBLE);
    if (c.ruleList) {
        AddColumn(c.ruleList, 0, L"Active", 50);
        AddColumn(c.ruleList, 1, L"Name", 250);
        AddColumn(c.ruleList, kRuleActionColumn, L"What it does", 150);
        InstallFixedRuleColumns(c.ruleList);
        InstallRuleListHoverTracking(c.ruleList);
    }
}

void CreateTipsAndModeControls(HWND hwnd) {
    MainWindowControls& c = MainControls();
    c.tipsPicture = Child(hwnd, L"STATIC", L"", SS_BITMAP | SS_CENTERIMAGE, 0);
    // SS_NOTIFY makes a static control report clicks to its parent; without it the link, the mode
    // label and the indicator would stay silent.
    c.tipsLink = Child(hwnd, L"STATIC", L"", SS_NOTIFY | SS_CENTER, ID_TIPS_LINK);
    c.tipsMessage = Child(hwnd, L"STATIC", L"", SS_CENTER, 0);
    // The order here must match tipKeys in ApplyUiTexts, which pairs captions with buttons by
    // index: index 2 is ID_TIPS_KOFI here and "tips.kofi" there.
    const int ids[4] = {ID_TIPS_BTC, ID_TIPS_ETH, ID_TIPS_KOFI, ID_TIPS_BMC};
    for (int i = 0; i < 4; ++i)
        c.tipsButtons[i] = Child(hwnd, L"BUTTON", L"", WS_TABSTOP | BS_PUSHBUTTON, ids[i]);
    c.giftButton = Child(hwnd, L"BUTTON", L"", WS_TABSTOP | BS_PUSHBUTTON | BS_BITMAP, ID_GIFT_BUTTON);
    c.modeLabel = Child(hwnd, L"STATIC", L"Mode:", SS_LEFT | SS_CENTERIMAGE | SS_NOTIFY, ID_MODE_LABEL);
    c.modeSelector =
        Child(hwnd, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, ID_MODE_SELECTOR);
    c.modeIndicator = Child(hwnd, L"STATIC", L"RUNNING", SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY, ID_MODE_INDICATOR);
    if (GetMainWindowHooks().loadTipsPictures)
        GetMainWindowHooks().loadTipsPictures(hwnd);
}

// Tab walks the window's tab stops in z-order; creation order is not reading order. The Rules tab
// reads left to right, top to bottom: tabs, the folder side, the rule side, the mode group. The
// controls of the other tabs follow (hidden while the Rules tab shows). The settings container is a
// control parent, so Tab walks its controls too.
void ApplyTabOrder(HWND hwnd) {
    MainWindowControls& c = MainControls();
    auto id = [hwnd](int controlId) { return GetDlgItem(hwnd, controlId); };
    const HWND order[] = {
        c.tab,
        c.folderList,
        id(ID_HELP_FOLDER_LIST),
        id(ID_FOLDER_UP),
        id(ID_FOLDER_DOWN),
        id(ID_HELP_FOLDER_BUTTONS),
        id(ID_ADD_FOLDER),
        id(ID_REMOVE_FOLDER),
        id(ID_CHANGE_FOLDER),
        id(ID_RUN_ALL_FOLDERS),
        c.ruleList,
        id(ID_HELP_RULE_LIST),
        id(ID_RULE_UP),
        id(ID_RULE_DOWN),
        id(ID_HELP_RULE_BUTTONS),
        id(ID_ADD_RULE),
        id(ID_REMOVE_RULE),
        id(ID_EDIT_RULE),
        id(ID_COPY_RULE),
        id(ID_RUN_RULE),
        id(ID_RUN_FOLDER_RULES),
        id(ID_PREVIEW_FOLDER),
        c.giftButton,
        id(ID_HELP_APP_MODE),
        c.modeSelector,
        id(ID_HELP_HISTORY),
        id(ID_HISTORY_SEARCH),
        id(ID_HISTORY_FOLDER),
        id(ID_HISTORY_LIST),
        id(ID_HISTORY_UNDO),
        id(ID_HISTORY_OPEN_FOLDER),
        id(ID_HISTORY_CANCEL),
        c.settingsContainer,
        c.settingsScrollBar,
        c.logView,
        c.tipsLink,
        c.tipsButtons[0],
        c.tipsButtons[1],
        c.tipsButtons[2],
        c.tipsButtons[3],
    };
    // Each control is placed directly behind the one before it: the tab strip goes to the front,
    // the folder list behind it, and so on. A missing control is skipped and the chain goes on
    // from the last one found. The skip matters because HWND_TOP is itself null: a null carried
    // along in "after" would send the next control to the front.
    HWND after = HWND_TOP;
    for (HWND control : order) {
        if (!control)
            continue;
        SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        after = control;
    }
    if (c.settingsContainer)
        SetWindowLongPtrW(c.settingsContainer, GWL_EXSTYLE,
                          GetWindowLongPtrW(c.settingsContainer, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
}

// A scan that a start operation refused for a reason the user must read: one box over the window.
void ShowScanNoticeBox(const std::wstring& textKey, UINT iconFlags) {
    // The box is modal and runs its own message loop, so the main window keeps receiving messages
    // while this call waits for the user.
    MessageBoxW(GetMainWindowHandle(), Translate(textKey).c_str(), Translate(L"dialog.run_rules.title").c_str(),
                MB_OK | iconFlags);
}

}  // namespace

// Call it once no control uses the font any more. A later UiFont() call would simply create the
// font again.
void FreeUiFont() {
    gUiFont.reset();
}

void RebuildHelpMenu(HMENU help) {
    if (!help)
        return;
    // Deleting position 0 moves the rest up, so the loop ends at an empty menu. The break matters
    // when a deletion fails: the count would not drop and the loop would not end.
    while (GetMenuItemCount(help) > 0)
        if (!DeleteMenu(help, 0, MF_BYPOSITION))
            break;
    AppendMenuW(help, MF_STRING, ID_MENU_HELP_QUICKGUIDE, Translate(L"menu.help.quickguide").c_str());
    AppendMenuW(help, MF_STRING, ID_MENU_HELP_CHECK_UPDATES, Translate(L"menu.help.check_updates").c_str());
    AppendMenuW(help, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(help, MF_STRING, ID_MENU_HELP_ABOUT, Translate(L"menu.help.about").c_str());
}

// Returns true even if single controls could not be created; their handles stay null, and the
// steps here that use such a handle directly check it first.
bool BuildMainWindow(HWND hwnd) {
    MainWindowControls& c = MainControls();
    // Clears every handle and flag of an earlier window. It must come before the first handle is
    // stored, or that one would be lost.
    c = MainWindowControls{};
    c.window = hwnd;
    ResetLayoutState();
    // 1. Workers post to this handle from now on.
    SetMainWindowHandle(hwnd);
    // The run buttons and the notice box are handed over as functions, before the watchers and the
    // processor start in step 14.
    SetRunButtonsRefresher(RefreshRunButtons);
    SetScanNoticeFunction(ShowScanNoticeBox);

    // 2. Menus.
    BuildMenus(hwnd);

    // 3. Status bar, one part.
    c.statusBar = Child(hwnd, STATUSCLASSNAMEW, L"", WS_VISIBLE | SBARS_SIZEGRIP, 0);
    if (c.statusBar) {
        // A right edge of -1 lets the single part reach to the end of the bar.
        int parts[1] = {-1};
        SendMessageW(c.statusBar, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
        // The translated string is a temporary that lives until this statement ends. That is long
        // enough, because SendMessageW returns only after the bar has taken the text.
        SendMessageW(c.statusBar, SB_SETTEXTW, 0,
                     reinterpret_cast<LPARAM>(Translate(L"statusbar.ready").c_str()));
    }
    SetStatusBarHandle(c.statusBar);

    // 4. Tabs: Rules, History, Settings, Tips (the Log tab is inserted by SyncLogTab).
    c.tab = Child(hwnd, WC_TABCONTROLW, L"", WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, ID_TAB_CONTROL);
    if (c.tab) {
        // Each tab is inserted with its MainTab identity because positions are not fixed once the
        // Log tab comes and goes; later code asks TabIndexOf instead of assuming these numbers.
        InsertTab(c.tab, 0, Translate(L"tab.rules"), MainTab::Rules);
        InsertTab(c.tab, 1, Translate(L"tab.history"), MainTab::History);
        InsertTab(c.tab, 2, Translate(L"tab.settings"), MainTab::Settings);
        InsertTab(c.tab, 3, Translate(L"tab.tips"), MainTab::Tips);
        c.tipsTabPresent = true;
    }

    // 5. Log view, settings scroll bar and container.
    c.logView = Child(hwnd, L"EDIT", L"",
                      ES_READONLY | ES_MULTILINE | WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                      ID_LOG_VIEW, WS_EX_CLIENTEDGE);
    if (c.logView)
        InstallSelectAllEditProc(c.logView);
    SetLogViewHandle(c.logView);
    c.settingsContainer = CreateSettingsContainer(hwnd, GetModuleHandleW(nullptr), c.settingsScrollBar);

    // 6. Rules tab, History tab.
    CreateRulesTab(hwnd);
    CreateHistoryTab(hwnd, UiFont());

    // 7. Settings page controls, children of the container.
    if (c.settingsContainer)
        CreateSettingsControls(hwnd, c.settingsContainer);

    // 8. Tips tab, gift button and mode group.
    CreateTipsAndModeControls(hwnd);

    // 9. Everything off the Rules tab starts hidden (created without WS_VISIBLE).
    const SettingsPageControls& settings = GetSettingsPageControls();
    for (const SettingsRowControls& row : settings.rows)
        for (HWND control : {row.help, row.label, row.value})
            if (control)
                ShowWindow(control, SW_HIDE);

    // 10. The Log tab to match logLevel, then the visible controls.
    SyncLogTab(hwnd);

    // 11. Tooltips, texts, mode.
    CreateTooltips(hwnd);
    // Needs all controls to exist, since it finds them by handle or id. It also fills the mode
    // selector, so it comes before SyncModeControls, which passes false here so that building the
    // window does not save the settings.
    ApplyUiTexts(hwnd);
    SyncModeControls(hwnd, false);

    // 12. The first folder selected.
    if (!GetRuleStore().folders.empty()) {
        // With no folders nothing is selected and the focus is not moved here.
        SelectFolderAfterRefill(0);
        if (c.folderList)
            SetFocus(c.folderList);
    }

    // Has to follow the creation of every control in its list, because one created later would be
    // missing from the order.
    ApplyTabOrder(hwnd);

    // 13. Move buttons, rule columns once the list has its size.
    UpdateFolderMoveButtons();
    UpdateRuleMoveButtons();
    PostMessageW(hwnd, MSG_FIT_RULE_COLUMNS, 0, 0);

    // 14. Watching and the action processor.
    RestartWatchers(hwnd);
    StartActionProcessor();

    // 15. Housekeeping.
    SetTimer(hwnd, TIMER_HOUSEKEEPING, kHousekeepingIntervalMs, nullptr);
    return true;
}

// Can be run any number of times: texts are replaced in place, while the Help menu and the mode
// selector are emptied and refilled. A control that does not exist is skipped.
void ApplyUiTexts(HWND hwnd) {
    MainWindowControls& c = MainControls();
    const MainWindowHooks& hooks = GetMainWindowHooks();
    // 1. Title.
    SetWindowTextW(hwnd, Translate(L"app.title").c_str());
    // 2. Tabs.
    if (c.tab) {
        for (MainTab identity :
             {MainTab::Rules, MainTab::History, MainTab::Settings, MainTab::Log, MainTab::Tips}) {
            // The index is -1 for a tab that is not present, such as Log when it has not been
            // inserted, and that tab is passed over.
            const int index = TabIndexOf(identity);
            if (index >= 0)
                SetTabText(c.tab, index, Translate(TabTextKey(identity)));
        }
    }
    // 3. Menus.
    if (c.menuBar) {
        // The positions follow the order in BuildMenus: 0 load, 1 save, 2 the separator, 3
        // minimize, 4 exit. Adding or moving an item there means changing these numbers too.
        SetMenuText(c.fileMenu, 0, Translate(L"menu.file.load"));
        SetMenuText(c.fileMenu, 1, Translate(L"menu.file.save"));
        SetMenuText(c.fileMenu, 3, Translate(L"menu.file.minimize"));
        SetMenuText(c.fileMenu, 4, Translate(L"menu.file.exit"));
        RebuildHelpMenu(c.helpMenu);
        SetMenuText(c.menuBar, 0, Translate(L"menu.file"));
        SetMenuText(c.menuBar, 1, Translate(L"menu.help"));
        // Windows does not repaint a changed menu bar by itself.
        DrawMenuBar(hwnd);
    }
    // 4. Wrapped button captions.
    const struct {
        int id;
        const wchar_t* key;
    } wrapped[] = {{ID_CHANGE_FOLDER, L"btn.change"},
                   {ID_COPY_RULE, L"btn.copy_from"},
                   {ID_EDIT_RULE, L"btn.edit"},
                   {ID_PREVIEW_FOLDER, L"btn.preview"}};
    for (const auto& entry : wrapped)
        if (HWND button = GetDlgItem(hwnd, entry.id))
            SetWindowTextW(button, WrapButtonCaption(button, Translate(entry.key)).c_str());
    // While a scan runs, the captions of the three run buttons are left alone. RefreshRunButtons
    // at the end is called in either case.
    if (!IsScanRunning()) {
        if (HWND button = GetDlgItem(hwnd, ID_RUN_RULE))
            SetWindowTextW(button, WrapButtonCaption(button, Translate(L"btn.run")).c_str());
        for (int id : {ID_RUN_ALL_FOLDERS, ID_RUN_FOLDER_RULES})
            if (HWND button = GetDlgItem(hwnd, id))
                SetWindowTextW(button, WrapButtonCaption(button, Translate(L"btn.run_all")).c_str());
    }
    // 5. Column headings.
    SetColumnText(c.folderList, 0, Translate(L"list.folders.active"));
    SetColumnText(c.folderList, 1, Translate(L"list.folders.path"));
    SetColumnText(c.folderList, 2, Translate(L"list.folders.recursive"));
    SetColumnText(c.ruleList, 0, Translate(L"list.rules.active"));
    SetColumnText(c.ruleList, 1, Translate(L"list.rules.name"));
    SetColumnText(c.ruleList, kRuleActionColumn, Translate(L"list.rules.action"));
    // 6, 9, 10. The settings page's labels and selectors (with their selections kept).
    ApplySettingsTexts(hwnd);
    ApplyHistoryTexts();
    // 7. Tips tab, mode label, help buttons.
    if (c.tipsMessage)
        SetWindowTextW(c.tipsMessage, Translate(L"tips.grumbo_message").c_str());
    const wchar_t* tipKeys[4] = {L"tips.btc", L"tips.eth", L"tips.kofi", L"tips.bmc"};
    for (int i = 0; i < 4; ++i)
        if (c.tipsButtons[i])
            SetWindowTextW(c.tipsButtons[i], Translate(tipKeys[i]).c_str());
    if (c.modeLabel)
        SetWindowTextW(c.modeLabel, Translate(L"app.mode.label").c_str());
    for (int id = ID_HELP_FOLDER_LIST; id <= ID_HELP_APP_MODE; ++id)
        if (HWND help = GetDlgItem(hwnd, id))
            SetWindowTextW(help, L"?");
    // 8. Tips pictures.
    if (hooks.loadTipsPictures)
        hooks.loadTipsPictures(hwnd);
    // 11. Mode selector, without reacting to our own selection.
    const int mode = ReadAppMode();
    if (c.modeSelector) {
        // The flag has to stay set until the selection is restored, so it is cleared only after
        // SelectModeInSelector.
        c.modeSelectorUpdating = true;
        SendMessageW(c.modeSelector, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < 3; ++i) {
            const LRESULT index = SendMessageW(c.modeSelector, CB_ADDSTRING, 0,
                                               reinterpret_cast<LPARAM>(Translate(ModeNameKey(i)).c_str()));
            // Each entry carries its mode number as item data, so the number does not depend on
            // the position. If adding mode 1 failed, mode 2 would land at index 1 and still carry
            // 2. A negative index means the entry was not added.
            if (index >= 0)
                SendMessageW(c.modeSelector, CB_SETITEMDATA, WPARAM(index), i);
        }
        SelectModeInSelector(mode);
        c.modeSelectorUpdating = false;
    }
    // 12. Mode indicator.
    ShowModeIndicator(mode);
    // 13. Run buttons.
    RefreshRunButtons();
}

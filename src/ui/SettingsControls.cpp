/*
 * Builds the Settings page's controls inside their container and keeps their captions and values
 * in step with the active language and AppSettings. CreateSettingsControls makes the windows,
 * hands their handles over through SetSettingsPageControls, and then loads the values and the
 * languages. Later, ApplySettingsTexts renews the captions and list entries after a language
 * change, and RefreshSettingsControls reloads the values after they were changed from elsewhere.
 * Values are set through lookups by control id, captions through the registered handles. The
 * language codes kept here are shared with the command handler, which turns a list index back into
 * a code.
 */
#include "ui/SettingsControls.h"

#include <commctrl.h>

#include <iterator>
#include <mutex>

#include "base/DataPaths.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "ui/ControlIds.h"
#include "ui/MainWindow.h"
#include "ui/SettingsPage.h"
#include "ui/Tooltips.h"

// One table describes the page: for every row its value control, its label (edit and selector rows)
// and its "?" button. Creation, captions and the layout registration all walk it, so a row cannot
// be captioned but not placed, or placed but not found by its id.

namespace {

struct RowSpec {
    SettingsRow row;
    int valueId;
    int labelId;  // 0: the row has no label (check boxes, push buttons)
    int helpId;
    const wchar_t* captionKey;  // label caption, or the check box's / button's own caption
};

const RowSpec kRowSpecs[] = {
    {kRowActionDelay, ID_SET_ACTION_DELAY, ID_SET_ACTION_DELAY_LABEL, 2500, L"settings.action_delay"},
    {kRowRetryAttempts, ID_SET_RETRY_ATTEMPTS, ID_SET_RETRY_ATTEMPTS_LABEL, 2501, L"settings.retry_attempts"},
    {kRowRetryDelay, ID_SET_RETRY_DELAY, ID_SET_RETRY_DELAY_LABEL, 2502, L"settings.retry_delay"},
    {kRowStartWithWindows, ID_SET_START_WITH_WINDOWS, 0, 2503, L"settings.start_windows"},
    {kRowMonitorRealtime, ID_SET_MONITOR_REALTIME, 0, 2504, L"settings.monitor_realtime"},
    {kRowRunAtStartup, ID_SET_RUN_AT_STARTUP, 0, 2505, L"settings.run_at_startup"},
    {kRowCheckUpdates, ID_SET_CHECK_UPDATES, 0, 2517, L"settings.check_updates_startup"},
    {kRowApplyImmediately, ID_SET_APPLY_IMMEDIATE, 0, 2506, L"settings.apply_immediate"},
    {kRowTelemetry, ID_SET_TELEMETRY, 0, 2519, L"settings.telemetry_enabled"},
    {kRowCloseBehavior, ID_SET_CLOSE_BEHAVIOR, ID_SET_CLOSE_BEHAVIOR_LABEL, 2508, L"settings.close_behavior"},
    {kRowKeepLogs, ID_SET_KEEP_LOGS, ID_SET_KEEP_LOGS_LABEL, 2507, L"settings.keep_logs"},
    {kRowHistoryDays, ID_SET_HISTORY_DAYS, ID_SET_HISTORY_DAYS_LABEL, 2516, L"settings.history_days"},
    {kRowLogLevel, ID_SET_LOG_LEVEL, ID_SET_LOG_LEVEL_LABEL, 2512, L"settings.log_level"},
    {kRowLanguage, ID_SET_LANGUAGE, ID_SET_LANGUAGE_LABEL, 2513, L"settings.language"},
    {kRowShowTooltips, ID_SET_SHOW_TOOLTIPS, 0, 2509, L"settings.show_tooltips"},
    {kRowHideHelpButtons, ID_SET_HIDE_HELP_BUTTONS, 0, 2510, L"settings.hide_help_buttons"},
    {kRowTooltipDelay, ID_SET_TOOLTIP_DELAY, ID_SET_TOOLTIP_DELAY_LABEL, 2511, L"settings.tooltip_delay"},
    {kRowEditCategories, ID_SET_EXTENSION_CATEGORIES, 0, 2514, L"settings.extension_categories"},
    {kRowResetSettings, ID_SET_RESET_DEFAULTS, 0, 2515, L"settings.reset_defaults"},
};
// Checks the number of lines only: a row listed twice in place of another would still compile, and
// the other row would get no controls.
static_assert(std::size(kRowSpecs) == kSettingsRowCount);

struct GroupSpec {
    int id;
    // Names the field that receives the group box's handle on creation and supplies it again when
    // the caption is renewed.
    HWND SettingsPageControls::*handle;
    const wchar_t* captionKey;
};
const GroupSpec kGroups[] = {
    {ID_SET_GROUP_AUTOMATION, &SettingsPageControls::groupAutomation, L"settings.section.automation"},
    {ID_SET_GROUP_LOGGING, &SettingsPageControls::groupLogging, L"settings.section.logging"},
    {ID_SET_GROUP_INTERFACE, &SettingsPageControls::groupInterface, L"settings.section.interface"},
};

// The two fixed lists: their entry keys, in index order.
const wchar_t* const kCloseKeys[3] = {L"settings.close.ask", L"settings.close.minimize",
                                      L"settings.close.exit"};
const wchar_t* const kLogLevelKeys[3] = {L"settings.log.none", L"settings.log.standard",
                                         L"settings.log.detailed"};

// Element i is the code of entry i in the language list, with English at 0. The two must be
// refilled together, since OnLanguage uses the selected index to look up the code here.
std::vector<std::wstring> gLanguageCodes;

// The control starts as a 10 by 10 placeholder at the origin and without WS_VISIBLE, so it stays
// unseen until it is placed and shown. For a child window the menu parameter carries the control
// id, which is what GetDlgItem searches for later. Returns null when the window could not be
// created.
HWND Create(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id, HFONT font,
            DWORD exStyle = 0) {
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | style, 0, 0, 10, 10, parent,
                                   reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (control && font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void SetText(HWND control, const std::wstring& text) {
    if (control)
        SetWindowTextW(control, text.c_str());
}

void FillFixedList(HWND list, const wchar_t* const (&keys)[3], int fallback) {
    if (!list)
        return;
    // The selection has to be read before CB_RESETCONTENT, which clears it together with the
    // entries.
    const LRESULT kept = SendMessageW(list, CB_GETCURSEL, 0, 0);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const wchar_t* key : keys)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate(key).c_str()));
    // The list's own selection wins over the stored value. With entry 1 selected the result is 1;
    // with nothing selected (-1) a fallback of 2 gives 2, and a fallback of 7 gives 0.
    const int selected = kept >= 0 && kept <= 2 ? int(kept) : (fallback >= 0 && fallback <= 2 ? fallback : 0);
    SendMessageW(list, CB_SETCURSEL, WPARAM(selected), 0);
}

void SetEditNumber(int id, int value) {
    SetText(SettingsControl(id), std::to_wstring(value));
}

// Unlike setting an edit's text, BM_SETCHECK sends the parent no notification, so the check box
// handlers do not run.
void SetCheck(int id, bool checked) {
    if (HWND box = SettingsControl(id))
        SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The list index of a stored close behaviour or log level (the lists hold them in stored order); a
// value out of range shows as the default.
int CloseBehaviorIndex(int stored) {
    const auto behavior = static_cast<CloseBehavior>(stored);
    return behavior >= CloseBehavior::Ask && behavior <= CloseBehavior::Exit ? stored
                                                                             : int(CloseBehavior::Ask);
}
// An unusable value, such as 7, shows as Standard and not as the first entry of the list.
int LogLevelIndex(int stored) {
    const auto level = static_cast<LogLevel>(stored);
    return level >= LogLevel::None && level <= LogLevel::Detailed ? stored : int(LogLevel::Standard);
}

// Every control's value from AppSettings. Setting an edit's text raises EN_CHANGE; the handler
// finds the value unchanged and does nothing.
void SetControlsFromSettings() {
    // The settings are copied so that the lock is released before any control is touched. Setting
    // an edit's text calls the EN_CHANGE handler within the same call, and OnNumericEdit takes
    // SettingsLock itself; the mutex is not recursive, so holding it here would block the thread
    // on itself.
    AppSettings s;
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        s = GlobalSettings();
    }
    SetEditNumber(ID_SET_ACTION_DELAY, s.actionDelaySeconds);
    SetEditNumber(ID_SET_RETRY_ATTEMPTS, s.actionRetryAttempts);
    SetEditNumber(ID_SET_RETRY_DELAY, s.actionRetryDelaySeconds);
    SetEditNumber(ID_SET_KEEP_LOGS, s.sessionLogsToKeep);
    SetEditNumber(ID_SET_HISTORY_DAYS, s.historyDays);
    SetEditNumber(ID_SET_TOOLTIP_DELAY, s.tooltipDelaySeconds);
    SetCheck(ID_SET_START_WITH_WINDOWS, s.startWithWindows);
    SetCheck(ID_SET_MONITOR_REALTIME, s.monitorFilesystemRealtime);
    SetCheck(ID_SET_RUN_AT_STARTUP, s.runAllActiveRulesAtStartup);
    SetCheck(ID_SET_CHECK_UPDATES, s.checkUpdatesOnStartup);
    SetCheck(ID_SET_APPLY_IMMEDIATE, s.applyActionsImmediatelyForScans);
    SetCheck(ID_SET_TELEMETRY, s.telemetryEnabled == 1);
    SetCheck(ID_SET_SHOW_TOOLTIPS, s.showTooltips);
    SetCheck(ID_SET_HIDE_HELP_BUTTONS, s.hideHelpButtons);
    // In portable mode the box cannot be clicked; its caption gives the reason, see
    // StartWithWindowsCaption.
    if (HWND box = SettingsControl(ID_SET_START_WITH_WINDOWS))
        EnableWindow(box, !IsPortableMode());
    if (HWND edit = SettingsControl(ID_SET_TOOLTIP_DELAY))
        EnableWindow(edit, s.showTooltips);
    if (HWND list = SettingsControl(ID_SET_CLOSE_BEHAVIOR))
        SendMessageW(list, CB_SETCURSEL, WPARAM(CloseBehaviorIndex(s.closeBehavior)), 0);
    if (HWND list = SettingsControl(ID_SET_LOG_LEVEL))
        SendMessageW(list, CB_SETCURSEL, WPARAM(LogLevelIndex(s.logLevel)), 0);
}

}  // namespace

// Gives null when there is no container yet or it has no such control, so callers test the result
// before using it.
HWND SettingsControl(int id) {
    HWND container = SettingsContainer();
    return container ? GetDlgItem(container, id) : nullptr;
}

std::wstring StartWithWindowsCaption() {
    std::wstring caption = Translate(L"settings.start_windows");
    if (IsPortableMode())
        caption += L" (" + Translate(L"settings.disabled_in_portable") + L")";
    return caption;
}

// Returns the live list, not a copy: FillLanguageCombo and CreateSettingsControls clear it, which
// invalidates references to its elements.
const std::vector<std::wstring>& LanguageComboCodes() {
    return gLanguageCodes;
}

// Rebuilds the codes and the list entries in the same order. The codes are filled even when the
// control is missing, in which case only the messages are skipped.
void FillLanguageCombo() {
    EnsureBuiltInTexts();
    HWND list = SettingsControl(ID_SET_LANGUAGE);
    gLanguageCodes.clear();
    if (list)
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
    gLanguageCodes.push_back(L"en");
    if (list)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate(L"language.english").c_str()));
    for (const LanguageInfo& language : GetAvailableLanguages()) {
        gLanguageCodes.push_back(language.code);
        if (list)
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(language.displayName.c_str()));
    }
    // A code that is not in the list selects entry 0, English, without changing the stored
    // setting. With the codes en, de, fr a stored "fr" selects 2 and an unknown "xx" selects 0.
    // CB_SETCURSEL raises no CBN_SELCHANGE, so OnLanguage does not run.
    const std::wstring current = GlobalSettings().languageCode;
    int selected = 0;
    for (size_t i = 0; i < gLanguageCodes.size(); ++i) {
        if (gLanguageCodes[i] == current) {
            selected = int(i);
            break;
        }
    }
    if (list)
        SendMessageW(list, CB_SETCURSEL, WPARAM(selected), 0);
}

void CreateSettingsControls(HWND mainWindow, HWND container) {
    gLanguageCodes.clear();
    if (!container)
        return;
    // The same message font as the rest of the window.
    HWND tab = GetTabControlWindow();
    // WM_GETFONT returns null when the control uses the system font; the stock GUI font then takes
    // over.
    HFONT font = tab ? reinterpret_cast<HFONT>(SendMessageW(tab, WM_GETFONT, 0, 0)) : nullptr;
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    SettingsPageControls page;
    for (const RowSpec& rowSpec : kRowSpecs) {
        SettingsRowControls& row = page.rows[rowSpec.row];
        // Help buttons first: they must stay above the group boxes drawn around them.
        row.help = Create(container, L"BUTTON", L"?", WS_TABSTOP | BS_PUSHBUTTON, rowSpec.helpId, font);
        // Labels notify so that the tooltip control sees the mouse over them (a plain static is
        // transparent to the mouse).
        if (rowSpec.labelId)
            row.label = Create(container, L"STATIC", Translate(rowSpec.captionKey).c_str(),
                               SS_LEFT | SS_CENTERIMAGE | SS_NOTIFY, rowSpec.labelId, font);
        // The row's kind comes from the page layout's own description, not from this table, so
        // control type and placement follow the same source.
        switch (GetSettingsRowInfo(rowSpec.row).kind) {
            case kRowKindEdit:
                // ES_NUMBER blocks typed non-digits only. Pasted text can still contain them,
                // which is why AcceptNumericText checks the whole string.
                row.value = Create(container, L"EDIT", L"", ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER,
                                   rowSpec.valueId, font);
                break;
            case kRowKindCheck: {
                const std::wstring caption = rowSpec.row == kRowStartWithWindows
                                                 ? StartWithWindowsCaption()
                                                 : Translate(rowSpec.captionKey);
                // BS_AUTOCHECKBOX is required: the click handlers only read the state and do not
                // toggle it, apart from undoing a refused autostart change.
                row.value = Create(container, L"BUTTON", caption.c_str(), WS_TABSTOP | BS_AUTOCHECKBOX,
                                   rowSpec.valueId, font);
                break;
            }
            case kRowKindSelector:
                // There is no CBS_SORT, so entries keep the order in which they are added. The
                // handlers rely on this, because they use the index as the stored value or as the
                // position of the language code.
                row.value =
                    Create(container, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL, rowSpec.valueId, font);
                break;
            case kRowKindButton:
                row.value = Create(container, L"BUTTON", Translate(rowSpec.captionKey).c_str(),
                                   WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE, rowSpec.valueId, font);
                break;
        }
    }
    // Group boxes last, so they lie below the controls they frame.
    for (const GroupSpec& group : kGroups)
        page.*group.handle =
            Create(container, L"BUTTON", Translate(group.captionKey).c_str(), BS_GROUPBOX, group.id, font);

    // The drop-down lists start with their English entries; ApplyUiTexts translates them.
    const wchar_t* const closeTexts[3] = {L"ask", L"minimize to tray", L"exit"};
    const wchar_t* const levelTexts[3] = {L"none", L"standard", L"detailed"};
    // The entries must exist before SetControlsFromSettings runs, because CB_SETCURSEL cannot
    // select anything in an empty list. The selection made there is what FillFixedList later
    // preserves when it swaps in the translated texts.
    for (int i = 0; i < 3; ++i) {
        SendMessageW(page.rows[kRowCloseBehavior].value, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(closeTexts[i]));
        SendMessageW(page.rows[kRowLogLevel].value, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(levelTexts[i]));
    }
    SetSettingsPageControls(page);
    // This finds the controls through SettingsContainer, so that function must already return the
    // container at this point; otherwise the values are silently not set.
    SetControlsFromSettings();
    FillLanguageCombo();
    (void)mainWindow;
}

void ApplySettingsTexts(HWND mainWindow) {
    (void)mainWindow;
    const SettingsPageControls& page = GetSettingsPageControls();
    for (const GroupSpec& group : kGroups)
        SetText(page.*group.handle, Translate(group.captionKey));
    for (const RowSpec& rowSpec : kRowSpecs) {
        const SettingsRowControls& row = page.rows[rowSpec.row];
        SetText(row.help, L"?");
        // On a labelled row the caption belongs to the label alone. Going on to the value control
        // would risk writing the caption over the number in an edit.
        if (rowSpec.labelId) {
            SetText(row.label, Translate(rowSpec.captionKey));
            continue;
        }
        const SettingsRowKind kind = GetSettingsRowInfo(rowSpec.row).kind;
        // Only these two kinds show a caption of their own.
        if (kind == kRowKindCheck || kind == kRowKindButton)
            SetText(row.value, rowSpec.row == kRowStartWithWindows ? StartWithWindowsCaption()
                                                                   : Translate(rowSpec.captionKey));
    }
    // The stored values matter only when a list has no selection; otherwise the entry already
    // selected is kept under its new text.
    FillFixedList(page.rows[kRowLogLevel].value, kLogLevelKeys, ReadLogLevel());
    FillFixedList(page.rows[kRowCloseBehavior].value, kCloseKeys, GlobalSettings().closeBehavior);
    FillLanguageCombo();
}

// Covers what SetControlsFromSettings leaves out. That function does not touch the language list,
// so FillLanguageCombo has to select the stored language.
void RefreshSettingsControls(HWND mainWindow) {
    SetControlsFromSettings();
    SyncModeControls(mainWindow, false);
    FillLanguageCombo();
    // Needed explicitly: the EN_CHANGE from refilling the delay edit finds the value unchanged and
    // returns before OnNumericEdit would apply it, and setting the check box raises no
    // notification.
    ApplyTooltipSettings();
    SyncLogTab(mainWindow);
}

/*
 * Carries a notification from a Settings tab control through to the stored setting.
 * OnSettingsCommand matches the id against the numeric table, then the check box table, and leaves
 * the remaining ids to two switches chosen by notification code. The handler it picks reads the
 * control, turns down values it cannot store, writes GlobalSettings, saves, and updates whatever
 * depends on the setting. Start with Windows differs in that the registration has to succeed
 * before the setting is stored. A reset belongs to no single row, so its handler reapplies
 * language, watchers, texts and layout itself.
 */
#include "ui/SettingsCommands.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <mutex>

#include "base/Autostart.h"
#include "base/DataPaths.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "engine/FolderWatcher.h"
#include "ui/CategoriesDialog.h"
#include "ui/ControlIds.h"
#include "ui/MainWindow.h"
#include "ui/SettingsControls.h"
#include "ui/Tooltips.h"
#include "ui/TranslatedMessage.h"

// Each kind of control has one handler driven by a table of its rows: the numeric edits and the
// plain check boxes differ only in their field, key, range and the one follow-up that depends on
// them. The settings that worker threads read are written under SettingsLock; SaveSettings and
// WriteLog are always called after the lock is released.

namespace {

AutostartSetter gAutostartSetter = nullptr;

// SendMessageW returns only after the window has processed WM_SIZE. The client size that normally
// travels in lParam is passed as 0 here.
void Relayout(HWND mainWindow) {
    if (mainWindow)
        SendMessageW(mainWindow, WM_SIZE, SIZE_RESTORED, 0);
}

void LogChange(const std::wstring& key, const std::wstring& value) {
    WriteLog(L"Settings changed: " + key + L"=" + value, LogLevel::Detailed);
}

// --- Numeric edits ---

struct NumericRow {
    int id;
    const wchar_t* key;
    // Both limits are inclusive.
    int minimum;
    int maximum;
    std::int32_t AppSettings::*field;
    bool workersRead;  // stored under SettingsLock
};

const NumericRow kNumericRows[] = {
    {ID_SET_ACTION_DELAY, L"actionDelaySeconds", 1, 86400, &AppSettings::actionDelaySeconds, true},
    {ID_SET_RETRY_ATTEMPTS, L"actionRetryAttempts", 1, 100, &AppSettings::actionRetryAttempts, true},
    {ID_SET_RETRY_DELAY, L"actionRetryDelaySeconds", 1, 86400, &AppSettings::actionRetryDelaySeconds, true},
    {ID_SET_KEEP_LOGS, L"sessionLogsToKeep", 0, INT_MAX, &AppSettings::sessionLogsToKeep, false},
    // Read by the workers that record actions; the retention applies at the next start.
    {ID_SET_HISTORY_DAYS, L"historyDays", 0, kMaxHistoryDays, &AppSettings::historyDays, true},
    {ID_SET_TOOLTIP_DELAY, L"tooltipDelaySeconds", 1, INT_MAX, &AppSettings::tooltipDelaySeconds, false},
};

// Runs on every edit change, so each accepted intermediate number is stored. With a delay of 5,
// typing 86401 into the emptied edit stores 8, 86, 864 and 8640; the last digit exceeds 86400, so
// 8640 stays in force while the edit keeps the text as typed.
void OnNumericEdit(const NumericRow& row, HWND edit) {
    wchar_t text[32] = {};
    if (edit)
        GetWindowTextW(edit, text, int(std::size(text)));
    // The current value is needed to recognise a change that is none. When SetControlsFromSettings
    // fills the edit, EN_CHANGE arrives with the number already stored, and the handler stops
    // before saving or logging.
    int current;
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        current = GlobalSettings().*row.field;
    }
    // A missing edit leaves the text empty, which is rejected here as well.
    int value = 0;
    if (!AcceptNumericText(text, row.minimum, row.maximum, current, value))
        return;
    if (row.workersRead) {
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().*row.field = value;
    } else {
        GlobalSettings().*row.field = value;
    }
    SaveSettings();
    LogChange(row.key, std::to_wstring(value));
    if (row.id == ID_SET_TOOLTIP_DELAY)
        ApplyTooltipSettings();
}

// --- Check boxes ---

enum class FollowUp { None, Watchers, Tooltips, HelpButtons };

struct CheckRow {
    int id;
    const wchar_t* key;
    bool AppSettings::*field;
    FollowUp followUp;  // run whether or not the value changed
};

// Start with Windows and telemetry are left out on purpose: the first can fail to register and
// must then be undone, the second is an integer field written under SettingsLock.
const CheckRow kCheckRows[] = {
    {ID_SET_MONITOR_REALTIME, L"monitorFilesystemRealtime", &AppSettings::monitorFilesystemRealtime,
     FollowUp::Watchers},
    {ID_SET_RUN_AT_STARTUP, L"runAllActiveRulesAtStartup", &AppSettings::runAllActiveRulesAtStartup,
     FollowUp::None},
    {ID_SET_APPLY_IMMEDIATE, L"applyActionsImmediatelyForScans",
     &AppSettings::applyActionsImmediatelyForScans, FollowUp::None},
    {ID_SET_CHECK_UPDATES, L"checkUpdatesOnStartup", &AppSettings::checkUpdatesOnStartup, FollowUp::None},
    {ID_SET_SHOW_TOOLTIPS, L"showTooltips", &AppSettings::showTooltips, FollowUp::Tooltips},
    {ID_SET_HIDE_HELP_BUTTONS, L"hideHelpButtons", &AppSettings::hideHelpButtons, FollowUp::HelpButtons},
};

bool IsChecked(HWND box) {
    return box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The box is an auto check box, so it has already toggled itself when BN_CLICKED arrives; the
// state read here is the new one.
void OnCheckBox(HWND mainWindow, const CheckRow& row, HWND box) {
    const bool checked = IsChecked(box);
    const bool old = GlobalSettings().*row.field;
    GlobalSettings().*row.field = checked;
    // The delay edit is usable only while tooltips are on, the same rule SetControlsFromSettings
    // applies when it loads the page.
    if (row.followUp == FollowUp::Tooltips)
        if (HWND edit = SettingsControl(ID_SET_TOOLTIP_DELAY))
            EnableWindow(edit, checked);
    SaveSettings();
    // Only the log line depends on a real change; saving and the follow-up below run on each
    // click.
    if (checked != old)
        LogChange(row.key, BoolText(checked));
    switch (row.followUp) {
        case FollowUp::Watchers:
            if (checked)
                RestartWatchers(mainWindow);
            else
                StopWatchers();
            break;
        case FollowUp::Tooltips:
            ApplyTooltipSettings();
            break;
        case FollowUp::HelpButtons:
            ShowCurrentTabControls(mainWindow, false);
            Relayout(mainWindow);
            break;
        case FollowUp::None:
            break;
    }
}

void OnStartWithWindows(HWND mainWindow, HWND box) {
    if (IsPortableMode()) {
        // Portable copies never register themselves; the box is disabled there anyway.
        if (box)
            SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
        return;
    }
    const bool checked = IsChecked(box);
    const bool old = GlobalSettings().startWithWindows;
    // Registration comes before the setting is touched, so a failure leaves the stored value as it
    // was and only the box has to be put back. BM_SETCHECK raises no BN_CLICKED, so restoring the
    // box does not call this handler again.
    const bool registered = gAutostartSetter ? gAutostartSetter(checked) : SetAutostart(checked);
    if (!registered) {
        if (box)
            SendMessageW(box, BM_SETCHECK, old ? BST_CHECKED : BST_UNCHECKED, 0);
        ShowTranslatedMessage(mainWindow, L"settings.reset_error_startup", L"dialog.settings.error_title",
                              MB_OK | MB_ICONERROR);
        return;
    }
    GlobalSettings().startWithWindows = checked;
    SaveSettings();
    if (checked != old)
        LogChange(L"startWithWindows", BoolText(checked));
}

void OnTelemetry(HWND box) {
    // The setting is an integer, and the page shows the box checked only for 1. A click therefore
    // replaces any other stored number with exactly 0 or 1.
    const int value = IsChecked(box) ? 1 : 0;
    int old;
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        old = GlobalSettings().telemetryEnabled;
        GlobalSettings().telemetryEnabled = value;
    }
    SaveSettings();
    if (value != old)
        LogChange(L"telemetryEnabled", BoolText(value == 1));
}

// --- Drop-down lists ---

int SelectedIndex(HWND list) {
    return list ? int(SendMessageW(list, CB_GETCURSEL, 0, 0)) : -1;
}

// The list index is stored directly as the behaviour, so the entries must stay in the order of the
// CloseBehavior values. An index outside Ask..Exit changes nothing.
void OnCloseBehavior(HWND list) {
    const int b = SelectedIndex(list);
    if (static_cast<CloseBehavior>(b) < CloseBehavior::Ask ||
        static_cast<CloseBehavior>(b) > CloseBehavior::Exit)
        return;
    const int old = GlobalSettings().closeBehavior;
    GlobalSettings().closeBehavior = b;
    SaveSettings();
    if (b != old)
        LogChange(L"closeBehavior", CloseBehaviorText(b));
}

// The line about leaving detailed logging is written while it is still on, the line about
// entering it once it is on: each is only recorded at the detailed level.
void OnLogLevel(HWND mainWindow, HWND list) {
    const int b = SelectedIndex(list);
    const auto chosen = static_cast<LogLevel>(b);
    if (chosen < LogLevel::None || chosen > LogLevel::Detailed)
        return;
    const auto old = static_cast<LogLevel>(ReadLogLevel());
    // Going from Detailed to Standard logs here, before the level drops; going from Standard to
    // Detailed logs after the new level is stored. A change between None and Standard calls
    // LogChange in neither place.
    if (old == LogLevel::Detailed && chosen != LogLevel::Detailed)
        LogChange(L"logLevel", LogLevelText(b));
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().logLevel = b;
    }
    SaveSettings();
    if (chosen == LogLevel::Detailed && old != LogLevel::Detailed)
        LogChange(L"logLevel", LogLevelText(b));
    SyncLogTab(mainWindow);
}

void OnLanguage(HWND mainWindow, HWND list) {
    const int index = SelectedIndex(list);
    const std::vector<std::wstring>& codes = LanguageComboCodes();
    if (index < 0 || index >= int(codes.size()))
        return;
    // This must be a copy. The codes refer to the list that FillLanguageCombo clears and refills,
    // so a reference into it would not survive a refill, and the code is still needed for the log
    // line at the end.
    const std::wstring code = codes[size_t(index)];
    GlobalSettings().languageCode = code;
    // The new language has to be active before ApplyUiTexts fetches the captions, and the layout
    // follows once the new texts are in place.
    ApplyLanguageSetting();
    SaveSettings();
    ApplyUiTexts(mainWindow);
    Relayout(mainWindow);
    LogChange(L"languageCode", code);
}

// --- Push buttons ---

void OnResetDefaults(HWND mainWindow) {
    // MB_DEFBUTTON2 makes No the default button, so pressing Enter at once resets nothing.
    if (ShowTranslatedMessage(mainWindow, L"settings.reset_confirm.message", L"settings.reset_confirm.title",
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    if (!ResetSettingsToDefaults()) {
        ShowTranslatedMessage(mainWindow, L"settings.reset_error_startup", L"settings.reset_confirm.title",
                              MB_OK | MB_ICONERROR);
        return;
    }
    ApplyLanguageSetting();
    if (GlobalSettings().monitorFilesystemRealtime)
        RestartWatchers(mainWindow);
    else
        StopWatchers();
    // Retranslating a fixed list keeps its current selection, so the texts alone would leave the
    // choices from before the reset on display. RefreshSettingsControls then loads the actual
    // values.
    ApplyUiTexts(mainWindow);
    RefreshSettingsControls(mainWindow);
    ShowCurrentTabControls(mainWindow, false);
    Relayout(mainWindow);
    WriteLog(L"Settings reset to defaults.", LogLevel::Detailed);
}

}  // namespace

// Writes value only when it returns true. For example " 12" gives 12, while "12 " and "12a" fail
// because the conversion stops before the end. "99999999999" saturates to 2147483647, which passes
// a row whose maximum is INT_MAX and fails one limited to 86400.
bool AcceptNumericText(const std::wstring& text, int minimum, int maximum, int current, int& value) {
    const std::wstring head = text.substr(0, 31);
    if (head.empty())
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    const long long parsed = std::wcstoll(head.c_str(), &end, 10);
    if (end == head.c_str() || *end != L'\0')
        return false;
    // Saturate at the 32-bit limits, as the settings reader does.
    const long long clamped = parsed > INT_MAX ? INT_MAX : (parsed < INT_MIN ? INT_MIN : parsed);
    const int number = int(clamped);
    if (number < minimum || number > maximum || number == current)
        return false;
    value = number;
    return true;
}

void SetAutostartSetterForTesting(AutostartSetter setter) {
    gAutostartSetter = setter;
}

// A known numeric or check box id ends the search even when the notification code is a different
// one, so it never reaches the switches below.
void OnSettingsCommand(HWND mainWindow, int id, int code, HWND control) {
    if (!control)
        control = SettingsControl(id);
    for (const NumericRow& row : kNumericRows) {
        if (row.id == id) {
            if (code == EN_CHANGE)
                OnNumericEdit(row, control);
            return;
        }
    }
    for (const CheckRow& row : kCheckRows) {
        if (row.id == id) {
            if (code == BN_CLICKED)
                OnCheckBox(mainWindow, row, control);
            return;
        }
    }
    if (code == BN_CLICKED) {
        switch (id) {
            case ID_SET_START_WITH_WINDOWS:
                OnStartWithWindows(mainWindow, control);
                return;
            case ID_SET_TELEMETRY:
                OnTelemetry(control);
                return;
            case ID_SET_EXTENSION_CATEGORIES:
                OpenCategoriesDialog(mainWindow);
                return;
            case ID_SET_RESET_DEFAULTS:
                OnResetDefaults(mainWindow);
                return;
            default:
                return;
        }
    }
    if (code == CBN_SELCHANGE) {
        switch (id) {
            case ID_SET_CLOSE_BEHAVIOR:
                OnCloseBehavior(control);
                return;
            case ID_SET_LOG_LEVEL:
                OnLogLevel(mainWindow, control);
                return;
            case ID_SET_LANGUAGE:
                OnLanguage(mainWindow, control);
                return;
            default:
                return;
        }
    }
}

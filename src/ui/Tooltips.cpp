/*
 * Creates one tooltip window for the whole main window and registers a text for each listed
 * control that exists. CreateTooltips walks the table through CollectTooltipTools, translates each
 * key and adds the tool, then lets ApplyTooltipSettings set the delays, the width and whether tips
 * show at all. When the tooltip window already exists, only the settings are applied again. The
 * controls therefore have to be created before the first call, since one that is missing then gets
 * no tip.
 */
#include "ui/Tooltips.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "ui/ControlIds.h"
#include "ui/MainWindow.h"
#include "ui/RuleListTips.h"
#include "ui/SettingsControls.h"

// The tooltip control identifies each tool by the control's own handle and subclasses the control
// to see its mouse messages (TTF_IDISHWND | TTF_SUBCLASS), so nothing has to relay mouse messages
// by hand. Texts are copied into the control when a tool is added: a later language switch leaves
// them as they were.

namespace {

// May hold a handle whose window is gone, because the tooltip is destroyed together with the main
// window that owns it. Read it through GetTooltipWindow, which checks that; CreateTooltips then
// builds a new one.
HWND gTooltip = nullptr;
constexpr int kMaxTooltipDelayMs = 32767;

// Where a tool's control is found.
enum class Source { MainChild, Settings, Tab, FolderList, RuleList, StatusBar, LogView };

// One control and the translation key of its text. For sources that name a single window the id is
// not used and stands at 0.
struct ToolRow {
    Source source;
    int id;  // child id in the main window or the settings container
    const wchar_t* key;
};

// A tool is one window, so a label and its field need a row each and share the key. Rows are
// matched by id, not by position, which is why the numbers of the help buttons need not ascend. A
// row whose control does not exist is skipped, and a new control gets a tip only once it has a row
// here.
const ToolRow kTools[] = {
    {Source::Tab, 0, L"tip.tabs"},
    {Source::FolderList, 0, L"tip.folders"},
    {Source::RuleList, 0, L"tip.rules"},
    {Source::StatusBar, 0, L"tip.status"},
    {Source::MainChild, ID_FOLDER_UP, L"tip.folder_up"},
    {Source::MainChild, ID_FOLDER_DOWN, L"tip.folder_down"},
    {Source::MainChild, ID_ADD_FOLDER, L"tip.folder_add"},
    {Source::MainChild, ID_REMOVE_FOLDER, L"tip.folder_remove"},
    {Source::MainChild, ID_CHANGE_FOLDER, L"tip.folder_change"},
    {Source::MainChild, ID_RUN_ALL_FOLDERS, L"tip.folder_run_all"},
    {Source::MainChild, ID_RULE_UP, L"tip.rule_up"},
    {Source::MainChild, ID_RULE_DOWN, L"tip.rule_down"},
    {Source::MainChild, ID_ADD_RULE, L"tip.rule_add"},
    {Source::MainChild, ID_REMOVE_RULE, L"tip.rule_remove"},
    {Source::MainChild, ID_EDIT_RULE, L"tip.rule_edit"},
    {Source::MainChild, ID_COPY_RULE, L"tip.rule_copy"},
    {Source::MainChild, ID_RUN_RULE, L"tip.rule_run"},
    {Source::MainChild, ID_RUN_FOLDER_RULES, L"tip.rule_run_all"},
    {Source::MainChild, ID_MODE_LABEL, L"tip.app_mode"},
    {Source::MainChild, ID_MODE_SELECTOR, L"tip.app_mode"},
    {Source::MainChild, ID_MODE_INDICATOR, L"tip.app_mode"},
    {Source::Settings, ID_SET_ACTION_DELAY, L"tip.settings_delay"},
    {Source::Settings, ID_SET_ACTION_DELAY_LABEL, L"tip.settings_delay"},
    {Source::Settings, ID_SET_RETRY_ATTEMPTS, L"tip.settings_retry"},
    {Source::Settings, ID_SET_RETRY_ATTEMPTS_LABEL, L"tip.settings_retry"},
    {Source::Settings, ID_SET_RETRY_DELAY, L"tip.settings_retry_delay"},
    {Source::Settings, ID_SET_RETRY_DELAY_LABEL, L"tip.settings_retry_delay"},
    {Source::Settings, ID_SET_START_WITH_WINDOWS, L"tip.settings_start_windows"},
    {Source::Settings, ID_SET_MONITOR_REALTIME, L"tip.settings_monitor"},
    {Source::Settings, ID_SET_RUN_AT_STARTUP, L"tip.settings_run_startup"},
    {Source::Settings, ID_SET_CHECK_UPDATES, L"tip.settings_check_updates_startup"},
    {Source::Settings, ID_SET_TELEMETRY, L"tip.settings_telemetry_enabled"},
    {Source::Settings, ID_SET_APPLY_IMMEDIATE, L"tip.settings_immediate"},
    {Source::Settings, ID_SET_KEEP_LOGS, L"tip.settings_logs_keep"},
    {Source::Settings, ID_SET_KEEP_LOGS_LABEL, L"tip.settings_logs_keep"},
    {Source::Settings, ID_SET_CLOSE_BEHAVIOR, L"tip.settings_close"},
    {Source::Settings, ID_SET_CLOSE_BEHAVIOR_LABEL, L"tip.settings_close"},
    {Source::Settings, ID_SET_SHOW_TOOLTIPS, L"tip.settings_tooltips"},
    {Source::Settings, ID_SET_HIDE_HELP_BUTTONS, L"tip.settings_hide_help_buttons"},
    {Source::Settings, ID_SET_TOOLTIP_DELAY, L"tip.settings_tooltip_delay"},
    {Source::Settings, ID_SET_TOOLTIP_DELAY_LABEL, L"tip.settings_tooltip_delay"},
    {Source::Settings, ID_SET_LOG_LEVEL, L"tip.settings_log_level"},
    {Source::Settings, ID_SET_LOG_LEVEL_LABEL, L"tip.settings_log_level"},
    {Source::Settings, ID_SET_LANGUAGE, L"tip.settings_language"},
    {Source::Settings, ID_SET_LANGUAGE_LABEL, L"tip.settings_language"},
    {Source::Settings, ID_SET_RESET_DEFAULTS, L"tip.settings_reset_defaults"},
    {Source::Settings, ID_SET_EXTENSION_CATEGORIES, L"tip.settings_extension_categories"},
    {Source::MainChild, ID_TIPS_BTC, L"tip.tips.btc"},
    {Source::MainChild, ID_TIPS_ETH, L"tip.tips.eth"},
    {Source::MainChild, ID_TIPS_KOFI, L"tip.tips.kofi"},
    {Source::MainChild, ID_TIPS_BMC, L"tip.tips.bmc"},
    {Source::LogView, 0, L"tip.log_view"},
    {Source::MainChild, ID_HELP_FOLDER_LIST, L"tip.help.folder_list"},
    {Source::MainChild, ID_HELP_FOLDER_BUTTONS, L"tip.help.folder_actions"},
    {Source::MainChild, ID_HELP_RULE_LIST, L"tip.help.rule_list"},
    {Source::MainChild, ID_HELP_RULE_BUTTONS, L"tip.help.rule_actions"},
    {Source::MainChild, ID_HELP_APP_MODE, L"tip.help.app_mode"},
    {Source::Settings, 2500, L"tip.help.settings.action_delay"},
    {Source::Settings, 2501, L"tip.help.settings.retry_attempts"},
    {Source::Settings, 2502, L"tip.help.settings.retry_delay"},
    {Source::Settings, 2503, L"tip.help.settings.startup"},
    {Source::Settings, 2504, L"tip.help.settings.monitor"},
    {Source::Settings, 2505, L"tip.help.settings.run_startup"},
    {Source::Settings, 2517, L"tip.help.settings.check_updates_startup"},
    {Source::Settings, 2519, L"tip.help.settings.telemetry"},
    {Source::Settings, 2506, L"tip.help.settings.apply_immediate"},
    {Source::Settings, 2507, L"tip.help.settings.log_keep"},
    {Source::Settings, 2508, L"tip.help.settings.close_behavior"},
    {Source::Settings, 2509, L"tip.help.settings.show_tooltips"},
    {Source::Settings, 2510, L"tip.help.settings.hide_help_buttons"},
    {Source::Settings, 2511, L"tip.help.settings.tooltip_delay"},
    {Source::Settings, 2512, L"tip.help.settings.log_level"},
    {Source::Settings, 2513, L"tip.help.settings.language"},
    {Source::Settings, 2514, L"tip.help.settings.extension_categories"},
    {Source::Settings, 2515, L"tip.help.settings.reset_defaults"},
    // The History tab and the history row of the Settings tab.
    {Source::MainChild, ID_HISTORY_LIST, L"tip.history.list"},
    {Source::MainChild, ID_HISTORY_SEARCH, L"tip.history.search"},
    {Source::MainChild, ID_HISTORY_SEARCH_LABEL, L"tip.history.search"},
    {Source::MainChild, ID_HISTORY_FOLDER, L"tip.history.folder"},
    {Source::MainChild, ID_HISTORY_FOLDER_LABEL, L"tip.history.folder"},
    {Source::MainChild, ID_HISTORY_UNDO, L"tip.history.undo"},
    {Source::MainChild, ID_HISTORY_OPEN_FOLDER, L"tip.history.open_folder"},
    {Source::MainChild, ID_HISTORY_CANCEL, L"tip.history.cancel"},
    {Source::MainChild, ID_HELP_HISTORY, L"tip.help.history"},
    {Source::Settings, ID_SET_HISTORY_DAYS, L"tip.settings_history_days"},
    {Source::Settings, ID_SET_HISTORY_DAYS_LABEL, L"tip.settings_history_days"},
    {Source::Settings, 2516, L"tip.help.settings.history_days"},
    {Source::MainChild, ID_PREVIEW_FOLDER, L"tip.rule_preview"},
};

// GetDlgItem finds direct children only. The settings controls are children of the container, not
// of the main window, so they need their own lookup.
HWND FindToolControl(HWND mainWindow, const ToolRow& row) {
    switch (row.source) {
        case Source::MainChild:
            return GetDlgItem(mainWindow, row.id);
        case Source::Settings:
            return SettingsControl(row.id);
        case Source::Tab:
            return GetTabControlWindow();
        case Source::FolderList:
            return GetFolderListWindow();
        case Source::RuleList:
            return GetRuleListWindow();
        case Source::StatusBar:
            return GetStatusBarWindow();
        case Source::LogView:
            return GetLogViewWindow();
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new source is not handled.
    return nullptr;
}

}  // namespace

int TooltipInitialDelayMs(int seconds) {
    // The product as 32-bit arithmetic gives it (wrapping); a negative result falls back to 1 s.
    const std::int32_t product = std::int32_t(std::uint32_t(seconds) * 1000u);
    return product < 0 ? 1000 : product;
}

// Keeps the order of the table and leaves out controls that do not exist at the moment of the
// call.
std::vector<TooltipTool> CollectTooltipTools(HWND mainWindow) {
    std::vector<TooltipTool> tools;
    for (const ToolRow& row : kTools)
        if (HWND control = FindToolControl(mainWindow, row))
            tools.push_back({control, row.key});
    return tools;
}

// Gives null both before creation and after the window was destroyed, so callers need a single
// test.
HWND GetTooltipWindow() {
    return gTooltip && IsWindow(gTooltip) ? gTooltip : nullptr;
}

void CreateTooltips(HWND mainWindow) {
    if (!GetTooltipWindow()) {
        // TTS_NOPREFIX keeps ampersands in the texts as they are; TTS_ALWAYSTIP shows tips even
        // while the main window is inactive.
        gTooltip =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, mainWindow, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
        // gTooltip stays null here, so a later call tries the creation again.
        if (!gTooltip)
            return;
        SetWindowPos(gTooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        for (const TooltipTool& tool : CollectTooltipTools(mainWindow)) {
            // The string has to live until the add message below has been sent, as info only
            // points into it.
            std::wstring text = Translate(tool.key);
            TTTOOLINFOW info{};
            // The size without the last structure field, which older versions of the common
            // controls reject.
            info.cbSize = TTTOOLINFOW_V2_SIZE;
            info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            // Besides naming the tool's parent, this is the window asked for the text of a tool
            // that uses LPSTR_TEXTCALLBACKW.
            info.hwnd = mainWindow;
            info.uId = reinterpret_cast<UINT_PTR>(tool.control);
            info.lpszText = text.data();
            // The rule list gets no fixed text. Its translated text is handed over as the general
            // tip, and the tool is registered with the callback marker instead.
            if (tool.control == GetRuleListWindow()) {
                // Over a rule the list tells that rule's conditions: the text is asked for when shown.
                SetRuleListGeneralTip(text);
                info.lpszText = LPSTR_TEXTCALLBACKW;
            }
            if (!SendMessageW(gTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info))) {
                // Read first, because building the log line or writing it could overwrite the
                // error code. The loop goes on, so one failed tool does not cost the others their
                // tips.
                const DWORD error = GetLastError();
                WriteLog(L"Tooltip add failed for control=" +
                             std::to_wstring(reinterpret_cast<std::uintptr_t>(tool.control)) +
                             L" lastError=" + std::to_wstring(error),
                         LogLevel::Standard);
            }
        }
        // Asked from the control rather than counted in the loop, so failed adds are not included.
        const LRESULT count = SendMessageW(gTooltip, TTM_GETTOOLCOUNT, 0, 0);
        WriteLog(L"Tooltip initialized. Registered tools=" + std::to_wstring(count), LogLevel::Standard);
    }
    // Runs on repeated calls too, which makes CreateTooltips usable when the window already
    // exists.
    ApplyTooltipSettings();
}

// Reads the current settings and sends them all, so it can be called after any change; without a
// tooltip window it does nothing.
void ApplyTooltipSettings() {
    HWND tooltip = GetTooltipWindow();
    if (!tooltip)
        return;
    const AppSettings& s = GlobalSettings();
    // The message carries the time in 16 bits, and 0xFFFF reads as "back to the default": longer
    // delays than about half a minute are held at 32767 ms.
    const int initial = std::min(TooltipInitialDelayMs(s.tooltipDelaySeconds), kMaxTooltipDelayMs);
    // The low word carries the time: 32 seconds pass as 32000, 33 seconds are held at 32767.
    SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(initial, 0));
    // The delay when the pointer moves from one tool straight to the next; it is fixed and does
    // not follow the setting.
    SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_RESHOW, MAKELPARAM(100, 0));
    // Setting a maximum width also makes the control wrap long texts and honour line breaks;
    // without one a tip is a single line.
    SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, 400);
    // Switching off leaves the tools registered, so switching on again needs no new setup.
    SendMessageW(tooltip, TTM_ACTIVATE, s.showTooltips ? TRUE : FALSE, 0);
}

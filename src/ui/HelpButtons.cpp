/*
 * Turns a help button's control id into a message key and shows that text in a message box.
 * ShowHelp filters the notification, asks HelpMessageKey for the key and opens the box only when
 * it gets one, so an id without a table row does nothing.
 */
#include "ui/HelpButtons.h"

#include "ui/ControlIds.h"
#include "ui/TranslatedMessage.h"

namespace {

struct HelpRow {
    int id;
    const wchar_t* key;
};

// One row per help button. The lookup stops at the first match, so an id may appear only once; the
// rows need no order and gaps are allowed, as with 2518, which yields null.
const HelpRow kHelp[] = {
    {ID_HELP_FOLDER_LIST, L"help.folder_list.message"},
    {ID_HELP_FOLDER_BUTTONS, L"help.folder_actions.message"},
    {ID_HELP_RULE_LIST, L"help.rule_list.message"},
    {ID_HELP_RULE_BUTTONS, L"help.rule_actions.message"},
    {ID_HELP_APP_MODE, L"help.app_mode.message"},
    {ID_HELP_HISTORY, L"help.history.message"},
    {2500, L"help.settings.action_delay.message"},
    {2501, L"help.settings.retry_attempts.message"},
    {2502, L"help.settings.retry_delay.message"},
    {2503, L"help.settings.startup.message"},
    {2504, L"help.settings.monitor.message"},
    {2505, L"help.settings.run_startup.message"},
    {2506, L"help.settings.apply_immediate.message"},
    {2507, L"help.settings.log_keep.message"},
    {2508, L"help.settings.close_behavior.message"},
    {2509, L"help.settings.show_tooltips.message"},
    {2510, L"help.settings.hide_help_buttons.message"},
    {2511, L"help.settings.tooltip_delay.message"},
    {2512, L"help.settings.log_level.message"},
    {2513, L"help.settings.language.message"},
    {2514, L"help.settings.extension_categories.message"},
    {2515, L"help.settings.reset_defaults.message"},
    {2516, L"help.settings.history_days.message"},
    {2517, L"help.settings.check_updates_startup.message"},
    {2519, L"help.settings.telemetry.message"},
};

}  // namespace

const wchar_t* HelpMessageKey(int id) {
    for (const HelpRow& row : kHelp)
        if (row.id == id)
            return row.key;
    return nullptr;
}

void ShowHelp(HWND mainWindow, int id, int code) {
    // BN_CLICKED is 0; a button's other notifications carry nonzero codes and must not open a box.
    if (code != 0)
        return;
    if (const wchar_t* key = HelpMessageKey(id))
        ShowTranslatedMessage(mainWindow, key, L"help.title", MB_OK | MB_ICONINFORMATION);
}

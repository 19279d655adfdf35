/*
 * Holds the program's built-in English interface texts as one constant table of key and text pairs
 * and hands out a read-only view of it. The part of a key before the first dot groups the rows by
 * area, though rows near the end extend earlier groups, so a key's group does not tell where it
 * stands. Texts named as prefix or suffix carry the blanks or line breaks that join them to a
 * value. Words in braces, such as {percent}, mark places for values and must keep their spelling
 * when a text is reworded. The number of rows is checked at compile time.
 */
#include "base/BuiltInTexts.h"

#include <iterator>

namespace {

// Line breaks are "\n"; a text that ends or begins in a blank is glued to a value by its caller.
const BuiltInText kTexts[] = {
    // app.
    {L"app.title", L"Sortwell"},
    {L"app.mode.label", L"Mode:"},
    {L"app.mode.stopped", L"Stopped"},
    {L"app.mode.simulation", L"Simulation"},
    {L"app.mode.running", L"Running"},
    {L"app.mode.indicator.stopped", L"STOPPED"},
    {L"app.mode.indicator.simulation", L"SIMULATION"},
    {L"app.mode.indicator.running", L"RUNNING"},
    {L"app.mode.confirm.title", L"Switch to Running mode"},
    {L"app.mode.confirm.message",
     L"Running mode performs real filesystem changes.\n\n"
     L"Before continuing, make sure your rules are configured correctly.\n\n"
     L"Switch to Running mode now?"},
    // tab.
    {L"tab.rules", L"Rules"},
    {L"tab.settings", L"Settings"},
    {L"tab.tips", L"Tips"},
    {L"tab.log", L"Log"},
    // menu.
    {L"menu.file", L"File"},
    {L"menu.help", L"Help"},
    {L"menu.file.load", L"Load from file"},
    {L"menu.file.save", L"Save to file"},
    {L"menu.file.minimize", L"Minimize to tray"},
    {L"menu.file.exit", L"Exit"},
    {L"menu.help.about", L"About"},
    {L"menu.help.quickguide", L"Quick Guide"},
    {L"menu.help.check_updates", L"Check for updates"},
    // quickguide.
    {L"quickguide.missing.title", L"Quick Guide"},
    {L"quickguide.missing.message", L"The quick guide PDF could not be found."},
    {L"quickguide.startup.title", L"Quick Guide"},
    {L"quickguide.startup.message", L"Would you like to open the Quick Guide now?"},
    {L"quickguide.startup.dont_show_again", L"Don't show this message again"},
    {L"quickguide.startup.open_button", L"Open Quick Guide"},
    {L"quickguide.startup.not_now_button", L"Not now"},
    // btn.
    {L"btn.plus", L"+"},
    {L"btn.minus", L"-"},
    {L"btn.run", L"Run"},
    {L"btn.run_all", L"Run all"},
    {L"btn.abort", L"Abort"},
    {L"btn.change", L"Change"},
    {L"btn.copy_from", L"Copy from"},
    {L"btn.edit", L"Edit"},
    // list.
    {L"list.folders.active", L"Active"},
    {L"list.folders.path", L"Path"},
    {L"list.folders.recursive", L"Recursive"},
    {L"list.rules.active", L"Active"},
    {L"list.rules.name", L"Name"},
    // settings.
    {L"settings.action_delay", L"Action Delay (seconds):"},
    {L"settings.retry_attempts", L"Retry Attempts:"},
    {L"settings.retry_delay", L"Retry Delay (seconds):"},
    {L"settings.start_windows", L"Start automatically with Windows"},
    {L"settings.disabled_in_portable", L"disabled in portable version"},
    {L"settings.monitor_realtime", L"Monitor filesystem in realtime"},
    {L"settings.run_at_startup", L"Run all active rules at startup"},
    {L"settings.apply_immediate", L"Apply matching actions immediately during startup/manual scans"},
    {L"settings.keep_logs", L"Keep previous logs:"},
    {L"settings.close_behavior", L"Close behavior:"},
    {L"settings.show_tooltips", L"Show tooltips"},
    {L"settings.hide_help_buttons", L"Hide help buttons"},
    {L"settings.tooltip_delay", L"Tooltip delay (seconds):"},
    {L"settings.log_level", L"Logging level:"},
    {L"settings.language", L"Language:"},
    {L"settings.reset_defaults", L"Reset settings to defaults"},
    {L"settings.extension_categories", L"Edit extension categories"},
    {L"settings.check_updates_startup", L"Check for updates on startup"},
    {L"settings.telemetry_enabled", L"Send anonymous usage statistics"},
    {L"settings.section.automation", L"Automation and Startup"},
    {L"settings.section.logging", L"Logging"},
    {L"settings.section.interface", L"Interface"},
    {L"settings.reset_confirm.title", L"Reset Settings"},
    {L"settings.reset_confirm.message", L"Reset all settings to default values?"},
    {L"settings.reset_error_startup", L"Failed to update Windows startup registration."},
    {L"settings.log.none", L"none"},
    {L"settings.log.standard", L"standard"},
    {L"settings.log.detailed", L"detailed"},
    {L"settings.close.ask", L"ask"},
    {L"settings.close.minimize", L"minimize to tray"},
    {L"settings.close.exit", L"exit"},
    // telemetry.
    {L"telemetry.startup_prompt.title", L"Anonymous Telemetry"},
    {L"telemetry.startup_prompt.message",
     L"Sortwell can send one daily usage event to help measure active installs.\n\n"
     L"The telemetry payload is minimal, does not include personal data, and is fully anonymous.\n"
     L"It never includes your files, paths, contents, name, email, or raw device GUID.\n\n"
     L"Enable anonymous telemetry?"},
    // tips.
    {L"tips.btc", L"BTC"},
    {L"tips.eth", L"ETH"},
    {L"tips.kofi", L"Ko-Fi"},
    {L"tips.bmc", L"Buy Me a Coffee"},
    {L"tips.grumbo_message", L"Give Grumbo food, make Grumbo happy."},
    {L"tips.modal.title.btc", L"BTC Address"},
    {L"tips.modal.title.eth", L"ETH Address"},
    {L"tips.modal.address", L"Address:"},
    {L"tips.copy.success.title", L"Address Copied"},
    {L"tips.copy.success.message", L"Address copied to clipboard."},
    {L"tips.copy.error.message", L"Failed to copy address to clipboard."},
    {L"tips.link_error.title", L"Unable to open link"},
    {L"tips.link_error.message", L"Could not open the payment page in your default browser."},
    // birthday.
    {L"birthday.prompt.line1", L"Today Grumbo birthday!"},
    {L"birthday.prompt.line2", L"Want give Grumbo gift?"},
    {L"birthday.soon.line1", L"Grumbo birthday soon!"},
    {L"birthday.soon.line2", L"Want give Grumbo gift?"},
    {L"birthday.btn.give_food", L"Give food"},
    {L"birthday.btn.leave_me_alone", L"Leave me alone"},
    // language.
    {L"language.english", L"English"},
    // dialog.
    {L"dialog.settings.error_title", L"Settings Error"},
    {L"dialog.file.load_failed", L"Failed to load rules from file."},
    {L"dialog.file.save_failed", L"Failed to save rules to file."},
    {L"dialog.folder.remove_title", L"Remove Folder"},
    {L"dialog.folder.remove_confirm",
     L"Do you really want to remove the selected folder? All associated rules will also be removed."},
    {L"dialog.folder.select", L"Select folder to monitor"},
    {L"dialog.folder.select_new", L"Select new folder"},
    {L"dialog.folder.duplicate_title", L"Duplicate Folder"},
    {L"dialog.folder.duplicate", L"Folders must be unique. The selected folder is already on the list."},
    {L"dialog.folder.recursive_confirm.title", L"Enable Recursive Monitoring"},
    {L"dialog.folder.recursive_confirm",
     L"Do you really want to enable recursive monitoring for this folder?\n\n"
     L"This will also monitor all subfolders."},
    {L"dialog.rule.remove_title", L"Remove Rule"},
    {L"dialog.rule.remove_confirm", L"Do you really want to remove the selected rule?"},
    {L"dialog.run_rules.title", L"Run Rules"},
    {L"dialog.run_rules.no_rules_current_folder", L"No rules defined for this folder."},
    {L"dialog.run_rules.no_rules_provided_folder", L"No rules defined for the provided folder."},
    {L"dialog.run_rules.folder_not_monitored", L"The provided folder is not in the monitored folders list."},
    {L"dialog.close.confirm.title", L"Close Sortwell"},
    {L"dialog.close.confirm.message",
     L"Minimize to tray and keep monitoring selected folders?\n\n"
     L"Selecting 'No' will close the program and stop all monitoring."},
    {L"dialog.file.load_replace_confirm",
     L"Loading from file will replace current folders and rules.\n\n"
     L"Do you want to continue?"},
    // statusbar.
    {L"statusbar.ready", L"Ready"},
    // status.
    {L"status.rules.loaded_from_file", L"Loaded rules from file."},
    {L"status.rules.saved_to_file", L"Saved rules to file."},
    {L"status.scan.abort_requested", L"Abort requested. Stopping scan..."},
    {L"status.manual_runs_disabled", L"Manual runs are disabled in Stopped mode."},
    {L"status.scan.already_running", L"A scan is already running."},
    {L"status.scan.no_folders", L"No folders to scan."},
    {L"status.scan.running_for_folder_prefix", L"Scan running for folder: "},
    {L"status.scan.running_single_rule_suffix", L" (single rule)"},
    {L"status.scan.running_all_folders", L"Scan running for all active folders..."},
    {L"status.action.retry_scheduled_prefix", L"Action retry scheduled: "},
    {L"status.action.failed_prefix", L"Action failed: "},
    {L"status.action.simulation_executed_prefix", L"SIMULATION: Action executed: "},
    {L"status.action.executed_prefix", L"Action executed: "},
    {L"status.action.skipped_prefix", L"Action skipped: "},
    {L"status.immediate.failed_prefix", L"Immediate action failed: "},
    {L"status.immediate.simulation_executed_prefix", L"SIMULATION: Immediate action executed: "},
    {L"status.immediate.executed_prefix", L"Immediate action executed: "},
    {L"status.immediate.skipped_prefix", L"Immediate action skipped: "},
    // tray.
    {L"tray.restore_window", L"Restore Window"},
    // dlg.
    {L"dlg.common.ok", L"OK"},
    {L"dlg.common.cancel", L"Cancel"},
    {L"dlg.rule.title.add", L"Add Rule"},
    {L"dlg.rule.title.edit", L"Edit Rule"},
    {L"dlg.rule.label.folder", L"Folder:"},
    {L"dlg.rule.label.name", L"Name:"},
    {L"dlg.rule.label.description", L"Description:"},
    {L"dlg.rule.label.conditions", L"Conditions:"},
    {L"dlg.rule.label.exclude", L"Exclude files:"},
    {L"dlg.rule.exclude.read_only", L"Read only"},
    {L"dlg.rule.exclude.hidden", L"Hidden"},
    {L"dlg.rule.exclude.system", L"System"},
    {L"dlg.rule.trigger.prefix", L"Trigger the action if"},
    {L"dlg.rule.trigger.all", L"ALL"},
    {L"dlg.rule.trigger.any", L"ANY"},
    {L"dlg.rule.trigger.suffix", L"conditions are met"},
    {L"dlg.rule.btn.add_condition", L"+Add Condition"},
    {L"dlg.rule.action.label", L"Do the following:"},
    {L"dlg.rule.action.move_folder", L"Move to / Rename"},
    {L"dlg.rule.action.move_zip", L"Move to zip"},
    {L"dlg.rule.action.delete", L"Delete"},
    {L"dlg.rule.action.skip_recycle", L"Skip Recycle Bin"},
    {L"dlg.rule.conflict.label", L"When target file exists:"},
    {L"dlg.rule.conflict.ignore", L"ignore"},
    {L"dlg.rule.conflict.overwrite", L"overwrite"},
    {L"dlg.rule.conflict.append_numeration", L"append numeration"},
    {L"dlg.rule.conflict.append_timestamp", L"append timestamp"},
    {L"dlg.rule.conflict.append_random", L"append random characters"},
    {L"dlg.rule.create_destination", L"Create if doesn't exist"},
    {L"dlg.rule.criteria.name", L"Name"},
    {L"dlg.rule.criteria.extension", L"Extension"},
    {L"dlg.rule.criteria.date", L"Date"},
    {L"dlg.rule.criteria.size", L"Size"},
    {L"dlg.rule.criteria.contains", L"Contains"},
    {L"dlg.rule.extension_cond.any_of", L"any of"},
    {L"dlg.rule.extension_cond.none_of", L"none of"},
    {L"dlg.rule.extension.fill_with", L"Fill with"},
    {L"dlg.rule.name_cond.is", L"is"},
    {L"dlg.rule.name_cond.regex", L"regex"},
    {L"dlg.rule.date_cond.created", L"created"},
    {L"dlg.rule.date_cond.modified", L"modified"},
    {L"dlg.rule.date_cond2.before", L"before"},
    {L"dlg.rule.date_cond2.after", L"after"},
    {L"dlg.rule.date_cond2.older_than", L"older than"},
    {L"dlg.rule.date_cond2.newer_than", L"newer than"},
    {L"dlg.rule.time.seconds", L"seconds"},
    {L"dlg.rule.time.minutes", L"minutes"},
    {L"dlg.rule.time.hours", L"hours"},
    {L"dlg.rule.time.days", L"days"},
    {L"dlg.rule.time.weeks", L"weeks"},
    {L"dlg.rule.time.months", L"months"},
    {L"dlg.rule.time.years", L"years"},
    {L"dlg.rule.size_cond.larger", L"larger than"},
    {L"dlg.rule.size_cond.smaller", L"smaller than"},
    {L"dlg.rule.size_unit.bytes", L"Bytes"},
    {L"dlg.rule.size_unit.kb", L"KB"},
    {L"dlg.rule.size_unit.mb", L"MB"},
    {L"dlg.rule.size_unit.gb", L"GB"},
    {L"dlg.rule.contains_cond.begin", L"at the beginning"},
    {L"dlg.rule.contains_cond.end", L"at the end"},
    {L"dlg.rule.contains_cond.anywhere", L"anywhere"},
    {L"dlg.rule.contains_mode.text", L"text"},
    {L"dlg.rule.contains_mode.hex", L"hex sequence"},
    {L"dlg.rule.select_zip_title", L"Select or create ZIP file"},
    {L"dlg.rule.select_folder_title", L"Select folder"},
    {L"dlg.rule.warning.permanent_delete.title", L"Permanent Deletion Warning"},
    {L"dlg.rule.warning.permanent_delete.message",
     L"Warning: Files deleted with 'Skip Recycle Bin' enabled cannot be recovered. They will be "
     L"permanently deleted and may be hard or impossible to recover.\n\n"
     L"Are you sure you want to enable this?"},
    {L"dlg.rule.validation.title", L"Validation errors"},
    {L"dlg.rule.validation.name_empty", L"Name cannot be empty."},
    {L"dlg.rule.validation.name_too_long", L"Name cannot be longer than 50 characters."},
    {L"dlg.rule.validation.name_duplicate", L"Rule name must be unique within the selected folder."},
    {L"dlg.rule.validation.action_folder_empty", L"Move to folder path cannot be empty."},
    {L"dlg.rule.validation.action_zip_empty", L"Move to zip path cannot be empty."},
    {L"dlg.rule.validation.action_folder_format", L"Move to folder path format is invalid."},
    {L"dlg.rule.validation.action_zip_format", L"Move to zip path format is invalid."},
    {L"dlg.rule.validation.action_folder_absolute",
     L"Move to folder path must be absolute (for example C:\\Target\\Folder)."},
    {L"dlg.rule.validation.action_zip_absolute",
     L"Move to zip path must be absolute (for example C:\\Target\\Archive.zip)."},
    {L"dlg.rule.validation.action_folder_reserved",
     L"Move to folder path contains a Windows reserved device name (for example CON, PRN, AUX, NUL, "
     L"COM1-LPT9)."},
    {L"dlg.rule.validation.action_zip_reserved",
     L"Move to zip path contains a Windows reserved device name (for example CON, PRN, AUX, NUL, "
     L"COM1-LPT9)."},
    {L"dlg.rule.validation.action_folder_missing",
     L"Move to folder path does not exist (or check 'Create if doesn't exist')."},
    {L"dlg.rule.validation.action_zip_missing",
     L"Move to zip path does not exist (or check 'Create if doesn't exist')."},
    {L"dlg.rule.validation.action_folder_access_denied",
     L"Access denied to the destination path. Check permissions."},
    {L"dlg.rule.validation.action_folder_not_dir", L"Move to folder path must point to an existing folder."},
    {L"dlg.rule.validation.contains_text_empty", L"Contains (text) value cannot be empty"},
    {L"dlg.rule.validation.contains_hex_empty", L"Contains (hex sequence) value cannot be empty"},
    {L"dlg.rule.validation.contains_hex_charset",
     L"Contains (hex sequence) must use only 0-9 and A-F characters"},
    {L"dlg.rule.validation.contains_hex_even",
     L"Contains (hex sequence) must have an even number of characters"},
    {L"dlg.rule.validation.extension_invalid",
     L"Extension list must be a comma-separated list of valid extensions (for example: png,jpg,webp)."},
    {L"dlg.rule.validation.row", L"row"},
    {L"dlg.extcats.title", L"Extension Categories"},
    {L"dlg.extcats.name", L"Category name:"},
    {L"dlg.extcats.extensions", L"Extensions (comma-separated):"},
    {L"dlg.extcats.add_update", L"Add / Update"},
    {L"dlg.extcats.remove", L"Remove"},
    {L"dlg.extcats.edit", L"Edit"},
    {L"dlg.extcats.validation.title", L"Validation errors"},
    {L"dlg.extcats.validation.name_empty", L"Category name cannot be empty."},
    {L"dlg.extcats.validation.name_duplicate", L"Category names must be unique."},
    {L"dlg.extcats.validation.extensions_invalid",
     L"Extension list must be a non-empty comma-separated list of valid extensions."},
    {L"dlg.copy.title", L"Copy Rule"},
    {L"dlg.copy.label.folder", L"Copy from folder:"},
    {L"dlg.copy.label.rule", L"Rule:"},
    {L"dlg.copy.error.no_sources", L"No other folders have rules available for copying."},
    {L"dlg.copy.error.select_source_rule", L"Select a source folder and rule."},
    {L"dlg.copy.error.source_missing", L"Selected source folder no longer has rules."},
    {L"dlg.copy.error.invalid_rule", L"Select a valid rule to copy."},
    {L"dlg.copy.error.duplicate", L"A rule with the same name already exists in the target folder."},
    // tip.
    {L"tip.tabs", L"Switch between Rules, Settings, Tips, and Log tabs."},
    {L"tip.folders", L"Monitored folders list. Toggle Active and Recursive columns."},
    {L"tip.rules", L"Rules for the selected folder. Toggle Active state per rule."},
    {L"tip.status", L"Status bar with timestamped execution messages."},
    {L"tip.folder_up",
     L"Move selected folder up. Folder order matters: when a file matches rules in multiple folders, "
     L"the topmost folder takes priority."},
    {L"tip.folder_down",
     L"Move selected folder down. Folder order matters: when a file matches rules in multiple folders, "
     L"the topmost folder takes priority."},
    {L"tip.folder_add", L"Add a folder to monitor."},
    {L"tip.folder_remove", L"Remove selected folder and its rules."},
    {L"tip.folder_change", L"Change the selected folder path."},
    {L"tip.folder_run", L"Run all rules for the selected folder now."},
    {L"tip.folder_run_all", L"Run all rules for all active folders."},
    {L"tip.rule_up",
     L"Move selected rule up. Rule order matters: the first matching rule runs; later rules are "
     L"skipped."},
    {L"tip.rule_down",
     L"Move selected rule down. Rule order matters: the first matching rule runs; later rules are "
     L"skipped."},
    {L"tip.rule_add", L"Add a new rule to selected folder."},
    {L"tip.rule_remove", L"Remove selected rule."},
    {L"tip.rule_edit", L"Edit selected rule."},
    {L"tip.rule_copy", L"Copy a rule from another folder."},
    {L"tip.rule_run", L"Run selected rule now."},
    {L"tip.rule_run_all", L"Run all rules for selected folder."},
    {L"tip.app_mode",
     L"Switch app mode: Stopped blocks file operations, Simulation logs simulated operations, Running "
     L"performs real operations."},
    {L"tip.settings_delay", L"Delay before queued action executes (seconds)."},
    {L"tip.settings_retry", L"How many retries are attempted after action failure."},
    {L"tip.settings_retry_delay", L"Delay between retries (seconds)."},
    {L"tip.settings_start_windows", L"Start Sortwell automatically with Windows."},
    {L"tip.settings_monitor", L"Watch folders in realtime for changes."},
    {L"tip.settings_run_startup", L"Run all active rules once at startup."},
    {L"tip.settings_immediate", L"Apply matched actions immediately during startup/manual scans."},
    {L"tip.settings_logs_keep", L"How many previous session log files to keep."},
    {L"tip.settings_close", L"What should happen when closing the window."},
    {L"tip.settings_tooltips", L"Enable or disable UI tooltips."},
    {L"tip.settings_hide_help_buttons", L"Hide or show the ? help buttons in the Rules tab."},
    {L"tip.settings_tooltip_delay", L"Hover time before tooltip appears (seconds)."},
    {L"tip.settings_log_level", L"Set event logging level: none, standard, or detailed."},
    {L"tip.settings_language", L"Select application language."},
    {L"tip.settings_reset_defaults", L"Restore all Settings tab values to defaults."},
    {L"tip.settings_extension_categories", L"Open editor for extension preset categories used by Fill with."},
    {L"tip.settings_check_updates_startup", L"Automatically check online if a newer version is available."},
    {L"tip.settings_telemetry_enabled",
     L"Send one anonymous startup event per UTC day to measure active installs."},
    {L"tip.tips.btc", L"Show BTC address and QR code."},
    {L"tip.tips.eth", L"Show ETH address and QR code."},
    {L"tip.tips.kofi", L"Open Ko-Fi payment page."},
    {L"tip.tips.bmc", L"Open Buy Me a Coffee page."},
    {L"tip.log_view", L"Current session log output."},
    {L"tip.help.folder_list", L"Help: folders list purpose and usage."},
    {L"tip.help.folder_actions", L"Help: folder action buttons (+, -, Run all)."},
    {L"tip.help.rule_list", L"Help: rules list purpose and usage."},
    {L"tip.help.rule_actions", L"Help: rule action buttons (+, -, Run, Run all, Edit)."},
    {L"tip.help.app_mode", L"Help: app modes (Stopped, Simulation, Running)."},
    {L"tip.help.ruledlg.folder", L"Help: Folder field in rule dialog."},
    {L"tip.help.ruledlg.name", L"Help: Name field in rule dialog."},
    {L"tip.help.ruledlg.description", L"Help: Description field in rule dialog."},
    {L"tip.help.ruledlg.exclude", L"Help: Exclude files section in rule dialog."},
    {L"tip.help.ruledlg.conditions", L"Help: Conditions section in rule dialog."},
    {L"tip.help.ruledlg.action", L"Help: Action section in rule dialog."},
    {L"tip.help.ruledlg.conflict", L"Help: Conflict handling in rule dialog."},
    {L"tip.help.settings.action_delay", L"Help: Action delay setting."},
    {L"tip.help.settings.retry_attempts", L"Help: Retry attempts setting."},
    {L"tip.help.settings.retry_delay", L"Help: Retry delay setting."},
    {L"tip.help.settings.startup", L"Help: Start with Windows setting."},
    {L"tip.help.settings.monitor", L"Help: Realtime filesystem monitoring setting."},
    {L"tip.help.settings.run_startup", L"Help: Run rules at startup setting."},
    {L"tip.help.settings.check_updates_startup", L"Help: Check for updates at startup setting."},
    {L"tip.help.settings.apply_immediate", L"Help: Apply actions immediately setting."},
    {L"tip.help.settings.log_keep", L"Help: Keep logs setting."},
    {L"tip.help.settings.close_behavior", L"Help: Close behavior setting."},
    {L"tip.help.settings.show_tooltips", L"Help: Show tooltips setting."},
    {L"tip.help.settings.hide_help_buttons", L"Help: Hide help buttons setting."},
    {L"tip.help.settings.tooltip_delay", L"Help: Tooltip delay setting."},
    {L"tip.help.settings.log_level", L"Help: Logging level setting."},
    {L"tip.help.settings.language", L"Help: Language setting."},
    {L"tip.help.settings.extension_categories", L"Help: Extension categories editor setting."},
    {L"tip.help.settings.reset_defaults", L"Help: Reset settings to defaults action."},
    {L"tip.help.settings.telemetry", L"Help: Anonymous telemetry setting."},
    // help.
    {L"help.title", L"Help"},
    {L"help.folder_list.message",
     L"Folders list\n\n"
     L"Use this list to define which folders Sortwell monitors.\n"
     L"- Active: enable or disable monitoring for that folder.\n"
     L"- Path: the folder location.\n"
     L"- Recursive: include subfolders when enabled.\n\n"
     L"Select a folder to manage its rules in the Rules list on the right.\n\n"
     L"Folder order matters: when a file could match rules from more than one monitored folder, the "
     L"topmost folder takes priority. Use the \u25B2 / \u25BC buttons to reorder."},
    {L"help.folder_actions.message",
     L"Folder action buttons\n\n"
     L"+ : Add a folder to monitor.\n"
     L"- : Remove the selected folder (and its rules).\n"
     L"Run all: Run all rules for all active folders now."},
    {L"help.rule_list.message",
     L"Rules list\n\n"
     L"This list shows rules for the selected folder.\n"
     L"- Active: enable or disable each rule.\n"
     L"- Name: rule name and short description preview.\n"
     L"- What it does: the rule's action in a few words; rest the mouse on a rule to see its conditions.\n\n"
     L"Select a rule to edit, remove, or run it.\n\n"
     L"Rule order matters: when a file matches more than one rule, only the first matching rule runs. "
     L"Use the \u25B2 / \u25BC buttons to reorder rules."},
    {L"help.rule_actions.message",
     L"Rule action buttons\n\n"
     L"+ : Add a new rule to the selected folder.\n"
     L"- : Remove the selected rule.\n"
     L"Run: Run the selected rule now.\n"
     L"Run all: Run all rules for the selected folder now.\n"
     L"Edit: Edit the selected rule.\n"
     L"Preview: See what the selected folder's rules would do now, without touching any file."},
    {L"help.app_mode.message",
     L"Program modes\n\n"
     L"Stopped: no file operations are performed. Manual runs are disabled.\n"
     L"Simulation: operations are simulated and logged, but no files are changed.\n"
     L"Running: real filesystem operations are performed."},
    {L"help.ruledlg.folder.message",
     L"Folder\n\n"
     L"Shows which folder this rule belongs to.\n"
     L"It is read-only in this dialog."},
    {L"help.ruledlg.name.message",
     L"Name\n\n"
     L"Rule name must be unique within the selected folder and up to 50 characters."},
    {L"help.ruledlg.description.message", L"Description\n\nOptional text to describe what the rule does."},
    {L"help.ruledlg.exclude.message",
     L"Exclude files\n\n"
     L"Skip matching files that are Read only, Hidden, or System."},
    {L"help.ruledlg.conditions.message",
     L"Conditions\n\n"
     L"Define one or more conditions that must match for the rule to trigger. Use the dropdown "
     L"\"Trigger the action if\" to select ALL (all conditions must match) or ANY (at least one "
     L"condition must match).\n\n"
     L"Available condition types:\n\n"
     L"*** Name: Match by filename\n"
     L"  - \"is\": filename must exactly match the specified text (case-insensitive)\n"
     L"  - \"regex\": filename must match the specified regular expression pattern\n\n"
     L"*** Date: Match by when the file was created or modified\n"
     L"  - First choose: \"created\" (file creation date) or \"modified\" (last modification date)\n"
     L"  - Then choose: \"before\" (exact date), \"after\" (exact date), \"older than\" (relative days "
     L"ago), or \"newer than\" (relative days ago)\n\n"
     L"*** Size: Match by file size\n"
     L"  - \"larger than\": file is bigger than the specified size\n"
     L"  - \"smaller than\": file is smaller than the specified size\n"
     L"  - Choose size units: Bytes, KB, MB, or GB\n\n"
     L"*** Contains: Match by file contents\n"
     L"  - \"at the beginning\": file starts with the specified text or hex pattern\n"
     L"  - \"at the end\": file ends with the specified text or hex pattern\n"
     L"  - \"anywhere\": specified text or hex pattern appears anywhere in the file\n"
     L"  - Choose mode: \"text\" (search for text) or \"hex sequence\" (search for hex bytes)\n\n"
     L"*** Extension: Match by file extension/type\n"
     L"  - Extension list or pattern matching\n\n"
     L"Click \"+Add Condition\" to add more conditions."},
    {L"help.ruledlg.action.message",
     L"Do the following\n\n"
     L"Choose what Sortwell should do with matching files.\n\n"
     L"*** Move to / Rename\n"
     L"  Uses Windows cmd move-like destination rules:\n"
     L"  - If destination exists and is a folder: move INTO that folder (keep source filename)\n"
     L"  - If destination does not exist: treat it as a target filename/path (rename or move+rename)\n"
     L"  - If destination exists and is a file: treat it as an explicit target file path\n"
     L"  - If destination ends with \\ or /: force folder interpretation (must be an existing folder, "
     L"or create it when \"Create if doesn't exist\" is checked)\n"
     L"  - Relative destination paths are resolved against the matched file's folder\n\n"
     L"  You can use placeholders in destination path:\n"
     L"  - ${NAME}: original filename without extension\n"
     L"  - ${EXTENSION}: original file extension (without the dot)\n\n"
     L"*** Move to zip\n"
     L"  Uses the same destination interpretation rules as Move to / Rename.\n"
     L"  - If destination is treated as a folder: create archive original_filename.zip inside that "
     L"folder\n"
     L"  - If destination is treated as a file path: use that exact archive path\n"
     L"  - If destination ends with \\ or /: force folder interpretation\n"
     L"  - Relative destination paths are resolved against the matched file's folder\n\n"
     L"  Tick \"Create if doesn't exist\" to auto-create the destination folder when needed.\n\n"
     L"*** Delete\n"
     L"  Remove the matching file.\n"
     L"  Tick \"Skip Recycle Bin\" to permanently delete without using the Recycle Bin."},
    {L"help.ruledlg.conflict.message",
     L"When target file exists\n\n"
     L"Choose how to handle name conflicts: ignore, overwrite, append numeration, append timestamp, or "
     L"append random characters."},
    {L"help.settings.action_delay.message",
     L"Action Delay\n\n"
     L"How many seconds to wait before executing a queued action after a match is detected."},
    {L"help.settings.retry_attempts.message",
     L"Retry Attempts\n\n"
     L"How many times to retry a failed action before giving up."},
    {L"help.settings.retry_delay.message",
     L"Retry Delay\n\n"
     L"How many seconds to wait between retry attempts."},
    {L"help.settings.startup.message",
     L"Start with Windows\n\n"
     L"Automatically launch Sortwell when Windows starts."},
    {L"help.settings.monitor.message",
     L"Monitor Filesystem in Realtime\n\n"
     L"Watch monitored folders for changes in real time and trigger rules immediately. When disabled, "
     L"rules run only at startup or on manual trigger."},
    {L"help.settings.run_startup.message",
     L"Run All Active Rules at Startup\n\n"
     L"Automatically run all active rules when Sortwell starts."},
    {L"help.settings.check_updates_startup.message",
     L"Check for Updates at Startup\n\n"
     L"Automatically check online if a newer version is available when Sortwell starts."},
    {L"help.settings.apply_immediate.message",
     L"Apply Actions Immediately During Startup/Manual Scans\n\n"
     L"When enabled, matched actions are executed immediately during startup and manual scans. When "
     L"disabled, only current session information is logged."},
    {L"help.settings.log_keep.message",
     L"Keep Previous Logs\n\n"
     L"How many previous session log files to retain. Older logs are automatically deleted."},
    {L"help.settings.close_behavior.message",
     L"Close Behavior\n\n"
     L"Choose what happens when you close the main window:\n"
     L"- ask: Prompt you each time\n"
     L"- minimize to tray: Close the window but keep the app running\n"
     L"- exit: Completely exit the application"},
    {L"help.settings.show_tooltips.message",
     L"Show Tooltips\n\n"
     L"Enable or disable informational tooltips that appear when you hover over buttons and controls."},
    {L"help.settings.hide_help_buttons.message",
     L"Hide Help Buttons\n\n"
     L"Hide the ? help buttons that appear throughout the application. When hidden, they consume no "
     L"layout space."},
    {L"help.settings.tooltip_delay.message",
     L"Tooltip Delay\n\n"
     L"How many seconds to hover before a tooltip appears. Requires Show Tooltips to be enabled."},
    {L"help.settings.log_level.message",
     L"Logging Level\n\n"
     L"Choose the detail level for log output:\n"
     L"- none: No logging\n"
     L"- standard: Log major events\n"
     L"- detailed: Log all events including detailed diagnostics"},
    {L"help.settings.language.message",
     L"Language\n\n"
     L"Select the language for the application user interface. Changes take effect immediately."},
    {L"help.settings.extension_categories.message",
     L"Edit Extension Categories\n\n"
     L"Open the Extension Categories editor to create and manage preset extension groups used by "
     L"\"Fill with\" in rule conditions."},
    {L"help.settings.reset_defaults.message",
     L"Reset Settings to Defaults\n\n"
     L"Restore all values in the Settings tab to their default values. You will be asked for "
     L"confirmation before applying."},
    {L"help.settings.telemetry.message",
     L"Anonymous Telemetry\n\n"
     L"Telemetry is minimal and anonymous. Sortwell sends one startup event per UTC day to count "
     L"active installs.\n\n"
     L"The payload does not include your files, paths, contents, name, email, or raw device GUID."},
    // update.
    {L"update.dialog.title", L"Update Check"},
    {L"update.dialog.available_title", L"Update Available"},
    {L"update.dialog.available_prefix", L"A newer version is available: "},
    {L"update.dialog.current_version_prefix", L"\n\nYou are running version "},
    // The two texts that send the user to the maker's website get its address on a line of their
    // own after them when the build names one (net/UpdateOffer.h, WithWebsite).
    {L"update.dialog.no_download_url", L"\n\nPlease download the latest version from the maker's website."},
    {L"update.dialog.uptodate", L"You are already using the latest version."},
    {L"update.dialog.fetch_failed", L"Could not check for updates. Please try again later."},
    {L"update.dialog.busy", L"An update check is already in progress."},
    {L"update.dialog.error_prefix", L"Unable to check for updates right now.\n\nReason: "},
    {L"update.dialog.whats_new_label", L"What's new:"},
    {L"update.dialog.update_button", L"Update Now"},
    {L"update.dialog.open_browser_button", L"Open download page"},
    {L"update.dialog.not_now_button", L"Not now"},
    {L"update.dialog.skip_checkbox", L"Skip this version"},
    {L"update.dialog.verify_failed",
     L"The downloaded file could not be verified. The update was not applied.\n\n"
     L"Please try again later or download the latest version manually from the maker's website."},
    {L"update.download.title", L"Downloading Update"},
    {L"update.download.label_prefix", L"Downloading Sortwell "},
    {L"update.download.cancel_button", L"Cancel"},
    // Added after the listed keys.
    {L"status.scan.start_failed", L"The scan could not be started."},
    {L"status.rules.save_failed",
     L"The rules could not be saved. They are written again with the next change and at exit."},
    {L"status.settings.save_failed",
     L"The settings could not be saved. They are written again with the next change and at exit."},
    {L"dlg.extcats.validation.name_equals", L"Category names cannot contain \"=\"."},
    {L"update.dialog.not_configured", L"Updates are not configured in this build."},
    // {percent}, {done} and {total} are replaced; the separator goes between a size's whole and tenth.
    {L"update.download.progress", L"{percent}% ({done} of {total})"},
    {L"update.download.progress_no_total", L"{done} downloaded"},
    {L"update.download.decimal_separator", L"."},
    // The history of actions and undo.
    {L"tab.history", L"History"},
    {L"history.search", L"Search:"},
    {L"history.folder", L"Folder:"},
    {L"history.all_folders", L"All monitored folders"},
    {L"history.column.time", L"Time"},
    {L"history.column.rule", L"Rule"},
    {L"history.column.file", L"File"},
    {L"history.column.what", L"What happened"},
    {L"history.column.where", L"Where it is now"},
    {L"history.undo", L"Undo"},
    {L"history.open_folder", L"Open folder"},
    {L"history.copy_path", L"Copy path"},
    {L"history.cancel", L"Cancel"},
    {L"history.count_of", L" of "},
    {L"history.count_suffix", L" entries"},
    {L"history.outcome.moved", L"Moved"},
    {L"history.outcome.renamed", L"Renamed"},
    {L"history.outcome.zipped", L"Moved into archive"},
    {L"history.outcome.recycled", L"Sent to Recycle Bin"},
    {L"history.outcome.deleted", L"Deleted permanently (cannot be undone)"},
    {L"history.state.undone", L"Undone; kept in place"},
    {L"history.state.released", L"Undone"},
    {L"history.state.undoing", L"Undo not finished; undo again to finish"},
    {L"history.where.recycle_bin", L"Recycle Bin"},
    {L"history.where.deleted", L"Deleted"},
    {L"status.undo.numbered_prefix", L"Put back under a new name, the old one was taken: "},
    {L"status.undo.failed_prefix", L"Undo failed: "},
    {L"status.undo.finished", L"Undo finished:"},
    {L"status.undo.cancelled", L"Undo cancelled:"},
    {L"status.undo.undone_suffix", L" undone"},
    {L"status.undo.failed_suffix", L" not undone"},
    {L"status.undo.nothing", L"Nothing of the selection can be undone."},
    {L"status.undo.busy", L"An undo is still running."},
    {L"status.history.not_found_prefix", L"Not found: "},
    {L"status.history.path_copied_prefix", L"Path copied: "},
    {L"settings.history_days", L"Keep history (days):"},
    {L"tip.history.list",
     L"What the program did, newest first. Double-click or Enter opens the folder of the file; right-click "
     L"for more."},
    {L"tip.history.search", L"Filter by file name, path or rule as you type."},
    {L"tip.history.folder", L"Show only the actions of one monitored folder."},
    {L"tip.history.undo", L"Put the selected files back where they were (Ctrl+Z)."},
    {L"tip.history.open_folder", L"Open the folder where the selected file is now."},
    {L"tip.history.cancel", L"Stop undoing after the current file."},
    {L"tip.help.history", L"Help: history and undo."},
    {L"tip.settings_history_days", L"How many days the history of actions is kept (0 = off)."},
    {L"tip.help.settings.history_days", L"Help: Keep history setting."},
    {L"help.history.message",
     L"History\n\nEvery action that really ran (in Running mode, from watching, scans or the startup scan) "
     L"is listed here, newest first: when, which rule, which file, what happened and where the file is now. "
     L"Simulations, skips and failures are not listed.\n\nSearch filters by file name, path and rule as you "
     L"type; Folder shows one monitored folder only. Double-click or Enter opens the folder with the file "
     L"selected; the right-click menu also copies its path.\n\nUndo (button, menu or Ctrl+Z) puts the "
     L"selected files back:\n- a move or rename goes back if the file at its destination is still the one "
     L"that arrived; if the old name is taken, it goes back under a numbered name;\n- a file moved into an "
     L"archive is extracted to its old place and then removed from the archive;\n- a file in the Recycle Bin "
     L"is restored where Windows offers it;\n- a permanent delete cannot be undone.\nAn undo never "
     L"overwrites a file. An undone file is left alone by the rules until it changes or you move it "
     L"(\"Undone; kept in place\")."},
    {L"help.settings.history_days.message",
     L"Keep History\n\nHow many days the History tab keeps what the program did. Older entries are removed "
     L"at the next start. 0 turns the history off: nothing new is recorded. Files you undid stay exempt from "
     L"the rules whatever the age of their entry."},
    {L"dlg.rule.validation.name_regex_invalid", L"Name pattern is not a valid regular expression"},
    {L"dlg.rule.validation.date_number_invalid", L"Date (older than / newer than) value must be a whole number"},
    // The previews and the rule list's words (in texts, {name} stands for a value put in).
    {L"status.scan.running_preview_suffix", L" (the previewed files)"},
    {L"btn.preview", L"Preview"},
    {L"tip.rule_preview",
     L"Preview what the selected folder's rules would do now, without touching any file."},
    {L"menu.folder.preview", L"Preview"},
    {L"menu.folder.run_all", L"Run all rules"},
    {L"list.rules.action", L"What it does"},
    {L"rule.does.move", L"Move to {target}"},
    {L"rule.does.rename", L"Rename to {target}"},
    {L"rule.does.move_nowhere", L"Move (no destination)"},
    {L"rule.does.zip", L"Into {target}"},
    {L"rule.does.recycle", L"To the Recycle Bin"},
    {L"rule.does.delete_permanently", L"Delete permanently"},
    {L"rule.cond.every_file", L"Every file"},
    {L"rule.cond.any_of", L"Any of: {list}"},
    {L"rule.cond.name_is", L"Name matches {value}"},
    {L"rule.cond.name_regex", L"Name matches the regular expression {value}"},
    {L"rule.cond.extension_is", L"Extension is {value}"},
    {L"rule.cond.extension_one_of", L"Extension is one of {value}"},
    {L"rule.cond.extension_is_not", L"Extension is not {value}"},
    {L"rule.cond.extension_none_of", L"Extension is none of {value}"},
    {L"rule.cond.created", L"Created"},
    {L"rule.cond.modified", L"Modified"},
    {L"rule.cond.date_before", L"{field} before {value}"},
    {L"rule.cond.date_after", L"{field} after {value}"},
    {L"rule.cond.date_older", L"{field} more than {value} ago"},
    {L"rule.cond.date_newer", L"{field} less than {value} ago"},
    {L"rule.cond.size_larger", L"Size larger than {value}"},
    {L"rule.cond.size_smaller", L"Size smaller than {value}"},
    {L"rule.cond.contains_text", L"Contains the text \"{value}\" {where}"},
    {L"rule.cond.contains_hex", L"Contains the bytes {value} {where}"},
    {L"rule.cond.no_date", L"(no date)"},
    {L"preview.outcome.move", L"Move to {path}"},
    {L"preview.outcome.move_as", L"Move to {folder} as '{name}'"},
    {L"preview.outcome.rename", L"Rename to '{name}'"},
    {L"preview.outcome.move_replace", L"Move to {path}, replacing the file there"},
    {L"preview.outcome.move_skip", L"Skipped: {path} exists"},
    {L"preview.outcome.zip", L"Into {archive} as {name}"},
    {L"preview.outcome.zip_replace", L"Into {archive} as {name}, replacing the entry"},
    {L"preview.outcome.zip_skip", L"Skipped: {archive} already holds {name}"},
    {L"preview.outcome.new_archive", L" (new archive)"},
    {L"preview.outcome.creates_folder", L" (creates the folder)"},
    {L"preview.outcome.recycle", L"To the Recycle Bin"},
    {L"preview.outcome.delete_permanently", L"Delete permanently"},
    {L"preview.outcome.fails", L"Fails: {error}"},
    {L"preview.outcome.taken_first", L"Taken first by rule '{rule}'"},
    {L"preview.column.file", L"File"},
    {L"preview.column.outcome", L"What would happen"},
    {L"preview.working", L"Looking at the files..."},
    {L"preview.summary", L"{examined} file(s) examined, {matched} matched."},
    {L"preview.summary.taken_first", L" {count} of them are taken first by an earlier rule."},
    {L"preview.summary.more", L" The first {shown} are listed, {rest} more are not."},
    {L"preview.stopped", L"No preview while the rule has an error: {error}"},
    {L"preview.inactive", L" The rule is switched off: this is what it would do when switched on."},
    {L"preview.group", L"{rule}: {count} file(s)"},
    {L"preview.rule.title", L"Preview of the rule"},
    {L"preview.folder.title", L"Preview of {folder}"},
    {L"preview.folder.run", L"Run these now"},
    {L"preview.folder.refresh", L"Refresh"},
    {L"preview.close", L"Close"},
    {L"preview.folder.started",
     L"Started for the listed files: the results appear in the status bar. Refresh to look again."},
    {L"dlg.rule.btn.preview", L"Preview..."},
    {L"tip.ruledlg.preview",
     L"Show which files of the folder this rule would act on, and how, while you edit it."},
    {L"tip.help.preview", L"Help: the preview."},
    {L"tip.preview.run", L"Act on exactly the listed files now, as Run all does (the mode applies)."},
    {L"tip.preview.refresh", L"Look at the folder again."},
    {L"help.preview.rule.message",
     L"Rule preview\n\n"
     L"Lists the files of the rule's folder (with its subfolders when the folder is recursive) that the rule "
     L"matches as it stands in the editor, and what would happen to each: where it would be moved or "
     L"archived and under which name, or how it would be deleted. The list follows your edits. "
     L"No file is touched.\n\n"
     L"\"When target file exists\" is answered against the files that exist now and the files listed "
     L"above. A file that an earlier rule of the folder matches too is marked \"taken first\": only the "
     L"first matching rule acts on a file.\n\n"
     L"The first 500 matches are listed; the rest are counted."},
    {L"help.preview.folder.message",
     L"Folder preview\n\n"
     L"Shows what the folder's active rules would do now: each file goes to the first rule that matches "
     L"it, grouped by rule, with counts. No file is touched.\n\n"
     L"Run these now acts on exactly the listed files, as Run all does: nothing happens in Stopped mode, "
     L"Simulation only logs, and the files are acted on at once or queued as the Settings say. A listed "
     L"file that changed so that its rule no longer comes first for it is left alone.\n\n"
     L"Refresh looks at the folder again. The first 500 matches are listed; the rest are counted."},
};

// The array takes its length from its rows, so adding or removing one without changing
// kBuiltInTextCount to match stops the build: one extra row makes std::size one larger than the
// constant. Only the number is compared. A misspelled key, or one entered twice in place of
// another, still compiles, so check the keys themselves when editing. Limits quoted inside the
// texts, such as 50 characters for a rule name or 500 listed matches, are plain words too and do
// not follow any constant.
static_assert(std::size(kTexts) == kBuiltInTextCount, "the built-in table must hold every key");

}  // namespace

// Gives callers the whole table in the order it is written, without copying a row. The order is
// not alphabetical, so a binary search by key over this view would miss entries; a lookup has to
// go through the rows or build its own index.
std::span<const BuiltInText> GetBuiltInTexts() {
    // The array converts to a span that takes its length from the array type, so no count is
    // passed by hand. The table has static storage, which keeps the view valid after the return,
    // and the const element type keeps callers from changing the rows through it.
    return kTexts;
}

/*
 * Checks the table of built-in English texts from GetBuiltInTexts against copies written out by
 * hand. kListedTextCount divides the table: entries before it must match kExpectedKeys, and those
 * from it on must match a second list of added keys. Further tests compare selected texts, and
 * sweeps over the whole table enforce rules such as no empty text. EnglishText reads the table
 * directly, while the last test goes through LoadLanguage and Translate, so a failure there alone
 * points at the lookup rather than the texts. A changed key or quoted text has to be changed here
 * as well.
 */
#include "base/BuiltInTexts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/Localization.h"

namespace {

// Every key the program asks for, in the order the built-in table must define them. Written out here
// on its own, so that a key dropped, renamed or moved in the table shows up as a difference.
const wchar_t* const kExpectedKeys[] = {
    L"app.title",
    L"app.mode.label",
    L"app.mode.stopped",
    L"app.mode.simulation",
    L"app.mode.running",
    L"app.mode.indicator.stopped",
    L"app.mode.indicator.simulation",
    L"app.mode.indicator.running",
    L"app.mode.confirm.title",
    L"app.mode.confirm.message",
    L"tab.rules",
    L"tab.settings",
    L"tab.tips",
    L"tab.log",
    L"menu.file",
    L"menu.help",
    L"menu.file.load",
    L"menu.file.save",
    L"menu.file.minimize",
    L"menu.file.exit",
    L"menu.help.about",
    L"menu.help.quickguide",
    L"menu.help.check_updates",
    L"quickguide.missing.title",
    L"quickguide.missing.message",
    L"quickguide.startup.title",
    L"quickguide.startup.message",
    L"quickguide.startup.dont_show_again",
    L"quickguide.startup.open_button",
    L"quickguide.startup.not_now_button",
    L"btn.plus",
    L"btn.minus",
    L"btn.run",
    L"btn.run_all",
    L"btn.abort",
    L"btn.change",
    L"btn.copy_from",
    L"btn.edit",
    L"list.folders.active",
    L"list.folders.path",
    L"list.folders.recursive",
    L"list.rules.active",
    L"list.rules.name",
    L"settings.action_delay",
    L"settings.retry_attempts",
    L"settings.retry_delay",
    L"settings.start_windows",
    L"settings.disabled_in_portable",
    L"settings.monitor_realtime",
    L"settings.run_at_startup",
    L"settings.apply_immediate",
    L"settings.keep_logs",
    L"settings.close_behavior",
    L"settings.show_tooltips",
    L"settings.hide_help_buttons",
    L"settings.tooltip_delay",
    L"settings.log_level",
    L"settings.language",
    L"settings.reset_defaults",
    L"settings.extension_categories",
    L"settings.check_updates_startup",
    L"settings.telemetry_enabled",
    L"settings.section.automation",
    L"settings.section.logging",
    L"settings.section.interface",
    L"settings.reset_confirm.title",
    L"settings.reset_confirm.message",
    L"settings.reset_error_startup",
    L"settings.log.none",
    L"settings.log.standard",
    L"settings.log.detailed",
    L"settings.close.ask",
    L"settings.close.minimize",
    L"settings.close.exit",
    L"telemetry.startup_prompt.title",
    L"telemetry.startup_prompt.message",
    L"tips.btc",
    L"tips.eth",
    L"tips.kofi",
    L"tips.bmc",
    L"tips.grumbo_message",
    L"tips.modal.title.btc",
    L"tips.modal.title.eth",
    L"tips.modal.address",
    L"tips.copy.success.title",
    L"tips.copy.success.message",
    L"tips.copy.error.message",
    L"tips.link_error.title",
    L"tips.link_error.message",
    L"birthday.prompt.line1",
    L"birthday.prompt.line2",
    L"birthday.soon.line1",
    L"birthday.soon.line2",
    L"birthday.btn.give_food",
    L"birthday.btn.leave_me_alone",
    L"language.english",
    L"dialog.settings.error_title",
    L"dialog.file.load_failed",
    L"dialog.file.save_failed",
    L"dialog.folder.remove_title",
    L"dialog.folder.remove_confirm",
    L"dialog.folder.select",
    L"dialog.folder.select_new",
    L"dialog.folder.duplicate_title",
    L"dialog.folder.duplicate",
    L"dialog.folder.recursive_confirm.title",
    L"dialog.folder.recursive_confirm",
    L"dialog.rule.remove_title",
    L"dialog.rule.remove_confirm",
    L"dialog.run_rules.title",
    L"dialog.run_rules.no_rules_current_folder",
    L"dialog.run_rules.no_rules_provided_folder",
    L"dialog.run_rules.folder_not_monitored",
    L"dialog.close.confirm.title",
    L"dialog.close.confirm.message",
    L"dialog.file.load_replace_confirm",
    L"statusbar.ready",
    L"status.rules.loaded_from_file",
    L"status.rules.saved_to_file",
    L"status.scan.abort_requested",
    L"status.manual_runs_disabled",
    L"status.scan.already_running",
    L"status.scan.no_folders",
    L"status.scan.running_for_folder_prefix",
    L"status.scan.running_single_rule_suffix",
    L"status.scan.running_all_folders",
    L"status.action.retry_scheduled_prefix",
    L"status.action.failed_prefix",
    L"status.action.simulation_executed_prefix",
    L"status.action.executed_prefix",
    L"status.action.skipped_prefix",
    L"status.immediate.failed_prefix",
    L"status.immediate.simulation_executed_prefix",
    L"status.immediate.executed_prefix",
    L"status.immediate.skipped_prefix",
    L"tray.restore_window",
    L"dlg.common.ok",
    L"dlg.common.cancel",
    L"dlg.rule.title.add",
    L"dlg.rule.title.edit",
    L"dlg.rule.label.folder",
    L"dlg.rule.label.name",
    L"dlg.rule.label.description",
    L"dlg.rule.label.conditions",
    L"dlg.rule.label.exclude",
    L"dlg.rule.exclude.read_only",
    L"dlg.rule.exclude.hidden",
    L"dlg.rule.exclude.system",
    L"dlg.rule.trigger.prefix",
    L"dlg.rule.trigger.all",
    L"dlg.rule.trigger.any",
    L"dlg.rule.trigger.suffix",
    L"dlg.rule.btn.add_condition",
    L"dlg.rule.action.label",
    L"dlg.rule.action.move_folder",
    L"dlg.rule.action.move_zip",
    L"dlg.rule.action.delete",
    L"dlg.rule.action.skip_recycle",
    L"dlg.rule.conflict.label",
    L"dlg.rule.conflict.ignore",
    L"dlg.rule.conflict.overwrite",
    L"dlg.rule.conflict.append_numeration",
    L"dlg.rule.conflict.append_timestamp",
    L"dlg.rule.conflict.append_random",
    L"dlg.rule.create_destination",
    L"dlg.rule.criteria.name",
    L"dlg.rule.criteria.extension",
    L"dlg.rule.criteria.date",
    L"dlg.rule.criteria.size",
    L"dlg.rule.criteria.contains",
    L"dlg.rule.extension_cond.any_of",
    L"dlg.rule.extension_cond.none_of",
    L"dlg.rule.extension.fill_with",
    L"dlg.rule.name_cond.is",
    L"dlg.rule.name_cond.regex",
    L"dlg.rule.date_cond.created",
    L"dlg.rule.date_cond.modified",
    L"dlg.rule.date_cond2.before",
    L"dlg.rule.date_cond2.after",
    L"dlg.rule.date_cond2.older_than",
    L"dlg.rule.date_cond2.newer_than",
    L"dlg.rule.time.seconds",
    L"dlg.rule.time.minutes",
    L"dlg.rule.time.hours",
    L"dlg.rule.time.days",
    L"dlg.rule.time.weeks",
    L"dlg.rule.time.months",
    L"dlg.rule.time.years",
    L"dlg.rule.size_cond.larger",
    L"dlg.rule.size_cond.smaller",
    L"dlg.rule.size_unit.bytes",
    L"dlg.rule.size_unit.kb",
    L"dlg.rule.size_unit.mb",
    L"dlg.rule.size_unit.gb",
    L"dlg.rule.contains_cond.begin",
    L"dlg.rule.contains_cond.end",
    L"dlg.rule.contains_cond.anywhere",
    L"dlg.rule.contains_mode.text",
    L"dlg.rule.contains_mode.hex",
    L"dlg.rule.select_zip_title",
    L"dlg.rule.select_folder_title",
    L"dlg.rule.warning.permanent_delete.title",
    L"dlg.rule.warning.permanent_delete.message",
    L"dlg.rule.validation.title",
    L"dlg.rule.validation.name_empty",
    L"dlg.rule.validation.name_too_long",
    L"dlg.rule.validation.name_duplicate",
    L"dlg.rule.validation.action_folder_empty",
    L"dlg.rule.validation.action_zip_empty",
    L"dlg.rule.validation.action_folder_format",
    L"dlg.rule.validation.action_zip_format",
    L"dlg.rule.validation.action_folder_absolute",
    L"dlg.rule.validation.action_zip_absolute",
    L"dlg.rule.validation.action_folder_reserved",
    L"dlg.rule.validation.action_zip_reserved",
    L"dlg.rule.validation.action_folder_missing",
    L"dlg.rule.validation.action_zip_missing",
    L"dlg.rule.validation.action_folder_access_denied",
    L"dlg.rule.validation.action_folder_not_dir",
    L"dlg.rule.validation.contains_text_empty",
    L"dlg.rule.validation.contains_hex_empty",
    L"dlg.rule.validation.contains_hex_charset",
    L"dlg.rule.validation.contains_hex_even",
    L"dlg.rule.validation.extension_invalid",
    L"dlg.rule.validation.row",
    L"dlg.extcats.title",
    L"dlg.extcats.name",
    L"dlg.extcats.extensions",
    L"dlg.extcats.add_update",
    L"dlg.extcats.remove",
    L"dlg.extcats.edit",
    L"dlg.extcats.validation.title",
    L"dlg.extcats.validation.name_empty",
    L"dlg.extcats.validation.name_duplicate",
    L"dlg.extcats.validation.extensions_invalid",
    L"dlg.copy.title",
    L"dlg.copy.label.folder",
    L"dlg.copy.label.rule",
    L"dlg.copy.error.no_sources",
    L"dlg.copy.error.select_source_rule",
    L"dlg.copy.error.source_missing",
    L"dlg.copy.error.invalid_rule",
    L"dlg.copy.error.duplicate",
    L"tip.tabs",
    L"tip.folders",
    L"tip.rules",
    L"tip.status",
    L"tip.folder_up",
    L"tip.folder_down",
    L"tip.folder_add",
    L"tip.folder_remove",
    L"tip.folder_change",
    L"tip.folder_run",
    L"tip.folder_run_all",
    L"tip.rule_up",
    L"tip.rule_down",
    L"tip.rule_add",
    L"tip.rule_remove",
    L"tip.rule_edit",
    L"tip.rule_copy",
    L"tip.rule_run",
    L"tip.rule_run_all",
    L"tip.app_mode",
    L"tip.settings_delay",
    L"tip.settings_retry",
    L"tip.settings_retry_delay",
    L"tip.settings_start_windows",
    L"tip.settings_monitor",
    L"tip.settings_run_startup",
    L"tip.settings_immediate",
    L"tip.settings_logs_keep",
    L"tip.settings_close",
    L"tip.settings_tooltips",
    L"tip.settings_hide_help_buttons",
    L"tip.settings_tooltip_delay",
    L"tip.settings_log_level",
    L"tip.settings_language",
    L"tip.settings_reset_defaults",
    L"tip.settings_extension_categories",
    L"tip.settings_check_updates_startup",
    L"tip.settings_telemetry_enabled",
    L"tip.tips.btc",
    L"tip.tips.eth",
    L"tip.tips.kofi",
    L"tip.tips.bmc",
    L"tip.log_view",
    L"tip.help.folder_list",
    L"tip.help.folder_actions",
    L"tip.help.rule_list",
    L"tip.help.rule_actions",
    L"tip.help.app_mode",
    L"tip.help.ruledlg.folder",
    L"tip.help.ruledlg.name",
    L"tip.help.ruledlg.description",
    L"tip.help.ruledlg.exclude",
    L"tip.help.ruledlg.conditions",
    L"tip.help.ruledlg.action",
    L"tip.help.ruledlg.conflict",
    L"tip.help.settings.action_delay",
    L"tip.help.settings.retry_attempts",
    L"tip.help.settings.retry_delay",
    L"tip.help.settings.startup",
    L"tip.help.settings.monitor",
    L"tip.help.settings.run_startup",
    L"tip.help.settings.check_updates_startup",
    L"tip.help.settings.apply_immediate",
    L"tip.help.settings.log_keep",
    L"tip.help.settings.close_behavior",
    L"tip.help.settings.show_tooltips",
    L"tip.help.settings.hide_help_buttons",
    L"tip.help.settings.tooltip_delay",
    L"tip.help.settings.log_level",
    L"tip.help.settings.language",
    L"tip.help.settings.extension_categories",
    L"tip.help.settings.reset_defaults",
    L"tip.help.settings.telemetry",
    L"help.title",
    L"help.folder_list.message",
    L"help.folder_actions.message",
    L"help.rule_list.message",
    L"help.rule_actions.message",
    L"help.app_mode.message",
    L"help.ruledlg.folder.message",
    L"help.ruledlg.name.message",
    L"help.ruledlg.description.message",
    L"help.ruledlg.exclude.message",
    L"help.ruledlg.conditions.message",
    L"help.ruledlg.action.message",
    L"help.ruledlg.conflict.message",
    L"help.settings.action_delay.message",
    L"help.settings.retry_attempts.message",
    L"help.settings.retry_delay.message",
    L"help.settings.startup.message",
    L"help.settings.monitor.message",
    L"help.settings.run_startup.message",
    L"help.settings.check_updates_startup.message",
    L"help.settings.apply_immediate.message",
    L"help.settings.log_keep.message",
    L"help.settings.close_behavior.message",
    L"help.settings.show_tooltips.message",
    L"help.settings.hide_help_buttons.message",
    L"help.settings.tooltip_delay.message",
    L"help.settings.log_level.message",
    L"help.settings.language.message",
    L"help.settings.extension_categories.message",
    L"help.settings.reset_defaults.message",
    L"help.settings.telemetry.message",
    L"update.dialog.title",
    L"update.dialog.available_title",
    L"update.dialog.available_prefix",
    L"update.dialog.current_version_prefix",
    L"update.dialog.no_download_url",
    L"update.dialog.uptodate",
    L"update.dialog.fetch_failed",
    L"update.dialog.busy",
    L"update.dialog.error_prefix",
    L"update.dialog.whats_new_label",
    L"update.dialog.update_button",
    L"update.dialog.open_browser_button",
    L"update.dialog.not_now_button",
    L"update.dialog.skip_checkbox",
    L"update.dialog.verify_failed",
    L"update.download.title",
    L"update.download.label_prefix",
    L"update.download.cancel_button",
};

// Walks the table from the start, so with a duplicate key the first entry would win. It uses
// neither LoadLanguage nor Translate, which keeps the text tests independent of the language that
// is loaded.
std::wstring EnglishText(const std::wstring& key) {
    // key is a std::wstring, so this compares characters and not pointers. The match is exact and
    // case-sensitive: tab.Log would not find tab.log.
    for (const BuiltInText& entry : GetBuiltInTexts())
        if (key == entry.key)
            return entry.text;
    // A marker instead of an empty string: a comparison with an expected text fails and shows at
    // once that the key is gone. The tests that search for a fragment fail as well, because the
    // marker contains none of the fragments they look for.
    return L"<missing>";
}

// Pins the table's size, its key order and that no key occurs twice. A new key goes at the end of
// the table and at the end of the added list; kListedTextCount, the 365 and the family counts then
// stay as they are. Inserting one among the listed keys shifts all the later ones, and each
// shifted position is reported.
TEST(BuiltInTexts, HoldsEveryKeyOnceInTableOrder) {
    auto table = GetBuiltInTexts();
    // The list is held to a literal number first, so a line lost from it is noticed even if
    // kListedTextCount was changed to match. The family counts in the next test add up to the same
    // 365.
    ASSERT_EQ(std::size(kExpectedKeys), 365u);
    // Makes kExpectedKeys[i] valid for each i below kListedTextCount in the loop further down.
    // ASSERT leaves the test on a mismatch, whereas EXPECT would carry on and could read past the
    // end of the list.
    ASSERT_EQ(kListedTextCount, std::size(kExpectedKeys));
    // The listed keys first, in their order; then the keys added since.
    const wchar_t* const added[] = {
        L"status.scan.start_failed",          L"status.rules.save_failed",
        L"status.settings.save_failed",       L"dlg.extcats.validation.name_equals",
        L"update.dialog.not_configured",      L"update.download.progress",
        L"update.download.progress_no_total", L"update.download.decimal_separator",
                                    L"tab.history",
                                    L"history.search",
                                    L"history.folder",
                                    L"history.all_folders",
                                    L"history.column.time",
                                    L"history.column.rule",
                                    L"history.column.file",
                                    L"history.column.what",
                                    L"history.column.where",
                                    L"history.undo",
                                    L"history.open_folder",
                                    L"history.copy_path",
                                    L"history.cancel",
                                    L"history.count_of",
                                    L"history.count_suffix",
                                    L"history.outcome.moved",
                                    L"history.outcome.renamed",
                                    L"history.outcome.zipped",
                                    L"history.outcome.recycled",
                                    L"history.outcome.deleted",
                                    L"history.state.undone",
                                    L"history.state.released",
                                    L"history.state.undoing",
                                    L"history.where.recycle_bin",
                                    L"history.where.deleted",
                                    L"status.undo.numbered_prefix",
                                    L"status.undo.failed_prefix",
                                    L"status.undo.finished",
                                    L"status.undo.cancelled",
                                    L"status.undo.undone_suffix",
                                    L"status.undo.failed_suffix",
                                    L"status.undo.nothing",
                                    L"status.undo.busy",
                                    L"status.history.not_found_prefix",
                                    L"status.history.path_copied_prefix",
                                    L"settings.history_days",
                                    L"tip.history.list",
                                    L"tip.history.search",
                                    L"tip.history.folder",
                                    L"tip.history.undo",
                                    L"tip.history.open_folder",
                                    L"tip.history.cancel",
                                    L"tip.help.history",
                                    L"tip.settings_history_days",
                                    L"tip.help.settings.history_days",
                                    L"help.history.message",
                                    L"help.settings.history_days.message",
                                    L"dlg.rule.validation.name_regex_invalid",
                                    L"dlg.rule.validation.date_number_invalid",
        // The previews and the rule list's words.
        L"status.scan.running_preview_suffix", L"btn.preview", L"tip.rule_preview", L"menu.folder.preview",
        L"menu.folder.run_all", L"list.rules.action", L"rule.does.move", L"rule.does.rename",
        L"rule.does.move_nowhere", L"rule.does.zip", L"rule.does.recycle", L"rule.does.delete_permanently",
        L"rule.cond.every_file", L"rule.cond.any_of", L"rule.cond.name_is", L"rule.cond.name_regex",
        L"rule.cond.extension_is", L"rule.cond.extension_one_of", L"rule.cond.extension_is_not",
        L"rule.cond.extension_none_of", L"rule.cond.created", L"rule.cond.modified",
        L"rule.cond.date_before", L"rule.cond.date_after", L"rule.cond.date_older", L"rule.cond.date_newer",
        L"rule.cond.size_larger", L"rule.cond.size_smaller", L"rule.cond.contains_text",
        L"rule.cond.contains_hex", L"rule.cond.no_date", L"preview.outcome.move", L"preview.outcome.move_as",
        L"preview.outcome.rename", L"preview.outcome.move_replace", L"preview.outcome.move_skip",
        L"preview.outcome.zip", L"preview.outcome.zip_replace", L"preview.outcome.zip_skip",
        L"preview.outcome.new_archive", L"preview.outcome.creates_folder", L"preview.outcome.recycle",
        L"preview.outcome.delete_permanently", L"preview.outcome.fails", L"preview.outcome.taken_first",
        L"preview.column.file", L"preview.column.outcome", L"preview.working", L"preview.summary",
        L"preview.summary.taken_first", L"preview.summary.more", L"preview.stopped", L"preview.inactive",
        L"preview.group", L"preview.rule.title", L"preview.folder.title", L"preview.folder.run",
        L"preview.folder.refresh", L"preview.close", L"preview.folder.started", L"dlg.rule.btn.preview",
        L"tip.ruledlg.preview", L"tip.help.preview", L"tip.preview.run", L"tip.preview.refresh",
        L"help.preview.rule.message", L"help.preview.folder.message",
    };
    // The sizes have to agree before the loop runs. A longer table would index past the end of
    // added, and a shorter one would let keys missing at the end go unnoticed, since the loop
    // counts up to table.size().
    ASSERT_EQ(table.size(), std::size(kExpectedKeys) + std::size(added));
    // EXPECT inside the loop reports each wrong position instead of stopping at the first. A key
    // dropped from the middle while another is appended keeps the size equal, but the positions in
    // between all differ; the lowest one reported is where to look.
    for (size_t i = 0; i < table.size(); ++i) {
        // Positions below kListedTextCount come from kExpectedKeys, the rest from added, counted
        // from zero again. With 365 listed keys, position 364 expects
        // update.download.cancel_button, position 365 takes added[0], status.scan.start_failed,
        // and position 370 takes added[5], update.download.progress.
        const wchar_t* expected = i < kListedTextCount ? kExpectedKeys[i] : added[i - kListedTextCount];
        // Both sides are turned into std::wstring so that the characters are compared. Two bare
        // const wchar_t pointers would be compared by address, and equal keys stored in different
        // places would count as different.
        EXPECT_EQ(std::wstring(table[i].key), std::wstring(expected)) << "position " << i;
    }

    std::set<std::wstring> seen;
    // insert gives false in second when the key is already in the set. The position check can't
    // see this case: a key that stands twice in the table and twice in the expected lists matches
    // at both positions.
    for (const BuiltInText& entry : table)
        EXPECT_TRUE(seen.insert(entry.key).second) << "duplicate key";
}

// Counts the listed keys by the part up to their first dot. No prefix here is the start of another
// and the counts add up to 365, so a listed key with a prefix outside this list shows up too, as a
// shortfall in the family whose place it took.
TEST(BuiltInTexts, FamiliesHaveTheirSizes) {
    struct Family {
        // The dot is part of the prefix and has to stay. Without it, "tip" would also count the
        // tips. keys and "status" would count statusbar.ready. With it, tips.btc fails at its
        // fourth character, where "tip." has a dot.
        const wchar_t* prefix;
        size_t count;
    };
    // The tab. family has 4 keys here: rules, settings, tips and log. tab.history stands among the
    // added keys, so counting over the whole table would give 5.
    const Family families[] = {
        {L"app.", 10},      {L"tab.", 4},       {L"menu.", 9},      {L"btn.", 8},     {L"list.", 5},
        {L"statusbar.", 1}, {L"status.", 18},   {L"settings.", 31}, {L"dialog.", 20}, {L"dlg.", 107},
        {L"tip.", 73},      {L"help.", 31},     {L"tips.", 13},     {L"update.", 18}, {L"quickguide.", 7},
        {L"birthday.", 6},  {L"telemetry.", 2}, {L"tray.", 1},      {L"language.", 1}};
    // The call to first(kListedTextCount) relies on the table holding at least that many entries,
    // which the order test above checks. If both tests fail, start with that one.
    for (const Family& family : families) {
        size_t count = 0;
        // The comparison covers only the first prefix.size() characters, so birthday.btn.give_food
        // isn't counted under btn. although it contains it. A key shorter than the prefix compares
        // as different; it raises no exception, because position 0 is valid in a string of any
        // length.
        std::wstring prefix = family.prefix;
        // The families of the listed keys; keys added later are not part of them.
        for (const BuiltInText& entry : GetBuiltInTexts().first(kListedTextCount))
            count += std::wstring(entry.key).compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        // A listed key renamed from one family into another gives two failures, one count too low
        // and one too high. EXPECT keeps the loop going so that both are seen, and the prefix in
        // the message tells them apart.
        EXPECT_EQ(count, family.count) << std::wstring(family.prefix).c_str();
    }
}

// Texts as the windows, dialogs, workers and online services quote them.
TEST(BuiltInTexts, EnglishTextsMatchWhatTheirUsersShow) {
    // One key with the whole English text expected for it, compared character for character,
    // spaces and line feeds included.
    struct Case {
        const wchar_t* key;
        const wchar_t* text;
    };
    // Adjacent literals are joined at compile time, so a text split over several lines is one
    // string and the space at each split belongs to it. Spaces at the ends count too: the scan
    // prefix ends with one and the single rule suffix begins with one, so a name put between them
    // needs none of its own, as in "Scan running for folder: Inbox (single rule)".
    const Case cases[] = {
        {L"app.title", L"Sortwell"},
        {L"app.mode.indicator.stopped", L"STOPPED"},
        {L"app.mode.confirm.message",
         L"Running mode performs real filesystem changes.\n\nBefore continuing, make sure your rules are "
         L"configured correctly.\n\nSwitch to Running mode now?"},
        {L"tab.log", L"Log"},
        {L"menu.help.check_updates", L"Check for updates"},
        {L"menu.file.exit", L"Exit"},
        {L"tray.restore_window", L"Restore Window"},
        {L"btn.plus", L"+"},
        {L"btn.copy_from", L"Copy from"},
        {L"list.folders.recursive", L"Recursive"},
        {L"statusbar.ready", L"Ready"},
        {L"status.scan.running_for_folder_prefix", L"Scan running for folder: "},
        {L"status.scan.running_single_rule_suffix", L" (single rule)"},
        {L"status.action.failed_prefix", L"Action failed: "},
        {L"status.action.retry_scheduled_prefix", L"Action retry scheduled: "},
        {L"settings.apply_immediate", L"Apply matching actions immediately during startup/manual scans"},
        {L"settings.reset_error_startup", L"Failed to update Windows startup registration."},
        {L"dialog.close.confirm.message",
         L"Minimize to tray and keep monitoring selected folders?\n\nSelecting 'No' will close the program "
         L"and "
         L"stop all monitoring."},
        {L"dlg.rule.btn.add_condition", L"+Add Condition"},
        {L"dlg.rule.create_destination", L"Create if doesn't exist"},
        {L"dlg.rule.conflict.append_random", L"append random characters"},
        {L"dlg.rule.warning.permanent_delete.message",
         L"Warning: Files deleted with 'Skip Recycle Bin' enabled cannot be recovered. They will be "
         L"permanently "
         L"deleted and may be hard or impossible to recover.\n\nAre you sure you want to enable this?"},
        {L"dlg.rule.validation.action_folder_missing",
         L"Move to folder path does not exist (or check 'Create if doesn't exist')."},
        {L"dlg.rule.validation.action_zip_absolute",
         L"Move to zip path must be absolute (for example C:\\Target\\Archive.zip)."},
        {L"dlg.rule.validation.contains_hex_even",
         L"Contains (hex sequence) must have an even number of characters"},
        {L"dlg.rule.validation.extension_invalid",
         L"Extension list must be a comma-separated list of valid extensions (for example: png,jpg,webp)."},
        {L"dlg.rule.validation.row", L"row"},
        {L"dlg.extcats.extensions", L"Extensions (comma-separated):"},
        {L"dlg.extcats.add_update", L"Add / Update"},
        {L"dlg.copy.error.duplicate", L"A rule with the same name already exists in the target folder."},
        {L"tip.app_mode",
         L"Switch app mode: Stopped blocks file operations, Simulation logs simulated operations, Running "
         L"performs real operations."},
        {L"tip.help.settings.telemetry", L"Help: Anonymous telemetry setting."},
        {L"help.settings.close_behavior.message",
         L"Close Behavior\n\nChoose what happens when you close the main window:\n- ask: Prompt you each "
         L"time\n- "
         L"minimize to tray: Close the window but keep the app running\n- exit: Completely exit the "
         L"application"},
        {L"tips.bmc", L"Buy Me a Coffee"},
        {L"birthday.prompt.line1", L"Today Grumbo birthday!"},
        {L"birthday.soon.line2", L"Want give Grumbo gift?"},
        {L"quickguide.startup.dont_show_again", L"Don't show this message again"},
        {L"telemetry.startup_prompt.message",
         L"Sortwell can send one daily usage event to help measure active installs.\n\nThe telemetry payload "
         L"is "
         L"minimal, does not include personal data, and is fully anonymous.\nIt never includes your files, "
         L"paths, contents, name, email, or raw device GUID.\n\nEnable anonymous telemetry?"},
        {L"update.dialog.current_version_prefix", L"\n\nYou are running version "},
        {L"update.dialog.error_prefix", L"Unable to check for updates right now.\n\nReason: "},
        {L"update.dialog.fetch_failed", L"Could not check for updates. Please try again later."},
        {L"update.download.label_prefix", L"Downloading Sortwell "},
        {L"language.english", L"English"},
    };
    // Reports each text that differs, with its key, in one run. Only the texts quoted above are
    // held to their exact wording here; a key that is gone from the table shows as <missing>
    // beside the text expected.
    for (const Case& c : cases)
        EXPECT_EQ(EnglishText(c.key), std::wstring(c.text)) << std::wstring(c.key).c_str();
}

// The long help texts carry quotes, backslashes and arrows; each must survive as a character, not as
// an escape sequence or a lost byte.
TEST(BuiltInTexts, HelpTextsKeepQuotesBackslashesAndArrows) {
    // Looks for a fragment, so the rest of the long text can be reworded without failing the test.
    // find returns npos when the fragment is absent, and also when the key is missing, since the
    // marker from EnglishText doesn't contain it. The escaped quotes in the literal stand for
    // plain quote characters.
    EXPECT_NE(
        EnglishText(L"help.ruledlg.conditions.message").find(L"Use the dropdown \"Trigger the action if\""),
        std::wstring::npos);
    // The doubled backslash in the literal is one character, so the text has to show a single
    // backslash, a space and then "or /". A text that shows two of them, or none, doesn't match.
    EXPECT_NE(
        EnglishText(L"help.ruledlg.action.message").find(L"If destination ends with \\ or /: force folder"),
        std::wstring::npos);
    // The placeholder has to stand in the help text as written, with its dollar sign and braces; a
    // text in which it had been replaced by a value would fail.
    EXPECT_NE(
        EnglishText(L"help.ruledlg.action.message").find(L"${NAME}: original filename without extension"),
        std::wstring::npos);
    // U+25B2 is the triangle pointing up and U+25BC the one pointing down. Written as universal
    // character names they don't depend on how this source file is encoded, and each fits in a
    // single 16-bit wchar_t on Windows. A table whose source was read in the wrong encoding would
    // hold other characters here.
    EXPECT_NE(EnglishText(L"help.folder_list.message").find(L"Use the \u25B2 / \u25BC buttons to reorder."),
              std::wstring::npos);
}

// The texts that send the user to the maker's website name no address themselves: the address is
// the build's, added on its own line where one is configured (a build without one said "Visit  to
// download" or named a stand-in site).
TEST(BuiltInTexts, UpdateTextsSendTheUserToTheWebsiteWithoutNamingAnAddress) {
    // Compared in full, including the two line feeds at the start. They let the text be appended
    // straight to another one and still begin a paragraph of its own.
    EXPECT_EQ(EnglishText(L"update.dialog.no_download_url"),
              L"\n\nPlease download the latest version from the maker's website.");
    std::wstring verify = EnglishText(L"update.dialog.verify_failed");
    // rfind with position 0 tries only the very start, so a result of 0 means that the text begins
    // with these two sentences and a blank line. What follows them may change without failing the
    // test. A missing key gives npos, which is not 0.
    EXPECT_EQ(verify.rfind(L"The downloaded file could not be verified. The update was not applied.\n\n", 0),
              0u);
    // Goes through the whole table, the added keys included, so a new text that contains a full
    // https address fails here even if it has nothing to do with updates.
    for (const BuiltInText& entry : GetBuiltInTexts())
        EXPECT_EQ(std::wstring(entry.text).find(L"https://"), std::wstring::npos)
            << std::wstring(entry.key).c_str();
}

// Applies to each entry, listed or added, so a new text is covered without a change to this test.
// It looks at how a text is written, not at what it says.
TEST(BuiltInTexts, NoTextIsEmptyOrCarriesAnEscapeOrCarriageReturn) {
    for (const BuiltInText& entry : GetBuiltInTexts()) {
        std::wstring text = entry.text;
        // This has to be a check of its own, because the two searches below find nothing in an
        // empty text and pass. The first of them looks for a backslash followed by an n, so a real
        // line feed is accepted. It would also reject a text that quotes a path such as C:\new,
        // while C:\Target\Archive.zip passes.
        EXPECT_FALSE(text.empty()) << std::wstring(entry.key).c_str();
        // A "\n" written out as two characters would show as a backslash and an n.
        EXPECT_EQ(text.find(L"\\n"), std::wstring::npos) << std::wstring(entry.key).c_str();
        // Here the escape is a single character, the carriage return. Line breaks in the table are
        // a line feed alone, as in the messages quoted above, so a text brought in with Windows
        // line ends fails.
        EXPECT_EQ(text.find(L'\r'), std::wstring::npos) << std::wstring(entry.key).c_str();
    }
}

// Takes the table itself as the expected side, so wrong wording passes here and is left to the
// tests above. What fails is a lookup through Translate that misses a key or answers with another
// text.
TEST(BuiltInTexts, TranslateAnswersEveryKeyInEnglishByDefault) {
    // Has to come before the loop: Translate is given no language, so its answer depends on the
    // one loaded, and that must not be left to whatever ran earlier in the same process.
    LoadLanguage(L"en");
    for (const BuiltInText& entry : GetBuiltInTexts())
        EXPECT_EQ(Translate(entry.key), std::wstring(entry.text)) << std::wstring(entry.key).c_str();
}

}  // namespace

/*
 * Saves the rules and remembers, in one atomic flag per file, whether the last reported save
 * failed. SaveRules hands its outcome to the installed observer, which passes it to
 * ReportStateSave; that updates the flag and writes the log and status lines.
 * RetryPendingStateSaves reads the flags and saves again what is still marked, so a rules failure
 * is retried only if the observer was installed first.
 */
#include "base/StateSaves.h"

#include <atomic>

#include "base/DataPaths.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "base/StatusLines.h"
#include "core/RulesFile.h"

namespace {

std::atomic<RulesSaveObserver> gSaveObserver{nullptr};
std::atomic<bool> gRulesPending{false};
std::atomic<bool> gSettingsPending{false};

std::atomic<bool>& PendingFlag(StateFile file) {
    return file == StateFile::Rules ? gRulesPending : gSettingsPending;
}

void OnRulesSaved(bool ok, const std::wstring& path, const std::wstring& error) {
    ReportStateSave(StateFile::Rules, ok, path, error);
}

}  // namespace

bool SaveRules() {
    const std::wstring path = GetRulesFilePath();
    std::wstring error;
    const bool ok = SaveRulesFile(path, &error);
    // Loaded once into a local, so the pointer tested is also the one called, even if another
    // thread replaces the observer meanwhile.
    if (RulesSaveObserver observer = gSaveObserver.load())
        observer(ok, path, error);
    return ok;
}

void SetRulesSaveObserver(RulesSaveObserver observer) {
    gSaveObserver = observer;
}

void InstallStateSaveReporting() {
    SetRulesSaveObserver(OnRulesSaved);
}

void ReportStateSave(StateFile file, bool ok, const std::wstring& path, const std::wstring& error) {
    const bool rules = file == StateFile::Rules;
    const std::wstring what = rules ? L"Rules" : L"Settings";
    // Stores the new state and fetches the old one in one step, so of two concurrent successes
    // after a failure only one logs the recovery.
    const bool wasPending = PendingFlag(file).exchange(!ok);
    if (ok) {
        if (wasPending)
            WriteLog(what + L" saved again: path='" + path + L"'", LogLevel::Standard);
        return;
    }
    WriteLog(what + L" could not be saved: path='" + path + L"' error='" + error +
                 L"'; writing again at the next change and at exit.",
             LogLevel::Standard);
    PostUiStatus(Translate(rules ? L"status.rules.save_failed" : L"status.settings.save_failed"));
}

bool IsStateSavePending(StateFile file) {
    return PendingFlag(file).load();
}

void RetryPendingStateSaves() {
    if (gRulesPending.load())
        SaveRules();
    if (gSettingsPending.load())
        SaveSettings();
}

void ResetStateSavesForTesting() {
    gRulesPending = false;
    gSettingsPending = false;
}

#include "engine/FolderScan.h"

// How a scan works
//
// A start operation runs on the UI thread: it refuses in Stopped mode, takes the scan slot with an
// atomic exchange of gScanRunning (so two starts can never both win), copies everything the scan
// needs (folder paths, flags, rules, the immediate setting and whether the mode was Simulation) into
// one heap ScanJob and hands that to a fresh scan thread. The thread never reads the model again.
//
// The thread walks each folder depth first in the order the file system returns entries, tests
// every file against the rules in order and either executes the first match at once or queues it.
// An abort request is an atomic flag it reads before every entry and before every rule test.
// Its last step is PostScanFinished: the summary goes into the scan-completion queue (status lock)
// and MSG_SCAN_FINISHED tells the main window, which shows it and only then clears gScanRunning.
// So "running" lasts until the window has seen the summary, and the next start can join the old
// thread without waiting on anything but its return.

#include <process.h>

#include <atomic>
#include <memory>
#include <utility>

#include "actions/ActionDispatch.h"
#include "actions/ActionHistory.h"
#include "actions/ActionResult.h"
#include "actions/OwnChanges.h"
#include "core/Owners.h"
#include "core/PathHelpers.h"
#include "base/AppMessages.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "base/StatusLines.h"
#include "core/RuleMatching.h"
#include "core/RuleModel.h"
#include "engine/ActionQueue.h"

namespace {

struct ScanTask {
    std::wstring path;
    bool recursive = false;
    std::vector<Rule> rules;
    // A preview's run: exactly these files instead of a walk.
    bool listed = false;
    std::vector<ListedFile> files;
};


struct ScanJob {
    ScanKind kind = ScanKind::Folder;
    std::wstring folderPath;  // the folder of a folder or single-rule scan, for the finish line
    std::vector<ScanTask> tasks;
    bool immediate = false;
    bool simulationAtStart = false;
};

// A deep folder tree recurses once per level; give the walk room far beyond any real tree.
constexpr SIZE_T kScanThreadStackBytes = 16 * 1024 * 1024;

std::atomic<bool> gScanRunning{false};
std::atomic<bool> gScanAbortRequested{false};
ScanKind gRunningScanKind = ScanKind::None;  // UI thread only
UniqueHandle gScanThread;                    // UI thread only
void (*gRefreshRunButtons)() = nullptr;
ScanNoticeFunction gScanNotice = nullptr;
std::function<void(const std::wstring&)> gScanMatchHook;  // set by tests while no scan runs
bool gFailScanThreadForTesting = false;

std::wstring FlagDigit(bool flag) {
    return flag ? L"1" : L"0";
}

void RefreshRunButtonsNow() {
    if (gRefreshRunButtons != nullptr)
        gRefreshRunButtons();
}

void ShowScanNotice(const std::wstring& textKey, UINT iconFlags) {
    if (gScanNotice != nullptr)
        gScanNotice(textKey, iconFlags);
}

bool ReadImmediateSetting() {
    std::lock_guard<std::mutex> lock(SettingsLock());
    return GlobalSettings().applyActionsImmediatelyForScans;
}

// Reports one immediate result in the status bar and the log; true when it counts as executed.
bool ReportImmediateResult(const std::wstring& path, const ActionResult& result) {
    switch (ClassifyActionResult(result)) {
        case ActionOutcome::Failed:
            PostUiStatus(Translate(L"status.immediate.failed_prefix") + path);
            WriteLog(L"Immediate action failed: path='" + path + L"' error='" + result.message + L"'",
                     LogLevel::Standard);
            return false;
        case ActionOutcome::Executed:
            if (static_cast<AppMode>(ReadAppMode()) == AppMode::Simulation) {
                PostUiStatus(Translate(L"status.immediate.simulation_executed_prefix") + path);
                WriteLog(L"SIMULATION: Immediate action executed: path='" + path + L"'", LogLevel::Standard);
            } else {
                PostUiStatus(Translate(L"status.immediate.executed_prefix") + path);
                WriteLog(L"Immediate action executed: path='" + path + L"'", LogLevel::Standard);
            }
            return true;
        case ActionOutcome::Skipped:
        default: {
            std::wstring reason = SkipReason(result);
            PostUiStatus(Translate(L"status.immediate.skipped_prefix") + path + L" (" + reason + L")");
            WriteLog(L"Immediate action skipped: path='" + path + L"' reason='" + reason + L"'",
                     LogLevel::Standard);
            return false;
        }
    }
}

std::wstring FinishLine(const ScanJob& job, const ScanCounters& counters, bool aborted) {
    std::wstring tail = std::to_wstring(counters.matched) + L" immediateExecuted=" +
                        std::to_wstring(counters.executed) + L" aborted=" + BoolText(aborted);
    switch (job.kind) {
        case ScanKind::RunAll:
            return L"Run-all scan finished. Matches=" + tail;
        case ScanKind::SingleRule:
            return L"Single-rule scan finished for folder='" + job.folderPath + L"' matches=" + tail;
        case ScanKind::Listed:
            return L"Preview run finished for folder='" + job.folderPath + L"' matches=" + tail;
        case ScanKind::Folder:
        default:
            return L"Manual scan finished for folder='" + job.folderPath + L"' matches=" + tail;
    }
}

// The first matching rule of a file acts: at once or through the queue, counted and logged.
void ActOnMatch(const std::wstring& fullPath, const Rule& rule, bool immediate, ScanCounters& counters) {
    // Moved here, renamed or archived by the same rule (in this scan or by another action) since
    // the scan began: the listing may show the result again (a target "." or a subfolder of a
    // recursive scan). A file another rule brought here goes on.
    OwnChangeVerdict verdict = JudgeOwnChange(fullPath, rule, counters.startedMs);
    if (verdict.ignore)
        return;
    if (immediate) {
        if (ReportImmediateResult(fullPath, ExecuteImmediately(fullPath, rule, verdict.chain)))
            counters.executed += 1;
    } else {
        EnqueueAction(fullPath, rule, verdict.chain);
    }
    counters.matched += 1;
    WriteLog(L"Manual run matched: file='" + fullPath + L"' rule='" + rule.description + L"'", 1);
    if (gScanMatchHook)
        gScanMatchHook(fullPath);
}

// A preview's files, in the order it showed them. The preview may be minutes old: each file is
// tested again, and only acted on while the rule it showed is still the first that matches it.
void RunListedFiles(const ScanTask& task, bool immediate, ScanCounters& counters, bool& aborted) {
    if (counters.startedMs == 0)
        counters.startedMs = GetTickCount64();
    const std::function<bool()> abortRequested = [] { return gScanAbortRequested.load(); };
    for (const ListedFile& file : task.files) {
        if (gScanAbortRequested.load()) {
            aborted = true;
            return;
        }
        if (file.rule >= task.rules.size())
            continue;
        bool stopped = false;
        const Rule* first =
            FirstMatchingRule(task.rules, file.path, SplitPath(file.path).name, abortRequested, stopped);
        if (stopped) {
            aborted = true;
            return;
        }
        if (first != &task.rules[file.rule]) {
            WriteLog(L"Preview run skipped: file='" + file.path + L"' rule='" +
                         task.rules[file.rule].description + L"' reason='no longer the first matching rule'",
                     2);
            continue;
        }
        ActOnMatch(file.path, *first, immediate, counters);
    }
}

unsigned __stdcall ScanThreadMain(void* parameter) {
    std::unique_ptr<ScanJob> job(static_cast<ScanJob*>(parameter));
    ScanCounters counters;
    bool aborted = false;
    for (const ScanTask& task : job->tasks) {
        if (gScanAbortRequested.load()) {
            aborted = true;
            break;
        }
        if (task.rules.empty())
            continue;
        if (task.listed)
            RunListedFiles(task, job->immediate, counters, aborted);
        else
            ScanFolder(task.path, task.rules, task.recursive, job->immediate, counters, aborted);
        if (aborted)
            break;
    }
    // Queued matches were never executed here, whatever the counter says.
    if (!job->immediate)
        counters.executed = 0;
    std::wstring summary = BuildScanSummary(job->kind == ScanKind::RunAll, aborted, job->immediate,
                                            job->simulationAtStart, counters.matched, counters.executed);
    WriteLog(FinishLine(*job, counters, aborted), LogLevel::Detailed);
    PostScanFinished(summary);
    return 0;
}

// The common tail of every start: the job takes the immediate setting and the mode of this moment,
// the previous (finished) thread is joined and the new one started. When the thread cannot be
// created the scan slot is given back, so the buttons work again. True when the thread runs.
bool LaunchScan(std::unique_ptr<ScanJob> job) {
    job->immediate = ReadImmediateSetting();
    job->simulationAtStart = static_cast<AppMode>(ReadAppMode()) == AppMode::Simulation;
    if (gScanThread.valid()) {
        WaitForSingleObject(gScanThread.handle, INFINITE);
        gScanThread.Close();
    }
    ScanJob* raw = job.release();
    uintptr_t thread = 0;
    DWORD code = ERROR_NOT_ENOUGH_MEMORY;
    if (!gFailScanThreadForTesting) {
        thread = _beginthreadex(nullptr, static_cast<unsigned>(kScanThreadStackBytes), ScanThreadMain, raw,
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (thread == 0)
            code = GetLastError();
    }
    if (thread == 0) {
        delete raw;
        gScanAbortRequested.store(false);
        gRunningScanKind = ScanKind::None;
        gScanRunning.store(false);
        WriteLog(L"Scan thread could not be started: error=" + std::to_wstring(code), LogLevel::Standard);
        PostUiStatus(Translate(L"status.scan.start_failed"));
        RefreshRunButtonsNow();
        return false;
    }
    gScanThread = UniqueHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}

// Takes the scan slot for a scan of this kind, whose run button becomes the abort button; false
// (with a status line) when a scan is already running.
bool TakeScanSlot(ScanKind kind) {
    if (gScanRunning.exchange(true)) {
        PostUiStatus(Translate(L"status.scan.already_running"));
        return false;
    }
    gScanAbortRequested.store(false);
    gRunningScanKind = kind;
    RefreshRunButtonsNow();
    return true;
}

bool StartOneFolderScan(ScanKind kind, const std::wstring& path, bool recursive,
                        const std::vector<Rule>& rules) {
    if (static_cast<AppMode>(ReadAppMode()) == AppMode::Stopped) {
        PostUiStatus(Translate(L"status.manual_runs_disabled"));
        return false;
    }
    if (kind == ScanKind::Folder && rules.empty()) {
        ShowScanNotice(L"dialog.run_rules.no_rules_current_folder", MB_ICONINFORMATION);
        return false;
    }
    if (!TakeScanSlot(kind))
        return false;
    if (kind == ScanKind::Folder) {
        PostUiStatus(Translate(L"status.scan.running_for_folder_prefix") + path);
        WriteLog(L"Manual scan started for folder='" + path + L"' recursive=" + FlagDigit(recursive) +
                     L" rules=" + std::to_wstring(rules.size()),
                 LogLevel::Detailed);
    } else {
        PostUiStatus(Translate(L"status.scan.running_for_folder_prefix") + path +
                     Translate(L"status.scan.running_single_rule_suffix"));
        WriteLog(L"Single-rule scan started for folder='" + path + L"' recursive=" + FlagDigit(recursive) +
                     L" rule='" + rules.front().description + L"'",
                 LogLevel::Detailed);
    }
    auto job = std::make_unique<ScanJob>();
    job->kind = kind;
    job->folderPath = path;
    ScanTask task;
    task.path = path;
    task.recursive = recursive;
    task.rules = rules;
    job->tasks.push_back(std::move(task));
    return LaunchScan(std::move(job));
}

}  // namespace

std::wstring BuildScanSummary(bool allFolders, bool aborted, bool immediate, bool simulationAtStart,
                              int matched, int executed) {
    std::wstring text;
    if (allFolders)
        text = aborted ? L"All-folders scan aborted. " : L"All folders scanned. ";
    else
        text = aborted ? L"Scan aborted. " : L"Scan complete. ";
    text += std::to_wstring(matched);
    if (!immediate)
        return text + (aborted ? L" file(s) matched and scheduled before abort."
                               : L" file(s) matched and scheduled.");
    text += L" file(s) matched, " + std::to_wstring(executed);
    text += simulationAtStart ? L" action(s) simulated immediately" : L" action(s) executed immediately";
    return text + (aborted ? L" before abort." : L".");
}

bool WalkFolderFiles(const std::wstring& folder, bool recursive, const std::function<bool()>& shouldStop,
                     const std::function<bool(const std::wstring&, const std::wstring&)>& visitFile,
                     bool includeFolders) {
    std::wstring base = EndsWithSeparator(folder) ? folder : folder + L"\\";
    WIN32_FIND_DATAW data;
    // The basic information level skips the short 8.3 names nobody here reads, and the large
    // fetch asks for bigger batches per system call; the entries and their order are the same.
    UniqueFindHandle find(FindFirstFileExW(ToLongPath(base + L"*").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find.valid())
        return true;  // a folder that cannot be listed counts as walked
    bool completed = true;
    do {
        if (shouldStop && shouldStop()) {
            completed = false;
            break;
        }
        const wchar_t* name = data.cFileName;
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))
            continue;
        std::wstring fullPath = base + name;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if (includeFolders && !visitFile(fullPath, name)) {
                completed = false;
                break;
            }
            if (recursive && !WalkFolderFiles(fullPath, recursive, shouldStop, visitFile, includeFolders)) {
                completed = false;
                break;
            }
            continue;
        }
        if (!visitFile(fullPath, name)) {
            completed = false;
            break;
        }
    } while (FindNextFileW(find.handle, &data));
    return completed;
}

const Rule* FirstMatchingRule(const std::vector<Rule>& rules, const std::wstring& fullPath,
                              const std::wstring& fileName, const std::function<bool()>& shouldStop,
                              bool& stopped) {
    for (const Rule& rule : rules) {
        if (shouldStop && shouldStop()) {
            stopped = true;
            return nullptr;
        }
        if (RuleMatches(rule, fullPath, fileName))
            return &rule;
    }
    return nullptr;
}

void ScanFolder(const std::wstring& folder, const std::vector<Rule>& rules, bool recursive, bool immediate,
                ScanCounters& counters, bool& aborted) {
    if (rules.empty())
        return;
    if (aborted || gScanAbortRequested.load()) {
        aborted = true;
        return;
    }
    if (counters.startedMs == 0)
        counters.startedMs = GetTickCount64();
    const std::function<bool()> abortRequested = [] { return gScanAbortRequested.load(); };
    auto visitFile = [&](const std::wstring& fullPath, const std::wstring& name) {
        // A file the user undid stays where the undo put it until it changes.
        if (IsExemptFromAutomaticActions(fullPath))
            return true;
        bool stopped = false;
        const Rule* rule = FirstMatchingRule(rules, fullPath, name, abortRequested, stopped);
        if (rule == nullptr)
            return !stopped;
        ActOnMatch(fullPath, *rule, immediate, counters);
        return true;
    };
    if (!WalkFolderFiles(folder, recursive, abortRequested, visitFile))
        aborted = true;
}

bool StartFolderScan(const FolderEntry& folder, const std::vector<Rule>& rules) {
    return StartOneFolderScan(ScanKind::Folder, folder.path, folder.recursive, rules);
}

bool StartSingleRuleScan(const std::wstring& folderPath, const Rule& rule, bool recursive) {
    return StartOneFolderScan(ScanKind::SingleRule, folderPath, recursive, std::vector<Rule>{rule});
}

bool StartListedFilesScan(const std::wstring& folderPath, const std::vector<Rule>& rules,
                          const std::vector<ListedFile>& files) {
    if (ReadAppMode() == static_cast<int>(AppMode::Stopped)) {
        PostUiStatus(Translate(L"status.manual_runs_disabled"));
        return false;
    }
    if (!TakeScanSlot(ScanKind::Listed))
        return false;
    PostUiStatus(Translate(L"status.scan.running_for_folder_prefix") + folderPath +
                 Translate(L"status.scan.running_preview_suffix"));
    WriteLog(L"Preview run started for folder='" + folderPath + L"' files=" + std::to_wstring(files.size()),
             2);
    auto job = std::make_unique<ScanJob>();
    job->kind = ScanKind::Listed;
    job->folderPath = folderPath;
    ScanTask task;
    task.path = folderPath;
    task.rules = rules;
    task.listed = true;
    task.files = files;
    job->tasks.push_back(std::move(task));
    return LaunchScan(std::move(job));
}

bool StartRunAllScan() {
    if (static_cast<AppMode>(ReadAppMode()) == AppMode::Stopped) {
        PostUiStatus(Translate(L"status.manual_runs_disabled"));
        return false;
    }
    auto job = std::make_unique<ScanJob>();
    job->kind = ScanKind::RunAll;
    bool noFolders = false;
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        const RuleStore& store = GetRuleStore();
        noFolders = store.folders.empty();
        for (const FolderEntry& folder : store.folders) {
            if (!folder.enabled)
                continue;
            std::vector<Rule>* rules = FindFolderRules(folder.path);
            if (rules == nullptr || rules->empty())
                continue;
            ScanTask task;
            task.path = folder.path;
            task.recursive = folder.recursive;
            task.rules = *rules;
            job->tasks.push_back(std::move(task));
        }
    }
    if (noFolders) {
        PostUiStatus(Translate(L"status.scan.no_folders"));
        return false;
    }
    if (!TakeScanSlot(ScanKind::RunAll))
        return false;
    PostUiStatus(Translate(L"status.scan.running_all_folders"));
    WriteLog(L"Run-all scan started. Active folder tasks=" + std::to_wstring(job->tasks.size()),
             LogLevel::Detailed);
    return LaunchScan(std::move(job));
}

bool StartFolderScanByPath(const std::wstring& path, bool showNotices) {
    FolderKey key = MakeFolderKey(path);
    bool known = false;
    bool copied = false;
    FolderEntry folder;
    std::vector<Rule> rules;
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        for (const FolderEntry& entry : GetRuleStore().folders) {
            if (MakeFolderKey(entry.path) != key)
                continue;
            known = true;
            std::vector<Rule>* found = FindFolderRules(entry.path);
            if (found != nullptr && !found->empty()) {
                folder = entry;
                rules = *found;
                copied = true;
            }
            break;
        }
    }
    if (copied)
        return StartFolderScan(folder, rules);
    if (!showNotices)
        WriteLog(L"Scan not started: folder='" + path + (known ? L"' has no rules." : L"' is not monitored."),
                 LogLevel::Standard);
    else if (known)
        ShowScanNotice(L"dialog.run_rules.no_rules_provided_folder", MB_ICONINFORMATION);
    else
        ShowScanNotice(L"dialog.run_rules.folder_not_monitored", MB_ICONWARNING);
    return false;
}

void RequestScanAbort() {
    if (!gScanRunning.load())
        return;
    if (gScanAbortRequested.exchange(true))
        return;
    PostUiStatus(Translate(L"status.scan.abort_requested"));
    WriteLog(L"Manual scan abort requested by user.", LogLevel::Detailed);
}

void PostScanFinished(const std::wstring& text) {
    if (QueueScanCompletionText(text))
        return;
    // Nobody will handle MSG_SCAN_FINISHED (no window, or its queue is full): without this the
    // scan slot would stay taken and every later start would answer "already running".
    gScanAbortRequested.store(false);
    gScanRunning.store(false);
}

bool HandleScanFinishedMessage(std::wstring* shownText) {
    std::wstring text;
    bool shown = TakeScanCompletionText(text);
    if (shown) {
        ShowStatusText(text);
        if (shownText != nullptr)
            *shownText = text;
    }
    gScanRunning.store(false);
    gScanAbortRequested.store(false);
    gRunningScanKind = ScanKind::None;
    RefreshRunButtonsNow();
    return shown;
}

void AbortAndJoinScan() {
    if (!gScanThread.valid())
        return;
    if (gScanRunning.load())
        gScanAbortRequested.store(true);
    WaitForSingleObject(gScanThread.handle, INFINITE);
    gScanThread.Close();
}

bool IsScanRunning() {
    return gScanRunning.load();
}

bool IsScanAbortRequested() {
    return gScanAbortRequested.load();
}

ScanKind GetRunningScanKind() {
    return gRunningScanKind;
}

void SetRunButtonsRefresher(void (*refresh)()) {
    gRefreshRunButtons = refresh;
}

void SetScanNoticeFunction(ScanNoticeFunction notice) {
    gScanNotice = notice;
}

void SetScanThreadFailureForTesting(bool fail) {
    gFailScanThreadForTesting = fail;
}

void SetScanMatchHookForTesting(std::function<void(const std::wstring&)> hook) {
    gScanMatchHook = std::move(hook);
}

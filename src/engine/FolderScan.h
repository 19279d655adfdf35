#pragma once
// Manual and startup scans: one worker thread at a time walks monitored folders, tests each file
// against the folder's rules and executes or queues the first match; the one-line summary reaches
// the main window through the scan-completion queue and MSG_SCAN_FINISHED.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct FolderEntry;
struct Rule;

// What the running scan covers: one folder, one rule of a folder, or every active folder. The window
// shows the run button of that kind as its abort button.
enum class ScanKind { None, Folder, SingleRule, RunAll, Listed };

// Counters of one scan, summed across all of its folders.
struct ScanCounters {
    int matched = 0;   // files for which a rule matched
    int executed = 0;  // immediate actions that reported performed
    // Tick at which the scan began (set by the first ScanFolder when 0). What a rule's own action
    // produced since then is no item for that rule (actions/OwnChanges.h), so each item is acted on
    // once; what another rule brought into a folder that the scan reaches later goes on.
    unsigned long long startedMs = 0;
};

// Start operations: UI thread; they return at once (the walk runs on the scan thread). Each returns
// whether a scan thread was started: false for every refusal (Stopped, no folders, no rules, a scan
// already running, a thread that could not be created), after its status line or notice. A refused
// startup scan must still end a --close-after-scan run, and the caller learns it from this result.
bool StartFolderScan(const FolderEntry& folder, const std::vector<Rule>& rules);
bool StartSingleRuleScan(const std::wstring& folderPath, const Rule& rule, bool recursive);
bool StartRunAllScan();

// One file of a preview the user runs: its path and the index of its rule in the rules given.
struct ListedFile {
    std::wstring path;
    size_t rule = 0;
};
// "Run these now" of a folder's preview: acts on exactly the listed files as a folder scan acts on
// the files it finds (refused in Stopped mode and while a scan runs, executed at once or queued as
// the setting says, one summary). A listed file whose rule is no longer the first of the rules that
// matches it (it changed since the preview) is left alone.
bool StartListedFilesScan(const std::wstring& folderPath, const std::vector<Rule>& rules,
                          const std::vector<ListedFile>& files);
// Handler of MSG_START_FOLDER_SCAN: finds the folder by its key and scans it. With showNotices
// false (an unattended run that closes afterwards) a folder that is not monitored or has no rules
// is reported in the log instead of in a message box that nobody would answer.
bool StartFolderScanByPath(const std::wstring& path, bool showNotices = true);

// The abort button: only while a scan runs and no abort is pending.
void RequestScanAbort();

// The recursive walk (scan thread; callable directly). Checks the abort request between entries and
// before each rule; sets aborted when it stopped early.
void ScanFolder(const std::wstring& folder, const std::vector<Rule>& rules, bool recursive, bool immediate,
                ScanCounters& counters, bool& aborted);

// The depth-first walk under ScanFolder and the watchers' catch-up pass: lists folder (plain path)
// in the order the file system returns entries, descends into subfolders as they come when
// recursive, and calls visitFile(full path, name) for every file. shouldStop (may be empty) is asked
// before every entry. Returns false when shouldStop or visitFile (returning false) ended it early.
// A folder that cannot be listed is skipped silently and counts as walked. With includeFolders every
// subfolder is visited too, before the walk descends into it.
bool WalkFolderFiles(const std::wstring& folder, bool recursive, const std::function<bool()>& shouldStop,
                     const std::function<bool(const std::wstring&, const std::wstring&)>& visitFile,
                     bool includeFolders = false);

// The first rule of rules (in order) that matches the file, or null. shouldStop (may be empty) is
// asked before every rule; when it answers yes the search ends with null and stopped set.
const Rule* FirstMatchingRule(const std::vector<Rule>& rules, const std::wstring& fullPath,
                              const std::wstring& fileName, const std::function<bool()>& shouldStop,
                              bool& stopped);

// The one-line summary of a finished scan (English, not translated).
std::wstring BuildScanSummary(bool allFolders, bool aborted, bool immediate, bool simulationAtStart,
                              int matched, int executed);

// Hands a summary to the main window: queues the text and posts MSG_SCAN_FINISHED. When that is
// impossible (no window, or the post fails) the scan state is cleared here instead, so that a lost
// message cannot keep every later scan refused as "already running".
void PostScanFinished(const std::wstring& text);

// UI thread: the main window's handler of MSG_SCAN_FINISHED. Shows the oldest completion text,
// clears the scan state and refreshes the run buttons. The window itself then applies a pending
// close-after-scan. Returns whether a completion text was shown (and, when shownText is given, puts
// the text there).
bool HandleScanFinishedMessage(std::wstring* shownText = nullptr);

// Shutdown (UI thread): requests an abort and joins the scan thread if there is one.
void AbortAndJoinScan();

// The shared scan state.
bool IsScanRunning();
bool IsScanAbortRequested();
ScanKind GetRunningScanKind();

// The main window registers its RefreshRunButtons here; the scan starts and the finished handler
// call it on the UI thread. Null (the default) calls nothing.
void SetRunButtonsRefresher(void (*refresh)());

// Test seam: called on the scan thread after every match has been executed or queued and counted,
// with the file's path (an empty function removes it). Lets a test abort or hold a scan at a known
// point.
void SetScanMatchHookForTesting(std::function<void(const std::wstring&)> hook);

// Test seam: while set, starting the scan thread fails as if the system had refused it.
void SetScanThreadFailureForTesting(bool fail);

// A start operation refused for a reason the user must read (no rules, folder not monitored) hands
// the text key and its box icon to this function, which the main window installs to show the box;
// this layer shows nothing itself. Null (the default) drops the notice. Tests install a recorder.
using ScanNoticeFunction = void (*)(const std::wstring& textKey, UINT iconFlags);
void SetScanNoticeFunction(ScanNoticeFunction notice);

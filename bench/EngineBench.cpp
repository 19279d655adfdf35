// Speed of the triggers on real files.
//
//   scan:  a generated tree (default 100,000 files in 1,000 folders) scanned recursively against
//          10 rules in Simulation with immediate execution, timed against a plain FindFirstFileW walk
//          of the same tree in the same run. Walks and scans alternate; the best of each is compared.
//   watch: files created in a watched folder (default 5,000) while a message-only window plays the
//          main window (MSG_WATCH_EVENT -> HandleWatchEventMessage); the time from the first creation
//          until every file is queued, how many were queued, the overflows and catch-up passes.
//
// Options: --files N --folders M --watch-files K --log-level L (0 none, 1 standard, 2 detailed; the
// default 1 is the program's own default) --rounds R --keep-tree (reuse a generated tree across runs)
// --only scan|watch --watch-buffer BYTES (a smaller notification buffer, to see overflows caught up). The
// data folder (queue file, session log) is a temporary portable folder.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/AppMessages.h"
#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "engine/ActionQueue.h"
#include "engine/ChangeHandling.h"
#include "engine/FolderScan.h"
#include "engine/FolderWatcher.h"

#include "BenchSupport.h"

namespace {

struct Options {
    int files = 100000;
    int folders = 1000;
    int watchFiles = 5000;
    int logLevel = 1;
    int rounds = 3;
    int watchBuffer = 0;  // 0: the watchers' normal 64 KiB
    bool keepTree = false;
    std::wstring only;
};

std::wstring TempRoot() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring base(temp);
    if (!base.empty() && base.back() == L'\\')
        base.pop_back();
    return base;
}

bool WriteSmallFile(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    WriteFile(file, "bench", 5, &written, nullptr);
    CloseHandle(file);
    return true;
}

// The extensions of the generated files, one in ten of them a PDF.
const wchar_t* const kExtensions[] = {L"txt", L"jpg", L"pdf", L"docx", L"png",
                                      L"log", L"csv", L"mp3", L"zip",  L"dat"};

// folders subfolders "dNNNN" under root (two levels: every tenth folder sits inside the previous
// one's parent group), files spread evenly. A marker file remembers a finished tree for --keep-tree.
bool GenerateTree(const std::wstring& root, const Options& options) {
    std::wstring marker = root + L"\\tree-" + std::to_wstring(options.files) + L"-" +
                          std::to_wstring(options.folders) + L".done";
    if (options.keepTree && GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    RemoveTree(root);
    CreateDirectoryW(root.c_str(), nullptr);
    double start = NowSeconds();
    int perFolder = options.files / std::max(1, options.folders);
    int made = 0;
    for (int f = 0; f < options.folders; ++f) {
        std::wstring group = root + L"\\g" + std::to_wstring(f / 10);
        CreateDirectoryW(group.c_str(), nullptr);
        std::wstring folder = group + L"\\d" + std::to_wstring(f);
        CreateDirectoryW(folder.c_str(), nullptr);
        int count = f == options.folders - 1 ? options.files - made : perFolder;
        for (int i = 0; i < count; ++i, ++made) {
            std::wstring name = L"file" + std::to_wstring(i) + L"." + kExtensions[made % 10];
            if (!WriteSmallFile(folder + L"\\" + name))
                return false;
        }
    }
    WriteSmallFile(marker);
    std::printf("generated %d files in %d folders in %.1f s\n", made, options.folders, NowSeconds() - start);
    return true;
}

long long PlainWalk(const std::wstring& folder) {
    long long files = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const wchar_t* name = data.cFileName;
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            files += PlainWalk(folder + L"\\" + name);
        else
            files += 1;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return files;
}

Rule ExtensionRule(const std::wstring& folder, const std::wstring& extensions, int index) {
    Rule rule;
    rule.active = true;
    rule.folderPath = folder;
    rule.name = L"rule " + std::to_wstring(index);
    rule.description = rule.name;
    rule.actionType = ActionType::MoveOrRename;
    rule.actionTarget = folder + L"\\sorted\\";
    rule.createDestination = true;
    RuleCondition condition;
    condition.kind = ConditionKind::Extension;
    condition.op1 = static_cast<int32_t>(ExtensionMatch::AnyOf);
    condition.value = extensions;
    rule.conditions.push_back(condition);
    return rule;
}

// Nine rules for extensions the tree does not have, then the PDF rule: every file is tested
// against all ten rules and one in ten matches the last.
std::vector<Rule> BenchRules(const std::wstring& folder) {
    std::vector<Rule> rules;
    for (int i = 0; i < 9; ++i)
        rules.push_back(
            ExtensionRule(folder, L"none" + std::to_wstring(i) + L", nix" + std::to_wstring(i), i));
    rules.push_back(ExtensionRule(folder, L"pdf", 9));
    return rules;
}

void SetMode(AppMode mode, int logLevel, int delaySeconds) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    AppSettings& settings = GlobalSettings();
    settings.appMode = static_cast<int>(mode);
    settings.logLevel = logLevel;
    settings.actionDelaySeconds = delaySeconds;
    settings.applyActionsImmediatelyForScans = true;
    settings.monitorFilesystemRealtime = true;
}

int RunScanBench(const Options& options) {
    std::wstring root = TempRoot() + L"\\sortwell-enginebench-tree";
    if (!GenerateTree(root, options)) {
        std::printf("could not generate the tree under %ls\n", root.c_str());
        return 1;
    }
    SetMode(AppMode::Simulation, options.logLevel, 10);
    std::vector<Rule> rules = BenchRules(root);
    double bestWalk = 1e9, bestScan = 1e9;
    long long walked = 0;
    ScanCounters last;
    for (int round = 0; round < options.rounds; ++round) {
        double start = NowSeconds();
        walked = PlainWalk(root);
        bestWalk = std::min(bestWalk, NowSeconds() - start);

        ScanCounters counters;
        bool aborted = false;
        start = NowSeconds();
        ScanFolder(root, rules, true, true, counters, aborted);
        bestScan = std::min(bestScan, NowSeconds() - start);
        last = counters;
    }
    std::printf("scan: %lld files, 10 rules, Simulation, immediate, logLevel %d\n", walked, options.logLevel);
    std::printf("  plain walk  %.3f s (best of %d)\n", bestWalk, options.rounds);
    std::printf("  scan        %.3f s (best of %d): %d matched, %d executed (simulated)\n", bestScan,
                options.rounds, last.matched, last.executed);
    std::printf("  ratio scan/walk %.2f (goal at most 1.5)\n", bestScan / bestWalk);
    if (!options.keepTree)
        RemoveTree(root);
    return 0;
}

struct WatchCounts {
    int events = 0;
    int errors = 0;
};
WatchCounts gWatchCounts;

LRESULT CALLBACK BenchWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MSG_WATCH_EVENT) {
        std::vector<WatchEvent> events;
        if (auto* record = reinterpret_cast<WatchEvent*>(lParam)) {
            events.push_back(*record);
            delete record;
        } else {
            TakeWatchEvents(events, 256);
        }
        for (const WatchEvent& event : events) {
            gWatchCounts.events += 1;
            if (event.action == L"Error")
                gWatchCounts.errors += 1;
            HandleWatchEvent(event);
        }
        return 0;
    }
    if (message == MSG_SCAN_FINISHED) {
        HandleScanFinishedMessage();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void PumpFor(DWORD ms) {
    ULONGLONG end = GetTickCount64() + ms;
    MSG msg;
    do {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount64() < end);
}

int RunWatchBench(const Options& options) {
    std::wstring folder = TempRoot() + L"\\sortwell-enginebench-watch";
    RemoveTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    // An hour of delay: the entries only wait in the queue (no processor runs here).
    SetMode(AppMode::Simulation, options.logLevel, 3600);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = BenchWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SortwellEngineBench";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
    SetMainWindowHandle(window);

    Rule rule = ExtensionRule(folder, L"pdf", 0);
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        RuleStore& store = GetRuleStore();
        store.folders = {FolderEntry{folder, true, false}};
        store.rules = {{folder, {rule}}};
    }
    SetWatchBufferSizeForTesting(static_cast<unsigned long>(options.watchBuffer));
    RestartWatchers(window);
    PumpFor(300);  // the watcher's first read is under way
    ResetActionQueueForTesting();
    gWatchCounts = WatchCounts();
    size_t passesBefore = CompletedCatchUpPasses();
    std::uint64_t writesBefore = QueueFileWriteCount();

    const size_t wanted = static_cast<size_t>(options.watchFiles);
    double start = NowSeconds();
    MSG msg;
    for (int i = 0; i < options.watchFiles; ++i) {
        WriteSmallFile(folder + L"\\incoming" + std::to_wstring(i) + L".pdf");
        // The UI thread of the program keeps pumping while files arrive; so does this one.
        if (i % 50 == 0) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
        }
    }
    double created = NowSeconds() - start;
    double allQueued = -1;
    ULONGLONG limit = GetTickCount64() + 120000;
    while (GetTickCount64() < limit) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (QueuedActionCount() >= wanted) {
            allQueued = NowSeconds() - start;
            break;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    PumpFor(500);
    size_t queued = QueuedActionCount();
    std::printf("watch: %d files created in a watched folder (logLevel %d, buffer %d bytes)\n",
                options.watchFiles, options.logLevel, options.watchBuffer != 0 ? options.watchBuffer : 65536);
    std::printf("  creating took   %.2f s\n", created);
    if (allQueued >= 0)
        std::printf("  all queued after %.2f s from the first creation (%.2f s after the last)\n", allQueued,
                    allQueued - created);
    else
        std::printf("  NOT all queued within 120 s\n");
    std::printf("  queued %zu of %d; watch events %d, overflow/error events %d, catch-up passes %zu\n",
                queued, options.watchFiles, gWatchCounts.events, gWatchCounts.errors,
                CompletedCatchUpPasses() - passesBefore);
    std::printf("  queue file writes %llu\n",
                static_cast<unsigned long long>(QueueFileWriteCount() - writesBefore));

    StopWatchers();
    SetMainWindowHandle(nullptr);
    DestroyWindow(window);
    ResetActionQueueForTesting();
    RemoveTree(folder);
    return allQueued >= 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        auto next = [&](int& value) {
            if (i + 1 < argc)
                value = _wtoi(argv[++i]);
        };
        if (arg == L"--files")
            next(options.files);
        else if (arg == L"--folders")
            next(options.folders);
        else if (arg == L"--watch-files")
            next(options.watchFiles);
        else if (arg == L"--log-level")
            next(options.logLevel);
        else if (arg == L"--watch-buffer")
            next(options.watchBuffer);
        else if (arg == L"--rounds")
            next(options.rounds);
        else if (arg == L"--keep-tree")
            options.keepTree = true;
        else if (arg == L"--only" && i + 1 < argc)
            options.only = argv[++i];
    }
    options.rounds = std::max(1, options.rounds);

    // A private portable data folder, so the queue file and the log never touch a real profile.
    std::wstring data = TempRoot() + L"\\sortwell-enginebench-data-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(data.c_str(), nullptr);
    WriteSmallFile(data + L"\\portable.mode");
    SetExeDirectoryOverrideForTests(data + L"\\");
    ResetSessionLogForTesting();

    int result = 0;
    if (options.only.empty() || options.only == L"scan")
        result |= RunScanBench(options);
    if (options.only.empty() || options.only == L"watch")
        result |= RunWatchBench(options);

    StopQueueWriter();
    ResetSessionLogForTesting();
    SetExeDirectoryOverrideForTests(L"");
    RemoveTree(data);
    return result;
}

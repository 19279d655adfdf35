// Cost of persisting the action queue during a burst of matches, as when a user unpacks thousands
// of files into a watched folder.
//
//   queuebench.exe [count] [naiveCount] [drainCount]
//
// burst: count (default 10000) enqueues of distinct files from one thread, then the wall time until
// the queue file holds all of them (checked by reading it back) and the number of file writes.
// one write per change: naiveCount (default 1000) enqueues, each followed by a SaveQueue that waits
// for its own write: what every change cost before writes were batched.
// drain: drainCount (default 2000) actions due at once, worked off by the processor in Simulation
// (each action stays in the file until it has run; its removal is a journal line): the wall time
// until the queue is empty, the number of whole writes and of journal appends.
// orderly end: count - 100 actions waiting and 100 removals in the journal; the time StopQueueWriter
// takes to write the file whole and remove the journal, as every orderly end of the program does.
//
// The data folder is a fresh temporary folder (portable mode), so no real queue is touched.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>

#include "actions/ActionDispatch.h"
#include "base/DataPaths.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "core/TextFile.h"
#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"

#include "BenchSupport.h"

namespace {

std::wstring MakeTempDataFolder() {
    std::wstring folder = ScratchFolderPath(L"queuebench");
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\";
    HANDLE marker = CreateFileW((folder + L"portable.mode").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE) {
        CloseHandle(marker);
    }
    return folder;
}

size_t EntriesInQueueFile() {
    std::string bytes;
    if (!ReadFileBytes(GetQueueFilePath(), bytes)) {
        return 0;
    }
    std::string journal;
    ReadFileBytes(GetQueueJournalPath(), journal);
    return ParseQueueFiles(bytes, journal, 1).size();
}

std::wstring FilePath(const std::wstring& folder, const wchar_t* burst, int i) {
    return folder + L"\\" + burst + L"\\IMG_" + std::to_wstring(100000 + i) + L".jpg";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int count = argc > 1 ? _wtoi(argv[1]) : 10000;
    int naiveCount = argc > 2 ? _wtoi(argv[2]) : 1000;
    int drainCount = argc > 3 ? _wtoi(argv[3]) : 2000;
    if (count < 1) {
        count = 10000;
    }

    std::wstring data = MakeTempDataFolder();
    SetExeDirectoryOverrideForTests(data);
    const std::wstring watched = L"C:\\Users\\Me\\Downloads";
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        AppSettings& s = GlobalSettings();
        s.appMode = static_cast<int>(AppMode::Running);
        s.logLevel = 1;  // the default: queue decisions are detailed lines and are not written
        s.actionDelaySeconds = 10;
    }
    {
        std::lock_guard<std::mutex> guard(ModelLock());
        FolderEntry folder;
        folder.path = watched;
        folder.enabled = true;
        GetRuleStore().folders.push_back(folder);
    }
    Rule rule;
    rule.active = true;
    rule.folderPath = watched;
    rule.name = L"Photos";
    rule.actionTarget = L"D:\\Photos\\";
    rule.conflictPolicy = ConflictPolicy::AppendNumeration;
    rule.createDestination = true;

    // Burst.
    std::uint64_t writesBefore = QueueFileWriteCount();
    double start = NowMs();
    for (int i = 0; i < count; ++i) {
        EnqueueAction(FilePath(watched, L"burst", i), rule);
    }
    double enqueued = NowMs();
    bool saved = SaveQueue();
    double onDisk = NowMs();
    std::uint64_t writes = QueueFileWriteCount() - writesBefore;
    size_t stored = EntriesInQueueFile();
    std::string bytes;
    ReadFileBytes(GetQueueFilePath(), bytes);
    std::printf("burst: %d enqueues of distinct files\n", count);
    std::printf("  enqueue loop:                 %.0f ms\n", enqueued - start);
    std::printf("  until the file holds all:     %.0f ms (goal: under 2000 ms)\n", onDisk - start);
    std::printf("  queue-file writes:            %llu\n", static_cast<unsigned long long>(writes));
    std::printf("  entries in the file:          %zu of %d%s\n", stored, count,
                saved && stored == static_cast<size_t>(count) ? "" : "  <-- INCOMPLETE");
    std::printf("  file size:                    %zu bytes\n", bytes.size());

    // One write per change, as before batching.
    if (naiveCount > 0) {
        ResetActionQueueForTesting();
        writesBefore = QueueFileWriteCount();
        start = NowMs();
        for (int i = 0; i < naiveCount; ++i) {
            EnqueueAction(FilePath(watched, L"naive", i), rule);
            SaveQueue();
        }
        double naiveEnd = NowMs();
        writes = QueueFileWriteCount() - writesBefore;
        std::printf("one write per change: %d enqueues, each waiting for its write\n", naiveCount);
        std::printf("  total:                        %.0f ms\n", naiveEnd - start);
        std::printf("  queue-file writes:            %llu\n", static_cast<unsigned long long>(writes));
        std::printf("  entries in the file:          %zu of %d\n", EntriesInQueueFile(), naiveCount);
    }

    // Drain.
    if (drainCount > 0) {
        ResetActionQueueForTesting();
        {
            std::lock_guard<std::mutex> guard(SettingsLock());
            GlobalSettings().appMode = static_cast<int>(AppMode::Simulation);
            GlobalSettings().actionDelaySeconds = 0;
            GlobalSettings().logLevel = 0;
        }
        for (int i = 0; i < drainCount; ++i) {
            EnqueueAction(FilePath(watched, L"drain", i), rule);
        }
        SaveQueue();
        static std::atomic<int> dispatched{0};
        SetProcessorDispatchForTesting([](const QueuedAction& action) {
            ActionResult result = DispatchAction(action);
            ++dispatched;
            return result;
        });
        writesBefore = QueueFileWriteCount();
        std::uint64_t appendsBefore = QueueJournalAppendCount();
        start = NowMs();
        StartActionProcessor();
        while (dispatched < drainCount) {
            Sleep(1);
        }
        double drained = NowMs();
        StopActionProcessor();
        SetProcessorDispatchForTesting({});
        writes = QueueFileWriteCount() - writesBefore;
        std::printf("drain: %d due actions taken by the processor (Simulation)\n", drainCount);
        std::printf("  until the queue is empty:     %.0f ms\n", drained - start);
        std::printf("  queue-file writes:            %llu\n", static_cast<unsigned long long>(writes));
        std::printf("  journal appends:              %llu\n",
                    static_cast<unsigned long long>(QueueJournalAppendCount() - appendsBefore));
        std::printf("  entries in the file:          %zu\n", EntriesInQueueFile());
    }

    // Orderly end: count actions still waiting, 100 removals in the journal; the end writes the file
    // whole and removes the journal.
    {
        ResetActionQueueForTesting();
        {
            std::lock_guard<std::mutex> guard(SettingsLock());
            GlobalSettings().actionDelaySeconds = 0;
        }
        for (int i = 0; i < count; ++i) {
            EnqueueAction(FilePath(watched, L"end", i), rule);
        }
        SaveQueue();
        for (int i = 0; i < 100; ++i) {
            QueuedAction taken;
            std::uint32_t wait = 0;
            if (TakeDueAction(taken, wait)) {
                FinishTakenAction(taken);
            }
        }
        start = NowMs();
        StopQueueWriter();
        double ended = NowMs();
        std::string alone;
        ReadFileBytes(GetQueueFilePath(), alone);
        std::printf("orderly end: %d waiting actions, 100 removals in the journal\n", count - 100);
        std::printf("  whole write at the end:       %.0f ms\n", ended - start);
        std::printf(
            "  journal left:                 %s\n",
            GetFileAttributesW(GetQueueJournalPath().c_str()) == INVALID_FILE_ATTRIBUTES ? "no" : "yes");
        std::printf("  entries in the file alone:    %zu\n", ParseQueueFile(alone, 1).size());
    }

    ResetActionQueueForTesting();
    StopQueueWriter();
    RemoveTree(data);
    SetExeDirectoryOverrideForTests(L"");
    return saved && stored == static_cast<size_t>(count) ? 0 : 1;
}

// Folder watchers with real threads on real folders under Wine: what they report, their repeat
// filter, stopping and restarting, and the catch-up pass after a notification overflow.

#include <gtest/gtest.h>

#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <atomic>
#include <mutex>

#include "base/AppMessages.h"
#include "base/Settings.h"
#include "engine/ActionQueue.h"
#include "engine/FolderWatcher.h"
#include "support/TestFiles.h"
#include "support/TriggerHarness.h"

using test::ExtensionIs;
using test::Folder;
using test::MoveRule;
using test::TriggerHarness;

namespace {

int ThreadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    if (Thread32First(snapshot, &entry)) {
        do {
            if (entry.th32OwnerProcessID == GetCurrentProcessId())
                count += 1;
            entry.dwSize = sizeof(entry);
        } while (Thread32Next(snapshot, &entry));
    }
    CloseHandle(snapshot);
    return count;
}

DWORD HandlesOfThisProcess() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

void SetLogLevel(int level) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().logLevel = level;
}

}  // namespace

TEST(FolderWatcherStart, MonitoringOffStartsNothing) {
    TriggerHarness harness;
    test::TempFolder root;
    test::SetModel({Folder(root.root)}, {});
    test::SetRealtimeMonitoring(false);
    RestartWatchers(harness.window);
    RestartWatchers(harness.window);
    EXPECT_EQ(ActiveWatcherCount(), 0u);
    EXPECT_EQ(harness.CountLog(L"Folder monitoring disabled by settings."), 2);
    EXPECT_FALSE(harness.HasLog(L"Watcher started"));
}

TEST(FolderWatcherStart, DisabledFoldersAndEmptyPathsAreSkippedAndMissingFoldersReported) {
    TriggerHarness harness;
    test::TempFolder root;
    std::wstring missing = root.Path(L"not-there");
    test::SetModel({Folder(root.root, false), Folder(L""), Folder(missing)}, {});
    RestartWatchers(harness.window);
    EXPECT_EQ(ActiveWatcherCount(), 0u);
    harness.PumpFor(100);
    ASSERT_EQ(harness.events.size(), 1u);
    EXPECT_EQ(harness.events[0].folder, missing);
    EXPECT_EQ(harness.events[0].action, L"Error");
    EXPECT_EQ(harness.events[0].item, L"Unable to open folder for monitoring");
    EXPECT_TRUE(harness.HasLog(L"Failed to start watcher for folder='" + missing + L"' recursive=0"));
    EXPECT_EQ(harness.CountLog(L"Failed to start watcher"), 1);
}

TEST(FolderWatcherEvents, AddRenameAndDeleteAreReportedWithTheirNames) {
    TriggerHarness harness;
    test::TempFolder root;
    test::SetModel({Folder(root.root)}, {});
    RestartWatchers(harness.window);
    ASSERT_EQ(ActiveWatcherCount(), 1u);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));

    test::WriteBytes(root.Path(L"a.txt"), "hello");
    ASSERT_TRUE(harness.PumpUntil([&] { return harness.CountEvents(L"Added", L"a.txt") > 0; }));
    ASSERT_TRUE(MoveFileW(root.Path(L"a.txt").c_str(), root.Path(L"b.txt").c_str()));
    ASSERT_TRUE(harness.PumpUntil([&] { return harness.CountEvents(L"Renamed", L"a.txt -> b.txt") > 0; }));
    ASSERT_TRUE(DeleteFileW(root.Path(L"b.txt").c_str()));
    ASSERT_TRUE(harness.PumpUntil([&] { return harness.CountEvents(L"Deleted", L"b.txt") > 0; }));
    harness.PumpFor(200);

    EXPECT_EQ(harness.CountEvents(L"Added", L"a.txt"), 1);
    EXPECT_EQ(harness.CountEvents(L"Renamed", L"a.txt -> b.txt"), 1);
    EXPECT_EQ(harness.CountEvents(L"Renamed", L"b.txt"), 0);
    for (const WatchEvent& event : harness.events)
        EXPECT_EQ(event.folder, root.root);
}

TEST(FolderWatcherEvents, SubfoldersOfNonRecursiveAndRecursiveFolders) {
    for (bool recursive : {false, true}) {
        TriggerHarness harness;
        test::TempFolder root;
        test::SetModel({Folder(root.root, true, recursive)}, {});
        RestartWatchers(harness.window);
        ASSERT_TRUE(harness.WaitUntilWatching(root.root));

        ASSERT_TRUE(test::MakeFolder(root.Path(L"sub")));
        test::WriteBytes(root.Path(L"sub\\x.txt"), "x");
        test::WriteBytes(root.Path(L"after.txt"), "x");  // a marker that comes in both cases
        ASSERT_TRUE(harness.PumpUntil([&] { return harness.CountEvents(L"Added", L"after.txt") > 0; }));
        harness.PumpFor(300);

        EXPECT_EQ(harness.CountEvents(L"Added", L"sub"), 1) << "recursive=" << recursive;
        EXPECT_EQ(harness.CountEvents(L"Added", L"sub\\x.txt"), recursive ? 1 : 0)
            << "recursive=" << recursive;
        if (!recursive) {
            // The folder's own modification and anything inside it stay unreported.
            EXPECT_EQ(harness.CountEvents(L"Changed", L"sub"), 0);
            for (const WatchEvent& event : harness.events)
                EXPECT_EQ(event.item.find(L'\\'), std::wstring::npos)
                    << "item " << testing::PrintToString(event.item);
        }
    }
}

TEST(FolderWatcherEvents, RepeatedNotificationsWithin700MsAreReportedOnce) {
    TriggerHarness harness;
    test::TempFolder root;
    test::WriteBytes(root.Path(L"doc.txt"), "start");
    test::SetModel({Folder(root.root)}, {});
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));

    // One save written in several chunks produces several modification notifications.
    HANDLE file = CreateFileW(root.Path(L"doc.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    for (int chunk = 0; chunk < 5; ++chunk) {
        DWORD written = 0;
        WriteFile(file, "chunk-of-data", 13, &written, nullptr);
        FlushFileBuffers(file);
    }
    CloseHandle(file);
    ASSERT_TRUE(harness.PumpUntil([&] { return harness.CountEvents(L"Changed", L"doc.txt") > 0; }));
    harness.PumpFor(300);
    EXPECT_EQ(harness.CountEvents(L"Changed", L"doc.txt"), 1);

    // Another save a second later is reported again.
    Sleep(1000);
    test::WriteBytes(root.Path(L"doc.txt"), "second save");
    ASSERT_TRUE(harness.PumpUntil([&] { return harness.CountEvents(L"Changed", L"doc.txt") > 1; }));
}

TEST(FolderWatcherEvents, TheRepeatFilterStillWorksAfterThousandsOfNames) {
    // The filter forgets names older than its window once it holds many; what it decides must not
    // change with that.
    TriggerHarness harness;
    test::TempFolder root;
    test::WriteBytes(root.Path(L"doc.txt"), "start");
    test::SetModel({Folder(root.root)}, {});
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));
    const int kNames = 2500;
    for (int i = 0; i < kNames; ++i)
        test::WriteBytes(root.Path(L"n-" + std::to_wstring(i) + L".txt"), "x");
    const std::wstring last = L"n-" + std::to_wstring(kNames - 1) + L".txt";
    ASSERT_TRUE(harness.PumpUntil([&] { return harness.CountEvents(L"Added", last) > 0; }, 30000));
    Sleep(800);

    HANDLE file = CreateFileW(root.Path(L"doc.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    for (int chunk = 0; chunk < 5; ++chunk) {
        DWORD written = 0;
        WriteFile(file, "chunk-of-data", 13, &written, nullptr);
        FlushFileBuffers(file);
    }
    CloseHandle(file);
    ASSERT_TRUE(harness.PumpUntil([&] { return harness.CountEvents(L"Changed", L"doc.txt") > 0; }));
    harness.PumpFor(300);
    EXPECT_EQ(harness.CountEvents(L"Changed", L"doc.txt"), 1);
    Sleep(1000);
    test::WriteBytes(root.Path(L"doc.txt"), "second save");
    ASSERT_TRUE(harness.PumpUntil([&] { return harness.CountEvents(L"Changed", L"doc.txt") > 1; }));
}

TEST(FolderWatcherLifecycle, RestartLogsTheStopAndEveryStart) {
    TriggerHarness harness;
    test::TempFolder first, second;
    test::SetModel({Folder(first.root, true, true), Folder(second.root)}, {});
    RestartWatchers(harness.window);
    EXPECT_EQ(ActiveWatcherCount(), 2u);
    // Nothing ran before the first start, so there is no stop and no "active" line yet.
    EXPECT_FALSE(harness.HasLog(L"Stopping folder monitoring."));
    EXPECT_FALSE(harness.HasLog(L"Folder monitoring active watchers="));
    EXPECT_TRUE(harness.HasLog(L"Watcher started for folder='" + first.root + L"' recursive=1"));
    EXPECT_TRUE(harness.HasLog(L"Watcher started for folder='" + second.root + L"' recursive=0"));

    RestartWatchers(harness.window);
    EXPECT_EQ(ActiveWatcherCount(), 2u);
    EXPECT_EQ(harness.CountLog(L"Stopping folder monitoring. Active watchers=2"), 1);
    EXPECT_EQ(harness.CountLog(L"Folder monitoring stopped."), 1);
    EXPECT_EQ(harness.CountLog(L"Watcher started for folder='"), 4);
    EXPECT_EQ(harness.CountLog(L"Folder monitoring active watchers=2"), 1);

    StopWatchers();
    EXPECT_EQ(ActiveWatcherCount(), 0u);
    EXPECT_EQ(harness.CountLog(L"Folder monitoring stopped."), 2);
    StopWatchers();  // nothing left to stop: no more lines
    EXPECT_EQ(harness.CountLog(L"Folder monitoring stopped."), 2);
}

TEST(FolderWatcherLifecycle, AThousandRestartsLeakNoThreadOrHandle) {
    TriggerHarness harness;
    SetLogLevel(0);
    test::TempFolder first, second;
    test::SetModel({Folder(first.root, true, true), Folder(second.root)}, {});
    RestartWatchers(harness.window);
    StopWatchers();
    int threadsBefore = ThreadsOfThisProcess();
    DWORD handlesBefore = HandlesOfThisProcess();
    ASSERT_GT(threadsBefore, 0);

    for (int round = 0; round < 1000; ++round)
        RestartWatchers(harness.window);
    EXPECT_EQ(ActiveWatcherCount(), 2u);
    StopWatchers();

    EXPECT_EQ(ActiveWatcherCount(), 0u);
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
    EXPECT_EQ(HandlesOfThisProcess(), handlesBefore);
}

TEST(FolderWatcherLifecycle, StoppedWatchersReportNothingMore) {
    TriggerHarness harness;
    test::TempFolder root;
    test::SetModel({Folder(root.root)}, {});
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));
    StopWatchers();
    test::WriteBytes(root.Path(L"late.txt"), "x");
    harness.PumpFor(300);
    EXPECT_EQ(harness.CountEvents(L"Added", L"late.txt"), 0);
}

TEST(FolderWatcherOverflow, ALostBatchIsCaughtUpByAPassThatQueuesEveryMatch) {
    TriggerHarness harness;
    harness.forwardWatchEvents = true;  // as the real window: events go on to change handling
    test::TempFolder root;
    test::SetModel({Folder(root.root)},
                   {{root.root, {MoveRule(root.root, L"pdfs", root.Path(L"out"), {ExtensionIs(L"pdf")})}}});
    // A buffer too small for more than a record or two: a burst cannot fit and overflows.
    SetWatchBufferSizeForTesting(128);
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));
    size_t passesBefore = CompletedCatchUpPasses();
    size_t overflowsBefore = NotificationOverflowCount();

    const int kFiles = 300;
    for (int i = 0; i < kFiles; ++i)
        test::WriteBytes(root.Path(L"burst-" + std::to_wstring(i) + L".pdf"), "x");
    test::WriteBytes(root.Path(L"ignored.txt"), "x");

    EXPECT_TRUE(harness.PumpUntil([&] { return QueuedActionCount() >= static_cast<size_t>(kFiles); }, 30000));
    EXPECT_TRUE(harness.PumpUntil([&] { return CompletedCatchUpPasses() > passesBefore; }, 30000));
    harness.PumpFor(500);

    ActionQueue queue = CopyActionQueue();
    EXPECT_EQ(queue.size(), static_cast<size_t>(kFiles));
    for (const QueuedAction& action : queue)
        EXPECT_NE(action.path.find(L"burst-"), std::wstring::npos);
    EXPECT_GE(harness.CountEvents(L"Error", L"ReadDirectoryChangesW failed (1022)"), 1);
    EXPECT_TRUE(
        harness.HasLog(L"Catch-up pass scheduled after lost notifications: folder='" + root.root + L"'"));
    EXPECT_TRUE(harness.HasLog(L"Catch-up pass finished for folder='" + root.root + L"'"));
    // Overflows while a pass is waiting merge into it (a burst like this one overflows dozens of
    // times but needs only a pass or two).
    int scheduled = harness.CountLog(L"Catch-up pass scheduled after lost notifications");
    size_t overflows = NotificationOverflowCount() - overflowsBefore;
    EXPECT_GE(scheduled, 1);
    EXPECT_LT(static_cast<size_t>(scheduled), overflows);
}

TEST(FolderWatcherOverflow, AStopDoesNotWaitForeverForAStuckPassAndTheNextOneWorks) {
    TriggerHarness harness;
    test::TempFolder root;
    test::SetModel({Folder(root.root)},
                   {{root.root, {MoveRule(root.root, L"pdfs", root.Path(L"out"), {ExtensionIs(L"pdf")})}}});
    SetWatchBufferSizeForTesting(128);
    // The first pass sticks on its first file, as a listing of a dead share would.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> stuck{false};
    std::atomic<bool> first{true};
    SetCatchUpFileHookForTesting([&stuck, &first, release] {
        if (first.exchange(false)) {
            stuck = true;
            WaitForSingleObject(release, 60000);
        }
    });
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));
    for (int i = 0; i < 100; ++i)
        test::WriteBytes(root.Path(L"a-" + std::to_wstring(i) + L".pdf"), "x");
    ASSERT_TRUE(harness.PumpUntil([&] { return stuck.load(); }, 30000));

    StopWatchers();  // returns although the pass is still stuck
    EXPECT_TRUE(harness.HasLog(L"Catch-up pass did not stop within 5000 ms; leaving it behind."));

    // Watching again: the pass left behind wakes up and ends without touching the new state, and
    // the new watchers catch up their own bursts.
    size_t passesBefore = CompletedCatchUpPasses();
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));
    SetEvent(release);
    for (int i = 0; i < 100; ++i)
        test::WriteBytes(root.Path(L"b-" + std::to_wstring(i) + L".pdf"), "x");
    EXPECT_TRUE(harness.PumpUntil([&] { return CompletedCatchUpPasses() > passesBefore + 1; }, 30000));
    EXPECT_TRUE(harness.PumpUntil([&] { return QueuedActionCount() >= 200u; }, 30000));
    StopWatchers();
    SetCatchUpFileHookForTesting({});
    CloseHandle(release);
}

TEST(FolderWatcherOverflow, NoPassInStoppedMode) {
    TriggerHarness harness;
    test::TempFolder root;
    test::SetModel({Folder(root.root)}, {{root.root, {MoveRule(root.root, L"all", root.Path(L"out"))}}});
    test::SetAppMode(AppMode::Stopped);
    SetWatchBufferSizeForTesting(128);
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));
    size_t passesBefore = CompletedCatchUpPasses();
    for (int i = 0; i < 100; ++i)
        test::WriteBytes(root.Path(L"f-" + std::to_wstring(i) + L".txt"), "x");
    EXPECT_TRUE(harness.PumpUntil([&] { return CompletedCatchUpPasses() > passesBefore; }, 30000));
    EXPECT_EQ(QueuedActionCount(), 0u);
    EXPECT_TRUE(harness.HasLog(L"Catch-up pass skipped in Stopped mode: folder='" + root.root + L"'"));
}

TEST(FolderWatcherOverflow, EventsRefusedByAFullMessageQueueAreCaughtUpToo) {
    TriggerHarness harness;
    test::TempFolder root;
    test::SetModel({Folder(root.root)},
                   {{root.root, {MoveRule(root.root, L"pdfs", root.Path(L"out"), {ExtensionIs(L"pdf")})}}});
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));
    size_t passesBefore = CompletedCatchUpPasses();

    SetWatchEventPostFailureForTesting(true);
    test::WriteBytes(root.Path(L"lost.pdf"), "x");
    bool caughtUp = harness.PumpUntil([&] { return CompletedCatchUpPasses() > passesBefore; }, 30000);
    SetWatchEventPostFailureForTesting(false);
    ASSERT_TRUE(caughtUp);
    EXPECT_EQ(harness.CountEvents(L"Added", L"lost.pdf"), 0);
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].path, root.Path(L"lost.pdf"));
    EXPECT_TRUE(harness.HasLog(L"Catch-up matched: file='" + root.Path(L"lost.pdf") + L"' rule='pdfs'"));
}

// A read that kept reporting overflow (some network shares do) was read again at once, in a busy
// loop that asked for a pass every time. Overflow after overflow now waits 200 ms, then longer.
TEST(FolderWatcherOverflow, PersistentOverflowBacksOffAndMergesThePasses) {
    TriggerHarness harness;
    test::TempFolder root;
    test::SetModel({Folder(root.root)}, {{root.root, {MoveRule(root.root, L"all", root.Path(L"out"))}}});
    std::atomic<int> reads{0};
    SetWatchReadHookForTesting([&reads]() -> unsigned long {
        reads.fetch_add(1);
        return ERROR_NOTIFY_ENUM_DIR;
    });
    size_t passesBefore = CompletedCatchUpPasses();
    RestartWatchers(harness.window);
    harness.PumpFor(1500);
    StopWatchers();
    SetWatchReadHookForTesting({});
    // At once, then after 200, 400 and 800 ms: a handful of reads in 1.5 s, not thousands.
    EXPECT_GE(reads.load(), 2);
    EXPECT_LE(reads.load(), 8);
    EXPECT_LE(CompletedCatchUpPasses() - passesBefore, 4u);
    EXPECT_EQ(harness.CountEvents(L"Error", L"ReadDirectoryChangesW failed (1022)"), 1) << "once per run of failures";
}

// StopWatchers used to wait up to 5 s for each stuck watcher in turn and then 5 s more for the
// catch-up worker: three stuck watchers froze the window for 20 s at every restart and at exit.
TEST(FolderWatcherLifecycle, OneDeadlineBoundsTheWholeStop) {
    TriggerHarness harness;
    std::vector<std::unique_ptr<test::TempFolder>> roots;
    std::vector<FolderEntry> folders;
    for (int i = 0; i < 3; ++i) {
        roots.push_back(std::make_unique<test::TempFolder>());
        folders.push_back(Folder(roots.back()->root));
    }
    test::SetModel(folders, {});
    // Every read sticks beyond the reach of a cancel, as on a dead share, until released.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> stuck{0};
    SetWatchReadHookForTesting([&stuck, release]() -> unsigned long {
        stuck.fetch_add(1);
        WaitForSingleObject(release, 30000);
        return ERROR_OPERATION_ABORTED;
    });
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.PumpUntil([&] { return stuck.load() == 3; }, 10000));
    const ULONGLONG started = GetTickCount64();
    StopWatchers();
    const ULONGLONG took = GetTickCount64() - started;
    EXPECT_LT(took, 9000u) << "one 5 s deadline for all three, not 5 s each";
    EXPECT_GE(took, 4500u);
    EXPECT_EQ(harness.CountLog(L"did not stop within 5000 ms; leaving it behind."), 3);
    SetEvent(release);
    Sleep(200);  // the threads left behind end now
    SetWatchReadHookForTesting({});
    CloseHandle(release);
}

// A catch-up pass walked files only: a lost event for an added subfolder, an item for the rules
// like a file, was never caught up.
TEST(FolderWatcherOverflow, ThePassCatchesUpFoldersToo) {
    TriggerHarness harness;
    test::TempFolder root;
    test::SetModel({Folder(root.root)},
                   {{root.root, {MoveRule(root.root, L"new folders", root.Path(L"out"), {test::NameIs(L"batch*")})}}});
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));
    size_t passesBefore = CompletedCatchUpPasses();
    SetWatchEventPostFailureForTesting(true);
    ASSERT_TRUE(CreateDirectoryW(root.Path(L"batch-7").c_str(), nullptr));
    bool caughtUp = harness.PumpUntil([&] { return CompletedCatchUpPasses() > passesBefore; }, 30000);
    SetWatchEventPostFailureForTesting(false);
    ASSERT_TRUE(caughtUp);
    EXPECT_EQ(test::QueuedPaths(), std::vector<std::wstring>{root.Path(L"batch-7")});
}

// Every RestartWatchers (a folder check box toggled during a burst) used to drop the waiting
// catch-up requests and cut a running pass short: the lost batch was never caught up.
TEST(FolderWatcherOverflow, CatchUpWorkIsCarriedOverARestart) {
    TriggerHarness harness;
    test::TempFolder root;
    test::SetModel({Folder(root.root)},
                   {{root.root, {MoveRule(root.root, L"pdfs", root.Path(L"out"), {ExtensionIs(L"pdf")})}}});
    test::WriteBytes(root.Path(L"a-first.txt"), "listed before the lost file");
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));
    // The pass is held at its first entry until the restart asks it to stop (a fixed hold used to
    // run out on a loaded machine before the restart came, and the pass then simply finished).
    std::atomic<bool> held{false};
    SetCatchUpFileHookForTesting([&] {
        if (held.exchange(true))
            return;  // only the first pass is held; the carried-over one runs freely
        for (int i = 0; i < 3000 && !WatchStopRequestedForTesting(); ++i)
            Sleep(10);
    });
    size_t passesBefore = CompletedCatchUpPasses();
    SetWatchEventPostFailureForTesting(true);
    test::WriteBytes(root.Path(L"lost.pdf"), "x");
    ASSERT_TRUE(harness.PumpUntil([&] { return held.load(); }, 30000));
    SetWatchEventPostFailureForTesting(false);
    RestartWatchers(harness.window);
    // The carried-over pass queues the file before it counts itself finished: wait for both.
    EXPECT_TRUE(harness.PumpUntil(
        [&] { return QueuedActionCount() >= 1u && CompletedCatchUpPasses() >= passesBefore + 2; }, 30000));
    EXPECT_EQ(test::QueuedPaths(), std::vector<std::wstring>{root.Path(L"lost.pdf")});
    EXPECT_TRUE(harness.HasLog(L"Catch-up pass scheduled again after a restart: folder='" + root.root + L"'"));
    EXPECT_GE(CompletedCatchUpPasses(), passesBefore + 2);
    SetCatchUpFileHookForTesting({});
}

// Every change used to be one posted message: a burst of thousands filled the window's message
// queue (10,000 waiting messages) and then status lines and scan summaries were refused too.
TEST(FolderWatcherEvents, ABurstOfChangesIsAnnouncedByOneMessage) {
    TriggerHarness harness;
    test::TempFolder root;
    test::SetModel({Folder(root.root)}, {});
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(root.root));
    for (int i = 0; i < 500; ++i)
        test::WriteBytes(root.Path(L"burst-" + std::to_wstring(i) + L".txt"), "x");
    Sleep(1000);  // the watcher reports while nothing is pumped
    int announcements = 0;
    MSG msg;
    while (PeekMessageW(&msg, harness.window, MSG_WATCH_EVENT, MSG_WATCH_EVENT, PM_REMOVE)) {
        announcements += 1;
        delete reinterpret_cast<WatchEvent*>(msg.lParam);
    }
    EXPECT_EQ(announcements, 1);
    PostMessageW(harness.window, MSG_WATCH_EVENT, 0, 0);
    EXPECT_TRUE(harness.PumpUntil(
        [&] { return harness.CountEvents(L"Added", L"burst-499.txt") == 1; }, 15000));
    int arrived = 0;
    for (int i = 0; i < 500; ++i)
        arrived += harness.CountEvents(L"Added", L"burst-" + std::to_wstring(i) + L".txt");
    EXPECT_EQ(arrived, 500) << "none lost on the way";
}

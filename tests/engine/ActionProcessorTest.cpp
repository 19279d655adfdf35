// The action processor on a real worker thread with real files: the modes, retries, recovery from
// exceptions thrown by an action, and the watchdog.
//
// Where a test must make an action throw or hang it replaces dispatch through
// SetProcessorDispatchForTesting; everything else runs the real DispatchAction on real files.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

#include "actions/ActionResult.h"
#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"
#include "support/QueueTestEnv.h"
#include "support/TestFiles.h"

namespace {

// Fixture for the tests that run the worker thread. It owns a source folder that really exists and
// a destination path that does not exist yet, and it finds out what the worker did from the log
// lines, status texts and queue file that env collects.
class ActionProcessorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env.UseMainWindow();
        in = env.data.Path(L"in");
        out = env.data.Path(L"out");
        // Unlike in, the out folder is not made here. The move tests set it as a target with a
        // trailing backslash, and the Simulation test relies on its absence to show that no
        // destination was created.
        ASSERT_TRUE(test::MakeFolder(in));
        env.SetFolders({in});
    }
    void TearDown() override {
        // The worker goes first, because a stop waits for the running action. Clearing the
        // replacements earlier would let a live worker pass a queued test action, often for a path
        // with no file behind it, to the real dispatch.
        StopActionProcessor();
        SetProcessorDispatchForTesting({});
        SetProcessorTurnHookForTesting({});
    }

    std::wstring AddFile(const std::wstring& name) {
        std::wstring path = in + L"\\" + name;
        // The content is derived from the name, so a moved file can be recognised at its
        // destination: report.txt holds "content of report.txt". The name is narrowed character by
        // character, which suits the plain ASCII names used here.
        EXPECT_TRUE(test::WriteBytes(path, "content of " + std::string(name.begin(), name.end())));
        return path;
    }
    bool HasStatus(const std::wstring& text) const {
        for (const std::wstring& s : env.pendingStatus) {
            // The whole text must be equal, so callers pass the prefix, the path and, for a skip,
            // the reason in brackets exactly as the processor builds them.
            if (s == text) {
                return true;
            }
        }
        return false;
    }
    int CountShown(const std::wstring& text) const {
        int n = 0;
        for (const std::wstring& s : env.shownStatus) {
            // Counts instead of stopping at the first match, so that a caller waiting for exactly
            // 1 also fails when the same message is shown twice.
            n += s == text ? 1 : 0;
        }
        return n;
    }

    test::QueueTestEnv env;
    std::wstring in;
    std::wstring out;
};

TEST_F(ActionProcessorTest, StoppedModeHoldsQueuedActionsUntilRunning) {
    std::wstring file = AddFile(L"report.txt");
    EnqueueAction(file, test::QueueRule(in, ActionType::MoveOrRename, out + L"\\"));
    // No worker runs yet, so this count cannot change under the test. It shows that the action was
    // queued at all, without which the later check that it is still there would mean nothing.
    ASSERT_EQ(1u, QueuedActionCount());
    env.SetMode(AppMode::Stopped);
    StartActionProcessor();
    // Give the worker many turns; it must leave the action alone.
    Sleep(1200);
    env.Pump();
    EXPECT_TRUE(test::Exists(file));
    EXPECT_EQ(1u, QueuedActionCount());
    EXPECT_FALSE(env.HasLog(L"Action executed"));

    env.SetMode(AppMode::Running);
    // Both conditions are needed: the file reaches its destination before the worker writes the
    // log line, so waiting for the file alone would let the log checks below run too early.
    ASSERT_TRUE(env.WaitUntil([&] {
        return test::Exists(out + L"\\report.txt") && env.HasLog(L"Action executed");
    })) << env.LogText();
    EXPECT_FALSE(test::Exists(file));
    EXPECT_EQ("content of report.txt", test::ReadBytes(out + L"\\report.txt"));
    EXPECT_TRUE(env.HasLog(L"Action executed: path='" + file + L"' actionType=0"));
    ASSERT_TRUE(env.WaitUntil([&] { return HasStatus(L"Action executed: " + file); }));
    EXPECT_EQ(0u, QueuedActionCount());
    EXPECT_TRUE(env.ReadQueueFile().empty());
}

TEST_F(ActionProcessorTest, SimulationTakesEveryActionWithoutTouchingFiles) {
    env.SetMode(AppMode::Simulation);
    std::vector<std::wstring> files = {AddFile(L"a.txt"), AddFile(L"b.txt")};
    // A missing source is not noticed in Simulation either.
    files.push_back(in + L"\\gone.txt");
    // Three entries are queued here, and the extra Delete for b.txt below joins the one already
    // waiting. The worker therefore logs 3 runs, not 4.
    for (const std::wstring& f : files) {
        EnqueueAction(f, test::QueueRule(in, ActionType::MoveOrRename, out + L"\\"));
    }
    // The same folder's newer match keeps the entry (one run) and brings its action.
    EnqueueAction(in + L"\\b.txt", test::QueueRule(in, ActionType::Delete));
    StartActionProcessor();
    ASSERT_TRUE(env.WaitUntil([&] { return env.CountLog(L"SIMULATION: Action executed: path='") == 3; }));
    ASSERT_TRUE(env.WaitUntil([&] { return QueuedActionCount() == 0 && env.ReadQueueFile().empty(); }));
    for (const std::wstring& f : files) {
        // files[1] is b.txt, whose move was replaced by the later Delete, so its line must say
        // type 2. The other two keep their move, type 0.
        const wchar_t* type = f == files[1] ? L"2" : L"0";
        EXPECT_TRUE(env.HasLog(L"SIMULATION: Action executed: path='" + f + L"' actionType=" + type));
    }
    EXPECT_TRUE(test::Exists(files[0]));
    EXPECT_TRUE(test::Exists(files[1]));
    EXPECT_FALSE(test::Exists(out));
    ASSERT_TRUE(env.WaitUntil([&] { return HasStatus(L"SIMULATION: Action executed: " + files[0]); }));
    // Nothing comes back for another try.
    Sleep(500);
    EXPECT_EQ(3, env.CountLog(L"SIMULATION: Action executed"));
    EXPECT_FALSE(env.HasLog(L"Action failed, rescheduled"));
    EXPECT_EQ(0u, QueuedActionCount());
}

// A source that has vanished is neither a success nor a failure: the action leaves the queue after
// one attempt with the reason "no-op", and no retry is spent on it.
TEST_F(ActionProcessorTest, SkippedActionIsReportedWithItsReason) {
    std::wstring missing = in + L"\\vanished.txt";
    EnqueueAction(missing, test::QueueRule(in, ActionType::Delete));
    StartActionProcessor();
    ASSERT_TRUE(env.WaitUntil([&] { return env.HasLog(L"Action skipped: path='" + missing + L"'"); }));
    EXPECT_TRUE(env.HasLog(L"Action skipped: path='" + missing + L"' actionType=2 reason='no-op'"));
    ASSERT_TRUE(env.WaitUntil([&] { return HasStatus(L"Action skipped: " + missing + L" (no-op)"); }));
    EXPECT_FALSE(env.HasLog(L"Action failed, rescheduled"));
    EXPECT_EQ(0u, QueuedActionCount());
}

// Actions that fail every time, with two retries configured: three attempts in all.
struct FailingCase {
    const char* name;
    ActionType type;
    bool targetUnderAFile;  // the destination folder would have to be created inside a file
    std::wstring error;     // expected error text; empty: any
};

// With two retries the log counts down: the first failure leaves retriesLeft=1, the second
// retriesLeft=0, and the third is reported as exhausted. Each of these lines must appear once per
// file.
TEST_F(ActionProcessorTest, FailingActionIsRetriedTheConfiguredNumberOfTimes) {
    const FailingCase cases[] = {
        {"unknown action type", static_cast<ActionType>(7), false, L"Unknown action type: 7"},
        {"move whose destination cannot be created", ActionType::MoveOrRename, true, L""},
    };
    for (const FailingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The worker of the previous case is still running when the second case begins. Stopping
        // it means the new timing and the new action are set up with no worker active; in the
        // first case there is nothing to stop.
        StopActionProcessor();
        env.SetTiming(0, 2, 0);  // retry at once
        // Each case uses its own file name, because the log keeps the lines of the earlier case
        // and the counts below are told apart by path.
        std::wstring file =
            AddFile(std::wstring(L"fail-") + (c.targetUnderAFile ? L"move" : L"type") + L".txt");
        std::wstring blocker = env.data.Path(L"blocker.txt");
        ASSERT_TRUE(test::WriteBytes(blocker, "a file, not a folder"));
        // The target lies below blocker.txt, which is a regular file, so Windows cannot create the
        // folder and the move fails on every attempt.
        std::wstring target = c.targetUnderAFile ? blocker + L"\\sub\\" : L"";
        EnqueueAction(file, test::QueueRule(in, c.type, target));
        StartActionProcessor();

        // The prefix ends at the opening quote of the error text. It thus matches any error, and
        // the check for a known error appends the text and the closing quote.
        const std::wstring exhausted = L"Action failed, retries exhausted: path='" + file + L"' error='";
        ASSERT_TRUE(env.WaitUntil([&] { return env.HasLog(exhausted); }));
        EXPECT_EQ(1, env.CountLog(L"Action failed, rescheduled: path='" + file + L"' retriesLeft=1"));
        EXPECT_EQ(1, env.CountLog(L"Action failed, rescheduled: path='" + file + L"' retriesLeft=0"));
        EXPECT_EQ(1, env.CountLog(exhausted));
        if (!c.error.empty()) {
            EXPECT_EQ(1, env.CountLog(exhausted + c.error + L"'"));
            ASSERT_TRUE(env.WaitUntil([&] {
                // One message for three attempts: the user sees the error after the last failure,
                // not after each retry.
                return CountShown(L"Action execution failed:\n" + c.error + L"\n\nPath: " + file) == 1;
            }));
        }
        ASSERT_TRUE(env.WaitUntil([&] { return HasStatus(L"Action failed: " + file); }));
        EXPECT_TRUE(HasStatus(L"Action retry scheduled: " + file));
        // The file stays where it was and nothing is left to run.
        EXPECT_TRUE(test::Exists(file));
        // Leaves time for a wrongly scheduled fourth attempt, which with a retry delay of 0 would
        // run at once and add a second exhausted line.
        Sleep(300);
        EXPECT_EQ(1, env.CountLog(exhausted));
        EXPECT_EQ(0u, QueuedActionCount());
        EXPECT_TRUE(env.ReadQueueFile().empty());
    }
}

TEST_F(ActionProcessorTest, RescheduledActionWaitsItsRetryDelayWithOneRetryLess) {
    // Three retries, 600 seconds apart. The delay is far longer than the test, so a second attempt
    // cannot run before the worker is stopped and the entry stays as the first failure left it.
    env.SetTiming(0, 3, 600);
    std::wstring file = AddFile(L"retry.txt");
    EnqueueAction(file, test::QueueRule(in, static_cast<ActionType>(9)));
    QueuedAction original = CopyActionQueue().at(0);
    // Taken before the worker starts, while the other reading is taken after it has stopped. The
    // reschedule happens between the two, so the new due time must lie between before + 600000 ms
    // and after + 600000 ms.
    std::uint64_t before = CurrentQueueTimeMs();
    StartActionProcessor();
    ASSERT_TRUE(env.WaitUntil([&] { return env.HasLog(L"Action failed, rescheduled"); }));
    StopActionProcessor();
    std::uint64_t after = CurrentQueueTimeMs();

    EXPECT_TRUE(env.HasLog(L"Action failed, rescheduled: path='" + file + L"' retriesLeft=2"));
    // Only the final failure carries the error.
    EXPECT_FALSE(env.HasLog(L"Action failed, retries exhausted"));
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(1u, queue.size());
    EXPECT_EQ(2, queue[0].retriesLeft);
    EXPECT_EQ(600, queue[0].retryDelaySeconds);
    // A retry changes the due time and the retries left. The creation time and priority must
    // survive, so the entry is still recognisably the original one.
    EXPECT_EQ(original.createdMs, queue[0].createdMs);
    EXPECT_EQ(original.priority, queue[0].priority);
    EXPECT_GE(queue[0].dueMs, before + 600000);
    EXPECT_LE(queue[0].dueMs, after + 600000);
    // The retry is on disk before anything else happens.
    ActionQueue stored = env.ReadQueueFile();
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(2, stored[0].retriesLeft);
    EXPECT_EQ(queue[0].dueMs, stored[0].dueMs);
}

TEST_F(ActionProcessorTest, ExceptionThrownByAnActionIsCaughtAndTheLoopGoesOn) {
    SetProcessorDispatchForTesting([](const QueuedAction& a) -> ActionResult {
        if (a.path.find(L"throw-std") != std::wstring::npos) {
            throw std::runtime_error("broken archive");
        }
        if (a.path.find(L"throw-other") != std::wstring::npos) {
            // An int does not derive from std::exception, so this reaches the handler for unknown
            // exceptions, which has its own log line and its own message.
            throw 42;
        }
        ActionResult r;
        r.ok = true;
        r.performed = true;
        return r;
    });
    // fine.txt is queued last. Its success shows that the same loop got past both kinds of
    // exception, and the checks after the wait count on both throwing actions having run by then.
    for (const wchar_t* name : {L"throw-std.txt", L"throw-other.txt", L"fine.txt"}) {
        EnqueueAction(in + L"\\" + name, test::QueueRule(in));
    }
    StartActionProcessor();
    ASSERT_TRUE(env.WaitUntil([&] { return env.HasLog(L"Action executed: path='" + in + L"\\fine.txt'"); }));
    EXPECT_EQ(1, env.CountLog(L"Action processor caught std::exception; continuing loop."));
    EXPECT_EQ(1, env.CountLog(L"Action processor caught unknown exception; continuing loop."));
    ASSERT_TRUE(env.WaitUntil([&] {
        return CountShown(L"Action processor recovered from an internal error and continues running.") == 1 &&
               CountShown(
                   L"Action processor recovered from an unknown internal error and continues running.") == 1;
    }));
    // The actions that threw are not put back, and the worker is alive and idle.
    EXPECT_EQ(0u, QueuedActionCount());
    EXPECT_TRUE(IsActionProcessorRunning());
    // The busy mark must be cleared on the exception path too. If it stayed set, the watchdog
    // would take a later stall for a long action and would report it instead of restarting the
    // worker.
    EXPECT_FALSE(IsActionProcessorBusy());
    EXPECT_FALSE(env.HasLog(L"Action failed, rescheduled"));
}

TEST_F(ActionProcessorTest, WatchdogRestartsAWorkerThatHasEnded) {
    CheckActionProcessor(nullptr);  // no main window: nothing happens
    EXPECT_FALSE(IsActionProcessorRunning());
    EXPECT_FALSE(env.HasLog(L"Action processor is not running"));

    StartActionProcessor();
    ASSERT_TRUE(IsActionProcessorRunning());
    // The result tells whether there was a worker to stop: true here, and false for the second
    // call below, which finds none.
    EXPECT_TRUE(StopActionProcessor());
    EXPECT_FALSE(IsActionProcessorRunning());
    EXPECT_FALSE(StopActionProcessor());

    CheckActionProcessor(env.window);
    EXPECT_EQ(1, env.CountLog(L"Action processor is not running; restarting."));
    ASSERT_TRUE(IsActionProcessorRunning());
    // A healthy worker is left alone.
    CheckActionProcessor(env.window);
    EXPECT_EQ(1, env.CountLog(L"Action processor is not running; restarting."));

    // And the restarted worker works.
    env.SetMode(AppMode::Simulation);
    EnqueueAction(in + L"\\after-restart.txt", test::QueueRule(in));
    ASSERT_TRUE(env.WaitUntil(
        [&] { return env.HasLog(L"SIMULATION: Action executed: path='" + in + L"\\after-restart.txt'"); }));
}

TEST_F(ActionProcessorTest, StartingTwiceKeepsOneWorker) {
    env.SetMode(AppMode::Simulation);
    StartActionProcessor();
    StartActionProcessor();
    // These paths have no files behind them, which is enough in Simulation. The count must reach
    // 20 and stay there after the pause, so an action taken twice would show as a 21st line.
    for (int i = 0; i < 20; ++i) {
        EnqueueAction(in + L"\\twice" + std::to_wstring(i) + L".txt", test::QueueRule(in));
    }
    ASSERT_TRUE(env.WaitUntil([&] { return env.CountLog(L"SIMULATION: Action executed") == 20; }));
    Sleep(300);
    EXPECT_EQ(20, env.CountLog(L"SIMULATION: Action executed"));
}

TEST_F(ActionProcessorTest, LongActionIsReportedOnceAndNeverRestarted) {
    // A manual-reset event stays signalled once set, so a wait that begins after SetEvent passes
    // straight through as well.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetProcessorDispatchForTesting([release](const QueuedAction&) {
        // The wait is bounded because a stop waits for the running action: if an assertion ends
        // the test before SetEvent, the stop in TearDown still returns after at most a minute.
        WaitForSingleObject(release, 60000);
        ActionResult r;
        r.ok = true;
        r.performed = true;
        return r;
    });
    EnqueueAction(in + L"\\huge.zip", test::QueueRule(in));
    StartActionProcessor();
    ASSERT_TRUE(env.WaitUntil([] { return IsActionProcessorBusy(); }));

    // Seen from 20 s and 23 s later, the heartbeat is stale: one line, no restart.
    std::uint64_t later = GetTickCount64() + 20000;
    // The clock reading is passed in, so the test need not sleep through the 15 s limit. An age of
    // 20 s while busy gives one report, and the check 3 s later must not repeat it.
    CheckActionProcessorAt(env.window, later);
    CheckActionProcessorAt(env.window, later + 3000);
    const std::wstring stale = L"Action processor heartbeat stale while busy; keeping worker alive.";
    EXPECT_EQ(1, env.CountLog(stale));
    EXPECT_FALSE(env.HasLog(L"Action processor heartbeat stalled while idle"));
    EXPECT_FALSE(env.HasLog(L"Action processor is not running"));
    EXPECT_TRUE(IsActionProcessorBusy());

    // A check that finds the heartbeat fresh again arms the report for the next stall.
    CheckActionProcessorAt(env.window, GetTickCount64());
    // Now 26 s ahead of the first reading, so the heartbeat counts as stale again. The fresh check
    // just before ended the first stall, which makes this the second report.
    CheckActionProcessorAt(env.window, later + 6000);
    EXPECT_EQ(2, env.CountLog(stale));
    EXPECT_FALSE(env.HasLog(L"Action processor heartbeat stalled while idle"));
    EXPECT_FALSE(env.HasLog(L"Action processor is not running"));

    SetEvent(release);
    ASSERT_TRUE(env.WaitUntil([&] { return env.HasLog(L"Action executed: path='" + in + L"\\huge.zip'"); }));
    EXPECT_FALSE(IsActionProcessorBusy());
    SetProcessorDispatchForTesting({});
    CloseHandle(release);
}

TEST_F(ActionProcessorTest, StoppingWaitsForTheRunningActionToFinish) {
    // The process exits right after the stop at shutdown: an action cut off half-way could leave a
    // half-written archive, so a stop outlasts the bound it gives a stuck idle worker.
    std::atomic<bool> finished{false};
    SetProcessorDispatchForTesting([&finished](const QueuedAction&) {
        // Runs 1.5 s longer than the limit for a stuck idle worker. A stop that gave up at that
        // limit would return while finished is still false.
        Sleep(kStalledWorkerJoinMs + 1500);
        finished = true;
        ActionResult r;
        r.ok = true;
        r.performed = true;
        return r;
    });
    EnqueueAction(in + L"\\big.zip", test::QueueRule(in));
    StartActionProcessor();
    // The stop must come while the action is running. Without this wait it could reach the worker
    // before the action was taken, and finished would remain false.
    ASSERT_TRUE(env.WaitUntil([] { return IsActionProcessorBusy(); }));
    EXPECT_TRUE(StopActionProcessor());
    EXPECT_TRUE(finished) << "the stop returned while the action was still running";
    EXPECT_FALSE(env.HasLog(L"Action processor worker did not end within"));
    EXPECT_FALSE(IsActionProcessorRunning());
}

TEST_F(ActionProcessorTest, StalledIdleWorkerIsReplacedWithoutWaitingForItForever) {
    // A worker stuck outside an action (here: in the turn hook) must be replaced, and the UI
    // thread must not wait for it to come back.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> blockNext{true};
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};
    SetProcessorTurnHookForTesting([&, release] {
        // exchange hands out true once, so the first worker's turn blocks and the turns of its
        // replacement pass through the same hook freely.
        if (blockNext.exchange(false)) {
            entered = true;
            WaitForSingleObject(release, 120000);
            returned = true;
        }
    });
    StartActionProcessor();
    // The check must find the worker already inside the hook, with no action running, since this
    // is what makes the stall an idle one.
    ASSERT_TRUE(env.WaitUntil([&] { return entered.load(); }));

    // 20 s is past the 15 s limit and the worker is not busy, so this call replaces it. The call
    // must return while the old thread still waits on the event, which the unset returned flag
    // proves.
    CheckActionProcessorAt(env.window, GetTickCount64() + 20000);
    EXPECT_FALSE(returned) << "the watchdog came back only because the stalled worker did";
    EXPECT_EQ(1, env.CountLog(L"Action processor heartbeat stalled while idle; restarting."));
    EXPECT_TRUE(IsActionProcessorRunning());

    // The new worker runs actions; the old one, once it wakes, ends without running any.
    env.SetMode(AppMode::Simulation);
    EnqueueAction(in + L"\\one.txt", test::QueueRule(in));
    ASSERT_TRUE(env.WaitUntil(
        [&] { return env.HasLog(L"SIMULATION: Action executed: path='" + in + L"\\one.txt'"); }));
    // The old thread wakes only after its replacement has run one action. The second action is
    // then queued with both threads alive, and a total of 2 shows that it ran once.
    SetEvent(release);
    ASSERT_TRUE(env.WaitUntil([&] { return returned.load(); }));
    EnqueueAction(in + L"\\two.txt", test::QueueRule(in));
    ASSERT_TRUE(env.WaitUntil(
        [&] { return env.HasLog(L"SIMULATION: Action executed: path='" + in + L"\\two.txt'"); }));
    Sleep(300);
    EXPECT_EQ(2, env.CountLog(L"SIMULATION: Action executed"));
    EXPECT_TRUE(IsActionProcessorRunning());
    SetProcessorTurnHookForTesting({});
    // Give the abandoned thread time to leave the hook's lambda before its captures go away.
    Sleep(200);
    CloseHandle(release);
}

// Counts the actions that reach dispatch, by path, without touching files.
struct DispatchCounter {
    // Count runs on the worker thread while the test thread polls Total, so both take the lock.
    // Tests read byPath directly, but not before the expected total is reached, when no more calls
    // are due.
    std::mutex lock;
    std::map<std::wstring, int> byPath;
    int total = 0;
    int Total() {
        std::lock_guard<std::mutex> guard(lock);
        return total;
    }
    void Count(const QueuedAction& a) {
        std::lock_guard<std::mutex> guard(lock);
        ++byPath[a.path];
        ++total;
    }
};

// With ok and performed both set, the processor logs the action as executed and does not retry it.
ActionResult Executed() {
    ActionResult r;
    r.ok = true;
    r.performed = true;
    return r;
}

std::vector<std::wstring> EnqueueBacklog(const std::wstring& folder, int count) {
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        // The paths differ, so no entry merges with another and count calls give count entries. No
        // files are created, so these backlogs need a replaced dispatch.
        paths.push_back(folder + L"\\backlog\\item" + std::to_wstring(i) + L".dat");
        EnqueueAction(paths.back(), test::QueueRule(folder));
    }
    return paths;
}

TEST_F(ActionProcessorTest, BacklogIsWorkedOffOnceEachWithoutARewritePerAction) {
    // A burst of thousands of files falling due together used to rewrite the whole queue file
    // once per action: minutes of writing before the last file was organized.
    env.SetLogLevel(0);
    DispatchCounter counter;
    SetProcessorDispatchForTesting([&counter](const QueuedAction& a) {
        counter.Count(a);
        return Executed();
    });
    const int kCount = 1500;
    std::vector<std::wstring> paths = EnqueueBacklog(in, kCount);
    ASSERT_TRUE(SaveQueue());
    // Read after SaveQueue, so that writing out the full backlog is not charged to the worker.
    std::uint64_t writesBefore = QueueFileWriteCount();
    StartActionProcessor();
    ASSERT_TRUE(env.WaitUntil([&] { return counter.Total() == kCount; }, 120000));
    ASSERT_TRUE(env.WaitUntil([&] { return env.ReadQueueFile().empty(); }));
    StopActionProcessor();
    std::uint64_t writes = QueueFileWriteCount() - writesBefore;
    // One rewrite per action would give about 1500 writes. The limit of 750 fails on that without
    // fixing how the removals are grouped.
    EXPECT_LT(writes, static_cast<std::uint64_t>(kCount / 2));
    for (const std::wstring& p : paths) {
        // A path that never reached dispatch is missing from the map; operator[] then yields 0, so
        // a lost action fails here just as a repeated one does.
        ASSERT_EQ(1, counter.byPath[p]) << "ran other than once: " << std::string(p.begin(), p.end());
    }
    EXPECT_EQ(0u, QueuedActionCount());
    SetProcessorDispatchForTesting({});
}

TEST_F(ActionProcessorTest, EveryWaitingActionAndTheRunningOneAreInTheFileWhileItRuns) {
    // With a backlog a turn used to take up to 64 actions and write their removal at once, so a
    // kill while the first one ran lost the rest of the batch. The file must hold every action
    // that has not run, the running one included, at every instant.
    env.SetLogLevel(0);
    const int kCount = 1000;
    std::vector<std::wstring> paths = EnqueueBacklog(in, kCount);
    ASSERT_TRUE(SaveQueue());
    std::mutex lock;
    std::vector<std::pair<int, size_t>> seen;  // actions run before, entries in the file
    int run = 0;
    SetProcessorDispatchForTesting([&](const QueuedAction&) {
        std::lock_guard<std::mutex> guard(lock);
        // Reading and parsing the file for each action would be slow, so 11 samples are taken, at
        // 0, 97 and so on up to 970 actions. The count rises after the sample, so the running
        // action still belongs in the file: 1000 entries at 0, 903 at 97.
        if (run % 97 == 0) {
            seen.emplace_back(run, env.ReadQueueFile().size());
        }
        ++run;
        return Executed();
    });
    StartActionProcessor();
    ASSERT_TRUE(env.WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return run == kCount;
        },
        120000));
    StopActionProcessor();
    // Without a sample the loop below would check nothing and the test would pass.
    ASSERT_FALSE(seen.empty());
    for (const auto& [before, inFile] : seen) {
        EXPECT_EQ(static_cast<size_t>(kCount - before), inFile) << "after " << before << " actions";
    }
    EXPECT_TRUE(env.ReadQueueFile().empty());
    SetProcessorDispatchForTesting({});
}

TEST_F(ActionProcessorTest, SwitchToStoppedDuringABacklogPutsTheTakenRestBack) {
    env.SetLogLevel(0);
    DispatchCounter counter;
    SetProcessorDispatchForTesting([this, &counter](const QueuedAction& a) {
        counter.Count(a);
        // The switch happens on the worker thread inside the first action, so it falls in the
        // middle of the backlog whatever the timing. That action still completes; the other 999
        // must be waiting again.
        env.SetMode(AppMode::Stopped);  // the user stops the organizer while the backlog runs
        return Executed();
    });
    const int kCount = 1000;
    std::vector<std::wstring> paths = EnqueueBacklog(in, kCount);
    StartActionProcessor();
    ASSERT_TRUE(env.WaitUntil([&] { return counter.Total() == 1 && QueuedActionCount() == kCount - 1u; }));
    Sleep(600);  // several Stopped turns
    EXPECT_EQ(1, counter.Total());
    // Saved explicitly, so the file is compared with the queue as it is now and not as some
    // earlier write left it.
    ASSERT_TRUE(SaveQueue());
    EXPECT_EQ(static_cast<size_t>(kCount - 1), env.ReadQueueFile().size());

    // The old replacement would switch back to Stopped after one more action. It can be exchanged
    // with the worker alive because no action runs in Stopped mode. The counter carries on from 1,
    // so the full run ends at 1000.
    SetProcessorDispatchForTesting([&counter](const QueuedAction& a) {
        counter.Count(a);
        return Executed();
    });
    env.SetMode(AppMode::Running);
    ASSERT_TRUE(env.WaitUntil([&] { return counter.Total() == kCount; }, 120000));
    StopActionProcessor();
    for (const std::wstring& p : paths) {
        ASSERT_EQ(1, counter.byPath[p]) << "ran other than once: " << std::string(p.begin(), p.end());
    }
    SetProcessorDispatchForTesting({});
}

TEST_F(ActionProcessorTest, ExceptionInsideABacklogLosesOnlyThatAction) {
    // This test counts log lines, unlike the neighbouring backlog tests, which set level 0 and
    // look at the counter and the queue.
    env.SetLogLevel(1);
    DispatchCounter counter;
    SetProcessorDispatchForTesting([&counter](const QueuedAction& a) -> ActionResult {
        counter.Count(a);
        // The extension makes the match exact: item10.dat and item100.dat do not contain
        // "item1.dat", so one action in 400 throws. It is counted before the throw, hence 400
        // dispatches but 399 executed lines.
        if (a.path.find(L"item1.dat") != std::wstring::npos) {
            throw std::runtime_error("damaged");
        }
        return Executed();
    });
    const int kCount = 400;
    std::vector<std::wstring> paths = EnqueueBacklog(in, kCount);
    StartActionProcessor();
    ASSERT_TRUE(env.WaitUntil([&] { return counter.Total() == kCount; }, 120000));
    ASSERT_TRUE(env.WaitUntil([&] { return env.CountLog(L"Action executed: path='") == kCount - 1; }));
    EXPECT_EQ(1, env.CountLog(L"Action processor caught std::exception; continuing loop."));
    EXPECT_EQ(0u, QueuedActionCount());
    for (const std::wstring& p : paths) {
        ASSERT_EQ(1, counter.byPath[p]);
    }
    StopActionProcessor();
    SetProcessorDispatchForTesting({});
}

struct WatchdogCase {
    const char* name;
    // Both times are in milliseconds, and the age is the difference between them. A heartbeat of 0
    // stands for one that was never set.
    std::uint64_t now;
    std::uint64_t heartbeat;
    bool running;
    bool busy;
    WatchdogStep expected;
};

TEST(ActionProcessorWatchdogTest, DecisionFollowsRunningBusyAndHeartbeatAge) {
    // The limit itself still passes: 100000 - 85000 is 15000 and gives Nothing, while 84999 makes
    // 15001 and is stale. A heartbeat later than now needs its own row, because an unsigned
    // subtraction would wrap round to a huge age.
    const WatchdogCase cases[] = {
        {"not running restarts", 100000, 99000, false, false, WatchdogStep::RestartNotRunning},
        {"not running restarts even when busy", 100000, 99000, false, true, WatchdogStep::RestartNotRunning},
        {"fresh heartbeat is fine", 100000, 99000, true, false, WatchdogStep::Nothing},
        {"exactly 15 s is still fine", 100000, 85000, true, false, WatchdogStep::Nothing},
        {"older than 15 s while idle restarts", 100000, 84999, true, false, WatchdogStep::RestartStalledIdle},
        {"older than 15 s while busy reports", 100000, 84999, true, true, WatchdogStep::ReportStaleWhileBusy},
        {"never set heartbeat is fine", 100000, 0, true, false, WatchdogStep::Nothing},
        {"heartbeat after now is fine", 100000, 200000, true, false, WatchdogStep::Nothing},
    };
    for (const WatchdogCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, DecideWatchdogStep(c.now, c.heartbeat, c.running, c.busy));
    }
}

}  // namespace

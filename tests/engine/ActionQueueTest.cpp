// The persisted action queue: merging of matches for the same file, taking due entries, the
// "actions.queue" file and its tolerant reader, and the batched writing of bursts.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "app/DataPaths.h"
#include "app/SessionLog.h"
#include "core/TextFile.h"
#include "engine/ActionQueue.h"
#include "support/QueueTestEnv.h"
#include "support/TestFiles.h"

namespace {

const std::wstring kF0 = L"C:\\Watched\\Top";
const std::wstring kF1 = L"C:\\Watched\\Second";
const std::wstring kF2 = L"C:\\Watched\\Third";
const std::wstring kF3 = L"C:\\Watched\\Top\\Deep";
const std::wstring kUnlisted = L"C:\\Elsewhere";

QueuedAction Entry(const std::wstring& path, std::uint64_t dueMs) {
    QueuedAction a;
    a.path = path;
    a.createdMs = dueMs;
    a.dueMs = dueMs;
    a.retriesLeft = 3;
    a.retryDelaySeconds = 60;
    return a;
}

void ExpectSameStoredFields(const QueuedAction& expected, const QueuedAction& actual) {
    EXPECT_EQ(expected.path, actual.path);
    EXPECT_EQ(expected.actionType, actual.actionType);
    EXPECT_EQ(expected.actionTarget, actual.actionTarget);
    EXPECT_EQ(expected.skipRecycleBin, actual.skipRecycleBin);
    EXPECT_EQ(expected.conflictPolicy, actual.conflictPolicy);
    EXPECT_EQ(expected.createDestination, actual.createDestination);
    EXPECT_EQ(expected.createdMs, actual.createdMs);
    EXPECT_EQ(expected.dueMs, actual.dueMs);
    EXPECT_EQ(expected.retriesLeft, actual.retriesLeft);
    EXPECT_EQ(expected.retryDelaySeconds, actual.retryDelaySeconds);
}

class ActionQueueTest : public ::testing::Test {
  protected:
    void SetUp() override { env.SetFolders({kF0, kF1, kF2, kF3}); }
    test::QueueTestEnv env;
};

TEST_F(ActionQueueTest, EnqueueStampsTimesRetriesAndFolderPriority) {
    env.SetTiming(10, 4, 120);
    Rule rule = test::QueueRule(kF2, ActionType::MoveToZip, L"D:\\Archive\\${NAME}.zip");
    rule.skipRecycleBin = true;
    rule.conflictPolicy = ConflictPolicy::AppendTimestamp;
    std::uint64_t before = CurrentQueueTimeMs();
    EnqueueAction(kF2 + L"\\report.pdf", rule);
    std::uint64_t after = CurrentQueueTimeMs();

    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(1u, queue.size());
    const QueuedAction& a = queue[0];
    EXPECT_EQ(kF2 + L"\\report.pdf", a.path);
    EXPECT_EQ(1, a.actionType);
    EXPECT_EQ(L"D:\\Archive\\${NAME}.zip", a.actionTarget);
    EXPECT_TRUE(a.skipRecycleBin);
    EXPECT_EQ(3, a.conflictPolicy);
    EXPECT_TRUE(a.createDestination);
    EXPECT_GE(a.createdMs, before);
    EXPECT_LE(a.createdMs, after);
    EXPECT_EQ(a.createdMs + 10000, a.dueMs);
    EXPECT_EQ(4, a.retriesLeft);
    EXPECT_EQ(120, a.retryDelaySeconds);
    EXPECT_EQ(2, a.priority);
    EXPECT_TRUE(env.HasLog(L"Action queued: path='" + kF2 + L"\\report.pdf' type=1 dueMs=" +
                           std::to_wstring(a.dueMs) + L" priority=2"));

    ASSERT_TRUE(SaveQueue());
    ActionQueue stored = env.ReadQueueFile();
    ASSERT_EQ(1u, stored.size());
    ExpectSameStoredFields(a, stored[0]);
}

TEST_F(ActionQueueTest, ZeroDelayIsDueAtOnceAndUnlistedFolderHasNoPriority) {
    env.SetTiming(0, 5, 600);
    EnqueueAction(kUnlisted + L"\\a.txt", test::QueueRule(kUnlisted));
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(1u, queue.size());
    EXPECT_EQ(queue[0].createdMs, queue[0].dueMs);
    EXPECT_EQ(-1, queue[0].priority);
}

TEST_F(ActionQueueTest, FolderPriorityComparesFolderKeys) {
    // The rule spells its folder differently from the folder list; the keys still match.
    EnqueueAction(L"c:\\watched\\second\\x.txt", test::QueueRule(L"c:/WATCHED/second//"));
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(1u, queue.size());
    EXPECT_EQ(1, queue[0].priority);
}

TEST_F(ActionQueueTest, StoppedModeQueuesNothingAndWritesNothing) {
    env.SetMode(AppMode::Stopped);
    EnqueueAction(kF0 + L"\\a.txt", test::QueueRule(kF0));
    EXPECT_EQ(0u, QueuedActionCount());
    EXPECT_TRUE(env.HasLog(L"Action enqueue skipped in Stopped mode: path='" + kF0 + L"\\a.txt'"));
    EXPECT_FALSE(test::Exists(GetQueueFilePath()));
}

// Two matches for one file: which folder the first and the second came through, and what stays.
enum class Merge { Replaced, Updated, Suppressed };

struct MergeCase {
    const char* name;
    std::wstring firstFolder;
    std::wstring secondFolder;
    Merge expected;
};

TEST_F(ActionQueueTest, SecondMatchForSameFileReplacesOnlyWithHigherPriority) {
    const MergeCase cases[] = {
        // A file first seen empty matched the catch-all rule and its later match of a size rule was
        // dropped, so big files went where empty ones go: the same folder's newer match now brings
        // its action, while the entry keeps its first due time.
        {"same folder twice keeps the first due time and takes the newer action", kF1, kF1, Merge::Updated},
        {"recursive top folder beats deeper listed folder", kF3, kF0, Merge::Replaced},
        {"deeper listed folder after top folder is suppressed", kF0, kF3, Merge::Suppressed},
        {"listed folder beats an entry without priority", kUnlisted, kF2, Merge::Replaced},
        {"entry without priority never beats a listed one", kF1, kUnlisted, Merge::Suppressed},
        {"two entries without priority keep the first", kUnlisted, kUnlisted, Merge::Suppressed},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetActionQueueForTesting();
        ResetSessionLogForTesting();
        const std::wstring file = L"C:\\Watched\\Top\\Deep\\photo.jpg";
        env.SetTiming(10, 5, 600);
        EnqueueAction(file, test::QueueRule(c.firstFolder, ActionType::MoveOrRename, L"first"));
        QueuedAction first = CopyActionQueue().at(0);
        Sleep(20);  // so a restarted delay shows in the due time
        env.SetTiming(30, 2, 60);
        EnqueueAction(file, test::QueueRule(c.secondFolder, ActionType::Delete, L"second"));

        ActionQueue queue = CopyActionQueue();
        ASSERT_EQ(1u, queue.size());
        const QueuedAction& kept = queue[0];
        switch (c.expected) {
            case Merge::Replaced:
                EXPECT_EQ(L"second", kept.actionTarget);
                EXPECT_EQ(2, kept.actionType);
                EXPECT_EQ(kept.createdMs + 30000, kept.dueMs);  // the delay starts again
                EXPECT_GT(kept.dueMs, first.dueMs);
                EXPECT_EQ(2, kept.retriesLeft);
                EXPECT_TRUE(env.HasLog(L"Action replaced (higher priority): path='" + file +
                                       L"' type=2 priority=" + std::to_wstring(kept.priority)));
                break;
            case Merge::Updated:
                EXPECT_EQ(L"second", kept.actionTarget);
                EXPECT_EQ(2, kept.actionType);
                EXPECT_EQ(first.dueMs, kept.dueMs);
                EXPECT_EQ(first.createdMs, kept.createdMs);
                EXPECT_EQ(5, kept.retriesLeft);
                EXPECT_TRUE(env.HasLog(L"Action updated (newer match): path='" + file +
                                       L"' type=2 priority=" + std::to_wstring(kept.priority)));
                EXPECT_FALSE(env.HasLog(L"Action suppressed"));
                break;
            case Merge::Suppressed:
                EXPECT_EQ(L"first", kept.actionTarget);
                EXPECT_EQ(first.dueMs, kept.dueMs);
                EXPECT_EQ(first.priority, kept.priority);
                EXPECT_EQ(5, kept.retriesLeft);
                EXPECT_TRUE(
                    env.HasLog(L"Action suppressed (lower priority): path='" + file + L"' type=2 priority="));
                break;
        }
        // What the queue decided is what the file holds.
        ASSERT_TRUE(SaveQueue());
        ActionQueue stored = env.ReadQueueFile();
        ASSERT_EQ(1u, stored.size());
        EXPECT_EQ(kept.actionTarget, stored[0].actionTarget);
        EXPECT_EQ(kept.dueMs, stored[0].dueMs);
    }
}

TEST_F(ActionQueueTest, SuppressedMatchDoesNotRewriteTheFile) {
    EnqueueAction(kF1 + L"\\a.txt", test::QueueRule(kF1));
    ASSERT_TRUE(SaveQueue());
    std::uint64_t writes = QueueFileWriteCount();
    EnqueueAction(kF1 + L"\\a.txt", test::QueueRule(kF1));
    EXPECT_TRUE(SaveQueue());  // nothing changed: no write is needed
    EXPECT_EQ(writes, QueueFileWriteCount());
}

TEST_F(ActionQueueTest, ReplacementKeepsTheQueuePosition) {
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"}) {
        EnqueueAction(kF3 + L"\\" + name, test::QueueRule(kF3));
    }
    EnqueueAction(kF3 + L"\\b.txt", test::QueueRule(kF0, ActionType::Delete));
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(3u, queue.size());
    EXPECT_EQ(kF3 + L"\\a.txt", queue[0].path);
    EXPECT_EQ(kF3 + L"\\b.txt", queue[1].path);
    EXPECT_EQ(0, queue[1].priority);
    EXPECT_EQ(2, queue[1].actionType);
    EXPECT_EQ(kF3 + L"\\c.txt", queue[2].path);
}

TEST_F(ActionQueueTest, PathsThatDifferOnlyInAsciiCaseOrSeparatorsAreOneFile) {
    EnqueueAction(L"C:\\Watched\\Second\\Notes.TXT", test::QueueRule(kF1));
    EnqueueAction(L"c:/watched/second/notes.txt", test::QueueRule(kF1));
    EXPECT_EQ(1u, QueuedActionCount());
    // Only A to Z fold: these are two files.
    EnqueueAction(L"C:\\Watched\\Second\\\u00C4rger.txt", test::QueueRule(kF1));
    EnqueueAction(L"C:\\Watched\\Second\\\u00E4rger.txt", test::QueueRule(kF1));
    EXPECT_EQ(3u, QueuedActionCount());
}

TEST_F(ActionQueueTest, AppendedRetryIsNotMergedButLaterMatchesSeeIt) {
    EnqueueAction(kF1 + L"\\a.txt", test::QueueRule(kF1));
    QueuedAction retry = CopyActionQueue().at(0);
    AppendQueuedAction(retry);
    EXPECT_EQ(2u, QueuedActionCount());
    // A new match through a higher folder replaces the first entry for the file, not the retry.
    EnqueueAction(kF1 + L"\\a.txt", test::QueueRule(kF0, ActionType::Delete));
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(2u, queue.size());
    EXPECT_EQ(2, queue[0].actionType);
    EXPECT_EQ(0, queue[1].actionType);
}

TEST_F(ActionQueueTest, AGivenBackActionMeetsMatchesQueuedMeanwhileByThePriorityRule) {
    // A taken action given back used to be dropped whenever any entry for its file had been queued
    // meanwhile: a lower folder's match then won over a higher one's, and a repeat was not
    // suppressed, so the file was acted on twice.
    EnqueueAction(kF1 + L"\\a.txt", test::QueueRule(kF0, ActionType::MoveOrRename, L"top"));
    EnqueueAction(kF1 + L"\\b.txt", test::QueueRule(kF1, ActionType::MoveOrRename, L"second"));
    EnqueueAction(kF1 + L"\\c.txt", test::QueueRule(kF1, ActionType::MoveOrRename, L"second"));
    EnqueueAction(kF1 + L"\\d.txt", test::QueueRule(kF1, ActionType::MoveOrRename, L"second"));
    ASSERT_TRUE(SaveQueue());
    std::vector<QueuedAction> taken(4);
    std::uint32_t wait = 0;
    for (QueuedAction& t : taken) {
        ASSERT_TRUE(TakeDueAction(t, wait));
    }
    EXPECT_FALSE(TakeDueAction(taken[0], wait)) << "a taken entry was handed out twice";
    // While they are out: a lower folder matches a, a higher folder matches b, c is matched again
    // by its own folder with another action, d by its own folder with the same action.
    EnqueueAction(kF1 + L"\\A.TXT", test::QueueRule(kF1, ActionType::Delete, L"lower"));
    EnqueueAction(kF1 + L"\\b.txt", test::QueueRule(kF0, ActionType::Delete, L"higher"));
    EnqueueAction(kF1 + L"\\c.txt", test::QueueRule(kF1, ActionType::MoveToZip, L"newer"));
    EnqueueAction(kF1 + L"\\d.txt", test::QueueRule(kF1, ActionType::MoveOrRename, L"second"));
    EXPECT_EQ(8u, QueuedActionCount());

    EXPECT_TRUE(ReturnTakenAction(taken[0]));
    EXPECT_FALSE(ReturnTakenAction(taken[1]));
    EXPECT_TRUE(ReturnTakenAction(taken[2]));
    EXPECT_TRUE(ReturnTakenAction(taken[3]));
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(4u, queue.size());
    EXPECT_EQ(kF1 + L"\\a.txt", queue[0].path);
    EXPECT_EQ(L"top", queue[0].actionTarget);
    EXPECT_EQ(taken[0].dueMs, queue[0].dueMs);
    EXPECT_EQ(L"higher", queue[1].actionTarget);
    EXPECT_EQ(0, queue[1].priority);
    EXPECT_EQ(L"newer", queue[2].actionTarget);
    EXPECT_EQ(1, queue[2].actionType);
    EXPECT_EQ(taken[2].dueMs, queue[2].dueMs);
    EXPECT_EQ(L"second", queue[3].actionTarget);
    EXPECT_EQ(taken[3].dueMs, queue[3].dueMs);
    EXPECT_TRUE(
        env.HasLog(L"Action suppressed (lower priority): path='" + kF1 + L"\\A.TXT' type=2 priority=1"));
    EXPECT_TRUE(
        env.HasLog(L"Action replaced (higher priority): path='" + kF1 + L"\\b.txt' type=2 priority=0"));
    EXPECT_TRUE(env.HasLog(L"Action updated (newer match): path='" + kF1 + L"\\c.txt' type=1 priority=1"));
    ASSERT_TRUE(SaveQueue());
    EXPECT_EQ(4u, env.ReadQueueFile().size());
}

TEST_F(ActionQueueTest, ATakenActionStaysInTheFileUntilItIsFinished) {
    // The processor used to take up to 64 due actions and write their removal at once: a kill while
    // the first ran lost the other 63, in no queue and never organized. A taken action now leaves
    // the file only when it has run, and its removal costs a journal line, not a whole rewrite.
    for (int i = 0; i < 5; ++i) {
        EnqueueAction(kF1 + L"\\f" + std::to_wstring(i) + L".txt", test::QueueRule(kF1));
    }
    ASSERT_TRUE(SaveQueue());
    const std::uint64_t writes = QueueFileWriteCount();
    QueuedAction first;
    QueuedAction second;
    std::uint32_t wait = 0;
    ASSERT_TRUE(TakeDueAction(first, wait));
    ASSERT_TRUE(TakeDueAction(second, wait));
    EXPECT_EQ(5u, env.ReadQueueFile().size()) << "a taken action left the file before it ran";

    FinishTakenAction(first);
    QueuedAction retry = second;
    retry.retriesLeft = 1;
    retry.dueMs += 60000;
    FinishTakenAction(second, &retry);
    EXPECT_EQ(writes, QueueFileWriteCount()) << "finishing rewrote the whole file";
    EXPECT_EQ(4u, QueuedActionCount());
    ActionQueue stored = env.ReadQueueFile();
    ASSERT_EQ(4u, stored.size());
    EXPECT_EQ(kF1 + L"\\f2.txt", stored[0].path);
    EXPECT_EQ(kF1 + L"\\f1.txt", stored[3].path);
    EXPECT_EQ(1, stored[3].retriesLeft);
    EXPECT_TRUE(test::Exists(GetQueueJournalPath()));

    // A restart reads the file with its journal, and the next whole write folds the journal in.
    ResetActionQueueForTesting();
    ASSERT_TRUE(LoadQueue());
    ActionQueue loaded = CopyActionQueue();
    ASSERT_EQ(4u, loaded.size());
    EXPECT_EQ(kF1 + L"\\f1.txt", loaded[3].path);
    QueuedAction next;
    ASSERT_TRUE(TakeDueAction(next, wait));
    EXPECT_EQ(kF1 + L"\\f2.txt", next.path);
    FinishTakenAction(next);
    EXPECT_EQ(writes + 1, QueueFileWriteCount());
    EXPECT_FALSE(test::Exists(GetQueueJournalPath()));
    EXPECT_EQ(3u, ParseQueueFile(test::ReadBytes(GetQueueFilePath()), 1).size());
}

TEST_F(ActionQueueTest, ALongDrainFoldsTheJournalInAndKeepsEveryEntryUntilItRuns) {
    env.SetLogLevel(0);
    const int kCount = 2000;
    for (int i = 0; i < kCount; ++i) {
        EnqueueAction(kF1 + L"\\drain\\item" + std::to_wstring(i) + L".dat", test::QueueRule(kF1));
    }
    ASSERT_TRUE(SaveQueue());
    const std::uint64_t writes = QueueFileWriteCount();
    std::uint32_t wait = 0;
    for (int i = 0; i < kCount; ++i) {
        QueuedAction a;
        ASSERT_TRUE(TakeDueAction(a, wait));
        ASSERT_EQ(kF1 + L"\\drain\\item" + std::to_wstring(i) + L".dat", a.path);
        if (i % 250 == 0) {
            ASSERT_EQ(static_cast<size_t>(kCount - i), env.ReadQueueFile().size()) << i;
        }
        FinishTakenAction(a);
    }
    EXPECT_TRUE(env.ReadQueueFile().empty());
    // The journal is folded in now and then, never once per action.
    EXPECT_LT(QueueFileWriteCount() - writes, 20u);
}

TEST_F(ActionQueueTest, TakeDueActionPicksEarliestDueAndQueueOrderOnTies) {
    std::uint64_t now = CurrentQueueTimeMs();
    AppendQueuedAction(Entry(L"C:\\q\\later.txt", now - 1000));
    AppendQueuedAction(Entry(L"C:\\q\\tie-first.txt", now - 5000));
    AppendQueuedAction(Entry(L"C:\\q\\future.txt", now + 600000));
    AppendQueuedAction(Entry(L"C:\\q\\tie-second.txt", now - 5000));
    AppendQueuedAction(Entry(L"C:\\q\\oldest.txt", now - 9000));

    ASSERT_TRUE(SaveQueue());
    std::vector<std::wstring> order;
    QueuedAction a;
    std::uint32_t wait = 12345;
    while (TakeDueAction(a, wait)) {
        EXPECT_EQ(0u, wait);
        order.push_back(a.path);
        FinishTakenAction(a);
    }
    const std::vector<std::wstring> expected = {L"C:\\q\\oldest.txt", L"C:\\q\\tie-first.txt",
                                                L"C:\\q\\tie-second.txt", L"C:\\q\\later.txt"};
    EXPECT_EQ(expected, order);
    // Only the future entry is left: wait at most a second.
    EXPECT_EQ(1000u, wait);
    ActionQueue left = CopyActionQueue();
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(L"C:\\q\\future.txt", left[0].path);
    // And the file agrees.
    ActionQueue stored = env.ReadQueueFile();
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(L"C:\\q\\future.txt", stored[0].path);
}

TEST_F(ActionQueueTest, TakeDueActionWaitsForTheEarliestEntry) {
    QueuedAction a;
    std::uint32_t wait = 0;
    EXPECT_FALSE(TakeDueAction(a, wait));
    EXPECT_EQ(200u, wait);  // empty queue

    AppendQueuedAction(Entry(L"C:\\q\\soon.txt", CurrentQueueTimeMs() + 400));
    ASSERT_TRUE(SaveQueue());
    EXPECT_FALSE(TakeDueAction(a, wait));
    EXPECT_GE(wait, 1u);
    EXPECT_LE(wait, 400u);
    EXPECT_EQ(1u, QueuedActionCount());
}

TEST_F(ActionQueueTest, AnEntryIsNeverTakenBeforeTheFileHoldsIt) {
    // The processor may run an action only after the file holding it has been written, so that a
    // crash can never run an action the file did not know of. Several files arrive while the
    // processor is already polling.
    env.SetTiming(0, 5, 600);
    std::atomic<bool> ok{true};
    std::atomic<int> taken{0};
    const std::uint64_t writesAtStart = QueueFileWriteCount();
    std::thread processor([&] {
        while (taken < 50) {
            QueuedAction a;
            std::uint32_t wait = 0;
            if (!TakeDueAction(a, wait)) {
                Sleep(1);
                continue;
            }
            // The entry was written before the take could hand it out.
            if (QueueFileWriteCount() == writesAtStart) {
                ok = false;
            }
            FinishTakenAction(a);
            ++taken;
        }
    });
    for (int i = 0; i < 50; ++i) {
        EnqueueAction(kF1 + L"\\burst" + std::to_wstring(i) + L".txt", test::QueueRule(kF1));
    }
    processor.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(0u, QueuedActionCount());
    EXPECT_TRUE(env.ReadQueueFile().empty());
}

TEST_F(ActionQueueTest, FileHoldsEveryFieldAndReadsBackTheSame) {
    // Text that needs every escape: separators, backslashes, line feeds, Latin-1, characters
    // above U+00FF (Cyrillic, a surrogate pair) and a literal "\u0416" typed by a user.
    ActionQueue queue;
    QueuedAction a = Entry(L"C:\\In\\a|b\\two\nlines.txt", 132000000000000ULL);
    a.actionType = 0;
    a.actionTarget = L"D:\\Out\\${NAME}.${EXTENSION}";
    a.conflictPolicy = 4;
    a.createDestination = true;
    queue.push_back(a);
    QueuedAction b = Entry(L"C:\\In\\\u0416\u0443\u0440\u043D\u0430\u043B \U0001F600 caf\u00E9.txt", 1);
    b.actionType = 1;
    b.actionTarget = L"D:\\Zips\\\u65E5\u672C.zip";
    b.skipRecycleBin = true;
    b.dueMs = 18446744073709551615ULL;
    b.retriesLeft = 0;
    b.retryDelaySeconds = 2147483647;
    queue.push_back(b);
    QueuedAction c = Entry(L"C:\\In\\literal \\u0416 and \\p and \\n.txt", 7);
    c.actionType = 2;
    c.actionTarget = L"";
    queue.push_back(c);

    for (const QueuedAction& q : queue) {
        AppendQueuedAction(q);
    }
    ASSERT_TRUE(SaveQueue());
    ResetActionQueueForTesting();
    ASSERT_TRUE(LoadQueue());
    ActionQueue loaded = CopyActionQueue();
    ASSERT_EQ(queue.size(), loaded.size());
    for (size_t i = 0; i < queue.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameStoredFields(queue[i], loaded[i]);
        EXPECT_EQ(-1, loaded[i].priority);
    }
    // The bytes themselves: one byte per character, CR LF, nothing above 0xFF was needed.
    std::string bytes = test::ReadBytes(GetQueueFilePath());
    EXPECT_EQ(0u,
              bytes.find("[Queue]\r\n132000000000000|132000000000000|C:\\\\In\\\\a\\pb\\\\two\\nlines.txt|"
                         "0|D:\\\\Out\\\\${NAME}.${EXTENSION}|0|4|1|3|60\r\n"));
    EXPECT_NE(std::string::npos, bytes.find("\\u0416"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ("\r\n", bytes.substr(bytes.size() - 2));
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "a line feed inside a field was written raw";
        }
    }
}

TEST_F(ActionQueueTest, WrittenFileHasOneLinePerEntryInQueueOrder) {
    ActionQueue queue;
    for (int i = 0; i < 5; ++i) {
        QueuedAction a = Entry(L"C:\\x\\" + std::to_wstring(i), 100 + i);
        AppendQueuedAction(a);
    }
    ASSERT_TRUE(SaveQueue());
    std::vector<std::string> lines = SplitFileLines(test::ReadBytes(GetQueueFilePath()));
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ("[Queue]", lines[0]);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(std::to_string(100 + i) + "|" + std::to_string(100 + i) + "|C:\\\\x\\\\" +
                      std::to_string(i) + "|0||0|0|0|3|60",
                  lines[1 + i]);
    }
}

// The tolerant reader: one file per case, the entries it must yield.
struct ReadCase {
    const char* name;
    std::string file;
    size_t entries;
};

TEST(ActionQueueFileTest, TolerantReaderSkipsWhatItCannotUse) {
    const std::string good = "5|6|C:\\\\a|0||0|0|0|1|2";
    const ReadCase cases[] = {
        {"plain", "[Queue]\r\n" + good + "\r\n", 1},
        {"header after two blanks", "  [Queue]\r\n" + good + "\r\n", 1},
        {"header with a trailing blank is no header", "[Queue] \r\n" + good + "\r\n", 0},
        {"header in other case is no header", "[queue]\r\n" + good + "\r\n", 0},
        {"lines before the header are ignored", good + "\r\n[Queue]\r\n" + good + "\r\n", 1},
        {"lone LF ends lines", "[Queue]\n" + good + "\n" + good + "\n", 2},
        {"no line end after the last line", "[Queue]\r\n" + good, 1},
        {"blank lines and leading white space", "[Queue]\r\n\r\n \t \r\n\t  " + good + "\r\n", 1},
        {"nine fields are ignored", "[Queue]\r\n5|6|C:\\\\a|0||0|0|0|1\r\n", 0},
        {"eleven fields are read", "[Queue]\r\n" + good + "|extra\r\n", 1},
        {"a second header line is just a short line", "[Queue]\r\n[Queue]\r\n" + good + "\r\n", 1},
        {"empty file", "", 0},
        {"header only", "[Queue]\r\n", 0},
        {"UTF-8 byte-order mark spoils the header", "\xEF\xBB\xBF[Queue]\r\n" + good + "\r\n", 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.entries, ParseQueueFile(c.file, 999).size());
    }
}

// Damaged values inside an entry line: what each field reads as.
struct FieldCase {
    const char* name;
    std::string line;
    std::uint64_t createdMs;
    std::uint64_t dueMs;
    std::int32_t actionType;
    bool skipRecycleBin;
    bool createDestination;
    std::int32_t retriesLeft;
    std::int32_t retryDelaySeconds;
};

TEST(ActionQueueFileTest, DamagedNumbersAndFlagsReadTolerantly) {
    const std::uint64_t now = 777;
    const FieldCase cases[] = {
        {"clean", "10|20|p|1|t|1|2|1|3|4", 10, 20, 1, true, true, 3, 4},
        {"retry delay 0 becomes 600", "10|20|p|1|t|1|2|1|3|0", 10, 20, 1, true, true, 3, 600},
        {"negative retry delay becomes 600", "10|20|p|1|t|1|2|1|3|-5", 10, 20, 1, true, true, 3, 600},
        {"negative retries become 0", "10|20|p|1|t|1|2|1|-3|4", 10, 20, 1, true, true, 0, 4},
        {"due 0 is due now", "10|0|p|1|t|1|2|1|3|4", 10, now, 1, true, true, 3, 4},
        {"non-numeric due is due now", "10|soon|p|1|t|1|2|1|3|4", 10, now, 1, true, true, 3, 4},
        {"trailing junk after digits", "10x|20ms|p|7z|t|1|2|1|3s|4s", 10, 20, 7, true, true, 3, 4},
        {"flags other than exactly 1 are false", "10|20|p|1|t|true|2| 1|3|4", 10, 20, 1, false, false, 3, 4},
        {"empty numbers read as 0", "||p||t|0||0||", 0, now, 0, false, false, 0, 600},
        {"huge times saturate", "99999999999999999999999|18446744073709551615|p|1|t|0|0|0|0|1",
         18446744073709551615ULL, 18446744073709551615ULL, 1, false, false, 0, 1},
        {"huge integers saturate", "1|2|p|99999999999|t|0|0|0|99999999999|-99999999999", 1, 2, 2147483647,
         false, false, 2147483647, 600},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        ActionQueue q = ParseQueueFile("[Queue]\r\n" + c.line + "\r\n", now);
        ASSERT_EQ(1u, q.size());
        EXPECT_EQ(c.createdMs, q[0].createdMs);
        EXPECT_EQ(c.dueMs, q[0].dueMs);
        EXPECT_EQ(c.actionType, q[0].actionType);
        EXPECT_EQ(c.skipRecycleBin, q[0].skipRecycleBin);
        EXPECT_EQ(c.createDestination, q[0].createDestination);
        EXPECT_EQ(c.retriesLeft, q[0].retriesLeft);
        EXPECT_EQ(c.retryDelaySeconds, q[0].retryDelaySeconds);
        EXPECT_EQ(-1, q[0].priority);
    }
}

// The journal beside the queue file: what a restart reads from the two together.
struct JournalCase {
    const char* name;
    std::string journal;  // after the header line that names the queue file below, when named
    bool named;
    std::vector<std::string> paths;
};

TEST(ActionQueueFileTest, JournalAppliesOnlyToTheQueueFileItNamesAndOnlyWholeLines) {
    QueuedAction a;
    a.createdMs = a.dueMs = 10;
    a.retriesLeft = 2;
    a.retryDelaySeconds = 60;
    QueuedAction b = a, c = a, twin = a;
    a.path = L"C:\\a";
    b.path = L"C:\\b";
    c.path = L"C:\\c";
    twin.path = L"C:\\a";
    const std::string queueFile = FormatQueueFile({a, b, twin});
    auto line = [](const QueuedAction& q) {
        std::string one = FormatQueueFile({q});
        return one.substr(one.find('\n') + 1, one.size() - one.find('\n') - 3);
    };
    // The header names the file by its length and checksum; the writer makes it the same way.
    std::string header;
    {
        test::TempFolder dir;
        SetExeDirectoryOverrideForTests(dir.Path() + L"\\");
        test::WriteBytes(dir.Path(L"portable.mode"), "");
        ResetActionQueueForTesting();
        for (const QueuedAction& q : {a, b, twin}) {
            AppendQueuedAction(q);
        }
        SaveQueue();
        QueuedAction taken;
        std::uint32_t wait = 0;
        TakeDueAction(taken, wait);
        FinishTakenAction(taken);
        std::string journal = test::ReadBytes(GetQueueJournalPath());
        header = journal.substr(0, journal.find('\n') + 1);
        EXPECT_EQ(queueFile, test::ReadBytes(GetQueueFilePath()));
        EXPECT_EQ(header + "-" + line(a) + "\r\n", journal);
        ResetActionQueueForTesting();
        SetExeDirectoryOverrideForTests(L"");
    }
    const JournalCase cases[] = {
        {"no journal", "", false, {"C:\\a", "C:\\b", "C:\\a"}},
        {"a removal takes the first equal line only", "-" + line(a) + "\r\n", true, {"C:\\b", "C:\\a"}},
        {"two removals take both", "-" + line(a) + "\r\n-" + line(a) + "\r\n", true, {"C:\\b"}},
        {"an addition goes to the end", "+" + line(c) + "\r\n", true, {"C:\\a", "C:\\b", "C:\\a", "C:\\c"}},
        {"an addition can be removed again",
         "+" + line(c) + "\r\n-" + line(c) + "\r\n-" + line(b) + "\n",
         true,
         {"C:\\a", "C:\\a"}},
        {"a line cut off by a crash is not applied",
         "-" + line(b) + "\r\n-" + line(a),
         true,
         {"C:\\a", "C:\\a"}},
        {"a removal of a line not in the file is ignored",
         "-" + line(c) + "\r\n",
         true,
         {"C:\\a", "C:\\b", "C:\\a"}},
        {"unknown and empty lines are ignored",
         "\r\n?" + line(a) + "\r\n-\r\n",
         true,
         {"C:\\a", "C:\\b", "C:\\a"}},
        {"a journal of another queue file is ignored",
         "[Journal] 5:0000000000000000\r\n-" + line(a) + "\r\n",
         false,
         {"C:\\a", "C:\\b", "C:\\a"}},
    };
    for (const JournalCase& jc : cases) {
        SCOPED_TRACE(jc.name);
        ActionQueue q = ParseQueueFiles(queueFile, (jc.named ? header : "") + jc.journal, 1);
        std::vector<std::string> paths;
        for (const QueuedAction& e : q) {
            paths.push_back(std::string(e.path.begin(), e.path.end()));
        }
        EXPECT_EQ(jc.paths, paths);
    }
    // A journal does not apply to the same queue file with one byte changed.
    std::string changed = queueFile;
    changed[changed.size() - 3] = '1';
    EXPECT_EQ(3u, ParseQueueFiles(changed, header + "-" + line(b) + "\r\n", 1).size());
}

TEST(ActionQueueFileTest, FileWrittenInTheOneByteFormReadsTheSame) {
    // A file written before characters above U+00FF were escaped: Latin-1 bytes and doubled
    // backslashes, including a backslash before 'u'.
    std::string file = "[Queue]\r\n1|2|C:\\\\users\\\\caf\xE9\\\\a\\pb.txt|0|D:\\\\u0416|0|0|0|1|2\r\n";
    ActionQueue q = ParseQueueFile(file, 5);
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(L"C:\\users\\caf\u00E9\\a|b.txt", q[0].path);
    EXPECT_EQ(L"D:\\u0416", q[0].actionTarget);
    // And written again, byte for byte the same.
    EXPECT_EQ(file, FormatQueueFile(q));
}

TEST_F(ActionQueueTest, LoadQueueReplacesTheQueueWithTheFile) {
    EnqueueAction(kF1 + L"\\before.txt", test::QueueRule(kF1));
    // Let the background write of that change land first, so it cannot replace the file below.
    ASSERT_TRUE(SaveQueue());
    ASSERT_TRUE(
        test::WriteBytes(GetQueueFilePath(),
                         "junk line\r\n  [Queue]\r\n1|0|C:\\\\x\\\\one.txt|2||1|0|0|0|0\r\nshort|line\r\n"
                         "3|4|C:\\\\x\\\\two.txt|0|T|0|1|1|2|9\n"));
    std::uint64_t before = CurrentQueueTimeMs();
    ASSERT_TRUE(LoadQueue());
    ActionQueue q = CopyActionQueue();
    ASSERT_EQ(2u, q.size());
    EXPECT_EQ(L"C:\\x\\one.txt", q[0].path);
    EXPECT_GE(q[0].dueMs, before);  // a due time of 0 means due at once
    EXPECT_EQ(600, q[0].retryDelaySeconds);
    EXPECT_TRUE(q[0].skipRecycleBin);
    EXPECT_EQ(L"C:\\x\\two.txt", q[1].path);
    EXPECT_EQ(L"T", q[1].actionTarget);
    EXPECT_EQ(9, q[1].retryDelaySeconds);
}

TEST_F(ActionQueueTest, MissingFileLeavesTheQueueAsItWas) {
    EnqueueAction(kF1 + L"\\kept.txt", test::QueueRule(kF1));
    ASSERT_TRUE(SaveQueue());
    ASSERT_TRUE(DeleteFileW(GetQueueFilePath().c_str()));
    EXPECT_FALSE(LoadQueue());
    ActionQueue q = CopyActionQueue();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(kF1 + L"\\kept.txt", q[0].path);
}

TEST_F(ActionQueueTest, LoadedEntriesHaveNoPriorityAndAnyListedMatchReplacesThem) {
    ASSERT_TRUE(test::WriteBytes(GetQueueFilePath(),
                                 "[Queue]\r\n1|2|C:\\\\Watched\\\\Third\\\\a.txt|0|old|0|0|0|5|600\r\n"));
    ASSERT_TRUE(LoadQueue());
    ASSERT_EQ(-1, CopyActionQueue().at(0).priority);
    // Even the lowest listed folder wins over an entry whose priority is unknown.
    EnqueueAction(L"C:\\Watched\\Third\\a.txt", test::QueueRule(kF3, ActionType::MoveOrRename, L"new"));
    ActionQueue q = CopyActionQueue();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(L"new", q[0].actionTarget);
    EXPECT_EQ(3, q[0].priority);
    EXPECT_TRUE(env.HasLog(L"Action replaced (higher priority)"));
}

TEST_F(ActionQueueTest, FailingWriteKeepsTheQueueAndTheNextSaveTriesAgain) {
    // A folder where the file should be makes every write fail.
    ASSERT_TRUE(test::MakeFolder(GetQueueFilePath()));
    EnqueueAction(kF1 + L"\\a.txt", test::QueueRule(kF1));
    EnqueueAction(kF1 + L"\\b.txt", test::QueueRule(kF1));
    EXPECT_FALSE(SaveQueue());
    EXPECT_EQ(2u, QueuedActionCount());
    // An unwritable file must not stop the organizer: due entries are still handed out.
    QueuedAction a;
    std::uint32_t wait = 0;
    ASSERT_TRUE(TakeDueAction(a, wait));
    EXPECT_EQ(kF1 + L"\\a.txt", a.path);
    FinishTakenAction(a);
    EXPECT_FALSE(SaveQueue());
    // Said once, not once per write.
    EXPECT_EQ(1, env.CountLog(L"Action queue cannot be written: path='" + GetQueueFilePath() + L"'"));

    ASSERT_TRUE(RemoveDirectoryW(GetQueueFilePath().c_str()));
    EXPECT_TRUE(SaveQueue());
    EXPECT_EQ(1, env.CountLog(L"Action queue written again: path='" + GetQueueFilePath() + L"'"));
    ActionQueue stored = env.ReadQueueFile();
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(kF1 + L"\\b.txt", stored[0].path);
}

TEST_F(ActionQueueTest, BurstOfMatchesEndsUpCompleteInTheFile) {
    // Thousands of files arriving at once used to cost one rewrite of the whole, growing file per
    // file. The writes are batched now; whatever the batching, every entry must reach the file.
    env.SetLogLevel(0);
    const int kCount = 3000;
    for (int i = 0; i < kCount; ++i) {
        EnqueueAction(kF1 + L"\\unpacked\\file" + std::to_wstring(i) + L".dat", test::QueueRule(kF1));
    }
    ASSERT_TRUE(SaveQueue());
    ActionQueue stored = env.ReadQueueFile();
    ASSERT_EQ(static_cast<size_t>(kCount), stored.size());
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(kF1 + L"\\unpacked\\file" + std::to_wstring(i) + L".dat", stored[i].path);
    }
}

TEST_F(ActionQueueTest, StoppingTheWriterWritesWhatIsPendingAndLaterChangesAtOnce) {
    env.SetLogLevel(0);
    for (int i = 0; i < 500; ++i) {
        EnqueueAction(kF1 + L"\\pending" + std::to_wstring(i), test::QueueRule(kF1));
    }
    // Shutdown: no SaveQueue, yet nothing that was queued may be missing from the file.
    StopQueueWriter();
    EXPECT_EQ(500u, env.ReadQueueFile().size());
    // After the writer has gone, a change is on disk when EnqueueAction returns.
    EnqueueAction(kF1 + L"\\late.txt", test::QueueRule(kF1));
    ActionQueue stored = env.ReadQueueFile();
    ASSERT_EQ(501u, stored.size());
    EXPECT_EQ(kF1 + L"\\late.txt", stored.back().path);
    QueuedAction a;
    std::uint32_t wait = 0;
    ASSERT_TRUE(TakeDueAction(a, wait));
    FinishTakenAction(a);
    EXPECT_EQ(500u, env.ReadQueueFile().size());
}

TEST_F(ActionQueueTest, ConcurrentEnqueuesKeepOneEntryPerFile) {
    env.SetLogLevel(0);
    const int kThreads = 4;
    const int kFiles = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Every thread matches the same files, through folders of different priority.
            const std::wstring folders[] = {kF0, kF1, kF2, kF3};
            for (int i = 0; i < kFiles; ++i) {
                EnqueueAction(L"C:\\Watched\\Top\\Deep\\f" + std::to_wstring(i), test::QueueRule(folders[t]));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(static_cast<size_t>(kFiles), queue.size());
    for (const QueuedAction& a : queue) {
        EXPECT_EQ(0, a.priority) << "the top folder's match must win whatever the order";
    }
    ASSERT_TRUE(SaveQueue());
    EXPECT_EQ(static_cast<size_t>(kFiles), env.ReadQueueFile().size());
}

}  // namespace

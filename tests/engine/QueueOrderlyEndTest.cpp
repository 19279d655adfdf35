// The queue file at an orderly end of the program: written whole, with exactly the actions still
// waiting, and no journal beside it. (The journal is for surviving a kill: tests/e2e/QueueKillTest.)

#include <gtest/gtest.h>

#include <windows.h>

#include "engine/ActionQueue.h"
#include "engine/QueueFile.h"
#include "support/QueueTestEnv.h"
#include "support/TestFiles.h"

namespace {

const std::wstring kF1 = L"C:\\Watched\\Second";

class QueueOrderlyEnd : public ::testing::Test {
  protected:
    void SetUp() override { env.SetFolders({kF1}); }
    test::QueueTestEnv env;
};

// After five queued actions had run and the program was closed normally, "actions.queue" still
// listed four of them, cancelled only by the journal beside it; a reader of the file alone saw
// actions that had long run. Every orderly end now writes the file whole and removes the journal.
TEST_F(QueueOrderlyEnd, LeavesExactlyTheWaitingActionsInTheFileAndNoJournal) {
    struct Case {
        const char* name;
        int finished;     // of five queued actions, this many have run
        bool retry;       // the last of them failed and waits for its retry
        bool restart;     // the journal is a killed run's, folded in at the start of this one
        size_t expected;  // actions the file alone holds after the end
    };
    const Case cases[] = {
        {"all ran", 5, false, false, 0},
        {"two still wait", 3, false, false, 2},
        {"a retry waits", 3, true, false, 3},
        {"journal of a killed run", 3, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetActionQueueForTesting();
        DeleteFileW(GetQueueFilePath().c_str());
        DeleteFileW(GetQueueJournalPath().c_str());
        for (int i = 0; i < 5; ++i) {
            EnqueueAction(kF1 + L"\\f" + std::to_wstring(i) + L".txt", test::QueueRule(kF1));
        }
        ASSERT_TRUE(SaveQueue());
        for (int i = 0; i < c.finished; ++i) {
            QueuedAction taken;
            std::uint32_t wait = 0;
            ASSERT_TRUE(TakeDueAction(taken, wait));
            QueuedAction retry = taken;
            retry.retriesLeft = 0;
            retry.dueMs += 600000;
            FinishTakenAction(taken, c.retry && i + 1 == c.finished ? &retry : nullptr);
        }
        ASSERT_TRUE(test::Exists(GetQueueJournalPath())) << "the actions' removals went elsewhere";
        if (c.restart) {
            ResetActionQueueForTesting();
            ASSERT_TRUE(LoadQueue());
        }
        const ActionQueue waiting = CopyActionQueue();

        StopQueueWriter();
        EXPECT_FALSE(test::Exists(GetQueueJournalPath()));
        const std::string alone = test::ReadBytes(GetQueueFilePath());
        EXPECT_EQ(c.expected, ParseQueueFile(alone, 1).size());
        EXPECT_EQ(FormatQueueFile(waiting), alone);
    }
}

}  // namespace

// A partial copy that a killed move left in its destination ("f4.bin.58265a39.swtmp", 269 MB)
// stayed there for good. The processor now removes such leftovers from the destinations of the
// queued moves when it starts, before its first action, even when no action is due yet.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"
#include "support/ActionTestFiles.h"
#include "support/QueueTestEnv.h"
#include "support/TestFiles.h"

namespace {

TEST(MoveLeftoversAtStart, TheProcessorCleansTheDestinationsOfQueuedMovesFirst) {
    test::QueueTestEnv env;
    env.SetTiming(3600, 5, 600);  // nothing becomes due while the test runs
    std::wstring in = env.data.Path(L"in");
    std::wstring out = env.data.Path(L"out");
    std::wstring elsewhere = env.data.Path(L"elsewhere");
    env.SetFolders({in});
    const std::wstring leftover = L"\\f4.bin.58265a39.swtmp";
    ASSERT_TRUE(test::WriteBytes(out + leftover, "half a copy"));
    ASSERT_TRUE(test::WriteBytes(elsewhere + leftover, "half a copy"));
    ASSERT_TRUE(test::WriteBytes(in + L"\\f4.bin", "the file"));
    EnqueueAction(in + L"\\f4.bin", test::QueueRule(in, ActionType::MoveOrRename, out + L"\\"));

    std::atomic<int> turns{0};
    SetProcessorTurnHookForTesting([&turns] { ++turns; });
    StartActionProcessor();
    bool turned = env.WaitUntil([&turns] { return turns.load() > 0; });
    StopActionProcessor();
    SetProcessorTurnHookForTesting({});
    ASSERT_TRUE(turned);

    EXPECT_EQ(std::vector<std::wstring>{}, test::ListFolder(out));
    EXPECT_TRUE(test::Exists(elsewhere + leftover)) << "no queued move writes there";
    EXPECT_EQ("the file", test::ReadBytes(in + L"\\f4.bin")) << "the action is not due yet";
    EXPECT_EQ(1u, QueuedActionCount());
}

}  // namespace

// A file that another program still has open for writing is never acted on: the action waits its
// retry delay without using up a retry, and says so in the log. Before, a delete of a file being
// written went through (the writer shared delete access) and the writer's data was gone.

#include <gtest/gtest.h>

#include <windows.h>

#include "core/PathHelpers.h"
#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"
#include "support/QueueTestEnv.h"
#include "support/TestFiles.h"

namespace {

TEST(FileInUse, ActionOnAFileBeingWrittenIsPostponedWithoutUsingARetry) {
    test::QueueTestEnv env;
    std::wstring in = env.data.Path(L"in");
    ASSERT_TRUE(test::MakeFolder(in));
    env.SetFolders({in});
    env.SetTiming(0, 0, 600);
    std::wstring file = in + L"\\growing.log";
    ASSERT_TRUE(test::WriteBytes(file, "first line\r\n"));
    HANDLE writer = CreateFileW(ToLongPath(file).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);

    Rule rule = test::QueueRule(in, ActionType::Delete);
    rule.skipRecycleBin = true;
    EnqueueAction(file, rule);
    std::uint64_t before = CurrentQueueTimeMs();
    StartActionProcessor();
    bool postponed =
        env.WaitUntil([&] { return env.HasLog(L"Action postponed, file in use: path='" + file); });
    StopActionProcessor();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(writer, "second line\r\n", 13, &written, nullptr));
    CloseHandle(writer);

    ASSERT_TRUE(postponed) << env.LogText();
    EXPECT_EQ("first line\r\nsecond line\r\n", test::ReadBytes(file)) << "the file is whole and still there";
    EXPECT_FALSE(env.HasLog(L"Action failed"));
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(1u, queue.size());
    EXPECT_EQ(0, queue[0].retriesLeft) << "waiting for a writer uses up no retry";
    EXPECT_GE(queue[0].dueMs, before + 600000);
    EXPECT_EQ(1u, env.ReadQueueFile().size()) << "the postponed action is on disk";
}

}  // namespace

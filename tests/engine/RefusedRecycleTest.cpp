// A Recycle Bin delete that the bin refuses keeps the file: its second name is renamed back to the
// original one and the action fails. The name coming back was taken for a new arrival by the
// watcher, and the failure was retried, so the action ran again and again; under Wine, whose trash
// takes a copy of a file from another device, every run left one more copy in the bin.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"
#include "engine/FolderWatcher.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"
#include "support/TriggerHarness.h"

using test::ExtensionIs;
using test::Folder;
using test::TriggerHarness;

namespace {

struct ProcessorRun {
    ProcessorRun() { StartActionProcessor(); }
    ~ProcessorRun() { StopActionProcessor(); }
};

Rule RecycleRule(const std::wstring& folder) {
    Rule rule = test::MoveRule(folder, L"to the bin", L"", {ExtensionIs(L"txt")});
    rule.actionType = ActionType::Delete;
    rule.skipRecycleBin = false;
    return rule;
}

int CountStartingWith(const std::vector<std::wstring>& names, const std::wstring& stem) {
    return static_cast<int>(std::count_if(names.begin(), names.end(), [&](const std::wstring& name) {
        return name.compare(0, stem.size(), stem) == 0;
    }));
}

struct RefusalCase {
    const wchar_t* name;
    int retryAttempts;
};

const RefusalCase kRefusals[] = {
    {L"no retries: the name coming back is no new arrival", 0},
    {L"retries left: a refusal is not retried", 5},
};

}  // namespace

TEST(RefusedRecycle, FailsOnceAndIsNotTriedAgain) {
    const std::wstring trashFiles = test::PrepareTrashFiles();
    ASSERT_FALSE(trashFiles.empty());
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        TriggerHarness harness;
        harness.forwardWatchEvents = true;
        test::OtherDeviceFolder inbox;
        ASSERT_TRUE(inbox.available);
        test::SetModel({Folder(inbox.root)}, {{inbox.root, {RecycleRule(inbox.root)}}});
        test::SetAppMode(AppMode::Running);
        test::SetActionDelaySeconds(1);
        test::SetActionRetries(c.retryAttempts, 1);
        ProcessorRun processor;
        RestartWatchers(harness.window);
        ASSERT_TRUE(harness.WaitUntilWatching(inbox.root));

        const std::wstring stem = test::UniqueName(L"precious");
        const std::wstring path = inbox.root + L"\\" + stem + L".txt";
        ASSERT_TRUE(test::WriteBytes(path, "only copy"));
        ASSERT_TRUE(harness.PumpUntil([&] { return harness.HasLog(L"Action failed, "); }, 30000));
        ASSERT_TRUE(harness.SettleWatchers({inbox.root}));

        EXPECT_TRUE(test::QueuedPaths().empty()) << "nothing is left to run for the file";
        EXPECT_EQ(1, harness.CountLog(L"Action failed, "));
        EXPECT_EQ(1, harness.CountLog(L"Action failed, not retried: path='" + path +
                                      L"' error='The Recycle Bin would have deleted the file for good, so "
                                      L"it was kept: " +
                                      path + L"'"));
        EXPECT_TRUE(harness.HasLog(L"Change ignored, made by this program's own action: path='" + path));
        EXPECT_EQ("only copy", test::ReadBytes(path));
        EXPECT_EQ(1, CountStartingWith(test::ListFolder(inbox.root), stem)) << "no second name is left";
        // Wine's trash copies a file from another device before it removes it: that one copy stays.
        EXPECT_LE(CountStartingWith(test::ListFolder(trashFiles), stem), 1);
        StopWatchers();
    }
}

// Actions that would feed on themselves: a destination inside the watched folder made the watcher
// report the program's own result as a new arrival, which matched the rule again, for ever:
// "a (1) (1) (1).txt", "a_old_old.txt", "a.txt.zip.zip", "sub\sub\a.txt". Each loop must stay at
// one action, from the watcher and from a scan.

#include <gtest/gtest.h>

#include <atomic>

#include "actions/OwnChanges.h"
#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"
#include "engine/FolderScan.h"
#include "engine/FolderWatcher.h"
#include "support/TestFiles.h"
#include "support/TriggerHarness.h"

using test::ExtensionIs;
using test::Folder;
using test::MoveRule;
using test::NameIs;
using test::TriggerHarness;

namespace {

struct ProcessorRun {
    ProcessorRun() { StartActionProcessor(); }
    ~ProcessorRun() { StopActionProcessor(); }
};

struct LoopCase {
    const wchar_t* name;
    bool recursive;
    Rule (*rule)(const std::wstring& folder);
    const wchar_t* produced;  // relative to the folder
};

Rule NumberedIntoItsOwnFolder(const std::wstring& folder) {
    Rule rule = MoveRule(folder, L"numbered", L".", {ExtensionIs(L"txt")});
    rule.conflictPolicy = ConflictPolicy::AppendNumeration;
    return rule;
}

Rule RenamedByTemplate(const std::wstring& folder) {
    return MoveRule(folder, L"template", L"${NAME}_old.${EXTENSION}", {ExtensionIs(L"txt")});
}

Rule ZippedBesideItself(const std::wstring& folder) {
    Rule rule = MoveRule(folder, L"zip", L".", {NameIs(L"a*")});
    rule.actionType = ActionType::MoveToZip;
    return rule;
}

Rule MovedIntoASubfolder(const std::wstring& folder) {
    return MoveRule(folder, L"into sub", L"sub\\", {ExtensionIs(L"txt")});
}

const LoopCase kLoops[] = {
    {L"target . with numbering", false, NumberedIntoItsOwnFolder, L"a (1).txt"},
    {L"name template", false, RenamedByTemplate, L"a_old.txt"},
    {L"zip target .", false, ZippedBesideItself, L"a.txt.zip"},
    {L"recursive folder, target sub\\", true, MovedIntoASubfolder, L"sub\\a.txt"},
};

}  // namespace

TEST(OwnChanges, PathsAreComparedAsFolderKeysWithoutTheLongPrefix) {
    ResetOwnChangesForTesting();
    EXPECT_EQ(OwnChangeTick(L"C:\\In\\a.txt"), 0u);
    NoteOwnChange(L"\\\\?\\C:\\In\\A.TXT");
    EXPECT_NE(OwnChangeTick(L"c:/in/a.txt"), 0u);
    EXPECT_TRUE(IsRecentOwnChange(L"C:\\In\\a.txt", kOwnChangeEventWindowMs));
    EXPECT_FALSE(IsRecentOwnChange(L"C:\\In\\b.txt", kOwnChangeEventWindowMs));
    NoteOwnChange(L"C:\\In\\sub\\");
    EXPECT_NE(OwnChangeTick(L"C:\\In\\sub"), 0u);
    ResetOwnChangesForTesting();
    EXPECT_EQ(OwnChangeTick(L"C:\\In\\a.txt"), 0u);
}

TEST(OwnChanges, EveryWatchedLoopStaysAtOneAction) {
    for (const LoopCase& c : kLoops) {
        SCOPED_TRACE(c.name);
        TriggerHarness harness;
        harness.forwardWatchEvents = true;
        test::TempFolder inbox;
        test::SetModel({Folder(inbox.root, true, c.recursive)}, {{inbox.root, {c.rule(inbox.root)}}});
        test::SetAppMode(AppMode::Running);
        test::SetActionDelaySeconds(1);
        ProcessorRun processor;
        RestartWatchers(harness.window);
        ASSERT_TRUE(harness.WaitUntilWatching(inbox.root));

        ASSERT_TRUE(test::WriteBytes(inbox.Path(L"a.txt"), "text"));
        ASSERT_TRUE(harness.PumpUntil([&] { return test::Exists(inbox.Path(c.produced)); }, 30000));
        // Long enough for two more rounds of a loop (the delay is 1 s).
        harness.PumpFor(3500);
        EXPECT_EQ(harness.CountLog(L"Action executed: path='"), 1);
        EXPECT_TRUE(test::Exists(inbox.Path(c.produced)));
        EXPECT_FALSE(test::Exists(inbox.Path(L"a.txt")));
        EXPECT_TRUE(harness.HasLog(L"Change ignored, made by this program's own action"));
        StopWatchers();
    }
}

TEST(OwnChanges, AScanActsOnceOnEachItemItFound) {
    for (const LoopCase& c : kLoops) {
        SCOPED_TRACE(c.name);
        TriggerHarness harness;
        test::TempFolder inbox;
        ASSERT_TRUE(test::WriteBytes(inbox.Path(L"a.txt"), "text"));
        Rule rule = c.rule(inbox.root);
        test::SetModel({Folder(inbox.root, true, c.recursive)}, {{inbox.root, {rule}}});
        test::SetAppMode(AppMode::Running);
        test::SetScanImmediate(true);
        // A scan that loops is cut short instead of running on.
        std::atomic<int> matches{0};
        SetScanMatchHookForTesting([&matches](const std::wstring&) {
            if (matches.fetch_add(1) >= 5)
                RequestScanAbort();
        });
        ASSERT_TRUE(StartFolderScan(Folder(inbox.root, true, c.recursive), {rule}));
        ASSERT_TRUE(harness.PumpUntil([] { return !IsScanRunning(); }, 30000));
        SetScanMatchHookForTesting({});
        ASSERT_EQ(harness.summaries.size(), 1u);
        EXPECT_EQ(harness.summaries[0], L"Scan complete. 1 file(s) matched, 1 action(s) executed immediately.");
        EXPECT_TRUE(test::Exists(inbox.Path(c.produced)));
    }
}

// Change handling: watch events against the rules of the reporting folder, on real files, with
// the real queue. The main window's side (the 500 ms "Change detected" filter) is tested through
// HandleWatchEventMessage and NoteWatchEvent.

#include <gtest/gtest.h>

#include "engine/ActionQueue.h"
#include "engine/ChangeHandling.h"
#include "engine/FolderWatcher.h"
#include "support/TestFiles.h"
#include "support/TriggerHarness.h"

using test::ExtensionIs;
using test::Folder;
using test::MoveRule;
using test::NameIs;
using test::QueuedPaths;
using test::TriggerHarness;

namespace {

LPARAM NewEvent(const std::wstring& folder, const std::wstring& action, const std::wstring& item) {
    return reinterpret_cast<LPARAM>(new WatchEvent{folder, action, item});
}

}  // namespace

TEST(ChangeHandling, OnlyAddedChangedAndRenamedAreHandled) {
    struct Case {
        const wchar_t* action;
        bool queues;
    };
    const Case cases[] = {
        {L"Added", true},  {L"Changed", true}, {L"Renamed", true}, {L"Deleted", false},
        {L"Error", false}, {L"added", false},  {L"", false},
    };
    for (const Case& c : cases) {
        TriggerHarness harness;
        test::TempFolder root;
        test::WriteBytes(root.Path(L"x.pdf"), "x");
        test::SetModel({Folder(root.root)},
                       {{root.root, {MoveRule(root.root, L"pdfs", L"out", {ExtensionIs(L"pdf")})}}});
        HandleChangeEvent(root.root, L"x.pdf", c.action);
        EXPECT_EQ(QueuedActionCount(), c.queues ? 1u : 0u)
            << "action '" << std::string(c.action, c.action + wcslen(c.action)) << "'";
        EXPECT_EQ(harness.HasLog(L"Rule matched: "), c.queues);
    }
}

TEST(ChangeHandling, StoppedModeDropsTheEventButTheWindowStillLogsIt) {
    TriggerHarness harness;
    test::TempFolder root;
    test::WriteBytes(root.Path(L"x.pdf"), "x");
    test::SetModel({Folder(root.root)}, {{root.root, {MoveRule(root.root, L"pdfs", L"out")}}});
    test::SetAppMode(AppMode::Stopped);
    HandleWatchEventMessage(NewEvent(root.root, L"Added", L"x.pdf"));
    EXPECT_EQ(QueuedActionCount(), 0u);
    EXPECT_FALSE(harness.HasLog(L"Rule matched: "));
    EXPECT_TRUE(harness.HasLog(L"Change detected: folder='" + root.root + L"' action='Added' item='x.pdf'"));
}

TEST(ChangeHandling, FirstMatchingRuleWinsAndIsNamedInTheLog) {
    TriggerHarness harness;
    test::TempFolder root;
    test::WriteBytes(root.Path(L"x.pdf"), "x");
    Rule pdfs = MoveRule(root.root, L"PDF files", root.Path(L"pdf"), {ExtensionIs(L"pdf")});
    Rule everything = MoveRule(root.root, L"Everything", root.Path(L"all"));
    test::SetModel({Folder(root.root)}, {{root.root, {pdfs, everything}}});
    HandleChangeEvent(root.root, L"x.pdf", L"Added");
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].path, root.Path(L"x.pdf"));
    EXPECT_EQ(queue[0].actionTarget, root.Path(L"pdf"));
    EXPECT_EQ(harness.CountLog(L"Rule matched: "), 1);
    EXPECT_TRUE(harness.HasLog(L"Rule matched: folder='" + root.root + L"' item='x.pdf' rule='PDF files'"));
}

TEST(ChangeHandling, RenameCandidatesAreTheNewNameThenTheOldOne) {
    struct Case {
        const wchar_t* item;
        RuleCondition condition;
        const wchar_t* queuedName;  // relative to the folder; null: nothing queued
    };
    const Case cases[] = {
        {L"a.tmp -> a.pdf", ExtensionIs(L"pdf"), L"a.pdf"},
        // A rule that only knows the old name queues the old path (it later ends as a skip).
        {L"a.tmp -> a.pdf", NameIs(L"a.tmp"), L"a.tmp"},
        // Both names match: the new one comes first.
        {L"a.tmp -> a.pdf", NameIs(L"a.*"), L"a.pdf"},
        // Blanks, tabs and line ends around the names do not count.
        {L"  a.tmp\t->\r\n a.pdf  ", ExtensionIs(L"pdf"), L"a.pdf"},
        // Only the first arrow splits.
        {L"a -> b -> c.pdf", NameIs(L"b -> c.pdf"), L"b -> c.pdf"},
        // No old name reported: the item is the new name.
        {L"a.pdf", ExtensionIs(L"pdf"), L"a.pdf"},
        {L" -> a.pdf", ExtensionIs(L"pdf"), L"a.pdf"},
        {L"a.pdf -> ", ExtensionIs(L"pdf"), L"a.pdf"},
        {L"a.tmp -> a.doc", ExtensionIs(L"pdf"), nullptr},
    };
    for (const Case& c : cases) {
        TriggerHarness harness;
        test::TempFolder root;
        test::SetModel({Folder(root.root)},
                       {{root.root, {MoveRule(root.root, L"r", L"out", {c.condition})}}});
        HandleChangeEvent(root.root, c.item, L"Renamed");
        std::vector<std::wstring> expected;
        if (c.queuedName != nullptr)
            expected.push_back(root.Path(c.queuedName));
        EXPECT_EQ(QueuedPaths(), expected) << "item " << testing::PrintToString(std::wstring(c.item));
    }
}

TEST(ChangeHandling, RulesAreFoundThroughTheFolderKey) {
    TriggerHarness harness;
    test::TempFolder root;
    test::WriteBytes(root.Path(L"x.pdf"), "x");
    std::wstring stored = root.root + L"\\";  // stored with a trailing separator
    for (wchar_t& c : stored)
        c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    test::SetModel({Folder(stored)}, {{stored, {MoveRule(stored, L"r", L"out")}}});
    HandleChangeEvent(root.root, L"x.pdf", L"Added");
    EXPECT_EQ(QueuedPaths(), std::vector<std::wstring>{root.Path(L"x.pdf")});
}

TEST(ChangeHandling, FolderWithoutRulesLogsNothing) {
    TriggerHarness harness;
    test::TempFolder root, other;
    test::WriteBytes(root.Path(L"x.pdf"), "x");
    test::SetModel({Folder(root.root), Folder(other.root)},
                   {{root.root, {}}, {other.root, {MoveRule(other.root, L"r", L"out")}}});
    size_t before = harness.LogLines().size();
    HandleChangeEvent(root.root, L"x.pdf", L"Added");
    EXPECT_EQ(QueuedActionCount(), 0u);
    EXPECT_EQ(harness.LogLines().size(), before);
}

TEST(ChangeHandling, FullPathsOfTheItem) {
    test::TempFolder elsewhere;
    test::WriteBytes(elsewhere.Path(L"abs.pdf"), "x");
    struct Case {
        bool trailingSeparator;
        std::wstring item;
        std::wstring expectedRelative;  // "" means the folder itself; "*" means elsewhere\abs.pdf
    };
    const Case cases[] = {
        {false, L"sub\\x.pdf", L"sub\\x.pdf"},
        {true, L"x.pdf", L"x.pdf"},
        {false, L"", L""},
        {false, elsewhere.Path(L"abs.pdf"), L"*"},
    };
    for (const Case& c : cases) {
        TriggerHarness harness;
        test::TempFolder root;
        test::WriteBytes(root.Path(L"sub\\x.pdf"), "x");
        test::WriteBytes(root.Path(L"x.pdf"), "x");
        std::wstring folder = c.trailingSeparator ? root.root + L"\\" : root.root;
        test::SetModel({Folder(folder, true, true)}, {{folder, {MoveRule(folder, L"r", L"out")}}});
        HandleChangeEvent(folder, c.item, L"Added");
        std::wstring expected = c.expectedRelative == L"*"   ? elsewhere.Path(L"abs.pdf")
                                : c.expectedRelative.empty() ? folder
                                                             : root.Path(c.expectedRelative);
        EXPECT_EQ(QueuedPaths(), std::vector<std::wstring>{expected});
        std::wstring fileName = expected.substr(expected.find_last_of(L"\\") + 1);
        if (!c.expectedRelative.empty()) {
            EXPECT_TRUE(harness.HasLog(L"item='" + fileName + L"'"));
        }
    }
}

TEST(WatchEventFilter, RepeatsWithinHalfASecondAreNotLoggedAgain) {
    ResetWatchEventFilter();
    // The edge case of the window: 300 ms apart is a repeat; 600 ms after that second one is not.
    EXPECT_FALSE(NoteWatchEvent(L"F|Added|x", 1000000));
    EXPECT_TRUE(NoteWatchEvent(L"F|Added|x", 1000300));
    EXPECT_FALSE(NoteWatchEvent(L"F|Added|x", 1000900));
    EXPECT_TRUE(NoteWatchEvent(L"F|Added|x", 1001399));
    EXPECT_FALSE(NoteWatchEvent(L"F|Added|x", 1001899));
    // Other keys are independent.
    EXPECT_FALSE(NoteWatchEvent(L"F|Changed|x", 1001900));
    EXPECT_FALSE(NoteWatchEvent(L"G|Added|x", 1001900));
    // Purged after a minute: the key is new again (and would be anyway, being old).
    EXPECT_FALSE(NoteWatchEvent(L"F|Added|x", 1001900 + 120000));
    ResetWatchEventFilter();
}

TEST(WatchEventFilter, BothEventsReachChangeHandlingButOneIsLogged) {
    TriggerHarness harness;
    test::TempFolder root;
    test::WriteBytes(root.Path(L"x.pdf"), "x");
    test::SetModel({Folder(root.root)}, {{root.root, {MoveRule(root.root, L"r", L"out")}}});
    HandleWatchEventMessage(NewEvent(root.root, L"Added", L"x.pdf"));
    HandleWatchEventMessage(NewEvent(root.root, L"Added", L"x.pdf"));
    EXPECT_EQ(harness.CountLog(L"Change detected: folder='" + root.root + L"' action='Added' item='x.pdf'"),
              1);
    EXPECT_EQ(harness.CountLog(L"Rule matched: "), 2);
    EXPECT_EQ(QueuedActionCount(), 1u);  // the queue suppressed the second enqueue
    // The window writes its line after change handling's own.
    std::vector<std::wstring> lines = harness.LogLines();
    size_t matched = 0, detected = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(L"Rule matched: ") != std::wstring::npos && matched == 0)
            matched = i + 1;
        if (lines[i].find(L"Change detected: ") != std::wstring::npos)
            detected = i + 1;
    }
    EXPECT_LT(matched, detected);
    // Another action for the same item is a different event.
    HandleWatchEventMessage(NewEvent(root.root, L"Changed", L"x.pdf"));
    EXPECT_EQ(harness.CountLog(L"Change detected: "), 2);
    HandleWatchEventMessage(0);  // nothing to free, nothing to do
}

TEST(ChangeHandling, AFileThatGrewAfterItsFirstEventGoesWhereItsFinishedStateSays) {
    // "big files" (larger than 1 MB) before "everything else": the Added event of a file being
    // copied in saw it empty and queued the catch-all; the Changed event's match of "big files"
    // was then suppressed at equal priority, so big files went where empty ones go.
    TriggerHarness harness;
    test::TempFolder root;
    RuleCondition big;
    big.kind = ConditionKind::Size;
    big.op1 = static_cast<int32_t>(SizeComparison::LargerThan);
    big.sizeUnit = SizeUnit::MB;
    big.value = L"1";
    test::SetModel({Folder(root.root)}, {{root.root,
                                          {MoveRule(root.root, L"big files", L"big", {big}),
                                           MoveRule(root.root, L"everything else", L"rest")}}});
    test::SetActionDelaySeconds(10);
    ASSERT_TRUE(test::WriteBytes(root.Path(L"movie.bin"), ""));
    HandleChangeEvent(root.root, L"movie.bin", L"Added");
    ASSERT_EQ(QueuedActionCount(), 1u);
    QueuedAction first = CopyActionQueue().at(0);
    EXPECT_EQ(first.actionTarget, L"rest");

    ASSERT_TRUE(test::WriteBytes(root.Path(L"movie.bin"), std::string(2 * 1024 * 1024, 'x')));
    HandleChangeEvent(root.root, L"movie.bin", L"Changed");
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].actionTarget, L"big");
    EXPECT_EQ(queue[0].dueMs, first.dueMs);  // the first due time stays
    EXPECT_TRUE(harness.HasLog(L"Action updated (newer match): path='" + root.Path(L"movie.bin") +
                               L"' type=0 priority=0"));
}

// An undone file is exempt from the automatic actions: a scan (also after a restart) and change
// handling leave it where the undo put it, until it changes; then the rules have it again. And the
// undo worker runs a selection in the background, reports coalesced progress and can be cancelled.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "actions/ActionHistory.h"
#include "actions/OwnChanges.h"
#include "actions/UndoAction.h"
#include "base/AppMessages.h"
#include "base/Localization.h"
#include "engine/ActionQueue.h"
#include "engine/ChangeHandling.h"
#include "engine/FolderScan.h"
#include "engine/UndoWorker.h"
#include "support/TestFiles.h"
#include "support/TriggerHarness.h"

using test::ExtensionIs;
using test::Folder;
using test::MoveRule;
using test::TriggerHarness;

namespace {

struct ExemptionTest : ::testing::Test {
    TriggerHarness harness;
    test::TempFolder root;
    std::wstring folder;
    Rule rule;

    void SetUp() override {
        folder = root.root;
        rule = MoveRule(folder, L"text files", root.Path(L"out\\"), {ExtensionIs(L"txt")});
        test::SetModel({Folder(folder)}, {{folder, {rule}}});
        test::SetAppMode(AppMode::Running);
        test::SetScanImmediate(true);
        ASSERT_TRUE(OpenActionHistory(90));
    }
    void TearDown() override {
        StopUndoWorker();
        CloseActionHistory();
    }

    int ScanMatches() {
        const std::size_t before = harness.summaries.size();
        EXPECT_TRUE(StartFolderScan(Folder(folder), {rule}));
        EXPECT_TRUE(harness.PumpUntil([&] { return !IsScanRunning() && harness.summaries.size() > before; }));
        const std::wstring& summary = harness.summaries.back();
        return std::stoi(summary.substr(summary.find(L". ") + 2));
    }
};

TEST_F(ExemptionTest, AnUndoneFileStaysThroughScansUntilItChanges) {
    const std::wstring file = root.Path(L"note.txt");
    ASSERT_TRUE(test::WriteBytes(file, "first"));
    ASSERT_EQ(ScanMatches(), 1);
    ASSERT_FALSE(test::Exists(file));
    ASSERT_EQ(HistoryRecordCount(), 1u);
    ASSERT_TRUE(UndoHistoryRecord(CopyHistory().back()->id).ok);
    ASSERT_TRUE(test::Exists(file));

    EXPECT_EQ(ScanMatches(), 0);
    EXPECT_TRUE(test::Exists(file));
    // The exemption is the record's state: it holds after a restart too.
    ASSERT_TRUE(OpenActionHistory(90));
    EXPECT_EQ(ScanMatches(), 0);
    EXPECT_TRUE(test::Exists(file));

    ASSERT_TRUE(test::WriteBytes(file, "changed since"));
    EXPECT_EQ(ScanMatches(), 1);
    EXPECT_FALSE(test::Exists(file));
    EXPECT_EQ(test::ReadBytes(root.Path(L"out\\note.txt")), "changed since");
    EXPECT_EQ(CopyHistory().front()->undoState, UndoState::Released);
}

TEST_F(ExemptionTest, ChangeHandlingLeavesAnUndoneFileUntilItChanges) {
    const std::wstring file = root.Path(L"watched.txt");
    ASSERT_TRUE(test::WriteBytes(file, "first"));
    ASSERT_EQ(ScanMatches(), 1);
    ASSERT_TRUE(UndoHistoryRecord(CopyHistory().back()->id).ok);
    // The watch event of the undo's own move is ignored as the program's own change anyway; a later
    // event for the same file (the user opened and saved nothing) must find the exemption.
    ResetOwnChangesForTesting();
    ResetActionQueueForTesting();
    HandleChangeEvent(folder, L"watched.txt", L"Changed");
    EXPECT_EQ(QueuedActionCount(), 0u);
    EXPECT_FALSE(harness.HasLog(L"Rule matched: folder='" + folder + L"' item='watched.txt'"));

    ASSERT_TRUE(test::WriteBytes(file, "edited"));
    HandleChangeEvent(folder, L"watched.txt", L"Changed");
    EXPECT_EQ(test::QueuedPaths(), std::vector<std::wstring>{file});
    ResetActionQueueForTesting();
}

TEST_F(ExemptionTest, TheWorkerUndoesASelectionWithCoalescedProgress) {
    const int count = 30;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(test::WriteBytes(root.Path(L"f" + std::to_wstring(i) + L".txt"), "x"));
    ASSERT_EQ(ScanMatches(), count);
    std::vector<std::uint64_t> ids;
    for (const auto& record : CopyHistory())
        ids.push_back(record->id);

    int progressMessages = 0;
    ASSERT_TRUE(StartUndoBatch(ids));
    EXPECT_FALSE(StartUndoBatch(ids)) << "one batch at a time";
    // The window's side: each MSG_UNDO_PROGRESS is acknowledged as the History tab does.
    UndoProgress progress = ReadUndoProgress();
    for (int turn = 0; turn < 2000 && (progress.running || progressMessages == 0); ++turn) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLPOSTMESSAGE);
        MSG msg;
        while (PeekMessageW(&msg, harness.window, MSG_UNDO_PROGRESS, MSG_UNDO_PROGRESS, PM_REMOVE)) {
            ++progressMessages;
            AcknowledgeUndoProgress();
        }
        harness.Pump();
        progress = ReadUndoProgress();
    }
    harness.Pump();
    EXPECT_LE(progressMessages, count + 1) << "at most one post per undo, and the last";
    EXPECT_EQ(progress.done, size_t(count));
    EXPECT_EQ(progress.undone, size_t(count));
    EXPECT_FALSE(progress.cancelled);
    EXPECT_GE(progressMessages, 1);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(test::Exists(root.Path(L"f" + std::to_wstring(i) + L".txt")));
    EXPECT_EQ(harness.CountLog(L"Action undone: path='"), count);
    ASSERT_FALSE(harness.statuses.empty());
    EXPECT_EQ(harness.statuses.back(), UndoSummaryText(count, 0, false));
}

TEST_F(ExemptionTest, ACancelledBatchStopsBetweenTwoUndos) {
    // Zip moves, so the first undo can be held at a step until the cancel has been asked for.
    rule.actionType = ActionType::MoveToZip;
    rule.actionTarget = root.Path(L"all.zip");
    test::SetModel({Folder(folder)}, {{folder, {rule}}});
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(test::WriteBytes(root.Path(L"c" + std::to_wstring(i) + L".txt"), "x"));
    ASSERT_EQ(ScanMatches(), 5);
    std::vector<std::uint64_t> ids;
    for (const auto& record : CopyHistory())
        ids.push_back(record->id);

    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE cancelAsked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetUndoStepHookForTesting([started, cancelAsked](UndoStep) {
        SetEvent(started);
        WaitForSingleObject(cancelAsked, 10000);
        return true;
    });
    ASSERT_TRUE(StartUndoBatch(ids));
    EXPECT_EQ(WaitForSingleObject(started, 10000), WAIT_OBJECT_0);
    RequestUndoCancel();
    SetEvent(cancelAsked);
    ASSERT_TRUE(harness.PumpUntil([] { return !ReadUndoProgress().running; }));
    AcknowledgeUndoProgress();
    SetUndoStepHookForTesting(nullptr);
    CloseHandle(cancelAsked);
    CloseHandle(started);

    const UndoProgress progress = ReadUndoProgress();
    EXPECT_TRUE(progress.cancelled);
    EXPECT_EQ(progress.done, 1u);
    EXPECT_EQ(progress.undone, 1u);
    EXPECT_TRUE(test::Exists(root.Path(L"c0.txt")));
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE(test::Exists(root.Path(L"c" + std::to_wstring(i) + L".txt")));
}

}  // namespace

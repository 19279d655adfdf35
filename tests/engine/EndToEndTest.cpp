// A file's whole road without the real main window: the watcher reports it, change handling matches
// and queues it, the processor takes it when due and the move action runs. A message-only window
// (support/TriggerHarness.h) stands in for the main window and routes MSG_WATCH_EVENT to
// HandleWatchEventMessage as the real one does.

#include <gtest/gtest.h>

#include "base/DataPaths.h"
#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"
#include "engine/FolderWatcher.h"
#include "support/TestFiles.h"
#include "support/TriggerHarness.h"

using test::ExtensionIs;
using test::Folder;
using test::MoveRule;
using test::TriggerHarness;

namespace {

// Runs the processor for the lifetime of a test.
struct ProcessorRun {
    ProcessorRun() { StartActionProcessor(); }
    ~ProcessorRun() { StopActionProcessor(); }
};

}  // namespace

TEST(EndToEnd, AFileDroppedIntoAWatchedFolderIsMovedWhenDue) {
    TriggerHarness harness;
    harness.forwardWatchEvents = true;
    test::TempFolder inbox;
    test::TempFolder archive;
    std::wstring target = archive.Path(L"pdf\\");  // a missing folder: the trailing separator says so
    test::SetModel({Folder(inbox.root)},
                   {{inbox.root, {MoveRule(inbox.root, L"Sort PDFs", target, {ExtensionIs(L"pdf")})}}});
    test::SetAppMode(AppMode::Running);
    test::SetActionDelaySeconds(1);
    ProcessorRun processor;
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(inbox.root));

    ASSERT_TRUE(test::WriteBytes(inbox.Path(L"report.pdf"), "%PDF-1.4 report"));
    ASSERT_TRUE(test::WriteBytes(inbox.Path(L"notes.txt"), "stays"));

    ASSERT_TRUE(harness.PumpUntil([&] { return test::Exists(archive.Path(L"pdf\\report.pdf")); }, 30000));
    EXPECT_EQ(test::ReadBytes(archive.Path(L"pdf\\report.pdf")), "%PDF-1.4 report");
    EXPECT_FALSE(test::Exists(inbox.Path(L"report.pdf")));
    EXPECT_TRUE(test::Exists(inbox.Path(L"notes.txt")));
    EXPECT_FALSE(test::Exists(archive.Path(L"pdf\\notes.txt")));

    // The road left its marks in order: seen, matched, queued.
    EXPECT_TRUE(
        harness.HasLog(L"Change detected: folder='" + inbox.root + L"' action='Added' item='report.pdf'"));
    EXPECT_TRUE(
        harness.HasLog(L"Rule matched: folder='" + inbox.root + L"' item='report.pdf' rule='Sort PDFs'"));
    EXPECT_TRUE(harness.HasLog(L"Action queued: path='" + inbox.Path(L"report.pdf") + L"'"));
    EXPECT_TRUE(test::Exists(GetQueueFilePath()));
    EXPECT_TRUE(harness.PumpUntil([] { return QueuedActionCount() == 0; }, 10000));
    // The move itself is seen by the watcher as a deletion, which queues nothing.
    EXPECT_TRUE(harness.PumpUntil([&] { return harness.CountEvents(L"Deleted", L"report.pdf") > 0; }, 5000));
}

TEST(EndToEnd, RenamingAFileIntoARuleMovesItUnderItsNewName) {
    TriggerHarness harness;
    harness.forwardWatchEvents = true;
    test::TempFolder inbox;
    test::TempFolder archive;
    test::WriteBytes(inbox.Path(L"download.part"), "finished download");
    test::SetModel({Folder(inbox.root)},
                   {{inbox.root, {MoveRule(inbox.root, L"PDFs", archive.root, {ExtensionIs(L"pdf")})}}});
    test::SetAppMode(AppMode::Running);
    test::SetActionDelaySeconds(1);
    ProcessorRun processor;
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(inbox.root));

    ASSERT_TRUE(MoveFileW(inbox.Path(L"download.part").c_str(), inbox.Path(L"book.pdf").c_str()));
    ASSERT_TRUE(harness.PumpUntil([&] { return test::Exists(archive.Path(L"book.pdf")); }, 30000));
    EXPECT_EQ(test::ReadBytes(archive.Path(L"book.pdf")), "finished download");
    EXPECT_TRUE(harness.HasLog(L"action='Renamed' item='download.part -> book.pdf'"));
}

TEST(EndToEnd, SimulationReportsTheActionButLeavesTheFile) {
    TriggerHarness harness;
    harness.forwardWatchEvents = true;
    test::TempFolder inbox;
    test::TempFolder archive;
    test::SetModel({Folder(inbox.root)},
                   {{inbox.root, {MoveRule(inbox.root, L"PDFs", archive.root, {ExtensionIs(L"pdf")})}}});
    test::SetAppMode(AppMode::Simulation);
    test::SetActionDelaySeconds(1);
    ProcessorRun processor;
    RestartWatchers(harness.window);
    ASSERT_TRUE(harness.WaitUntilWatching(inbox.root));

    ASSERT_TRUE(test::WriteBytes(inbox.Path(L"a.pdf"), "x"));
    ASSERT_TRUE(
        harness.PumpUntil([&] { return harness.HasLog(L"Action queued: path='" + inbox.Path(L"a.pdf")); }));
    ASSERT_TRUE(harness.PumpUntil([] { return QueuedActionCount() == 0; }, 30000));
    harness.PumpFor(200);
    EXPECT_TRUE(test::Exists(inbox.Path(L"a.pdf")));
    EXPECT_FALSE(test::Exists(archive.Path(L"a.pdf")));
    EXPECT_TRUE(harness.HasLog(L"SIMULATION"));
}

/*
 * Runs actions through DispatchAction and ExecuteImmediately on real files in a temporary folder
 * and checks both the returned ActionResult and what is left on disk. The application mode is set
 * by a scoped object and decides the outcome: Simulation reports success and touches nothing,
 * while Running and Stopped both execute. ClassifyActionResult and SkipReason then turn the ok,
 * performed and message fields into an outcome and a display text. ExecuteImmediately starts from
 * a path and a rule instead of a queued action, and the same mode applies to it.
 */
#include "actions/ActionDispatch.h"

#include <gtest/gtest.h>

#include "core/RuleModel.h"
#include "engine/ActionQueue.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

// Modes as the plain ints ScopedAppMode takes. If the application's numbering changed, these would
// still compile and the tests would run in the wrong mode.
constexpr int kStopped = 0;
constexpr int kSimulation = 1;
constexpr int kRunning = 2;

// The type is a raw int so that tests can pass numbers no action has; 0 moves, 1 zips and 2
// deletes. Moves may create missing folders, and deletes bypass the recycle bin so that they need
// no trash.
QueuedAction ActionOf(int type, const std::wstring& path, const std::wstring& target = L"") {
    QueuedAction action;
    action.path = path;
    action.actionType = type;
    action.actionTarget = target;
    action.createDestination = true;
    action.skipRecycleBin = true;
    return action;
}

// ok is decisive: false means Failed even when performed is true. With ok true, performed
// separates Executed from Skipped.
TEST(ActionResultClassification, ThreeWays) {
    struct Case {
        bool ok;
        bool performed;
        const wchar_t* message;
        ActionOutcome outcome;
        const wchar_t* skipReason;
    };
    // SkipReason looks at the message alone: an empty one becomes "no-op" and other text passes
    // through unchanged, whatever the outcome.
    const Case cases[] = {
        {true, true, L"", ActionOutcome::Executed, L"no-op"},
        {true, true, L"SIMULATION", ActionOutcome::Executed, L"SIMULATION"},
        {true, false, L"", ActionOutcome::Skipped, L"no-op"},
        {true, false, L"Source path does not exist: C:\\x", ActionOutcome::Skipped,
         L"Source path does not exist: C:\\x"},
        {false, false, L"Destination path is empty.", ActionOutcome::Failed, L"Destination path is empty."},
        {false, true, L"odd", ActionOutcome::Failed, L"odd"},
    };
    for (const Case& c : cases) {
        ActionResult result;
        result.ok = c.ok;
        result.performed = c.performed;
        result.message = c.message;
        EXPECT_EQ(c.outcome, ClassifyActionResult(result)) << testing::PrintToString(result.message);
        EXPECT_EQ(c.skipReason, SkipReason(result));
    }
}

// The cases share one set of files, so a single case that really acted would show in the checks
// after the loop.
TEST(ActionDispatchSimulation, TouchesNoFileAndRunsNoCheck) {
    test::ScopedAppMode mode(kSimulation);
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "a"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"out\\a.txt"), "taken"));

    struct Case {
        const char* label;
        QueuedAction action;
    };
    // The vanished source, the empty destination and type 7 would not succeed in Running mode.
    // Their success here shows that the mode is decided before an action's own checks.
    const Case cases[] = {
        {"move", ActionOf(0, temp.Path(L"a.txt"), temp.Path(L"moved\\"))},
        {"move onto an existing target", ActionOf(0, temp.Path(L"a.txt"), temp.Path(L"out"))},
        {"move of a vanished source", ActionOf(0, temp.Path(L"vanished.txt"), temp.Path(L"moved\\"))},
        {"move with an empty destination", ActionOf(0, temp.Path(L"a.txt"), L"")},
        {"zip", ActionOf(1, temp.Path(L"a.txt"), temp.Path(L"box.zip"))},
        {"delete", ActionOf(2, temp.Path(L"a.txt"))},
        {"delete of a folder", ActionOf(2, temp.Path(L"out"))},
        {"unknown type", ActionOf(7, temp.Path(L"a.txt"))},
    };
    for (const Case& c : cases) {
        ActionResult result = DispatchAction(c.action);
        EXPECT_TRUE(result.ok) << c.label;
        EXPECT_TRUE(result.performed) << c.label;
        EXPECT_EQ(L"SIMULATION", result.message) << c.label;
        EXPECT_EQ(ActionOutcome::Executed, ClassifyActionResult(result)) << c.label;
    }
    // The exact listing also rules out a newly made "moved" folder or box.zip.
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"out"}), test::ListFolder(temp.root));
    EXPECT_EQ("a", test::ReadBytes(temp.Path(L"a.txt")));
    EXPECT_EQ("taken", test::ReadBytes(temp.Path(L"out\\a.txt")));
}

// Each action gets a file of its own, so the trace left on disk tells which action ran.
TEST(ActionDispatchRunning, SelectsTheActionByType) {
    test::ScopedAppMode mode(kRunning);
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"move.txt"), "m"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"zip.txt"), "z"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"delete.txt"), "d"));

    // A relative target counts from the source's folder, and its trailing backslash marks a
    // folder: "sub\" turns move.txt into sub\move.txt.
    ActionResult moved = DispatchAction(ActionOf(0, temp.Path(L"move.txt"), L"sub\\"));
    EXPECT_TRUE(moved.ok && moved.performed) << testing::PrintToString(moved.message);
    EXPECT_EQ("m", test::ReadBytes(temp.Path(L"sub\\move.txt")));

    ActionResult zipped = DispatchAction(ActionOf(1, temp.Path(L"zip.txt"), L"box.zip"));
    EXPECT_TRUE(zipped.ok && zipped.performed) << testing::PrintToString(zipped.message);
    std::vector<test::ZipEntry> entries;
    ASSERT_TRUE(test::ReadZipEntries(temp.Path(L"box.zip"), entries));
    ASSERT_EQ(1u, entries.size());
    // The archive entry carries the bare file name, without the folder it came from.
    EXPECT_EQ("zip.txt", entries[0].name);

    ActionResult deleted = DispatchAction(ActionOf(2, temp.Path(L"delete.txt")));
    EXPECT_TRUE(deleted.ok && deleted.performed);
    EXPECT_FALSE(test::Exists(temp.Path(L"delete.txt")));

    ActionResult skipped = DispatchAction(ActionOf(2, temp.Path(L"delete.txt")));
    EXPECT_EQ(ActionOutcome::Skipped, ClassifyActionResult(skipped));
    EXPECT_EQ(L"no-op", SkipReason(skipped)) << "a delete of a file already gone shows as no-op";
}

TEST(ActionDispatchRunning, UnknownActionTypeFailsWithItsNumber) {
    test::ScopedAppMode mode(kRunning);
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "a"));
    // 3 lies just above the handled types 0 to 2, and 2147483647 is the largest 32-bit int; the
    // message must show each number unchanged.
    for (int type : {3, -1, 99, 2147483647}) {
        ActionResult result = DispatchAction(ActionOf(type, temp.Path(L"a.txt"), L"x\\"));
        EXPECT_FALSE(result.ok) << type;
        EXPECT_FALSE(result.performed) << type;
        EXPECT_EQ(L"Unknown action type: " + std::to_wstring(type), result.message);
        EXPECT_EQ(ActionOutcome::Failed, ClassifyActionResult(result));
    }
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt"}), test::ListFolder(temp.root));
}

// Keeping Stopped from running anything is the callers' duty; dispatch itself executes.
TEST(ActionDispatchStopped, StillExecutesForReal) {
    test::ScopedAppMode mode(kStopped);
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "a"));
    // Without a trailing backslash the target is a new file name, so this renames a.txt within its
    // own folder.
    ActionResult result = DispatchAction(ActionOf(0, temp.Path(L"a.txt"), L"b.txt"));
    EXPECT_TRUE(result.ok && result.performed);
    EXPECT_EQ(L"", result.message);
    EXPECT_EQ("a", test::ReadBytes(temp.Path(L"b.txt")));
}

// The same rule and path go through both blocks; only the mode in force at the call differs, so it
// must be read then and not stored earlier.
TEST(ActionDispatchImmediately, BuildsTheActionFromTheRuleAndFollowsTheModeOfTheMoment) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\photo.jpg"), "p"));
    Rule rule;
    rule.active = true;
    rule.name = L"Photos";
    rule.actionType = ActionType::MoveOrRename;
    // Resolved from the file's folder: in\photo.jpg goes up one level and into Pictures\jpg\,
    // keeping its name because of the trailing backslash.
    rule.actionTarget = L"..\\Pictures\\${EXTENSION}\\";
    rule.conflictPolicy = ConflictPolicy::AppendNumeration;
    rule.createDestination = true;

    {
        test::ScopedAppMode mode(kSimulation);
        ActionResult simulated = ExecuteImmediately(temp.Path(L"in\\photo.jpg"), rule);
        EXPECT_TRUE(simulated.ok && simulated.performed);
        EXPECT_EQ(L"SIMULATION", simulated.message);
        EXPECT_TRUE(test::Exists(temp.Path(L"in\\photo.jpg")));
        // Even the destination folder must not appear in Simulation, although the rule allows
        // creating it.
        EXPECT_FALSE(test::Exists(temp.Path(L"Pictures")));
    }
    {
        test::ScopedAppMode mode(kRunning);
        ActionResult executed = ExecuteImmediately(temp.Path(L"in\\photo.jpg"), rule);
        EXPECT_TRUE(executed.ok && executed.performed) << testing::PrintToString(executed.message);
        EXPECT_EQ("p", test::ReadBytes(temp.Path(L"Pictures\\jpg\\photo.jpg")));

        // A conflict takes the rule's policy.
        ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\photo.jpg"), "q"));
        // The first move emptied the source path, so the file was written again.
        // Pictures\jpg\photo.jpg is now taken, and numbering gives photo (1).jpg.
        executed = ExecuteImmediately(temp.Path(L"in\\photo.jpg"), rule);
        EXPECT_TRUE(executed.ok && executed.performed);
        EXPECT_EQ("q", test::ReadBytes(temp.Path(L"Pictures\\jpg\\photo (1).jpg")));

        // A delete rule with the bin skipped takes that flag along.
        Rule remove;
        remove.actionType = ActionType::Delete;
        remove.skipRecycleBin = true;
        ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\old.tmp"), "t"));
        ActionResult deleted = ExecuteImmediately(temp.Path(L"in\\old.tmp"), remove);
        EXPECT_TRUE(deleted.ok && deleted.performed);
        EXPECT_FALSE(test::Exists(temp.Path(L"in\\old.tmp")));

        // A vanished file is a skip, not a failure to retry.
        ActionResult vanished = ExecuteImmediately(temp.Path(L"in\\nothing.jpg"), rule);
        EXPECT_EQ(ActionOutcome::Skipped, ClassifyActionResult(vanished));
        EXPECT_EQ(L"Source path does not exist: " + temp.Path(L"in\\nothing.jpg"), vanished.message);
    }
}

TEST(ActionDispatchImmediately, UnknownActionTypeFromAHandEditedRule) {
    test::ScopedAppMode mode(kRunning);
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "a"));
    Rule rule;
    // The cast produces a value with no matching action; it must reach dispatch as 5 and not be
    // replaced by a default action.
    rule.actionType = static_cast<ActionType>(5);
    ActionResult result = ExecuteImmediately(temp.Path(L"a.txt"), rule);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(L"Unknown action type: 5", result.message);
}

}  // namespace

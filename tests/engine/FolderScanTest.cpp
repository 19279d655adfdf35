// Manual and startup scans on real folders, with the real scan thread, queue and dispatch. A
// message-only window stands in for the main window (support/TriggerHarness.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "base/AppMessages.h"
#include "base/Localization.h"
#include "engine/ActionQueue.h"
#include "engine/FolderScan.h"
#include "support/TestFiles.h"
#include "support/TriggerHarness.h"

using test::ExtensionIs;
using test::Folder;
using test::MoveRule;
using test::NameIs;
using test::QueuedPaths;
using test::TriggerHarness;

namespace {

// The scan works on its own thread, but its end is handled as a window message, so this pumps
// messages instead of sleeping. Callers assert the result, because summaries and the final state
// mean nothing before the finish message has been handled.
bool WaitForScanEnd(TriggerHarness& harness) {
    return harness.PumpUntil([] { return !IsScanRunning(); });
}

// Compares whole strings, letter case included, so a path must come back spelled as the test built
// it.
bool Contains(const std::vector<std::wstring>& list, const std::wstring& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The paths of the "Manual run matched" lines in the order they were written.
std::vector<std::wstring> MatchedFiles(const TriggerHarness& harness) {
    std::vector<std::wstring> files;
    const std::wstring prefix = L"Manual run matched: file='";
    for (const std::wstring& line : harness.LogLines()) {
        // Searches anywhere in the line, so text in front of the message does not matter.
        size_t at = line.find(prefix);
        if (at == std::wstring::npos)
            continue;
        size_t start = at + prefix.size();
        // The path runs up to the next quote, so file names used with this helper must not contain
        // one. A line holding "file='C:\in\a.txt' rule='r'" yields C:\in\a.txt.
        files.push_back(line.substr(start, line.find(L"'", start) - start));
    }
    return files;
}

}  // namespace

// The twelve rows are two scopes (one folder or all) times finished or aborted times three
// wordings: scheduled, simulated, executed. The simulation flag only changes the text of an
// immediate scan: the row with simulation set and immediate unset still reads "scheduled".
TEST(ScanSummary, WordingCoversEveryOutcome) {
    struct Case {
        bool allFolders, aborted, immediate, simulation;
        int matched, executed;
        const wchar_t* text;
    };
    const Case cases[] = {
        {false, false, false, false, 3, 0, L"Scan complete. 3 file(s) matched and scheduled."},
        {false, false, true, true, 2, 2,
         L"Scan complete. 2 file(s) matched, 2 action(s) simulated immediately."},
        {false, false, true, false, 4, 3,
         L"Scan complete. 4 file(s) matched, 3 action(s) executed immediately."},
        {false, true, false, false, 1, 0, L"Scan aborted. 1 file(s) matched and scheduled before abort."},
        {false, true, true, true, 5, 5,
         L"Scan aborted. 5 file(s) matched, 5 action(s) simulated immediately before abort."},
        {false, true, true, false, 2, 1,
         L"Scan aborted. 2 file(s) matched, 1 action(s) executed immediately before abort."},
        {true, false, false, false, 0, 0, L"All folders scanned. 0 file(s) matched and scheduled."},
        {true, false, true, true, 7, 7,
         L"All folders scanned. 7 file(s) matched, 7 action(s) simulated immediately."},
        {true, false, true, false, 7, 6,
         L"All folders scanned. 7 file(s) matched, 6 action(s) executed immediately."},
        {true, true, false, true, 2, 0,
         L"All-folders scan aborted. 2 file(s) matched and scheduled before abort."},
        {true, true, true, true, 1, 1,
         L"All-folders scan aborted. 1 file(s) matched, 1 action(s) simulated immediately before abort."},
        {true, true, true, false, 1, 0,
         L"All-folders scan aborted. 1 file(s) matched, 0 action(s) executed immediately before abort."},
    };
    for (const Case& c : cases) {
        // The executed count appears only in the immediate wordings and may be lower than the
        // matched count, as in the row with 4 matched and 3 executed.
        EXPECT_EQ(BuildScanSummary(c.allFolders, c.aborted, c.immediate, c.simulation, c.matched, c.executed),
                  c.text);
    }
}

// The folder, its rule and a matching file are all in place, so the stopped mode is the one thing
// that can hold a scan back.
TEST(ScanStart, StoppedModeRefusesEveryKindOfScan) {
    TriggerHarness harness;
    test::TempFolder root;
    test::WriteBytes(root.Path(L"a.pdf"), "x");
    std::wstring folder = root.root;
    Rule rule = MoveRule(folder, L"pdfs", root.Path(L"out"), {ExtensionIs(L"pdf")});
    test::SetModel({Folder(folder)}, {{folder, {rule}}});
    test::SetAppMode(AppMode::Stopped);

    // Each entry point is called separately, since each has to refuse by itself: a folder with
    // given rules, a single rule, all folders, and a folder looked up by path.
    const std::function<void()> starts[] = {
        [&] { StartFolderScan(Folder(folder), {rule}); },
        [&] { StartSingleRuleScan(folder, rule, false); },
        [&] { StartRunAllScan(); },
        [&] { StartFolderScanByPath(folder); },
    };
    for (const auto& start : starts) {
        // Emptied before each start so that the size check below counts one refusal and not the
        // sum of the earlier ones.
        harness.statuses.clear();
        start();
        // Checked before any message is pumped: the refusal must happen inside the start call, not
        // through a scan that begins and then ends.
        EXPECT_FALSE(IsScanRunning());
        // Status texts reach the harness through messages, so they can be read only after pumping.
        harness.Pump();
        ASSERT_EQ(harness.statuses.size(), 1u);
        EXPECT_EQ(harness.statuses[0], Translate(L"status.manual_runs_disabled"));
    }
    EXPECT_TRUE(test::RecordedScanNotices().empty());
    EXPECT_EQ(QueuedActionCount(), 0u);
    // This fragment is common to the manual, single-rule and run-all start lines, so one check
    // covers all three.
    EXPECT_FALSE(harness.HasLog(L"scan started"));
}

// With an empty rule list the start call gives up before taking the scan slot. The user learns of
// it through a recorded notice, and the status list must stay empty even after pumping.
TEST(ScanStart, FolderWithoutRulesShowsTheInformationBoxAndNoStatus) {
    TriggerHarness harness;
    test::TempFolder root;
    StartFolderScan(Folder(root.root), {});
    harness.Pump();
    EXPECT_FALSE(IsScanRunning());
    EXPECT_TRUE(harness.statuses.empty());
    ASSERT_EQ(test::RecordedScanNotices().size(), 1u);
    EXPECT_EQ(test::RecordedScanNotices()[0].key, L"dialog.run_rules.no_rules_current_folder");
    EXPECT_EQ(test::RecordedScanNotices()[0].icon, static_cast<UINT>(MB_ICONINFORMATION));
}

// Follows a queued scan from start to finish. Three of the five files match, and the result is
// compared in four places: the summary, the queue, the log and the status line. The files
// themselves stay where they are.
TEST(FolderScanRun, QueuedModeSchedulesEveryMatchAndTouchesNothing) {
    TriggerHarness harness;
    test::TempFolder root;
    std::wstring folder = root.root;
    for (const wchar_t* name : {L"one.pdf", L"two.PDF", L".dot.pdf", L"keep.txt", L"keep.doc"})
        test::WriteBytes(root.Path(name), "content");
    Rule rule = MoveRule(folder, L"pdf rule", root.Path(L"out"), {ExtensionIs(L"pdf")});
    test::SetModel({Folder(folder)}, {{folder, {rule}}});
    test::SetScanImmediate(false);

    StartFolderScan(Folder(folder), {rule});
    // These two checks do not race with a fast scan: the slot is released when the finish message
    // is handled, and nothing has been pumped since the start.
    EXPECT_TRUE(IsScanRunning());
    EXPECT_EQ(GetRunningScanKind(), ScanKind::Folder);
    ASSERT_TRUE(WaitForScanEnd(harness));

    ASSERT_EQ(harness.summaries.size(), 1u);
    EXPECT_EQ(harness.summaries[0], L"Scan complete. 3 file(s) matched and scheduled.");
    // Finishing must reset the kind and the abort flag along with the running state, or the next
    // scan would inherit them.
    EXPECT_EQ(GetRunningScanKind(), ScanKind::None);
    EXPECT_FALSE(IsScanAbortRequested());
    std::vector<std::wstring> queued = QueuedPaths();
    EXPECT_EQ(queued.size(), 3u);
    EXPECT_TRUE(Contains(queued, root.Path(L"one.pdf")));
    // The rule asks for "pdf" and the file ends in "PDF", so the extension is compared without
    // regard to case, while the queued path keeps the spelling found on disk.
    EXPECT_TRUE(Contains(queued, root.Path(L"two.PDF")));
    // Names starting with a dot are ordinary files to a scan.
    EXPECT_TRUE(Contains(queued, root.Path(L".dot.pdf")));
    EXPECT_TRUE(test::Exists(root.Path(L"one.pdf")));
    // The target folder must not be created merely because an action was queued for it.
    EXPECT_FALSE(test::Exists(root.Path(L"out")));

    EXPECT_EQ(harness.CountLog(L"Manual run matched: file='"), 3);
    EXPECT_TRUE(harness.HasLog(L"Manual run matched: file='" + root.Path(L"one.pdf") + L"' rule='pdf rule'"));
    EXPECT_TRUE(harness.HasLog(L"Manual scan started for folder='" + folder + L"' recursive=0 rules=1"));
    EXPECT_TRUE(harness.HasLog(L"Manual scan finished for folder='" + folder +
                               L"' matches=3 immediateExecuted=0 aborted=false"));
    // The first status is the one sent at the start, so the order counts here and not just the
    // presence of the text.
    ASSERT_FALSE(harness.statuses.empty());
    EXPECT_EQ(harness.statuses[0], Translate(L"status.scan.running_for_folder_prefix") + folder);
}

// An immediate scan acts on a match during the scan instead of queueing it. In simulation mode the
// action counts as executed in both the summary and the log, yet both PDFs stay in place and the
// queue stays empty.
TEST(FolderScanRun, ImmediateSimulationReportsWithoutTouchingFiles) {
    TriggerHarness harness;
    test::TempFolder root;
    std::wstring folder = root.root;
    test::WriteBytes(root.Path(L"a.pdf"), "1");
    test::WriteBytes(root.Path(L"b.pdf"), "2");
    test::WriteBytes(root.Path(L"c.txt"), "3");
    Rule rule = MoveRule(folder, L"pdfs", root.Path(L"out"), {ExtensionIs(L"pdf")});
    test::SetModel({Folder(folder)}, {{folder, {rule}}});
    test::SetAppMode(AppMode::Simulation);
    test::SetScanImmediate(true);

    StartFolderScan(Folder(folder), {rule});
    ASSERT_TRUE(WaitForScanEnd(harness));

    ASSERT_EQ(harness.summaries.size(), 1u);
    EXPECT_EQ(harness.summaries[0], L"Scan complete. 2 file(s) matched, 2 action(s) simulated immediately.");
    // The count guards against a line for c.txt, which no rule matches. The prefix is what
    // separates these lines from those of a real run.
    EXPECT_EQ(harness.CountLog(L"SIMULATION: Immediate action executed: path='"), 2);
    EXPECT_TRUE(
        harness.HasLog(L"SIMULATION: Immediate action executed: path='" + root.Path(L"a.pdf") + L"'"));
    EXPECT_TRUE(harness.HasLog(L"Manual scan finished for folder='" + folder +
                               L"' matches=2 immediateExecuted=2 aborted=false"));
    EXPECT_TRUE(Contains(harness.statuses,
                         Translate(L"status.immediate.simulation_executed_prefix") + root.Path(L"b.pdf")));
    EXPECT_TRUE(test::Exists(root.Path(L"a.pdf")));
    EXPECT_TRUE(test::Exists(root.Path(L"b.pdf")));
    EXPECT_EQ(QueuedActionCount(), 0u);
}

// One scan produces all three results of an immediate action: move.pdf is moved, clash.pdf is
// skipped because its target exists, and broken.bin fails. The two rules match different
// extensions, so their order has no influence on the outcome.
TEST(FolderScanRun, ImmediateRunningReportsExecutedSkippedAndFailed) {
    TriggerHarness harness;
    test::TempFolder root;
    test::TempFolder out;
    std::wstring folder = root.root;
    test::WriteBytes(root.Path(L"move.pdf"), "moved");
    test::WriteBytes(root.Path(L"clash.pdf"), "new");
    test::WriteBytes(out.Path(L"clash.pdf"), "old");
    test::WriteBytes(root.Path(L"broken.bin"), "b");
    Rule broken = MoveRule(folder, L"broken", out.root, {ExtensionIs(L"bin")});
    // A value the action code does not know, which makes the action fail in a predictable way
    // without depending on file permissions or locks.
    broken.actionType = static_cast<ActionType>(7);
    Rule pdfs = MoveRule(folder, L"pdfs", out.root, {ExtensionIs(L"pdf")});
    test::SetModel({Folder(folder)}, {{folder, {broken, pdfs}}});
    test::SetAppMode(AppMode::Running);
    test::SetScanImmediate(true);

    StartFolderScan(Folder(folder), {broken, pdfs});
    ASSERT_TRUE(WaitForScanEnd(harness));

    ASSERT_EQ(harness.summaries.size(), 1u);
    // Skipped and failed actions still count as matched but not as executed, hence 3 and 1.
    EXPECT_EQ(harness.summaries[0], L"Scan complete. 3 file(s) matched, 1 action(s) executed immediately.");
    EXPECT_EQ(test::ReadBytes(out.Path(L"move.pdf")), "moved");
    EXPECT_FALSE(test::Exists(root.Path(L"move.pdf")));
    // The old content proves that the skipped move did not overwrite the file already in the
    // target folder.
    EXPECT_EQ(test::ReadBytes(out.Path(L"clash.pdf")), "old");
    EXPECT_TRUE(harness.HasLog(L"Immediate action executed: path='" + root.Path(L"move.pdf") + L"'"));
    EXPECT_TRUE(harness.HasLog(L"Immediate action skipped: path='" + root.Path(L"clash.pdf") +
                               L"' reason='Target file already exists and conflict policy is ignore: "));
    EXPECT_TRUE(harness.HasLog(L"Immediate action failed: path='" + root.Path(L"broken.bin") +
                               L"' error='Unknown action type: 7'"));
    EXPECT_TRUE(
        Contains(harness.statuses, Translate(L"status.immediate.executed_prefix") + root.Path(L"move.pdf")));
    EXPECT_TRUE(
        Contains(harness.statuses, Translate(L"status.immediate.failed_prefix") + root.Path(L"broken.bin")));
    // The skipped status carries a reason in parentheses after the path. Only the part up to the
    // opening parenthesis is compared, so Contains, which needs the whole text, cannot be used.
    bool skippedStatus = false;
    for (const std::wstring& status : harness.statuses) {
        // Searching backwards from position 0 can only match at the start of the string, so this
        // is a "starts with" test.
        if (status.rfind(Translate(L"status.immediate.skipped_prefix") + root.Path(L"clash.pdf") + L" (",
                         0) == 0)
            skippedStatus = true;
    }
    EXPECT_TRUE(skippedStatus);
    // Failed immediate actions are not retried through the queue.
    EXPECT_EQ(QueuedActionCount(), 0u);
}

// Checks the order of a recursive walk: when a subfolder is met, its content is handled before the
// next entry of the parent. If the top folder lists a, b.txt, c, d.txt, the files come as a\1.txt,
// a\deep\2.txt, b.txt, c\3.txt, d.txt.
TEST(FolderScanRun, RecursiveScanHandlesASubfolderWhereItIsMet) {
    TriggerHarness harness;
    test::TempFolder root;
    std::wstring folder = root.root;
    test::WriteBytes(root.Path(L"a\\1.txt"), "x");
    test::WriteBytes(root.Path(L"a\\deep\\2.txt"), "x");
    test::WriteBytes(root.Path(L"b.txt"), "x");
    test::WriteBytes(root.Path(L"c\\3.txt"), "x");
    test::WriteBytes(root.Path(L"d.txt"), "x");
    Rule rule = MoveRule(folder, L"all", root.Path(L"out"));
    test::SetScanImmediate(false);

    // The order the file system lists the top folder in decides; subfolder content comes in place.
    std::vector<std::wstring> expected;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(root.Path(L"*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // FindFirstFileW has already delivered the first entry, so the body has to run before
    // FindNextFileW is called.
    do {
        std::wstring name = data.cFileName;
        // Only the order of the top folder is taken from the listing. The content of a and c is
        // written out by hand, so files added to those folders above must be added here as well.
        if (name == L"a")
            expected.insert(expected.end(), {root.Path(L"a\\1.txt"), root.Path(L"a\\deep\\2.txt")});
        else if (name == L"c")
            expected.push_back(root.Path(L"c\\3.txt"));
        else if (name != L"." && name != L"..")
            expected.push_back(root.Path(name));
    } while (FindNextFileW(find, &data));
    FindClose(find);

    // The second argument enables the folder and the third makes the scan recursive, which shows
    // up as recursive=1 in the start line.
    StartFolderScan(Folder(folder, true, true), {rule});
    ASSERT_TRUE(WaitForScanEnd(harness));
    EXPECT_EQ(MatchedFiles(harness), expected);
    EXPECT_TRUE(harness.HasLog(L"Manual scan started for folder='" + folder + L"' recursive=1 rules=1"));
}

// The rule has no conditions, so a\1.txt would match if the walk went into the subfolder.
TEST(FolderScanRun, NonRecursiveScanIgnoresSubfolders) {
    TriggerHarness harness;
    test::TempFolder root;
    std::wstring folder = root.root + L"\\";  // a stored trailing separator is not doubled
    test::WriteBytes(root.Path(L"a\\1.txt"), "x");
    test::WriteBytes(root.Path(L"b.txt"), "x");
    Rule rule = MoveRule(folder, L"all", root.Path(L"out"));
    test::SetScanImmediate(false);

    StartFolderScan(Folder(folder, true, false), {rule});
    ASSERT_TRUE(WaitForScanEnd(harness));
    // Subfolders are never tested against rules, even by a rule that matches everything.
    EXPECT_EQ(MatchedFiles(harness), std::vector<std::wstring>{root.Path(L"b.txt")});
}

// All three rules would accept x.pdf. The inactive one is passed over although it stands first,
// and the search ends at the next match, so the catch-all rule behind it gets no turn.
TEST(FolderScanRun, OnlyTheFirstMatchingRuleActs) {
    TriggerHarness harness;
    test::TempFolder root;
    std::wstring folder = root.root;
    test::WriteBytes(root.Path(L"x.pdf"), "x");
    Rule inactive = MoveRule(folder, L"inactive", root.Path(L"never"), {ExtensionIs(L"pdf")});
    inactive.active = false;
    Rule first = MoveRule(folder, L"first", root.Path(L"first"), {ExtensionIs(L"pdf")});
    Rule second = MoveRule(folder, L"second", root.Path(L"second"));
    test::SetScanImmediate(false);

    StartFolderScan(Folder(folder), {inactive, first, second});
    ASSERT_TRUE(WaitForScanEnd(harness));
    ActionQueue queue = CopyActionQueue();
    ASSERT_EQ(queue.size(), 1u);
    // The target tells which rule made the entry, since the source path would be the same for
    // either of them.
    EXPECT_EQ(queue[0].actionTarget, root.Path(L"first"));
    EXPECT_TRUE(harness.HasLog(L"rule='first'"));
    EXPECT_FALSE(harness.HasLog(L"rule='second'"));
    EXPECT_FALSE(harness.HasLog(L"rule='inactive'"));
}

// Folder, rule and recursion flag come straight from the call. No model is set here, so this kind
// of scan must work without looking the folder up.
TEST(FolderScanRun, SingleRuleScanUsesOnlyThatRule) {
    TriggerHarness harness;
    test::TempFolder root;
    std::wstring folder = root.root;
    test::WriteBytes(root.Path(L"sub\\x.txt"), "x");
    test::WriteBytes(root.Path(L"y.pdf"), "x");
    Rule txt = MoveRule(folder, L"texts", root.Path(L"out"), {NameIs(L"*.txt")});
    test::SetScanImmediate(false);

    StartSingleRuleScan(folder, txt, true);
    EXPECT_EQ(GetRunningScanKind(), ScanKind::SingleRule);
    ASSERT_TRUE(WaitForScanEnd(harness));
    ASSERT_EQ(harness.summaries.size(), 1u);
    EXPECT_EQ(harness.summaries[0], L"Scan complete. 1 file(s) matched and scheduled.");
    // The name pattern is tested against a file inside a subfolder, so this also shows that the
    // recursion flag took effect. y.pdf fails the pattern and is not queued.
    EXPECT_EQ(QueuedPaths(), std::vector<std::wstring>{root.Path(L"sub\\x.txt")});
    EXPECT_TRUE(
        harness.HasLog(L"Single-rule scan started for folder='" + folder + L"' recursive=1 rule='texts'"));
    EXPECT_TRUE(harness.HasLog(L"Single-rule scan finished for folder='" + folder +
                               L"' matches=1 immediateExecuted=0 aborted=false"));
    // A single-rule scan reuses the folder status and adds a suffix, so both translated parts have
    // to surround the path.
    ASSERT_FALSE(harness.statuses.empty());
    EXPECT_EQ(harness.statuses[0], Translate(L"status.scan.running_for_folder_prefix") + folder +
                                       Translate(L"status.scan.running_single_rule_suffix"));
}

// Four folders hold the same file, but only two become tasks: one folder is disabled and another
// has an empty rule list. The others are visited in the order of the folder list.
TEST(RunAllScan, VisitsEnabledFoldersWithRulesInListOrder) {
    TriggerHarness harness;
    test::TempFolder first, second, disabled, noRules;
    for (const test::TempFolder* dir : {&first, &second, &disabled, &noRules})
        test::WriteBytes(dir->Path(L"f.pdf"), "x");
    // The rule has no conditions, so each folder that is visited yields exactly one match, and the
    // total of 2 equals the number of folders visited.
    auto rule = [](const std::wstring& folder) { return MoveRule(folder, L"r", folder + L"\\out"); };
    test::SetModel(
        {Folder(first.root), Folder(disabled.root, false), Folder(noRules.root), Folder(second.root)},
        {{first.root, {rule(first.root)}},
         {second.root, {rule(second.root)}},
         {disabled.root, {rule(disabled.root)}},
         {noRules.root, {}}});
    test::SetScanImmediate(false);

    StartRunAllScan();
    EXPECT_EQ(GetRunningScanKind(), ScanKind::RunAll);
    ASSERT_TRUE(WaitForScanEnd(harness));
    ASSERT_EQ(harness.summaries.size(), 1u);
    EXPECT_EQ(harness.summaries[0], L"All folders scanned. 2 file(s) matched and scheduled.");
    // Matched lines are compared as a sequence, so visiting the second folder first would fail
    // even though the total is the same.
    EXPECT_EQ(MatchedFiles(harness),
              (std::vector<std::wstring>{first.Path(L"f.pdf"), second.Path(L"f.pdf")}));
    EXPECT_TRUE(harness.HasLog(L"Run-all scan started. Active folder tasks=2"));
    EXPECT_TRUE(harness.HasLog(L"Run-all scan finished. Matches=2 immediateExecuted=0 aborted=false"));
    ASSERT_FALSE(harness.statuses.empty());
    EXPECT_EQ(harness.statuses[0], Translate(L"status.scan.running_all_folders"));
}

// Two cases that look alike but end differently. With no folders at all the start is refused with
// a status text, while a list without any usable folder gives a real scan with a summary.
TEST(RunAllScan, EmptyFolderListAndNoActiveTasks) {
    TriggerHarness harness;
    StartRunAllScan();
    EXPECT_FALSE(IsScanRunning());
    harness.Pump();
    EXPECT_EQ(harness.statuses, std::vector<std::wstring>{Translate(L"status.scan.no_folders")});

    // Folders exist but none takes part: the scan still runs and finishes with zero matches.
    test::TempFolder root;
    test::SetModel({Folder(root.root, false)}, {});
    // Drops the "no folders" status of the first half before the second start.
    harness.statuses.clear();
    StartRunAllScan();
    ASSERT_TRUE(WaitForScanEnd(harness));
    EXPECT_TRUE(harness.HasLog(L"Run-all scan started. Active folder tasks=0"));
    ASSERT_EQ(harness.summaries.size(), 1u);
    // Neither the mode nor the immediate setting is changed in this test, so the wording reflects
    // the state the harness begins with: simulation, executed immediately.
    EXPECT_EQ(harness.summaries[0],
              L"All folders scanned. 0 file(s) matched, 0 action(s) simulated immediately.");
}

// The hook asks for the abort at the first match. That match is still counted and queued, and then
// the walk ends, so one of six files is scheduled. The abort must end the loop over the folders as
// well as the walk through the current one.
TEST(ScanAbort, AbortAfterTheFirstMatchLeavesLaterFoldersUntouched) {
    TriggerHarness harness;
    test::TempFolder first, second;
    for (const wchar_t* name : {L"1.txt", L"2.txt", L"3.txt"}) {
        test::WriteBytes(first.Path(name), "x");
        test::WriteBytes(second.Path(name), "x");
    }
    test::SetModel({Folder(first.root), Folder(second.root)},
                   {{first.root, {MoveRule(first.root, L"r", L"out")}},
                    {second.root, {MoveRule(second.root, L"r", L"out")}}});
    test::SetScanImmediate(false);
    // The hook is called during the scan, so the abort falls at a known point and does not depend
    // on timing.
    SetScanMatchHookForTesting([](const std::wstring&) { RequestScanAbort(); });

    StartRunAllScan();
    ASSERT_TRUE(WaitForScanEnd(harness));
    ASSERT_EQ(harness.summaries.size(), 1u);
    EXPECT_EQ(harness.summaries[0],
              L"All-folders scan aborted. 1 file(s) matched and scheduled before abort.");
    EXPECT_EQ(QueuedActionCount(), 1u);
    for (const std::wstring& path : QueuedPaths())
        EXPECT_EQ(path.rfind(first.root, 0), 0u) << "the second folder must not be touched";
    EXPECT_TRUE(harness.HasLog(L"Run-all scan finished. Matches=1 immediateExecuted=0 aborted=true"));
    // The request is logged once, and its status is sent once.
    EXPECT_EQ(harness.CountLog(L"Manual scan abort requested by user."), 1);
    EXPECT_EQ(std::count(harness.statuses.begin(), harness.statuses.end(),
                         Translate(L"status.scan.abort_requested")),
              1);
    // The flag is cleared when the scan finishes; left set, it would stop the next scan at once.
    EXPECT_FALSE(IsScanAbortRequested());
}

TEST(ScanAbort, PressedTwiceOrWithoutAScanDoesNothingMore) {
    TriggerHarness harness;
    // Without a running scan the request must not set the flag, or it would wait there for the
    // next scan.
    RequestScanAbort();
    harness.Pump();
    EXPECT_FALSE(IsScanAbortRequested());
    EXPECT_TRUE(harness.statuses.empty());

    test::TempFolder root;
    test::WriteBytes(root.Path(L"a.txt"), "x");
    // A manual-reset event stays signalled once set, so the scan is not held again if the hook is
    // called later.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Holds the scan thread at a match so that the scan cannot finish its work between the two
    // requests. The ten-second limit keeps a failed test from hanging for good.
    SetScanMatchHookForTesting([release](const std::wstring&) { WaitForSingleObject(release, 10000); });
    test::SetScanImmediate(false);
    StartFolderScan(Folder(root.root), {MoveRule(root.root, L"r", L"out")});
    RequestScanAbort();
    RequestScanAbort();
    // Still set for certain at this point, because the finish message that clears it has not been
    // pumped yet.
    EXPECT_TRUE(IsScanAbortRequested());
    SetEvent(release);
    ASSERT_TRUE(WaitForScanEnd(harness));
    // Closed only after the scan has ended, since the hook waits on this handle from the scan
    // thread.
    CloseHandle(release);
    EXPECT_EQ(harness.CountLog(L"Manual scan abort requested by user."), 1);
}

// Holds a folder scan in the middle of a match and tries three other ways to start one. Each must
// be refused with a status, and the held scan must keep its kind and still complete.
TEST(ScanStart, SecondStartWhileRunningIsRefusedAndTheFirstContinues) {
    TriggerHarness harness;
    test::TempFolder root;
    test::WriteBytes(root.Path(L"a.txt"), "x");
    test::WriteBytes(root.Path(L"b.txt"), "x");
    Rule rule = MoveRule(root.root, L"r", L"out");
    test::SetModel({Folder(root.root)}, {{root.root, {rule}}});
    test::SetScanImmediate(false);
    // One event reports that the scan has arrived at a match, the other lets it go on. Both are
    // manual-reset, so the second file passes the hook without a further signal.
    HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetScanMatchHookForTesting([=](const std::wstring&) {
        SetEvent(reached);
        WaitForSingleObject(release, 10000);
    });

    StartFolderScan(Folder(root.root), {rule});
    ASSERT_EQ(WaitForSingleObject(reached, 10000), WAIT_OBJECT_0);
    // Pumping first brings in the status of the first start, which is then cleared. Otherwise it
    // would arrive later and be counted among the three refusals.
    harness.Pump();
    harness.statuses.clear();
    StartRunAllScan();
    StartSingleRuleScan(root.root, rule, false);
    StartFolderScanByPath(root.root);
    harness.Pump();
    EXPECT_EQ(harness.statuses, std::vector<std::wstring>(3, Translate(L"status.scan.already_running")));
    EXPECT_EQ(GetRunningScanKind(), ScanKind::Folder);
    SetEvent(release);
    ASSERT_TRUE(WaitForScanEnd(harness));
    CloseHandle(reached);
    CloseHandle(release);
    ASSERT_EQ(harness.summaries.size(), 1u);
    // Both files are counted, so the refused starts neither ended the first scan nor reset its
    // counters.
    EXPECT_EQ(harness.summaries[0], L"Scan complete. 2 file(s) matched and scheduled.");
}

// Covers the outcomes of a lookup by path: found with rules, found without rules, and not in the
// list. The first is tried with two spellings of the same folder, and the other two differ in the
// notice key and in the icon.
TEST(ScanByPath, FindsTheFolderByKeyOrShowsTheRightBox) {
    test::TempFolder root;
    test::TempFolder bare;
    test::WriteBytes(root.Path(L"a.txt"), "x");
    std::wstring folder = root.root;
    std::wstring upper = folder;
    // Changes ASCII letters only, by the fixed distance of 32 between the cases: 'b' (98) becomes
    // 'B' (66). Other characters in the path stay as they are.
    for (wchar_t& c : upper)
        c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    struct Case {
        std::wstring path;
        bool scans;
        const wchar_t* noticeKey;
        UINT icon;
    };
    const Case cases[] = {
        {folder, true, nullptr, 0},
        {upper + L"\\", true, nullptr, 0},  // another letter case and a trailing separator
        {bare.root, false, L"dialog.run_rules.no_rules_provided_folder", MB_ICONINFORMATION},
        {folder + L"-missing", false, L"dialog.run_rules.folder_not_monitored", MB_ICONWARNING},
    };
    for (const Case& c : cases) {
        // Created anew for each row, because the checks below expect a queue and a notice list
        // that hold the results of this row alone.
        TriggerHarness harness;
        // The folder is disabled: a scan asked for by path does not consult the flag.
        test::SetModel({Folder(bare.root), Folder(folder, false)},
                       {{folder, {MoveRule(folder, L"r", L"out")}}});
        test::SetScanImmediate(false);
        StartFolderScanByPath(c.path);
        // The decision is made inside the call, so it can be read before any message is pumped.
        EXPECT_EQ(IsScanRunning(), c.scans);
        if (c.scans) {
            ASSERT_TRUE(WaitForScanEnd(harness));
            EXPECT_EQ(QueuedPaths(), std::vector<std::wstring>{root.Path(L"a.txt")});
            EXPECT_TRUE(test::RecordedScanNotices().empty());
        } else {
            ASSERT_EQ(test::RecordedScanNotices().size(), 1u);
            EXPECT_EQ(test::RecordedScanNotices()[0].key, c.noticeKey);
            EXPECT_EQ(test::RecordedScanNotices()[0].icon, c.icon);
        }
    }
}

TEST(ScanFinish, LostFinishMessageDoesNotLeaveTheScanSlotTaken) {
    // Without a window to receive MSG_SCAN_FINISHED the scan used to stay "running" for good, and
    // every later start answered "already running".
    TriggerHarness harness;
    test::TempFolder root;
    test::WriteBytes(root.Path(L"a.txt"), "x");
    test::SetScanImmediate(false);
    // With no main window the finish message has nowhere to go, so the scan has to give its slot
    // back without the message handler.
    SetMainWindowHandle(nullptr);
    StartFolderScan(Folder(root.root), {MoveRule(root.root, L"r", L"out")});
    // Polls with a sleep instead of pumping, as no message will announce the end. The time limit
    // turns a slot that stays taken into a failed check instead of an endless loop.
    ULONGLONG end = GetTickCount64() + 15000;
    while (IsScanRunning() && GetTickCount64() < end)
        Sleep(10);
    EXPECT_FALSE(IsScanRunning());
    SetMainWindowHandle(harness.window);
    StartFolderScan(Folder(root.root), {MoveRule(root.root, L"r", L"out")});
    EXPECT_TRUE(IsScanRunning());
    ASSERT_TRUE(WaitForScanEnd(harness));
    // One summary for two scans: the first ran without a window and could not deliver its own.
    ASSERT_EQ(harness.summaries.size(), 1u);
}

// Calls the walk directly on the test's thread, without a start call or the scan slot. The
// counters and the abort flag belong to the caller and are carried from one call to the next, as
// they are in a scan over several folders.
TEST(ScanFolderWalk, UnreadableFoldersAreSkippedSilently) {
    TriggerHarness harness;
    test::TempFolder root;
    std::vector<Rule> rules{MoveRule(root.root, L"r", L"out")};
    ScanCounters counters;
    bool aborted = false;
    // A missing folder counts as nothing to do. It must not set the abort flag, since that would
    // also end the scan of the folders after it.
    ScanFolder(root.Path(L"does-not-exist"), rules, true, false, counters, aborted);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(counters.matched, 0);

    // No rules: nothing is even listed.
    test::WriteBytes(root.Path(L"a.txt"), "x");
    ScanFolder(root.root, {}, true, false, counters, aborted);
    EXPECT_EQ(counters.matched, 0);

    // An already aborted walk stays aborted and does nothing.
    aborted = true;
    // The rule would match a.txt, which exists by now, so a count of zero shows that the flag is
    // checked before any file is handled.
    ScanFolder(root.root, rules, true, false, counters, aborted);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(counters.matched, 0);
    EXPECT_EQ(QueuedActionCount(), 0u);
}

// A finish message may arrive when no summary is waiting. The handler then returns false and
// leaves the caller's text alone, so the caller can tell that there is nothing to show.
TEST(ScanFinish, FinishedHandlerClearsTheStateEvenWithoutText) {
    TriggerHarness harness;
    std::wstring shown = L"untouched";
    EXPECT_FALSE(HandleScanFinishedMessage(&shown));
    EXPECT_EQ(shown, L"untouched");
    EXPECT_FALSE(IsScanRunning());
    EXPECT_EQ(GetRunningScanKind(), ScanKind::None);
}

// A start takes the slot before it creates the thread, so a failed creation has to undo this:
// running state, kind and abort flag go back to idle, the buttons are refreshed again, and a
// second status corrects the first.
TEST(ScanStart, AThreadThatCannotStartGivesTheScanSlotBackAndSaysSo) {
    TriggerHarness harness;
    test::TempFolder root;
    test::WriteBytes(root.Path(L"a.txt"), "x");
    Rule rule = MoveRule(root.root, L"r", L"out");
    test::SetModel({Folder(root.root)}, {{root.root, {rule}}});
    test::SetScanImmediate(false);
    int refreshes = 0;
    // The refresher is a lambda without captures, so it cannot hold the local counter itself. It
    // reaches it through this static pointer, which needs no capture.
    static int* gRefreshCount = nullptr;
    gRefreshCount = &refreshes;
    SetRunButtonsRefresher([] { *gRefreshCount += 1; });

    SetScanThreadFailureForTesting(true);
    StartFolderScan(Folder(root.root), {rule});
    // Switched off right after the one start it is meant for, so that the later run-all scan gets
    // its thread.
    SetScanThreadFailureForTesting(false);
    EXPECT_FALSE(IsScanRunning());
    EXPECT_FALSE(IsScanAbortRequested());
    EXPECT_EQ(GetRunningScanKind(), ScanKind::None);
    // Once for the started state, once for the state given back.
    EXPECT_EQ(refreshes, 2);
    EXPECT_TRUE(harness.HasLog(L"Scan thread could not be started: error="));
    harness.Pump();
    // The running status is sent before the thread is created, so it appears even for a start that
    // fails, followed by the failure text.
    ASSERT_EQ(harness.statuses.size(), 2u);
    EXPECT_EQ(harness.statuses[0], Translate(L"status.scan.running_for_folder_prefix") + root.root);
    EXPECT_EQ(harness.statuses[1], L"The scan could not be started.");

    // The next start works.
    StartRunAllScan();
    EXPECT_TRUE(IsScanRunning());
    ASSERT_TRUE(WaitForScanEnd(harness));
    EXPECT_EQ(QueuedActionCount(), 1u);
    // The static pointer refers to a counter that ends with this test, so the refresher must be
    // removed before a later scan can call it.
    SetRunButtonsRefresher(nullptr);
}

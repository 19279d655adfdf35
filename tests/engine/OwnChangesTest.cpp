// Actions that would feed on themselves: a destination inside the watched folder made the watcher
// report the program's own result as a new arrival, which matched the rule again, for ever:
// "a (1) (1) (1).txt", "a_old_old.txt", "a.txt.zip.zip", "sub\sub\a.txt". Each loop must stay at
// one action, from the watcher and from a scan. A file that a rule hands on to another monitored
// folder, or into another rule's reach, is new there and goes on as the rules there say.

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "actions/OwnChanges.h"
#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"
#include "engine/FolderScan.h"
#include "engine/FolderWatcher.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"
#include "support/TriggerHarness.h"

using test::ExtensionIs;
using test::Folder;
using test::MoveRule;
using test::NameIs;
using test::TriggerHarness;

namespace {

// Scope guard around the action processor. The tests declare it after the harness and the
// temporary folders, so it is destroyed before them, and the processor is stopped even when a
// failed ASSERT leaves the test early.
struct ProcessorRun {
    ProcessorRun() { StartActionProcessor(); }
    ~ProcessorRun() { StopActionProcessor(); }
};

// One rule whose result matches the same rule again. The rule is a function pointer because its
// folder is a temporary one whose path exists only once the test runs.
struct LoopCase {
    const wchar_t* name;
    bool recursive;
    Rule (*rule)(const std::wstring& folder);
    const wchar_t* produced;  // relative to the folder
};

// The target "." is the file's own folder, where the name a.txt is already taken by the file
// itself. Numbering therefore yields "a (1).txt", which still has the extension txt and matches
// again.
Rule NumberedIntoItsOwnFolder(const std::wstring& folder) {
    Rule rule = MoveRule(folder, L"numbered", L".", {ExtensionIs(L"txt")});
    rule.conflictPolicy = ConflictPolicy::AppendNumeration;
    return rule;
}

// a.txt becomes a_old.txt. The extension stays, so the condition holds for the new name as well.
Rule RenamedByTemplate(const std::wstring& folder) {
    return MoveRule(folder, L"template", L"${NAME}_old.${EXTENSION}", {ExtensionIs(L"txt")});
}

// Matches by name, not by extension: a.txt.zip still begins with "a", whereas a condition on txt
// would not match the archive and there would be no loop to test.
Rule ZippedBesideItself(const std::wstring& folder) {
    Rule rule = MoveRule(folder, L"zip", L".", {NameIs(L"a*")});
    rule.actionType = ActionType::MoveToZip;
    return rule;
}

// The result lands one level down, so it comes back to the rule only if subfolders are covered
// too. That is why this case is the recursive one in the table.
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

// The notes outlive a single test, so they are cleared before and after. A tick of 0 means that
// the path has no note.
TEST(OwnChanges, PathsAreComparedAsFolderKeysWithoutTheLongPrefix) {
    ResetOwnChangesForTesting();
    EXPECT_EQ(OwnChangeTick(L"C:\\In\\a.txt"), 0u);
    // Noted with the long prefix and in capitals, then looked up in lower case with forward
    // slashes: both spellings must lead to the same note.
    NoteOwnChange(L"\\\\?\\C:\\In\\A.TXT");
    EXPECT_NE(OwnChangeTick(L"c:/in/a.txt"), 0u);
    EXPECT_EQ(OwnChangeTick(L"C:\\In\\b.txt"), 0u);
    // A folder noted with a trailing backslash must be found without it.
    NoteOwnChange(L"C:\\In\\sub\\");
    EXPECT_NE(OwnChangeTick(L"C:\\In\\sub"), 0u);
    ResetOwnChangesForTesting();
    EXPECT_EQ(OwnChangeTick(L"C:\\In\\a.txt"), 0u);
}

namespace {

struct VerdictCase {
    const wchar_t* name;
    const wchar_t* path;
    int notedBy;      // 0: the running chain below, 1: a put-back file, 2: no running chain, 3: not noted
    int chainLength;  // rules "r0".."rN-1" of folder C:\In in the running chain
    int judgedRule;   // the rule asked about: "r" + number
    bool ignored;
};

const VerdictCase kVerdicts[] = {
    {L"the rule that made the file", L"C:\\In\\a (1).txt", 0, 1, 0, true},
    {L"a rule that handed the file on earlier", L"C:\\In\\a.txt", 0, 2, 0, true},
    {L"another rule", L"C:\\In\\a.txt", 0, 1, 1, false},
    {L"another rule, after the longest chain", L"C:\\In\\a.txt", 0, static_cast<int>(kMaxRuleChain), 99,
     true},
    {L"a temporary beside the final name", L"C:\\In\\a.txt.0badf00d.swtmp", 0, 1, 1, true},
    {L"the second name of a Recycle Bin delete", L"C:\\In\\a.txt.0badf00d.SWKEEP", 0, 1, 1, true},
    {L"a file put back", L"C:\\In\\a.txt", 1, 0, 1, true},
    {L"a result whose rules are not known", L"C:\\In\\a.txt", 2, 0, 1, true},
    {L"a file the program did not touch", L"C:\\In\\a.txt", 3, 0, 1, false},
};

// These rules differ in their description alone, so the cases also depend on RuleIdentity telling
// "r0" from "r1".
Rule NumberedRule(int number) {
    return MoveRule(L"C:\\In", L"r" + std::to_wstring(number), L".");
}

}  // namespace

// Which rules leave a noted path alone, and which rule chain the others continue.
TEST(OwnChanges, OnlyTheRulesThatHandedAFileOnLeaveItAlone) {
    // The paths are only compared, so the test creates no files under C:\In. Each case starts
    // without notes, because several of them use the same path.
    for (const VerdictCase& c : kVerdicts) {
        SCOPED_TRACE(c.name);
        ResetOwnChangesForTesting();
        RuleChain chain;
        for (int i = 0; i < c.chainLength; ++i)
            chain.push_back(RuleIdentity(NumberedRule(i)));
        // Taken before the note, so the note cannot be older. Both may fall on the same tick, so a
        // note with an equal time still has to count.
        const unsigned long long before = GetTickCount64();
        if (c.notedBy == 0) {
            // The running chain lasts only for this block, yet the verdict below must still return
            // it. The note therefore has to hold the chain itself.
            RunningRuleChain running(chain);
            NoteOwnChange(c.path);
        } else if (c.notedBy == 1) {
            NoteOwnNonArrival(c.path);
        } else if (c.notedBy == 2) {
            NoteOwnChange(c.path);
        }
        OwnChangeVerdict verdict = JudgeOwnChange(c.path, NumberedRule(c.judgedRule), before);
        EXPECT_EQ(c.ignored, verdict.ignore);
        // A chain is handed back only for a noted path that the judged rule may act on. With r0
        // noted and r1 asked, the verdict is "not ignored" with chain {r0}; with r0 asked, it is
        // "ignored" with an empty chain.
        EXPECT_EQ(c.ignored || c.notedBy == 3 ? RuleChain{} : chain, verdict.chain);
        // A note made before the time asked about counts for nothing.
        OwnChangeVerdict later = JudgeOwnChange(c.path, NumberedRule(c.judgedRule), GetTickCount64() + 1);
        EXPECT_FALSE(later.ignore);
        EXPECT_TRUE(later.chain.empty());
    }
    ResetOwnChangesForTesting();
}

// Runs the whole path with real threads: the watcher reports a.txt, the forwarded event queues the
// action, the processor executes it, and the watcher then sees the result.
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
        // Waits for the log line as well as the file, since the count of executed actions below is
        // read from the log.
        ASSERT_TRUE(harness.PumpUntil(
            [&] {
                return test::Exists(inbox.Path(c.produced)) && harness.HasLog(L"Action executed: path='");
            },
            30000));
        // An empty queue proves something only after the notifications about the result have been
        // handled, so the watchers are settled first.
        ASSERT_TRUE(harness.SettleWatchers({inbox.root}));
        EXPECT_TRUE(test::QueuedPaths().empty()) << "the result queued no second action";
        EXPECT_EQ(harness.CountLog(L"Action executed: path='"), 1);
        EXPECT_TRUE(test::Exists(inbox.Path(c.produced)));
        EXPECT_FALSE(test::Exists(inbox.Path(L"a.txt")));
        // Shows that the result was noticed and turned down; without this line the test would also
        // pass if the watcher had missed it.
        EXPECT_TRUE(harness.HasLog(L"Change ignored, made by this program's own action"));
        StopWatchers();
    }
}

// Neither watchers nor a processor run here: in immediate mode the scan executes the actions
// itself, so a loop could come only from the scan meeting its own result.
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
        // fetch_add returns the count before the addition, so the first five matches pass and the
        // sixth asks for the abort. A correct scan has just one.
        SetScanMatchHookForTesting([&matches](const std::wstring&) {
            if (matches.fetch_add(1) >= 5)
                RequestScanAbort();
        });
        ASSERT_TRUE(StartFolderScan(Folder(inbox.root, true, c.recursive), {rule}));
        ASSERT_TRUE(harness.PumpUntil([] { return !IsScanRunning(); }, 30000));
        SetScanMatchHookForTesting({});
        ASSERT_EQ(harness.summaries.size(), 1u);
        EXPECT_EQ(harness.summaries[0],
                  L"Scan complete. 1 file(s) matched, 1 action(s) executed immediately.");
        EXPECT_TRUE(test::Exists(inbox.Path(c.produced)));
    }
}

namespace {

// Three monitored folders, in this order; the rules of each come from the case.
struct ChainFolders {
    test::TempFolder a, b, c;
    // The index has the same meaning as ChainCase::resultFolder; every value other than 0 and 1
    // gives c.
    const test::TempFolder& operator[](int i) const { return i == 0 ? a : i == 1 ? b : c; }
};

// The trailing backslash makes the destination a folder to move into. Without it the last part is
// a new name, as in the "${NAME}.doc" rule below.
Rule DocsTo(const std::wstring& folder, const std::wstring& description, const std::wstring& destination) {
    return MoveRule(folder, description, destination + L"\\", {ExtensionIs(L"doc")});
}

// Folder c gets no rules, so the chain ends there after two actions.
std::map<std::wstring, std::vector<Rule>> AToBToC(const ChainFolders& f) {
    return {{f.a.root, {DocsTo(f.a.root, L"a to b", f.b.root)}},
            {f.b.root, {DocsTo(f.b.root, L"b to c", f.c.root)}}};
}

// report.draft becomes report.doc inside a, where only the second rule matches it. That rule is
// not yet in the file's chain, so it may move the file on to c.
std::map<std::wstring, std::vector<Rule>> RenamedThenMovedOn(const ChainFolders& f) {
    Rule renamed = MoveRule(f.a.root, L"drafts become documents", L"${NAME}.doc", {ExtensionIs(L"draft")});
    return {{f.a.root, {renamed, DocsTo(f.a.root, L"a to c", f.c.root)}}};
}

// When the file is back in a, its chain already holds "a to b", so that rule leaves it alone and
// the exchange ends after two actions.
std::map<std::wstring, std::vector<Rule>> AAndBSendToEachOther(const ChainFolders& f) {
    return {{f.a.root, {DocsTo(f.a.root, L"a to b", f.b.root)}},
            {f.b.root, {DocsTo(f.b.root, L"b to a", f.a.root)}}};
}

struct ChainCase {
    const wchar_t* name;
    std::map<std::wstring, std::vector<Rule>> (*rules)(const ChainFolders& folders);
    const wchar_t* dropped;  // written into folder a
    int resultFolder;        // 0 a, 1 b, 2 c
    const wchar_t* result;
    int actions;  // executed in all
};

const ChainCase kChains[] = {
    {L"a rule of a moves into b, whose rule moves on to c", AToBToC, L"report.doc", 2, L"report.doc", 2},
    {L"a rename brings the file into the reach of the folder's next rule", RenamedThenMovedOn,
     L"report.draft", 2, L"report.doc", 2},
    // Each rule acts once on the file it handed on: a to b, b back to a, and there it stays.
    {L"a and b send documents to each other", AAndBSendToEachOther, L"report.doc", 0, L"report.doc", 2},
};

}  // namespace

TEST(OwnChanges, AFileHandedOnIsHandledByTheRulesWhereItArrives) {
    for (const ChainCase& c : kChains) {
        SCOPED_TRACE(c.name);
        TriggerHarness harness;
        harness.forwardWatchEvents = true;
        ChainFolders folders;
        test::SetModel({Folder(folders.a.root), Folder(folders.b.root), Folder(folders.c.root)},
                       c.rules(folders));
        test::SetAppMode(AppMode::Running);
        test::SetActionDelaySeconds(1);
        ProcessorRun processor;
        RestartWatchers(harness.window);
        // All three must be watched before the file is dropped: a move into a folder not yet
        // watched would go unreported and the chain would stop there.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(harness.WaitUntilWatching(folders[i].root));

        ASSERT_TRUE(test::WriteBytes(folders.a.Path(c.dropped), "report"));
        const std::wstring result = folders[c.resultFolder].Path(c.result);
        // The file's existence is not enough: in the a and b case the result has the same path as
        // the dropped file and is there from the start. The wait accepts more actions than
        // expected; the exact count is checked after settling.
        ASSERT_TRUE(harness.PumpUntil(
            [&] { return harness.CountLog(L"Action executed: path='") >= c.actions && test::Exists(result); },
            30000))
            << "executed: " << harness.CountLog(L"Action executed: path='");
        ASSERT_TRUE(harness.SettleWatchers({folders.a.root, folders.b.root, folders.c.root}));
        EXPECT_TRUE(test::QueuedPaths().empty());
        EXPECT_EQ(c.actions, harness.CountLog(L"Action executed: path='"));
        EXPECT_EQ("report", test::ReadBytes(result));
        // No copy may stay behind at an earlier stop. Of the six combinations of folder and name,
        // all but the result's own path must be absent.
        for (int i = 0; i < 3; ++i) {
            for (const wchar_t* name : {L"report.doc", L"report.draft"}) {
                if (folders[i].Path(name) != result) {
                    EXPECT_FALSE(test::Exists(folders[i].Path(name))) << test::Utf8(folders[i].Path(name));
                }
            }
        }
        StopWatchers();
    }
}

// A run over all folders hands a file on just the same, folder after folder, each action once.
TEST(OwnChanges, ARunOverAllFoldersHandsAFileOn) {
    TriggerHarness harness;
    ChainFolders folders;
    ASSERT_TRUE(test::WriteBytes(folders.a.Path(L"report.doc"), "report"));
    // The order matters: a is scanned before b, so the file is already in b when b's turn comes.
    test::SetModel({Folder(folders.a.root), Folder(folders.b.root), Folder(folders.c.root)},
                   AToBToC(folders));
    test::SetAppMode(AppMode::Running);
    test::SetScanImmediate(true);
    ASSERT_TRUE(StartRunAllScan());
    ASSERT_TRUE(harness.PumpUntil([] { return !IsScanRunning(); }, 30000));
    ASSERT_EQ(harness.summaries.size(), 1u);
    // The same document counts twice, once as matched in a and once in b.
    EXPECT_EQ(harness.summaries[0],
              L"All folders scanned. 2 file(s) matched, 2 action(s) executed immediately.");
    EXPECT_EQ("report", test::ReadBytes(folders.c.Path(L"report.doc")));
}

// The folder and rule lists of the real main window: what they show, the check boxes and the
// Recursive cell, every folder and rule command, the run buttons and the File menu's rules files.
// Each test checks the lists, the model, the rules file on disk and the log lines.

#include "ui/FolderRuleLists.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <mutex>

#include "base/AppMessages.h"
#include "base/DataPaths.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "base/StatusLines.h"
#include "core/RulesFile.h"
#include "engine/FolderScan.h"
#include "support/MainWindowHarness.h"
#include "ui/ControlIds.h"
#include "ui/ListCommands.h"
#include "ui/MainWindow.h"
#include "ui/RuleEditor.h"
#include "ui/RuleEditorHandoff.h"

namespace {

using test::MainWindowHarness;
using test::MakeRule;
using test::MessageBoxAnswer;

// Sets the program-wide mode under the settings lock. The tests call this before h.Create(), so
// that the window works out its first button states from the wanted mode: 0 is the stopped mode,
// and with 1 the run buttons can be enabled.
void SetMode(int mode) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().appMode = mode;
}

// Reads part 0 of the status bar. SB_GETTEXTW is given no buffer size, so the text has to stay
// below 512 characters with its terminator.
std::wstring StatusBarText() {
    wchar_t buffer[512] = {};
    SendMessageW(GetStatusBarWindow(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// Cuts each wchar_t down to one char, which is exact for ASCII text only. The paths and names
// compared through it have to be plain ASCII.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// A path as the rules file stores it (backslashes doubled).
std::string Stored(const std::wstring& path) {
    return Narrow(EscapeField(path));
}

// Three real folders A, B, C in a temporary folder; A has two rules, C has one.
struct FolderRuleLists : ::testing::Test {
    // Builds the model but not the window, so that a test can still change the mode, the model or
    // a window class before it calls h.Create(). No rules file is written here; several tests rely
    // on that to prove that a refused or cancelled command saved nothing.
    void SetUp() override {
        test::SetLogLevelForTest(2);
        for (const wchar_t* name : {L"A", L"B", L"C"}) {
            test::MakeFolder(h.state.folder.Path(name));
            paths.push_back(h.state.folder.Path(name));
        }
        // The two flags are enabled and recursive, in that order, so B starts disabled but
        // recursive, while A and C are enabled and not recursive. B is thus the one row with an
        // empty check box and a "Yes" in the Recursive cell.
        FolderEntry b{paths[1], false, true};
        // A's second rule has no name and is inactive, which covers the fallback to the
        // description and an empty check box. C's rule has a name but no description, so its log
        // lines carry description=''.
        test::SetModel({{paths[0], true, false}, b, {paths[2], true, false}},
                       {MakeRule(paths[0], L"Photos", L"Sort photos"),
                        MakeRule(paths[0], L"", L"Old downloads", false), MakeRule(paths[2], L"Logs", L"")});
    }
    HWND Folders() const { return GetFolderListWindow(); }
    HWND Rules() const { return GetRuleListWindow(); }
    std::string File() const { return h.RulesFileText(); }
    // Realtime monitoring is on by default and C stays enabled in every test, so each start of the
    // watchers (creation and every restart) logs one line for C.
    int WatcherRestarts() const { return h.CountLog(L"Watcher started for folder='" + paths[2] + L"'"); }
    // Each match overwrites the one before, so the latest summary wins. Without any summary the
    // result is empty, and a search in it fails the test that asked.
    std::wstring LastWatcherSummary() const {
        std::wstring last;
        for (const std::wstring& line : h.LogLines())
            if (line.find(L"Folder monitoring active watchers=") != std::wstring::npos)
                last = line;
        return last;
    }

    // Googletest builds a new fixture object for each test, so the harness and the paths start
    // afresh. The rule store is global instead and is replaced by SetModel in SetUp.
    MainWindowHarness h;
    std::vector<std::wstring> paths;
};

TEST_F(FolderRuleLists, ListsShowTheModelWithChecksAndTheFirstFolderSelected) {
    h.Create();
    EXPECT_EQ(MainWindowHarness::Column(Folders(), 1), paths);
    EXPECT_EQ(MainWindowHarness::Column(Folders(), 2), (std::vector<std::wstring>{L"No", L"Yes", L"No"}));
    // Column 0 carries the check box and no text, which is why the path is column 1 and the
    // Recursive cell column 2.
    EXPECT_EQ(MainWindowHarness::Column(Folders(), 0), (std::vector<std::wstring>{L"", L"", L""}));
    EXPECT_TRUE(MainWindowHarness::IsChecked(Folders(), 0));
    EXPECT_FALSE(MainWindowHarness::IsChecked(Folders(), 1));
    EXPECT_EQ(MainWindowHarness::SelectedRow(Folders()), 0);
    // An empty name shows the description instead.
    EXPECT_EQ(MainWindowHarness::Column(Rules(), 1),
              (std::vector<std::wstring>{L"Photos", L"Old downloads"}));
    EXPECT_TRUE(MainWindowHarness::IsChecked(Rules(), 0));
    EXPECT_FALSE(MainWindowHarness::IsChecked(Rules(), 1));
    // These commands need just a selected folder, and the first one is selected at the start. Rule
    // commands need a selected rule as well, and none is selected yet, so the next group is
    // disabled; Folder Up joins it because A is already at the top.
    for (int id : {ID_ADD_RULE, ID_CHANGE_FOLDER, ID_COPY_RULE})
        EXPECT_TRUE(h.IsEnabled(id)) << id;
    for (int id : {ID_EDIT_RULE, ID_REMOVE_RULE, ID_RUN_RULE, ID_FOLDER_UP, ID_RULE_UP, ID_RULE_DOWN})
        EXPECT_FALSE(h.IsEnabled(id)) << id;
    EXPECT_TRUE(h.IsEnabled(ID_FOLDER_DOWN));
    EXPECT_FALSE(h.IsEnabled(ID_RUN_ALL_FOLDERS)) << "Stopped mode";
    EXPECT_FALSE(h.IsEnabled(ID_RUN_FOLDER_RULES)) << "Stopped mode";
}

TEST_F(FolderRuleLists, RunButtonsFollowTheModeAndTheSelection) {
    SetMode(1);
    h.Create();
    // The three run buttons have different needs: all folders needs the mode, the folder's rules
    // also need a folder that has rules, and a single rule needs a selected one.
    EXPECT_TRUE(h.IsEnabled(ID_RUN_ALL_FOLDERS));
    EXPECT_TRUE(h.IsEnabled(ID_RUN_FOLDER_RULES));
    EXPECT_FALSE(h.IsEnabled(ID_RUN_RULE));
    // Row 1 is the last of A's two rules, so the rule can move up but not down.
    MainWindowHarness::SelectRow(Rules(), 1);
    h.Pump();
    EXPECT_TRUE(h.IsEnabled(ID_RUN_RULE));
    EXPECT_TRUE(h.IsEnabled(ID_EDIT_RULE));
    EXPECT_TRUE(h.IsEnabled(ID_REMOVE_RULE));
    EXPECT_TRUE(h.IsEnabled(ID_RULE_UP));
    EXPECT_FALSE(h.IsEnabled(ID_RULE_DOWN));
    // Folder B has no rules.
    MainWindowHarness::SelectRow(Folders(), 1);
    h.Pump();
    EXPECT_EQ(MainWindowHarness::RowCount(Rules()), 0);
    EXPECT_FALSE(h.IsEnabled(ID_RUN_FOLDER_RULES));
    EXPECT_FALSE(h.IsEnabled(ID_RUN_RULE));
    // Running all folders does not depend on the selected folder, so it stays enabled although B
    // has nothing to run. B is the middle one of three folders, so both move buttons are enabled
    // too.
    EXPECT_TRUE(h.IsEnabled(ID_RUN_ALL_FOLDERS));
    EXPECT_TRUE(h.IsEnabled(ID_FOLDER_UP));
    EXPECT_TRUE(h.IsEnabled(ID_FOLDER_DOWN));
}

TEST_F(FolderRuleLists, UntickingAFolderDisablesSavesAndLogsOnce) {
    h.Create();
    // Taken after the window exists, because creating it already started the watchers once.
    const int restarts = WatcherRestarts();
    MainWindowHarness::SetChecked(Folders(), 0, false);
    h.Pump();
    EXPECT_FALSE(GetRuleStore().folders[0].enabled);
    // A folder line in the file is enabled|recursive|path. A was 1|0 and becomes 0|0 when its box
    // is cleared.
    EXPECT_NE(File().find("0|0|" + Stored(paths[0])), std::string::npos);
    const std::wstring line = L"Folder updated: path='" + paths[0] + L"' enabled=false";
    EXPECT_EQ(h.CountLog(line), 1);
    EXPECT_EQ(WatcherRestarts(), restarts + 1);
    // A has just been switched off and B was off from the start, which leaves one of the three
    // folders to watch.
    EXPECT_NE(LastWatcherSummary().find(L"watchers=1"), std::wstring::npos) << "only C is watched now";
    // Refilling the list sets every check box again; that is not a user's toggle.
    FillFolderList();
    h.Pump();
    EXPECT_EQ(h.CountLog(line), 1);
    // The shorter text matches a line about any folder, so this also catches a refill that reports
    // a toggle for B or C. It has to run before B is ticked below, which adds a second such line.
    EXPECT_EQ(h.CountLog(L"Folder updated"), 1);
    EXPECT_EQ(WatcherRestarts(), restarts + 1);
    MainWindowHarness::SetChecked(Folders(), 1, true);
    h.Pump();
    EXPECT_TRUE(GetRuleStore().folders[1].enabled);
    EXPECT_EQ(h.CountLog(L"Folder updated: path='" + paths[1] + L"' enabled=true"), 1);
}

TEST_F(FolderRuleLists, UntickingARuleDeactivatesItAndLogsItsDescription) {
    h.Create();
    // Clearing the box needs no selected rule: the list starts with none, and the change goes to
    // the rule of the clicked row.
    MainWindowHarness::SetChecked(Rules(), 0, false);
    h.Pump();
    EXPECT_FALSE((*FindFolderRules(paths[0]))[0].active);
    EXPECT_EQ(h.CountLog(L"Rule updated: folder='" + paths[0] + L"' description='Sort photos' enabled=false"),
              1);
    // A rule line begins active|name|description, so the leading 0 is the cleared check box.
    EXPECT_NE(File().find("0|Photos|Sort photos|"), std::string::npos);
    FillRuleList(paths[0]);
    EXPECT_EQ(h.CountLog(L"Rule updated"), 1);
    // The single start is the one from creating the window, so neither the toggle nor the refill
    // added another.
    EXPECT_EQ(WatcherRestarts(), 1) << "rule changes leave the watchers alone";
}

TEST_F(FolderRuleLists, RecursiveCellAsksBeforeSwitchingOn) {
    h.Create();
    {
        // The answer has to be ready before the click, because the click does not return while the
        // message box is open. Each block has its own answer object, so that the second box is
        // matched by a new one and gets the other reply.
        MessageBoxAnswer answer(Translate(L"dialog.folder.recursive_confirm.title"), IDNO);
        h.ClickCell(Folders(), 2, 2);
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_FALSE(GetRuleStore().folders[2].recursive);
    EXPECT_EQ(MainWindowHarness::Cell(Folders(), 2, 2), L"No");
    // Declining leaves the flag alone, but the click still counts as a selection: the row moves
    // from A to C and the rule list follows it.
    EXPECT_EQ(MainWindowHarness::SelectedRow(Folders()), 2) << "the row becomes selected";
    EXPECT_EQ(MainWindowHarness::Column(Rules(), 1), (std::vector<std::wstring>{L"Logs"}));
    // The text ends at the equals sign, so a line with either value would be counted.
    EXPECT_EQ(h.CountLog(L"Folder updated: path='" + paths[2] + L"' recursive="), 0);

    {
        MessageBoxAnswer answer(Translate(L"dialog.folder.recursive_confirm.title"), IDYES);
        h.ClickCell(Folders(), 2, 2);
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_TRUE(GetRuleStore().folders[2].recursive);
    EXPECT_EQ(MainWindowHarness::Cell(Folders(), 2, 2), L"Yes");
    // C was enabled already, so switching recursion on turns its line from 1|0 into 1|1.
    EXPECT_NE(File().find("1|1|" + Stored(paths[2])), std::string::npos);
    EXPECT_EQ(h.CountLog(L"Folder updated: path='" + paths[2] + L"' recursive=true"), 1);
    // The start at creation logged C as not recursive, so this one line proves that the watchers
    // were restarted with the new flag.
    EXPECT_EQ(h.CountLog(L"Watcher started for folder='" + paths[2] + L"' recursive=1"), 1);
}

TEST_F(FolderRuleLists, RecursiveCellOfARecursiveFolderSwitchesOffWithoutAsking) {
    h.Create();
    // Prepared although no box is expected: should one appear, it gets an answer, and Answered()
    // then reports it instead of the click waiting for a user.
    MessageBoxAnswer answer(Translate(L"dialog.folder.recursive_confirm.title"), IDYES);
    h.ClickCell(Folders(), 1, 2);
    EXPECT_FALSE(answer.Answered());
    EXPECT_FALSE(GetRuleStore().folders[1].recursive);
    EXPECT_EQ(MainWindowHarness::Cell(Folders(), 1, 2), L"No");
    EXPECT_EQ(h.CountLog(L"Folder updated: path='" + paths[1] + L"' recursive=false"), 1);
    // A click on the path cell only selects.
    h.ClickCell(Folders(), 0, 1);
    EXPECT_EQ(MainWindowHarness::SelectedRow(Folders()), 0);
    // Still the one line from switching B off, so the click on A's path cell changed no folder.
    EXPECT_EQ(h.CountLog(L"Folder updated"), 1);
}

TEST_F(FolderRuleLists, FolderUpAndDownReorderAndKeepTheMovedFolderSelected) {
    h.Create();
    const int restarts = WatcherRestarts();
    h.Click(ID_FOLDER_DOWN);
    EXPECT_EQ(MainWindowHarness::Column(Folders(), 1),
              (std::vector<std::wstring>{paths[1], paths[0], paths[2]}));
    EXPECT_EQ(MainWindowHarness::SelectedRow(Folders()), 1);
    EXPECT_EQ(h.CountLog(L"Folder reordered: path='" + paths[0] + L"' moved=down"), 1);
    const std::string file = File();
    // Compares positions in the file. B has no rules and so appears in the folder section alone,
    // and A's first mention is there too, which makes this a check of the folder order.
    EXPECT_LT(file.find(Stored(paths[1])), file.find(Stored(paths[0])));
    h.Click(ID_FOLDER_DOWN);
    EXPECT_EQ(MainWindowHarness::SelectedRow(Folders()), 2);
    EXPECT_FALSE(h.IsEnabled(ID_FOLDER_DOWN)) << "the last folder cannot move down";
    EXPECT_TRUE(h.IsEnabled(ID_FOLDER_UP));
    h.Click(ID_FOLDER_DOWN);  // would do nothing even if clicked
    // Two of the three clicks moved the folder, from row 0 to 1 and from 1 to 2. The third had
    // nowhere to go and must not log either.
    EXPECT_EQ(h.CountLog(L"Folder reordered"), 2);
    h.Click(ID_FOLDER_UP);
    // A went back from row 2 to row 1, so the order is the same as after the first move down.
    EXPECT_EQ(MainWindowHarness::Column(Folders(), 1),
              (std::vector<std::wstring>{paths[1], paths[0], paths[2]}));
    EXPECT_EQ(h.CountLog(L"Folder reordered: path='" + paths[0] + L"' moved=up"), 1);
    EXPECT_EQ(WatcherRestarts(), restarts) << "the order does not change what is watched";
}

TEST_F(FolderRuleLists, RuleUpAndDownReorderWithinTheFolder) {
    h.Create();
    MainWindowHarness::SelectRow(Rules(), 0);
    h.Pump();
    EXPECT_FALSE(h.IsEnabled(ID_RULE_UP)) << "the first rule cannot move up";
    // Photos goes from row 0 to row 1 and the selection goes with it, which is why the click on Up
    // further down moves the same rule back.
    h.Click(ID_RULE_DOWN);
    EXPECT_EQ(MainWindowHarness::Column(Rules(), 1),
              (std::vector<std::wstring>{L"Old downloads", L"Photos"}));
    EXPECT_EQ(MainWindowHarness::SelectedRow(Rules()), 1);
    // Checks the model apart from the list, since the row texts alone would not show that the
    // stored order changed.
    EXPECT_EQ((*FindFolderRules(paths[0]))[1].name, L"Photos");
    EXPECT_EQ(h.CountLog(L"Rule reordered: folder='" + paths[0] + L"' description='Sort photos' moved=down"),
              1);
    const std::string file = File();
    // The nameless rule can be found by its description only, and "Sort photos" is the description
    // of the other, so the two positions give the order of the rule lines.
    EXPECT_LT(file.find("Old downloads"), file.find("Sort photos"));
    h.Click(ID_RULE_UP);
    EXPECT_EQ(MainWindowHarness::Column(Rules(), 1),
              (std::vector<std::wstring>{L"Photos", L"Old downloads"}));
    EXPECT_EQ(h.CountLog(L"moved=up"), 1);
}

TEST_F(FolderRuleLists, AddingAFolderAppendsSelectsAndSaves) {
    h.Create();
    const std::wstring added = h.state.folder.Path(L"D");
    test::MakeFolder(added);
    // Passing the path directly means that no folder picker has to be driven. The checks that
    // follow read row 3, which exists only if this succeeded, hence ASSERT.
    ASSERT_TRUE(AddFolderPath(h.window, added));
    h.Pump();
    EXPECT_EQ(MainWindowHarness::RowCount(Folders()), 4);
    EXPECT_EQ(MainWindowHarness::SelectedRow(Folders()), 3);
    EXPECT_TRUE(MainWindowHarness::IsChecked(Folders(), 3));
    EXPECT_EQ(MainWindowHarness::Cell(Folders(), 3, 2), L"No");
    EXPECT_EQ(MainWindowHarness::RowCount(Rules()), 0);
    EXPECT_EQ(h.CountLog(L"Folder added: path='" + added + L"' recursive=false enabled=true"), 1);
    // A new folder starts enabled and not recursive, which is 1|0 in the file.
    EXPECT_NE(File().find("1|0|" + Stored(added)), std::string::npos);
    EXPECT_TRUE(h.IsEnabled(ID_CHANGE_FOLDER));
    EXPECT_TRUE(h.IsEnabled(ID_ADD_RULE));
    EXPECT_EQ(GetLastBrowsedFolder(), added);
    // Adding a folder has to bring the watchers up to date as well, or the new folder would not be
    // monitored until a later restart.
    EXPECT_EQ(h.CountLog(L"Watcher started for folder='" + added + L"' recursive=0"), 1);
}

TEST_F(FolderRuleLists, AddingAFolderThatDiffersOnlyInCaseOrTrailingSlashIsRefused) {
    h.Create();
    std::wstring upper = paths[1];
    for (wchar_t& c : upper)
        c = towupper(c);
    // Both spellings name B again: the first is in capitals with a trailing backslash, the second
    // has B's own case with a trailing forward slash. The duplicate check has to ignore case and
    // either kind of slash at the end.
    for (const std::wstring& candidate : {upper + L"\\", paths[1] + L"/"}) {
        MessageBoxAnswer answer(Translate(L"dialog.folder.duplicate_title"), IDOK);
        EXPECT_FALSE(AddFolderPath(h.window, candidate));
        EXPECT_TRUE(answer.Answered());
        // Waits until the worker thread is done, so that the text it took from the box is complete
        // before it is compared.
        answer.worker.join();
        EXPECT_EQ(answer.text, Translate(L"dialog.folder.duplicate"));
    }
    EXPECT_EQ(MainWindowHarness::RowCount(Folders()), 3);
    EXPECT_EQ(GetRuleStore().folders.size(), 3u);
    EXPECT_EQ(h.CountLog(L"Folder added"), 0);
}

TEST_F(FolderRuleLists, RemovingTheLastOfThreeFoldersSelectsTheNewLast) {
    // B gets a rule of its own here, so that the rule list shows which folder it belongs to.
    {
        // Added before the window is created, so the lists are filled from a model that already
        // holds it. The model lock guards the store while it is changed.
        std::lock_guard<std::mutex> lock(ModelLock());
        GetRuleStore().rules[paths[1]].push_back(MakeRule(paths[1], L"Only in B"));
    }
    h.Create();
    MainWindowHarness::SelectRow(Folders(), 2);
    h.Pump();
    {
        MessageBoxAnswer answer(Translate(L"dialog.folder.remove_title"), IDOK);
        h.Click(ID_REMOVE_FOLDER);
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(MainWindowHarness::Column(Folders(), 1), (std::vector<std::wstring>{paths[0], paths[1]}));
    // The removed row 2 was the last, so the selection falls back to row 1, the new last one. The
    // rule list must be refilled for B at the same time; otherwise it would still show the rule of
    // the removed folder.
    EXPECT_EQ(MainWindowHarness::SelectedRow(Folders()), 1);
    EXPECT_EQ(MainWindowHarness::Column(Rules(), 1), (std::vector<std::wstring>{L"Only in B"}));
    EXPECT_EQ(h.CountLog(L"Folder removed: path='" + paths[2] + L"' removedRules=1"), 1);
    EXPECT_EQ(FindFolderRules(paths[2]), nullptr);
    // Covers both places where the path could remain, the folder line and the header of its rule
    // section.
    EXPECT_EQ(File().find(Stored(paths[2])), std::string::npos);
    EXPECT_FALSE(h.IsEnabled(ID_EDIT_RULE));
    EXPECT_TRUE(h.IsEnabled(ID_CHANGE_FOLDER));
}

TEST_F(FolderRuleLists, CancellingTheRemovalKeepsEverything) {
    h.Create();
    {
        MessageBoxAnswer answer(Translate(L"dialog.folder.remove_title"), IDCANCEL);
        h.Click(ID_REMOVE_FOLDER);
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(MainWindowHarness::RowCount(Folders()), 3);
    EXPECT_EQ(MainWindowHarness::SelectedRow(Folders()), 0);
    EXPECT_EQ(h.CountLog(L"Folder removed"), 0);
    // No rules file existed before the click, so its absence shows that a cancelled removal does
    // not save.
    EXPECT_FALSE(test::Exists(GetRulesFilePath()));
}

TEST_F(FolderRuleLists, RemovingEveryFolderDisablesTheRuleSide) {
    SetMode(1);
    h.Create();
    // Each round relies on the previous removal having selected another folder. Without that the
    // next click would have nothing to remove, and its box would not appear.
    for (int i = 0; i < 3; ++i) {
        MessageBoxAnswer answer(Translate(L"dialog.folder.remove_title"), IDOK);
        h.Click(ID_REMOVE_FOLDER);
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(MainWindowHarness::RowCount(Folders()), 0);
    EXPECT_TRUE(GetRuleStore().rules.empty());
    for (int id : {ID_ADD_RULE, ID_CHANGE_FOLDER, ID_COPY_RULE, ID_EDIT_RULE, ID_REMOVE_RULE,
                   ID_RUN_ALL_FOLDERS, ID_RUN_RULE, ID_RUN_FOLDER_RULES, ID_FOLDER_UP, ID_FOLDER_DOWN})
        EXPECT_FALSE(h.IsEnabled(id)) << id;
    // Only A had two rules; B logs 0 and C logs 1, so exactly one line matches.
    EXPECT_EQ(h.CountLog(L"removedRules=2"), 1);
}

TEST_F(FolderRuleLists, RemovingTheOnlyRuleOfAFolderDropsItsEntry) {
    SetMode(1);
    h.Create();
    MainWindowHarness::SelectRow(Folders(), 2);
    h.Pump();
    MainWindowHarness::SelectRow(Rules(), 0);
    h.Pump();
    EXPECT_TRUE(h.IsEnabled(ID_RUN_FOLDER_RULES));
    {
        MessageBoxAnswer answer(Translate(L"dialog.rule.remove_title"), IDOK);
        h.Click(ID_REMOVE_RULE);
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(MainWindowHarness::RowCount(Rules()), 0);
    // The map entry itself has to go. An empty vector left under the path would also show no rows,
    // but would still count as an entry.
    EXPECT_EQ(GetRuleStore().rules.count(paths[2]), 0u);
    EXPECT_FALSE(h.IsEnabled(ID_RUN_FOLDER_RULES));
    // The log names the rule by its description, which is empty for C's rule, and not by its name
    // "Logs".
    EXPECT_EQ(h.CountLog(L"Rule removed: folder='" + paths[2] + L"' description=''"), 1);
    EXPECT_EQ(File().find("[Rules:" + Stored(paths[2]) + "]"), std::string::npos);
}

TEST_F(FolderRuleLists, CancellingARuleRemovalKeepsTheRuleSelected) {
    h.Create();
    MainWindowHarness::SelectRow(Rules(), 1);
    h.Pump();
    {
        MessageBoxAnswer answer(Translate(L"dialog.rule.remove_title"), IDCANCEL);
        h.Click(ID_REMOVE_RULE);
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(MainWindowHarness::RowCount(Rules()), 2);
    EXPECT_EQ(MainWindowHarness::SelectedRow(Rules()), 1);
    EXPECT_EQ(h.CountLog(L"Rule removed"), 0);
}

TEST_F(FolderRuleLists, ChangingAFolderMovesItsRulesToTheNewPath) {
    h.Create();
    const std::wstring moved = h.state.folder.Path(L"Moved");
    test::MakeFolder(moved);
    ASSERT_TRUE(ChangeFolderPath(h.window, 0, moved));
    h.Pump();
    EXPECT_EQ(GetRuleStore().folders[0].path, moved);
    // The rules are stored under the folder's path, so a change of path has to move the entry to a
    // new key. Each rule also carries the path in folderPath, and the loop below checks that those
    // copies were updated as well.
    EXPECT_EQ(FindFolderRules(paths[0]), nullptr);
    ASSERT_NE(FindFolderRules(moved), nullptr);
    for (const Rule& rule : *FindFolderRules(moved))
        EXPECT_EQ(rule.folderPath, moved);
    EXPECT_EQ(MainWindowHarness::Cell(Folders(), 0, 1), moved);
    EXPECT_EQ(MainWindowHarness::Column(Rules(), 1),
              (std::vector<std::wstring>{L"Photos", L"Old downloads"}));
    EXPECT_EQ(h.CountLog(L"Folder changed: oldPath='" + paths[0] + L"' newPath='" + moved + L"'"), 1);
    EXPECT_NE(File().find("[Rules:" + Stored(moved) + "]"), std::string::npos);
    // Copying needs the folder only, so it stays enabled. Edit is disabled because refilling the
    // rule list leaves no rule selected.
    EXPECT_TRUE(h.IsEnabled(ID_COPY_RULE));
    EXPECT_FALSE(h.IsEnabled(ID_EDIT_RULE));
}

TEST_F(FolderRuleLists, ChangingAFolderToTheSamePathInOtherCaseDoesNothing) {
    h.Create();
    std::wstring upper = paths[0];
    for (wchar_t& c : upper)
        c = towupper(c);
    // The result is false because this is still A's own path once case and the trailing backslash
    // are ignored. No answer is prepared, as the folder itself must not be reported as a
    // duplicate.
    EXPECT_FALSE(ChangeFolderPath(h.window, 0, upper + L"\\"));
    EXPECT_EQ(GetRuleStore().folders[0].path, paths[0]);
    EXPECT_EQ(h.CountLog(L"Folder changed"), 0);
    EXPECT_FALSE(test::Exists(GetRulesFilePath()));
    // Another folder's path is a duplicate.
    MessageBoxAnswer answer(Translate(L"dialog.folder.duplicate_title"), IDOK);
    EXPECT_FALSE(ChangeFolderPath(h.window, 0, paths[2]));
    EXPECT_TRUE(answer.Answered());
}

// Regression: changing a folder onto a path that still had a hidden section in the rules file
// replaced those rules with the moved ones, losing them from the file.
TEST_F(FolderRuleLists, ChangingOntoAPathWithHiddenRulesKeepsThem) {
    // This path has an entry among the rules but none among the folders, so no row shows it.
    const std::wstring hidden = h.state.folder.Path(L"Hidden");
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        GetRuleStore().rules[hidden].push_back(MakeRule(hidden, L"Kept", L"hidden rule"));
    }
    h.Create();
    ASSERT_TRUE(ChangeFolderPath(h.window, 0, hidden));
    const std::vector<Rule>* rules = FindFolderRules(hidden);
    ASSERT_NE(rules, nullptr);
    // A's two moved rules plus the one that was already stored there. The moved rules come first,
    // so the kept one is at index 2.
    ASSERT_EQ(rules->size(), 3u);
    EXPECT_EQ((*rules)[2].name, L"Kept");
}

// With the rule editor's class taken away, creating the editor fails the way a failed
// CreateWindowExW does in the program.
TEST_F(FolderRuleLists, AddRuleWithoutAnEditorLogsTheFailureAndDiscardsThePendingRule) {
    // UnregisterClassW fails if the class is not registered or a window of it still exists. The
    // test then stops here, because the editor could open and the rest would prove nothing.
    ASSERT_TRUE(UnregisterClassW(kRuleEditorClassName, GetModuleHandleW(nullptr)));
    h.Create();
    h.Click(ID_ADD_RULE);
    const std::wstring prefix = L"Failed to open Add Rule dialog: GetLastError=";
    ASSERT_EQ(h.CountLog(prefix), 1);
    // Reads the number behind the prefix. _wtoi gives 0 when there are no digits, so a value above
    // 0 shows that a real error code was logged.
    for (const std::wstring& line : h.LogLines())
        if (line.find(prefix) != std::wstring::npos)
            EXPECT_GT(_wtoi(line.substr(line.find(prefix) + prefix.size()).c_str()), 0)
                << "the system's code";
    EXPECT_FALSE(GetPendingRuleEdit().rule);
    // If the main window stayed disabled after the failure, the user could no longer reach it, as
    // there is no editor to close.
    EXPECT_TRUE(IsWindowEnabled(h.window));
    MainWindowHarness::SelectRow(Rules(), 0);
    h.Pump();
    h.Click(ID_EDIT_RULE);
    EXPECT_FALSE(GetPendingRuleEdit().rule) << "Edit discards silently";
    // Still the line from the failed Add, so the failed Edit wrote none of its own.
    EXPECT_EQ(h.CountLog(L"Failed to open"), 1);
}

TEST_F(FolderRuleLists, AddRuleWithNoFolderAtAllOnlyLogs) {
    test::SetModel({}, {});
    h.Create();
    // Sent straight to the window, because the Add Rule button is disabled while there is no
    // folder. The handler has to cope with the command by itself.
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_ADD_RULE, BN_CLICKED), 0);
    EXPECT_EQ(h.CountLog(L"Add Rule clicked, but no folder selection is available."), 1);
    EXPECT_FALSE(GetPendingRuleEdit().rule);
}

TEST_F(FolderRuleLists, EditorResultForAddIsAppendedSelectedAndSaved) {
    h.Create();
    MainWindowHarness::SelectRow(Folders(), 1);
    h.Pump();
    // The test plays the editor: it starts the hand-over, fills in the pending rule, and then
    // sends the message that the window gets when the editor closes. The window takes its result
    // from the pending edit, not from the message's parameters.
    BeginAddRule(paths[1]);
    GetPendingRuleEdit().rule->name = L"New";
    GetPendingRuleEdit().rule->description = L"brand new";
    GetPendingRuleEdit().rule->active = true;
    MainWindowHarness::SelectRow(Folders(), 0);  // the user looked elsewhere meanwhile
    h.Pump();
    SendMessageW(h.window, MSG_RULE_EDITOR_CLOSED, 0, 0);
    EXPECT_FALSE(GetPendingRuleEdit().rule);
    // The whole hand-over is reset and not just the rule, so no old index is left for the next
    // edit.
    EXPECT_EQ(GetPendingRuleEdit().editIndex, -1);
    EXPECT_EQ(MainWindowHarness::SelectedRow(Folders()), 1) << "the rule's folder is selected";
    EXPECT_EQ(MainWindowHarness::Column(Rules(), 1), (std::vector<std::wstring>{L"New"}));
    EXPECT_EQ(MainWindowHarness::SelectedRow(Rules()), 0);
    EXPECT_TRUE(h.IsEnabled(ID_EDIT_RULE));
    EXPECT_EQ(h.CountLog(L"Rule added: folder='" + paths[1] + L"' description='brand new'"), 1);
    EXPECT_NE(File().find("1|New|brand new|"), std::string::npos);
}

TEST_F(FolderRuleLists, EditorResultForEditReplacesTheRule) {
    h.Create();
    // Index 1 is the nameless, inactive rule. The pending edit remembers the folder as well as the
    // index, because both are needed to find the rule to replace.
    ASSERT_TRUE(BeginEditRule(paths[0], 1));
    EXPECT_TRUE(GetPendingRuleEdit().isEdit);
    EXPECT_EQ(GetPendingRuleEdit().editFolderPath, paths[0]);
    GetPendingRuleEdit().rule->description = L"Older downloads";
    GetPendingRuleEdit().rule->name = L"Downloads";
    SendMessageW(h.window, MSG_RULE_EDITOR_CLOSED, 0, 0);
    const std::vector<Rule>& rules = *FindFolderRules(paths[0]);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[1].name, L"Downloads");
    EXPECT_EQ(rules[1].folderPath, paths[0]);
    EXPECT_EQ(MainWindowHarness::Column(Rules(), 1), (std::vector<std::wstring>{L"Photos", L"Downloads"}));
    // The log shows the change by description. The new name "Downloads" is seen in the list only.
    EXPECT_EQ(
        h.CountLog(L"Rule edited: folder='" + paths[0] + L"' before='Old downloads' after='Older downloads'"),
        1);
    EXPECT_NE(File().find("Older downloads"), std::string::npos);
    EXPECT_FALSE(GetPendingRuleEdit().rule);
}

TEST_F(FolderRuleLists, EditorClosedWithNothingPendingOnlyReenablesTheButtons) {
    h.Create();
    // Switched off by hand, so that the message has something to undo. A blanket enabling would
    // also turn on Folder Up, which must stay off while the first folder is selected.
    for (int id : {ID_ADD_FOLDER, ID_REMOVE_FOLDER, ID_ADD_RULE})
        EnableMainControl(id, false);
    SendMessageW(h.window, MSG_RULE_EDITOR_CLOSED, 0, 0);
    for (int id : {ID_ADD_FOLDER, ID_REMOVE_FOLDER, ID_ADD_RULE, ID_CHANGE_FOLDER, ID_COPY_RULE})
        EXPECT_TRUE(h.IsEnabled(id)) << id;
    EXPECT_FALSE(h.IsEnabled(ID_FOLDER_UP)) << "corrected for the first folder";
    EXPECT_FALSE(test::Exists(GetRulesFilePath()));
    EXPECT_EQ(GetFocus(), Folders());
}

TEST_F(FolderRuleLists, RunButtonInStoppedModeOnlyPostsTheNotice) {
    SetMode(0);
    h.Create();
    // Sent directly because the button is disabled in this mode. The command handler has to check
    // the mode too, since the state of the button does not stop a message.
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_RUN_ALL_FOLDERS, BN_CLICKED), 0);
    h.Pump();
    EXPECT_FALSE(IsScanRunning());
    EXPECT_NE(StatusBarText().find(Translate(L"status.manual_runs_disabled")), std::wstring::npos);
}

TEST_F(FolderRuleLists, RunFolderRulesTurnsIntoAbortAndAbortsOnce) {
    SetMode(1);
    h.Create();
    // No messages are pumped between this call and PumpUntil below, so even a scan that ends at
    // once still counts as running and the checks in between do not depend on its speed.
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_RUN_FOLDER_RULES, BN_CLICKED), 0);
    // Until the window handles MSG_SCAN_FINISHED the scan counts as running.
    ASSERT_TRUE(IsScanRunning());
    EXPECT_EQ(RunButtonOfScan(GetRunningScanKind()), ID_RUN_FOLDER_RULES);
    EXPECT_EQ(h.Text(ID_RUN_FOLDER_RULES), L"Abort");
    EXPECT_TRUE(h.IsEnabled(ID_RUN_FOLDER_RULES));
    EXPECT_FALSE(h.IsEnabled(ID_RUN_ALL_FOLDERS));
    EXPECT_FALSE(h.IsEnabled(ID_RUN_RULE));
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_RUN_ALL_FOLDERS, BN_CLICKED), 0);
    EXPECT_EQ(h.CountLog(L"Manual scan abort requested by user."), 0) << "another run button is ignored";
    // The same button now stands for Abort. The first click requests it and the second must be
    // ignored, which leaves one log line.
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_RUN_FOLDER_RULES, BN_CLICKED), 0);
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_RUN_FOLDER_RULES, BN_CLICKED), 0);
    EXPECT_EQ(h.CountLog(L"Manual scan abort requested by user."), 1);
    // Pumping is what lets the window handle the finish message; after that the button gets its
    // normal caption and state back.
    ASSERT_TRUE(h.PumpUntil([] { return !IsScanRunning(); }));
    std::wstring caption = h.Text(ID_RUN_FOLDER_RULES);
    // The caption is split over two lines on the button, so "Run\nall" is turned into "Run all"
    // before comparing.
    std::replace(caption.begin(), caption.end(), L'\n', L' ');
    EXPECT_EQ(caption, L"Run all");
    EXPECT_TRUE(h.IsEnabled(ID_RUN_ALL_FOLDERS));
    EXPECT_TRUE(h.IsEnabled(ID_RUN_FOLDER_RULES));
}

TEST_F(FolderRuleLists, SavingToAChosenFileWritesTheModel) {
    h.Create();
    const std::wstring target = h.state.folder.Path(L"export\\copy.rlz");
    test::MakeFolder(h.state.folder.Path(L"export"));
    ASSERT_TRUE(SaveRulesToChosenFile(h.window, target));
    // The folder is remembered without the file name, so copy.rlz is not part of it.
    EXPECT_EQ(GetLastRulesFileFolder(), h.state.folder.Path(L"export"));
    const std::string saved = test::ReadBytes(target);
    EXPECT_NE(saved.find("[Rules:" + Stored(paths[0]) + "]"), std::string::npos);
    EXPECT_NE(StatusBarText().find(Translate(L"status.rules.saved_to_file")), std::wstring::npos);

    MessageBoxAnswer answer(Translate(L"app.title"), IDOK);
    // The folder "missing" was not created, so the file cannot be written there and the error box
    // appears.
    EXPECT_FALSE(SaveRulesToChosenFile(h.window, h.state.folder.Path(L"missing\\x.rlz")));
    EXPECT_TRUE(answer.Answered());
    answer.worker.join();
    EXPECT_EQ(answer.text, Translate(L"dialog.file.save_failed"));
}

TEST_F(FolderRuleLists, LoadingAChosenFileReplacesTheModelAndBecomesTheRulesFile) {
    SetMode(1);
    h.Create();
    const std::wstring other = h.state.folder.Path(L"Other");
    const std::wstring source = h.state.folder.Path(L"import.rlz");
    // A small rules file with one enabled, non-recursive folder and one active rule named
    // "Imported". The path in the section header has to be escaped just like the one in the folder
    // line, as it ties the rule to its folder.
    const std::string text = "# Sortwell version=1.0\r\n[Folders]\r\n1|0|" + Stored(other) +
                             "\r\n\r\n[Rules:" + Stored(other) +
                             "]\r\n1|Imported||2||0|0|0|0|0|0|0|0\r\n\r\n";
    ASSERT_TRUE(test::WriteBytes(source, text));
    ASSERT_TRUE(LoadRulesFromChosenFile(h.window, source));
    h.Pump();
    EXPECT_EQ(MainWindowHarness::Column(Folders(), 1), (std::vector<std::wstring>{other}));
    EXPECT_EQ(MainWindowHarness::SelectedRow(Folders()), 0);
    EXPECT_EQ(MainWindowHarness::Column(Rules(), 1), (std::vector<std::wstring>{L"Imported"}));
    EXPECT_NE(File().find("Imported"), std::string::npos) << "the program's own rules file follows";
    // A's path must be gone from the program's own file, which shows that the loaded model
    // replaced the old one and was not merged into it.
    EXPECT_EQ(File().find(Stored(paths[0])), std::string::npos);
    EXPECT_TRUE(h.IsEnabled(ID_RUN_ALL_FOLDERS));
    EXPECT_TRUE(h.IsEnabled(ID_RUN_FOLDER_RULES));
    EXPECT_FALSE(h.IsEnabled(ID_EDIT_RULE));
    EXPECT_NE(StatusBarText().find(Translate(L"status.rules.loaded_from_file")), std::wstring::npos);
}

TEST_F(FolderRuleLists, AFailedLoadShowsTheErrorAndChangesNothing) {
    h.Create();
    MessageBoxAnswer answer(Translate(L"app.title"), IDOK);
    EXPECT_FALSE(LoadRulesFromChosenFile(h.window, h.state.folder.Path(L"no-such.rlz")));
    EXPECT_TRUE(answer.Answered());
    answer.worker.join();
    EXPECT_EQ(answer.text, Translate(L"dialog.file.load_failed"));
    EXPECT_EQ(MainWindowHarness::RowCount(Folders()), 3);
    // The failed load must leave the store alone as well as the list, so both are counted.
    EXPECT_EQ(GetRuleStore().folders.size(), 3u);
}

TEST_F(FolderRuleLists, LoadFromFileAsksBeforeReplacingAnExistingModel) {
    h.Create();
    MessageBoxAnswer answer(Translate(L"app.title"), IDNO);
    // Answering No ends the command before the open dialog, so no second answer is needed here.
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_MENU_FILE_LOAD, 0), 0);
    EXPECT_TRUE(answer.Answered());
    answer.worker.join();
    EXPECT_EQ(answer.text, Translate(L"dialog.file.load_replace_confirm"));
    EXPECT_EQ(GetRuleStore().folders.size(), 3u);
}

TEST_F(FolderRuleLists, LoadFromFileWithNothingToReplaceGoesStraightToTheOpenDialog) {
    test::SetModel({}, {});
    h.Create();
    // Both answers are prepared before the command, which does not return while a dialog is open.
    // This one watches for the replace question, which must not come when the model is empty.
    MessageBoxAnswer question(Translate(L"app.title"), IDNO, 3000);
    // The system's open dialog, cancelled as a user would.
    MessageBoxAnswer open(L"Open", IDCANCEL);
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_MENU_FILE_LOAD, 0), 0);
    EXPECT_TRUE(open.Answered());
    EXPECT_FALSE(question.Answered());
    EXPECT_TRUE(GetRuleStore().folders.empty());
    EXPECT_FALSE(test::Exists(GetRulesFilePath()));
}

}  // namespace

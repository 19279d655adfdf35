/*
 * Checks the rules that decide which list buttons are enabled, what a click on a run button does,
 * and how a description and a path are shortened. Plain values go in and results are compared,
 * mostly through tables, so no window is needed. The button tests pass a set of facts to one
 * function and read back a set of states, in which a running scan turns its own button into the
 * abort button.
 */
#include "ui/ListCommands.h"

#include <gtest/gtest.h>

namespace {

// Indexes start at 0 and -1 means no selection. With 3 entries, 0 can only move down, 2 only up,
// and 3 is out of range, so neither. A false first argument disables both rule buttons whatever
// the selection.
TEST(ListButtons, MoveButtonsFollowTheSelection) {
    struct Case {
        int selected, count;
        bool up, down;
    } cases[] = {{-1, 3, false, false}, {0, 3, false, true},  {1, 3, true, true},
                 {2, 3, true, false},   {0, 1, false, false}, {3, 3, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(FolderUpEnabled(c.selected, c.count), c.up) << c.selected << "/" << c.count;
        EXPECT_EQ(FolderDownEnabled(c.selected, c.count), c.down) << c.selected << "/" << c.count;
        EXPECT_EQ(RuleUpEnabled(true, c.selected, c.count), c.up) << c.selected << "/" << c.count;
        EXPECT_EQ(RuleDownEnabled(true, c.selected, c.count), c.down) << c.selected << "/" << c.count;
        EXPECT_FALSE(RuleUpEnabled(false, c.selected, c.count));
        EXPECT_FALSE(RuleDownEnabled(false, c.selected, c.count));
    }
}

TEST(ListButtons, RunButtonsWithoutAScan) {
    struct Case {
        const char* name;
        // Filled by position, so reordering the members of ListButtonFacts would silently change
        // what each row means.
        ListButtonFacts facts;
        bool runAll, runFolder, runRule;
    } cases[] = {
        {"stopped disables all", {2, 0, 3, 1, true, true, false, 0}, false, false, false},
        {"no folder", {0, -1, 0, -1, false, false, false, 0}, false, false, false},
        {"folder without rules, another with", {2, 0, 0, -1, true, false, false, 0}, true, false, false},
        {"folder with rules, none selected", {2, 1, 2, -1, true, false, false, 0}, true, true, false},
        {"rule selected", {2, 1, 2, 0, true, false, false, 0}, true, true, true},
        {"selection out of range", {2, 5, 2, 0, true, false, false, 0}, true, false, false},
    };
    for (const Case& c : cases) {
        const ListButtonStates s = DecideListButtonStates(c.facts);
        EXPECT_EQ(s.runAllFolders, c.runAll) << c.name;
        EXPECT_EQ(s.runFolderRules, c.runFolder) << c.name;
        EXPECT_EQ(s.runRule, c.runRule) << c.name;
        EXPECT_EQ(s.abortButton, 0) << c.name;
    }
}

TEST(ListButtons, WhileAScanRunsOnlyItsOwnButtonIsUsableAsAbort) {
    // Each comparison also proves the other two buttons disabled: source 13 must leave only
    // runFolderRules usable.
    for (int source : {11, 12, 13}) {
        ListButtonFacts facts{3, 1, 2, 0, true, false, true, source};
        const ListButtonStates s = DecideListButtonStates(facts);
        EXPECT_EQ(s.abortButton, source);
        EXPECT_EQ(s.runAllFolders, source == 11);
        EXPECT_EQ(s.runRule, source == 12);
        EXPECT_EQ(s.runFolderRules, source == 13);
    }
}

TEST(ListButtons, FolderAndRuleCommandsNeedAValidSelection) {
    ListButtonFacts none{2, -1, 0, -1, true, false, false, 0};
    ListButtonStates s = DecideListButtonStates(none);
    EXPECT_FALSE(s.addRule);
    EXPECT_FALSE(s.changeFolder);
    EXPECT_FALSE(s.copyRule);
    EXPECT_FALSE(s.editRule);

    ListButtonFacts folder{2, 0, 2, -1, true, false, false, 0};
    s = DecideListButtonStates(folder);
    EXPECT_TRUE(s.addRule);
    EXPECT_TRUE(s.changeFolder);
    EXPECT_TRUE(s.copyRule);
    EXPECT_FALSE(s.editRule);
    EXPECT_FALSE(s.removeRule);

    // The second of two rules is the last one, so it can move up but not down.
    folder.selectedRule = 1;
    s = DecideListButtonStates(folder);
    EXPECT_TRUE(s.editRule);
    EXPECT_TRUE(s.removeRule);
    EXPECT_TRUE(s.ruleUp);
    EXPECT_FALSE(s.ruleDown);
}

TEST(RunClick, DecidesBetweenAbortIgnoreNoticeAndStart) {
    // During a scan the clicked id is compared with the scan's source: 13 against 13 aborts, 11
    // against 13 is ignored. The last flag decides between notice and start only when no scan
    // runs.
    EXPECT_EQ(DecideRunClick(13, true, 13, false), RunClick::Abort);
    EXPECT_EQ(DecideRunClick(11, true, 13, false), RunClick::Ignore);
    EXPECT_EQ(DecideRunClick(11, true, 11, true), RunClick::Abort) << "abort works in any mode";
    EXPECT_EQ(DecideRunClick(12, false, 0, true), RunClick::StoppedNotice);
    EXPECT_EQ(DecideRunClick(12, false, 0, false), RunClick::Start);
}

TEST(DescriptionPreview, TrimsCutsAndParenthesises) {
    // Ten characters over the limit: 50 are kept and dots added, while exactly 50 stay uncut. Text
    // that trims to nothing gives an empty preview, without parentheses.
    const std::wstring sixty(60, L'x');
    struct Case {
        std::wstring description, preview;
    } cases[] = {
        {L"", L""},
        {L" \t\r\n ", L""},
        {L"Sort photos", L"(Sort photos)"},
        {L"  padded\r\n", L"(padded)"},
        {L"line one\nline two", L"(line one\nline two)"},
        {std::wstring(50, L'y'), L"(" + std::wstring(50, L'y') + L")"},
        {sixty, L"(" + std::wstring(50, L'x') + L"...)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescriptionPreview(c.description), c.preview) << c.description.size();
}

// Both slash kinds count and the separator itself is dropped. A path with no separator and one
// with only a leading separator both give an empty result, so callers cannot tell them apart.
TEST(FolderPartOf, TakesTheTextBeforeTheLastSeparator) {
    EXPECT_EQ(FolderPartOf(L"C:\\rules\\my.rlz"), L"C:\\rules");
    EXPECT_EQ(FolderPartOf(L"C:/rules/sub/my.rlz"), L"C:/rules/sub");
    EXPECT_EQ(FolderPartOf(L"my.rlz"), L"");
    EXPECT_EQ(FolderPartOf(L"\\my.rlz"), L"");
}

}  // namespace

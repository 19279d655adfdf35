// The rule editor as a user drives it: the real main window opens it from Add Rule and Edit Rule,
// the test types, picks, clicks and answers message boxes, and checks the rules file on disk, the
// model and what the editor shows.

#include "ui/RuleEditor.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <mutex>

#include "base/DataPaths.h"
#include "base/Settings.h"
#include "core/ExtensionLists.h"
#include "core/RuleMatching.h"
#include "base/StateSaves.h"
#include "core/RulesFile.h"
#include "engine/FolderScan.h"
#include "support/MainWindowHarness.h"
#include "ui/ControlIds.h"
#include "ui/FolderRuleLists.h"
#include "ui/MainWindow.h"
#include "ui/RuleEditorConditions.h"
#include "ui/RuleEditorHandoff.h"
#include "ui/RuleEditorIds.h"
#include "ui/RuleEditorLayout.h"
#include "ui/RuleValidation.h"

namespace {

using test::MainWindowHarness;
using test::MessageBoxAnswer;

// Converts each character by itself, which is right for ASCII text. The paths compared with the
// rules file therefore have to be plain ASCII.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

std::string Stored(const std::wstring& path) {
    return Narrow(EscapeField(path));
}

// Reads up to 1023 characters. A control that does not exist gives an empty text, so tests check a
// handle itself where its absence matters.
std::wstring TextOf(HWND control) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(control, buffer, 1024);
    return buffer;
}

// Converts the screen rectangle into the parent's client coordinates, treating the RECT as two
// points, and then into position and size. This is the form the layout code computes, so the two
// can be compared directly.
LayoutRect ClientRectOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return LayoutRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Each test starts from one watched folder with one rule, Photos, and opens the editor through the
// main window's own buttons. The helpers act on the editor member, which OpenAdd or OpenEdit must
// have set.
struct RuleEditorWindow : ::testing::Test {
    void SetUp() override {
        test::SetLogLevelForTest(2);
        RegisterRuleEditorClass(GetModuleHandleW(nullptr));
        folder = h.state.folder.Path(L"Inbox");
        destination = h.state.folder.Path(L"Sorted");
        test::MakeFolder(folder);
        test::MakeFolder(destination);
        // MakeRule gives a Delete rule without conditions. Tests that edit it therefore need no
        // destination, and its line in the rules file ends with a condition count of 0.
        test::SetModel({{folder, true, false}}, {test::MakeRule(folder, L"Photos", L"Sort photos")});
    }
    // The handle is not cleared when a test closes the editor, hence the IsWindow check. What is
    // left after a failed test is destroyed before the harness goes.
    void TearDown() override {
        if (editor && IsWindow(editor))
            DestroyWindow(editor);
        h.Pump();
    }

    // Creates the main window as well, so a test that opens a second editor in the same window
    // clicks Add Rule itself instead of calling this again.
    HWND OpenAdd() {
        h.Create();
        h.Click(ID_ADD_RULE);
        editor = GetRuleEditorWindow();
        h.Pump();
        return editor;
    }
    // The rule must already be in the model, since creating the main window fills the list from
    // which the row is selected.
    HWND OpenEdit(int row) {
        h.Create();
        MainWindowHarness::SelectRow(GetRuleListWindow(), row);
        h.Pump();
        h.Click(ID_EDIT_RULE);
        editor = GetRuleEditorWindow();
        h.Pump();
        return editor;
    }
    HWND C(int id) const { return GetDlgItem(editor, id); }
    // Looks the control up anew each time. Removing a row renumbers the ones after it and a new
    // kind brings other controls, so a kept handle may stand for another row or for nothing. The
    // result is null for a slot the row's kind does not have.
    HWND R(int row, RowSlot slot) const { return GetDlgItem(editor, RowControlId(row, slot)); }
    // Replaces the whole text. The edit control reports the change to the editor as it does for
    // typing, which is how marks on invalid fields are cleared.
    void Type(HWND edit, const std::wstring& text) {
        SetWindowTextW(edit, text.c_str());
        h.Pump();
    }
    // CB_SETCURSEL tells the parent nothing, so the notification that a user's choice would cause
    // is sent afterwards. Without it the editor would show the new choice but not act on it.
    void Choose(HWND combo, int index) {
        SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
        SendMessageW(editor, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        h.Pump();
    }
    // Finds the entry by the kind stored with it, not by its position, so the order of the list
    // may change. The row gets fresh controls of the new kind; look them up again afterwards.
    void ChooseKind(int row, ConditionKind kind) {
        HWND combo = R(row, RowSlot::Kind);
        const int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            if (ConditionKind(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0)) == kind)
                return Choose(combo, i);
        ADD_FAILURE() << "kind not offered";
    }
    // The notification goes to the editor and the button itself is not clicked. A check box
    // therefore changes only because the editor's handler changes it.
    void Press(HWND button) {
        SendMessageW(editor, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        h.Pump();
    }
    bool Checked(int id) const { return SendMessageW(C(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    int Selection(HWND combo) const { return int(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
    // The frame is included, so the value is compared with other outer heights or with
    // kEditorHeight, not with client coordinates.
    int OuterHeight() const {
        RECT r{};
        GetWindowRect(editor, &r);
        return r.bottom - r.top;
    }
    // The lines of the folder's section in the rules file on disk.
    std::vector<std::string> Section() const {
        std::vector<std::string> lines = test::SplitCrLf(h.RulesFileText());
        std::vector<std::string> section;
        bool inside = false;
        for (const std::string& line : lines) {
            if (!line.empty() && line[0] == '[') {
                // Each heading decides anew whether the lines after it belong to the folder, so
                // the next heading ends the section. Condition lines are indented by two spaces,
                // so a pattern that begins with a bracket is not taken for a heading.
                inside = line == "[Rules:" + Stored(folder) + "]";
                continue;
            }
            if (inside && !line.empty())
                section.push_back(line);
        }
        return section;
    }
    // Returns a copy, so that rules read before the file is loaded again can be compared with
    // those read after it. A folder without an entry gives an empty list.
    std::vector<Rule> ModelRules() const {
        const std::vector<Rule>* rules = FindFolderRules(folder);
        return rules ? *rules : std::vector<Rule>{};
    }

    MainWindowHarness h;
    std::wstring folder;
    std::wstring destination;
    HWND editor = nullptr;
};

TEST_F(RuleEditorWindow, AddsARuleWithOneConditionOfEachKindAndSavesEveryField) {
    ASSERT_TRUE(OpenAdd());
    EXPECT_FALSE(IsWindowEnabled(h.window)) << "the main window waits for the editor";
    EXPECT_EQ(TextOf(C(kEditorFolderPath)), folder);
    // Test processes share one desktop: only the active editor can be asked where its focus is.
    if (GetForegroundWindow() == editor) {
        EXPECT_EQ(GetFocus(), C(kEditorName));
    }
    // The choices a new rule starts from.
    EXPECT_TRUE(Checked(kEditorExcludeReadOnly) && Checked(kEditorExcludeHidden) && Checked(kEditorExcludeSystem));
    EXPECT_EQ(Selection(C(kEditorTrigger)), 0);
    EXPECT_EQ(Selection(C(kEditorAction)), 0);
    EXPECT_EQ(Selection(C(kEditorConflict)), 0);
    EXPECT_EQ(TextOf(R(0, RowSlot::Text)), L"*.*");
    EXPECT_FALSE(IsWindowEnabled(R(0, RowSlot::Remove))) << "a single row cannot be removed";
    // The placeholder is real text in the field, so the text alone could not tell it from a
    // destination typed by the user. The view's flag does.
    EXPECT_TRUE(GetRuleEditorView(editor).placeholderShown);
    EXPECT_EQ(TextOf(C(kEditorDestination)), kDestinationPlaceholder);

    Type(C(kEditorName), L"Sort everything");
    Type(C(kEditorDescription), L"  All kinds  ");
    // The box starts ticked, so this press clears it. The saved line shows 1, 0, 1 for read-only,
    // hidden and system.
    Press(C(kEditorExcludeHidden));
    Choose(C(kEditorTrigger), 1);
    Choose(R(0, RowSlot::First), 1);
    EXPECT_EQ(TextOf(R(0, RowSlot::Text)), L".*") << "a new row follows the match type";
    Type(R(0, RowSlot::Text), L"^IMG_.*$");

    const int height = OuterHeight();
    for (int i = 0; i < 4; ++i)
        Press(C(kEditorAddCondition));
    // Each row beyond the first adds 25 pixels, so four presses add 100.
    EXPECT_EQ(OuterHeight(), height + 100);
    EXPECT_TRUE(IsWindowEnabled(R(0, RowSlot::Remove)));
    ChooseKind(1, ConditionKind::Extension);
    Type(R(1, RowSlot::Text), L"jpg, png");
    ChooseKind(2, ConditionKind::Date);
    EXPECT_EQ(Selection(R(2, RowSlot::Second)), 2) << "older than";
    EXPECT_EQ(TextOf(R(2, RowSlot::Number)), L"1");
    EXPECT_EQ(Selection(R(2, RowSlot::TimeUnit)), 3) << "days";
    // Only the first list is changed; the comparison stays at older than and the unit at days. The
    // saved line then reads 1|1|2|0|3|30: date kind, first choice 1, comparison 2, no size unit,
    // unit 3, value 30.
    Choose(R(2, RowSlot::First), 1);
    Type(R(2, RowSlot::Number), L"30");
    ChooseKind(3, ConditionKind::Size);
    EXPECT_EQ(TextOf(R(3, RowSlot::Number)), L"1");
    EXPECT_EQ(Selection(R(3, RowSlot::SizeUnit)), 2) << "MB";
    Type(R(3, RowSlot::Number), L"5");
    ChooseKind(4, ConditionKind::Contains);
    EXPECT_EQ(TextOf(R(4, RowSlot::Text)), L"");
    Choose(R(4, RowSlot::First), 2);
    Choose(R(4, RowSlot::Second), 1);
    EXPECT_EQ(TextOf(R(4, RowSlot::Text)), L"00") << "hex mode starts from one byte";
    Type(R(4, RowSlot::Text), L"4A4B");

    // The field has to be entered before it is typed into, as a user would do, because entering it
    // is what removes the placeholder.
    SetFocus(C(kEditorDestination));
    h.Pump();
    EXPECT_EQ(TextOf(C(kEditorDestination)), L"") << "the placeholder goes when the field is entered";
    Type(C(kEditorDestination), destination + L"\\");
    Choose(C(kEditorConflict), 2);
    Press(C(kEditorCreateDestination));
    Press(C(kEditorOk));

    EXPECT_FALSE(IsWindow(editor));
    EXPECT_TRUE(IsWindowEnabled(h.window));
    EXPECT_EQ(GetRuleEditorWindow(), nullptr);
    const std::vector<std::string> section = Section();
    // Seven lines: the rule that was there, the new rule and its five conditions.
    ASSERT_EQ(section.size(), 7u) << h.RulesFileText();
    EXPECT_EQ(section[0], "1|Photos|Sort photos|2||0|0|0|0|0|0|0|0");
    // The fields after the destination are skip recycle bin 0, conflict 2, create destination 1,
    // the three exclusions 1, 0 and 1, trigger 1 and five conditions. The description lost the
    // spaces around it.
    EXPECT_EQ(section[1], "1|Sort everything|All kinds|0|" + Stored(destination + L"\\") + "|0|2|1|1|0|1|1|5");
    // A condition line holds the kind, two choices, the size unit, the time unit and the value.
    // Units that a kind does not use are written as 0 here.
    EXPECT_EQ(section[2], "  0|1|0|0|0|^IMG_.*$");
    EXPECT_EQ(section[3], "  4|0|0|0|0|jpg, png");
    EXPECT_EQ(section[4], "  1|1|2|0|3|30");
    EXPECT_EQ(section[5], "  2|0|0|2|0|5");
    EXPECT_EQ(section[6], "  3|2|1|0|0|4A4B");
    EXPECT_EQ(h.CountLog(L"Rule added: folder='" + folder + L"' description='All kinds'"), 1);
    EXPECT_EQ(MainWindowHarness::Column(GetRuleListWindow(), 1).size(), 2u);

    // The rules-file reader sees exactly what the editor made.
    const std::vector<Rule> made = ModelRules();
    ASSERT_TRUE(LoadRulesFile(GetRulesFilePath()));
    EXPECT_EQ(ModelRules(), made);
}

TEST_F(RuleEditorWindow, ZipAndDeleteActionsAndTheirOptions) {
    ASSERT_TRUE(OpenAdd());
    Type(C(kEditorName), L"Zip it");
    Choose(C(kEditorAction), 1);
    EXPECT_FALSE(GetRuleEditorView(editor).placeholderShown) << "Zip has no placeholder";
    EXPECT_EQ(TextOf(C(kEditorDestination)), L"");
    // The spaces around the name are dropped when the rule is saved, as they are for the
    // description.
    Type(C(kEditorDestination), L"  archive.zip ");
    Choose(C(kEditorConflict), 4);
    Press(C(kEditorOk));
    ASSERT_FALSE(IsWindow(editor));
    // Three lines: Photos, the zip rule and the *.* condition that a new rule starts with.
    ASSERT_EQ(Section().size(), 3u);
    EXPECT_EQ(Section()[1], "1|Zip it||1|archive.zip|0|4|0|1|1|1|0|1");

    // The main window exists already, so Add Rule is clicked directly. This also shows that it can
    // open a second editor after the first was saved.
    h.Click(ID_ADD_RULE);
    editor = GetRuleEditorWindow();
    h.Pump();
    Type(C(kEditorName), L"Bin it");
    // Typed while the action is still Move. Choosing Delete hides the field, and the saved rule
    // must not carry the hidden text along.
    Type(C(kEditorDestination), L"typed before");
    Choose(C(kEditorAction), 2);
    EXPECT_FALSE(IsWindowVisible(C(kEditorDestination)));
    EXPECT_FALSE(IsWindowVisible(C(kEditorConflict)));
    EXPECT_FALSE(IsWindowVisible(C(kEditorConflictHelp)));
    EXPECT_TRUE(IsWindowVisible(C(kEditorSkipRecycle)));
    {
        // Must exist before the press, because the press does not return until the message box has
        // been closed.
        MessageBoxAnswer yes(L"Permanent Deletion Warning", IDYES);
        Press(C(kEditorSkipRecycle));
        EXPECT_TRUE(yes.Answered());
    }
    EXPECT_TRUE(Checked(kEditorSkipRecycle));
    Press(C(kEditorOk));
    ASSERT_FALSE(IsWindow(editor));
    ASSERT_EQ(Section().size(), 5u);
    EXPECT_EQ(Section()[3], "1|Bin it||2||1|0|0|1|1|1|0|1") << "Delete keeps no destination";
    EXPECT_EQ(Section()[4], "  0|0|0|0|0|*.*");
}

TEST_F(RuleEditorWindow, SkipRecycleBinIsOnlyTickedByYes) {
    // A Delete rule shows the check box from the start, so the action need not be changed first.
    Rule rule = test::MakeRule(folder, L"Delete", L"");
    test::SetModel({{folder, true, false}}, {rule});
    ASSERT_TRUE(OpenEdit(0));
    EXPECT_TRUE(IsWindowVisible(C(kEditorSkipRecycle)));
    {
        MessageBoxAnswer no(L"Permanent Deletion Warning", IDNO);
        Press(C(kEditorSkipRecycle));
        ASSERT_TRUE(no.Answered());
        EXPECT_EQ(no.text,
                  L"Warning: Files deleted with 'Skip Recycle Bin' enabled cannot be recovered. They will be "
                  L"permanently deleted and may be hard or impossible to recover.\n\nAre you sure you want to "
                  L"enable this?");
    }
    // The box may show its tick only after a Yes. Answering No leaves it as it was.
    EXPECT_FALSE(Checked(kEditorSkipRecycle));
    // Ticks the box without a click, which asks no question. No answer is prepared for the press
    // that follows, so a warning at unticking would not go unnoticed.
    SendMessageW(C(kEditorSkipRecycle), BM_SETCHECK, BST_CHECKED, 0);
    Press(C(kEditorSkipRecycle));
    EXPECT_FALSE(Checked(kEditorSkipRecycle)) << "unticking asks nothing";
}

// Rows are known by their position, so removing the first must move the others up with their
// controls, ids and values. The former third row is then changed to prove that the editor acts on
// the right one.
TEST_F(RuleEditorWindow, EditingKindsRemovingTheFirstOfThreeRowsAndActingOnTheFormerThird) {
    Rule rule = test::MakeRule(folder, L"Three", L"three rows");
    rule.actionType = ActionType::MoveOrRename;
    rule.actionTarget = L"sorted\\";
    rule.conditions = {
        RuleCondition{ConditionKind::Name, 0, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"*.log"},
        RuleCondition{ConditionKind::Size, 1, 0, SizeUnit::KB, TimeUnit::Seconds, L"64"},
        RuleCondition{ConditionKind::Date, 1, 3, SizeUnit::Bytes, TimeUnit::Weeks, L"2"},
    };
    test::SetModel({{folder, true, false}}, {rule});
    ASSERT_TRUE(OpenEdit(0));
    EXPECT_EQ(OuterHeight(), kEditorHeight + 50) << "one line per row beyond the first";
    EXPECT_EQ(TextOf(R(1, RowSlot::Number)), L"64");
    EXPECT_EQ(Selection(R(1, RowSlot::SizeUnit)), 1);
    EXPECT_EQ(Selection(R(2, RowSlot::TimeUnit)), 4);
    EXPECT_FALSE(GetRuleEditorView(editor).placeholderShown) << "the loaded destination is shown";

    // Switching the loaded Name row to regex keeps its pattern.
    Choose(R(0, RowSlot::First), 1);
    // A new row replaces its own *.* by .* when the match type changes, but a pattern that came
    // from the rule belongs to the user and stays.
    EXPECT_EQ(TextOf(R(0, RowSlot::Text)), L"*.log");

    // The handle is kept to show that the row's controls are moved and renumbered, not built
    // again.
    HWND formerThird = R(2, RowSlot::Second);
    Press(R(0, RowSlot::Remove));
    EXPECT_EQ(GetRuleEditorView(editor).rowCount, 2);
    EXPECT_EQ(OuterHeight(), kEditorHeight + 25);
    EXPECT_EQ(R(1, RowSlot::Second), formerThird) << "the row moved up and took the ids of its place";
    EXPECT_EQ(R(2, RowSlot::Second), nullptr);
    EXPECT_EQ(ClientRectOf(formerThird).y, ConditionRowTop(1));
    // Change the former third row's comparison to before: it, and only it, shows a date picker.
    Choose(R(1, RowSlot::Second), 0);
    EXPECT_TRUE(R(1, RowSlot::Date) && IsWindowVisible(R(1, RowSlot::Date)));
    EXPECT_FALSE(IsWindowVisible(R(1, RowSlot::Number)));
    EXPECT_EQ(TextOf(R(0, RowSlot::Number)), L"64") << "the Size row is untouched";
    // Only the date fields are filled in. The row saves them as year, month and day with leading
    // zeros: 2024-05-06.
    SYSTEMTIME day{};
    day.wYear = 2024;
    day.wMonth = 5;
    day.wDay = 6;
    SendMessageW(R(1, RowSlot::Date), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
    // The Size row becomes a Contains row: a fresh row of that kind.
    ChooseKind(0, ConditionKind::Contains);
    // The Number field belonged to the Size kind and is gone. The new Text field starts empty,
    // without the old value 64.
    EXPECT_EQ(R(0, RowSlot::Number), nullptr);
    EXPECT_EQ(TextOf(R(0, RowSlot::Text)), L"");
    Type(R(0, RowSlot::Text), L"ERROR");
    Press(C(kEditorOk));

    ASSERT_FALSE(IsWindow(editor));
    const std::vector<std::string> section = Section();
    ASSERT_EQ(section.size(), 3u);
    EXPECT_EQ(section[0], "1|Three|three rows|0|sorted\\\\|0|0|0|0|0|0|0|2") << "edited rules keep active";
    EXPECT_EQ(section[1], "  3|0|0|0|0|ERROR");
    // The unit 4, weeks, is still written although a fixed date does not use it. Switching the
    // comparison hides the number and the unit without resetting them.
    EXPECT_EQ(section[2], "  1|1|0|0|4|2024-05-06");
    EXPECT_EQ(h.CountLog(L"Rule edited: folder='" + folder + L"' before='three rows' after='three rows'"), 1);
}

// Fixed comparisons (0 and 1) show the date picker, relative ones (2 and 3) show number and unit.
// The hidden controls keep their content, so 12 and unit 5 are back after a visit to the date
// picker.
TEST_F(RuleEditorWindow, DateRowKeepsNumberAndUnitAcrossComparisonSwitches) {
    ASSERT_TRUE(OpenAdd());
    ChooseKind(0, ConditionKind::Date);
    Type(R(0, RowSlot::Number), L"12");
    Choose(R(0, RowSlot::TimeUnit), 5);
    Choose(R(0, RowSlot::Second), 1);
    EXPECT_TRUE(IsWindowVisible(R(0, RowSlot::Date)));
    EXPECT_FALSE(IsWindowVisible(R(0, RowSlot::Number)));
    EXPECT_FALSE(IsWindowVisible(R(0, RowSlot::TimeUnit)));
    SYSTEMTIME none{};
    // Sets the picker to no date, the state of an unticked picker. It is not the same as leaving
    // today's date in it.
    SendMessageW(R(0, RowSlot::Date), DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&none));
    Choose(R(0, RowSlot::Second), 3);
    EXPECT_EQ(TextOf(R(0, RowSlot::Number)), L"12");
    EXPECT_EQ(Selection(R(0, RowSlot::TimeUnit)), 5);
    EXPECT_FALSE(IsWindowVisible(R(0, RowSlot::Date)));
    // Back to after with no date: an empty value is committed.
    Choose(R(0, RowSlot::Second), 1);
    Type(C(kEditorName), L"Dated");
    Choose(C(kEditorAction), 2);
    Press(C(kEditorOk));
    ASSERT_FALSE(IsWindow(editor));
    // Kind 1, first choice 0, comparison 1, no size unit, unit 5 and an empty value. An after row
    // without a date passes validation and is saved like this.
    EXPECT_EQ(Section().back(), "  1|0|1|0|5|");
}

// Before, a loaded before/after row (saved with time unit 0) switched to older than showed
// "1 seconds", so "older than 1 seconds" matched nearly every file; and a loaded count that was not
// all digits was shown, and saved, as 1.
TEST_F(RuleEditorWindow, LoadedDateRowsShowDaysAndTheirCountAsStored) {
    // Three loaded rows that need care: a fixed date whose unit means nothing, a count that is not
    // a number, and a unit outside the known range.
    Rule rule = test::MakeRule(folder, L"Dates", L"");
    rule.conditions = {
        RuleCondition{ConditionKind::Date, 1, int32_t(DateComparison::Before), SizeUnit::Bytes,
                      TimeUnit::Seconds, L"2024-05-06"},
        RuleCondition{ConditionKind::Date, 1, int32_t(DateComparison::OlderThan), SizeUnit::Bytes,
                      TimeUnit::Weeks, L"12abc"},
        RuleCondition{ConditionKind::Date, 0, int32_t(DateComparison::NewerThan), SizeUnit::Bytes,
                      TimeUnit(9), L"3"},
    };
    test::SetModel({{folder, true, false}}, {rule});
    ASSERT_TRUE(OpenEdit(0));
    Choose(R(0, RowSlot::Second), int(DateComparison::OlderThan));
    EXPECT_EQ(TextOf(R(0, RowSlot::Number)), L"1");
    EXPECT_EQ(Selection(R(0, RowSlot::TimeUnit)), int(TimeUnit::Days)) << "no relative value: days";
    EXPECT_EQ(TextOf(R(1, RowSlot::Number)), L"12abc") << "shown as stored";
    EXPECT_EQ(Selection(R(1, RowSlot::TimeUnit)), int(TimeUnit::Weeks));
    EXPECT_EQ(Selection(R(2, RowSlot::TimeUnit)), int(TimeUnit::Days)) << "an unknown unit counts as days";
    {
        // The second row blocks OK because 12abc is not a whole number. Row 2 in the message is
        // index 1 in the view.
        MessageBoxAnswer ok(L"Validation errors", IDOK);
        Press(C(kEditorOk));
        ASSERT_TRUE(ok.Answered());
        EXPECT_EQ(ok.text, L"- Date (older than / newer than) value must be a whole number (row 2).\n");
    }
    ASSERT_TRUE(IsWindow(editor));
    EXPECT_EQ(GetRuleEditorView(editor).rowInvalid, (std::vector<bool>{false, true, false}));
    HDC dc = GetDC(editor);
    // An edit control sends this message to its parent before it paints. Sending it with a device
    // context of our own shows which background the editor chooses, without reading pixels.
    SendMessageW(editor, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(R(1, RowSlot::Number)));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 200, 200)) << "the number field is marked";
    ReleaseDC(editor, dc);
    Type(R(1, RowSlot::Number), L"12");
    // The mark goes as soon as the field is edited and does not wait for the next OK.
    EXPECT_EQ(GetRuleEditorView(editor).rowInvalid, (std::vector<bool>{false, false, false}));
    Press(C(kEditorOk));
    ASSERT_FALSE(IsWindow(editor));
    const std::vector<std::string> section = Section();
    ASSERT_EQ(section.size(), 4u);
    EXPECT_EQ(section[1], "  1|1|2|0|3|1");
    EXPECT_EQ(section[2], "  1|1|2|0|4|12");
    // The unknown unit 9 is saved as 3, days, just as the row showed it.
    EXPECT_EQ(section[3], "  1|0|3|0|3|3");
}

// Before, a regular expression that does not compile was saved without a word.
TEST_F(RuleEditorWindow, AnInvalidNameRegexIsRefusedWithItsRow) {
    ASSERT_TRUE(OpenAdd());
    Type(C(kEditorName), L"Patterns");
    // Delete needs no destination, so the pattern is the only possible error.
    Choose(C(kEditorAction), 2);
    Press(C(kEditorAddCondition));
    Choose(R(1, RowSlot::First), int(NameMatch::Regex));
    // An open group and an open character class, neither of them closed, do not form a valid
    // expression. The first row keeps *.* and stays unmarked.
    Type(R(1, RowSlot::Text), L"([");
    {
        MessageBoxAnswer ok(L"Validation errors", IDOK);
        Press(C(kEditorOk));
        ASSERT_TRUE(ok.Answered());
        EXPECT_EQ(ok.text, L"- Name pattern is not a valid regular expression (row 2).\n");
    }
    ASSERT_TRUE(IsWindow(editor));
    EXPECT_EQ(GetRuleEditorView(editor).rowInvalid, (std::vector<bool>{false, true}));
    Type(R(1, RowSlot::Text), L"\\(\\[");
    EXPECT_EQ(GetRuleEditorView(editor).rowInvalid, (std::vector<bool>{false, false}));
    Press(C(kEditorOk));
    ASSERT_FALSE(IsWindow(editor));
    // The pattern \(\[ matches the two brackets literally. In the file each of its backslashes is
    // doubled.
    EXPECT_EQ(Section().back(), "  0|1|0|0|0|\\\\(\\\\[");
}

TEST_F(RuleEditorWindow, OkWithErrorsListsThemMarksTheFieldsAndSavesNothing) {
    ASSERT_TRUE(OpenAdd());
    // The folder already has a rule named Photos. Names are compared without regard to case, so
    // this one is a duplicate.
    Type(C(kEditorName), L"photos");
    Press(C(kEditorAddCondition));
    Press(C(kEditorAddCondition));
    ChooseKind(0, ConditionKind::Contains);
    Choose(R(0, RowSlot::Second), 1);
    // The space is what makes this invalid; 4A4B is accepted further down.
    Type(R(0, RowSlot::Text), L"4A 4B");
    ChooseKind(2, ConditionKind::Extension);
    Type(R(2, RowSlot::Text), L"png;jpg");
    {
        MessageBoxAnswer ok(L"Validation errors", IDOK);
        Press(C(kEditorOk));
        ASSERT_TRUE(ok.Answered());
        // The errors come in the order of the form: name, destination, then the rows from top to
        // bottom. The untouched Name row in the middle adds no line.
        EXPECT_EQ(ok.text,
                  L"- Rule name must be unique within the selected folder.\n"
                  L"- Move to folder path cannot be empty.\n"
                  L"- Contains (hex sequence) must use only 0-9 and A-F characters (row 1).\n"
                  L"- Extension list must be a comma-separated list of valid extensions (for example: "
                  L"png,jpg,webp). (row 3).\n");
    }
    ASSERT_TRUE(IsWindow(editor)) << "the editor stays open";
    RuleEditorView view = GetRuleEditorView(editor);
    EXPECT_TRUE(view.nameInvalid);
    EXPECT_TRUE(view.targetInvalid) << "the placeholder mark survives the box taking the focus";
    EXPECT_EQ(view.rowInvalid, (std::vector<bool>{true, false, true}));
    // SetUp fills the model only and writes no file, so a file here would have come from the
    // refused OK.
    EXPECT_FALSE(test::Exists(GetRulesFilePath()));
    EXPECT_EQ(ModelRules().size(), 1u);
    // The pending rule is kept while the editor stays open, so that the user can correct the
    // fields and press OK again.
    EXPECT_TRUE(GetPendingRuleEdit().rule != nullptr);

    // The marked fields are drawn on the invalid colour; editing one clears its own mark only.
    HDC dc = GetDC(editor);
    SendMessageW(editor, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(C(kEditorName)));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 200, 200));
    ReleaseDC(editor, dc);
    Type(R(0, RowSlot::Text), L"4A4B");
    view = GetRuleEditorView(editor);
    EXPECT_EQ(view.rowInvalid, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(view.nameInvalid);
    Type(C(kEditorName), L"Unique");
    EXPECT_FALSE(GetRuleEditorView(editor).nameInvalid);
}

TEST_F(RuleEditorWindow, CancelAndTheCloseBoxLeaveModelAndFileUntouched) {
    // Writes the file first, so that there is a content which both ways of closing must leave
    // alone.
    ASSERT_TRUE(SaveRules());
    const std::string before = h.RulesFileText();
    // The message numbers stand for the two ways out, the Cancel button and the close box. Each
    // round opens a new editor on a new main window.
    for (UINT how : {UINT(WM_COMMAND), UINT(WM_CLOSE)}) {
        ASSERT_TRUE(OpenEdit(0)) << how;
        Type(C(kEditorName), L"Changed");
        if (how == WM_COMMAND)
            Press(C(kEditorCancel));
        else
            SendMessageW(editor, WM_CLOSE, 0, 0);
        h.Pump();
        EXPECT_FALSE(IsWindow(editor));
        EXPECT_FALSE(GetPendingRuleEdit().rule);
        EXPECT_EQ(GetPendingRuleEdit().editIndex, -1);
        EXPECT_TRUE(IsWindowEnabled(h.window));
        EXPECT_EQ(ModelRules()[0].name, L"Photos");
        EXPECT_EQ(h.RulesFileText(), before);
        // OpenEdit creates the main window again in the next round, so this one has to go first.
        h.Destroy();
    }
}

TEST_F(RuleEditorWindow, EnterAndEscWorkAsInADialog) {
    ASSERT_TRUE(OpenAdd());
    SetFocus(C(kEditorName));
    // The message is built by hand and given to IsDialogMessage, as a message loop would do. That
    // call turns Esc into the Cancel command and Enter into the default button's command.
    MSG esc{C(kEditorName), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(editor, &esc));
    h.Pump();
    EXPECT_FALSE(IsWindow(editor)) << "Esc cancels";
    EXPECT_FALSE(GetPendingRuleEdit().rule);

    h.Click(ID_ADD_RULE);
    editor = GetRuleEditorWindow();
    h.Pump();
    Type(C(kEditorName), L"By Enter");
    // With Delete there is no destination to fill in, so Enter can save at once.
    Choose(C(kEditorAction), 2);
    SetFocus(C(kEditorName));
    MSG enter{C(kEditorName), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(editor, &enter));
    h.Pump();
    EXPECT_FALSE(IsWindow(editor)) << "Enter is OK";
    EXPECT_EQ(ModelRules().back().name, L"By Enter");
}

// A rule without conditions still shows one row, *.*. OK saves what is shown, so the rule gains
// that condition even if nothing was changed.
TEST_F(RuleEditorWindow, EditingARuleWithoutConditionsSavesTheNameRowItShows) {
    ASSERT_TRUE(OpenEdit(0));
    EXPECT_EQ(GetRuleEditorView(editor).rowCount, 1);
    EXPECT_EQ(TextOf(R(0, RowSlot::Text)), L"*.*");
    Press(C(kEditorOk));
    ASSERT_FALSE(IsWindow(editor));
    ASSERT_EQ(ModelRules()[0].conditions.size(), 1u);
    EXPECT_EQ(ModelRules()[0].conditions[0],
              (RuleCondition{ConditionKind::Name, 0, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"*.*"}));
}

// The menu of "Fill with" runs its own loop: answer it as the keyboard would, from another thread.
TEST_F(RuleEditorWindow, FillWithPutsTheChosenCategoryIntoTheRow) {
    // Puts the working categories back to their initial state, so that lists changed elsewhere
    // cannot alter the first menu entry.
    ResetWorkingCategories();
    ASSERT_TRUE(OpenAdd());
    ChooseKind(0, ConditionKind::Extension);
    const std::vector<ExtensionCategory> categories = GetWorkingCategories();
    ASSERT_EQ(categories[0].name, L"images");
    std::atomic<bool> stop{false};
    // Press does not return while the menu is open, so a second thread has to answer. It looks for
    // a window of the system's menu class every 20 ms and gives up after 10 seconds, or as soon as
    // stop is set.
    std::thread chooser([&] {
        const ULONGLONG start = GetTickCount64();
        while (!stop && GetTickCount64() - start < 10000) {
            HWND menu = nullptr;
            DWORD process = 0;
            // Other test processes share the desktop: only this process's menu counts.
            while ((menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr) {
                GetWindowThreadProcessId(menu, &process);
                if (process == GetCurrentProcessId() && IsWindowVisible(menu))
                    break;
            }
            if (menu) {
                PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
                PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
                return;
            }
            Sleep(20);
        }
    });
    Press(R(0, RowSlot::FillWith));
    // Ends the search if the press returned without a menu. The thread must be joined before a
    // check can leave the test, because destroying a running std::thread ends the program.
    stop = true;
    chooser.join();
    EXPECT_EQ(TextOf(R(0, RowSlot::Text)), L"png,jpg,jpeg,webp,gif,bmp,tif,tiff,svg,ico,heic,avif");
}

TEST_F(RuleEditorWindow, HelpButtonsShownAndHidden) {
    for (bool hide : {false, true}) {
        // Set before the editor opens, since its controls are laid out from this setting.
        GlobalSettings().hideHelpButtons = hide;
        ASSERT_TRUE(OpenAdd());
        for (int id : {kEditorFolderHelp, kEditorNameHelp, kEditorDescriptionHelp, kEditorExcludeHelp,
                       kEditorConditionsHelp, kEditorActionHelp, kEditorConflictHelp})
            EXPECT_EQ(IsWindowVisible(C(id)) != FALSE, !hide) << id;
        // A help button takes 25 pixels at the left: labels and fields beside one start at 35 and
        // move to 10 when the buttons are hidden. Lines without a help button start at 10 in both
        // cases.
        const int x = hide ? 10 : 35;
        for (int id : {kEditorFolderLabel, kEditorNameLabel, kEditorName, kEditorDescriptionLabel, kEditorDescription,
                       kEditorExcludeLabel, kEditorConditionsLabel, kEditorActionLabel, kEditorConflictLabel})
            EXPECT_EQ(ClientRectOf(C(id)).x, x) << id;
        for (int id : {kEditorTriggerLabel, kEditorAction})
            EXPECT_EQ(ClientRectOf(C(id)).x, 10) << id;
        EXPECT_EQ(ClientRectOf(R(0, RowSlot::Kind)).x, 10);
        Press(C(kEditorCancel));
        h.Destroy();
    }
}

TEST_F(RuleEditorWindow, HelpButtonShowsItsText) {
    ASSERT_TRUE(OpenAdd());
    // Waits for the box before the button is pressed, because the press returns only when the box
    // is closed. The text is the heading, an empty line and the explanation.
    MessageBoxAnswer ok(L"Help", IDOK);
    Press(C(kEditorNameHelp));
    ASSERT_TRUE(ok.Answered());
    EXPECT_EQ(ok.text, L"Name\n\nRule name must be unique within the selected folder and up to 50 characters.");
}

TEST_F(RuleEditorWindow, TabOrderAndTheEditorsOwnTooltip) {
    ASSERT_TRUE(OpenAdd());
    // The list ends with the name field again, which shows that the order closes into a circle.
    // Remove is left out because it is disabled for a single row, and Skip Recycle Bin because it
    // is hidden for Move.
    const std::vector<HWND> expected = {
        C(kEditorName),          C(kEditorDescription),  C(kEditorExcludeReadOnly), C(kEditorExcludeHidden),
        C(kEditorExcludeSystem), C(kEditorTrigger),      R(0, RowSlot::Kind),       R(0, RowSlot::First),
        R(0, RowSlot::Text),     C(kEditorAddCondition), C(kEditorAction),          C(kEditorDestination),
        C(kEditorBrowse),        C(kEditorConflict),     C(kEditorCreateDestination), C(kEditorOk),
        C(kEditorCancel),        C(kEditorPreview),      C(kEditorName),
    };
    HWND at = expected[0];
    for (size_t i = 1; i < expected.size(); ++i) {
        // Asks for the next stop from a given control and does not move the focus, so this part
        // works even when the editor is not the active window.
        at = GetNextDlgTabItem(editor, at, FALSE);
        EXPECT_EQ(at, expected[i]) << "step " << i << " id " << GetDlgCtrlID(at);
    }
    // Tab inside a field moves on instead of typing (asked only of the active editor: test
    // processes share one desktop).
    SetFocus(C(kEditorName));
    // Sent straight to the field, without a message loop that handles dialog keys. The focus can
    // move only if the field itself deals with Tab.
    SendMessageW(C(kEditorName), WM_KEYDOWN, VK_TAB, 0);
    if (GetForegroundWindow() == editor) {
        EXPECT_EQ(GetFocus(), C(kEditorDescription));
    }

    HWND tooltip = nullptr;
    // A tooltip is a top-level window and not a child of the editor, so the thread's windows are
    // searched. The owner tells the editor's tooltip from one that belongs to the main window.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) == TOOLTIPS_CLASSW && GetWindow(window, GW_OWNER) == GetRuleEditorWindow()) {
                *reinterpret_cast<HWND*>(found) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tooltip));
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 8) << "seven help buttons and Preview";
    EXPECT_TRUE(GetWindowLongW(tooltip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLongW(tooltip, GWL_STYLE) & TTS_ALWAYSTIP);
}

TEST_F(RuleEditorWindow, OnlyTheWidthCanChange) {
    ASSERT_TRUE(OpenAdd());
    RECT r{};
    GetWindowRect(editor, &r);
    // The upper right corner dragged 40 up and 60 to the right. The editor may accept the new
    // width but has to correct the height in this rectangle.
    RECT dragged{r.left, r.top - 40, r.right + 60, r.bottom};
    SendMessageW(editor, WM_SIZING, WMSZ_TOPRIGHT, reinterpret_cast<LPARAM>(&dragged));
    EXPECT_EQ(dragged.bottom, r.bottom) << "a drag on the upper edge keeps the bottom";
    // The height is restored by moving the top back. Moving the bottom instead would make the
    // window wander while its upper edge is dragged.
    EXPECT_EQ(dragged.bottom - dragged.top, r.bottom - r.top);
    RECT down{r.left, r.top, r.right, r.bottom + 70};
    SendMessageW(editor, WM_SIZING, WMSZ_BOTTOM, reinterpret_cast<LPARAM>(&down));
    EXPECT_EQ(down.top, r.top);
    EXPECT_EQ(down.bottom, r.bottom);
    MINMAXINFO limits{};
    SendMessageW(editor, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    RECT client{};
    GetClientRect(editor, &client);
    // The limit is given as an outer width. Subtracting the frame, which is the window width less
    // the client width, leaves the smallest client width.
    EXPECT_EQ(limits.ptMinTrackSize.x - ((r.right - r.left) - client.right), kEditorMinClientWidth);

    // The layout follows a new width: the fields stretch, the buttons stay right-aligned.
    SetWindowPos(editor, nullptr, 0, 0, limits.ptMinTrackSize.x, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    h.Pump();
    EXPECT_EQ(ClientRectOf(C(kEditorCancel)).x + ClientRectOf(C(kEditorCancel)).w, kEditorMinClientWidth - 10);
    EXPECT_EQ(ClientRectOf(C(kEditorName)).x + ClientRectOf(C(kEditorName)).w, kEditorMinClientWidth - 10);
    // The button is 25 wide and starts 35 from the right, so it ends at the same margin of 10 as
    // the fields above it.
    EXPECT_EQ(ClientRectOf(R(0, RowSlot::Remove)).x, kEditorMinClientWidth - 35);
}

// Rows are told apart by position however many there are: 200 rows, the last one acted on.
TEST_F(RuleEditorWindow, TwoHundredRows) {
    ASSERT_TRUE(OpenAdd());
    HWND add = C(kEditorAddCondition);
    // Starts at 1 because the new rule already has one row: 199 presses make 200. They are sent
    // directly, without handling messages after each one.
    for (int i = 1; i < 200; ++i)
        SendMessageW(editor, WM_COMMAND, MAKEWPARAM(kEditorAddCondition, BN_CLICKED), reinterpret_cast<LPARAM>(add));
    h.Pump();
    ASSERT_EQ(GetRuleEditorView(editor).rowCount, 200);
    ChooseKind(199, ConditionKind::Size);
    EXPECT_NE(R(199, RowSlot::Number), nullptr);
    // The neighbour still has no number field, so the change reached the last row and no other.
    EXPECT_EQ(R(198, RowSlot::Number), nullptr);
    EXPECT_EQ(ClientRectOf(R(199, RowSlot::Kind)).y, ConditionRowTop(199));
    // Rows 101 to 199 move up by one. The Size row is therefore found at 198, and there is nothing
    // at 199 any more.
    Press(R(100, RowSlot::Remove));
    EXPECT_EQ(GetRuleEditorView(editor).rowCount, 199);
    EXPECT_NE(R(198, RowSlot::Number), nullptr) << "the Size row moved up to 198";
    Type(C(kEditorName), L"Many");
    Choose(C(kEditorAction), 2);
    Press(C(kEditorOk));
    ASSERT_FALSE(IsWindow(editor));
    ASSERT_EQ(ModelRules().back().conditions.size(), 199u);
    EXPECT_EQ(ModelRules().back().conditions[198].kind, ConditionKind::Size);
}

// The rows of a long rule not built yet when OK is pressed are read as their controls would show
// them: the same conditions as from built rows, for loaded values of every kind, odd ones too.
TEST_F(RuleEditorWindow, UnbuiltRowsCommitWhatTheirControlsWouldShow) {
    // Odd values on purpose: unknown kinds, operators and units, empty values, and dates that are
    // not written in the stored form. Each must come out the same whether or not its row had
    // controls.
    const std::vector<RuleCondition> loaded = {
        {ConditionKind::Name, 1, 3, SizeUnit::GB, TimeUnit::Years, L""},
        {ConditionKind::Name, 5, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"x*"},
        {ConditionKind(9), 0, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"a?"},
        {ConditionKind::Extension, 1, 1, SizeUnit::KB, TimeUnit::Hours, L"png"},
        {ConditionKind::Date, 0, 0, SizeUnit::Bytes, TimeUnit::Weeks, L"2024-5-6"},
        {ConditionKind::Date, 1, 1, SizeUnit::Bytes, TimeUnit::Seconds, L"someday"},
        {ConditionKind::Date, 1, 3, SizeUnit::MB, TimeUnit(8), L""},
        {ConditionKind::Date, 3, 7, SizeUnit::Bytes, TimeUnit::Minutes, L"5"},
        {ConditionKind::Size, 2, 0, SizeUnit(6), TimeUnit::Days, L""},
        {ConditionKind::Size, 1, 0, SizeUnit::GB, TimeUnit::Days, L"1.5"},
        {ConditionKind::Contains, 1, 1, SizeUnit::Bytes, TimeUnit::Seconds, L""},
        {ConditionKind::Contains, 4, 0, SizeUnit::Bytes, TimeUnit::Days, L"ERROR"},
    };
    std::vector<RuleCondition> expected;
    // The expected results come from the function that stands in for rows without controls. The
    // loop below then has real controls produce the same conditions, so the two ways are checked
    // against each other.
    for (const RuleCondition& condition : loaded)
        expected.push_back(UntouchedRowCondition(condition));
    // Built: each condition on its own, so that every row has its controls when OK reads it.
    h.Create();
    for (size_t i = 0; i < loaded.size(); ++i) {
        Rule rule = test::MakeRule(folder, L"Odd", L"");
        rule.actionType = ActionType::Delete;
        rule.conditions = {loaded[i]};
        test::SetModel({{folder, true, false}}, {rule});
        // The model is changed behind the open main window, so the list has to be filled again
        // before the rule can be selected.
        FillRuleList(folder);
        MainWindowHarness::SelectRow(GetRuleListWindow(), 0);
        h.Pump();
        h.Click(ID_EDIT_RULE);
        editor = GetRuleEditorWindow();
        ASSERT_TRUE(editor);
        // Makes sure that the condition is read from controls. Otherwise the function would only
        // be compared with itself.
        ASSERT_EQ(GetRuleEditorView(editor).rowsBuilt, 1);
        Press(C(kEditorOk));
        ASSERT_FALSE(IsWindow(editor)) << i;
        ASSERT_EQ(ModelRules()[0].conditions.size(), 1u);
        EXPECT_EQ(ModelRules()[0].conditions[0], expected[i]) << "row " << i;
    }
}

// A long rule opens with its first rows built and builds the rest while the window answers: the
// late rows stand in their places and in the tab order between the rows around them, and OK before
// they exist still saves every condition as it was.
TEST_F(RuleEditorWindow, ALongRuleBuildsItsRowsAfterOpeningAndKeepsEveryCondition) {
    const std::vector<RuleCondition> kinds = {
        {ConditionKind::Name, 0, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"a*"},
        {ConditionKind::Extension, 1, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"png"},
        {ConditionKind::Date, 1, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"2024-05-06"},
        {ConditionKind::Date, 0, 2, SizeUnit::Bytes, TimeUnit::Weeks, L"3"},
        {ConditionKind::Size, 1, 0, SizeUnit::KB, TimeUnit::Seconds, L"5"},
        {ConditionKind::Contains, 2, 1, SizeUnit::Bytes, TimeUnit::Seconds, L"4A4B"},
    };
    Rule rule = test::MakeRule(folder, L"Long", L"many conditions");
    rule.actionType = ActionType::Delete;
    constexpr int kRows = 60;
    // The six conditions repeat ten times, so every kind occurs among the first rows as well as
    // among those built later.
    for (int i = 0; i < kRows; ++i)
        rule.conditions.push_back(kinds[size_t(i) % kinds.size()]);
    test::SetModel({{folder, true, false}}, {rule});

    h.Create();
    MainWindowHarness::SelectRow(GetRuleListWindow(), 0);
    h.Pump();
    // Opened without handling a single message afterwards: only the first rows exist.
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_EDIT_RULE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(h.Control(ID_EDIT_RULE)));
    editor = GetRuleEditorWindow();
    ASSERT_TRUE(editor);
    const RuleEditorView view = GetRuleEditorView(editor);
    EXPECT_EQ(view.rowCount, kRows);
    EXPECT_EQ(view.rowsBuilt, kRowsBuiltAtOpen);
    // The press is handled inside the send, before any message could build another row. Most of
    // the 60 conditions are thus saved without ever having had controls.
    Press(C(kEditorOk));
    ASSERT_FALSE(IsWindow(editor));
    EXPECT_EQ(ModelRules()[0].conditions, rule.conditions);

    MainWindowHarness::SelectRow(GetRuleListWindow(), 0);
    h.Pump();
    h.Click(ID_EDIT_RULE);
    editor = GetRuleEditorWindow();
    ASSERT_TRUE(editor);
    // The second opening pumps messages until the remaining rows exist. They are built in between,
    // so the window can answer meanwhile.
    ASSERT_TRUE(h.PumpUntil([&] { return GetRuleEditorView(editor).rowsBuilt == kRows; }));
    for (int i = 0; i < kRows; ++i) {
        ASSERT_TRUE(R(i, RowSlot::Kind)) << i;
        EXPECT_EQ(ClientRectOf(R(i, RowSlot::Kind)).y, ConditionRowTop(i)) << i;
        EXPECT_EQ(ClientRectOf(R(i, RowSlot::Remove)).y, ConditionRowTop(i)) << i;
        EXPECT_TRUE(IsWindowEnabled(R(i, RowSlot::Remove))) << i;
    }
    // Tab walks the rows in order, every row visited, then "+Add Condition".
    std::vector<int> visited;
    HWND at = R(0, RowSlot::Kind);
    // The limit of eight stops per row, 480 in all, ends the walk if a wrong tab order runs in a
    // circle without reaching the button.
    for (int step = 0; step < kRows * 8 && at != C(kEditorAddCondition); ++step) {
        int row = -1;
        RowSlot slot = RowSlot::Kind;
        ASSERT_TRUE(DecodeRowControlId(GetDlgCtrlID(at), row, slot))
            << "step " << step << " id " << GetDlgCtrlID(at);
        // A row has several stops, so it is noted once, when it is first entered. Its number must
        // be one more than the last, which catches late rows put at the wrong place in the order.
        if (visited.empty() || visited.back() != row) {
            EXPECT_EQ(row, visited.empty() ? 0 : visited.back() + 1) << "step " << step;
            visited.push_back(row);
        }
        at = GetNextDlgTabItem(editor, at, FALSE);
    }
    EXPECT_EQ(at, C(kEditorAddCondition));
    EXPECT_EQ(int(visited.size()), kRows);
    Press(C(kEditorCancel));
}

// What the editor makes, the engine uses: a file that matches the saved rule is moved by a scan.
TEST_F(RuleEditorWindow, ASavedRuleOrganizesAMatchingFileInARealScan) {
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().appMode = int(AppMode::Running);
    }
    ASSERT_TRUE(OpenAdd());
    Type(C(kEditorName), L"Reports");
    ChooseKind(0, ConditionKind::Extension);
    Type(R(0, RowSlot::Text), L"txt");
    Press(C(kEditorAddCondition));
    ChooseKind(1, ConditionKind::Contains);
    Choose(R(1, RowSlot::First), 2);  // anywhere
    Type(R(1, RowSlot::Text), L"quarterly");
    Press(C(kEditorAddCondition));
    ChooseKind(2, ConditionKind::Size);
    Choose(R(2, RowSlot::First), 1);
    // The number was not touched and is still the 1 a Size row starts with, so together with the
    // unit it means 1 KB. Both test files are far smaller.
    Choose(R(2, RowSlot::SizeUnit), 1);  // smaller than 1 KB
    SetFocus(C(kEditorDestination));
    // The target names the file as well as the folder: q1.txt becomes q1-sorted.txt.
    Type(C(kEditorDestination), destination + L"\\${NAME}-sorted.${EXTENSION}");
    Press(C(kEditorOk));
    ASSERT_FALSE(IsWindow(editor));

    // Loads the rules from disk, so that the scan works with what was really saved and not with
    // what the editor left in memory.
    ASSERT_TRUE(LoadRulesFile(GetRulesFilePath()));
    const std::vector<Rule> rules = ModelRules();
    ASSERT_EQ(rules.size(), 2u);
    ASSERT_TRUE(test::WriteBytes(folder + L"\\q1.txt", "the quarterly report"));
    ASSERT_TRUE(test::WriteBytes(folder + L"\\q2.txt", "another report"));
    ScanCounters counters;
    bool aborted = false;
    // Only the new rule is handed over. Photos, at index 0, is a Delete rule and has no part in
    // this scan. q1.txt meets all three conditions; q2.txt lacks the word "quarterly" and stays.
    ScanFolder(folder, {rules[1]}, false, true, counters, aborted);
    EXPECT_EQ(counters.matched, 1);
    EXPECT_TRUE(test::Exists(destination + L"\\q1-sorted.txt"));
    EXPECT_TRUE(test::Exists(folder + L"\\q2.txt"));
}

// Checks the arithmetic without a window. With three rows the add button stands at 225 + 3 * 25 =
// 300, the action label 30 below it and the action list another 25 below that.
TEST(RuleEditorLayoutPlain, LinesFollowTheRowCountAndTheAction) {
    RuleEditorLayoutInput in;
    in.clientWidth = 964;
    in.clientHeight = 392;
    in.rowCount = 3;
    in.okWidth = 70;
    in.cancelWidth = 90;
    RuleEditorLayout l = ComputeRuleEditorLayout(in);
    EXPECT_EQ(l.addCondition.y, 225 + 75);
    EXPECT_EQ(l.actionLabel.y, 330);
    EXPECT_EQ(l.action, (LayoutRect{10, 355, 216, 220}));
    // The field starts 5 to the right of the list, 10 + 216 + 5 = 231, and ends 5 before the
    // browse button at 924.
    EXPECT_EQ(l.destination, (LayoutRect{231, 355, 964 - 45 - 231, 22}));
    EXPECT_EQ(l.browse, (LayoutRect{964 - 40, 355, 30, 22}));
    EXPECT_EQ(l.conflict.y, 380);
    EXPECT_EQ(l.conflictLabel.y, 383);
    // The bottom would give 392 - 35 = 357, which lies among the action lines. So the minimum
    // applies: 330 + 80 = 410.
    EXPECT_EQ(l.ok.y, 410) << "never less than 80 below the action label";
    EXPECT_EQ(l.cancel, (LayoutRect{964 - 10 - 90, 410, 90, 25}));
    EXPECT_EQ(l.ok.x, 964 - 10 - 90 - 10 - 70);
    in.action = ActionType::Delete;
    // Delete has no conflict line and needs less room: 65 below the label instead of 80, so 330 +
    // 65 = 395.
    EXPECT_EQ(ComputeRuleEditorLayout(in).ok.y, 395);
    in.rowCount = 1;
    // With one row the label is at 280 and the minimum at 345. The window's bottom now gives the
    // larger value, 357, and that one is used.
    EXPECT_EQ(ComputeRuleEditorLayout(in).ok.y, 392 - 35) << "35 above the bottom when there is room";
    const ConditionRowLayout row = ComputeConditionRowLayout(ConditionKind::Name, 964, ConditionRowTop(2));
    // The text ends at 924 and the remove button starts at 929, which leaves a gap of 5. The third
    // row stands at 270, two steps of 25 below the first.
    EXPECT_EQ(row.text.x + row.text.w, 964 - 40);
    EXPECT_EQ(row.remove, (LayoutRect{964 - 35, 270, 25, 22}));
}

}  // namespace

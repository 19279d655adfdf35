// The copy rule dialog opened by the real main window's Copy Rule command: which folders it offers,
// each way it refuses, and the copy it appends, saves, logs and shows.

#include "ui/CopyRuleDialog.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include "base/DataPaths.h"
#include "core/RulesFile.h"
#include "support/MainWindowHarness.h"
#include "ui/ControlIds.h"
#include "ui/MainWindow.h"
#include "ui/RuleEditorHandoff.h"

namespace {

using test::MainWindowHarness;
using test::MessageBoxAnswer;

// Follows a rule copy from the main window's command to the stored result. The fixture makes two
// real folders; each test fills the model, and Open then creates the window, selects the target's
// row and clicks the command. Choose and Press work the combo boxes and buttons by messages.
// Results are read from the combo lists, the model, the log and the rules file, and a few refusals
// are tested by calling CopyRuleToFolder directly.
std::wstring ItemText(HWND combo, int index) {
    const int length = int(SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0));
    if (length < 0)
        return L"<none>";
    // The length leaves out the terminating null that CB_GETLBTEXT writes as well: a text of 3
    // characters needs 4, and the resize below drops the extra one.
    std::wstring text(size_t(length) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(length));
    return text;
}

std::vector<std::wstring> Items(HWND combo) {
    std::vector<std::wstring> items;
    const int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        items.push_back(ItemText(combo, i));
    return items;
}

// SetUp creates no window, so that each test can fill the model first.
struct CopyRuleDialogWindow : ::testing::Test {
    void SetUp() override {
        test::SetLogLevelForTest(2);
        // The window class must be registered before the command can create a dialog of it.
        RegisterCopyRuleDialogClass(GetModuleHandleW(nullptr));
        target = h.state.folder.Path(L"Target");
        other = h.state.folder.Path(L"Other");
        test::MakeFolder(target);
        test::MakeFolder(other);
    }
    // The selected row decides which folder receives the copy. Returns null when no dialog opened,
    // which the callers assert on.
    HWND Open(int folderRow = 0) {
        h.Create();
        MainWindowHarness::SelectRow(GetFolderListWindow(), folderRow);
        h.Pump();
        h.Click(ID_COPY_RULE);
        dialog = GetCopyRuleDialogWindow();
        h.Pump();
        return dialog;
    }
    HWND C(int id) const { return GetDlgItem(dialog, id); }
    void Choose(int id, int index) {
        SendMessageW(C(id), CB_SETCURSEL, WPARAM(index), 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so it is sent here; otherwise the rule list would
        // not follow a new source.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(C(id)));
        h.Pump();
    }
    // Returns only after the handler has finished. If the handler shows a box, a MessageBoxAnswer
    // must exist before the call.
    void Press(int id) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(C(id)));
        h.Pump();
    }

    MainWindowHarness h;
    std::wstring target;
    std::wstring other;
    HWND dialog = nullptr;
};

TEST_F(CopyRuleDialogWindow, WithoutSourcesTellsSoAndCloses) {
    // Only the target itself has rules.
    test::SetModel({{target, true, false}, {other, true, false}}, {test::MakeRule(target, L"Mine")});
    // Set up before the command, since the box appears while the dialog is being opened.
    MessageBoxAnswer ok(L"Copy Rule", IDOK);
    h.Create();
    h.Click(ID_COPY_RULE);
    // The box is answered before the dialog has closed, so the wait is for both.
    h.PumpUntil([&] { return ok.Answered() && !GetCopyRuleDialogWindow(); });
    ASSERT_TRUE(ok.Answered());
    // Open was not used, so dialog is still null; it is set only if a window of the dialog's class
    // is left on this thread.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) == kCopyRuleDialogClassName)
                *reinterpret_cast<HWND*>(found) = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    EXPECT_EQ(ok.text, L"No other folders have rules available for copying.");
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(GetCopyRuleDialogWindow(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(h.window));
}

TEST_F(CopyRuleDialogWindow, TheTargetsTwinIsNotOfferedAndRulesFollowTheSource) {
    // Names the same folder as "C:\Data", with other letter case and a closing backslash.
    const std::wstring twin = L"c:\\DATA\\";
    test::SetModel({{L"C:\\Data", true, false}, {twin, true, false}, {other, true, false}, {target, true, false}},
                   {test::MakeRule(twin, L"Twin rule"), test::MakeRule(other, L"First"),
                    test::MakeRule(other, L"", L"Second by description"), test::MakeRule(target, L"Own")});
    ASSERT_TRUE(Open(0));
    // The twin is left out although it has a rule. The folder called target is an ordinary source
    // here, because row 0 receives the copy.
    EXPECT_EQ(Items(C(kCopySourceList)), (std::vector<std::wstring>{other, target}));
    // The second rule has no name, so its description stands in the list.
    EXPECT_EQ(Items(C(kCopyRuleList)), (std::vector<std::wstring>{L"First", L"Second by description"}));
    EXPECT_EQ(int(SendMessageW(C(kCopyRuleList), CB_GETCURSEL, 0, 0)), 0);
    Choose(kCopySourceList, 1);
    EXPECT_EQ(Items(C(kCopyRuleList)), (std::vector<std::wstring>{L"Own"}));
    EXPECT_EQ(CopyRuleSources(L"C:\\Data"), (std::vector<std::wstring>{other, target}));
    Press(kCopyCancel);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(h.window));
}

TEST_F(CopyRuleDialogWindow, RefusalsKeepTheDialogOpen) {
    test::SetModel({{target, true, false}, {other, true, false}},
                   {test::MakeRule(target, L"photos"), test::MakeRule(other, L"Photos"),
                    test::MakeRule(other, L"Logs")});
    ASSERT_TRUE(Open());
    {
        // Rule 0, "Photos", is preselected and collides with "photos" in the target, as case does
        // not count. Each answer has its own block, so the first is gone before the next one waits
        // for a box with the same title.
        MessageBoxAnswer ok(L"Copy Rule", IDOK);
        Press(kCopyOk);
        ASSERT_TRUE(ok.Answered());
        EXPECT_EQ(ok.text, L"A rule with the same name already exists in the target folder.");
    }
    ASSERT_TRUE(IsWindow(dialog));
    // Clears the choice without a notification, so OK has to look at the combo box itself to
    // notice it.
    SendMessageW(C(kCopyRuleList), CB_SETCURSEL, WPARAM(-1), 0);
    {
        MessageBoxAnswer ok(L"Copy Rule", IDOK);
        Press(kCopyOk);
        ASSERT_TRUE(ok.Answered());
        EXPECT_EQ(ok.text, L"Select a source folder and rule.");
    }
    ASSERT_TRUE(IsWindow(dialog));
    EXPECT_EQ(FindFolderRules(target)->size(), 1u);
    EXPECT_FALSE(test::Exists(GetRulesFilePath()));
    // The source lost its rules meanwhile, or the chosen rule.
    EXPECT_STREQ(CopyRuleToFolder(other, 5, target), L"dlg.copy.error.invalid_rule");
    // This folder is not in the model at all, while index 5 above lay beyond the two rules of a
    // known folder; each case has its own text key.
    EXPECT_STREQ(CopyRuleToFolder(L"C:\\Gone", 0, target), L"dlg.copy.error.source_missing");
    Press(kCopyCancel);
}

TEST_F(CopyRuleDialogWindow, TheCopyKeepsEverythingButItsFolderAndIsAppended) {
    Rule source = test::MakeRule(other, L"Archive logs", L"Old logs into a zip", false);
    source.actionType = ActionType::MoveToZip;
    source.actionTarget = L"logs.zip";
    source.conflictPolicy = ConflictPolicy::AppendNumeration;
    source.createDestination = true;
    source.excludeHidden = true;
    source.triggerMode = TriggerMode::Any;
    source.conditions = {RuleCondition{ConditionKind::Extension, 0, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"log"},
                         RuleCondition{ConditionKind::Date, 1, 2, SizeUnit::Bytes, TimeUnit::Weeks, L"2"}};
    test::SetModel({{target, true, false}, {other, true, false}},
                   {test::MakeRule(target, L"Existing"), test::MakeRule(other, L"Skip me"), source});
    ASSERT_TRUE(Open());
    // Index 0 is "Skip me", so a copy that ignored the choice and took the first rule would fail
    // the comparison.
    Choose(kCopyRuleList, 1);
    Press(kCopyOk);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(h.window));
    const std::vector<Rule>& rules = *FindFolderRules(target);
    ASSERT_EQ(rules.size(), 2u);
    // Comparing whole rules catches any field that was lost, with the folder as the one allowed
    // difference.
    Rule expected = source;
    expected.folderPath = target;
    EXPECT_EQ(rules[1], expected);
    EXPECT_EQ(FindFolderRules(other)->size(), 2u) << "the source keeps its rule";
    EXPECT_EQ(h.CountLog(L"Rule copied: from='" + other + L"' to='" + target + L"' name='Archive logs'"), 1);
    EXPECT_EQ(MainWindowHarness::Column(GetRuleListWindow(), 1),
              (std::vector<std::wstring>{L"Existing", L"Archive logs"}));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h.window, ID_EDIT_RULE)));
    // And it is in the file.
    const std::vector<Rule> made = rules;
    // Loading fills the model again, so the earlier rules were copied into made; the reference
    // rules points into the model and could not serve for the comparison.
    ASSERT_TRUE(LoadRulesFile(GetRulesFilePath()));
    EXPECT_EQ(*FindFolderRules(target), made);
}

}  // namespace

// The previews as a user meets them, under Xvfb: the rule editor's preview beside the editor
// following the edits, cancelled when the editor closes mid-walk; the folder preview opened from the
// Rules tab (button and context menu), grouped by rule, running exactly its listed files; and the
// rule list's third column and condition tooltip.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <mutex>

#include "base/Localization.h"
#include "base/Settings.h"
#include "core/PathHelpers.h"
#include "engine/FolderScan.h"
#include "engine/Preview.h"
#include "support/ActionTestFiles.h"
#include "support/MainWindowHarness.h"
#include "support/TestFiles.h"
#include "support/TreeSnapshot.h"
#include "ui/ControlIds.h"
#include "ui/FolderPreviewWindow.h"
#include "ui/FolderRuleLists.h"
#include "ui/MainWindow.h"
#include "ui/RuleEditor.h"
#include "ui/RuleEditorHandoff.h"
#include "ui/RuleEditorIds.h"
#include "ui/RuleListTips.h"
#include "ui/RulePreview.h"
#include "ui/RuleWords.h"
#include "ui/Tooltips.h"

namespace {

using test::MainWindowHarness;

// Only the kind, the match type and the list are set; the other fields keep the defaults of
// RuleCondition. The list is comma-separated, so "txt,pdf" matches files of either extension.
RuleCondition Extension(const std::wstring& list) {
    RuleCondition condition;
    condition.kind = ConditionKind::Extension;
    condition.op1 = int32_t(ExtensionMatch::AnyOf);
    condition.value = list;
    return condition;
}

// The rule may create its destination, which is why previews of a missing folder end in "(creates
// the folder)" and a run can move files there. The description stays empty. A caller that wants
// another action changes the returned rule, as the Purge rule further down does with an empty
// target.
Rule MoveRule(const std::wstring& folder, const std::wstring& name, const std::wstring& target,
              const std::wstring& extensions) {
    Rule rule = test::MakeRule(folder, name, L"");
    rule.actionType = ActionType::MoveOrRename;
    rule.actionTarget = target;
    rule.createDestination = true;
    rule.conditions = {Extension(extensions)};
    return rule;
}

// Takes one column out of the rows, the outcome or the file text, so that a test can compare the
// whole list and its order at once. Group rows are included with their heading text.
std::vector<std::wstring> Texts(const std::vector<PreviewRow>& rows, bool outcome) {
    std::vector<std::wstring> texts;
    for (const PreviewRow& row : rows)
        texts.push_back(outcome ? row.outcome : row.file);
    return texts;
}

// The comparisons are strict, so rectangles that only share an edge do not overlap: an editor
// ending at x = 1080 and a preview starting at 1080 count as side by side.
bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// SetUp prepares files and paths but opens no window. A test sets its model first and then creates
// the main window, through OpenEdit or h.Create, so that the lists are filled from that model.
// Docs is only a path here: tests check that a preview leaves it missing and that a run creates
// it.
struct PreviewWindows : ::testing::Test {
    void SetUp() override {
        test::SetLogLevelForTest(2);
        RegisterRuleEditorClass(GetModuleHandleW(nullptr));
        inbox = h.state.folder.Path(L"Inbox");
        docs = h.state.folder.Path(L"Docs");
        for (const wchar_t* name : {L"a.pdf", L"b.pdf", L"notes.txt"})
            test::WriteBytes(inbox + L"\\" + name, "content");
    }
    // Runs after a failed assertion too, so it asks for the windows that are open now instead of
    // relying on the editor member, whose handle may belong to a window already closed.
    void TearDown() override {
        // The hook goes first: a test's hook refers to local variables of the test body, which no
        // longer exist at this point.
        SetPreviewFileHookForTesting({});
        if (HWND editor = GetRuleEditorWindow())
            DestroyWindow(editor);
        // The rule preview needs no line of its own, because it is owned by the editor and Windows
        // destroys owned windows with their owner.
        if (HWND preview = GetFolderPreviewWindow())
            DestroyWindow(preview);
        h.Pump();
    }
    // The model must be set before this call. The row is an index into the rule list. The result
    // is null when no editor opened, so callers assert it before they use the helpers that rely on
    // the editor member.
    HWND OpenEdit(int row) {
        h.Create();
        MainWindowHarness::SelectRow(GetRuleListWindow(), row);
        h.Pump();
        h.Click(ID_EDIT_RULE);
        editor = GetRuleEditorWindow();
        h.Pump();
        return editor;
    }
    // Sends the editor the notification a clicked button would send. The send returns after the
    // editor has handled it, and the pump then lets posted messages run.
    void PressInEditor(int id) {
        HWND button = GetDlgItem(editor, id);
        SendMessageW(editor, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        h.Pump();
    }
    // The first row's value field, typed into as a user types (the edit reports EN_CHANGE).
    void TypeRowValue(const std::wstring& text) {
        // No messages are pumped here, unlike in PressInEditor. Two calls in a row therefore reach
        // the editor without a pause between them, which the test of following edits depends on.
        SetWindowTextW(GetDlgItem(editor, RowControlId(0, RowSlot::Text)), text.c_str());
    }
    // The count is the total since the preview opened, not the number of new results: 1 after
    // opening, 2 after the first edit, and so on. Waiting for busy to end as well keeps a test
    // from reading rows that a running walk is about to replace.
    bool WaitForRuleResults(int count) {
        return h.PumpUntil([&] {
            // One view is taken for each check, so the count and the busy flag describe the same
            // moment.
            const PreviewWindowView view = GetRulePreviewView();
            return view.resultsShown >= count && !view.busy;
        });
    }

    MainWindowHarness h;
    std::wstring inbox;
    std::wstring docs;
    HWND editor = nullptr;
};

}  // namespace

TEST_F(PreviewWindows, TheEditorsPreviewOpensBesideItAndListsWhatTheRuleWouldDo) {
    Rule pdfs = MoveRule(inbox, L"PDFs", docs + L"\\", L"pdf");
    Rule texts = MoveRule(inbox, L"Texts", L"..\\Texts\\", L"txt,pdf");
    test::SetModel({{inbox, true, false}}, {pdfs, texts});
    ASSERT_TRUE(OpenEdit(1));
    // At the screen's top left, the editor leaves room beside or below it.
    SetWindowPos(editor, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The snapshot covers Inbox only. The destination lies outside it and is checked separately at
    // the end of the test.
    const std::vector<test::EntryState> before = test::SnapshotTree(h.state.folder.Path(L"Inbox"));

    PressInEditor(kEditorPreview);
    HWND preview = GetRulePreviewWindow();
    ASSERT_TRUE(preview);
    EXPECT_EQ(GetWindow(preview, GW_OWNER), editor);
    EXPECT_TRUE(IsWindowEnabled(editor)) << "the editor stays usable";
    RECT editorRect{}, previewRect{};
    GetWindowRect(editor, &editorRect);
    GetWindowRect(preview, &previewRect);
    EXPECT_FALSE(Overlap(editorRect, previewRect)) << "beside the editor while the screen has room";

    ASSERT_TRUE(WaitForRuleResults(1));
    const PreviewWindowView view = GetRulePreviewView();
    EXPECT_EQ(view.summary, L"3 file(s) examined, 3 matched. 2 of them are taken first by an earlier rule.");
    EXPECT_EQ(Texts(view.rows, false), (std::vector<std::wstring>{L"a.pdf", L"b.pdf", L"notes.txt"}));
    // The rows keep the order of the files. The two files lost to the earlier rule name that rule
    // instead of a destination, and only the file this rule would really take shows the resolved
    // path.
    EXPECT_EQ(Texts(view.rows, true),
              (std::vector<std::wstring>{
                  L"Taken first by rule 'PDFs'", L"Taken first by rule 'PDFs'",
                  L"Move to " + h.state.folder.Path(L"Texts\\") + L" (creates the folder)"}));
    EXPECT_TRUE(view.rows[0].muted);
    // A preview must not change the disk: an empty description means that no entry of Inbox
    // differs from the snapshot, and the next check shows that the destination was not created
    // either.
    EXPECT_EQ(test::DescribeTreeChanges(before, test::SnapshotTree(h.state.folder.Path(L"Inbox"))), L"");
    EXPECT_FALSE(test::Exists(h.state.folder.Path(L"Texts")));
}

// The test counts results through its whole length: 1 for the opening, 2 for the two quick edits
// together, 3 for the new action and 4 for the error. A wrong number of previews in one step would
// upset the steps after it.
TEST_F(PreviewWindows, TheEditorsPreviewFollowsEditsOnceTheyPauseAndSaysWhatStopsIt) {
    test::SetModel({{inbox, true, false}}, {MoveRule(inbox, L"PDFs", docs + L"\\", L"pdf")});
    ASSERT_TRUE(OpenEdit(0));
    PressInEditor(kEditorPreview);
    ASSERT_TRUE(WaitForRuleResults(1));
    EXPECT_EQ(Texts(GetRulePreviewView().rows, false), (std::vector<std::wstring>{L"a.pdf", L"b.pdf"}));

    // Two edits without a pause between them: one new preview, of the last.
    TypeRowValue(L"pdf,txt");
    TypeRowValue(L"txt");
    ASSERT_TRUE(WaitForRuleResults(2));
    // Gives a surplus third preview a chance to appear before the count is compared exactly; the
    // wait above accepts two or more.
    h.Pump();
    PreviewWindowView view = GetRulePreviewView();
    EXPECT_EQ(view.resultsShown, 2);
    EXPECT_EQ(Texts(view.rows, false), (std::vector<std::wstring>{L"notes.txt"}));

    // A permanent deletion reads in red.
    SendMessageW(GetDlgItem(editor, kEditorAction), CB_SETCURSEL, WPARAM(ActionType::Delete), 0);
    // Setting the selection from code sends no notification, so the change is reported by hand.
    // Without it the editor would not learn that the action is now Delete.
    SendMessageW(editor, WM_COMMAND, MAKEWPARAM(kEditorAction, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(editor, kEditorAction)));
    // No messages are handled between the action change and this tick, so the preview that starts
    // after the pause reads both and says permanent deletion.
    SendMessageW(GetDlgItem(editor, kEditorSkipRecycle), BM_SETCHECK, BST_CHECKED, 0);
    ASSERT_TRUE(WaitForRuleResults(3));
    view = GetRulePreviewView();
    ASSERT_EQ(view.rows.size(), 1u);
    // The box was ticked without a click (no warning box): the action list's change is what counted.
    EXPECT_EQ(view.rows[0].outcome, L"Delete permanently");
    EXPECT_TRUE(view.rows[0].danger);

    // An error of the rule stops the preview and says the first one.
    TypeRowValue(L"p df");
    // An error counts as a shown result too, so the same wait works although no file is listed.
    // Rows are numbered from 1 in the message: row 0 of the editor appears as "(row 1)".
    ASSERT_TRUE(WaitForRuleResults(4));
    view = GetRulePreviewView();
    EXPECT_EQ(view.summary, L"No preview while the rule has an error: " +
                                Translate(L"dlg.rule.validation.extension_invalid") + L" (row 1).");
    // The rows of the previous result are cleared, so that nobody takes them for what the faulty
    // rule would do.
    EXPECT_TRUE(view.rows.empty());
}

TEST_F(PreviewWindows, ClosingTheEditorMidPreviewCancelsTheWalk) {
    test::SetModel({{inbox, true, false}}, {MoveRule(inbox, L"PDFs", docs + L"\\", L"pdf")});
    ASSERT_TRUE(OpenEdit(0));
    // A manual-reset event stays signalled once it is set, so it makes no difference whether the
    // hook reaches it before or after the test starts to wait.
    HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> sawCancel{false};
    // Holds the walk at its first file until it is cancelled, which makes "mid-preview" certain
    // instead of a matter of timing. The event and the flag are captured by reference and must
    // outlive the walk.
    SetPreviewFileHookForTesting([&](const std::function<bool()>& cancelled) {
        SetEvent(reached);
        while (!cancelled())
            SwitchToThread();
        sawCancel = true;
    });
    PressInEditor(kEditorPreview);
    // This wait handles no window messages. It can succeed only because the walk runs on a thread
    // of its own.
    ASSERT_EQ(WaitForSingleObject(reached, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetRulePreviewView().busy);

    // The walk is held, the editor is not: it takes input as ever.
    SetWindowTextW(GetDlgItem(editor, kEditorName), L"Renamed while the preview runs");
    h.Pump();
    EXPECT_EQ(CollectRuleEditorInput(editor).name, L"Renamed while the preview runs");

    PressInEditor(IDCANCEL);
    EXPECT_FALSE(GetRuleEditorWindow());
    EXPECT_FALSE(GetRulePreviewWindow()) << "the preview goes with its editor";
    // The flag is read without another wait. Closing the editor therefore has to cancel the walk
    // and let the hook return before the close is complete.
    EXPECT_TRUE(sawCancel.load()) << "and its walk was cancelled before the window went";
    h.Pump();
    CloseHandle(reached);
}

// Three rules on three files: PDFs takes two, Texts takes one, and Nothing looks for zip files and
// finds none. A rule without files gets no group, so the list has two headings.
TEST_F(PreviewWindows, TheFolderPreviewGroupsByRuleAndRunsExactlyTheListedFiles) {
    Rule pdfs = MoveRule(inbox, L"PDFs", docs + L"\\", L"pdf");
    Rule texts = MoveRule(inbox, L"Texts", docs + L"\\Texts\\", L"txt");
    Rule gone = MoveRule(inbox, L"Nothing", docs + L"\\", L"zip");
    test::SetModel({{inbox, true, false}}, {pdfs, texts, gone});
    {
        // The mode must be Running, since Stopped refuses the run. The block ends the lock before
        // the window is created: a std::mutex cannot be taken twice by one thread, so startup code
        // that reads settings under it would hang.
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().appMode = int(AppMode::Running);
        GlobalSettings().applyActionsImmediatelyForScans = true;
    }
    h.Create();
    MainWindowHarness::SelectRow(GetFolderListWindow(), 0);
    h.Pump();
    ASSERT_TRUE(h.IsEnabled(ID_PREVIEW_FOLDER));
    h.Click(ID_PREVIEW_FOLDER);
    HWND preview = GetFolderPreviewWindow();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(IsWindowEnabled(h.window)) << "a view: the Rules tab stays usable";
    ASSERT_TRUE(h.PumpUntil([] { return GetFolderPreviewView().resultsShown >= 1; }));
    PreviewWindowView view = GetFolderPreviewView();
    EXPECT_EQ(view.summary, L"3 file(s) examined, 3 matched.");
    EXPECT_EQ(Texts(view.rows, false), (std::vector<std::wstring>{L"PDFs: 2 file(s)", L"a.pdf", L"b.pdf",
                                                                  L"Texts: 1 file(s)", L"notes.txt"}));
    EXPECT_EQ(view.rows[0].kind, PreviewRowKind::Group);
    EXPECT_EQ(view.rows[0].outcome, L"Move to " + docs + L"\\");
    // The heading shows the destination alone, while the file rows add that the folder would be
    // created, because Docs does not exist yet.
    EXPECT_EQ(view.rows[1].outcome, L"Move to " + docs + L"\\ (creates the folder)");
    HWND run = GetDlgItem(preview, kPreviewRunId);
    ASSERT_TRUE(IsWindowEnabled(run));

    // A file that arrives after the preview is not among what runs.
    test::WriteBytes(inbox + L"\\late.pdf", "late");
    SendMessageW(preview, WM_COMMAND, MAKEWPARAM(kPreviewRunId, BN_CLICKED), reinterpret_cast<LPARAM>(run));
    // Checked straight after the click, with no pump between: the button is disabled while the
    // click is handled, so a second click cannot start the same files again.
    EXPECT_FALSE(IsWindowEnabled(run));
    // This relies on the scan counting as running by the time the click returns. Otherwise the
    // wait would end at once and the checks on the moved files would come too early.
    ASSERT_TRUE(h.PumpUntil([] { return !IsScanRunning(); }));
    EXPECT_TRUE(test::Exists(docs + L"\\a.pdf"));
    EXPECT_TRUE(test::Exists(docs + L"\\b.pdf"));
    EXPECT_TRUE(test::Exists(docs + L"\\Texts\\notes.txt"));
    // late.pdf matches the PDFs rule as well, so its staying behind shows that the run used the
    // listed files and did not walk the folder again. The three log lines agree: a.pdf, b.pdf and
    // notes.txt.
    EXPECT_TRUE(test::Exists(inbox + L"\\late.pdf"));
    EXPECT_EQ(h.CountLog(L"Manual run matched: file='"), 3);

    // Refresh looks again: only the late file is left.
    SendMessageW(preview, WM_COMMAND, MAKEWPARAM(kPreviewRefreshId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(preview, kPreviewRefreshId)));
    // Results may already be counted while a walk is still going on, so the second result must be
    // in and the preview idle before the rows are compared.
    ASSERT_TRUE(
        h.PumpUntil([] { return GetFolderPreviewView().resultsShown >= 2 && !GetFolderPreviewView().busy; }));
    EXPECT_EQ(Texts(GetFolderPreviewView().rows, false),
              (std::vector<std::wstring>{L"PDFs: 1 file(s)", L"late.pdf"}));
}

TEST_F(PreviewWindows, RunTheseNowFollowsTheModeAndTheContextMenuOpensThePreview) {
    test::SetModel({{inbox, true, false}}, {MoveRule(inbox, L"PDFs", docs + L"\\", L"pdf")});
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().appMode = int(AppMode::Stopped);
    }
    h.Create();
    HWND list = GetFolderListWindow();
    MainWindowHarness::SelectRow(list, 0);
    h.Pump();
    // The folder list's context menu, answered with the keyboard as a user would: its first entry.
    RECT row{};
    // LVM_GETITEMRECT reads the wanted part of the item from the left field and then overwrites it
    // with the result. It has to be set before the message is sent.
    row.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    // A point just inside the first row, in the list's client coordinates. WM_CONTEXTMENU carries
    // screen coordinates, so it is converted next.
    POINT at{row.left + 10, row.top + 5};
    ClientToScreen(list, &at);
    // The keys are queued before the menu opens, because the send below does not return until the
    // menu closes. The menu's own loop finds them: Down marks the first entry and Enter chooses
    // it.
    PostMessageW(h.window, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(h.window, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(h.window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(at.x, at.y));
    HWND preview = GetFolderPreviewWindow();
    ASSERT_TRUE(preview) << "Preview chosen from the menu";
    ASSERT_TRUE(h.PumpUntil([] { return GetFolderPreviewView().resultsShown >= 1; }));
    HWND run = GetDlgItem(preview, kPreviewRunId);
    SendMessageW(preview, WM_COMMAND, MAKEWPARAM(kPreviewRunId, BN_CLICKED), reinterpret_cast<LPARAM>(run));
    h.Pump();
    // The click is refused when it arrives, not by a disabled button: Run stays enabled, no scan
    // starts and no file moves.
    EXPECT_FALSE(IsScanRunning()) << "Stopped refuses it as it refuses Run all";
    EXPECT_TRUE(IsWindowEnabled(run));
    EXPECT_TRUE(test::Exists(inbox + L"\\a.pdf"));
    EXPECT_FALSE(test::Exists(docs));
}

TEST_F(PreviewWindows, TheRuleListSaysWhatEachRuleDoesAndSumsUpItsConditions) {
    Rule pdfs = MoveRule(inbox, L"PDFs", L"Documents\\PDF\\", L"pdf");
    Rule purge = MoveRule(inbox, L"Purge", L"", L"tmp,bak");
    purge.actionType = ActionType::Delete;
    purge.skipRecycleBin = true;
    purge.excludeHidden = true;
    const std::wstring other = h.state.folder.Path(L"Empty");
    test::MakeFolder(other);
    test::SetModel({{inbox, true, false}, {other, true, false}}, {pdfs, purge});
    h.Create();
    HWND rules = GetRuleListWindow();
    // The list shows the target as the rule stores it, relative and without a word about creating
    // folders, whereas a preview shows the resolved path.
    EXPECT_EQ(MainWindowHarness::Column(rules, kRuleActionColumn),
              (std::vector<std::wstring>{L"Move to Documents\\PDF\\", L"Delete permanently"}));
    // The list view copies the heading into memory of the caller, so the buffer and its size must
    // be given along with the text mask.
    wchar_t heading[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = heading;
    column.cchTextMax = 64;
    SendMessageW(rules, LVM_GETCOLUMNW, kRuleActionColumn, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(std::wstring(heading), L"What it does");
    EXPECT_TRUE(RuleRowDeletesPermanently(1));
    EXPECT_FALSE(RuleRowDeletesPermanently(0));

    // The list's tip: its general text away from the rows, a rule's conditions over its row.
    HWND tooltip = GetTooltipWindow();
    ASSERT_TRUE(tooltip);
    // Asks the tooltip for the text of the tool it knows by the main window and the list's handle.
    // Both must match the registration, or the buffer stays empty.
    auto tipText = [&] {
        wchar_t buffer[1024] = {};
        TTTOOLINFOW info{};
        // The V2 size leaves out the last, reserved field, which older common controls do not
        // know.
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        info.hwnd = h.window;
        info.uId = reinterpret_cast<UINT_PTR>(rules);
        info.lpszText = buffer;
        SendMessageW(tooltip, TTM_GETTEXTW, WPARAM(1024), reinterpret_cast<LPARAM>(&info));
        return std::wstring(buffer);
    };
    // Away from the rows (the real pointer may rest anywhere on the shared screen, so say where).
    RECT client{};
    GetClientRect(rules, &client);
    // Two pixels inside the lower right corner lie below the two rows. The message is sent with
    // its own position, so the list must go by that and not by the real pointer.
    SendMessageW(rules, WM_MOUSEMOVE, 0, MAKELPARAM(client.right - 2, client.bottom - 2));
    EXPECT_EQ(tipText(), Translate(L"tip.rules"));
    RECT row{};
    row.left = LVIR_BOUNDS;
    SendMessageW(rules, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    SendMessageW(rules, WM_MOUSEMOVE, 0, MAKELPARAM(row.left + 60, (row.top + row.bottom) / 2));
    EXPECT_EQ(HoveredRuleRow(), 1);
    // The stored list "tmp,bak" is shown with a space after the comma, and the file exclusions
    // follow on a line of their own.
    EXPECT_EQ(tipText(), L"Extension is one of tmp, bak\nExclude files: Hidden");

    // Preview is offered for a folder with rules only.
    MainWindowHarness::SelectRow(GetFolderListWindow(), 1);
    h.Pump();
    EXPECT_FALSE(h.IsEnabled(ID_PREVIEW_FOLDER));
    MainWindowHarness::SelectRow(GetFolderListWindow(), 0);
    h.Pump();
    EXPECT_TRUE(h.IsEnabled(ID_PREVIEW_FOLDER));
}

// Checks the placement by plain numbers, without a window. The preview is 640 wide and as high as
// the editor, so in most cases only the position differs.
TEST(PreviewPlacement, BesideTheEditorWhereTheScreenHasRoom) {
    const RECT work{0, 0, 1920, 1040};
    struct Case {
        const char* name;
        RECT editor;
        RECT expected;
    };
    // The sides are tried in the order right, left, below, above. At the right, 1080 + 640 = 1720
    // fits into 1920. At the left, 1200 - 640 = 560. Below, 430 + 430 = 860 fits into 1040. Above,
    // 600 - 430 = 170. When the height would pass the screen, the top moves up: 1040 - 430 = 610.
    // The narrowed case keeps the 470 left between 1450 and 1920, and with no room at all the
    // window overlaps the editor at the upper right.
    const Case cases[] = {
        {"right", {100, 100, 1080, 530}, {1080, 100, 1720, 530}},
        {"left", {1200, 100, 1900, 530}, {560, 100, 1200, 530}},
        {"below", {300, 0, 1700, 430}, {300, 430, 940, 860}},
        {"above", {300, 600, 1700, 1030}, {300, 170, 940, 600}},
        {"right, kept on the screen", {100, 800, 1080, 1230}, {1080, 610, 1720, 1040}},
        // A 1920 x 1080 screen with the editor in its middle: no side holds the full size; the right
        // holds the largest narrower window.
        {"narrower at the right", {470, 305, 1450, 735}, {1450, 305, 1920, 735}},
        {"no room anywhere", {0, 0, 1920, 1040}, {1280, 0, 1920, 1040}},
    };
    for (const Case& c : cases) {
        const RECT r = BesideRect(c.editor, work, 640, c.editor.bottom - c.editor.top, 360, 240);
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.right, c.expected.right) << c.name;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    }
}

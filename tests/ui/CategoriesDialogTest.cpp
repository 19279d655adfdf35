// The extension categories dialog, opened from the real Settings tab under Wine: the pending copy,
// input mode and its buttons, the validations with the focus on the field to correct, OK replacing
// and saving the working list, Cancel dropping the copy.

#include "ui/CategoriesDialog.h"

#include <gtest/gtest.h>

#include <mutex>

#include "base/Settings.h"
#include "support/MainWindowHarness.h"
#include "ui/ControlIds.h"
#include "ui/MainWindow.h"
#include "ui/SettingsControls.h"

namespace {

using test::MainWindowHarness;
using test::MessageBoxAnswer;

// Drives the dialog with window messages and compares the places that hold a category list: the
// dialog's pending entries, the working list from GetWorkingCategories, and settings.ini.
// DialogFixture creates the main window, opens the dialog through the Settings button and keeps
// its handle. Select and Click pump after each command so that the next check sees its result. A
// command that ends in a validation box goes through ClickExpectingBox, because the box holds up
// the handler until it is answered. The last test opens no window and calls the checking functions
// directly.
std::wstring TextOf(HWND control) {
    // A null control leaves this zeroed buffer untouched, so the result is an empty string; text
    // beyond 1099 characters is cut.
    wchar_t buffer[1100] = {};
    if (control)
        GetWindowTextW(control, buffer, 1100);
    return buffer;
}

// Cuts each line after its first "] ", so "[x] Saved" becomes "Saved"; a line without that mark is
// kept whole. Tests can then compare a log text exactly, without the changing prefix.
std::vector<std::wstring> LogTexts(const MainWindowHarness& h) {
    std::vector<std::wstring> texts;
    for (const std::wstring& line : h.LogLines()) {
        const size_t end = line.find(L"] ");
        texts.push_back(end == std::wstring::npos ? line : line.substr(end + 2));
    }
    return texts;
}

// Order and letter case both count: "Images" and "images" are different here, although the dialog
// treats them as the same name. The size check comes first because the loop uses the index of a
// for b as well.
bool SameList(const std::vector<ExtensionCategory>& a, const std::vector<ExtensionCategory>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].extensions != b[i].extensions)
            return false;
    return true;
}

// The main window on the Settings tab with the dialog opened by its button.
struct DialogFixture {
    DialogFixture() {
        test::SetLogLevelForTest(2);
        h.Create();
        h.SelectTab(kTabSettings);
        HWND button = SettingsControl(ID_SET_EXTENSION_CATEGORIES);
        // BM_CLICK is sent, not posted, so the button's handler has run when the call returns. If
        // no dialog opened, the handle fetched below is null.
        SendMessageW(button, BM_CLICK, 0, 0);
        h.Pump();
        dialog = GetCategoriesDialogWindow();
    }
    // Asks for the current dialog instead of using the stored handle, which is stale once a test
    // has closed the window. This body runs before the member h is destroyed, so a dialog left
    // open goes away while its owner still exists.
    ~DialogFixture() {
        if (GetCategoriesDialogWindow())
            DestroyWindow(GetCategoriesDialogWindow());
        h.Pump();
    }

    HWND D(int id) const { return GetDlgItem(dialog, id); }
    // The command goes straight to the dialog and arrives even if the button is hidden or
    // disabled. A click that works therefore proves nothing about the button's state; tests check
    // that with Shown and Enabled.
    void Click(int id) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(D(id)));
        h.Pump();
    }
    void Select(int index) {
        SendMessageW(D(ID_CATS_LIST), LB_SETCURSEL, WPARAM(index), 0);
        // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE a user's click would cause
        // is sent by hand. Without it the fields and buttons would not follow the selection.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(ID_CATS_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(D(ID_CATS_LIST)));
        h.Pump();
    }
    // Returns -1 (LB_ERR) when no entry is selected.
    int Selection() const { return int(SendMessageW(D(ID_CATS_LIST), LB_GETCURSEL, 0, 0)); }
    int Count() const { return int(SendMessageW(D(ID_CATS_LIST), LB_GETCOUNT, 0, 0)); }
    std::wstring Entry(int index) const {
        wchar_t buffer[1200] = {};
        // LB_GETTEXT is told no buffer size, so an entry has to fit into 1199 characters. An index
        // out of range writes nothing and gives an empty string.
        SendMessageW(D(ID_CATS_LIST), LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    // SetWindowTextW also changes a read-only edit field, so this does not switch to input mode or
    // prove that typing is possible. Press Add or Edit first.
    void Type(const std::wstring& name, const std::wstring& extensions) {
        SetWindowTextW(D(ID_CATS_NAME), name.c_str());
        SetWindowTextW(D(ID_CATS_EXTENSIONS), extensions.c_str());
    }
    bool ReadOnly(int id) const { return (GetWindowLongW(D(id), GWL_STYLE) & ES_READONLY) != 0; }
    // IsWindowVisible takes the parents into account too, so a control counts as shown only while
    // the dialog itself is visible.
    bool Shown(int id) const { return IsWindowVisible(D(id)) != FALSE; }
    bool Enabled(int id) const { return IsWindowEnabled(D(id)) != FALSE; }
    // Presses a button whose handler shows a validation box; the box is answered with OK and its
    // text returned.
    std::wstring ClickExpectingBox(int id) {
        // The answer has to be waiting before the command runs, as the handler does not return
        // while its box is open.
        MessageBoxAnswer answer(L"Validation errors", IDOK);
        // Posted so that the handler runs inside the pumping below, which has a time limit.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(D(id)));
        // A fatal ASSERT cannot be used here because the function returns a value; when no box
        // appears, the test records the failure and goes on.
        EXPECT_TRUE(h.PumpUntil([&] { return answer.Answered(); }));
        // Keeps messages flowing after the answer, so that what the handler does once its box is
        // gone, such as moving the focus, is done before the caller checks it.
        h.PumpFor(300);
        // The worker is told to stop and joined before its text is read, so the two threads do not
        // use the string at the same time.
        answer.stop = true;
        answer.worker.join();
        return answer.text;
    }

    MainWindowHarness h;
    // The handle as it was after opening. It is not cleared when the dialog closes, which lets a
    // test ask IsWindow whether that very window is gone.
    HWND dialog = nullptr;
};

TEST(CategoriesDialog, OpensOnceOwnedByTheDisabledMainWindowWithThePendingCopy) {
    DialogFixture f;
    ASSERT_TRUE(f.dialog);
    wchar_t className[64] = {};
    GetClassNameW(f.dialog, className, 64);
    EXPECT_EQ(std::wstring(className), L"ExtensionCategoriesDialogClass");
    EXPECT_EQ(TextOf(f.dialog), L"Extension Categories");
    RECT r{};
    GetWindowRect(f.dialog, &r);
    EXPECT_EQ(r.right - r.left, 820);
    EXPECT_EQ(r.bottom - r.top, 400);
    EXPECT_EQ(GetWindow(f.dialog, GW_OWNER), f.h.window);
    EXPECT_FALSE(IsWindowEnabled(f.h.window));
    EXPECT_TRUE(IsWindowVisible(f.dialog));

    const std::vector<ExtensionCategory> builtIn = BuiltInCategories();
    ASSERT_EQ(f.Count(), int(builtIn.size()));
    EXPECT_EQ(f.Entry(0), builtIn[0].name + L" = " + builtIn[0].extensions);
    EXPECT_EQ(f.Selection(), -1);
    EXPECT_TRUE(f.ReadOnly(ID_CATS_NAME));
    EXPECT_TRUE(f.ReadOnly(ID_CATS_EXTENSIONS));
    EXPECT_EQ(TextOf(f.D(ID_CATS_NAME)), L"");
    EXPECT_TRUE(f.Enabled(ID_CATS_ADD));
    // Remove and Edit act on the selected entry, and nothing is selected yet.
    EXPECT_FALSE(f.Enabled(ID_CATS_REMOVE));
    EXPECT_FALSE(f.Enabled(ID_CATS_EDIT));
    EXPECT_FALSE(f.Shown(ID_CATS_INPUT_OK));
    EXPECT_FALSE(f.Shown(ID_CATS_INPUT_CANCEL));
    EXPECT_EQ(TextOf(f.D(ID_CATS_NAME_LABEL)), L"Category name:");
    EXPECT_EQ(TextOf(f.D(ID_CATS_EXTENSIONS_LABEL)), L"Extensions (comma-separated):");

    // The Settings button does not open a second one.
    SendMessageW(GetSettingsContainerWindow(), WM_COMMAND,
                 MAKEWPARAM(ID_SET_EXTENSION_CATEGORIES, BN_CLICKED),
                 reinterpret_cast<LPARAM>(SettingsControl(ID_SET_EXTENSION_CATEGORIES)));
    f.h.Pump();
    // GetCategoriesDialogWindow returns a single handle and could hide a second dialog, so the
    // thread's top-level windows are counted by class name.
    int dialogs = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM count) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) == kCategoriesDialogClassName)
                ++*reinterpret_cast<int*>(count);
            // TRUE keeps the enumeration going; FALSE would end it at the first window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&dialogs));
    EXPECT_EQ(dialogs, 1);

    // The close box: gone, the main window usable again, nothing saved.
    SendMessageW(f.dialog, WM_CLOSE, 0, 0);
    f.h.Pump();
    EXPECT_FALSE(IsWindow(f.dialog));
    EXPECT_FALSE(GetCategoriesDialogWindow());
    EXPECT_TRUE(IsWindowEnabled(f.h.window));
    EXPECT_TRUE(test::ReadBytes(f.h.state.DataPath(L"settings.ini")).empty());
}

TEST(CategoriesDialog, SelectionShowsTheEntryAndEditingItselfToOtherCaseIsAccepted) {
    DialogFixture f;
    f.Select(0);
    const ExtensionCategory first = BuiltInCategories()[0];
    // The checks below spell out "images", so the test stops here if the built-in list starts with
    // something else.
    ASSERT_EQ(first.name, L"images");
    EXPECT_EQ(TextOf(f.D(ID_CATS_NAME)), first.name);
    EXPECT_EQ(TextOf(f.D(ID_CATS_EXTENSIONS)), first.extensions);
    EXPECT_TRUE(f.Enabled(ID_CATS_REMOVE));
    EXPECT_TRUE(f.Enabled(ID_CATS_EDIT));
    // Read-only fields are drawn in the button face.
    HDC dc = GetDC(f.dialog);
    // Windows asks for the colours of a read-only edit field with WM_CTLCOLORSTATIC and for those
    // of an editable one with WM_CTLCOLOREDIT, hence the different message after Edit was pressed.
    // System and stock brushes are shared handles, so comparing the handles is enough.
    EXPECT_EQ(SendMessageW(f.dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(f.D(ID_CATS_NAME))),
              reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));

    f.Click(ID_CATS_EDIT);
    EXPECT_FALSE(f.Shown(ID_CATS_ADD));
    EXPECT_FALSE(f.Shown(ID_CATS_REMOVE));
    EXPECT_FALSE(f.Shown(ID_CATS_EDIT));
    EXPECT_TRUE(f.Shown(ID_CATS_INPUT_OK));
    EXPECT_TRUE(f.Enabled(ID_CATS_INPUT_CANCEL));
    EXPECT_FALSE(f.Enabled(ID_CATS_LIST));
    EXPECT_FALSE(f.ReadOnly(ID_CATS_NAME));
    EXPECT_EQ(GetCategoriesDialogFocus(), f.D(ID_CATS_NAME));
    EXPECT_EQ(TextOf(f.D(ID_CATS_NAME)), L"images") << "editing starts from the entry";
    EXPECT_EQ(SendMessageW(f.dialog, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(f.D(ID_CATS_NAME))),
              reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(f.dialog, dc);

    // Differs from the stored "images" only in case, so the duplicate check must leave out the
    // entry being edited or it would collide with itself.
    f.Type(L"Images", first.extensions);
    f.Click(ID_CATS_INPUT_OK);
    EXPECT_EQ(f.Entry(0), L"Images = " + first.extensions);
    EXPECT_EQ(f.Selection(), 0);
    EXPECT_TRUE(f.ReadOnly(ID_CATS_NAME));
    EXPECT_TRUE(f.Shown(ID_CATS_ADD));
    EXPECT_TRUE(f.Enabled(ID_CATS_LIST));
    EXPECT_TRUE(SameList(GetWorkingCategories(), BuiltInCategories())) << "only OK replaces the working list";
}

TEST(CategoriesDialog, AddingANameThatDiffersOnlyInCaseIsRefused) {
    DialogFixture f;
    f.Click(ID_CATS_ADD);
    // The extension list is valid, which leaves the name as the only possible reason for the
    // refusal.
    f.Type(L"Images", L"png");
    EXPECT_EQ(f.ClickExpectingBox(ID_CATS_INPUT_OK), L"Category names must be unique.");
    EXPECT_EQ(GetCategoriesDialogFocus(), f.D(ID_CATS_NAME));
    EXPECT_TRUE(f.Shown(ID_CATS_INPUT_OK)) << "still typing";
    EXPECT_EQ(GetPendingCategories().size(), BuiltInCategories().size());
}

TEST(CategoriesDialog, NamesWithAnEqualsSignAreRefused) {
    // The settings file splits a category line at its first "=": "a=b" would come back as "a".
    DialogFixture f;
    f.Click(ID_CATS_ADD);
    f.Type(L"raw=photos", L"raw");
    EXPECT_EQ(f.ClickExpectingBox(ID_CATS_INPUT_OK), L"Category names cannot contain \"=\".");
    EXPECT_EQ(GetCategoriesDialogFocus(), f.D(ID_CATS_NAME));
    EXPECT_EQ(GetPendingCategories().size(), BuiltInCategories().size());
}

TEST(CategoriesDialog, AnInvalidExtensionListPutsTheFocusOnTheExtensions) {
    DialogFixture f;
    f.Click(ID_CATS_ADD);
    // One bad part is enough: "png" alone would pass, but "?!" makes the whole list invalid.
    f.Type(L"mixed", L"png, ?!");
    EXPECT_EQ(f.ClickExpectingBox(ID_CATS_INPUT_OK),
              L"Extension list must be a non-empty comma-separated list of valid extensions.");
    EXPECT_EQ(GetCategoriesDialogFocus(), f.D(ID_CATS_EXTENSIONS));
}

TEST(CategoriesDialog, OkReplacesTheWorkingListWithTheTrimmedEntryAndSavesIt) {
    DialogFixture f;
    f.Select(2);
    f.Click(ID_CATS_ADD);
    EXPECT_EQ(TextOf(f.D(ID_CATS_NAME)), L"") << "a new entry starts empty";
    // Only the outer spaces go. The spaces around the inner comma, the dot and the capitals of
    // ".NEF" stay as typed.
    f.Type(L"  Raw photos ", L"  raw, cr2 , .NEF ");
    f.Click(ID_CATS_INPUT_OK);
    // New entries are appended whatever was selected: the selection was 2, yet the entry lands at
    // the index equal to the number of built-in categories.
    const int last = int(BuiltInCategories().size());
    EXPECT_EQ(f.Entry(last), L"Raw photos = raw, cr2 , .NEF");
    EXPECT_EQ(f.Selection(), last);

    f.Click(ID_CATS_OK);
    EXPECT_FALSE(GetCategoriesDialogWindow());
    EXPECT_TRUE(IsWindowEnabled(f.h.window));
    // What the rule editor's "Fill with" offers is the working list.
    const std::vector<ExtensionCategory> working = GetWorkingCategories();
    ASSERT_EQ(working.size(), BuiltInCategories().size() + 1);
    EXPECT_EQ(working.back().name, L"Raw photos");
    EXPECT_EQ(working.back().extensions, L"raw, cr2 , .NEF");
    const std::string file = test::ReadBytes(f.h.state.DataPath(L"settings.ini"));
    // The line breaks on both sides make this match a complete line, not a part of a longer one.
    EXPECT_NE(file.find("\r\nRaw photos=raw, cr2 , .NEF\r\n"), std::string::npos) << file;
    EXPECT_EQ(LogTexts(f.h).back(),
              L"Extension categories updated: count=" + std::to_wstring(working.size()));
    // And it survives a restart of the settings.
    ResetWorkingCategories();
    // The list in memory was reset just before, so the added entry can only come back from the
    // file.
    LoadSettings();
    EXPECT_TRUE(SameList(GetWorkingCategories(), working));
}

TEST(CategoriesDialog, RemovingTheLastEntrySelectsTheOneBeforeAndAnEmptyListIsRefused) {
    DialogFixture f;
    const int count = f.Count();
    f.Select(count - 1);
    f.Click(ID_CATS_REMOVE);
    EXPECT_EQ(f.Count(), count - 1);
    // With count entries the last index is count - 1; after its removal the new last one, count -
    // 2, is selected.
    EXPECT_EQ(f.Selection(), count - 2);
    EXPECT_EQ(TextOf(f.D(ID_CATS_NAME)), BuiltInCategories()[size_t(count - 2)].name);
    f.Select(0);
    f.Click(ID_CATS_REMOVE);
    EXPECT_EQ(f.Selection(), 0) << "the entry that moved into its place";
    EXPECT_EQ(TextOf(f.D(ID_CATS_NAME)), BuiltInCategories()[1].name);
    // Ends only because each removal leaves another entry selected while there is one; with the
    // selection lost, Remove would have nothing to delete and the count would stay the same.
    while (f.Count() > 0)
        f.Click(ID_CATS_REMOVE);
    EXPECT_EQ(f.Selection(), -1);
    EXPECT_FALSE(f.Enabled(ID_CATS_REMOVE));
    EXPECT_EQ(f.ClickExpectingBox(ID_CATS_OK),
              L"Extension list must be a non-empty comma-separated list of valid extensions.");
    EXPECT_TRUE(GetCategoriesDialogWindow()) << "the dialog stays open";
    EXPECT_TRUE(SameList(GetWorkingCategories(), BuiltInCategories()));
}

TEST(CategoriesDialog, CancelAfterAdditionsAndInputCancelChangeNothing) {
    DialogFixture f;
    f.Select(3);
    f.Click(ID_CATS_ADD);
    EXPECT_EQ(f.Selection(), 3) << "the list keeps its selection, locked";
    f.Click(ID_CATS_INPUT_CANCEL);
    EXPECT_EQ(f.Selection(), 3) << "input Cancel restores the selection";
    EXPECT_EQ(TextOf(f.D(ID_CATS_NAME)), BuiltInCategories()[3].name);
    EXPECT_TRUE(f.ReadOnly(ID_CATS_NAME));

    for (const wchar_t* name : {L"one", L"two"}) {
        f.Click(ID_CATS_ADD);
        f.Type(name, L"abc");
        f.Click(ID_CATS_INPUT_OK);
    }
    // Shows that both additions reached the pending copy, so the unchanged working list below is
    // the work of Cancel and not of failed additions.
    EXPECT_EQ(f.Count(), int(BuiltInCategories().size()) + 2);
    f.Click(ID_CATS_CANCEL);
    EXPECT_FALSE(GetCategoriesDialogWindow());
    EXPECT_TRUE(SameList(GetWorkingCategories(), BuiltInCategories()));
    EXPECT_TRUE(test::ReadBytes(f.h.state.DataPath(L"settings.ini")).empty()) << "nothing saved";
}

TEST(CategoriesDialog, EnterCommitsTheInputAndEscapeCancelsItBeforeTheDialog) {
    DialogFixture f;
    f.Select(1);
    f.Click(ID_CATS_ADD);
    f.Type(L"keyboard", L"kbd");
    // Enter on a focused push button would press that button; with the focus in an edit field it
    // goes to the dialog's default button.
    SetFocus(f.D(ID_CATS_EXTENSIONS));
    // IsDialogMessageW does the keyboard translation of a dialog, so a hand-made message takes the
    // same path as a real key press.
    MSG enter{f.D(ID_CATS_EXTENSIONS), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(f.dialog, &enter));
    f.h.Pump();
    EXPECT_EQ(f.Entry(f.Count() - 1), L"keyboard = kbd") << "Enter pressed the input OK";
    EXPECT_TRUE(GetCategoriesDialogWindow());

    f.Click(ID_CATS_ADD);
    // Escape becomes an IDCANCEL command. The dialog's mode decides what that cancels: first the
    // input, and with the next Escape the dialog.
    MSG escape{f.D(ID_CATS_NAME), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(f.dialog, &escape));
    f.h.Pump();
    EXPECT_TRUE(GetCategoriesDialogWindow()) << "Escape left the input first";
    EXPECT_TRUE(f.Shown(ID_CATS_ADD));
    MSG escape2{f.D(ID_CATS_LIST), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    IsDialogMessageW(f.dialog, &escape2);
    f.h.Pump();
    EXPECT_FALSE(GetCategoriesDialogWindow());
    EXPECT_TRUE(SameList(GetWorkingCategories(), BuiltInCategories()));
}

// Several rows break more than one rule at once, and the expected value shows which check comes
// first. L"a=b" with L"?!" reports the equals sign, so the name is judged before the extensions.
TEST(CategoriesDialog, ChecksInTheirOrder) {
    const std::vector<ExtensionCategory> pending = {{L"images", L"png"}, {L" Docs ", L"pdf"}};
    struct Case {
        const wchar_t* name;
        const wchar_t* extensions;
        // Index of the entry left out of the duplicate check; -1 compares with all of them.
        int exceptIndex;
        CategoryProblem expected;
    } cases[] = {
        {L"", L"?!", -1, CategoryProblem::NameEmpty},
        {L"a=b", L"?!", -1, CategoryProblem::NameHasEquals},
        {L"IMAGES", L"?!", -1, CategoryProblem::NameDuplicate},
        {L"docs", L"png", -1, CategoryProblem::NameDuplicate},  // stored names are compared trimmed
        {L"Images", L"png", 0, CategoryProblem::None},          // an entry may change its own case
        {L"Images", L"png", 1, CategoryProblem::NameDuplicate},
        {L"raw", L"raw, cr2 , .NEF", -1, CategoryProblem::None},
        {L"raw", L"raw,,cr2", -1, CategoryProblem::ExtensionsInvalid},
        {L"raw", L"", -1, CategoryProblem::ExtensionsInvalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckCategoryInput(pending, c.name, c.extensions, c.exceptIndex), c.expected)
            << std::string(c.name, c.name + wcslen(c.name));

    // Starts at a value no check here would give, so the -1 below proves that the function wrote
    // it.
    int failed = 7;
    EXPECT_EQ(CheckCategoryList({}, failed), CategoryProblem::ExtensionsInvalid);
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(CheckCategoryList(pending, failed), CategoryProblem::None);
    // "A " is trimmed and matches "a" regardless of case; the index reported is that of the later
    // entry, 2.
    EXPECT_EQ(CheckCategoryList({{L"a", L"x"}, {L"b", L"y"}, {L"A ", L"z"}}, failed),
              CategoryProblem::NameDuplicate);
    EXPECT_EQ(failed, 2);
    // A name made of spaces counts as empty once trimmed.
    EXPECT_EQ(CheckCategoryList({{L"a", L"x"}, {L"  ", L"y"}}, failed), CategoryProblem::NameEmpty);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(CategoryProblemKey(CategoryProblem::NameHasEquals),
              std::wstring(L"dlg.extcats.validation.name_equals"));
}

}  // namespace

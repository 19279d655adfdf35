// The History tab: the filter as a plain function, and the real window: its place among the tabs,
// the virtual list newest first, the search box and the folder choice, opening the folder, copying
// the path, undo by button and by Ctrl+Z, and German captions that fit at the smallest window.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <mutex>

#include "actions/ActionDispatch.h"
#include "actions/ActionHistory.h"
#include "actions/QueuedAction.h"
#include "base/Localization.h"
#include "base/Settings.h"
#include "engine/UndoWorker.h"
#include "support/ActionTestFiles.h"
#include "support/MainWindowHarness.h"
#include "support/TestFiles.h"
#include "ui/ControlIds.h"
#include "ui/HistoryTab.h"
#include "ui/HistoryView.h"
#include "ui/MainLayout.h"
#include "ui/MainWindow.h"

using test::MainWindowHarness;

namespace {

// Leaves the outcome and the undo state at their defaults, which read as a plain move that can be
// undone. Tests that need another outcome change a copy, because the returned record is const.
std::shared_ptr<const HistoryRecord> Record(std::uint64_t id, const std::wstring& folder,
                                            const std::wstring& rule, const std::wstring& source,
                                            const std::wstring& destination) {
    auto record = std::make_shared<HistoryRecord>();
    record->id = id;
    record->folder = folder;
    record->rule = rule;
    record->source = source;
    record->destination = destination;
    return record;
}

TEST(HistoryFilter, MatchesNamePathAndRuleInAnyCaseNewestFirst) {
    HistoryModel model;
    // The records go in oldest first. Results are row indexes into this list and not ids, so the
    // record with id 4 is row 3 and newest first means falling indexes.
    UpdateHistoryModel(
        model, {Record(1, L"C:\\Inbox", L"Invoices", L"C:\\Inbox\\März.PDF", L"D:\\Paid\\März.PDF"),
                Record(2, L"C:\\Inbox", L"Photos", L"C:\\Inbox\\beach.jpg", L"D:\\Pictures\\beach.jpg"),
                Record(3, L"C:\\Downloads", L"Invoices", L"C:\\Downloads\\bill.pdf", L"D:\\Paid\\bill.pdf"),
                Record(4, L"c:\\inbox\\", L"Old", L"C:\\Inbox\\notes.txt", L"")});
    // Each folder is listed once: "c:\\inbox\\" of the last record has the same folder key as
    // "C:\\Inbox" and adds no second entry.
    EXPECT_EQ(model.folders, (std::vector<std::wstring>{L"C:\\Downloads", L"C:\\Inbox"}));
    struct Case {
        const wchar_t* query;
        const wchar_t* folder;
        std::vector<std::uint32_t> rows;
    };
    const Case cases[] = {
        {L"", L"", {3, 2, 1, 0}},
        {L"pdf", L"", {2, 0}},
        {L"MÄRZ", L"", {0}},             // Latin-1 letters fold too
        {L"invoices", L"", {2, 0}},      // the rule
        {L"pictures", L"", {1}},         // where it went
        {L"", L"C:\\INBOX", {3, 1, 0}},  // the folder choice, compared as folder keys
        {L"pdf", L"c:\\inbox", {0}},
        {L"nothing", L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.query)) + " in " +
                     testing::PrintToString(std::wstring(c.folder)));
        // The query goes in as typed, since the filter ignores case itself, while the folder has
        // to be turned into a folder key first.
        std::vector<std::uint32_t> rows = FilterHistory(model, c.query, MakeFolderKey(c.folder));
        EXPECT_EQ(rows, c.rows);
    }
    // Narrowing from the last result gives what a full filter gives.
    const std::vector<std::uint32_t> wide = FilterHistory(model, L"p", L"");
    EXPECT_EQ(FilterHistory(model, L"pd", L"", &wide), FilterHistory(model, L"pd", L""));
}

TEST(HistoryRows, TextsSayWhatHappenedAndWhereTheFileIsNow) {
    HistoryRecord moved = *Record(1, L"C:\\In", L"r", L"C:\\In\\a.txt", L"D:\\Out\\a.txt");
    HistoryRecord renamed = *Record(2, L"C:\\In", L"r", L"C:\\In\\a.txt", L"C:\\In\\b.txt");
    HistoryRecord zipped = *Record(3, L"C:\\In", L"r", L"C:\\In\\a.txt", L"D:\\all.zip");
    zipped.outcome = HistoryOutcome::Zipped;
    zipped.entryName = L"a (1).txt";
    HistoryRecord recycled = *Record(4, L"C:\\In", L"r", L"C:\\In\\a.txt", L"");
    recycled.outcome = HistoryOutcome::Recycled;
    // Copied after the outcome was set, so it differs from the recycled record in the outcome
    // alone, yet it can no longer be undone.
    HistoryRecord deleted = recycled;
    deleted.outcome = HistoryOutcome::DeletedPermanently;
    // The file came back under a different name, so the texts have to follow restoredPath and
    // neither the source nor the destination.
    HistoryRecord undone = moved;
    undone.undoState = UndoState::Undone;
    undone.restoredPath = L"C:\\In\\a (1).txt";
    struct Case {
        const HistoryRecord* record;
        const wchar_t* what;
        const wchar_t* where;
        const wchar_t* open;
        bool undoable;
    };
    // Moved and renamed records share the same outcome; a destination in the source's own folder
    // makes it "Renamed". For an archive the shown place includes the entry name, but the path to
    // open is the zip file. A recycled file has no path to open and can still be undone.
    const Case cases[] = {
        {&moved, L"Moved", L"D:\\Out\\a.txt", L"D:\\Out\\a.txt", true},
        {&renamed, L"Renamed", L"C:\\In\\b.txt", L"C:\\In\\b.txt", true},
        {&zipped, L"Moved into archive", L"D:\\all.zip\\a (1).txt", L"D:\\all.zip", true},
        {&recycled, L"Sent to Recycle Bin", L"Recycle Bin", L"", true},
        {&deleted, L"Deleted permanently (cannot be undone)", L"Deleted", L"", false},
        {&undone, L"Moved; Undone; kept in place", L"C:\\In\\a (1).txt", L"C:\\In\\a (1).txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.what)));
        EXPECT_EQ(HistoryCellText(*c.record, HistoryColumn::WhatHappened), c.what);
        EXPECT_EQ(HistoryCellText(*c.record, HistoryColumn::WhereNow), c.where);
        // The File column keeps the name from the source path, so the renamed file is still listed
        // as a.txt and not b.txt.
        EXPECT_EQ(HistoryCellText(*c.record, HistoryColumn::File), L"a.txt");
        EXPECT_EQ(HistoryCurrentPath(*c.record), c.open);
        EXPECT_EQ(IsUndoable(*c.record), c.undoable);
    }
}

// The real window over a history made by real actions.
struct HistoryWindow : ::testing::Test {
    MainWindowHarness h;
    test::TempFolder files;
    // Filled by the hook from SetUp, which records the requested path in place of opening a folder
    // on the desktop.
    std::vector<std::wstring> opened;

    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(SettingsLock());
            GlobalSettings().appMode = static_cast<int>(AppMode::Running);
            GlobalSettings().historyDays = 90;
        }
        ASSERT_TRUE(OpenActionHistory(90));
        // The hook captures this fixture, so TearDown has to take it away before the fixture is
        // destroyed.
        SetOpenFolderForTests([this](const std::wstring& file) {
            opened.push_back(file);
            return true;
        });
    }
    void TearDown() override {
        // The window goes first, while the history it shows is still open. The mode is set back at
        // the end because the settings are global and outlive this fixture.
        h.Destroy();
        SetOpenFolderForTests(nullptr);
        CloseActionHistory();
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().appMode = 0;
    }

    // Creates a real file and runs a move on it at once, which adds one history record. The target
    // ends in a backslash and so means a folder: in\\first.txt ends up as out\\first.txt. Every
    // file goes to the same folder, so a test has to use different names.
    void Move(const std::wstring& folder, const std::wstring& name, const std::wstring& rule) {
        const std::wstring path = files.Path(folder + L"\\" + name);
        ASSERT_TRUE(test::WriteBytes(path, "content"));
        QueuedAction action;
        action.path = path;
        action.actionType = static_cast<std::int32_t>(ActionType::MoveOrRename);
        action.actionTarget = files.Path(L"out\\");
        action.createDestination = true;
        action.folderPath = files.Path(folder);
        action.ruleName = rule;
        ASSERT_TRUE(DispatchAction(action).performed);
    }

    HWND List() const { return h.Control(ID_HISTORY_LIST); }

    void Type(const std::wstring& text) {
        SetWindowTextW(h.Control(ID_HISTORY_SEARCH), text.c_str());  // sends EN_CHANGE
        h.Pump();
    }

    // Tells only that no undo is running. The row is updated separately through the window's
    // messages, so callers wait for its text as well.
    bool WaitForUndo() {
        return h.PumpUntil([] { return !ReadUndoProgress().running; });
    }
};

TEST_F(HistoryWindow, ComesAfterRulesAndListsTheRecordsNewestFirst) {
    // Made before the window exists, so the tab has to load them from the history. The record
    // added at the end of the test covers the live update.
    Move(L"in", L"first.txt", L"Texts");
    Move(L"in", L"second.pdf", L"Papers");
    Move(L"inbox2", L"third.txt", L"Texts");
    h.Create();
    ASSERT_TRUE(h.window);
    EXPECT_EQ(TabIndexOf(MainTab::History), 1);
    EXPECT_EQ(h.TabText(MainTab::History), L"History");
    EXPECT_FALSE(IsWindowVisible(List()));
    h.SelectTab(MainTab::History);
    EXPECT_EQ(CurrentTab(h.window), MainTab::History);
    ASSERT_TRUE(IsWindowVisible(List()));
    // With LVS_OWNERDATA the list stores no texts and asks its parent for each cell, so reading a
    // column also tests the code that supplies them.
    EXPECT_TRUE(GetWindowLongW(List(), GWL_STYLE) & LVS_OWNERDATA);
    EXPECT_EQ(MainWindowHarness::Column(List(), 2),
              (std::vector<std::wstring>{L"third.txt", L"second.pdf", L"first.txt"}));
    EXPECT_EQ(MainWindowHarness::Cell(List(), 0, 1), L"Texts");
    EXPECT_EQ(MainWindowHarness::Cell(List(), 0, 3), L"Moved");
    EXPECT_EQ(MainWindowHarness::Cell(List(), 0, 4), files.Path(L"out\\third.txt"));
    EXPECT_EQ(h.Text(ID_HISTORY_STATUS), L"3 of 3 entries");

    // A new record while the tab shows: the list follows.
    Move(L"in", L"fourth.txt", L"Texts");
    // The new row arrives through the message loop, so the test pumps until the count changes
    // instead of reading it right away.
    ASSERT_TRUE(h.PumpUntil([&] { return MainWindowHarness::RowCount(List()) == 4; }));
    EXPECT_EQ(MainWindowHarness::Cell(List(), 0, 2), L"fourth.txt");
}

TEST_F(HistoryWindow, SearchAndFolderChoiceFilterAsTheUserTypes) {
    Move(L"in", L"report.pdf", L"Papers");
    Move(L"in", L"photo.jpg", L"Pictures");
    Move(L"inbox2", L"report.txt", L"Texts");
    h.Create();
    h.SelectTab(MainTab::History);
    Type(L"rep");
    EXPECT_EQ(MainWindowHarness::Column(List(), 2),
              (std::vector<std::wstring>{L"report.txt", L"report.pdf"}));
    // The capitals show that case is ignored, and the ".P" leaves out report.txt, which "rep"
    // still matched.
    Type(L"REPORT.P");
    EXPECT_EQ(MainWindowHarness::Column(List(), 2), std::vector<std::wstring>{L"report.pdf"});
    Type(L"pictures");  // the rule
    EXPECT_EQ(MainWindowHarness::Column(List(), 2), std::vector<std::wstring>{L"photo.jpg"});
    Type(L"");
    EXPECT_EQ(MainWindowHarness::RowCount(List()), 3);

    HWND folder = h.Control(ID_HISTORY_FOLDER);
    ASSERT_EQ(SendMessageW(folder, CB_GETCOUNT, 0, 0), 3);  // all, then the two folders
    // A start index of -1 searches from the top. The call returns -1 if the text is not found and
    // entry 0 stands for all folders, so a real folder has to be above 0.
    const LRESULT index = SendMessageW(folder, CB_FINDSTRINGEXACT, WPARAM(-1),
                                       reinterpret_cast<LPARAM>(files.Path(L"inbox2").c_str()));
    ASSERT_GT(index, 0);
    // CB_SETCURSEL does not send CBN_SELCHANGE, so the test sends the notification that a user's
    // choice would cause.
    SendMessageW(folder, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_HISTORY_FOLDER, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(folder));
    h.Pump();
    EXPECT_EQ(MainWindowHarness::Column(List(), 2), std::vector<std::wstring>{L"report.txt"});
    EXPECT_EQ(h.Text(ID_HISTORY_STATUS), L"1 of 3 entries");
}

TEST_F(HistoryWindow, EnterAndDoubleClickOpenTheFolderAndTheMenuCopiesThePath) {
    Move(L"in", L"a.txt", L"Texts");
    h.Create();
    h.SelectTab(MainTab::History);
    MainWindowHarness::SelectRow(List(), 0);
    SetFocus(List());
    SendMessageW(List(), WM_KEYDOWN, VK_RETURN, 0);
    h.Pump();
    // A double click reaches the window as a notification from the list, so it is built by hand
    // with the row in iItem.
    NMITEMACTIVATE click{};
    click.hdr = {List(), UINT_PTR(ID_HISTORY_LIST), UINT(NM_DBLCLK)};
    click.iItem = 0;
    SendMessageW(h.window, WM_NOTIFY, ID_HISTORY_LIST, reinterpret_cast<LPARAM>(&click));
    // One entry comes from Enter and one from the double click. Both name the place where the file
    // is now, not where it was.
    EXPECT_EQ(opened, (std::vector<std::wstring>{files.Path(L"out\\a.txt"), files.Path(L"out\\a.txt")}));

    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_HISTORY_MENU_COPY_PATH, 0), 0);
    ASSERT_TRUE(OpenClipboard(h.window));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    // The clipboard owns this memory, so the text is copied before CloseClipboard. Without data
    // the string stays empty and the comparison below fails.
    std::wstring copied = data ? static_cast<const wchar_t*>(GlobalLock(data)) : L"";
    if (data)
        GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(copied, files.Path(L"out\\a.txt"));
}

TEST_F(HistoryWindow, UndoByButtonAndByCtrlZPutsFilesBackAndShowsIt) {
    Move(L"in", L"one.txt", L"Texts");
    Move(L"in", L"two.txt", L"Texts");
    h.Create();
    h.SelectTab(MainTab::History);
    EXPECT_FALSE(h.IsEnabled(ID_HISTORY_UNDO)) << "nothing selected";
    // The newest record is on top, so two.txt is row 0 and the older one.txt is row 1.
    MainWindowHarness::SelectRow(List(), 1);  // one.txt
    h.Pump();
    ASSERT_TRUE(h.IsEnabled(ID_HISTORY_UNDO));
    h.Click(ID_HISTORY_UNDO);
    ASSERT_TRUE(WaitForUndo());
    ASSERT_TRUE(h.PumpUntil(
        [&] { return MainWindowHarness::Cell(List(), 1, 3) == L"Moved; Undone; kept in place"; }));
    EXPECT_EQ(test::ReadBytes(files.Path(L"in\\one.txt")), "content");
    EXPECT_EQ(MainWindowHarness::Cell(List(), 1, 4), files.Path(L"in\\one.txt"));

    // Ctrl+Z in the list.
    MainWindowHarness::SelectRow(List(), 0);
    SetFocus(List());
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The high bit marks a key as held down. SetKeyboardState changes the state for this thread,
    // which is where the list's handler runs during SendMessageW; it is cleared afterwards so that
    // Ctrl does not seem held in later tests.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(List(), WM_KEYDOWN, 'Z', 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    ASSERT_TRUE(WaitForUndo());
    ASSERT_TRUE(h.PumpUntil([&] { return test::Exists(files.Path(L"in\\two.txt")); }));
    EXPECT_TRUE(h.PumpUntil(
        [&] { return MainWindowHarness::Cell(List(), 0, 3) == L"Moved; Undone; kept in place"; }));
    // One line for each way of undoing, so neither ran twice.
    EXPECT_EQ(h.CountLog(L"Action undone: path='"), 2);
}

// Every caption of the History tab and of the history row fits at the smallest window, in German.
TEST_F(HistoryWindow, GermanCaptionsFitAtTheSmallestWindow) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder = exe;
    // Keeps the last backslash, so the relative path can be added directly.
    folder.resize(folder.find_last_of(L'\\') + 1);
    const std::string german = test::ReadBytes(folder + L"languages\\de.lgz");
    ASSERT_FALSE(german.empty());
    ASSERT_TRUE(test::WriteBytes(h.state.ProgramPath(L"languages\\de.lgz"), german));
    // The scan has to come after the file is copied, or German would not be known. The language is
    // loaded before the window is created, so its captions and layout start out in German.
    ScanLanguageFiles();
    LoadLanguage(L"de");
    Move(L"in", L"a.txt", L"Texts");
    h.Create(kMinWindowWidth, kMinWindowHeight);
    h.SelectTab(MainTab::History);
    EXPECT_EQ(h.TabText(MainTab::History), L"Verlauf");
    EXPECT_EQ(h.Text(ID_HISTORY_UNDO), L"Rückgängig");

    RECT client{};
    GetClientRect(h.window, &client);
    std::vector<std::pair<int, RECT>> placed;
    for (int id : {ID_HELP_HISTORY, ID_HISTORY_SEARCH_LABEL, ID_HISTORY_SEARCH, ID_HISTORY_FOLDER_LABEL,
                   ID_HISTORY_FOLDER, ID_HISTORY_LIST, ID_HISTORY_UNDO, ID_HISTORY_OPEN_FOLDER}) {
        HWND control = h.Control(id);
        ASSERT_TRUE(control && IsWindowVisible(control)) << id;
        RECT r{};
        GetWindowRect(control, &r);
        // Turns screen coordinates into the window's client area. The 2 treats the rectangle as
        // its two corner points.
        MapWindowPoints(nullptr, h.window, reinterpret_cast<POINT*>(&r), 2);
        if (id == ID_HISTORY_FOLDER)
            r.bottom = r.top + 24;  // the closed choice, not its drop-down
        EXPECT_GE(r.left, 0) << id;
        EXPECT_LE(r.right, client.right) << id;
        // Two rectangles overlap only if they do so in both directions. Shared edges are allowed:
        // 0 to 100 and 100 to 180 do not collide. Each control is compared with those placed
        // before it, so every pair is checked once.
        for (const auto& [other, o] : placed)
            EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
                << id << " overlaps " << other;
        placed.push_back({id, r});
        wchar_t text[256] = {};
        GetWindowTextW(control, text, 256);
        // These three hold content and not a caption, and a control without text has nothing to
        // measure.
        if (id == ID_HISTORY_SEARCH || id == ID_HISTORY_FOLDER || id == ID_HISTORY_LIST || !text[0])
            continue;
        HDC dc = GetDC(control);
        // A fresh device context has the system's default font, so the control's own font is
        // selected before measuring; otherwise the width would not be the one drawn. The old font
        // is put back before the context is released.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text, int(wcslen(text)), &size);
        SelectObject(dc, old);
        ReleaseDC(control, dc);
        // The two buttons need 8 pixels beyond their text: a caption 92 wide needs a button of at
        // least 100.
        const int margin = id == ID_HISTORY_UNDO || id == ID_HISTORY_OPEN_FOLDER ? 8 : 0;
        EXPECT_LE(size.cx + margin, r.right - r.left) << "caption clipped: control " << id;
    }
    // The language is global, and other tests here compare English texts, so it is set back once
    // the German window is gone.
    h.Destroy();
    LoadLanguage(L"en");
}

}  // namespace

// The main window under real mouse and keyboard input (SendInput), as a user drives it.

#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdlib>
#include <vector>

#include "app/Startup.h"
#include "support/MainWindowHarness.h"
#include "support/RealInput.h"
#include "support/TestFiles.h"
#include "ui/ControlIds.h"
#include "ui/ListSelection.h"
#include "ui/MainWindow.h"

namespace {

using test::MainWindowHarness;

int ColumnWidth(HWND list, int column) {
    return int(SendMessageW(list, LVM_GETCOLUMNWIDTH, WPARAM(column), 0));
}

// Before, a real drag on the rule list's header divider widened "Active" from 50 to 172 pixels: the
// refusal only answered a synthetic notification sent to the main window, while the header reports
// to the list, which resized the column itself.
TEST(MainWindowInput, RuleListColumnsStayFixedUnderARealDragAndDoubleClick) {
    MainWindowHarness h;
    h.Create(1024, 700);
    ASSERT_TRUE(h.window);
    ASSERT_TRUE(test::BringToFront(h.window));
    HWND list = GetRuleListWindow();
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    ASSERT_TRUE(header);
    const int nameWidth = ColumnWidth(list, 1);
    ASSERT_EQ(ColumnWidth(list, 0), 50);
    RECT box{};
    GetWindowRect(header, &box);
    const int y = (box.top + box.bottom) / 2;

    // The divider after "Active", dragged right and left; the one after "Name", dragged left.
    test::MouseDrag({box.left + 50, y}, {box.left + 170, y});
    EXPECT_EQ(ColumnWidth(list, 0), 50);
    test::MouseDrag({box.left + 50, y}, {box.left + 20, y});
    EXPECT_EQ(ColumnWidth(list, 0), 50);
    test::MouseDrag({box.left + 50 + nameWidth, y}, {box.left + nameWidth - 100, y});
    EXPECT_EQ(ColumnWidth(list, 1), nameWidth);
    // A double-click on a divider would auto-size the column.
    test::MouseDoubleClick({box.left + 50, y});
    EXPECT_EQ(ColumnWidth(list, 0), 50);
    test::MouseDoubleClick({box.left + 50 + nameWidth, y});
    EXPECT_EQ(ColumnWidth(list, 1), nameWidth);

    // The folder list's columns are not fixed: the same drag there works (the input really arrives).
    HWND folderHeader = reinterpret_cast<HWND>(SendMessageW(GetFolderListWindow(), LVM_GETHEADER, 0, 0));
    RECT folderBox{};
    GetWindowRect(folderHeader, &folderBox);
    const int fy = (folderBox.top + folderBox.bottom) / 2;
    test::MouseDrag({folderBox.left + 50, fy}, {folderBox.left + 90, fy});
    EXPECT_GT(ColumnWidth(GetFolderListWindow(), 0), 50);
}

COLORREF PixelAt(HWND list, int x, int y) {
    HDC dc = GetDC(list);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(list, dc);
    return color;
}

bool Near(COLORREF a, COLORREF b) {
    return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= 8 && std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= 8 &&
           std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= 8;
}

// The background of every column of a row, sampled next to the column's right edge (clear of text).
std::vector<COLORREF> RowBackground(HWND list, int row) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    const int columns = int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    RECT item{};
    item.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    std::vector<COLORREF> colors;
    for (int column = 0; column < columns; ++column) {
        RECT cell{};
        SendMessageW(header, HDM_GETITEMRECT, WPARAM(column), reinterpret_cast<LPARAM>(&cell));
        colors.push_back(PixelAt(list, cell.right - 3, item.top + 1));
    }
    return colors;
}

// The program's message loop filter, so Tab reaches the window as it does in the program.
bool AppFilter(MSG& msg) {
    return PreTranslateAppMessage(msg);
}

// Before, after activation the focus sat on the frame (arrows and Space did nothing until a list
// was clicked) and Tab never moved the focus: the tab stops were dead.
TEST(MainWindowInput, KeyboardFocusIsGivenBackAndTabWalksTheTabStopsInOrder) {
    MainWindowHarness h;
    std::vector<FolderEntry> folders;
    std::vector<Rule> rules;
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
        const std::wstring path = h.state.folder.Path(name);
        test::MakeFolder(path);
        folders.push_back({path, true, false});
        rules.push_back(test::MakeRule(path, std::wstring(L"rule ") + name));
        rules.push_back(test::MakeRule(path, std::wstring(L"second ") + name));
    }
    test::SetModel(folders, rules);
    h.Create(1024, 700);
    ASSERT_TRUE(h.window);
    ASSERT_TRUE(test::BringToFront(h.window));
    test::PumpInput(100, AppFilter);
    HWND folderList = GetFolderListWindow();
    HWND ruleList = GetRuleListWindow();
    EXPECT_EQ(GetFocus(), folderList) << "the first activation focuses the folder list";

    // Arrows work at once.
    test::PressKey(VK_DOWN, false, AppFilter);
    EXPECT_EQ(MainWindowHarness::SelectedRow(folderList), 1);

    // The order a reader follows: tabs, folder side, rule side, mode group; disabled stops skipped.
    HWND tab = h.Control(ID_TAB_CONTROL);
    const std::vector<HWND> order = {tab,
                                     folderList,
                                     h.Control(ID_HELP_FOLDER_LIST),
                                     h.Control(ID_FOLDER_UP),
                                     h.Control(ID_FOLDER_DOWN),
                                     h.Control(ID_HELP_FOLDER_BUTTONS),
                                     h.Control(ID_ADD_FOLDER),
                                     h.Control(ID_REMOVE_FOLDER),
                                     h.Control(ID_CHANGE_FOLDER),
                                     h.Control(ID_RUN_ALL_FOLDERS),
                                     ruleList,
                                     h.Control(ID_HELP_RULE_LIST),
                                     h.Control(ID_RULE_UP),
                                     h.Control(ID_RULE_DOWN),
                                     h.Control(ID_HELP_RULE_BUTTONS),
                                     h.Control(ID_ADD_RULE),
                                     h.Control(ID_REMOVE_RULE),
                                     h.Control(ID_EDIT_RULE),
                                     h.Control(ID_COPY_RULE),
                                     h.Control(ID_RUN_RULE),
                                     h.Control(ID_RUN_FOLDER_RULES),
                                     h.Control(ID_PREVIEW_FOLDER),
                                     h.Control(ID_HELP_APP_MODE),
                                     h.Control(ID_MODE_SELECTOR)};
    std::vector<HWND> stops;
    for (HWND control : order)
        if (control && IsWindowVisible(control) && IsWindowEnabled(control))
            stops.push_back(control);
    ASSERT_GT(stops.size(), 12u);
    // From the folder list forwards round to it again, then backwards.
    size_t at = 1;
    for (size_t step = 0; step < stops.size(); ++step) {
        test::PressKey(VK_TAB, false, AppFilter);
        at = (at + 1) % stops.size();
        ASSERT_EQ(GetFocus(), stops[at]) << "Tab step " << step;
    }
    for (size_t step = 0; step < stops.size(); ++step) {
        test::PressKey(VK_TAB, true, AppFilter);
        at = (at + stops.size() - 1) % stops.size();
        ASSERT_EQ(GetFocus(), stops[at]) << "Shift+Tab step " << step;
    }
    EXPECT_EQ(MainWindowHarness::SelectedRow(folderList), 1) << "Tab is not typed into the lists";

    // The focus is remembered while another window is active and given back.
    SetFocus(ruleList);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Sortwell.OtherWindow";
    RegisterClassW(&wc);
    HWND other = CreateWindowExW(0, wc.lpszClassName, L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300,
                                 200, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(other);
    ASSERT_TRUE(test::BringToFront(other));
    ASSERT_TRUE(test::BringToFront(h.window));
    test::PumpInput(100, AppFilter);
    EXPECT_EQ(GetFocus(), ruleList);
    // Space in the rule list works on the focused row: it ticks or unticks the rule.
    MainWindowHarness::SelectRow(ruleList, 0);
    const bool before = MainWindowHarness::IsChecked(ruleList, 0);
    test::PressKey(VK_SPACE, false, AppFilter);
    EXPECT_NE(MainWindowHarness::IsChecked(ruleList, 0), before);
    DestroyWindow(other);
}

// Before, under Wine the folder selection in the list without the focus was almost invisible (the
// 3-D face colour on white) and a selected rule was highlighted only in its owner-drawn Name cell.
TEST(MainWindowInput, SelectionShowsOverTheFullRowInBothListsFocusedOrNot) {
    MainWindowHarness h;
    std::vector<FolderEntry> folders;
    std::vector<Rule> rules;
    for (const wchar_t* name : {L"A", L"B"}) {
        const std::wstring path = h.state.folder.Path(name);
        test::MakeFolder(path);
        folders.push_back({path, true, false});
        rules.push_back(test::MakeRule(path, std::wstring(L"rule ") + name, L"a description"));
        rules.push_back(test::MakeRule(path, std::wstring(L"second ") + name));
    }
    test::SetModel(folders, rules);
    h.Create(1024, 700);
    ASSERT_TRUE(h.window);
    ASSERT_TRUE(test::BringToFront(h.window));
    HWND folderList = GetFolderListWindow();
    HWND ruleList = GetRuleListWindow();
    MainWindowHarness::SelectRow(ruleList, 0);
    test::PumpInput(100, AppFilter);

    const COLORREF focused = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF unfocused = ListRowColors(true, false).back;
    const COLORREF plain = GetSysColor(COLOR_WINDOW);
    ASSERT_FALSE(Near(unfocused, plain)) << "the unfocused selection must stand out from the background";
    for (bool folderFocused : {true, false}) {
        SCOPED_TRACE(folderFocused ? "folder list focused" : "rule list focused");
        SetFocus(folderFocused ? folderList : ruleList);
        for (HWND list : {folderList, ruleList}) {
            InvalidateRect(list, nullptr, TRUE);
            UpdateWindow(list);
        }
        test::PumpInput(150, AppFilter);
        const COLORREF folderRow = folderFocused ? focused : unfocused;
        const COLORREF ruleRow = folderFocused ? unfocused : focused;
        for (COLORREF color : RowBackground(folderList, 0))
            EXPECT_TRUE(Near(color, folderRow)) << std::hex << color << " folder row, want " << folderRow;
        for (COLORREF color : RowBackground(folderList, 1))
            EXPECT_TRUE(Near(color, plain)) << std::hex << color << " unselected folder row";
        for (COLORREF color : RowBackground(ruleList, 0))
            EXPECT_TRUE(Near(color, ruleRow)) << std::hex << color << " rule row (Active and Name), want " << ruleRow;
        for (COLORREF color : RowBackground(ruleList, 1))
            EXPECT_TRUE(Near(color, plain)) << std::hex << color << " unselected rule row";
    }
}

}  // namespace

// The main window under real mouse and keyboard input (SendInput), as a user drives it.

#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include "support/MainWindowHarness.h"
#include "support/RealInput.h"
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

}  // namespace

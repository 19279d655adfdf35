#include "ui/MainLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

MainLayoutInput Input(int width, int height) {
    MainLayoutInput in;
    in.clientWidth = width;
    in.clientHeight = height;
    return in;
}

TEST(MainLayout, FirstLayoutAt900PlacesSplitterAtAThirdAndFolderListIs261Wide) {
    const MainLayout out = ComputeMainLayout(Input(900, 700));
    EXPECT_EQ(out.splitX, 300);
    EXPECT_EQ(out.folderList, (LayoutRect{34, 29, 261, out.listHeight}));
    // 700..1199 wide: rule buttons share the folder buttons' row, the mode group goes below.
    EXPECT_EQ(out.addRule.y, out.addFolder.y);
    EXPECT_EQ(out.modeLabel.y, out.listHeight + 79);
    EXPECT_EQ(out.ruleList, (LayoutRect{305, 29, 900 - 300 - 39, out.listHeight}));
}

TEST(MainLayout, NarrowWindowStacksThreeRowsUnderShorterLists) {
    const MainLayout out = ComputeMainLayout(Input(650, 600));
    const int contentH = 600 - 22;
    EXPECT_EQ(out.contentHeight, contentH);
    EXPECT_EQ(out.listHeight, contentH - 34 - 135);
    const int L = out.listHeight;
    EXPECT_EQ(out.addFolder.y, L + 34);
    EXPECT_EQ(out.ruleButtonsHelp, (LayoutRect{34, L + 79, 24, 40}));
    EXPECT_EQ(out.addRule, (LayoutRect{63, L + 79, 30, 40}));
    EXPECT_EQ(out.modeHelp, (LayoutRect{34, L + 124, 24, 40}));
    EXPECT_EQ(out.modeLabel, (LayoutRect{64, L + 124, 52, 40}));
    EXPECT_EQ(out.modeIndicator, (LayoutRect{64 + 214, L + 124, 120, 40}));
}

TEST(MainLayout, BottomReserveFollowsTheWidth) {
    struct Case {
        int width;
        int reserve;
    } cases[] = {{650, 135}, {699, 135}, {700, 90}, {1199, 90}, {1200, 45}, {1600, 45}};
    for (const Case& c : cases) {
        const MainLayout out = ComputeMainLayout(Input(c.width, 800));
        EXPECT_EQ(out.listHeight, 800 - 22 - c.reserve - 34) << c.width;
    }
}

TEST(MainLayout, WideWindowPutsEverythingOnOneRowWithTheModeGroupAtTheRight) {
    const MainLayout out = ComputeMainLayout(Input(1500, 900));
    const int L = out.listHeight;
    const int RW = 1500 - 500 - 39;
    EXPECT_EQ(out.modeHelp.y, L + 34);
    EXPECT_EQ(out.modeHelp.x, 505 + RW - 364);
    EXPECT_EQ(out.modeSelector.x, out.modeHelp.x + 30 + 58);

    MainLayoutInput in = Input(1500, 900);
    in.birthdayNear = true;
    EXPECT_EQ(ComputeMainLayout(in).modeHelp.x, 505 + RW - 364 - 45) << "room for the gift button";
    in.hideHelpButtons = true;
    const MainLayout noHelp = ComputeMainLayout(in);
    EXPECT_EQ(noHelp.modeLabel.x, 505 + RW - 334 - 45);
    EXPECT_EQ(noHelp.addFolder.x, 34);
    EXPECT_EQ(noHelp.addRule.x, 505);
}

TEST(MainLayout, ModeGroupNeverStartsLeftOfTheRuleList) {
    MainLayoutInput in = Input(1200, 800);
    in.splitX = 1200 - 155;  // a rule list of only 116 pixels
    in.birthdayNear = true;
    const MainLayout out = ComputeMainLayout(in);
    EXPECT_EQ(out.modeHelp.x, in.splitX + 5);
}

TEST(MainLayout, PlacedSplitterIsKeptAndUnplacedValueIsReplaced) {
    MainLayoutInput in = Input(1000, 700);
    in.splitX = 400;
    EXPECT_EQ(ComputeMainLayout(in).splitX, 400);
    // Dragging to exactly 220 counts as "not placed": the next pass goes back to a third.
    in.splitX = kSplitUnplaced;
    EXPECT_EQ(ComputeMainLayout(in).splitX, 333);
}

TEST(MainLayout, ListsNeverGetSmallerThan50) {
    MainLayoutInput in = Input(120, 90);
    const MainLayout out = ComputeMainLayout(in);
    EXPECT_EQ(out.contentHeight, 100);
    EXPECT_EQ(out.listHeight, 50);
    EXPECT_EQ(out.folderList.w, 50);
    EXPECT_EQ(out.ruleList.w, 50);
}

TEST(MainLayout, SelectorIsCentredOnlyForAPlausibleFieldHeight) {
    struct Case {
        int field;
        int offset;
    } cases[] = {{0, 0}, {1, 19}, {22, 9}, {40, 0}, {41, 0}, {-5, 0}};
    for (const Case& c : cases) {
        MainLayoutInput in = Input(900, 700);
        in.modeSelectorFieldHeight = c.field;
        const MainLayout out = ComputeMainLayout(in);
        EXPECT_EQ(out.modeSelector.y - out.modeLabel.y, c.offset) << c.field;
        EXPECT_EQ(out.modeSelector.h, 260);
    }
}

TEST(MainLayout, LogViewAndTipsTabFollowTheClientSize) {
    const MainLayout out = ComputeMainLayout(Input(1024, 700));
    EXPECT_EQ(out.logView, (LayoutRect{10, 34, 1004, 678 - 44}));
    EXPECT_EQ(out.tipsPicture, (LayoutRect{456, 42, 112, 112}));
    EXPECT_EQ(out.tipsLink, (LayoutRect{10, 162, 1004, 24}));
    EXPECT_EQ(out.tipsMessage, (LayoutRect{10, 190, 1004, 40}));
    const int tops[4] = {246, 302, 358, 414};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out.tipsButtons[i], (LayoutRect{372, tops[i], 280, 42}));
    const MainLayout tiny = ComputeMainLayout(Input(200, 700));
    EXPECT_EQ(tiny.tipsButtons[0].w, 180);
    EXPECT_EQ(tiny.tipsButtons[0].x, 10);
    EXPECT_EQ(tiny.tipsLink.w, 240);
}

TEST(MainLayout, FolderButtonRowFitsBetweenItsStartAndTheSplitter) {
    MainLayoutInput in = Input(900, 700);
    in.changeFolderWidth = 200;
    in.runAllFoldersWidth = 200;
    const MainLayout out = ComputeMainLayout(in);
    // Start after the help button and the +/- buttons: 63 + 70; right limit splitX - 5 = 295.
    EXPECT_EQ(out.changeFolder.x, 133);
    EXPECT_EQ(out.runAllFolders.x, out.changeFolder.x + out.changeFolder.w + 5);
    EXPECT_LE(out.runAllFolders.x + out.runAllFolders.w, 295);
    EXPECT_GE(out.changeFolder.w, kMinChangeFolderWidth);
}

TEST(ShrinkWidthsToFit, CutsInProportionToTheSurplusThenPixelByPixel) {
    struct Case {
        const char* name;
        std::vector<int> widths, minimums;
        int available;
        std::vector<int> expected;
    } cases[] = {
        {"fits already", {100, 80}, {50, 50}, 200, {100, 80}},
        {"proportional", {150, 100}, {50, 50}, 200, {116, 84}},
        {"minimums win", {150, 100}, {50, 50}, 60, {50, 50}},
        {"one at its minimum", {50, 150}, {50, 50}, 150, {50, 100}},
        {"zero available", {90, 90}, {40, 60}, 0, {40, 60}},
        {"rounding leftovers", {101, 101, 101}, {100, 100, 100}, 301, {100, 100, 101}},
    };
    for (Case& c : cases) {
        ShrinkWidthsToFit(c.widths, c.minimums, c.available);
        EXPECT_EQ(c.widths, c.expected) << c.name;
    }
}

TEST(ShrinkWidthsToFit, IgnoresListsOfDifferentLengths) {
    std::vector<int> widths = {100, 100};
    ShrinkWidthsToFit(widths, {50}, 10);
    EXPECT_EQ(widths, (std::vector<int>{100, 100}));
    std::vector<int> empty;
    ShrinkWidthsToFit(empty, {}, 10);
    EXPECT_TRUE(empty.empty());
}

TEST(ShrinkWidthsToFit, NeverGoesBelowAMinimumWhateverTheInput) {
    for (int available = -10; available < 400; available += 7) {
        std::vector<int> widths = {220, 73, 150, 56};
        const std::vector<int> minimums = {46, 72, 42, 56};
        ShrinkWidthsToFit(widths, minimums, available);
        int total = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            EXPECT_GE(widths[i], minimums[i]);
            total += widths[i];
        }
        EXPECT_TRUE(total <= available || total == 46 + 72 + 42 + 56) << available;
    }
}

TEST(LayoutFittedRow, PlacesButtonsFiveApartAndFortyHigh) {
    const auto rects = LayoutFittedRow({60, 70, 80}, {40, 40, 40}, 10, 300, 1000);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], (LayoutRect{10, 300, 60, 40}));
    EXPECT_EQ(rects[1], (LayoutRect{75, 300, 70, 40}));
    EXPECT_EQ(rects[2], (LayoutRect{150, 300, 80, 40}));
    // A right limit left of the start counts as no room: every button at its minimum.
    const auto squeezed = LayoutFittedRow({60, 70}, {40, 45}, 500, 0, 100);
    EXPECT_EQ(squeezed[0].w, 40);
    EXPECT_EQ(squeezed[1].w, 45);
}

TEST(Splitter, GripAndDragLimits) {
    EXPECT_TRUE(IsInSplitterGrip(295, 300));
    EXPECT_TRUE(IsInSplitterGrip(305, 300));
    EXPECT_FALSE(IsInSplitterGrip(294, 300));
    EXPECT_FALSE(IsInSplitterGrip(306, 300));
    EXPECT_FALSE(IsAcceptedSplitX(100, 900));
    EXPECT_FALSE(IsAcceptedSplitX(133, 900));
    EXPECT_TRUE(IsAcceptedSplitX(134, 900));
    EXPECT_TRUE(IsAcceptedSplitX(745, 900));
    EXPECT_FALSE(IsAcceptedSplitX(746, 900));
}

TEST(ColumnWidths, RuleNameAndFolderPathColumnsFollowTheListWidth) {
    EXPECT_EQ(RuleNameColumnWidth(400), 350);
    EXPECT_EQ(RuleNameColumnWidth(90), 50);
    EXPECT_EQ(FolderPathColumnWidth(400), 270);
    EXPECT_EQ(FolderPathColumnWidth(150), 50);
}

}  // namespace

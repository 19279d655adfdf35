#include "ui/MainLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>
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
    in.splitX = 1200 - 155;  // dragged as far right as the drag allows
    in.birthdayNear = true;
    const MainLayout out = ComputeMainLayout(in);
    EXPECT_LT(out.splitX, in.splitX) << "the rule row needs room beside the mode group";
    EXPECT_GE(out.modeHelp.x, out.splitX + 5);
    EXPECT_LE(out.runFolderRules.x + out.runFolderRules.w, out.modeHelp.x - 5);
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

// A build without some of the maker's identifiers shows only the buttons it can serve: they stand
// one under the other from the first slot, and without the link the message takes its row.
TEST(MainLayout, TipsTabStacksTheShownButtonsAndMovesUpWithoutTheLink) {
    MainLayoutInput in = Input(1024, 700);
    in.tipsButtonShown[0] = false;
    in.tipsButtonShown[2] = false;
    MainLayout out = ComputeMainLayout(in);
    EXPECT_EQ(out.tipsMessage, (LayoutRect{10, 190, 1004, 40}));
    EXPECT_EQ(out.tipsButtons[0], LayoutRect{});
    EXPECT_EQ(out.tipsButtons[1], (LayoutRect{372, 246, 280, 42}));
    EXPECT_EQ(out.tipsButtons[2], LayoutRect{});
    EXPECT_EQ(out.tipsButtons[3], (LayoutRect{372, 302, 280, 42}));

    in.tipsLinkShown = false;
    out = ComputeMainLayout(in);
    EXPECT_EQ(out.tipsMessage, (LayoutRect{10, 162, 1004, 40}));
    EXPECT_EQ(out.tipsButtons[1], (LayoutRect{372, 218, 280, 42}));
    EXPECT_EQ(out.tipsButtons[3], (LayoutRect{372, 274, 280, 42}));
}

TEST(MainLayout, FolderButtonRowFitsBetweenItsStartAndTheSplitter) {
    MainLayoutInput in = Input(900, 700);
    in.changeFolderWidth = 200;
    in.runAllFoldersWidth = 200;
    const MainLayout out = ComputeMainLayout(in);
    // Start after the help button and the +/- buttons: 63 + 70; right limit splitX - 5.
    EXPECT_EQ(out.changeFolder.x, 133);
    EXPECT_EQ(out.runAllFolders.x, out.changeFolder.x + out.changeFolder.w + 5);
    EXPECT_LE(out.runAllFolders.x + out.runAllFolders.w, out.splitX - 5);
    EXPECT_GE(out.changeFolder.w, kMinChangeFolderWidth);
    EXPECT_LE(out.runFolderRules.x + out.runFolderRules.w, 900 - 34);
}

// Captions measured as the real window measures them (11 px message font under Wine), the widest
// case the layout allows, and the minimums.
struct WidthSet {
    const char* name;
    int change, runAll, edit, copy, run, runFolder, preview;         // measured on one line
    int changeC, runAllC, editC, copyC, runC, runFolderC, previewC;  // compact (wrapped where possible)
};
const WidthSet kWidthSets[] = {
    {"minimums", kMinChangeFolderWidth, kMinRunAllFoldersWidth, kMinEditRuleWidth, kMinCopyRuleWidth,
     kMinRunRuleWidth, kMinRunFolderRulesWidth, kMinPreviewFolderWidth, 0, 0, 0, 0, 0, 0, 0},
    {"English", 58, 61, 46, 77, 42, 61, 58, 58, 42, 46, 50, 42, 42, 58},
    {"German", 60, 91, 75, 88, 70, 91, 64, 60, 67, 75, 62, 70, 67, 64},
    {"widest", 220, 220, 220, 220, 220, 220, 220, 120, 120, 120, 120, 120, 120, 120},
};

MainLayoutInput WithWidths(int width, const WidthSet& set) {
    MainLayoutInput in = Input(width, 560);
    in.changeFolderWidth = set.change;
    in.runAllFoldersWidth = set.runAll;
    in.editRuleWidth = set.edit;
    in.copyRuleWidth = set.copy;
    in.runRuleWidth = set.run;
    in.runFolderRulesWidth = set.runFolder;
    in.previewFolderWidth = set.preview;
    in.changeFolderCompact = set.changeC;
    in.runAllFoldersCompact = set.runAllC;
    in.editRuleCompact = set.editC;
    in.copyRuleCompact = set.copyC;
    in.runRuleCompact = set.runC;
    in.runFolderRulesCompact = set.runFolderC;
    in.previewFolderCompact = set.previewC;
    return in;
}

bool Overlap(const LayoutRect& a, const LayoutRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Before, between about 700 and 745 pixels (and after a drag to the left) the folder row ran under
// the rule row's "?" and "+", and nothing kept the splitter inside the window.
TEST(MainLayout, EveryWidthFromTheMinimumTo1100KeepsTheRowsApart) {
    for (const WidthSet& set : kWidthSets) {
        for (bool hideHelp : {false, true}) {
            for (bool birthday : {false, true}) {
                for (int width = 624; width <= 1100; ++width) {
                    for (int split : {kSplitUnplaced, kSplitMinX, width - kSplitRightReserve, width / 2}) {
                        MainLayoutInput in = WithWidths(width, set);
                        in.hideHelpButtons = hideHelp;
                        in.birthdayNear = birthday;
                        in.splitX = split;
                        const MainLayout out = ComputeMainLayout(in);
                        const std::string where = std::string(set.name) + " width " + std::to_string(width) +
                                                  " split " + std::to_string(split) + (hideHelp ? " nohelp" : "") +
                                                  (birthday ? " birthday" : "");
                        std::vector<std::pair<const char*, LayoutRect>> rects = {
                            {"folderList", out.folderList},
                            {"ruleList", out.ruleList},
                            {"addFolder", out.addFolder},
                            {"removeFolder", out.removeFolder},
                            {"change", out.changeFolder},
                            {"runAll", out.runAllFolders},
                            {"addRule", out.addRule},
                            {"removeRule", out.removeRule},
                            {"edit", out.editRule},
                            {"copy", out.copyRule},
                            {"run", out.runRule},
                            {"runFolder", out.runFolderRules},
                            {"preview", out.previewFolder},
                            {"modeLabel", out.modeLabel},
                            {"modeIndicator", out.modeIndicator},
                            {"folderUp", out.folderUp},
                            {"ruleUp", out.ruleUp},
                            {"ruleListHelp", out.ruleListHelp}};
                        LayoutRect selector = out.modeSelector;
                        selector.h = 24;  // the closed selector, not its drop-down
                        rects.push_back({"modeSelector", selector});
                        if (!hideHelp) {
                            rects.push_back({"folderButtonsHelp", out.folderButtonsHelp});
                            rects.push_back({"ruleButtonsHelp", out.ruleButtonsHelp});
                            rects.push_back({"modeHelp", out.modeHelp});
                        }
                        if (birthday)
                            rects.push_back({"gift", out.giftButton});
                        for (size_t i = 0; i < rects.size(); ++i) {
                            const LayoutRect& r = rects[i].second;
                            ASSERT_TRUE(r.x >= 0 && r.x + r.w <= width) << where << " " << rects[i].first;
                            for (size_t j = i + 1; j < rects.size(); ++j)
                                ASSERT_FALSE(Overlap(r, rects[j].second))
                                    << where << " " << rects[i].first << "/" << rects[j].first;
                        }
                        ASSERT_LE(out.splitX + kSplitGrip, width) << where;
                        ASSERT_GE(out.splitX, kSplitMinX) << where;
                        for (const LayoutRect* b :
                             {&out.changeFolder, &out.runAllFolders, &out.editRule, &out.copyRule,
                              &out.runRule, &out.runFolderRules, &out.previewFolder})
                            ASSERT_GE(b->w, 42) << where;
                    }
                }
            }
        }
    }
}

TEST(MainLayout, CaptionsKeepTheirWidthWheneverBothRowsCanHaveIt) {
    // German at 1024: both rows fit at the measured widths, so nothing is shrunk and a dragged
    // boundary stands as long as it leaves them that room.
    MainLayoutInput in = WithWidths(1024, kWidthSets[2]);
    const MainLayout out = ComputeMainLayout(in);
    EXPECT_EQ(out.splitX, 1024 / 3);
    EXPECT_EQ(out.runAllFolders.w, 91);
    EXPECT_EQ(out.copyRule.w, 88);
    const SplitRange room = FittingSplitRange(in, RowWidths::Measured);
    in.splitX = room.low + 10;
    EXPECT_EQ(ComputeMainLayout(in).splitX, room.low + 10);
    in.splitX = kSplitMinX;
    EXPECT_EQ(ComputeMainLayout(in).splitX, room.low) << "a drag too far left stops where the folder row fits";

    // Where the German rows cannot both have their one-line widths on one line, but can have their
    // wrapped ones, they share it: the boundary stays in that range and no button goes below its
    // compact width.
    int shared = 0;
    for (int width = 700; width <= 1100 && shared == 0; ++width) {
        const MainLayoutInput probe = WithWidths(width, kWidthSets[2]);
        const SplitRange one = FittingSplitRange(probe, RowWidths::Measured);
        if (ArrangeRows(probe) == RowArrangement::TwoLines && one.low > one.high)
            shared = width;
    }
    ASSERT_NE(shared, 0);
    MainLayoutInput narrow = WithWidths(shared, kWidthSets[2]);
    const SplitRange wrapped = FittingSplitRange(narrow, RowWidths::Compact);
    ASSERT_LE(wrapped.low, wrapped.high);
    for (int split : {kSplitUnplaced, kSplitMinX, shared - kSplitRightReserve}) {
        narrow.splitX = split;
        const MainLayout n = ComputeMainLayout(narrow);
        EXPECT_GE(n.splitX, wrapped.low) << split;
        EXPECT_LE(n.splitX, wrapped.high) << split;
        EXPECT_GE(n.runAllFolders.w, 67) << split;
        EXPECT_GE(n.editRule.w, 75) << split;
        EXPECT_GE(n.copyRule.w, 62) << split;
    }

    // Narrower than that, the rule row does not squeeze its captions beside the folder row: it takes
    // a line of its own, and every button keeps its one-line width.
    MainLayoutInput own = WithWidths(shared - 1, kWidthSets[2]);
    ASSERT_EQ(ArrangeRows(own), RowArrangement::ThreeLines);
    const MainLayout o = ComputeMainLayout(own);
    EXPECT_GT(o.addRule.y, o.addFolder.y);
    EXPECT_EQ(o.editRule.w, 75);
    EXPECT_EQ(o.previewFolder.w, 64);
    EXPECT_EQ(o.runAllFolders.w, 91);

    // When not even the wrapped widths fit (captions that cannot wrap, on the narrowest window), the
    // boundary sits where the rows fall short alike as far as the minimums allow, whatever the drag
    // said.
    WidthSet unwrappable = kWidthSets[3];
    unwrappable.changeC = unwrappable.runAllC = 220;
    MainLayoutInput tight = WithWidths(624, unwrappable);
    const SplitRange compact = FittingSplitRange(tight, RowWidths::Compact);
    const SplitRange least = FittingSplitRange(tight, RowWidths::Minimum);
    ASSERT_GT(compact.low, compact.high);
    ASSERT_LE(least.low, least.high);
    const int middle = std::clamp((compact.low + compact.high) / 2, least.low, least.high);
    for (int split : {kSplitUnplaced, kSplitMinX, 624 - kSplitRightReserve}) {
        tight.splitX = split;
        EXPECT_EQ(ComputeMainLayout(tight).splitX, middle) << split;
    }
}

}  // namespace

// The rule list read every header notification as an NMHEADER, its custom draw too: the drawing
// context's handle was taken for the item pointer and read, and the header was often drawn blank.
TEST(RuleHeader, OnlyItemNotificationsAreReadAsAHeaderItem) {
    for (unsigned code : {unsigned(HDN_ITEMCHANGINGA), unsigned(HDN_ITEMCHANGINGW), unsigned(HDN_BEGINTRACKA),
                          unsigned(HDN_BEGINTRACKW), unsigned(HDN_DIVIDERDBLCLICKA), unsigned(HDN_DIVIDERDBLCLICKW)})
        EXPECT_TRUE(IsHeaderItemNotification(code)) << code;
    for (unsigned code : {unsigned(NM_CUSTOMDRAW), unsigned(NM_RCLICK), unsigned(HDN_ITEMCLICKW), unsigned(HDN_TRACKW)})
        EXPECT_FALSE(IsHeaderItemNotification(code)) << code;
}

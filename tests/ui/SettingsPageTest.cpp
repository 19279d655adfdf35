/*
 * Checks the arithmetic behind the Settings tab with plain numbers and no window. The layout tests
 * fill a SettingsLayoutInput, pass it to ComputeSettingsLayout and compare the rectangles and
 * scroll values it returns. The scroll bar and wheel tests call SettingsScrollTarget and
 * SettingsWheelTarget, which turn a message and the current position into a wanted position. The
 * last test pins a few entries of the row table and its top-to-bottom order.
 */
#include "ui/SettingsPage.h"

#include <gtest/gtest.h>

namespace {

// Scroll position, label width and the hide-help flag keep their defaults; a test that needs them
// sets them on the result.
SettingsLayoutInput Input(int width, int contentHeight, bool onTab) {
    SettingsLayoutInput in;
    in.clientWidth = width;
    in.contentHeight = contentHeight;
    in.onSettingsTab = onTab;
    in.scrollBarWidth = 17;
    return in;
}

TEST(SettingsPage, ShortWindowNeedsTheScrollBar) {
    SettingsLayoutInput in = Input(1024, 400, true);
    in.scrollPos = 50;
    const SettingsLayout out = ComputeSettingsLayout(in);
    const int V = 400 - 39;
    EXPECT_EQ(out.pageHeight, V);
    // V is 361, so the limit is 654 - 361 + 38 = 331. The position 50 lies within it and becomes
    // the offset unchanged.
    EXPECT_EQ(out.scrollMax, 654 - V + 38);
    EXPECT_TRUE(out.scrollBarNeeded);
    EXPECT_EQ(out.offset, 50);
    EXPECT_EQ(out.scrollBar, (LayoutRect{1024 - 17 - 10, 29, 17, V}));
    EXPECT_EQ(out.container, (LayoutRect{0, 29, 1024 - 32, V}));
    EXPECT_EQ(out.widthAfterBar, 1024 - 22);
    // Every row moves up by the offset.
    EXPECT_EQ(out.rowLabel[kRowActionDelay].y, 26 - 50);
    EXPECT_EQ(out.rowValue[kRowResetSettings].y, 654 - 50);
    EXPECT_EQ(out.groupLogging.y, 342 - 50);
}

TEST(SettingsPage, TallWindowNeedsNoScrollBarAndResetsThePosition) {
    SettingsLayoutInput in = Input(1024, 800, true);
    in.scrollPos = 120;
    const SettingsLayout out = ComputeSettingsLayout(in);
    // Here 654 - 761 + 38 = -69: nothing to scroll, so the limit stops at 0 and the old position
    // 120 is dropped.
    EXPECT_EQ(out.scrollMax, 0);
    EXPECT_EQ(out.scrollPos, 0);
    EXPECT_TRUE(out.resetWheel);
    EXPECT_FALSE(out.scrollBarNeeded);
    EXPECT_EQ(out.container.w, 1024);
}

TEST(SettingsPage, OtherTabsAreLaidOutUnscrolledButKeepThePosition) {
    SettingsLayoutInput in = Input(1024, 400, false);
    in.scrollPos = 64;
    const SettingsLayout out = ComputeSettingsLayout(in);
    // Off the tab the offset and the stored position differ: rows are placed with 0, while 64 is
    // handed back untouched.
    EXPECT_EQ(out.offset, 0);
    EXPECT_EQ(out.scrollPos, 64);
    EXPECT_EQ(out.scrollMax, 0);
    EXPECT_EQ(out.pageHeight, 0);
    EXPECT_FALSE(out.scrollBarNeeded);
    EXPECT_FALSE(out.helpShown);
    EXPECT_EQ(out.rowLabel[kRowActionDelay].x, 40) << "no help column off the tab";
}

TEST(SettingsPage, ColumnsFollowTheWidthAndTheLabels) {
    SettingsLayoutInput in = Input(1024, 800, true);
    SettingsLayout out = ComputeSettingsLayout(in);
    // inner 984: label column capped at 250; field at 29 + 250 + 50.
    EXPECT_EQ(out.rowLabel[kRowActionDelay], (LayoutRect{69, 26, 250, 24}));
    EXPECT_EQ(out.rowValue[kRowActionDelay], (LayoutRect{329, 28, 100, 20}));
    EXPECT_EQ(out.rowValue[kRowCloseBehavior], (LayoutRect{329, 302, 160, 300}));
    EXPECT_EQ(out.rowValue[kRowLanguage], (LayoutRect{329, 482, 220, 180}));
    EXPECT_EQ(out.rowValue[kRowStartWithWindows], (LayoutRect{69, 122, 984 - 69, 24}));
    EXPECT_EQ(out.rowHelp[kRowLogLevel], (LayoutRect{40, 426, 24, 24}));
    EXPECT_EQ(out.rowValue[kRowHistoryDays], (LayoutRect{329, 398, 100, 20}));
    EXPECT_EQ(out.groupAutomation, (LayoutRect{30, 2, 964, 332}));

    // The bound is 984 - 212 = 772, so 400 is taken in full.
    in.labelTextMax = 400;  // long translated labels widen the column up to inner - 212
    out = ComputeSettingsLayout(in);
    EXPECT_EQ(out.rowLabel[kRowActionDelay].w, 400);

    in = Input(400, 800, true);  // inner 360: the label column at its minimum, narrow selectors
    in.hideHelpButtons = true;
    out = ComputeSettingsLayout(in);
    // Without help buttons the row starts at 40 instead of 69. 360 - 212 = 148 is below the
    // minimum, so 180 applies.
    EXPECT_EQ(out.rowLabel[kRowActionDelay], (LayoutRect{40, 26, 180, 24}));
    EXPECT_EQ(out.rowValue[kRowCloseBehavior].w, 360 - 180 - 50);
    EXPECT_EQ(out.rowValue[kRowLanguage].w, 220);
}

// The position is 100, the limit 290, the page 300 and the thumb 77. A line is 32 and a page 300 -
// 32 = 268, which gives -168 and 368: the targets are not held to 0..290 here.
TEST(SettingsPage, ScrollBarCodes) {
    struct Case {
        int code, expected;
        bool taken;
    } cases[] = {{SB_LINEUP, 68, true},
                 {SB_LINEDOWN, 132, true},
                 {SB_PAGEUP, 100 - 268, true},
                 {SB_PAGEDOWN, 100 + 268, true},
                 {SB_THUMBPOSITION, 77, true},
                 {SB_THUMBTRACK, 77, true},
                 {SB_TOP, 0, true},
                 {SB_BOTTOM, 290, true},
                 {SB_ENDSCROLL, 0, false}};
    for (const Case& c : cases) {
        int target = 0;
        EXPECT_EQ(SettingsScrollTarget(c.code, 100, 290, 300, 77, target), c.taken) << c.code;
        if (c.taken)
            EXPECT_EQ(target, c.expected) << c.code;
    }
    int target = 0;
    // 40 - 32 would give a page of only 8, so the line step of 32 is used.
    SettingsScrollTarget(SB_PAGEDOWN, 0, 290, 40, 0, target);
    EXPECT_EQ(target, 32) << "a page is at least one step";
}

TEST(SettingsPage, WheelNotchesScrollByLinesTimes32AndKeepFractions) {
    int remainder = 0;
    // One notch is a delta of 120, negative for down: 3 lines of 32 move the position by 96.
    EXPECT_EQ(SettingsWheelTarget(-120, 3, 0, 300, remainder), 96);
    EXPECT_EQ(remainder, 0);
    EXPECT_EQ(SettingsWheelTarget(120, 3, 96, 300, remainder), 0);
    // Half notches add up.
    EXPECT_EQ(SettingsWheelTarget(-60, 3, 0, 300, remainder), 0);
    // The first half notch moved nothing and stayed in remainder; this one completes the 120, so
    // the whole 96 comes at once.
    EXPECT_EQ(SettingsWheelTarget(-60, 3, 0, 300, remainder), 96);
    EXPECT_EQ(remainder, 0);
    // Two notches in one message.
    EXPECT_EQ(SettingsWheelTarget(-240, 1, 0, 300, remainder), 64);
    // One page per notch; no scrolling at all with 0 lines.
    EXPECT_EQ(SettingsWheelTarget(-120, int(WHEEL_PAGESCROLL), 10, 300, remainder), 310);
    EXPECT_EQ(SettingsWheelTarget(-120, 0, 10, 300, remainder), 10);
}

TEST(SettingsPage, RowTableMatchesThePage) {
    EXPECT_EQ(GetSettingsRowInfo(kRowActionDelay).y, 26);
    EXPECT_EQ(GetSettingsRowInfo(kRowResetSettings).y, kSettingsLastRowTop);
    EXPECT_EQ(GetSettingsRowInfo(kRowLogLevel).dropHeight, 220);
    for (int row = 1; row < kSettingsRowCount; ++row)
        EXPECT_GT(GetSettingsRowInfo(row).y, GetSettingsRowInfo(row - 1).y);
}

}  // namespace

/*
 * Turns a client size, caption widths and a splitter position into the rectangles of the main
 * window, without touching a window. ComputeMainLayout lets ArrangeRows choose how many button
 * lines there are, limits the splitter to a range from RangeFor, and places the lists, buttons and
 * tab pages from those two results. RangeFor adds up the same rows that ComputeMainLayout
 * positions, so the gaps and offsets in both have to agree. The other functions are small rules
 * for dragging the splitter, header notifications and column widths. No state is kept between
 * calls.
 */
#include "ui/MainLayout.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kSmallButton = 24;
// Two of these buttons with a gap after each take 2 * 30 + 2 * 5 = 70 pixels, the literal 70 that
// ComputeMainLayout adds before the captioned buttons.
constexpr int kPlusMinusWidth = 30;
constexpr int kPlusMinusGap = 5;
constexpr int kRowGap = 5;
constexpr int kMinContentHeight = 100;
// The indicator starts 214 from the group's left edge and is 120 wide, 334 in all; a help button
// in front shifts the group's other controls by 30, hence 364.
constexpr int kModeGroupWidth = 334;
constexpr int kModeGroupWidthWithHelp = 364;
constexpr int kGiftRoom = 45;

// Room below the lists for one, two or three rows of buttons (45 each).
int BottomReserve(RowArrangement arrangement) {
    // With a content height of 458, three lines leave 458 - 135 - 34 = 289 for the lists, and the
    // last row ends at 289 + 124 + 40 = 453, just inside.
    switch (arrangement) {
        case RowArrangement::ThreeLines:
            return 135;
        case RowArrangement::TwoLines:
            return 90;
        case RowArrangement::OneLine:
        default:
            return 45;
    }
}

int ModeGroupWidth(bool helpShown) {
    return helpShown ? kModeGroupWidthWithHelp : kModeGroupWidth;
}

// Room to the right of the rule buttons' row: the list margin, the gift button while the birthday is
// near (when the rule row shares the folder row's line, the gift button is on it too), and on one
// line the mode group.
int RuleRowRightReserve(RowArrangement arrangement, bool helpShown, bool birthdayNear) {
    // The rule list ends 34 pixels from the right edge. On one line the rule row also stops 5
    // pixels before the mode group: 34 + 5 + 364 = 403 with help shown.
    int reserve = 34;
    if (arrangement == RowArrangement::OneLine)
        reserve = 39 + ModeGroupWidth(helpShown);
    if (birthdayNear && arrangement != RowArrangement::ThreeLines)
        reserve += kGiftRoom;
    return reserve;
}

}  // namespace

namespace {

// The width of one button for a kind of row widths.
int RowWidth(RowWidths kind, int measured, int compact, int minimum) {
    switch (kind) {
        case RowWidths::Measured:
            return std::max(measured, minimum);
        case RowWidths::Compact:
            // A compact width of 0 is raised to the minimum, and one above the measured width is
            // cut to it. The upper bound never drops below the minimum because std::clamp requires
            // low <= high.
            return std::clamp(compact, minimum, std::max(measured, minimum));
        default:
            return minimum;
    }
}

}  // namespace

namespace {

// The lower end comes from the folder row, the upper end from the rule row. With help shown and
// minimum widths the folder row ends at 63 + 60 + 10 + 54 + 5 + 56 = 248, so low is 253.
SplitRange RangeFor(const MainLayoutInput& in, RowWidths kind, RowArrangement arrangement) {
    const bool help = !in.hideHelpButtons;
    const int change = RowWidth(kind, in.changeFolderWidth, in.changeFolderCompact, kMinChangeFolderWidth);
    const int runAll = RowWidth(kind, in.runAllFoldersWidth, in.runAllFoldersCompact, kMinRunAllFoldersWidth);
    const int folderRowEnd =
        (help ? 63 : kListLeft) + 2 * kPlusMinusWidth + 2 * kPlusMinusGap + change + kRowGap + runAll;
    SplitRange range;
    range.low = std::max(kSplitMinX, folderRowEnd + kSplitGrip);
    int rightNeed = kSplitRightReserve;
    // On three lines the rule buttons do not depend on the splitter, so only the fixed reserve
    // counts. On two lines the minimum rule row with help takes 396 pixels plus 34 on the right,
    // so a client 700 wide gives high = 270.
    if (arrangement != RowArrangement::ThreeLines) {
        const int buttons =
            RowWidth(kind, in.editRuleWidth, in.editRuleCompact, kMinEditRuleWidth) +
            RowWidth(kind, in.copyRuleWidth, in.copyRuleCompact, kMinCopyRuleWidth) +
            RowWidth(kind, in.runRuleWidth, in.runRuleCompact, kMinRunRuleWidth) +
            RowWidth(kind, in.runFolderRulesWidth, in.runFolderRulesCompact, kMinRunFolderRulesWidth) +
            RowWidth(kind, in.previewFolderWidth, in.previewFolderCompact, kMinPreviewFolderWidth);
        const int ruleRow =
            kSplitGrip + (help ? 29 : 0) + 2 * kPlusMinusWidth + 2 * kPlusMinusGap + buttons + 4 * kRowGap;
        rightNeed = std::max(rightNeed, ruleRow + RuleRowRightReserve(arrangement, help, in.birthdayNear));
    }
    range.high = in.clientWidth - rightNeed;
    return range;
}

bool Fits(const MainLayoutInput& in, RowArrangement arrangement) {
    const SplitRange range = RangeFor(in, RowWidths::Compact, arrangement);
    return range.low <= range.high;
}

}  // namespace

// The pixel thresholds alone do not decide: long captions can push a 1200 wide window down to two
// or three lines. splitX is not read on this path, so dragging the splitter cannot change the
// number of lines.
RowArrangement ArrangeRows(const MainLayoutInput& in) {
    if (in.clientWidth >= 1200 && Fits(in, RowArrangement::OneLine))
        return RowArrangement::OneLine;
    if (in.clientWidth >= 700 && Fits(in, RowArrangement::TwoLines))
        return RowArrangement::TwoLines;
    return RowArrangement::ThreeLines;
}

SplitRange FittingSplitRange(const MainLayoutInput& in, RowWidths kind) {
    return RangeFor(in, kind, ArrangeRows(in));
}

// Repeats proportional passes until the row fits or no surplus is left. Widths {100, 60} with
// minimums {50, 50} and 130 available: the surplus is 60 and the shortfall 30, so the cuts are 25
// and 5, giving {75, 55}.
void ShrinkWidthsToFit(std::vector<int>& widths, const std::vector<int>& minimums, int available) {
    if (widths.empty() || widths.size() != minimums.size())
        return;
    const size_t n = widths.size();
    // 64-bit sums keep the product of surplus and shortfall below from overflowing an int.
    int64_t total = 0;
    for (int w : widths)
        total += w;
    const int64_t target = available;

    // Proportional cuts: each entry gives up a share of the shortfall in proportion to its
    // surplus over its minimum, so long captions shrink more than short ones.
    while (target < total) {
        int64_t surplus = 0;
        for (size_t i = 0; i < n; ++i)
            if (widths[i] > minimums[i])
                surplus += widths[i] - minimums[i];
        if (surplus < 1)
            break;
        const int64_t shortfall = total - target;
        int64_t running = total;
        bool changed = false;
        for (size_t i = 0; i < n; ++i) {
            if (widths[i] <= minimums[i])
                continue;
            // The division rounds down, so a pass may end above the target and another follows;
            // cutting at least one pixel guarantees progress. A shortfall larger than the surplus
            // gives too large a cut, which the minimum stops.
            int64_t cut = (int64_t(widths[i]) - minimums[i]) * shortfall / surplus;
            if (cut < 1)
                cut = 1;
            const int64_t next = std::max<int64_t>(widths[i] - cut, minimums[i]);
            if (next != widths[i]) {
                running -= widths[i] - next;
                widths[i] = int(next);
                changed = true;
            }
            // Stops once the row fits, so that the one-pixel cuts do not take more than needed.
            if (running <= target)
                break;
        }
        total = running;
        if (!changed)
            break;
    }

    // Rounding leftovers: one pixel at a time from every entry that still has a surplus.
    while (target < total) {
        bool changed = false;
        for (size_t i = 0; i < n && target < total; ++i) {
            if (widths[i] > minimums[i]) {
                --widths[i];
                --total;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
}

// Returns one rectangle per width in the given order, which lets ComputeMainLayout index the
// result directly. A folder row from x = 133 to 248 has 248 - 133 - 5 = 110 available, exactly its
// two minimums 54 + 56.
std::vector<LayoutRect> LayoutFittedRow(std::vector<int> widths, const std::vector<int>& minimums, int x,
                                        int y, int rightLimit, const std::vector<int>& compact) {
    const int n = int(widths.size());
    int available = rightLimit - x - kRowGap * (n - 1);
    if (available < 0)
        available = 0;
    // This pass stops at the compact widths; the one after it changes nothing unless the row is
    // still too wide.
    if (compact.size() == widths.size() && minimums.size() == widths.size()) {
        std::vector<int> floors(widths.size());
        for (size_t i = 0; i < widths.size(); ++i)
            floors[i] = std::clamp(compact[i], minimums[i], std::max(widths[i], minimums[i]));
        ShrinkWidthsToFit(widths, floors, available);
    }
    ShrinkWidthsToFit(widths, minimums, available);
    std::vector<LayoutRect> rects;
    for (int i = 0; i < n; ++i) {
        rects.push_back({x, y, widths[i], kRowButtonHeight});
        x += widths[i] + kRowGap;
    }
    return rects;
}

bool IsInSplitterGrip(int x, int splitX) {
    return x >= splitX - kSplitGrip && x <= splitX + kSplitGrip;
}

bool IsAcceptedSplitX(int x, int clientWidth) {
    // These are only the coarse limits, 134 to 485 for a client 640 wide; ComputeMainLayout
    // narrows the value to what the rows need.
    return x >= kSplitMinX && x <= clientWidth - kSplitRightReserve;
}

bool IsHeaderItemNotification(unsigned code) {
    return code == HDN_ITEMCHANGINGA || code == HDN_ITEMCHANGINGW || code == HDN_BEGINTRACKA ||
           code == HDN_BEGINTRACKW || code == HDN_DIVIDERDBLCLICKA || code == HDN_DIVIDERDBLCLICKW;
}

bool RefusesRuleHeaderNotification(unsigned code, int item, bool changesWidth, bool columnsUpdating) {
    if (item != 0 && item != 1)
        return false;
    switch (code) {
        case HDN_BEGINTRACKA:
        case HDN_BEGINTRACKW:
        case HDN_DIVIDERDBLCLICKA:
        case HDN_DIVIDERDBLCLICKW:
            return true;
        case HDN_ITEMCHANGINGA:
        case HDN_ITEMCHANGINGW:
            // Widths set by the program arrive as the same notification, so they must pass while
            // columnsUpdating is set.
            return changesWidth && !columnsUpdating;
        default:
            return false;
    }
}

RuleColumns RuleColumnWidths(int ruleListClientWidth) {
    RuleColumns columns;
    const int rest = ruleListClientWidth - columns.active;
    // A list 550 wide has 500 to share: 200 for action and 300 for name. Name takes the remainder
    // instead of its own fraction, so rounding loses no pixel. In a very narrow list both stay at
    // 50 and the columns exceed the list.
    columns.action = std::max(kMinListSize, rest * 2 / 5);
    columns.name = std::max(kMinListSize, rest - columns.action);
    return columns;
}

int RuleNameColumnWidth(int ruleListClientWidth) {
    return RuleColumnWidths(ruleListClientWidth).name;
}

int FolderPathColumnWidth(int folderListClientWidth) {
    return std::max(folderListClientWidth - 130, kMinListSize);
}

MainLayout ComputeMainLayout(const MainLayoutInput& in) {
    MainLayout out;
    const int W = in.clientWidth;
    const int H = in.clientHeight;
    const int contentH = std::max(H - kStatusBarHeight, kMinContentHeight);
    out.contentHeight = contentH;
    out.statusBar = {0, H - kStatusBarHeight, W, kStatusBarHeight};
    out.tabControl = {0, 0, W, kTabStripHeight};
    const bool helpShown = !in.hideHelpButtons;
    out.helpShown = helpShown;

    out.folderUp = {5, 29, kSmallButton, kSmallButton};
    out.folderDown = {5, 58, kSmallButton, kSmallButton};
    out.folderListHelp = {5, 87, kSmallButton, kSmallButton};

    int splitX = in.splitX;
    if (splitX == kSplitUnplaced)
        splitX = W / 3;
    const RowArrangement arrangement = ArrangeRows(in);
    out.arrangement = arrangement;
    const bool oneLine = arrangement == RowArrangement::OneLine;
    const bool rulesBeside = arrangement != RowArrangement::ThreeLines;
    const SplitRange measured = RangeFor(in, RowWidths::Measured, arrangement);
    const SplitRange compact = RangeFor(in, RowWidths::Compact, arrangement);
    const SplitRange least = RangeFor(in, RowWidths::Minimum, arrangement);
    // The midpoint case arises only on three lines, since the wider arrangements are chosen only
    // when their compact range exists. A compact range of low 300 and high 280 gives 290, 10 short
    // on either side.
    if (least.low <= least.high) {
        if (measured.low <= measured.high)
            splitX = std::clamp(splitX, measured.low, measured.high);
        else if (compact.low <= compact.high)
            splitX = std::clamp(splitX, compact.low, compact.high);
        else
            splitX = std::clamp((compact.low + compact.high) / 2, least.low, least.high);
    }
    out.splitX = splitX;

    const int L = std::max(contentH - BottomReserve(arrangement) - 34, kMinListSize);
    out.listHeight = L;
    // The folder list ends at splitX - 5 and the rule list starts at splitX + 5, leaving the
    // splitter grip between them.
    out.folderList = {kListLeft, kTabContentTop, std::max(splitX - 39, kMinListSize), L};

    // Folder buttons directly under the folder list.
    const int y1 = L + 34;
    int x = kListLeft;
    if (helpShown) {
        out.folderButtonsHelp = {kListLeft, y1, kSmallButton, kRowButtonHeight};
        x = 63;
    }
    out.addFolder = {x, y1, kPlusMinusWidth, kRowButtonHeight};
    out.removeFolder = {x + kPlusMinusWidth + kPlusMinusGap, y1, kPlusMinusWidth, kRowButtonHeight};
    {
        auto row = LayoutFittedRow({in.changeFolderWidth, in.runAllFoldersWidth},
                                   {kMinChangeFolderWidth, kMinRunAllFoldersWidth}, x + 70, y1, splitX - 5,
                                   {in.changeFolderCompact, in.runAllFoldersCompact});
        out.changeFolder = row[0];
        out.runAllFolders = row[1];
    }

    const int RW = std::max(W - splitX - 39, kMinListSize);
    out.ruleList = {splitX + 5, kTabContentTop, RW, L};
    out.ruleUp = {W - 29, 29, kSmallButton, kSmallButton};
    out.ruleDown = {W - 29, 58, kSmallButton, kSmallButton};
    out.ruleListHelp = {W - 29, 87, kSmallButton, kSmallButton};

    const int modeW = ModeGroupWidth(helpShown);

    // Mode group: at the right end of the only button row on wide windows, else on its own row.
    int m = kListLeft;
    int y = 0;
    if (oneLine) {
        y = L + 34;
        // Aligns the group's right end with that of the rule list; the gift button, when due,
        // takes the corner and pushes the group left.
        m = splitX + 5 + RW - modeW;
        if (in.birthdayNear)
            m -= kGiftRoom;
        m = std::max(m, splitX + 5);
    } else if (rulesBeside) {
        y = L + 79;
    } else {
        y = L + 124;
    }

    // Rule buttons: beside the folder buttons when they fit there, else on a row of their own below.
    const int y2 = rulesBeside ? L + 34 : L + 79;
    int x2 = rulesBeside ? splitX + 5 : kListLeft;
    if (helpShown) {
        out.ruleButtonsHelp = {x2, y2, kSmallButton, kRowButtonHeight};
        x2 += 29;
    }
    out.addRule = {x2, y2, kPlusMinusWidth, kRowButtonHeight};
    out.removeRule = {x2 + kPlusMinusWidth + kPlusMinusGap, y2, kPlusMinusWidth, kRowButtonHeight};
    {
        // Up to the list margin, leaving room for the gift button while it may show; on wide windows
        // up to the mode group.
        int right = W - RuleRowRightReserve(arrangement, helpShown, in.birthdayNear);
        // The gift room is already contained in m. Without room before the group the limit falls
        // back to the start of the buttons, which then get their minimum widths.
        if (oneLine)
            right = std::max(x2 + 70, m - 5);
        auto row = LayoutFittedRow({in.editRuleWidth, in.copyRuleWidth, in.runRuleWidth,
                                    in.runFolderRulesWidth, in.previewFolderWidth},
                                   {kMinEditRuleWidth, kMinCopyRuleWidth, kMinRunRuleWidth,
                                    kMinRunFolderRulesWidth, kMinPreviewFolderWidth},
                                   x2 + 70, y2, right,
                                   {in.editRuleCompact, in.copyRuleCompact, in.runRuleCompact,
                                    in.runFolderRulesCompact, in.previewFolderCompact});
        out.editRule = row[0];
        out.copyRule = row[1];
        out.runRule = row[2];
        out.runFolderRules = row[3];
        out.previewFolder = row[4];
    }

    out.giftButton = {splitX + 5 + RW - 40, L + 34, 40, 40};

    if (helpShown) {
        out.modeHelp = {m, y, kSmallButton, kRowButtonHeight};
        m += 30;
    }
    out.modeLabel = {m, y, 52, kRowButtonHeight};
    const int fieldH = in.modeSelectorFieldHeight;
    // A field 24 high moves down by (40 - 24) / 2 = 8; a height outside 1 to 40 leaves it at the
    // top of the row.
    const int d = (fieldH >= 1 && fieldH <= 40) ? (40 - fieldH) / 2 : 0;
    out.modeSelector = {m + 58, y + d, 150, 260};
    out.modeIndicator = {m + 214, y, 120, kRowButtonHeight};

    out.logView = {10, 34, W - 20, contentH - 44};

    out.tipsPicture = {std::max((W - 112) / 2, 10), 42, 112, 112};
    const int lw = std::max(W - 20, 240);
    const int lx = std::max((W - lw) / 2, 10);
    const int linkRow = in.tipsLinkShown ? 28 : 0;
    out.tipsLink = {lx, 162, lw, 24};
    out.tipsMessage = {lx, 162 + linkRow, lw, 40};
    const int bw = W >= 300 ? 280 : std::max(W - 20, 180);
    const int bx = std::max((W - bw) / 2, 10);
    int buttonTop = 218 + linkRow;
    for (int i = 0; i < 4; ++i) {
        // A hidden button keeps an empty rectangle and does not advance buttonTop, so the next
        // shown one takes its place.
        if (!in.tipsButtonShown[i])
            continue;
        out.tipsButtons[i] = {bx, buttonTop, bw, 42};
        buttonTop += 56;
    }
    return out;
}

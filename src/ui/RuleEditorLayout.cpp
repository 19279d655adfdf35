/*
 * Turns the client size, the row count and the measured captions into rectangles, touching no
 * window. Lines are placed from the top down and mostly from left to right, so a wider caption
 * pushes along what follows it. Several controls have minimum widths that hold even when the line
 * is too short for them. Controls that replace one another get rectangles in the same place, and
 * choosing which to show is left to the caller.
 */
#include "ui/RuleEditorLayout.h"

#include <algorithm>

// Fixed lines from the top; everything below the condition rows moves down with each row. Pixel
// positions that the window's design does not pin are chosen here: "?" buttons are 20 x 20 on their
// label's line, condition-row controls 22 high with fixed widths up to the text field, which takes
// the rest of the line up to the "X" button.

namespace {

constexpr int kMargin = 10;
constexpr int kHelpSize = 20;
constexpr int kLineHeight = 20;
constexpr int kControlHeight = 22;
// A combo box's height covers its dropped list as well; the closed field takes its height from the
// font.
constexpr int kComboDropHeight = 220;

// Condition-row columns.
constexpr int kKindX = 10, kKindW = 110;
// Columns stand 5 pixels apart: 10 + 110 + 5 = 125, then 125 + 130 + 5 = 260. Changing a width
// means moving the columns after it.
constexpr int kFirstX = 125, kFirstW = 130;
constexpr int kThirdX = 260;  // the control after the first selector
constexpr int kFillWithW = 90;
constexpr int kDateSecondW = 110;
constexpr int kDateValueX = kThirdX + kDateSecondW + 5;
constexpr int kDatePickerW = 150;
constexpr int kNumberW = 100;
// Taken out of kNumberW, not added to it: the field gets 83 pixels and the arrows the other 17.
constexpr int kUpDownW = 17;
constexpr int kTimeUnitW = 110;
constexpr int kSizeUnitW = 90;
constexpr int kContainsSecondW = 120;
constexpr int kMinTextW = 40;

LayoutRect Rect(int x, int y, int w, int h) {
    return LayoutRect{x, y, w, h};
}

int Right(const LayoutRect& r) {
    return r.x + r.w;
}

}  // namespace

ConditionRowLayout ComputeConditionRowLayout(ConditionKind kind, int clientWidth, int top) {
    ConditionRowLayout row;
    const int W = clientWidth;
    // X starts at W - 35, so the text ends 5 pixels before it: at W = 980 a Name row's text spans
    // 260 to 940.
    const int textRight = W - 40;
    auto textFrom = [&](int x) { return Rect(x, top, std::max(textRight - x, kMinTextW), kControlHeight); };
    auto number = [&](int x) {
        row.number = Rect(x, top, kNumberW - kUpDownW, kControlHeight);
        row.upDown = Rect(x + kNumberW - kUpDownW, top, kUpDownW, kControlHeight);
    };
    row.kind = Rect(kKindX, top, kKindW, kComboDropHeight);
    row.first = Rect(kFirstX, top, kFirstW, kComboDropHeight);
    row.remove = Rect(W - 35, top, 25, kControlHeight);
    switch (kind) {
        case ConditionKind::Name:
            row.text = textFrom(kThirdX);
            break;
        case ConditionKind::Extension:
            row.fillWith = Rect(kThirdX, top, kFillWithW, kControlHeight);
            row.text = textFrom(kThirdX + kFillWithW + 5);
            break;
        // Both value forms start at 375, and PlaceRowControls shows one of them. The count form is
        // the wider, ending at 590; at the minimum client width of 640, X starts at 605.
        case ConditionKind::Date:
            row.second = Rect(kThirdX, top, kDateSecondW, kComboDropHeight);
            row.date = Rect(kDateValueX, top, kDatePickerW, kControlHeight);
            number(kDateValueX);
            row.timeUnit = Rect(kDateValueX + kNumberW + 5, top, kTimeUnitW, kComboDropHeight);
            break;
        case ConditionKind::Size:
            number(kThirdX);
            row.sizeUnit = Rect(kThirdX + kNumberW + 5, top, kSizeUnitW, kComboDropHeight);
            break;
        case ConditionKind::Contains:
            row.second = Rect(kThirdX, top, kContainsSecondW, kComboDropHeight);
            row.text = textFrom(kThirdX + kContainsSecondW + 5);
            break;
    }
    return row;
}

RuleEditorLayout ComputeRuleEditorLayout(const RuleEditorLayoutInput& in) {
    RuleEditorLayout l;
    const int W = in.clientWidth;
    const int x = in.helpShown ? 35 : kMargin;
    l.labelX = x;
    auto help = [&](int y) { return in.helpShown ? Rect(kMargin, y, kHelpSize, kHelpSize) : LayoutRect{}; };
    // Clamped because a very narrow client would otherwise give a negative width.
    auto toRight = [&](int from) { return std::max(W - kMargin - from, 0); };

    // Folder line.
    l.folderHelp = help(10);
    l.folderLabel = Rect(x, 10, std::max(in.folderLabelText + 8, 50), kLineHeight);
    const int pathX = Right(l.folderLabel) + 10;
    l.folderPath = Rect(pathX, 10, toRight(pathX), kLineHeight);

    // Name and description.
    l.nameHelp = help(35);
    l.nameLabel = Rect(x, 35, 95, kLineHeight);
    l.name = Rect(x, 55, toRight(x), kLineHeight);
    l.descriptionHelp = help(80);
    l.descriptionLabel = Rect(x, 80, 95, kLineHeight);
    l.description = Rect(x, 100, toRight(x), 40);

    // Exclusions: the three boxes share what is left of the line, down to their minimums.
    l.excludeHelp = help(145);
    l.excludeLabel = Rect(x, 145, std::max(in.excludeLabelText + 18, 160), kLineHeight);
    std::vector<int> widths, minimums;
    for (int i = 0; i < 3; ++i) {
        // Caption plus 30, held between the box's minimum and 260: for the first box a text of 50
        // gives 120, of 100 gives 130 and of 250 gives 260.
        widths.push_back(std::min(std::max(in.excludeBoxText[i] + 30, kExcludeBoxMinimums[i]), 260));
        minimums.push_back(kExcludeBoxMinimums[i]);
    }
    int boxX = Right(l.excludeLabel) + 5;
    // The last 10 taken off is the two gaps of 5 between the three boxes. With boxX at 200 and W
    // at 980, 760 pixels are left to share.
    ShrinkWidthsToFit(widths, minimums, std::max(W - kMargin - boxX - 10, 0));
    for (int i = 0; i < 3; ++i) {
        l.excludeBoxes[i] = Rect(boxX, 145, widths[size_t(i)], kLineHeight);
        boxX += widths[size_t(i)] + 5;
    }

    // Trigger line.
    l.triggerLabel = Rect(kMargin, 170, std::max(in.triggerLabelText + 12, 170), kLineHeight);
    l.trigger = Rect(Right(l.triggerLabel) + 5, 168, 100, kComboDropHeight);
    const int suffixX = Right(l.trigger) + 5;
    l.triggerSuffix = Rect(suffixX, 170, std::max(W - kMargin - suffixX, 80), kLineHeight);

    // Conditions.
    l.conditionsHelp = help(195);
    l.conditionsLabel = Rect(x, 195, toRight(x), kLineHeight);
    // Rows start at 220, so the button sits 5 pixels below the last one: three rows end at 295 and
    // it stands at 300. The 225 has to follow kEditorRowsTop.
    const int addY = 225 + kEditorRowHeight * in.rowCount;
    l.addCondition = Rect(kMargin, addY, in.addConditionWidth, 25);

    // Action section.
    const int actionY = addY + 30;
    l.actionHelp = help(actionY);
    l.actionLabel = Rect(x, actionY, toRight(x), kLineHeight);
    const int listY = actionY + 25;
    l.action = Rect(kMargin, listY, 216, kComboDropHeight);
    l.destination = Rect(231, listY, std::max(W - 45 - 231, 50), kControlHeight);
    l.browse = Rect(W - 40, listY, 30, kControlHeight);
    const int optionsY = actionY + 50;
    const bool isDelete = in.action == ActionType::Delete;
    // The conflict controls and skipRecycle lie on the same line and overlap, so only one set can
    // be shown at a time.
    l.conflictHelp = in.helpShown && !isDelete ? Rect(kMargin, optionsY, kHelpSize, kHelpSize) : LayoutRect{};
    l.conflictLabel = Rect(x, optionsY + 3, std::max(in.conflictLabelText + 8, 100), kLineHeight);
    l.conflict = Rect(Right(l.conflictLabel) + 5, optionsY, 190, kComboDropHeight);
    l.createDestination = Rect(Right(l.conflict) + 10, optionsY, in.createDestinationText + 30, kControlHeight);
    l.skipRecycle = Rect(kMargin, optionsY, in.skipRecycleText + 30, kControlHeight);

    // OK and Cancel: near the bottom, but never into the action section.
    const int buttonsY = std::max(in.clientHeight - 35, actionY + (isDelete ? 65 : 80));
    // With one row the action section starts at 280, which keeps the buttons at 345 or lower for
    // Delete and at 360 or lower otherwise. Cancel is placed first, against the right margin, and
    // OK is measured back from it.
    l.cancel = Rect(W - kMargin - in.cancelWidth, buttonsY, in.cancelWidth, 25);
    l.ok = Rect(l.cancel.x - 10 - in.okWidth, buttonsY, in.okWidth, 25);
    l.preview = Rect(kMargin, buttonsY, in.previewWidth, 25);
    return l;
}

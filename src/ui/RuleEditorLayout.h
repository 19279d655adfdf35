#pragma once
// Geometry of the rule editor as a plain function of its client width and height, the number of
// condition rows, the help-button setting, the action and the measured caption widths. The window
// applies the result after every change; tests call it directly.

#include <vector>

#include "core/RuleModel.h"
#include "ui/MainLayout.h"

// The window is created 980 x 430 (outer) and grows by one line per condition row beyond the first.
constexpr int kEditorWidth = 980;
constexpr int kEditorHeight = 430;
constexpr int kEditorRowHeight = 25;
constexpr int kEditorRowsTop = 220;
// Below this client width the longest condition row (a Date row counting units) and the conflict
// line no longer fit; the user cannot make the window narrower.
constexpr int kEditorMinClientWidth = 640;
// Minimums of the three exclusion boxes, in order.
constexpr int kExcludeBoxMinimums[3] = {120, 100, 110};

struct RuleEditorLayoutInput {
    int clientWidth = 0;
    int clientHeight = 0;
    int rowCount = 1;
    bool helpShown = true;
    ActionType action = ActionType::MoveOrRename;
    // Text widths of captions, measured with each control's font.
    int folderLabelText = 0;
    int excludeLabelText = 0;
    int excludeBoxText[3] = {0, 0, 0};
    int triggerLabelText = 0;
    int conflictLabelText = 0;
    int createDestinationText = 0;
    int skipRecycleText = 0;
    // Button widths from MeasureButtonWidth (already within their limits).
    int addConditionWidth = 120;
    int okWidth = 70;
    int cancelWidth = 70;
    int previewWidth = 70;
};

// One condition row's controls; a row uses only those of its kind (the rest stay empty).
struct ConditionRowLayout {
    LayoutRect kind, first, second, sizeUnit, timeUnit, fillWith, text, number, upDown, date, remove;
};

struct RuleEditorLayout {
    int labelX = 35;  // x of the labels and fields that follow a "?" button
    LayoutRect folderHelp, folderLabel, folderPath;
    LayoutRect nameHelp, nameLabel, name;
    LayoutRect descriptionHelp, descriptionLabel, description;
    LayoutRect excludeHelp, excludeLabel, excludeBoxes[3];
    LayoutRect triggerLabel, trigger, triggerSuffix;
    LayoutRect conditionsHelp, conditionsLabel;
    LayoutRect addCondition;
    LayoutRect actionHelp, actionLabel, action, destination, browse;
    LayoutRect conflictHelp, conflictLabel, conflict, createDestination, skipRecycle;
    LayoutRect ok, cancel;
    LayoutRect preview;  // at the left end of the OK and Cancel line
};

RuleEditorLayout ComputeRuleEditorLayout(const RuleEditorLayoutInput& input);

// The controls of a row of this kind (and, for Date, comparison) at the row's top edge.
ConditionRowLayout ComputeConditionRowLayout(ConditionKind kind, int clientWidth, int top);

// Top edge of row index (0-based).
constexpr int ConditionRowTop(int row) {
    return kEditorRowsTop + kEditorRowHeight * row;
}

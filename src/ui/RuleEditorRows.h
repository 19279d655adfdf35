#pragma once
// The rule editor's condition rows: one line of controls per RuleCondition, built for the row's
// kind, rebuilt when the kind changes, read back on OK. A row's controls are children of the editor
// with ids from RuleEditorIds.h for the row's position.

#include <windows.h>

#include <string>

#include "core/RuleModel.h"
#include "ui/RuleEditorIds.h"
#include "ui/RuleEditorLayout.h"

struct ConditionRow {
    // The fields the row was loaded (or last reset) with. value is what the row was loaded with: the
    // user's input lives in the controls until OK.
    RuleCondition condition;
    bool invalid = false;  // the row's value field (text or number) is marked
    // The row's controls exist. A long rule's rows are built a few at a time after the editor has
    // opened (see RuleEditorConditions.h); until then a row has only its condition.
    // Where the controls were last placed: a row that has not moved is not placed again, so that
    // adding the 200th row does not move the 199 above it.
    int placedIndex = -1;
    int placedWidth = -1;
    HWND kind = nullptr;
    HWND first = nullptr;
    HWND second = nullptr;
    HWND sizeUnit = nullptr;
    HWND timeUnit = nullptr;
    HWND fillWith = nullptr;
    HWND text = nullptr;
    HWND number = nullptr;
    HWND upDown = nullptr;
    HWND date = nullptr;
    HWND remove = nullptr;
    bool built = false;
};

// A new row: Name, "is", the defaults of the other selectors, no value.
RuleCondition NewConditionRow();
// What a row becomes when its kind is changed to kind.
RuleCondition FreshConditionOfKind(ConditionKind kind);

// What the count field and the unit selector of a Date row start with when they are first made.
struct DateCountStart {
    std::wstring count;
    TimeUnit unit = TimeUnit::Days;
};
DateCountStart DateCountStartOf(const RuleCondition& loaded);

// Creates every control of the row at position index (the kind selector and "X" too when
// withKind), each at its place for the editor's client width. With after set, the controls follow
// it in the tab order; otherwise they come after every control that exists.
void CreateRowControls(HWND editor, ConditionRow& row, int index, HFONT font, bool withKind,
                       HWND after = nullptr);
// Destroys the row's controls (the kind selector too when withKind).
void DestroyRowControls(ConditionRow& row, bool withKind);
// Gives the row's controls the ids of position index.
void RenumberRowControls(ConditionRow& row, int index);
// Moves the row's controls to their places for the client width; hides what the current Date
// comparison does not use.
void PlaceRowControls(ConditionRow& row, int index, int clientWidth);

// The kind chosen in the row's kind selector.
ConditionKind SelectedRowKind(const ConditionRow& row);
// The Date comparison chosen (older than / newer than count; before / after take a date).
bool RowUsesDatePicker(const ConditionRow& row);
// A Date row switched comparison: shows the date picker or the number with its unit, creating
// them on first need.
void SwitchDateControls(HWND editor, ConditionRow& row, int index, HFONT font);

// The condition as it would be committed: selector indices and the value from the controls.
RuleCondition CollectRowCondition(const ConditionRow& row);
// What CollectRowCondition gives for a row loaded with this condition whose controls are built and
// left as they are: OK reads the rows of a long rule that are not built yet this way.
RuleCondition UntouchedRowCondition(const RuleCondition& loaded);

// Reads "YYYY-MM-DD"; false for anything else.
bool ParseIsoDate(const std::wstring& text, SYSTEMTIME& date);
std::wstring FormatIsoDate(const SYSTEMTIME& date);

// Combo box helpers shared with the editor window.
int ComboSelection(HWND combo);
std::wstring ControlText(HWND control);

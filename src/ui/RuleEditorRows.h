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
    bool invalid = false;  // the value field of a Contains or Extension row is marked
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
};

// A new row: Name, "is", the defaults of the other selectors, no value.
RuleCondition NewConditionRow();
// What a row becomes when its kind is changed to kind.
RuleCondition FreshConditionOfKind(ConditionKind kind);

// Creates every control of the row at position index (the kind selector too when withKind).
void CreateRowControls(HWND editor, ConditionRow& row, int index, HFONT font, bool withKind);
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

// Reads "YYYY-MM-DD"; false for anything else.
bool ParseIsoDate(const std::wstring& text, SYSTEMTIME& date);
std::wstring FormatIsoDate(const SYSTEMTIME& date);

// Combo box helpers shared with the editor window.
int ComboSelection(HWND combo);
std::wstring ControlText(HWND control);

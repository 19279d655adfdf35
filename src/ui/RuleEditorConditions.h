#pragma once
// The rule editor's list of condition rows: the rows of the rule being edited, a new row by
// "+Add Condition", removing one by its "X", a row switched to another kind, and the commands of a
// row's controls.
//
// A rule may hold hundreds of conditions, and each row costs several controls whose creation is
// slow under Wine (a drop-down list about 2 ms): a rule of 200 conditions took 4 to 6 s to open.
// So the editor opens with the first kRowsBuiltAtOpen rows built and builds the others on a timer,
// a slice of rows at a time and in order, while it keeps answering the user. A row not yet built
// has only its condition; OK reads it as its controls would show it (UntouchedRowCondition). The
// rows of the rule are built in order, so the row before one being built always exists; a row the
// user adds is built at once.

#include <windows.h>

#include "core/RuleModel.h"
#include "ui/RuleEditorIds.h"
#include "ui/RuleEditorState.h"

constexpr int kRowsBuiltAtOpen = 6;
constexpr UINT_PTR kTimerBuildRows = 1;
// Time one timer tick may spend building rows before the window answers again.
constexpr int kRowBuildSliceMs = 25;

// At creation: one row per condition of the rule (one new row when it has none), the first
// kRowsBuiltAtOpen of them built at once in tab order.
void CreateConditionRows(HWND editor, EditorState& state, const Rule* rule);
// After creation: starts the timer that builds the remaining rows, if there are any.
void StartBuildingRows(HWND editor, EditorState& state);
// The timer's tick: builds rows for one slice; stops the timer when none is left.
void OnBuildRowsTimer(HWND editor, EditorState& state);
// Rows whose controls exist, counted from the first one.
int BuiltRowCount(const EditorState& state);
// The condition a row commits: from its controls, or, not built yet, as they would show it.
RuleCondition RowCondition(const ConditionRow& row);

void OnAddCondition(HWND editor, EditorState& state);
// WM_COMMAND from a row's control.
void OnRowCommand(HWND editor, EditorState& state, int index, RowSlot slot, int code);

// The row whose value field (text or number) this control is; null for any other control.
const ConditionRow* RowOfValueField(const EditorState& state, HWND control);

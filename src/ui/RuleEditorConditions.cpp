/*
 * Keeps the vector of condition rows in step with the child windows that show them. Creation fills
 * the vector at once, but later rows get their controls from a timer, so code here must cope with
 * rows whose handles are still null. A row's place in the vector also decides its control ids and
 * its height in the window, so removing one renumbers those below it. Creation and removal both
 * leave at least one row.
 */
#include "ui/RuleEditorConditions.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/ExtensionLists.h"
#include "ui/ListCommands.h"

namespace {

// Needed after each change in the number of rows: going from one row to two must also enable the
// first row's X. Rows without an X yet get theirs set in BuildRow.
void EnableRemoveButtons(EditorState& state) {
    const bool several = state.rows.size() > 1;
    for (ConditionRow& row : state.rows)
        if (row.remove)
            EnableWindow(row.remove, several ? TRUE : FALSE);
}

// Builds row index, the rows before it being built: its controls follow the previous row's in the
// tab order ("X" is the last control of a row and is never rebuilt).
void BuildRow(HWND editor, EditorState& state, size_t index) {
    ConditionRow& row = state.rows[index];
    HWND after = index > 0 ? state.rows[index - 1].remove : nullptr;
    CreateRowControls(editor, row, int(index), state.uiFont.get(), true, after);
    row.built = true;  // also when a control could not be made: it is not tried again
    if (row.remove)
        EnableWindow(row.remove, state.rows.size() > 1 ? TRUE : FALSE);
}

// Gives the number of rows when all are built. It stops at the first gap: with 200 loaded rows, 6
// of them built, and a built row added at the end, the answer is 6.
size_t FirstUnbuilt(const EditorState& state) {
    size_t index = 0;
    while (index < state.rows.size() && state.rows[index].built)
        ++index;
    return index;
}

void OnFillWith(HWND editor, EditorState& state, int index) {
    HWND button = state.rows[size_t(index)].fillWith;
    const std::vector<ExtensionCategory> categories = GetWorkingCategories();
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    // Ids start at 1 because TrackPopupMenu returns 0 when nothing is chosen; id 3 stands for
    // categories[2].
    for (size_t i = 0; i < categories.size(); ++i)
        AppendMenuW(menu, MF_STRING, UINT_PTR(i + 1), categories[i].name.c_str());
    RECT r{};
    GetWindowRect(button, &r);
    const int chosen = int(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_NONOTIFY,
                                          r.left, r.bottom, 0, editor, nullptr));
    DestroyMenu(menu);
    // The menu runs its own message loop, so the rows may have changed meanwhile: the index is
    // checked again and the row looked up anew.
    if (chosen < 1 || size_t(chosen) > categories.size() || !IsValidIndex(index, int(state.rows.size())))
        return;
    if (HWND text = state.rows[size_t(index)].text)
        SetWindowTextW(text, categories[size_t(chosen - 1)].extensions.c_str());
}

void OnKindChanged(HWND editor, EditorState& state, int index) {
    ConditionRow& row = state.rows[size_t(index)];
    const ConditionKind kind = SelectedRowKind(row);
    row.condition = FreshConditionOfKind(kind);
    row.invalid = false;
    // The kind selector stays, as it is still sending the notification being handled; X stays too.
    DestroyRowControls(row, false);
    CreateRowControls(editor, row, index, state.uiFont.get(), false);
    LayOutRuleEditor(editor);
}

void OnRemoveCondition(HWND editor, EditorState& state, int index) {
    if (state.rows.size() <= 1)
        return;
    // Asked before the controls are destroyed, since a destroyed button no longer has the focus.
    const bool hadFocus = GetFocus() == state.rows[size_t(index)].remove;
    DestroyRowControls(state.rows[size_t(index)], true);
    state.rows.erase(state.rows.begin() + index);
    // Rows that moved up take the ids of their new positions: when row 2 goes, the text field of
    // the old row 3 changes from 1054 to 1038, and its commands then arrive with the right index.
    for (int i = index; i < int(state.rows.size()); ++i)
        RenumberRowControls(state.rows[size_t(i)], i);
    EnableRemoveButtons(state);
    ResizeRuleEditorForRows(editor);
    if (hadFocus || !GetFocus())
        SetFocus(GetDlgItem(editor, kEditorAddCondition));
}

void ClearMark(ConditionRow& row, HWND field) {
    if (!row.invalid)
        return;
    row.invalid = false;
    InvalidateRect(field, nullptr, TRUE);
}

}  // namespace

void CreateConditionRows(HWND editor, EditorState& state, const Rule* rule) {
    if (rule)
        for (const RuleCondition& condition : rule->conditions)
            state.rows.push_back(ConditionRow{condition});
    if (state.rows.empty())
        state.rows.push_back(ConditionRow{NewConditionRow()});
    const size_t atOnce = std::min(state.rows.size(), size_t(kRowsBuiltAtOpen));
    for (size_t i = 0; i < atOnce; ++i)
        CreateRowControls(editor, state.rows[i], int(i), state.uiFont.get(), true);
    EnableRemoveButtons(state);
}

void StartBuildingRows(HWND editor, EditorState& state) {
    if (FirstUnbuilt(state) < state.rows.size())
        SetTimer(editor, kTimerBuildRows, USER_TIMER_MINIMUM, nullptr);
}

void OnBuildRowsTimer(HWND editor, EditorState& state) {
    using Clock = std::chrono::steady_clock;
    // The time is checked after a row is built, so a tick can overrun the slice: at 10 ms a row it
    // stops after the third, at about 30 ms.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kRowBuildSliceMs);
    // At least one row per tick, however slow the machine.
    size_t index = FirstUnbuilt(state);
    while (index < state.rows.size()) {
        BuildRow(editor, state, index);
        // Searched again instead of counted up, so that rows the user added, already built, are
        // passed over.
        index = FirstUnbuilt(state);
        if (Clock::now() >= until)
            break;
    }
    if (index >= state.rows.size())
        KillTimer(editor, kTimerBuildRows);
}

int BuiltRowCount(const EditorState& state) {
    return int(FirstUnbuilt(state));
}

void OnAddCondition(HWND editor, EditorState& state) {
    if (int(state.rows.size()) >= kMaxConditionRows)
        return;
    // Built at once, after every other control in the tab order; rows of the rule still waiting to
    // be built go in before it when they are.
    state.rows.push_back(ConditionRow{NewConditionRow()});
    CreateRowControls(editor, state.rows.back(), int(state.rows.size()) - 1, state.uiFont.get(), true);
    EnableRemoveButtons(state);
    ResizeRuleEditorForRows(editor);
}

void OnRowCommand(HWND editor, EditorState& state, int index, RowSlot slot, int code) {
    // The index is not checked here. The reference points into the vector, so nothing may use row
    // once OnRemoveCondition has erased from it.
    ConditionRow& row = state.rows[size_t(index)];
    const bool selectionChanged = code == CBN_SELCHANGE;
    switch (slot) {
        case RowSlot::Kind:
            if (selectionChanged)
                OnKindChanged(editor, state, index);
            break;
        case RowSlot::First:
            // A pattern the user typed into a new row follows the match type; a loaded one stays.
            if (selectionChanged && row.condition.kind == ConditionKind::Name && row.condition.value.empty())
                SetWindowTextW(row.text, ComboSelection(row.first) == int(NameMatch::Regex) ? L".*" : L"*.*");
            break;
        case RowSlot::Second:
            if (!selectionChanged)
                break;
            if (row.condition.kind == ConditionKind::Date) {
                // Creates the newly chosen form if it is missing and resets placedIndex, so that
                // PlaceRowControls does not skip the row and can swap which form is visible.
                SwitchDateControls(editor, row, index, state.uiFont.get());
                LayOutRuleEditor(editor);
            } else if (row.condition.kind == ConditionKind::Contains && row.condition.value.empty()) {
                SetWindowTextW(row.text, ComboSelection(row.second) == int(ContainsMode::Hex) ? L"00" : L"");
            }
            break;
        case RowSlot::FillWith:
            if (code == BN_CLICKED)
                OnFillWith(editor, state, index);
            break;
        case RowSlot::Text:
            if (code == EN_CHANGE)
                ClearMark(row, row.text);
            break;
        case RowSlot::Number:
            if (code == EN_CHANGE)
                ClearMark(row, row.number);
            break;
        case RowSlot::Remove:
            if (code == BN_CLICKED)
                OnRemoveCondition(editor, state, index);
            break;
        default:
            break;
    }
}

RuleCondition RowCondition(const ConditionRow& row) {
    // Without controls, CollectRowCondition would return zeros for the selectors and an empty
    // value, losing the loaded condition.
    return row.built ? CollectRowCondition(row) : UntouchedRowCondition(row.condition);
}

const ConditionRow* RowOfValueField(const EditorState& state, HWND control) {
    // Null needs its own answer: rows not yet built, and fields a kind lacks, hold null handles
    // and would match.
    if (!control)
        return nullptr;
    for (const ConditionRow& row : state.rows)
        if (row.text == control || row.number == control)
            return &row;
    return nullptr;
}

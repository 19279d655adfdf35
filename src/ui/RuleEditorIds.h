#pragma once
// Child-window identifiers of the rule editor. The fixed controls have one id each; condition rows
// get a block of kRowIdStride ids per row position: row i's control in slot s has the id
// kRowIdBase + i * kRowIdStride + s. When a row is removed, the rows below it move up and take the
// ids of their new positions, so an id always names the control of the row shown at that position.
// Ids fit WM_COMMAND's 16 bits for 4,033 rows, more than a window of 25 pixels per row can hold
// (window sizes stop at 32,767 pixels).

#include <windows.h>

// OK and Cancel are IDOK and IDCANCEL, so that Enter and Esc reach them as in a dialog.
constexpr int kEditorOk = IDOK;
constexpr int kEditorCancel = IDCANCEL;

constexpr int kEditorFolderHelp = 100;
constexpr int kEditorFolderLabel = 101;
constexpr int kEditorFolderPath = 102;
constexpr int kEditorNameHelp = 103;
constexpr int kEditorNameLabel = 104;
constexpr int kEditorName = 105;
constexpr int kEditorDescriptionHelp = 106;
constexpr int kEditorDescriptionLabel = 107;
constexpr int kEditorDescription = 108;
constexpr int kEditorExcludeHelp = 109;
constexpr int kEditorExcludeLabel = 110;
constexpr int kEditorExcludeReadOnly = 111;
constexpr int kEditorExcludeHidden = 112;
constexpr int kEditorExcludeSystem = 113;
constexpr int kEditorTriggerLabel = 114;
constexpr int kEditorTrigger = 115;
constexpr int kEditorTriggerSuffix = 116;
constexpr int kEditorConditionsHelp = 117;
constexpr int kEditorConditionsLabel = 118;
constexpr int kEditorAddCondition = 119;
constexpr int kEditorActionHelp = 120;
constexpr int kEditorActionLabel = 121;
constexpr int kEditorAction = 122;
constexpr int kEditorDestination = 123;
constexpr int kEditorBrowse = 124;
constexpr int kEditorConflictHelp = 125;
constexpr int kEditorConflictLabel = 126;
constexpr int kEditorConflict = 127;
constexpr int kEditorCreateDestination = 128;
constexpr int kEditorSkipRecycle = 129;
constexpr int kEditorPreview = 130;

// Slots of a condition row's controls.
enum class RowSlot : int {
    Kind = 0,
    First = 1,
    Second = 2,
    SizeUnit = 3,
    TimeUnit = 4,
    FillWith = 5,
    Text = 6,
    Number = 7,
    UpDown = 8,
    Date = 9,
    Remove = 10,
};
constexpr int kRowSlotCount = 11;
constexpr int kRowIdBase = 1000;
constexpr int kRowIdStride = 16;
constexpr int kMaxConditionRows = (0xFFFF - kRowIdBase) / kRowIdStride;

constexpr int RowControlId(int row, RowSlot slot) {
    return kRowIdBase + row * kRowIdStride + int(slot);
}

// The row and slot an id belongs to; false for the fixed controls and unused slots.
constexpr bool DecodeRowControlId(int id, int& row, RowSlot& slot) {
    if (id < kRowIdBase)
        return false;
    const int offset = (id - kRowIdBase) % kRowIdStride;
    if (offset >= kRowSlotCount)
        return false;
    row = (id - kRowIdBase) / kRowIdStride;
    slot = RowSlot(offset);
    return true;
}

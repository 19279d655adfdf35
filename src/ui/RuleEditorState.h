#pragma once
// The open rule editor's state, shared by its window (ui/RuleEditor.cpp) and its list of condition
// rows (ui/RuleEditorConditions.cpp). One per editor, kept in the window's GWLP_USERDATA; main
// thread only.

#include <windows.h>

#include <vector>

#include "core/Owners.h"
#include "ui/RuleEditorLayout.h"
#include "ui/RuleEditorRows.h"

struct EditorState {
    HWND owner = nullptr;
    std::vector<ConditionRow> rows;
    bool nameInvalid = false;
    bool targetInvalid = false;
    bool placeholderShown = false;
    // Set while the editor itself changes a field's text, so that the change is not taken for the
    // user's edit (which would clear the field's mark).
    bool settingText = false;
    int fixedHeight = kEditorHeight;  // outer height; only the rows change it
    HWND lastFocus = nullptr;
    UniqueFont uiFont;
    UniqueFont boldFont;
    UniqueBrush invalidBrush;
};

EditorState* EditorStateOf(HWND editor);

// Places every control for the current client size and decides what is visible.
void LayOutRuleEditor(HWND editor);
// The outer height follows the number of rows: one line each beyond the first. The resize lays the
// window out; without a change of size it is laid out here.
void ResizeRuleEditorForRows(HWND editor);

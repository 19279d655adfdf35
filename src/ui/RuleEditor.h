#pragma once
// The rule editor window ("RuleDialogClass"): opened by Add Rule and Edit Rule after they fill
// PendingRuleEdit (ui/RuleEditorHandoff.h), it edits a copy of that rule and, on OK, validates
// (ui/RuleValidation.h), writes the result back into the pending record and closes. Cancel or the
// frame's close box discard the record. Either way it gives the main window back and posts
// MSG_RULE_EDITOR_CLOSED to it, which applies the record.

#include <windows.h>

#include <vector>

#include "ui/RuleValidation.h"

constexpr wchar_t kRuleEditorClassName[] = L"RuleDialogClass";

// Registers the class (an already registered class counts as success).
bool RegisterRuleEditorClass(HINSTANCE instance);

// OK: checks the input, marks the faulty fields and shows the error list; or commits into the
// pending rule and destroys the editor. True when committed.
bool ValidateAndCommitRule(HWND editor);

// What the editor shows besides its controls, for tests and the screenshot driver.
struct RuleEditorView {
    int rowCount = 0;
    int rowsBuilt = 0;  // rows whose controls exist (a long rule's rows are built after opening)
    bool nameInvalid = false;
    bool targetInvalid = false;
    bool placeholderShown = false;
    std::vector<bool> rowInvalid;
};
RuleEditorView GetRuleEditorView(HWND editor);

// What the editor's controls hold now (the rule as currently edited), for its preview.
RuleEditorInput CollectRuleEditorInput(HWND editor);

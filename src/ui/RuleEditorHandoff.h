#pragma once
// The hand-off between the Rules tab and the rule editor: Add and Edit fill a pending record and
// open the editor; the editor changes only that record and posts MSG_RULE_EDITOR_CLOSED when it is
// destroyed; the main window then applies the record to the model (or finds it empty on Cancel).

#include <windows.h>

#include <memory>
#include <string>

#include "core/RuleModel.h"

struct PendingRuleEdit {
    std::unique_ptr<Rule> rule;  // none when no editor result is pending
    bool isEdit = false;
    int editIndex = -1;
    std::wstring editFolderPath;
};

// The record the rule editor works on (main thread only).
PendingRuleEdit& GetPendingRuleEdit();
void ResetPendingRuleEdit();

// Fill the record for Add (a new empty rule for the folder) or Edit (a copy of rule index).
void BeginAddRule(const std::wstring& folderPath);
bool BeginEditRule(const std::wstring& folderPath, int index);

// Handling of MSG_RULE_EDITOR_CLOSED: applies the record to the model, saves, logs, refreshes the
// lists and re-enables the Rules tab buttons.
void ApplyPendingRuleEdit(HWND mainWindow);

// Handles of the open rule editor and copy dialog (null when closed); the message loop tries
// IsDialogMessageW on them.
HWND GetRuleEditorWindow();
void SetRuleEditorWindow(HWND editor);
HWND GetCopyRuleDialogWindow();
void SetCopyRuleDialogWindow(HWND dialog);
// Folder path that the copy dialog copies into.
std::wstring GetCopyTargetFolder();
void SetCopyTargetFolder(const std::wstring& folderPath);

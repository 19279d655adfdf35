#pragma once
// The copy rule dialog ("CopyRuleDialogClass"): copies one rule of another monitored folder into
// the folder the Copy Rule command was given (GetCopyTargetFolder, ui/RuleEditorHandoff.h). Unlike
// the rule editor it changes the model itself: it appends the copy, saves, logs and refreshes the
// rule list before it closes.

#include <windows.h>

#include <string>
#include <vector>

constexpr wchar_t kCopyRuleDialogClassName[] = L"CopyRuleDialogClass";

constexpr int kCopySourceLabel = 100;
constexpr int kCopySourceList = 101;
constexpr int kCopyRuleLabel = 102;
constexpr int kCopyRuleList = 103;
constexpr int kCopyOk = IDOK;
constexpr int kCopyCancel = IDCANCEL;

bool RegisterCopyRuleDialogClass(HINSTANCE instance);

// The folders offered as sources, in folder-list order: every folder with at least one rule whose
// key differs from the target's.
std::vector<std::wstring> CopyRuleSources(const std::wstring& targetFolder);

// Appends a copy of rule index of the source folder to the target folder and saves the rules file.
// On refusal returns the text key of the reason (and changes nothing); null when copied.
const wchar_t* CopyRuleToFolder(const std::wstring& sourceFolder, int index, const std::wstring& targetFolder);

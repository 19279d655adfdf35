#pragma once
// Rules and their outcomes in words, in the active language: the rule list's "What it does" column
// and tooltip, and the lines of the previews. Plain functions of their arguments (no file access).

#include <string>
#include <utility>
#include <vector>

#include "core/RuleModel.h"
#include "engine/ActionPlan.h"

// "Move to Documents\Invoices\", "Rename to ${NAME}_old.${EXTENSION}", "Into Archive\logs.zip",
// "To the Recycle Bin", "Delete permanently". The destination is shown as typed.
std::wstring DescribeRuleAction(const Rule& rule);

// The conditions in one line: "Extension is pdf; Name matches *invoice*", "Any of: ..." for a rule
// that triggers on any condition, "Every file" for one without conditions.
std::wstring SummarizeConditions(const Rule& rule);

// The rule list's tooltip for a rule: the condition summary and, on a second line, the excluded
// kinds of files when there are any.
std::wstring RuleTooltipText(const Rule& rule);

// What would happen to the file at sourcePath, from its plan: "Move to D:\Docs\" (keeping its name),
// "Move to D:\Docs\ as 'a (1).pdf'", "Skipped: D:\Docs\a.pdf exists", "Into D:\logs.zip as a.log".
std::wstring DescribeOutcome(const PlannedOutcome& outcome, const std::wstring& sourcePath);

// The text of key with every "{name}" replaced by its value.
std::wstring TranslateWith(const wchar_t* key,
                           const std::vector<std::pair<const wchar_t*, std::wstring>>& values);

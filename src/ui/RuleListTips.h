#pragma once
// The rule list says what each rule does: its "What it does" column (filled with the list) and a
// tooltip that sums up the conditions of the rule under the mouse. The list's tool in the main
// tooltip asks for its text when it shows (a callback tool): over a rule it is that rule's summary,
// elsewhere the list's general tip as it was registered. When the mouse moves to another row while
// the tip is up, the tip is asked again.

#include <windows.h>

#include <string>

// Column 2 of the rule list.
constexpr int kRuleActionColumn = 2;

// Tooltips.cpp registers the list's tool as a callback tool and keeps its general text here (in the
// language of the start, like every other tip).
void SetRuleListGeneralTip(const std::wstring& text);

// Watches the mouse over the rule list (installed once, at window creation).
bool InstallRuleListHoverTracking(HWND ruleList);

// The text for the rule list's tool: the tooltip text of the rule in row (RuleTooltipText) of the
// selected folder, or the general tip when row is not a rule.
std::wstring RuleListTipText(int row);

// The main window's WM_NOTIFY: answers the tooltip's TTN_GETDISPINFOW for the rule list's tool.
// False when the notification is not that.
bool OnRuleListTipNotify(NMHDR* header);

// The row the mouse was last over (-1: none), as the hover tracking saw it.
int HoveredRuleRow();

// Whether the rule in row of the selected folder deletes permanently (its action is drawn in red).
bool RuleRowDeletesPermanently(int row);

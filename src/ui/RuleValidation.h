#pragma once
// What the rule editor checks when the user presses OK, as plain functions of what the editor's
// controls hold: one error list in a fixed order (name, destination, Contains rows, Extension rows,
// Name rows' regular expressions, Date rows' counts), the fields to mark, and the rule that is
// committed when nothing is wrong. The editor window only
// collects its controls into a RuleEditorInput, shows the result and closes.

#include <string>
#include <vector>

#include "core/RuleModel.h"

// The cue text of the Move to / Rename destination; typed or shown, it counts as no destination.
inline constexpr wchar_t kDestinationPlaceholder[] = L"${NAME}_suffix.${EXTENSION}";

// Everything the editor's controls hold when OK is pressed.
struct RuleEditorInput {
    std::wstring name;
    std::wstring description;
    ActionType actionType = ActionType::MoveOrRename;
    std::wstring destination;       // the destination field's text as shown
    bool placeholderShown = false;  // the field shows the grey cue text, not user input
    bool skipRecycleBin = false;
    bool createDestination = false;
    bool excludeReadOnly = false;
    bool excludeHidden = false;
    bool excludeSystem = false;
    ConflictPolicy conflictPolicy = ConflictPolicy::Ignore;
    TriggerMode triggerMode = TriggerMode::All;
    // One per row, in row order, with the selectors' indices (0 for a selector the row lacks) and
    // the value the row would commit (the date picker's date, or the text or number field's text).
    std::vector<RuleCondition> conditions;

    bool operator==(const RuleEditorInput&) const = default;
};

// Where the rule goes: the pending rule's folder and, when editing, the rule it replaces.
struct RuleEditTarget {
    std::wstring folderPath;
    bool isEdit = false;
    int editIndex = -1;
    std::wstring editFolderPath;
    // The name plays no part in what a rule does: the preview checks everything else, off the UI
    // thread, where the model's names cannot be read.
    bool checkName = true;
};

struct RuleValidationResult {
    std::wstring errors;  // the message box text, one "- ...\n" line per problem; empty when valid
    bool nameInvalid = false;
    bool targetInvalid = false;
    std::vector<bool> rowInvalid;  // per row: its value field (text or number) is marked
    std::wstring destination;      // the trimmed destination to commit (Move and Zip)
    bool Valid() const { return errors.empty(); }
};

// Runs every check; reads the model (name clashes, under the UI thread's ownership) and the file
// system (absolute destinations).
RuleValidationResult ValidateRuleInput(const RuleEditorInput& input, const RuleEditTarget& target);

// Writes a validated input into the rule. active stays as it is when editing and becomes true when
// adding; folderPath is left alone.
void CommitRuleInput(const RuleEditorInput& input, const RuleValidationResult& result, bool isEdit, Rule& rule);

// The destination checks.
bool IsValidPathFormat(const std::wstring& path);
// Some component of the path (after a drive, or after a network path's server and share) is a
// reserved device name.
bool HasReservedDeviceName(const std::wstring& path);
// One component: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9, with any extension and any
// trailing dots and blanks, in any case.
bool IsReservedDeviceName(const std::wstring& component);

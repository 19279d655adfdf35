/*
 * Decides from plain values which list and run buttons are enabled and what a click on a run
 * button does. The selection sets the move and edit buttons; the run buttons depend first on
 * whether a scan is running, then on stopped mode. No state is kept, so callers must ask again
 * when a fact changes.
 */
#include "ui/ListCommands.h"

#include "core/PathHelpers.h"
#include "engine/FolderScan.h"
#include "ui/ControlIds.h"

bool IsValidIndex(int index, int count) {
    // An index of -1 for no selection fails, and so does every index when count is 0.
    return index >= 0 && index < count;
}

bool FolderUpEnabled(int selected, int count) {
    // With three folders, up is enabled for 1 and 2, down for 0 and 1.
    return IsValidIndex(selected, count) && selected > 0;
}

bool FolderDownEnabled(int selected, int count) {
    return IsValidIndex(selected, count) && selected < count - 1;
}

bool RuleUpEnabled(bool folderValid, int selectedRule, int ruleCount) {
    return folderValid && selectedRule > 0 && selectedRule < ruleCount;
}

bool RuleDownEnabled(bool folderValid, int selectedRule, int ruleCount) {
    return folderValid && selectedRule >= 0 && selectedRule < ruleCount - 1;
}

void DecideRunButtonStates(const ListButtonFacts& facts, ListButtonStates& states) {
    // All three are cleared first, so the early return in stopped mode leaves them off whatever
    // the caller passed in.
    states.runAllFolders = states.runFolderRules = states.runRule = false;
    if (facts.stoppedMode)
        return;
    const bool folderValid = IsValidIndex(facts.selectedFolder, facts.folderCount);
    states.runAllFolders = facts.anyFolderHasRules;
    states.runFolderRules = folderValid && facts.selectedFolderRuleCount > 0;
    states.runRule = states.runFolderRules && facts.selectedRule >= 0;
}

ListButtonStates DecideListButtonStates(const ListButtonFacts& facts) {
    ListButtonStates s;
    const bool folderValid = IsValidIndex(facts.selectedFolder, facts.folderCount);
    const bool ruleValid = folderValid && IsValidIndex(facts.selectedRule, facts.selectedFolderRuleCount);
    s.folderUp = FolderUpEnabled(facts.selectedFolder, facts.folderCount);
    s.folderDown = FolderDownEnabled(facts.selectedFolder, facts.folderCount);
    s.ruleUp = RuleUpEnabled(folderValid, facts.selectedRule, facts.selectedFolderRuleCount);
    s.ruleDown = RuleDownEnabled(folderValid, facts.selectedRule, facts.selectedFolderRuleCount);
    s.addRule = s.changeFolder = s.copyRule = folderValid;
    s.editRule = s.removeRule = ruleValid;
    if (facts.scanRunning) {
        // While a scan runs only its own button stays usable, as the abort button.
        s.abortButton = facts.scanSourceButton;
        // Stopped mode is not consulted in this branch, so a running scan can still be aborted.
        s.runAllFolders = facts.scanSourceButton == ID_RUN_ALL_FOLDERS;
        s.runRule = facts.scanSourceButton == ID_RUN_RULE;
        s.runFolderRules = facts.scanSourceButton == ID_RUN_FOLDER_RULES;
    } else {
        DecideRunButtonStates(facts, s);
    }
    return s;
}

int RunButtonOfScan(ScanKind kind) {
    switch (kind) {
        case ScanKind::RunAll:
            return ID_RUN_ALL_FOLDERS;
        case ScanKind::SingleRule:
            return ID_RUN_RULE;
        case ScanKind::Folder:
            return ID_RUN_FOLDER_RULES;
        case ScanKind::None:
        case ScanKind::Listed:  // a preview's run has no run button of its own
            break;
    }
    return 0;
}

RunClick DecideRunClick(int button, bool scanRunning, int scanSourceButton, bool stoppedMode) {
    // A running scan is checked before stopped mode, in step with DecideListButtonStates: its own
    // button aborts, another does nothing.
    if (scanRunning)
        return scanSourceButton == button ? RunClick::Abort : RunClick::Ignore;
    if (stoppedMode)
        return RunClick::StoppedNotice;
    return RunClick::Start;
}

std::wstring DescriptionPreview(const std::wstring& description) {
    // Trimming comes first, so a description of blanks gives no empty parentheses.
    std::wstring text = TrimWhitespace(description);
    if (text.empty())
        return L"";
    // Exactly 50 characters stay whole; 51 become 50 plus three dots, 55 with the parentheses.
    if (text.size() > 50)
        text = text.substr(0, 50) + L"...";
    return L"(" + text + L")";
}

std::wstring FolderPartOf(const std::wstring& path) {
    return SplitPath(path).folder;
}

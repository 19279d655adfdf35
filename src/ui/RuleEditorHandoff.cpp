#include "ui/RuleEditorHandoff.h"

#include <commctrl.h>

#include <mutex>

#include "base/SessionLog.h"
#include "base/StateSaves.h"
#include "core/RulesFile.h"
#include "ui/ControlIds.h"
#include "ui/FolderRuleLists.h"
#include "ui/ListCommands.h"
#include "ui/MainWindow.h"

namespace {

PendingRuleEdit gPending;
HWND gRuleEditor = nullptr;
HWND gCopyDialog = nullptr;
std::wstring gCopyTarget;

}  // namespace

PendingRuleEdit& GetPendingRuleEdit() {
    return gPending;
}

void ResetPendingRuleEdit() {
    gPending.rule.reset();
    gPending.isEdit = false;
    gPending.editIndex = -1;
    gPending.editFolderPath.clear();
}

void BeginAddRule(const std::wstring& folderPath) {
    ResetPendingRuleEdit();
    gPending.rule = std::make_unique<Rule>();
    gPending.rule->folderPath = folderPath;
}

bool BeginEditRule(const std::wstring& folderPath, int index) {
    ResetPendingRuleEdit();
    const std::vector<Rule>* rules = FindFolderRules(folderPath);
    if (!rules || !IsValidIndex(index, int(rules->size())))
        return false;
    gPending.rule = std::make_unique<Rule>((*rules)[size_t(index)]);
    gPending.rule->folderPath = folderPath;
    gPending.isEdit = true;
    gPending.editIndex = index;
    gPending.editFolderPath = folderPath;
    return true;
}

void ApplyPendingRuleEdit(HWND mainWindow) {
    if (gPending.rule) {
        const bool isEdit = gPending.isEdit;
        const std::wstring target = isEdit ? gPending.editFolderPath : gPending.rule->folderPath;
        int newRow = -1;
        if (isEdit) {
            std::vector<Rule>* rules = FindFolderRules(gPending.editFolderPath);
            if (rules && IsValidIndex(gPending.editIndex, int(rules->size()))) {
                std::wstring before;
                {
                    std::lock_guard<std::mutex> lock(ModelLock());
                    Rule& slot = (*rules)[size_t(gPending.editIndex)];
                    before = slot.description;
                    slot = *gPending.rule;
                }
                LogDetailed(L"Rule edited: folder='" + gPending.editFolderPath + L"' before='" + before +
                            L"' after='" + gPending.rule->description + L"'");
            }
        } else {
            {
                std::lock_guard<std::mutex> lock(ModelLock());
                std::vector<Rule>& rules = GetRuleStore().rules[gPending.rule->folderPath];
                rules.push_back(*gPending.rule);
                newRow = int(rules.size()) - 1;
            }
            LogDetailed(L"Rule added: folder='" + gPending.rule->folderPath + L"' description='" +
                        gPending.rule->description + L"'");
        }
        // Saved even when an edit found its rule gone: the file then simply matches the model.
        SaveRules();
        ResetPendingRuleEdit();

        const FolderKey key = MakeFolderKey(target);
        const auto& folders = GetRuleStore().folders;
        for (size_t i = 0; i < folders.size(); ++i) {
            if (MakeFolderKey(folders[i].path) != key)
                continue;
            SelectFolderRow(int(i));
            FillRuleList(folders[i].path);
            if (!isEdit && newRow >= 0)
                SelectRuleRow(newRow);
            break;
        }
    }

    // The Rules tab buttons follow the selection left behind, found or not.
    UpdateFolderMoveButtons();
    UpdateRuleMoveButtons();
    for (int id : {ID_ADD_FOLDER, ID_REMOVE_FOLDER, ID_ADD_RULE})
        EnableMainControl(id, true);
    const bool folderSelected = SelectedFolderIndex() >= 0;
    EnableMainControl(ID_CHANGE_FOLDER, folderSelected);
    EnableMainControl(ID_COPY_RULE, folderSelected);
    const bool ruleSelected = SelectedRuleIndex() >= 0;
    for (int id : {ID_EDIT_RULE, ID_REMOVE_RULE, ID_RUN_RULE})
        EnableMainControl(id, ruleSelected);
    RefreshRunButtons();
    // The main window gave the focus back to the control that opened the editor (or the categories
    // dialog, which posts this message too) when it was active again. Only when that control has
    // lost it since (Edit is disabled once the refilled list has no selection) does it go to the
    // folder list, and only on the Rules tab: always taking it there put it on a hidden list when
    // the Settings tab was shown.
    KeepFocusOnTabShown(mainWindow);
    gRuleEditor = nullptr;
}

HWND GetRuleEditorWindow() {
    return gRuleEditor;
}

void SetRuleEditorWindow(HWND editor) {
    gRuleEditor = editor;
}

HWND GetCopyRuleDialogWindow() {
    return gCopyDialog;
}

void SetCopyRuleDialogWindow(HWND dialog) {
    gCopyDialog = dialog;
}

std::wstring GetCopyTargetFolder() {
    return gCopyTarget;
}

void SetCopyTargetFolder(const std::wstring& folderPath) {
    gCopyTarget = folderPath;
}

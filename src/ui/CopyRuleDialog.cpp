/*
 * Runs a small owned window with two drop-down lists, one for the source folder and one for its
 * rules, and appends the chosen rule to the target folder. WM_CREATE builds a heap-allocated state
 * and the controls; each change of source refills the rule list. OK goes through CopyRuleToFolder,
 * which checks the model again before it changes it, and a refusal leaves the dialog open. Every
 * way out destroys the window, and WM_DESTROY hands the owner back and frees the state.
 */
#include "ui/CopyRuleDialog.h"

#include <commctrl.h>

#include <memory>
#include <mutex>

#include "core/Owners.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "core/RuleModel.h"
#include "base/StateSaves.h"
#include "core/RulesFile.h"
#include "ui/ControlIds.h"
#include "ui/FolderRuleLists.h"
#include "ui/ListCommands.h"
#include "ui/OwnedWindow.h"
#include "ui/RuleEditorHandoff.h"
#include "ui/RuleEditorRows.h"

// The dialog takes the target folder and the list of sources once, when it is created; the rule
// list follows the chosen source. OK re-reads the model, because nothing stops the model from
// changing between opening and OK in principle, and reports each way a copy cannot be made.

namespace {

// Posted by the dialog to itself when there is nothing to copy from; the WM_APP range keeps it
// clear of system messages.
constexpr UINT kMsgNoSources = WM_APP + 41;

// Positions in sources match those in the source list, which is filled in the same order and has
// no CBS_SORT; a selection therefore indexes the vector directly.
struct CopyState {
    HWND owner = nullptr;
    std::wstring target;
    std::vector<std::wstring> sources;
    UniqueFont font;
};

// Null until OnCreate has stored the state and again once OnDestroy has cleared it, so handlers
// reachable at those times must check.
CopyState* State(HWND hwnd) {
    return reinterpret_cast<CopyState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

HWND Child(HWND hwnd, const wchar_t* className, const std::wstring& text, DWORD style, int id, int x, int y, int w,
           int h, HFONT font) {
    HWND control = CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd,
                                   reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (control && font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

int Warn(HWND hwnd, const wchar_t* key, UINT icon) {
    const std::wstring text = Translate(key);
    const std::wstring caption = Translate(L"dlg.copy.title");
    return MessageBoxW(hwnd, text.c_str(), caption.c_str(), MB_OK | icon);
}

// Clears the list before any check, so a missing selection or a vanished folder leaves it empty
// rather than showing another folder's rules.
void FillRules(HWND hwnd) {
    CopyState* state = State(hwnd);
    HWND list = GetDlgItem(hwnd, kCopyRuleList);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    const int source = ComboSelection(GetDlgItem(hwnd, kCopySourceList));
    if (!state || !IsValidIndex(source, int(state->sources.size())))
        return;
    const std::vector<Rule>* rules = FindFolderRules(state->sources[size_t(source)]);
    if (!rules)
        return;
    for (size_t i = 0; i < rules->size(); ++i) {
        const LRESULT item =
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(RuleDisplayName((*rules)[i]).c_str()));
        // The item carries the rule's index in its folder; OnOk reads that back instead of relying
        // on the position in the list.
        SendMessageW(list, CB_SETITEMDATA, WPARAM(item), LPARAM(i));
    }
    if (!rules->empty())
        SendMessageW(list, CB_SETCURSEL, 0, 0);
}

// DestroyWindow runs OnDestroy before it returns, so the CopyState is gone afterwards and callers
// must not touch it.
void Close(HWND hwnd) {
    ReleaseOwnedWindow(hwnd);
    DestroyWindow(hwnd);
}

// The owner may have been disabled by hand by an older opener: give it back either way.
void GiveOwnerBack(HWND hwnd, HWND owner) {
    OwnedWindowDestroyed(hwnd);
    if (owner && IsWindow(owner) && !IsWindowEnabled(owner)) {
        EnableWindow(owner, TRUE);
        // A hidden owner is enabled again but not brought to the front.
        if (IsWindowVisible(owner))
            SetForegroundWindow(owner);
    }
}

void OnOk(HWND hwnd) {
    CopyState* state = State(hwnd);
    const int source = ComboSelection(GetDlgItem(hwnd, kCopySourceList));
    HWND ruleList = GetDlgItem(hwnd, kCopyRuleList);
    const int item = ComboSelection(ruleList);
    if (!IsValidIndex(source, int(state->sources.size())) || item < 0) {
        Warn(hwnd, L"dlg.copy.error.select_source_rule", MB_ICONWARNING);
        return;
    }
    const int index = int(SendMessageW(ruleList, CB_GETITEMDATA, WPARAM(item), 0));
    if (const wchar_t* error = CopyRuleToFolder(state->sources[size_t(source)], index, state->target)) {
        Warn(hwnd, error, MB_ICONWARNING);
        return;
    }
    // Must come before Close, because target lives in the state that Close frees.
    FillRuleList(state->target);
    for (int id : {ID_EDIT_RULE, ID_REMOVE_RULE, ID_RUN_RULE})
        EnableMainControl(id, false);
    UpdateRuleMoveButtons();
    RefreshRunButtons();
    Close(hwnd);
}

void OnCreate(HWND hwnd) {
    auto state = std::make_unique<CopyState>();
    state->owner = GetWindow(hwnd, GW_OWNER);
    state->target = GetCopyTargetFolder();
    state->sources = CopyRuleSources(state->target);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    // If the metrics cannot be read the font stays null, and Child then leaves the controls with
    // their default font.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        state->font.reset(CreateFontIndirectW(&metrics.lfMessageFont));
    HFONT font = state->font.get();
    const bool noSources = state->sources.empty();
    CopyState& s = *state;
    // From here the window owns the state and OnDestroy deletes it. The reference s stays valid
    // because release() gives up the pointer without moving the object.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.release()));

    Child(hwnd, WC_STATICW, Translate(L"dlg.copy.label.folder"), SS_LEFT | SS_NOPREFIX, kCopySourceLabel, 10, 10,
          200, 18, font);
    // For a drop-down list the height includes the opened part: 28 + 240 reaches 268, yet the
    // closed box stays clear of the label at 62.
    HWND sources = Child(hwnd, WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kCopySourceList, 10,
                         28, 380, 240, font);
    Child(hwnd, WC_STATICW, Translate(L"dlg.copy.label.rule"), SS_LEFT | SS_NOPREFIX, kCopyRuleLabel, 10, 62, 200,
          18, font);
    Child(hwnd, WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kCopyRuleList, 10, 80, 380, 240,
          font);
    Child(hwnd, WC_BUTTONW, Translate(L"dlg.common.ok"), WS_TABSTOP | BS_DEFPUSHBUTTON, kCopyOk, 240, 120, 70, 26,
          font);
    Child(hwnd, WC_BUTTONW, Translate(L"dlg.common.cancel"), WS_TABSTOP | BS_PUSHBUTTON, kCopyCancel, 320, 120, 70,
          26, font);
    for (const std::wstring& path : s.sources)
        SendMessageW(sources, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
    if (noSources) {
        // Told once the dialog is up, so that the box has a visible owner to sit over.
        PostMessageW(hwnd, kMsgNoSources, 0, 0);
        return;
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the rules have to be filled by hand.
    SendMessageW(sources, CB_SETCURSEL, 0, 0);
    FillRules(hwnd);
}

void OnDestroy(HWND hwnd) {
    CopyState* state = State(hwnd);
    GiveOwnerBack(hwnd, state ? state->owner : nullptr);
    if (GetCopyRuleDialogWindow() == hwnd)
        SetCopyRuleDialogWindow(nullptr);
    // Cleared before the delete so that messages still to come, such as WM_NCDESTROY, find null
    // instead of a dangling pointer.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete state;
}

LRESULT CALLBACK CopyRuleDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            OnCreate(hwnd);
            return 0;
        case kMsgNoSources:
            Warn(hwnd, L"dlg.copy.error.no_sources", MB_ICONINFORMATION);
            Close(hwnd);
            return 0;
        case WM_COMMAND:
            if (!State(hwnd))
                break;
            switch (LOWORD(wParam)) {
                case kCopySourceList:
                    if (HIWORD(wParam) == CBN_SELCHANGE)
                        FillRules(hwnd);
                    return 0;
                case kCopyOk:
                    OnOk(hwnd);
                    return 0;
                case kCopyCancel:
                    Close(hwnd);
                    return 0;
                default:
                    return 0;
            }
        // DefWindowProcW does not move the focus as a real dialog procedure would. With lParam
        // set, wParam is the control itself; otherwise a nonzero wParam means the previous tab
        // stop and zero the next.
        case WM_NEXTDLGCTL: {
            HWND next = lParam ? reinterpret_cast<HWND>(wParam)
                               : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0 ? TRUE : FALSE);
            if (next)
                SetFocus(next);
            return 0;
        }
        // Lets IsDialogMessage find the button that Enter presses; DC_HASDEFID marks the id as
        // valid.
        case DM_GETDEFID:
            return MAKELRESULT(kCopyOk, DC_HASDEFID);
        case WM_CLOSE:
            Close(hwnd);
            return 0;
        case WM_DESTROY:
            OnDestroy(hwnd);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

bool RegisterCopyRuleDialogClass(HINSTANCE instance) {
    return RegisterOwnedWindowClass(instance, kCopyRuleDialogClassName, CopyRuleDialogProc, COLOR_BTNFACE);
}

// With target A and folders A (2 rules), B (none) and C (1), the result is just C. An empty result
// makes OnCreate post kMsgNoSources.
std::vector<std::wstring> CopyRuleSources(const std::wstring& targetFolder) {
    const FolderKey target = MakeFolderKey(targetFolder);
    std::vector<std::wstring> sources;
    for (const FolderEntry& folder : GetRuleStore().folders) {
        if (MakeFolderKey(folder.path) == target)
            continue;
        const std::vector<Rule>* rules = FindFolderRules(folder.path);
        if (rules && !rules->empty())
            sources.push_back(folder.path);
    }
    return sources;
}

// All refusals come before the first change, so an error key means the model is untouched.
const wchar_t* CopyRuleToFolder(const std::wstring& sourceFolder, int index, const std::wstring& targetFolder) {
    const std::vector<Rule>* rules = FindFolderRules(sourceFolder);
    if (!rules)
        return L"dlg.copy.error.source_missing";
    if (!IsValidIndex(index, int(rules->size())))
        return L"dlg.copy.error.invalid_rule";
    Rule copy = (*rules)[size_t(index)];
    const std::wstring name = RuleDisplayName(copy);
    if (IsRuleNameTaken(targetFolder, name, -1))
        return L"dlg.copy.error.duplicate";
    // The copied rule still names its source folder, so this must be set before it is stored.
    copy.folderPath = targetFolder;
    {
        // The block ends before SaveRules, so saving and logging run without this lock; a
        // std::mutex must not be locked again by the thread holding it.
        std::lock_guard<std::mutex> lock(ModelLock());
        GetRuleStore().rules[targetFolder].push_back(copy);
    }
    SaveRules();
    LogDetailed(L"Rule copied: from='" + sourceFolder + L"' to='" + targetFolder + L"' name='" + name + L"'");
    return nullptr;
}

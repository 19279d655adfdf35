/*
 * Shows, in a single modeless window beside the rule editor, what the rule being edited would do.
 * Opening the window, or a pause after an edit, gathers the editor's input and the folder's rules
 * into a request; the worker answers with MSG_PREVIEW_READY, and the result then fills the list
 * and the summary. The window's state hangs on GWLP_USERDATA from WM_CREATE to WM_DESTROY, while
 * gWindow lets the editor side find the window. The worker must be stopped before that state is
 * deleted.
 */
#include "ui/RulePreview.h"

// How the rule preview works: the UI thread only reads the editor's controls, the pending record
// and a copy of the folder's rules from the model. Everything that touches the file system (the
// destination checks of the validation, the walk, the plans) runs in the request's preparation and
// walk on the worker. The folder's other rules come with the request, with the edited rule in its
// place (or appended for a new rule), so files an earlier rule takes first are told apart.

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "base/Localization.h"
#include "core/RuleModel.h"
#include "engine/PreviewWorker.h"
#include "ui/ButtonFit.h"
#include "ui/ListCommands.h"
#include "ui/OwnedWindow.h"
#include "ui/RuleEditor.h"
#include "ui/RuleEditorHandoff.h"
#include "ui/RuleValidation.h"
#include "ui/TranslatedMessage.h"

namespace {

constexpr UINT_PTR TIMER_PREVIEW_EDIT = 1;
constexpr int kPreviewWidth = 640;
// Least height asked for at opening; kPreviewMinTrackHeight is the lower limit for fitting beside
// the editor and for resizing.
constexpr int kPreviewMinHeight = 360;
// The smallest the window can be made (by the user, or to fit beside the editor).
constexpr int kPreviewMinWidth = 360;
constexpr int kPreviewMinTrackHeight = 240;

struct RulePreviewState {
    HWND editor = nullptr;
    HFONT font = nullptr;
    PreviewWorker* worker = nullptr;
    RuleEditorInput lastInput;
    // Tells "nothing asked yet" from an input that happens to equal a default lastInput.
    bool requested = false;
    std::vector<Rule> rules;  // the rules of the newest request (names of earlier rules)
    std::wstring folder;
    bool switchedOff = false;
    int resultsShown = 0;
    PreviewResult result;
};

HWND gWindow = nullptr;

// Null until OnCreate has stored the state and again once OnDestroy has cleared it, so message
// handlers test it before use.
RulePreviewState* State(HWND hwnd) {
    return reinterpret_cast<RulePreviewState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The caller owns the font; OnDestroy deletes it. On failure the result is null, and Child then
// leaves the control with its default font.
HFONT MessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    return nullptr;
}

HWND Child(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, int id, HFONT font) {
    HWND control =
        CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (control && font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void Place(HWND hwnd, int id, const LayoutRect& r) {
    if (HWND control = GetDlgItem(hwnd, id))
        MoveWindow(control, r.x, r.y, r.w, r.h, TRUE);
}

void Layout(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // The Close button is measured first, because its translated label decides the width that the
    // layout has to leave for it.
    const int closeWidth = MeasureButtonWidth(GetDlgItem(hwnd, kPreviewCloseId), 70, 180);
    const PreviewWindowLayout l = ComputePreviewWindowLayout(client.right, client.bottom, 0, 0, closeWidth);
    Place(hwnd, kPreviewSummaryId, l.summary);
    Place(hwnd, kPreviewListId, l.list);
    Place(hwnd, kPreviewHelpId, l.help);
    Place(hwnd, kPreviewCloseId, l.close);
    FitPreviewListColumns(GetDlgItem(hwnd, kPreviewListId));
}

// "- Move to folder path cannot be empty.\n- ..." gives "Move to folder path cannot be empty.".
std::wstring FirstErrorLine(const std::wstring& errors) {
    // Without a line break, find gives npos and substr takes the whole text; an empty text stays
    // empty.
    std::wstring line = errors.substr(0, errors.find(L'\n'));
    if (line.rfind(L"- ", 0) == 0)
        line.erase(0, 2);
    return line;
}

// Asks the worker for the rule as the editor holds it now; without force only when that differs
// from the last request.
void RequestFromEditor(HWND hwnd, RulePreviewState& state, bool force) {
    if (!state.editor || !IsWindow(state.editor))
        return;
    RuleEditorInput input = CollectRuleEditorInput(state.editor);
    // A timer can fire after a change that was undone, for example a letter typed and deleted
    // again; the input then equals the last request and the worker is left alone.
    if (!force && state.requested && input == state.lastInput)
        return;
    state.lastInput = input;
    state.requested = true;

    const PendingRuleEdit& pending = GetPendingRuleEdit();
    // The base carries the fields the editor's input does not set, and the folder. With no pending
    // rule it is a default Rule.
    const Rule base = pending.rule ? *pending.rule : Rule{};
    PreviewRequest request;
    request.folder = base.folderPath;
    // The model belongs to this thread: read it here, hand the worker copies.
    const FolderKey key = MakeFolderKey(base.folderPath);
    for (const FolderEntry& folder : GetRuleStore().folders)
        if (MakeFolderKey(folder.path) == key) {
            // Subfolder handling belongs to the folder, not to the rule. If no folder matches, the
            // request keeps its default.
            request.recursive = folder.recursive;
            break;
        }
    if (const std::vector<Rule>* rules = FindFolderRules(base.folderPath))
        request.rules = *rules;
    // The edited rule keeps its position only while it stays in the folder it came from and its
    // index still fits. Otherwise it goes to the end, as a new rule does. With three rules,
    // editing index 1 leaves three and focuses 1; a new rule makes four and focuses 3.
    const bool replacing = pending.isEdit && pending.editFolderPath == base.folderPath &&
                           IsValidIndex(pending.editIndex, int(request.rules.size()));
    if (!replacing)
        request.rules.push_back(base);
    request.focusRule = replacing ? pending.editIndex : int(request.rules.size()) - 1;
    // Copied before the request is moved away below. The focused slot here still holds the rule
    // without the editor's input, which is applied only to the worker's copy.
    state.rules = request.rules;
    state.folder = request.folder;
    // Kept for the summary: the preparation switches the rule on in the request, so the result
    // alone could not tell that the stored rule is off.
    state.switchedOff = pending.isEdit && !base.active;

    RuleEditTarget target{base.folderPath, pending.isEdit, pending.editIndex, pending.editFolderPath};
    // A problem with the name alone should not hold up the preview.
    target.checkName = false;
    const bool isEdit = pending.isEdit;
    // Everything is captured by value, because this runs on the worker after RequestFromEditor may
    // have returned. It must not touch the editor's controls, the pending record or the window
    // state. Returning false ends the request with the first validation error as the reason.
    PreviewPreparation prepare = [input, target, isEdit, base](PreviewRequest& r, std::wstring& stoppedBy) {
        const RuleValidationResult checked = ValidateRuleInput(input, target);
        if (!checked.Valid()) {
            stoppedBy = FirstErrorLine(checked.errors);
            return false;
        }
        Rule rule = base;
        CommitRuleInput(input, checked, isEdit, rule);
        rule.active = true;  // the preview shows what the rule would do, switched on or not
        // The index is in range: it is either the checked edit index or the slot just appended,
        // and the preparation changes no other rule.
        r.rules[size_t(r.focusRule)] = rule;
        return true;
    };
    RequestPreview(state.worker, std::move(request), std::move(prepare));
    // Set after the request without risk of overwriting its result: the ready message is posted to
    // this same thread and is handled only after this function returns.
    SetDlgItemTextW(hwnd, kPreviewSummaryId, Translate(L"preview.working").c_str());
}

void ShowResult(HWND hwnd, RulePreviewState& state) {
    PreviewResult result;
    // With nothing to take, the list, the summary and the count stay as they were.
    if (!TakePreviewResult(state.worker, result))
        return;
    ++state.resultsShown;
    SetPreviewListRows(GetDlgItem(hwnd, kPreviewListId),
                       BuildRulePreviewRows(result, state.rules, state.folder));
    SetDlgItemTextW(hwnd, kPreviewSummaryId, PreviewSummaryText(result, true, state.switchedOff).c_str());
    // Moved last, since the rows and the summary above are built from it.
    state.result = std::move(result);
}

// Builds the controls first, then the worker, then stores the state; the layout and the first
// request come last because they need the controls and the worker in place.
bool OnCreate(HWND hwnd, const CREATESTRUCTW* create) {
    auto state = std::make_unique<RulePreviewState>();
    state->editor = static_cast<HWND>(create->lpCreateParams);
    state->font = MessageFont();
    HFONT font = state->font;
    Child(hwnd, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, kPreviewSummaryId, font);
    CreatePreviewList(hwnd, kPreviewListId, font);
    HWND help = Child(hwnd, WC_BUTTONW, L"?", BS_PUSHBUTTON, kPreviewHelpId, font);
    Child(hwnd, WC_BUTTONW, Translate(L"preview.close"), WS_TABSTOP | BS_PUSHBUTTON, kPreviewCloseId, font);
    CreatePreviewTooltip(hwnd, {{help, L"tip.help.preview"}});
    state->worker = StartPreviewWorker(hwnd);
    RulePreviewState& s = *state;
    // From here the window owns the state and OnDestroy deletes it. The reference s stays valid,
    // since release gives up the pointer without deleting the object.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.release()));
    Layout(hwnd);
    RequestFromEditor(hwnd, s, true);
    return true;
}

void OnDestroy(HWND hwnd) {
    RulePreviewState* state = State(hwnd);
    KillTimer(hwnd, TIMER_PREVIEW_EDIT);
    if (state) {
        // Cancels the walk and waits for the worker: nothing is posted to this window afterwards.
        StopPreviewWorker(state->worker);
        if (state->font)
            DeleteObject(state->font);
    }
    // Cleared before the delete, so that State gives null for messages that still follow, such as
    // WM_NCDESTROY.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete state;
    if (gWindow == hwnd)
        gWindow = nullptr;
}

LRESULT CALLBACK RulePreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(hwnd, reinterpret_cast<CREATESTRUCTW*>(lParam)) ? 0 : -1;
        case WM_SIZE:
            Layout(hwnd);
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = kPreviewMinWidth;
            info->ptMinTrackSize.y = kPreviewMinTrackHeight;
            return 0;
        }
        case WM_TIMER:
            if (wParam == TIMER_PREVIEW_EDIT) {
                // A window timer repeats until it is killed; stopping it here makes one check per
                // pause in editing.
                KillTimer(hwnd, TIMER_PREVIEW_EDIT);
                if (RulePreviewState* state = State(hwnd))
                    RequestFromEditor(hwnd, *state, false);
                return 0;
            }
            break;
        case MSG_PREVIEW_READY:
            if (RulePreviewState* state = State(hwnd))
                ShowResult(hwnd, *state);
            return 0;
        case WM_NOTIFY: {
            LRESULT answer = 0;
            if (OnPreviewListNotify(reinterpret_cast<NMHDR*>(lParam), answer))
                return answer;
            break;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == kPreviewCloseId && HIWORD(wParam) == BN_CLICKED) {
                DestroyWindow(hwnd);
                return 0;
            }
            if (LOWORD(wParam) == kPreviewHelpId && HIWORD(wParam) == BN_CLICKED) {
                ShowTranslatedMessage(hwnd, L"help.preview.rule.message", L"help.title",
                                      MB_OK | MB_ICONINFORMATION);
                return 0;
            }
            break;
        case WM_CLOSE:
            DestroyWindow(hwnd);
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

HWND OpenRulePreview(HWND editor) {
    if (!editor || !IsWindow(editor))
        return nullptr;
    // An open preview is raised without taking the focus from the editor, and its request is
    // forced, so that it runs again even when the input is the same: the files may have changed
    // meanwhile.
    if (gWindow && IsWindow(gWindow)) {
        ShowWindow(gWindow, SW_SHOWNA);
        SetWindowPos(gWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (RulePreviewState* state = State(gWindow))
            RequestFromEditor(gWindow, *state, true);
        return gWindow;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterOwnedWindowClass(instance, kRulePreviewClassName, RulePreviewProc, COLOR_BTNFACE))
        return nullptr;
    RECT editorRect{};
    GetWindowRect(editor, &editorRect);
    // The primary screen stands in when the monitor's work area cannot be read.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromWindow(editor, MONITOR_DEFAULTTONEAREST), &monitor))
        work = monitor.rcWork;
    // As tall as the editor, but not below the minimum: an editor 300 high asks for 360, one 500
    // high for 500.
    const int height = std::max<int>(editorRect.bottom - editorRect.top, kPreviewMinHeight);
    const RECT at =
        BesideRect(editorRect, work, kPreviewWidth, height, kPreviewMinWidth, kPreviewMinTrackHeight);
    // Owned by the editor (it goes with it) but never disabling it: the editor stays in use.
    gWindow = CreateWindowExW(0, kRulePreviewClassName, Translate(L"preview.rule.title").c_str(),
                              WS_OVERLAPPEDWINDOW, at.left, at.top, at.right - at.left, at.bottom - at.top,
                              editor, nullptr, instance, editor);
    if (gWindow)
        ShowWindow(gWindow, SW_SHOWNOACTIVATE);
    return gWindow;
}

// Called with the notification code of an editor control; it does nothing unless a preview of this
// same editor is open.
void NoteRuleEdited(HWND editor, UINT code) {
    if (!gWindow || !IsWindow(gWindow))
        return;
    RulePreviewState* state = State(gWindow);
    if (!state || state->editor != editor)
        return;
    // Focus and other notifications change nothing; what did change is compared when the timer fires.
    if (code != EN_CHANGE && code != CBN_SELCHANGE && code != BN_CLICKED && code != UINT(DTN_DATETIMECHANGE))
        return;
    // Setting a timer that is already running restarts its countdown, so continuous typing keeps
    // putting the request off until the user pauses.
    SetTimer(gWindow, TIMER_PREVIEW_EDIT, kRulePreviewDebounceMs, nullptr);
}

void AddRulePreviewTool(HWND tooltip, HWND editor, HWND button) {
    if (!tooltip || !button)
        return;
    std::wstring text = Translate(L"tip.ruledlg.preview");
    TTTOOLINFOW tool{};
    // Older common controls reject the full structure size; the V2 size leaves out its last
    // member.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // The tool is the button's window itself, and the tooltip subclasses it to see its mouse
    // messages, so the editor need not relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = editor;
    tool.uId = reinterpret_cast<UINT_PTR>(button);
    tool.lpszText = text.data();
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

HWND GetRulePreviewWindow() {
    return gWindow && IsWindow(gWindow) ? gWindow : nullptr;
}

// A snapshot of what the window shows now; without an open preview the view keeps its defaults. A
// summary longer than 1023 characters is cut.
PreviewWindowView GetRulePreviewView() {
    PreviewWindowView view;
    HWND window = GetRulePreviewWindow();
    RulePreviewState* state = window ? State(window) : nullptr;
    if (!state)
        return view;
    view.resultsShown = state->resultsShown;
    view.busy = IsPreviewBusy(state->worker);
    wchar_t summary[1024] = {};
    GetDlgItemTextW(window, kPreviewSummaryId, summary, 1024);
    view.summary = summary;
    view.rows = GetPreviewListRows(GetDlgItem(window, kPreviewListId));
    view.result = state->result;
    return view;
}

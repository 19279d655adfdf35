/*
 * Shows what a folder's rules would do and can then carry out that list. OpenFolderPreview creates
 * or reuses the one window, puts the folder into its state and calls Refresh, which sends a
 * request to the worker. MSG_PREVIEW_READY leads to ShowResult, which fills the list and keeps the
 * result for RunListed. The state hangs on the window from OnCreate to OnDestroy, and gWindow
 * names the open window. The folder list's context menu reaches the same commands through the main
 * window.
 */
#include "ui/FolderPreviewWindow.h"

// The window copies the folder and its rules from the model when it opens and on Refresh (the UI
// thread owns the model) and hands them to its worker; the walk and the plans run there. Run these
// now hands the listed files, with the rule copies they were listed with, to the scan's run of a
// file list, which refuses in Stopped mode and while another scan runs, like the run buttons.

#include <commctrl.h>
#include <windowsx.h>

#include <memory>

#include "base/Localization.h"
#include "core/RuleModel.h"
#include "engine/FolderScan.h"
#include "engine/PreviewWorker.h"
#include "ui/ButtonFit.h"
#include "ui/ControlIds.h"
#include "ui/FolderRuleLists.h"
#include "ui/ListCommands.h"
#include "ui/MainWindow.h"
#include "ui/OwnedWindow.h"
#include "ui/RuleWords.h"
#include "ui/TranslatedMessage.h"

namespace {

constexpr int kWindowWidth = 780;
constexpr int kWindowHeight = 540;

// Owned by the window: OnCreate allocates it and OnDestroy deletes it. The rule numbers in result
// belong with the rules of the request that produced it, so the two must not be mixed across
// requests.
struct FolderPreviewState {
    HFONT font = nullptr;
    PreviewWorker* worker = nullptr;
    FolderEntry folder;
    std::vector<Rule> rules;  // the rules of the newest request
    bool started = false;     // Run these now started for the result shown
    int resultsShown = 0;
    PreviewResult result;
};

HWND gWindow = nullptr;

// Null until OnCreate has stored the state and again once OnDestroy has cleared it, so callers
// test it.
FolderPreviewState* State(HWND hwnd) {
    return reinterpret_cast<FolderPreviewState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The 10 by 10 size is a placeholder; Layout gives the control its real place. A null font leaves
// the control with its default one.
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

// Needs the buttons to exist, because their widths are measured from the controls. The list
// columns are fitted last, when the list already has its new width.
void Layout(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const PreviewWindowLayout l = ComputePreviewWindowLayout(
        client.right, client.bottom, MeasureButtonWidth(GetDlgItem(hwnd, kPreviewRunId), 90, 220),
        MeasureButtonWidth(GetDlgItem(hwnd, kPreviewRefreshId), 80, 180),
        MeasureButtonWidth(GetDlgItem(hwnd, kPreviewCloseId), 70, 180));
    Place(hwnd, kPreviewSummaryId, l.summary);
    Place(hwnd, kPreviewListId, l.list);
    Place(hwnd, kPreviewHelpId, l.help);
    Place(hwnd, kPreviewRunId, l.run);
    Place(hwnd, kPreviewRefreshId, l.refresh);
    Place(hwnd, kPreviewCloseId, l.close);
    FitPreviewListColumns(GetDlgItem(hwnd, kPreviewListId));
}

void UpdateRunButton(HWND hwnd, const FolderPreviewState& state) {
    // While a newer request is under way, state.rules already holds its rules but result is still
    // the previous one. The busy test keeps Run disabled for that time, so old items are not run
    // with new rules.
    const bool ready = !IsPreviewBusy(state.worker) && state.resultsShown > 0;
    EnableWindow(GetDlgItem(hwnd, kPreviewRunId), ready && !state.started && !state.result.items.empty());
}

// Looks at the folder again with the model's rules of this moment.
void Refresh(HWND hwnd, FolderPreviewState& state) {
    // The folder is looked up by key, since its index may have changed after the window opened. If
    // it has left the model, the last copy of the folder stays and the request goes out with no
    // rules.
    const FolderKey key = MakeFolderKey(state.folder.path);
    state.rules.clear();
    for (const FolderEntry& folder : GetRuleStore().folders) {
        if (MakeFolderKey(folder.path) != key)
            continue;
        state.folder = folder;
        if (const std::vector<Rule>* rules = FindFolderRules(folder.path))
            state.rules = *rules;
        break;
    }
    PreviewRequest request;
    request.folder = state.folder.path;
    request.recursive = state.folder.recursive;
    request.rules = state.rules;
    // Makes Run possible again for the coming result. The request goes out before UpdateRunButton,
    // which asks whether the worker is busy.
    state.started = false;
    RequestPreview(state.worker, std::move(request));
    SetWindowTextW(hwnd, TranslateWith(L"preview.folder.title", {{L"folder", state.folder.path}}).c_str());
    SetDlgItemTextW(hwnd, kPreviewSummaryId, Translate(L"preview.working").c_str());
    UpdateRunButton(hwnd, state);
}

void ShowResult(HWND hwnd, FolderPreviewState& state) {
    PreviewResult result;
    // With no result to take, the list, the summary and the count stay as they were.
    if (!TakePreviewResult(state.worker, result))
        return;
    ++state.resultsShown;
    // The rows and the summary are built from result before it is moved into the state; after the
    // move it has nothing dependable left to read.
    SetPreviewListRows(GetDlgItem(hwnd, kPreviewListId),
                       BuildFolderPreviewRows(result, state.rules, state.folder.path));
    SetDlgItemTextW(hwnd, kPreviewSummaryId, PreviewSummaryText(result, false, false).c_str());
    state.result = std::move(result);
    UpdateRunButton(hwnd, state);
}

void RunListed(HWND hwnd, FolderPreviewState& state) {
    if (state.started || state.result.items.empty())
        return;
    std::vector<ListedFile> files;
    files.reserve(state.result.items.size());
    // Each file takes along the rule number it was listed under, which goes to the scan together
    // with state.rules.
    for (const PreviewItem& item : state.result.items)
        files.push_back(ListedFile{item.path, size_t(item.rule)});
    if (!StartListedFilesScan(state.folder.path, state.rules, files))
        return;  // refused: the status bar says why
    // Set after the scan has accepted the list, so a refused run leaves the button enabled for
    // another try. Once set, it blocks a second run of the same list until Refresh clears it.
    state.started = true;
    const std::wstring summary =
        PreviewSummaryText(state.result, false, false) + L"\n" + Translate(L"preview.folder.started");
    SetDlgItemTextW(hwnd, kPreviewSummaryId, summary.c_str());
    UpdateRunButton(hwnd, state);
}

HFONT MessageFont() {
    NONCLIENTMETRICSW metrics{};
    // The system call needs the structure's size filled in beforehand. If the call fails, the null
    // font makes the controls keep their default.
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    return nullptr;
}

bool OnCreate(HWND hwnd) {
    auto state = std::make_unique<FolderPreviewState>();
    state->font = MessageFont();
    HFONT font = state->font;
    // Creation order is also the order that dialog keyboard navigation follows. The help button
    // has no WS_TABSTOP, so Tab passes it by.
    Child(hwnd, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, kPreviewSummaryId, font);
    CreatePreviewList(hwnd, kPreviewListId, font);
    HWND help = Child(hwnd, WC_BUTTONW, L"?", BS_PUSHBUTTON, kPreviewHelpId, font);
    HWND run = Child(hwnd, WC_BUTTONW, Translate(L"preview.folder.run"),
                     WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, kPreviewRunId, font);
    HWND refresh = Child(hwnd, WC_BUTTONW, Translate(L"preview.folder.refresh"), WS_TABSTOP | BS_PUSHBUTTON,
                         kPreviewRefreshId, font);
    Child(hwnd, WC_BUTTONW, Translate(L"preview.close"), WS_TABSTOP | BS_PUSHBUTTON, kPreviewCloseId, font);
    CreatePreviewTooltip(
        hwnd, {{help, L"tip.help.preview"}, {run, L"tip.preview.run"}, {refresh, L"tip.preview.refresh"}});
    state->worker = StartPreviewWorker(hwnd);
    // From here the window owns the state. Until this line the unique_ptr does, and it would free
    // the state on an early exit.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.release()));
    Layout(hwnd);
    return true;
}

void OnDestroy(HWND hwnd) {
    FolderPreviewState* state = State(hwnd);
    if (state) {
        StopPreviewWorker(state->worker);  // nothing is posted to this window afterwards
        if (state->font)
            DeleteObject(state->font);
    }
    // Cleared before the delete, because messages still arrive after WM_DESTROY and must find null
    // rather than a freed state.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete state;
    if (gWindow == hwnd)
        gWindow = nullptr;
}

LRESULT CALLBACK FolderPreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(hwnd) ? 0 : -1;
        case WM_SIZE:
            Layout(hwnd);
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = 420;
            info->ptMinTrackSize.y = 260;
            return 0;
        }
        case MSG_PREVIEW_READY:
            if (FolderPreviewState* state = State(hwnd))
                ShowResult(hwnd, *state);
            return 0;
        case WM_NOTIFY: {
            LRESULT answer = 0;
            // Some list notifications are answered through the window procedure's return value, so
            // the answer is passed back as it is.
            if (OnPreviewListNotify(reinterpret_cast<NMHDR*>(lParam), answer))
                return answer;
            break;
        }
        case WM_COMMAND: {
            FolderPreviewState* state = State(hwnd);
            if (!state || HIWORD(wParam) != BN_CLICKED)
                break;
            switch (LOWORD(wParam)) {
                case kPreviewRunId:
                    RunListed(hwnd, *state);
                    return 0;
                case kPreviewRefreshId:
                    Refresh(hwnd, *state);
                    return 0;
                case kPreviewHelpId:
                    ShowTranslatedMessage(hwnd, L"help.preview.folder.message", L"help.title",
                                          MB_OK | MB_ICONINFORMATION);
                    return 0;
                case kPreviewCloseId:
                    // Runs OnDestroy before it returns, so state is already freed and must not be
                    // used after this call.
                    DestroyWindow(hwnd);
                    return 0;
                default:
                    break;
            }
            break;
        }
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

bool FolderPreviewAvailable(int selectedFolder) {
    const RuleStore& store = GetRuleStore();
    // Checked before the cast, which would turn a negative index into a huge one.
    if (!IsValidIndex(selectedFolder, int(store.folders.size())))
        return false;
    const std::vector<Rule>* rules = FindFolderRules(store.folders[size_t(selectedFolder)].path);
    return rules && !rules->empty();
}

HWND OpenFolderPreview(HWND mainWindow, int folderIndex) {
    const RuleStore& store = GetRuleStore();
    if (!IsValidIndex(folderIndex, int(store.folders.size())))
        return nullptr;
    if (!gWindow || !IsWindow(gWindow)) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        if (!RegisterOwnedWindowClass(instance, kFolderPreviewClassName, FolderPreviewProc, COLOR_BTNFACE))
            return nullptr;
        OwnedWindowSpec request;
        request.className = kFolderPreviewClassName;
        request.title =
            TranslateWith(L"preview.folder.title", {{L"folder", store.folders[size_t(folderIndex)].path}});
        request.width = kWindowWidth;
        request.height = kWindowHeight;
        request.style = WS_OVERLAPPEDWINDOW;
        request.exStyle = 0;
        request.disableOwner = false;  // a view: the Rules tab stays in use beside it
        // WM_CREATE is handled inside this call, so on success the state already exists for the
        // lines below.
        gWindow = OpenOwnedWindow(mainWindow, request);
        if (!gWindow)
            return nullptr;
    } else {
        SetForegroundWindow(gWindow);
    }
    // Both a new and a reused window pass through here. The folder must be set first, because
    // Refresh finds its rules by the path in the state; for a new window this is its first
    // request.
    if (FolderPreviewState* state = State(gWindow)) {
        state->folder = store.folders[size_t(folderIndex)];
        Refresh(gWindow, *state);
    }
    return gWindow;
}

HWND GetFolderPreviewWindow() {
    return gWindow && IsWindow(gWindow) ? gWindow : nullptr;
}

// Without an open window the view keeps its defaults. The summary is read from the control and cut
// at 1023 characters, while the result is a copy of the last one taken.
PreviewWindowView GetFolderPreviewView() {
    PreviewWindowView view;
    HWND window = GetFolderPreviewWindow();
    FolderPreviewState* state = window ? State(window) : nullptr;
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

bool OnFolderListContextMenu(HWND mainWindow, HWND from, LPARAM screenPoint) {
    HWND list = GetFolderListWindow();
    if (!list || from != list)
        return false;
    // The coordinates are read as signed, since a monitor left of or above the primary one has
    // negative positions.
    POINT at{GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint)};
    if (screenPoint == LPARAM(-1)) {
        // From the keyboard: below the selected row, or the list's corner.
        RECT row{};
        // LVM_GETITEMRECT takes the wanted part of the row from the rectangle's left field, so it
        // must be set before the message is sent.
        row.left = LVIR_BOUNDS;
        const int selected = SelectedFolderIndex();
        if (selected >= 0 &&
            SendMessageW(list, LVM_GETITEMRECT, WPARAM(selected), reinterpret_cast<LPARAM>(&row)))
            at = POINT{row.left + 20, row.bottom};
        else
            at = POINT{0, 0};
        ClientToScreen(list, &at);
    } else {
        LVHITTESTINFO hit{};
        hit.pt = at;
        ScreenToClient(list, &hit.pt);
        const int row = int(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // A right click on another row selects it first, so that the menu acts on the row under
        // the pointer; a click on empty space keeps the selection. The run buttons are refreshed
        // here because canRun below reads the enabled state of one of them.
        if (row >= 0 && row != SelectedFolderIndex()) {
            SelectFolderRow(row);
            RefreshFolderSelection();
            RefreshRunButtons();
        }
    }
    HMENU menu = CreatePopupMenu();
    // The message was the folder list's even though no menu can be shown, so it still counts as
    // handled.
    if (!menu)
        return true;
    HWND runButton = GetDlgItem(mainWindow, ID_RUN_FOLDER_RULES);
    const bool canRun = !IsScanRunning() && runButton && IsWindowEnabled(runButton);
    AppendMenuW(menu, MF_STRING | (FolderPreviewAvailable(SelectedFolderIndex()) ? 0 : MF_GRAYED),
                ID_PREVIEW_FOLDER, Translate(L"menu.folder.preview").c_str());
    AppendMenuW(menu, MF_STRING | (canRun ? 0 : MF_GRAYED), ID_RUN_FOLDER_RULES,
                Translate(L"menu.folder.run_all").c_str());
    // TPM_RETURNCMD gives back the chosen id instead of sending a command, and 0 when the menu is
    // dismissed. That lets the menu be destroyed before the command runs.
    const int chosen = int(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0,
                                          mainWindow, nullptr));
    DestroyMenu(menu);
    // Built like a button's own click, with BN_CLICKED in the high word and the control's handle
    // in lParam, so the main window needs no separate path for the menu.
    if (chosen != 0)
        SendMessageW(mainWindow, WM_COMMAND, MAKEWPARAM(chosen, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(mainWindow, chosen)));
    return true;
}

/*
 * Lets the user edit the named extension lists in a window of its own. Opening it copies the
 * working list into a single global record, and the window procedure passes button clicks and list
 * selections to handlers that change this copy and redraw the controls from it. The same input
 * check serves a single entry while it is typed and the complete list at the end. Destroying the
 * window resets the record, so unsaved changes vanish and the next opening starts afresh. The
 * record has no lock, so the dialog belongs to one thread.
 */
#include "ui/CategoriesDialog.h"

#include <mutex>

#include "core/PathHelpers.h"
#include "base/AppMessages.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "ui/MainWindow.h"
#include "ui/OwnedWindow.h"
#include "ui/TranslatedMessage.h"

// How the dialog works: it is a plain window (not a dialog template) whose state lives in one
// record while it exists. Outside input mode the list is live and both fields only show the
// selected entry; "+" and Edit open input mode, which locks the list and swaps the three list
// buttons for an input OK and Cancel. Every change goes to the pending copy; OK validates the whole
// copy once more and only then replaces the working list.
//
// Keyboard: the message loop runs IsDialogMessageW on the dialog, so Tab moves between the
// controls, Enter presses the input OK while typing and OK otherwise (DM_GETDEFID), and Escape
// cancels the input first and the dialog after.

namespace {

// The handles are not owned here: the children go with the window, and OnDestroy then resets the
// record as a whole.
struct DialogState {
    HWND window = nullptr;
    HWND owner = nullptr;
    HWND list = nullptr;
    HWND name = nullptr;
    HWND extensions = nullptr;
    HWND add = nullptr;
    HWND remove = nullptr;
    HWND edit = nullptr;
    HWND inputOk = nullptr;
    HWND inputCancel = nullptr;
    // Entry i is row i of the list box, so a change here must be followed by FillList.
    std::vector<ExtensionCategory> pending;
    bool editing = false;
    // Has a meaning only while editing is true; it tells a new entry from a changed one.
    bool adding = false;
    // The entry being changed, or -1 while adding and outside input mode.
    int editIndex = -1;
    // The row to select again when the input is cancelled.
    int lastSelection = -1;
    HWND focus = nullptr;  // the control that has the focus, kept while the dialog is inactive
};

// A null window means that no dialog exists. That is also how OpenCategoriesDialog knows it may
// open one.
DialogState gDialog;

HWND Child(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, int id, int x, int y,
           int w, int h, HFONT font, DWORD exStyle = 0) {
    HWND control =
        CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (control && font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void BuildControls(HWND hwnd) {
    // The dialog borrows the tab control's font so that both windows look alike; the stock font
    // stands in when there is none.
    HWND tab = GetTabControlWindow();
    HFONT font = tab ? reinterpret_cast<HFONT>(SendMessageW(tab, WM_GETFONT, 0, 0)) : nullptr;
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    DialogState& d = gDialog;
    const DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    // LBS_NOTIFY is needed for LBN_SELCHANGE to arrive. LBS_SORT must stay out, because sorted
    // rows would no longer match the indexes of pending.
    d.list =
        Child(hwnd, L"LISTBOX", L"", WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
              ID_CATS_LIST, 10, 10, 760, 220, font);
    Child(hwnd, L"STATIC", Translate(L"dlg.extcats.name"), SS_LEFT, ID_CATS_NAME_LABEL, 10, 242, 160, 20,
          font);
    d.name = Child(hwnd, L"EDIT", L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, ID_CATS_NAME, 180, 240, 300,
                   22, font);
    d.add = Child(hwnd, L"BUTTON", L"+", button, ID_CATS_ADD, 500, 240, 30, 24, font);
    d.remove = Child(hwnd, L"BUTTON", L"-", button, ID_CATS_REMOVE, 535, 240, 30, 24, font);
    d.edit =
        Child(hwnd, L"BUTTON", Translate(L"dlg.extcats.edit"), button, ID_CATS_EDIT, 570, 240, 70, 24, font);
    // The input buttons lie on the same strip as the three list buttons, from x = 500 to 640.
    // UpdateButtonStates shows one group at a time.
    d.inputOk =
        Child(hwnd, L"BUTTON", Translate(L"dlg.common.ok"), button, ID_CATS_INPUT_OK, 500, 240, 60, 24, font);
    d.inputCancel = Child(hwnd, L"BUTTON", Translate(L"dlg.common.cancel"), button, ID_CATS_INPUT_CANCEL, 565,
                          240, 75, 24, font);
    Child(hwnd, L"STATIC", Translate(L"dlg.extcats.extensions"), SS_LEFT, ID_CATS_EXTENSIONS_LABEL, 10, 268,
          160, 34, font);
    d.extensions = Child(hwnd, L"EDIT", L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, ID_CATS_EXTENSIONS, 180,
                         270, 590, 22, font);
    Child(hwnd, L"BUTTON", Translate(L"dlg.common.ok"), button, ID_CATS_OK, 620, 310, 70, 26, font);
    Child(hwnd, L"BUTTON", Translate(L"dlg.common.cancel"), button, ID_CATS_CANCEL, 700, 310, 70, 26, font);
}

// LB_GETCURSEL answers LB_ERR, which is -1, when nothing is selected, so both cases give the same
// result.
int Selection() {
    return gDialog.list ? int(SendMessageW(gDialog.list, LB_GETCURSEL, 0, 0)) : -1;
}

bool IsValidIndex(int index) {
    return index >= 0 && index < int(gDialog.pending.size());
}

void FillList() {
    DialogState& d = gDialog;
    if (!d.list)
        return;
    // This also drops the selection, so callers go on to LeaveInputMode, which selects a row
    // again. The list box copies each string, so the temporary texts may go at once.
    SendMessageW(d.list, LB_RESETCONTENT, 0, 0);
    for (const ExtensionCategory& category : d.pending)
        SendMessageW(d.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CategoryListEntry(category).c_str()));
}

void SetFieldsReadOnly(bool readOnly) {
    for (HWND field : {gDialog.name, gDialog.extensions})
        if (field) {
            // The message flips ES_READONLY, which OnCtlColor looks at to choose the background.
            // The repaint makes the new colour visible.
            SendMessageW(field, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
            InvalidateRect(field, nullptr, TRUE);
        }
}

void ShowSelection() {
    const int selected = Selection();
    // Without a valid selection both fields are emptied, so they do not keep the text of a removed
    // entry.
    const bool valid = IsValidIndex(selected);
    SetWindowTextW(gDialog.name, valid ? gDialog.pending[size_t(selected)].name.c_str() : L"");
    SetWindowTextW(gDialog.extensions, valid ? gDialog.pending[size_t(selected)].extensions.c_str() : L"");
}

void Show(HWND control, bool visible, bool enabled) {
    if (!control)
        return;
    ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
    EnableWindow(control, enabled);
}

// Focus moves through here so that the dialog can give it back when it is activated again (after a
// validation box, or another program): a plain window would otherwise take the focus itself.
void FocusControl(HWND control) {
    gDialog.focus = control;
    if (control)
        SetFocus(control);
}

void UpdateButtonStates() {
    const DialogState& d = gDialog;
    // Reads the editing flag and the current selection, so both must be up to date before this is
    // called.
    if (d.editing) {
        for (HWND button : {d.add, d.remove, d.edit})
            Show(button, false, false);
        Show(d.inputOk, true, true);
        Show(d.inputCancel, true, true);
        if (d.list)
            EnableWindow(d.list, FALSE);
        return;
    }
    // Remove and Edit need an entry to work on; "+" does not.
    const bool selected = IsValidIndex(Selection());
    Show(d.add, true, true);
    Show(d.remove, true, selected);
    Show(d.edit, true, selected);
    Show(d.inputOk, false, false);
    Show(d.inputCancel, false, false);
    if (d.list)
        EnableWindow(d.list, TRUE);
}

// Puts the dialog into its resting state with the given row selected, or none for an invalid
// index. It serves not only the end of an input but also the first display and the state after a
// removal.
void LeaveInputMode(int index) {
    DialogState& d = gDialog;
    d.editing = false;
    d.adding = false;
    d.editIndex = -1;
    if (d.list) {
        EnableWindow(d.list, TRUE);
        // LB_SETCURSEL sends no LBN_SELCHANGE, so the fields and buttons are refreshed by hand
        // below, after the selection is in place.
        SendMessageW(d.list, LB_SETCURSEL, IsValidIndex(index) ? WPARAM(index) : WPARAM(-1), 0);
    }
    SetFieldsReadOnly(true);
    ShowSelection();
    UpdateButtonStates();
}

void EnterInputMode(bool adding) {
    DialogState& d = gDialog;
    d.editing = true;
    d.adding = adding;
    // For an edit the fields already show the selected entry, so only adding has to clear them.
    if (adding) {
        SetWindowTextW(d.name, L"");
        SetWindowTextW(d.extensions, L"");
    }
    SetFieldsReadOnly(false);
    if (d.list)
        EnableWindow(d.list, FALSE);
    UpdateButtonStates();
    // Comes last because the button that was clicked is hidden by now and the focus needs a new
    // place.
    FocusControl(d.name);
}

std::wstring FieldText(HWND field, int maxChars) {
    // GetWindowTextW counts the terminator, so a limit of 254 needs a buffer of 255. Longer text
    // is cut at the limit.
    std::wstring text(size_t(maxChars) + 1, L'\0');
    const int length = field ? GetWindowTextW(field, text.data(), maxChars + 1) : 0;
    text.resize(size_t(length > 0 ? length : 0));
    return text;
}

void ShowProblem(CategoryProblem problem) {
    ShowTranslatedMessage(gDialog.window, CategoryProblemKey(problem), L"dlg.extcats.validation.title",
                          MB_OK | MB_ICONWARNING);
}

void OnInputOk() {
    DialogState& d = gDialog;
    // Names are stored trimmed, so "  Images " becomes "Images" before it is checked and kept.
    const std::wstring name = TrimWhitespace(FieldText(d.name, 254));
    const std::wstring extensions = TrimWhitespace(FieldText(d.extensions, 1022));
    // An edited entry is left out of the duplicate check, otherwise it could not keep its own
    // name. A new one is compared with all entries.
    const CategoryProblem problem =
        CheckCategoryInput(d.pending, name, extensions, d.adding ? -1 : d.editIndex);
    // The dialog stays in input mode with the typed text untouched, and the focus goes to the
    // field that caused the message.
    if (problem != CategoryProblem::None) {
        ShowProblem(problem);
        FocusControl(problem == CategoryProblem::ExtensionsInvalid ? d.extensions : d.name);
        return;
    }
    int index = -1;
    if (d.adding) {
        d.pending.push_back({name, extensions});
        index = int(d.pending.size()) - 1;
    } else if (IsValidIndex(d.editIndex)) {
        d.pending[size_t(d.editIndex)] = {name, extensions};
        index = d.editIndex;
    }
    FillList();
    // Selects the new or changed entry, which also shows its stored, trimmed form in the fields.
    LeaveInputMode(index);
}

void OnRemove() {
    DialogState& d = gDialog;
    const int selected = Selection();
    if (!IsValidIndex(selected))
        return;
    // With three entries, removing row 2 selects row 1, and removing row 0 leaves 0 selected.
    // Removing the only entry gives -1, so nothing is selected.
    d.pending.erase(d.pending.begin() + selected);
    FillList();
    // The same place, or the new last entry when the last one went.
    LeaveInputMode(selected < int(d.pending.size()) ? selected : int(d.pending.size()) - 1);
}

void CloseDialog() {
    // Copied to a local because DestroyWindow runs OnDestroy, which resets gDialog. A second call
    // finds null and does nothing.
    HWND window = gDialog.window;
    if (!window)
        return;
    ReleaseOwnedWindow(window);
    DestroyWindow(window);
}

void OnOk() {
    DialogState& d = gDialog;
    int failed = -1;
    // An empty list is refused here too, so removing every entry cannot be confirmed with OK.
    const CategoryProblem problem = CheckCategoryList(d.pending, failed);
    if (problem != CategoryProblem::None) {
        ShowProblem(problem);
        return;
    }
    {
        // The lock covers just the replacement of the list and is released before the settings are
        // saved.
        std::lock_guard<std::mutex> lock(SettingsLock());
        SetWorkingCategories(d.pending);
    }
    SaveSettings();
    WriteLog(L"Extension categories updated: count=" + std::to_wstring(d.pending.size()), LogLevel::Detailed);
    // Has to be last: d refers to gDialog, which is reset during this call, so the count in the
    // log must be read before it.
    CloseDialog();
}

void OnCommand(int id, int code) {
    DialogState& d = gDialog;
    switch (id) {
        case ID_CATS_LIST:
            // The editing tests here repeat what the disabled controls already enforce, so a
            // command sent by other means cannot change the selection or the entries during an
            // input.
            if (code == LBN_SELCHANGE && !d.editing) {
                ShowSelection();
                UpdateButtonStates();
            }
            return;
        case ID_CATS_ADD:
            if (code == BN_CLICKED && !d.editing) {
                d.lastSelection = Selection();
                d.editIndex = -1;
                EnterInputMode(true);
            }
            return;
        case ID_CATS_REMOVE:
            if (code == BN_CLICKED && !d.editing)
                OnRemove();
            return;
        case ID_CATS_EDIT:
            if (code == BN_CLICKED && !d.editing && IsValidIndex(Selection())) {
                // Both are set to the same row: one says which entry to replace, the other where
                // to return on cancel.
                d.lastSelection = d.editIndex = Selection();
                EnterInputMode(false);
            }
            return;
        case ID_CATS_INPUT_OK:
            if (code == BN_CLICKED && d.editing)
                OnInputOk();
            return;
        case ID_CATS_INPUT_CANCEL:
            if (code == BN_CLICKED && d.editing)
                LeaveInputMode(d.lastSelection);
            return;
        case ID_CATS_OK:
            if (code == BN_CLICKED)
                OnOk();
            return;
        case ID_CATS_CANCEL:
            if (code == BN_CLICKED)
                CloseDialog();
            return;
        // Carries no notification code to test. Unlike the Cancel button, which closes the dialog
        // even during an input, it first leaves the input mode.
        case IDCANCEL:  // Escape
            if (d.editing)
                LeaveInputMode(d.lastSelection);
            else
                CloseDialog();
            return;
        default:
            return;
    }
}

bool IsEditable(HWND field) {
    return field && (GetWindowLongW(field, GWL_STYLE) & ES_READONLY) == 0;
}

// Windows fills the control's background with the returned brush. Stock and system colour brushes
// are used, so nothing has to be deleted.
LRESULT OnCtlColor(UINT message, HDC dc, HWND control) {
    const DialogState& d = gDialog;
    // An edit control reports WM_CTLCOLOREDIT only while it is enabled and writable, so white
    // marks the fields that can be typed into.
    if (message == WM_CTLCOLORLISTBOX || (message == WM_CTLCOLOREDIT && IsEditable(control))) {
        SetBkColor(dc, RGB(255, 255, 255));
        SetTextColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    if (control == d.name || control == d.extensions) {
        // Read-only fields report as static: drawn in the button face, like the dialog.
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void OnDestroy(HWND hwnd) {
    OwnedWindowDestroyed(hwnd);
    // Read before the reset below wipes it.
    HWND owner = gDialog.owner;
    gDialog = DialogState{};
    // The main window refreshes its buttons (there is no pending rule edit from here).
    if (owner && IsWindow(owner))
        PostMessageW(owner, MSG_RULE_EDITOR_CLOSED, 0, 0);
}

LRESULT CALLBACK CategoriesDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // Set before anything else because other messages are compared with it, and the list
            // can be filled only after the copy and the controls exist.
            gDialog.window = hwnd;
            gDialog.owner = GetWindow(hwnd, GW_OWNER);
            gDialog.pending = GetWorkingCategories();
            BuildControls(hwnd);
            FillList();
            LeaveInputMode(-1);
            return 0;
        case WM_COMMAND:
            if (hwnd == gDialog.window)
                OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_ACTIVATE:
            if (hwnd != gDialog.window)
                break;
            // The focus is remembered while it is still inside the dialog. A control that was
            // disabled or destroyed since then is not given it back.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focused = GetFocus();
                if (focused && IsChild(hwnd, focused))
                    gDialog.focus = focused;
            } else if (gDialog.focus && IsWindow(gDialog.focus) && IsWindowEnabled(gDialog.focus)) {
                SetFocus(gDialog.focus);
                // Returning here keeps DefWindowProcW from moving the focus to the dialog window
                // itself.
                return 0;
            }
            break;
        // Enter asks for this id, so the answer has to follow the mode; DC_HASDEFID marks it as
        // valid.
        case DM_GETDEFID:
            return MAKELRESULT(gDialog.editing ? ID_CATS_INPUT_OK : ID_CATS_OK, DC_HASDEFID);
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            return OnCtlColor(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CLOSE:
            CloseDialog();
            return 0;
        case WM_DESTROY:
            if (hwnd == gDialog.window)
                OnDestroy(hwnd);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

const wchar_t* CategoryProblemKey(CategoryProblem problem) {
    switch (problem) {
        case CategoryProblem::NameEmpty:
            return L"dlg.extcats.validation.name_empty";
        case CategoryProblem::NameHasEquals:
            return L"dlg.extcats.validation.name_equals";
        case CategoryProblem::NameDuplicate:
            return L"dlg.extcats.validation.name_duplicate";
        case CategoryProblem::ExtensionsInvalid:
            return L"dlg.extcats.validation.extensions_invalid";
        case CategoryProblem::None:
            break;
    }
    // There is no text for None, so callers test for it before they show a message.
    return nullptr;
}

// Reports the first problem in a fixed order: empty name, equals sign, duplicate, extensions. The
// name is expected to be trimmed already. An exceptIndex of -1 matches no entry, so every one is
// compared.
CategoryProblem CheckCategoryInput(const std::vector<ExtensionCategory>& pending, const std::wstring& name,
                                   const std::wstring& extensions, int exceptIndex) {
    if (name.empty())
        return CategoryProblem::NameEmpty;
    if (name.find(L'=') != std::wstring::npos)
        return CategoryProblem::NameHasEquals;
    // Names that differ only in ASCII case count as equal: "Images" collides with "images".
    const std::wstring folded = LowerAscii(name);
    for (size_t i = 0; i < pending.size(); ++i)
        if (int(i) != exceptIndex && LowerAscii(TrimWhitespace(pending[i].name)) == folded)
            return CategoryProblem::NameDuplicate;
    if (!IsValidExtensionList(extensions))
        return CategoryProblem::ExtensionsInvalid;
    return CategoryProblem::None;
}

CategoryProblem CheckCategoryList(const std::vector<ExtensionCategory>& pending, int& failedIndex) {
    // Stays -1 when the list is good and also when it is empty, since no single entry is to blame
    // then.
    failedIndex = -1;
    if (pending.empty())
        return CategoryProblem::ExtensionsInvalid;
    for (size_t i = 0; i < pending.size(); ++i) {
        // Each entry against the ones before it only: the first of two equal names is fine.
        const std::vector<ExtensionCategory> earlier(pending.begin(), pending.begin() + std::ptrdiff_t(i));
        // For the names "A", "B", "a" the third is reported with index 2, because "A" is among the
        // entries before it.
        const CategoryProblem problem =
            CheckCategoryInput(earlier, TrimWhitespace(pending[i].name), pending[i].extensions, -1);
        if (problem != CategoryProblem::None) {
            failedIndex = int(i);
            return problem;
        }
    }
    return CategoryProblem::None;
}

std::wstring CategoryListEntry(const ExtensionCategory& category) {
    return category.name + L" = " + category.extensions;
}

bool RegisterCategoriesDialogClass(HINSTANCE instance) {
    return RegisterOwnedWindowClass(instance, kCategoriesDialogClassName, CategoriesDialogProc, COLOR_BTNFACE);
}

HWND GetCategoriesDialogWindow() {
    return gDialog.window && IsWindow(gDialog.window) ? gDialog.window : nullptr;
}

HWND GetCategoriesDialogFocus() {
    if (!GetCategoriesDialogWindow())
        return nullptr;
    // While another program is active GetFocus finds nothing in the dialog, and the remembered
    // control is returned instead.
    HWND focused = GetFocus();
    if (focused && IsChild(gDialog.window, focused))
        return focused;
    return gDialog.focus;
}

std::vector<ExtensionCategory> GetPendingCategories() {
    // Returns a copy, so the caller cannot change the dialog's entries. An empty result can mean
    // no dialog or no entries.
    return GetCategoriesDialogWindow() ? gDialog.pending : std::vector<ExtensionCategory>{};
}

HWND OpenCategoriesDialog(HWND mainWindow) {
    if (GetCategoriesDialogWindow())
        return nullptr;
    RegisterCategoriesDialogClass(GetModuleHandleW(nullptr));
    OwnedWindowSpec request;
    request.className = kCategoriesDialogClassName;
    request.title = Translate(L"dlg.extcats.title");
    request.width = kCategoriesDialogWidth;
    request.height = kCategoriesDialogHeight;
    request.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    request.exStyle = 0;
    // WM_CREATE runs inside this call, so the record and the controls are complete when it
    // returns.
    HWND dialog = OpenOwnedWindow(mainWindow, request);
    if (!dialog)
        return nullptr;
    SetFocus(dialog);
    UpdateWindow(dialog);
    return dialog;
}

/*
 * Gives controls and windows keyboard behaviour in two ways: filters that look at a message before
 * it is dispatched, and window procedures that replace a control's own. An installed procedure
 * finds the one it replaced through a window property, handles its few messages and passes on the
 * rest. On the control's last message it restores the old procedure and removes the property,
 * after that message has been passed on.
 */
#include "ui/KeyboardProcs.h"

#include <string>

#include "core/RuleModel.h"

namespace {

const wchar_t kPreviousProcProperty[] = L"Sortwell.PreviousProc";

// The high bit says the key is down. GetKeyState goes by the messages already taken from the
// queue, so it fits the key message being handled.
bool CtrlHeld() {
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

WNDPROC PreviousProc(HWND hwnd) {
    return (WNDPROC)GetPropW(hwnd, kPreviousProcProperty);
}

LRESULT CallPrevious(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = PreviousProc(hwnd);
    // Without the property the default procedure answers. This covers a message that arrives in
    // Install after the procedure is swapped but before the property is set.
    if (previous == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // CallWindowProcW is required because the stored value may be a handle for a Unicode/ANSI
    // conversion, not a callable address.
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

bool Install(HWND hwnd, WNDPROC proc) {
    if (hwnd == nullptr || !IsWindow(hwnd))
        return false;
    WNDPROC previous = (WNDPROC)SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)proc);
    if (previous == nullptr)
        return false;
    // One property name serves all the procedures here, so a control can carry just one of them,
    // installed once.
    SetPropW(hwnd, kPreviousProcProperty, (HANDLE)previous);
    return true;
}

// The previous procedure must be put back before the control goes away, or a late message
// would call into a dangling property.
bool HandleDestroy(HWND hwnd, UINT message) {
    // WM_NCDESTROY is the last message a window gets. Callers pass it on before calling this,
    // because afterwards CallPrevious could no longer find the previous procedure.
    if (message != WM_NCDESTROY)
        return false;
    WNDPROC previous = PreviousProc(hwnd);
    if (previous != nullptr)
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)previous);
    RemovePropW(hwnd, kPreviousProcProperty);
    return true;
}

bool IsCtrlA(UINT message, WPARAM wParam) {
    return message == WM_KEYDOWN && wParam == 'A' && CtrlHeld();
}

}  // namespace

bool IsSelectAllTarget(const wchar_t* className) {
    if (className == nullptr)
        return false;
    const std::wstring name = LowerAscii(className);
    // "Edit" must match in full, while a rich edit needs just the prefix, since its class name
    // carries a version, as in RichEdit20W.
    return name == L"edit" || name.rfind(L"richedit", 0) == 0;
}

bool HandleSelectAllKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != 'A' || msg.hwnd == nullptr)
        return false;
    // AltGr is reported as Ctrl plus Alt, so refusing Alt leaves characters typed with AltGr+A to
    // the control.
    if (!CtrlHeld() || (GetKeyState(VK_MENU) & 0x8000) != 0)
        return false;
    // A longer class name is cut to fit, which does no harm: the prefix test needs the first eight
    // characters.
    wchar_t className[32] = {};
    if (GetClassNameW(msg.hwnd, className, 32) == 0 || !IsSelectAllTarget(className))
        return false;
    SendMessageW(msg.hwnd, EM_SETSEL, 0, -1);
    return true;
}

bool HandleTabNavigation(HWND window, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB || window == nullptr || msg.hwnd == nullptr)
        return false;
    if ((GetKeyState(VK_CONTROL) & 0x8000) != 0 || (GetKeyState(VK_MENU) & 0x8000) != 0)
        return false;
    if (msg.hwnd != window && !IsChild(window, msg.hwnd))
        return false;
    HWND focus = GetFocus();
    // Focus in some other window is left alone; no focus at all is accepted.
    if (focus != nullptr && focus != window && !IsChild(window, focus))
        return false;
    const bool backwards = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    // With a null start, GetNextDlgTabItem begins from the end of the tab order, so Tab reaches
    // the first stop and Shift+Tab the last.
    HWND from = (focus == nullptr || focus == window) ? nullptr : focus;
    HWND next = GetNextDlgTabItem(window, from, backwards ? TRUE : FALSE);
    if (next == nullptr || next == from)
        return true;  // nothing else to go to; the Tab is still not typed into the control
    SetFocus(next);
    // As in a dialog, an edit field reached by Tab has its text selected.
    if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0)
        SendMessageW(next, EM_SETSEL, 0, -1);
    return true;
}

HWND FocusTargetOnActivate(HWND window, HWND remembered, HWND fallback) {
    auto usable = [window](HWND control) {
        // A remembered handle may be destroyed or reused for another window, hence IsWindow and
        // IsChild. IsWindowVisible also looks at the parents, so a control on a hidden page is
        // refused.
        return control != nullptr && IsWindow(control) && IsChild(window, control) && IsWindowVisible(control) &&
               IsWindowEnabled(control);
    };
    if (usable(remembered))
        return remembered;
    if (usable(fallback))
        return fallback;
    return nullptr;
}

LRESULT CALLBACK SelectAllEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsCtrlA(message, wParam)) {
        // Returning without CallPrevious keeps the key press from the control's own handling.
        SendMessageW(hwnd, EM_SETSEL, 0, -1);
        return 0;
    }
    LRESULT result = CallPrevious(hwnd, message, wParam, lParam);
    HandleDestroy(hwnd, message);
    return result;
}

LRESULT CALLBACK DialogEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        bool backwards = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        HWND parent = GetParent(hwnd);
        HWND next = parent ? GetNextDlgTabItem(parent, hwnd, backwards ? TRUE : FALSE) : nullptr;
        if (next != nullptr)
            SetFocus(next);
        // The Tab is consumed even when there is no other control to go to.
        return 0;
    }
    if (message == WM_CHAR && wParam == L'\t')
        return 0;  // the tab was turned into a focus move above, never into text
    if (IsCtrlA(message, wParam)) {
        SendMessageW(hwnd, EM_SETSEL, 0, -1);
        return 0;
    }
    if (message == WM_GETDLGCODE) {
        LRESULT code = CallPrevious(hwnd, message, wParam, lParam);
        if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & ES_MULTILINE) != 0) {
            // Without this flag the dialog's own key handling treats Tab as navigation.
            code &= ~(LRESULT)DLGC_WANTTAB;
            // A multi-line edit asks for all keys; for a Tab that would still type it as text.
            const MSG* asked = (const MSG*)lParam;
            // For WM_GETDLGCODE lParam is the message being asked about, or null. Other keys, such
            // as Enter, keep the flag and still reach the multi-line edit.
            if (asked != nullptr && asked->message == WM_KEYDOWN && asked->wParam == VK_TAB)
                code &= ~(LRESULT)DLGC_WANTALLKEYS;
        }
        return code;
    }
    LRESULT result = CallPrevious(hwnd, message, wParam, lParam);
    HandleDestroy(hwnd, message);
    return result;
}

LRESULT CALLBACK ForwardCommandProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        HWND parent = GetParent(hwnd);
        // The parameters go on unchanged, so the parent sees the original control id and its
        // answer is returned. Without a parent the container's previous procedure gets the
        // message.
        if (parent != nullptr)
            return SendMessageW(parent, message, wParam, lParam);
    }
    LRESULT result = CallPrevious(hwnd, message, wParam, lParam);
    HandleDestroy(hwnd, message);
    return result;
}

LRESULT CALLBACK SelectOnFocusEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = CallPrevious(hwnd, message, wParam, lParam);
    // Selecting comes after the control's own handling, which could otherwise change the selection
    // again. A mouse drag therefore also ends with the whole text selected.
    if (message == WM_SETFOCUS || message == WM_LBUTTONUP)
        SendMessageW(hwnd, EM_SETSEL, 0, -1);
    HandleDestroy(hwnd, message);
    return result;
}

bool InstallSelectAllEditProc(HWND edit) {
    return Install(edit, SelectAllEditProc);
}
bool InstallDialogEditProc(HWND edit) {
    return Install(edit, DialogEditProc);
}
bool InstallForwardCommandProc(HWND container) {
    return Install(container, ForwardCommandProc);
}
bool InstallSelectOnFocusEditProc(HWND edit) {
    return Install(edit, SelectOnFocusEditProc);
}

/*
 * Shows an address with its QR picture in a small window and copies the address to the clipboard
 * on request. The opening function fills a heap record with the texts and passes it as the
 * creation parameter; the window keeps it from WM_NCCREATE on, builds its controls from it in
 * WM_CREATE and frees it in WM_DESTROY. A static handle limits this to one window at a time, so
 * opening it again only brings the existing one forward. The clipboard function does not depend on
 * the dialog and can be used with any owner window.
 */
#include "ui/AddressDialog.h"

#include <memory>

#include "core/Owners.h"
#include "base/DataPaths.h"
#include "ui/KeyboardProcs.h"
#include "base/Localization.h"
#include "ui/OwnedWindow.h"
#include "ui/Pictures.h"
#include "ui/ButtonFit.h"
#include "ui/TranslatedMessage.h"

namespace {

// Side of the QR frame and also the size the picture is scaled to, so the picture fills the frame.
constexpr int kQrSize = 300;

// The font and bitmaps are kept here because the controls are only lent their handles; they must
// not be released while the controls still draw with them.
struct AddressDialogState {
    std::wstring address;
    std::wstring qrPicture;
    UniqueFont addressFont;
    UniqueBitmap qrBitmap;
    UniqueBitmap copyBitmap;
    HWND edit = nullptr;
};

HWND gAddressDialog = nullptr;

AddressDialogState* StateOf(HWND hwnd) {
    return reinterpret_cast<AddressDialogState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Sets no font, unlike a dialog template would, so the caller sends WM_SETFONT to each control
// that shows text.
HWND Child(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int x, int y, int w, int h,
           int id, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void OnCreate(HWND hwnd, AddressDialogState* state) {
    // A stock object: it is never deleted, so it has no place in the state.
    HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HWND label = Child(hwnd, L"STATIC", Translate(L"tips.modal.address"), 0, 20, 20, 120, 20, -1);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont), FALSE);

    // The row runs from 20 to 712 (640 for the field, a gap of 8, 44 for the button), which puts
    // its middle at 366. The QR frame (216 + 150) and the OK button (326 + 40) are centred on the
    // same line, so moving one means moving the others.
    state->edit = Child(hwnd, L"EDIT", state->address, WS_TABSTOP | ES_READONLY | ES_CENTER | ES_AUTOHSCROLL,
                        20, 46, 640, 44, ID_ADDRESS_EDIT, WS_EX_CLIENTEDGE);
    state->addressFont.reset(CreateFontW(-18 * ScreenDpiY() / 72, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                         CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas"));
    SendMessageW(state->edit, WM_SETFONT, reinterpret_cast<WPARAM>(state->addressFont.get()), FALSE);
    // Installed before the SetFocus at the end, so that the first focus already passes through it.
    InstallSelectOnFocusEditProc(state->edit);

    // Loaded before the button is created, because the caption and the BS_BITMAP style depend on
    // whether there is a picture. Without one the button reads "Copy".
    state->copyBitmap = LoadScaledPng(FindResourceFile(L"src\\icons\\clipboard.png"), 20, 20);
    HWND copy = Child(hwnd, L"BUTTON", state->copyBitmap ? L"" : L"Copy",
                      WS_TABSTOP | BS_PUSHBUTTON | (state->copyBitmap ? BS_BITMAP : 0), 668, 46, 44, 44,
                      ID_ADDRESS_COPY);
    if (state->copyBitmap)
        SendMessageW(copy, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(state->copyBitmap.get()));
    else
        SendMessageW(copy, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont), FALSE);

    HWND qr = Child(hwnd, L"STATIC", L"", SS_BITMAP | SS_CENTERIMAGE | WS_BORDER, 216, 110, kQrSize, kQrSize,
                    ID_ADDRESS_QR);
    state->qrBitmap = LoadScaledPng(FindResourceFile(state->qrPicture), kQrSize, kQrSize);
    // If the picture cannot be loaded, a text naming it is laid 5 pixels inside the frame: 216 + 5
    // = 221, and 300 - 10 = 290 wide. The dialog stays usable, since the address and the copy
    // button do not need the picture.
    if (state->qrBitmap) {
        SendMessageW(qr, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(state->qrBitmap.get()));
    } else {
        HWND missing = Child(hwnd, L"STATIC", L"QR image not found:\n" + state->qrPicture, SS_CENTER, 221, 115, 290,
                             290, ID_ADDRESS_QR_MISSING);
        SendMessageW(missing, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont), FALSE);
    }

    HWND ok = Child(hwnd, L"BUTTON", Translate(L"dlg.common.ok"), WS_TABSTOP | BS_DEFPUSHBUTTON, 326, 430, 80, 30,
                    IDOK);
    SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont), FALSE);
    SetFocus(state->edit);
    // From 0 to -1 selects the whole text, ready for Ctrl+C.
    SendMessageW(state->edit, EM_SETSEL, 0, -1);
}

void OnCopy(HWND hwnd, const AddressDialogState* state) {
    // Copies the address from the state, not the field's selection, so what the user has marked
    // makes no difference.
    if (CopyTextToClipboard(hwnd, state->address))
        ShowTranslatedMessage(hwnd, L"tips.copy.success.message", L"tips.copy.success.title",
                              MB_OK | MB_ICONINFORMATION);
    else
        ShowTranslatedMessage(hwnd, L"tips.copy.error.message", L"tips.link_error.title", MB_OK | MB_ICONERROR);
}

void Close(HWND hwnd) {
    ReleaseOwnedWindow(hwnd);
    DestroyWindow(hwnd);
}

void OnDestroy(HWND hwnd) {
    // Takes ownership back from the window. The record is deleted when this function returns, by
    // which time the window's pointer is already null, so later messages cannot reach it.
    std::unique_ptr<AddressDialogState> state(StateOf(hwnd));
    // The state's font and bitmaps go with it. The edit's select-on-focus procedure takes itself out
    // when the edit is destroyed.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (gAddressDialog == hwnd)
        gAddressDialog = nullptr;
    OwnedWindowDestroyed(hwnd);
}

LRESULT CALLBACK AddressDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // The earliest point at which the creation parameter is at hand, so the state is in place
        // before WM_CREATE needs it. It goes on to DefWindowProcW, whose TRUE lets the creation
        // continue.
        case WM_NCCREATE: {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_CREATE:
            if (StateOf(hwnd))
                OnCreate(hwnd, StateOf(hwnd));
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case ID_ADDRESS_COPY:
                    if (HIWORD(wParam) == BN_CLICKED && StateOf(hwnd))
                        OnCopy(hwnd, StateOf(hwnd));
                    return 0;
                case IDOK:
                case IDCANCEL:
                    Close(hwnd);
                    return 0;
                default:
                    return 0;
            }
        // A read-only edit control sends this message instead of WM_CTLCOLOREDIT, which is why the
        // address field has to be told apart from the labels here.
        case WM_CTLCOLORSTATIC:
            // The labels sit on the window's own colour; the read-only address keeps its field look.
            if (reinterpret_cast<HWND>(lParam) != GetDlgItem(hwnd, ID_ADDRESS_EDIT)) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetBkColor(dc, GetSysColor(COLOR_WINDOW));
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            break;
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

bool RegisterTipsAddressDialogClass(HINSTANCE instance) {
    // The background matches the brush returned for WM_CTLCOLORSTATIC; with a different colour
    // here the labels would stand out as boxes.
    return RegisterOwnedWindowClass(instance, kTipsAddressDialogClass, AddressDialogProc, COLOR_WINDOW);
}

HWND OpenTipsAddressDialog(HWND owner, const std::wstring& title, const std::wstring& address,
                           const std::wstring& qrPicture) {
    // A build that names no address has nothing to show: no window with an empty field.
    if (address.empty())
        return nullptr;
    // The title, address and picture of this second call are ignored: the open window keeps
    // showing what it was opened with. IsWindow guards against a handle whose window is gone.
    if (gAddressDialog && IsWindow(gAddressDialog)) {
        SetForegroundWindow(gAddressDialog);
        return gAddressDialog;
    }
    auto state = std::make_unique<AddressDialogState>();
    state->address = address;
    state->qrPicture = qrPicture;
    OwnedWindowSpec request;
    request.className = kTipsAddressDialogClass;
    request.title = title;
    request.width = 760;
    request.height = 560;
    // There is no sizing border, which suits controls placed at fixed positions and never laid out
    // again.
    request.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    request.exStyle = 0;
    request.createParam = state.get();
    AddressDialogState* raw = state.release();  // the window owns it from WM_NCCREATE on
    HWND dialog = OpenOwnedWindow(owner, request);
    if (!dialog) {
        delete raw;
        return nullptr;
    }
    // Set only after the window has opened, so GetTipsAddressDialog still returns null while
    // OnCreate runs.
    gAddressDialog = dialog;
    // DefWindowProcW answers activation by giving the focus to the dialog itself, so the focus set
    // in OnCreate is set again here.
    if (raw->edit)
        SetFocus(raw->edit);
    return dialog;
}

bool CopyTextToClipboard(HWND owner, const std::wstring& text) {
    // Opening fails while another program holds the clipboard. There is no second try; the caller
    // gets false.
    if (text.empty() || !OpenClipboard(owner))
        return false;
    bool ok = false;
    // Emptying drops the old content and makes the owner window the clipboard's owner. If a later
    // step fails, the old content is already gone.
    if (EmptyClipboard()) {
        // CF_UNICODETEXT needs the terminating null, hence the + 1: 34 characters of 2 bytes take
        // 70 bytes.
        const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
        // SetClipboardData requires a movable block, which therefore has to be locked for writing
        // and unlocked before it is handed over.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (memory) {
            void* target = GlobalLock(memory);
            if (target) {
                memcpy(target, text.c_str(), bytes);
                GlobalUnlock(memory);
                ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
            }
            if (!ok)
                GlobalFree(memory);  // the clipboard owns the block only once SetClipboardData took it
        }
    }
    // Reached on success and failure alike once the clipboard is open; left open, it would be
    // blocked for other programs.
    CloseClipboard();
    return ok;
}

HWND GetTipsAddressDialog() {
    return gAddressDialog;
}

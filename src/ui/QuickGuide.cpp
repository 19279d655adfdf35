/*
 * Opens the quick guide on request and offers it at startup through a small hand-built modal
 * prompt. OfferQuickGuideAtStartup disables the owner, creates the prompt with a pointer to its
 * local result, and runs a nested message loop. The prompt's window procedure writes the answers
 * into that result just before it destroys the window; only after the loop are they acted on. The
 * window class has to be registered first, and if the prompt cannot be created a plain message box
 * asks instead.
 */
#include "ui/QuickGuide.h"

#include <string>

#include "core/Owners.h"
#include "base/DataPaths.h"
#include "base/Localization.h"
#include "base/Settings.h"
#include "base/UnattendedRun.h"
#include "ui/KeyboardProcs.h"
#include "ui/MainWindow.h"
#include "ui/ShellOpen.h"
#include "ui/TranslatedMessage.h"
#include "ui/OwnedWindow.h"

namespace {

// The two answers are independent: the guide can be opened and the prompt switched off in one go.
struct PromptResult {
    bool open = false;
    bool dontShowAgain = false;
};

// Belongs to the prompt window: allocated in WM_CREATE and deleted in WM_DESTROY. It holds the
// font because controls keep using the handle given with WM_SETFONT and do not copy it.
struct PromptState {
    PromptResult* result = nullptr;
    UniqueFont font;
    HWND owner = nullptr;
};

// Set once creation has succeeded and cleared in WM_DESTROY.
HWND gPrompt = nullptr;

// Null before WM_CREATE has stored the pointer and again after WM_DESTROY has cleared it.
PromptState* StateOf(HWND hwnd) {
    return reinterpret_cast<PromptState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Null when the system metrics cannot be read; Child then uses the stock GUI font.
UniqueFont MessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return UniqueFont(CreateFontIndirectW(&metrics.lfMessageFont));
    return nullptr;
}

// For a child window the menu parameter carries the control id, which WM_COMMAND and GetDlgItem
// use later.
HWND Child(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int x, int y, int w, int h,
           int id, HFONT font) {
    HWND child = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                 nullptr);
    if (child)
        SendMessageW(child, WM_SETFONT,
                     reinterpret_cast<WPARAM>(font ? font : GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return child;
}

// Controls are created in tab order: check box, open, not now. The ids IDOK and IDCANCEL matter,
// since IsDialogMessageW turns Enter and Esc into these commands.
void OnCreate(HWND hwnd, PromptState* s) {
    s->font = MessageFont();
    HFONT font = s->font.get();
    Child(hwnd, L"STATIC", Translate(L"quickguide.startup.message"), 0, 20, 12, 380, 28, ID_QUICKGUIDE_TEXT,
          font);
    Child(hwnd, L"BUTTON", Translate(L"quickguide.startup.dont_show_again"), WS_TABSTOP | BS_AUTOCHECKBOX, 20,
          40, 340, 22, ID_QUICKGUIDE_DONT_SHOW, font);
    RECT client{};
    GetClientRect(hwnd, &client);
    const int openW = 180, laterW = 150, gap = 10;
    // Centres the pair of buttons: a client width of 414 gives (414 - 340) / 2 = 37, so the second
    // button starts at 37 + 180 + 10 = 227.
    const int x = (client.right - (openW + gap + laterW)) / 2;
    HWND open = Child(hwnd, L"BUTTON", Translate(L"quickguide.startup.open_button"),
                      WS_TABSTOP | BS_DEFPUSHBUTTON, x, 72, openW, 28, IDOK, font);
    Child(hwnd, L"BUTTON", Translate(L"quickguide.startup.not_now_button"), WS_TABSTOP | BS_PUSHBUTTON,
          x + openW + gap, 72, laterW, 28, IDCANCEL, font);
    if (open)
        SetFocus(open);
}

// Every way out reads the check box; only the open button asks for the guide.
void Finish(HWND hwnd, bool open) {
    PromptState* s = StateOf(hwnd);
    // The check box must be read now, while the control still exists.
    if (s && s->result) {
        s->result->open = open;
        s->result->dontShowAgain =
            SendMessageW(GetDlgItem(hwnd, ID_QUICKGUIDE_DONT_SHOW), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // The owner is enabled before the prompt goes; if it were still disabled, Windows would
    // activate some other window instead.
    if (s && s->owner && IsWindow(s->owner))
        EnableWindow(s->owner, TRUE);
    // WM_DESTROY runs inside this call and deletes the state, so s must not be used afterwards.
    DestroyWindow(hwnd);
}

LRESULT CALLBACK QuickGuidePromptProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            auto* s = new PromptState;
            // This is the last argument CreatePrompt gives to CreateWindowExW.
            s->result = static_cast<PromptResult*>(create->lpCreateParams);
            s->owner = GetWindow(hwnd, GW_OWNER);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
            OnCreate(hwnd, s);
            return 0;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            // The text and the check box sit on the window's own face.
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            // A system colour brush belongs to Windows and must not be deleted.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    Finish(hwnd, true);
                    return 0;
                case IDCANCEL:
                    Finish(hwnd, false);
                    return 0;
                // A click on the check box ends here: it toggles itself, and Finish reads it.
                default:
                    return 0;
            }
        case WM_CLOSE:
            Finish(hwnd, false);
            return 0;
        case WM_DESTROY: {
            PromptState* s = StateOf(hwnd);
            // Cleared before the delete, so a later message finds no state instead of a freed one.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            if (s) {
                // Covers a prompt destroyed without passing through Finish. The owner may be going
                // away too, hence the IsWindow test.
                if (s->owner && IsWindow(s->owner))
                    EnableWindow(s->owner, TRUE);
                delete s;
            }
            if (gPrompt == hwnd)
                gPrompt = nullptr;
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Centres the prompt on the owner, or on the primary screen when the owner is hidden, minimised or
// absent; a minimised window's rectangle is no usable position. An owner from 100 to 1100 gives x
// = 100 + (1000 - 430) / 2 = 385.
HWND CreatePrompt(HWND owner, PromptResult* result) {
    const int width = 430, height = 150;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &area);
    const int x = area.left + ((area.right - area.left) - width) / 2;
    const int y = area.top + ((area.bottom - area.top) - height) / 2;
    return CreateWindowExW(WS_EX_DLGMODALFRAME, kQuickGuideStartupDialogClass,
                           Translate(L"quickguide.startup.title").c_str(),
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, x, y, width, height, owner, nullptr,
                           GetModuleHandleW(nullptr), result);
}

// The prompt's own loop: the select-all filter and dialog navigation (Tab, Enter, Esc), until the
// prompt is gone. A quit message is put back for the main loop.
void RunPromptLoop(HWND prompt) {
    MSG msg;
    while (IsWindow(prompt)) {
        // No window filter is given, so the thread's other windows keep painting and handling
        // their messages meanwhile.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(int(msg.wParam));
            return;
        }
        if (got == -1)
            return;
        // Runs before IsDialogMessageW, which could otherwise consume the key first.
        if (HandleSelectAllKey(msg))
            continue;
        if (IsDialogMessageW(prompt, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

bool RegisterQuickGuideStartupDialogClass(HINSTANCE instance) {
    return RegisterOwnedWindowClass(instance, kQuickGuideStartupDialogClass, QuickGuidePromptProc, COLOR_BTNFACE);
}

// An empty path means there is no guide to open, and the user is told so.
void OpenQuickGuide(HWND owner) {
    const std::wstring path = GetQuickGuidePath();
    if (!path.empty()) {
        ShellOpen(owner, path);
        return;
    }
    ShowTranslatedMessage(owner, L"quickguide.missing.message", L"quickguide.missing.title",
                          MB_OK | MB_ICONWARNING);
}

void OfferQuickGuideAtStartup(HWND owner) {
    // Tested before the unattended check, so no question is postponed that would not have been
    // asked.
    if (!GlobalSettings().showQuickGuidePromptAtStartup || GetQuickGuidePath().empty())
        return;
    if (PostponeQuestionInUnattendedRun(L"quick guide"))
        return;
    // The prompt is visible as soon as it is created, so the owner is disabled beforehand.
    if (owner)
        EnableWindow(owner, FALSE);
    PromptResult result;
    HWND prompt = CreatePrompt(owner, &result);
    if (!prompt) {
        // The message box disables its owner by itself, so the state set above is undone first.
        // This path leaves the startup setting unchanged.
        if (owner)
            EnableWindow(owner, TRUE);
        if (ShowTranslatedMessage(owner, L"quickguide.startup.message", L"quickguide.startup.title",
                                  MB_YESNO | MB_ICONINFORMATION) == IDYES)
            OpenQuickGuide(owner);
        return;
    }
    gPrompt = prompt;
    SetForegroundWindow(prompt);
    RunPromptLoop(prompt);
    // The owner comes to the front before the guide is opened, not after it.
    if (owner)
        ActivateOwnerWindow(owner);
    if (result.dontShowAgain) {
        GlobalSettings().showQuickGuidePromptAtStartup = false;
        SaveSettings();
    }
    if (result.open)
        OpenQuickGuide(owner);
}

// Does nothing for a null or destroyed window. Enabling comes first, because a disabled window
// cannot take the keyboard focus.
void ActivateOwnerWindow(HWND window) {
    if (!window || !IsWindow(window))
        return;
    EnableWindow(window, TRUE);
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    const DWORD self = GetCurrentThreadId();
    HWND foreground = GetForegroundWindow();
    const DWORD other = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    // Windows restricts which thread may change the foreground window. Joining the input queue of
    // the thread that has it lets the calls below act on shared state; the calling thread is never
    // attached to itself.
    const bool attach = other != 0 && other != self && AttachThreadInput(self, other, TRUE);
    SetActiveWindow(window);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    HWND tab = GetTabControlWindow();
    // The focus goes to the tab control when it lies inside this window, otherwise to the window
    // itself.
    SetFocus(tab && IsChild(window, tab) ? tab : window);
    // Detached only if attaching succeeded, so the two threads do not stay tied together.
    if (attach)
        AttachThreadInput(self, other, FALSE);
}

// Null whenever no prompt is open, including while the message box stands in for it.
HWND GetQuickGuidePrompt() {
    return gPrompt;
}

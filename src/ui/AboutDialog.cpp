/*
 * Builds and runs the About window on a window procedure of its own. WM_CREATE allocates a state
 * record, hangs it on the window and fills the window with controls; WM_DESTROY frees that record
 * and gives the owner window back to the user. The fonts and the icon live in the record because
 * the controls only borrow them. A single static handle tells callers which About window is open.
 * The window class has to be registered before such a window can be created.
 */
#include "ui/AboutDialog.h"

#include <string>

#include "base/MakerIdentifiers.h"
#include "core/Owners.h"
#include "base/Localization.h"
#include "ui/OwnedWindow.h"
#include "ui/ButtonFit.h"
#include "ui/TipsTab.h"

namespace {

constexpr int kMainIcon = 101;
// A COLORREF is laid out as 0x00BBGGRR, so this is red 0x00, green 0x66, blue 0xCC: a blue, not an
// orange.
constexpr COLORREF kLinkColor = 0xCC6600;

// Set in WM_CREATE and cleared in OnDestroy, so it is null whenever no About window exists.
HWND gAbout = nullptr;

struct AboutState {
    HICON icon = nullptr;
    UniqueFont nameFont;
    UniqueFont textFont;
    UniqueFont taglineFont;
    UniqueFont linkFont;
    HWND link = nullptr;
};

// Null before WM_CREATE has stored the record and again once OnDestroy has cleared it; window
// messages arrive in both periods, so handlers test the result.
AboutState* StateOf(HWND hwnd) {
    return reinterpret_cast<AboutState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The negative height asks for a character height instead of a cell height. At 96 DPI, 24 points
// give -24 * 96 / 72 = -32 pixels.
UniqueFont SegoeFont(int points, int weight, bool underline) {
    return UniqueFont(CreateFontW(
        -points * ScreenDpiY() / 72, 0, 0, 0, weight, FALSE, underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
}

constexpr wchar_t kTagline[] = L"Simple software for people who like things simple.";

// Segoe UI at the given size, or smaller until the text fits on one line of width pixels: where
// Segoe UI is missing (Wine, older systems) the stand-in font is wider and the line would wrap
// out of its 24-pixel row.
UniqueFont FittingFont(const wchar_t* text, int points, int width) {
    HDC screen = GetDC(nullptr);
    UniqueFont font;
    // Called with 12 points and 340 pixels, this tries 12, 11, 10 and so on, and stops at the
    // first size whose text is at most 340 wide. Size 8 is taken without measuring, and without a
    // screen DC the first size is taken as it is.
    for (int size = points; size >= 8; --size) {
        font = SegoeFont(size, FW_NORMAL, false);
        if (!screen || size == 8)
            break;
        HGDIOBJ previous = SelectObject(screen, font.get());
        SIZE extent{};
        GetTextExtentPoint32W(screen, text, lstrlenW(text), &extent);
        // The font must leave the DC before the next pass assigns a new one to it, since GDI does
        // not delete a font that is still selected.
        SelectObject(screen, previous);
        if (extent.cx <= width)
            break;
    }
    if (screen)
        ReleaseDC(nullptr, screen);
    return font;
}

HWND Child(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int x, int y, int w, int h,
           int id, HFONT font) {
    HWND child = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                 nullptr);
    // WM_SETFONT does not hand over ownership, so the caller keeps the font alive. A null font
    // leaves the control's default.
    if (child && font)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

void OnCreate(HWND hwnd, AboutState* s) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    s->icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kMainIcon), IMAGE_ICON, 128, 128, 0));
    // If the 128-pixel load fails, the system's default icon size is used. Neither load asks for a
    // shared icon, so OnDestroy has to destroy the handle.
    if (!s->icon)
        s->icon =
            static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kMainIcon), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    HWND icon = Child(hwnd, L"STATIC", L"", SS_ICON | SS_REALSIZEIMAGE, 146, 20, 128, 128, ID_ABOUT_ICON, nullptr);
    if (icon && s->icon)
        SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(s->icon), 0);
    s->nameFont = SegoeFont(24, FW_BOLD, false);
    s->textFont = SegoeFont(10, FW_NORMAL, false);
    // The 340 here is the width of the tagline's control below; the two must change together.
    s->taglineFont = FittingFont(kTagline, 12, 340);
    s->linkFont = SegoeFont(14, FW_NORMAL, true);
    Child(hwnd, L"STATIC", L"Sortwell", SS_CENTER, 40, 170, 340, 44, ID_ABOUT_NAME, s->nameFont.get());
    Child(hwnd, L"STATIC", AboutVersionLine(), SS_CENTER, 40, 214, 340, 20, ID_ABOUT_VERSION,
          s->textFont.get());
    Child(hwnd, L"STATIC", L"By GrumboSoft", SS_CENTER, 40, 238, 340, 20, -1, s->textFont.get());
    Child(hwnd, L"STATIC", kTagline, SS_CENTER, 40, 262, 340, 24, -1, s->taglineFont.get());
    const std::wstring& website = GetMakerIdentifiers().website;
    // SS_NOTIFY makes the static control report clicks and take part in mouse hit testing, which
    // both the STN_CLICKED and the hand cursor handling depend on. Without a website the link
    // handle stays null.
    if (!website.empty())
        s->link = Child(hwnd, L"STATIC", website, SS_CENTER | SS_NOTIFY, 40, 293, 340, 22, ID_ABOUT_LINK,
                        s->linkFont.get());
    HWND ok = Child(hwnd, L"BUTTON", Translate(L"dlg.common.ok"), WS_TABSTOP | BS_DEFPUSHBUTTON, 170, 326, 80,
                    28, IDOK, s->textFont.get());
    SetFocus(ok);
}

void OnDestroy(HWND hwnd) {
    AboutState* s = StateOf(hwnd);
    // Cleared before the record is deleted, so that messages still to come, such as WM_NCDESTROY,
    // find null instead of a freed pointer.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (s) {
        if (s->icon)
            DestroyIcon(s->icon);
        delete s;
    }
    // Compared first, so that closing one window cannot drop the handle of another opened since.
    if (gAbout == hwnd)
        gAbout = nullptr;
    // The main window's opener disables it; whoever disabled it, it is usable again now.
    HWND owner = GetWindow(hwnd, GW_OWNER);
    OwnedWindowDestroyed(hwnd);
    // An owner that is already enabled is left alone, and is not pulled to the foreground either.
    if (owner && IsWindow(owner) && !IsWindowEnabled(owner)) {
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
}

// The OK button and WM_CLOSE both come through here, so ReleaseOwnedWindow runs while the window
// still exists. The rest of the cleanup is in OnDestroy, which also runs when the window is
// destroyed by another route.
void Close(HWND hwnd) {
    ReleaseOwnedWindow(hwnd);
    DestroyWindow(hwnd);
}

LRESULT CALLBACK AboutDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            auto* s = new AboutState;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
            gAbout = hwnd;
            OnCreate(hwnd, s);
            return 0;
        }
        case WM_SETCURSOR: {
            AboutState* s = StateOf(hwnd);
            // For this message wParam is the window under the pointer, which may be a child.
            // Returning TRUE keeps the default handling from setting the arrow again.
            if (s && s->link && reinterpret_cast<HWND>(wParam) == s->link) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        }
        case WM_CTLCOLORSTATIC: {
            AboutState* s = StateOf(hwnd);
            if (s && reinterpret_cast<HWND>(lParam) == s->link) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, kLinkColor);
                // The same colour as the class background, so the link shows no box of its own.
                // System colour brushes belong to Windows and must not be deleted.
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            break;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case ID_ABOUT_LINK:
                    if (HIWORD(wParam) == STN_CLICKED)
                        OpenLink(hwnd, GetMakerIdentifiers().website);
                    return 0;
                case IDOK:
                // No control here has this id; it is what IsDialogMessage sends for Escape.
                case IDCANCEL:
                    Close(hwnd);
                    return 0;
                default:
                    return 0;
            }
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

const wchar_t* AboutVersionLine() {
    // Built once and kept for the life of the program, so the returned pointer stays valid. With
    // the default version the text is "Version 1.0".
    static const std::wstring line = std::wstring(L"Version ") + kProgramVersion;
    return line.c_str();
}

bool RegisterAboutDialogClass(HINSTANCE instance) {
    // LoadIconW returns a shared icon, which needs no DestroyIcon, unlike the picture inside the
    // dialog.
    return RegisterOwnedWindowClass(instance, kAboutDialogClass, AboutDialogProc, COLOR_BTNFACE, LoadIconW(instance, MAKEINTRESOURCEW(kMainIcon)));
}

HWND GetAboutDialog() {
    return gAbout;
}

// Drives the Settings tab of a running Sortwell for scripts/screenshots.sh, after screenshot-driver
// has sized the window and chosen the tab: it scrolls the page, opens the extension categories
// dialog in input mode, hovers a control until its tooltip shows, or presses a "?" button, and
// prints the screen rectangle to cut the shot from (the window together with what it opened).
//
//   screenshot-settings.exe scroll top|bottom
//   screenshot-settings.exe categories | close-categories
//   screenshot-settings.exe tooltip <control id> | help <button id> | close-box
//
// The settings controls are children of the settings container, which has no id of its own, so
// they are found among all descendants of the main window by their ids.
//
// Built by the script itself: x86_64-w64-mingw32-g++-posix -static -municode -mconsole ... -luser32

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kSettingsScrollBarId = 2046;
constexpr int kCategoriesButtonId = 2024;
constexpr int kCategoriesAddId = 103;  // ui/CategoriesDialog.h
constexpr int kCategoriesNameId = 102;
constexpr int kCategoriesExtensionsId = 109;
constexpr DWORD kFindLimitMs = 20000;
constexpr UINT kSyncTimeoutMs = 5000;

int Fail(const char* what) {
    std::fprintf(stderr, "screenshot-settings: %s (error %lu)\n", what, GetLastError());
    return 1;
}

void Sync(HWND window) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kSyncTimeoutMs, &result);
}

HWND MainWindow() {
    HWND window = FindWindowW(L"MyAppClass", nullptr);
    return window && IsWindowVisible(window) ? window : nullptr;
}

// A visible top-level window of the program's process with this class, waited for.
HWND ProgramWindow(HWND main, const wchar_t* className, DWORD limitMs) {
    DWORD program = 0;
    GetWindowThreadProcessId(main, &program);
    const ULONGLONG start = GetTickCount64();
    do {
        HWND found = nullptr;
        while ((found = FindWindowExW(nullptr, found, className, nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            if (owner == program && IsWindowVisible(found))
                return found;
        }
        Sleep(100);
    } while (GetTickCount64() - start < limitMs);
    return nullptr;
}

HWND Descendant(HWND main, int id) {
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        main,
        [](HWND child, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (GetDlgCtrlID(child) != s->id)
                return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits for the painting, then prints the rectangle holding the window and the extra window.
int PrintShot(HWND window, HWND extra) {
    Sync(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    Sync(window);
    Sleep(1200);
    Sync(window);
    RECT rect{};
    GetWindowRect(window, &rect);
    if (extra) {
        RECT more{};
        GetWindowRect(extra, &more);
        UnionRect(&rect, &rect, &more);
    }
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}

int Scroll(HWND main, const std::wstring& where) {
    HWND bar = GetDlgItem(main, kSettingsScrollBarId);
    SendMessageW(main, WM_VSCROLL, where == L"top" ? SB_TOP : SB_BOTTOM, reinterpret_cast<LPARAM>(bar));
    return PrintShot(main, nullptr);
}

int Categories(HWND main) {
    HWND button = Descendant(main, kCategoriesButtonId);
    if (!button)
        return Fail("no categories button");
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND dialog = ProgramWindow(main, L"ExtensionCategoriesDialogClass", kFindLimitMs);
    if (!dialog)
        return Fail("the categories dialog did not open");
    Sync(dialog);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kCategoriesAddId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kCategoriesAddId)));
    SetWindowTextW(GetDlgItem(dialog, kCategoriesNameId), L"Raw photos");
    SetWindowTextW(GetDlgItem(dialog, kCategoriesExtensionsId), L"raw, cr2, nef, arw, dng");
    return PrintShot(dialog, nullptr);
}

int CloseWindowOf(HWND main, const wchar_t* className) {
    HWND window = ProgramWindow(main, className, 2000);
    if (!window)
        return 0;
    if (std::wstring(className) == L"#32770")
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
    else
        PostMessageW(window, WM_CLOSE, 0, 0);
    const ULONGLONG start = GetTickCount64();
    while (IsWindow(window) && GetTickCount64() - start < kFindLimitMs)
        Sleep(100);
    return IsWindow(window) ? Fail("the window did not close") : 0;
}

int Tooltip(HWND main, int id) {
    HWND control = Descendant(main, id);
    if (!control)
        return Fail("no such control");
    RECT r{};
    GetWindowRect(control, &r);
    SetForegroundWindow(main);
    Sync(main);
    // Off the control first, then onto it, so the tooltip sees the mouse arrive; a few tries, as
    // the first move after a start can be taken by the desktop.
    HWND tip = nullptr;
    for (int attempt = 0; attempt < 3 && !tip; ++attempt) {
        SetCursorPos((r.left + r.right) / 2, r.bottom + 80);
        Sleep(300);
        SetCursorPos(r.left + 20 + attempt * 5, (r.top + r.bottom) / 2);
        tip = ProgramWindow(main, TOOLTIPS_CLASSW, 5000);
    }
    if (!tip)
        return Fail("no tooltip showed");
    return PrintShot(main, tip);
}

int Help(HWND main, int id) {
    HWND button = Descendant(main, id);
    if (!button)
        return Fail("no such help button");
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND box = ProgramWindow(main, L"#32770", kFindLimitMs);
    if (!box)
        return Fail("no help box");
    return PrintShot(main, box);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    HWND main = MainWindow();
    if (!main)
        return Fail("no visible window of class MyAppClass");
    if (command == L"scroll" && argc == 3)
        return Scroll(main, argv[2]);
    if (command == L"categories" && argc == 2)
        return Categories(main);
    if (command == L"close-categories" && argc == 2)
        return CloseWindowOf(main, L"ExtensionCategoriesDialogClass");
    if (command == L"tooltip" && argc == 3)
        return Tooltip(main, _wtoi(argv[2]));
    if (command == L"help" && argc == 3)
        return Help(main, _wtoi(argv[2]));
    if (command == L"close-box" && argc == 2)
        return CloseWindowOf(main, L"#32770");
    std::fprintf(
        stderr,
        "usage: screenshot-settings.exe scroll top|bottom | categories | close-categories | tooltip <id> "
        "| help <id> | close-box\n");
    return 2;
}

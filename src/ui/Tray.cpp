/*
 * Keeps one notification-area icon in step with the main window being hidden. The functions share
 * file-level state: whether the icon is added, the record that describes it to the shell, and the
 * image it shows. Minimizing adds the icon and then hides the window; mouse messages on the icon
 * come back through HandleTrayNotify, which restores the window or opens the menu. On the way out
 * the icon is deleted first and its image released after that.
 */
#include "ui/Tray.h"

#include <shellapi.h>

#include <cwchar>

#include "base/AppMessages.h"
#include "base/Localization.h"

namespace {

constexpr int kMainIconResource = 101;
constexpr int kSmallIconResource = 102;

bool gInTray = false;
NOTIFYICONDATAW gIconData{};
HICON gTrayIcon = nullptr;
bool gTrayIconOwned = false;  // only an icon loaded from resource 102 is ours to destroy

void LoadTrayIcon() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    gTrayIcon = (HICON)LoadImageW(instance, MAKEINTRESOURCEW(kSmallIconResource), IMAGE_ICON,
                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);
    // Set before the fallbacks below, because LoadIconW returns shared icons that must not go to
    // DestroyIcon.
    gTrayIconOwned = gTrayIcon != nullptr;
    if (gTrayIcon == nullptr)
        gTrayIcon = LoadIconW(instance, MAKEINTRESOURCEW(kMainIconResource));
    if (gTrayIcon == nullptr)
        gTrayIcon = LoadIconW(nullptr, IDI_APPLICATION);
}

void ForgetTrayIcon() {
    if (gTrayIcon != nullptr && gTrayIconOwned)
        DestroyIcon(gTrayIcon);
    gTrayIcon = nullptr;
    gTrayIconOwned = false;
}

// Rebuilds the whole record, which later NIM_DELETE and NIM_MODIFY calls reuse to name the same
// icon. It leaves gInTray alone; the callers set it from the result.
bool AddIcon(HWND mainWindow) {
    gIconData = NOTIFYICONDATAW{};
    gIconData.cbSize = sizeof(NOTIFYICONDATAW);
    gIconData.hWnd = mainWindow;
    gIconData.uID = kTrayIconId;
    gIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    gIconData.uCallbackMessage = MSG_TRAY_NOTIFY;
    if (gTrayIcon == nullptr)
        LoadTrayIcon();
    gIconData.hIcon = gTrayIcon;
    // The record was zeroed above and the count spares the last element, so the tip stays
    // terminated.
    wcsncpy(gIconData.szTip, L"Sortwell", sizeof(gIconData.szTip) / sizeof(wchar_t) - 1);
    return Shell_NotifyIconW(NIM_ADD, &gIconData) != FALSE;
}

void DeleteIcon() {
    if (gInTray) {
        Shell_NotifyIconW(NIM_DELETE, &gIconData);
        gInTray = false;
    }
}

}  // namespace

void MinimizeToTray(HWND mainWindow) {
    if (!gInTray) {
        if (AddIcon(mainWindow))
            gInTray = true;
        else
            ForgetTrayIcon();
    }
    ShowWindow(mainWindow, SW_HIDE);
}

// Also serves when no icon was added: both clean-up calls then find nothing to do.
void RestoreFromTray(HWND mainWindow) {
    ShowWindow(mainWindow, SW_RESTORE);
    ShowWindow(mainWindow, SW_SHOW);
    SetForegroundWindow(mainWindow);
    DeleteIcon();
    ForgetTrayIcon();
}

void ShowTrayMenu(HWND mainWindow) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return;
    AppendMenuW(menu, MF_STRING, kTrayCommandRestore, Translate(L"tray.restore_window").c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kTrayCommandExit, Translate(L"menu.file.exit").c_str());

    POINT cursor{};
    GetCursorPos(&cursor);
    // Without the foreground switch the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(mainWindow);
    // TPM_RETURNCMD makes the call wait and return the chosen id, or 0 when the menu is dismissed;
    // no WM_COMMAND is sent.
    UINT command = (UINT)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, cursor.x,
                                        cursor.y, 0, mainWindow, nullptr);
    if (command == kTrayCommandRestore) {
        RestoreFromTray(mainWindow);
    } else if (command == kTrayCommandExit) {
        // Exit skips the close behaviour and the window-state save: destroy directly.
        RemoveTrayIcon();
        DestroyWindow(mainWindow);
    }
    // After Exit the window is gone, hence the check. Otherwise the empty message forces the task
    // switch that a notification-area menu needs to close properly the next time.
    if (IsWindow(mainWindow))
        PostMessageW(mainWindow, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

void HandleTrayNotify(HWND mainWindow, WPARAM iconId, LPARAM mouseMessage) {
    if (iconId != kTrayIconId)
        return;
    switch ((UINT)mouseMessage) {
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
            ShowTrayMenu(mainWindow);
            break;
        case WM_LBUTTONUP:
            RestoreFromTray(mainWindow);
            break;
        default:
            break;
    }
}

UINT TaskbarCreatedMessage() {
    // The id is assigned at run time, so it cannot be a case label; the static keeps it after the
    // first call.
    static UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

// If both the add and the refresh fail, gInTray becomes false, so the next MinimizeToTray tries to
// add the icon again.
void HandleTaskbarCreated(HWND mainWindow) {
    if (!gInTray)
        return;
    // Explorer's new instance knows nothing of our icon: add it again with the same record. When
    // the broadcast came without a real restart, the icon is still there and only needs refreshing.
    if (!AddIcon(mainWindow))
        gInTray = Shell_NotifyIconW(NIM_MODIFY, &gIconData) != FALSE;
}

void RemoveTrayIcon() {
    DeleteIcon();
    ForgetTrayIcon();
}

bool IsInTray() {
    return gInTray;
}

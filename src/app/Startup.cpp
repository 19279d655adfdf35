#include "app/Startup.h"

#include <iterator>

#include "app/AppMessages.h"
#include "app/StateSaves.h"
#include "app/Autostart.h"
#include "app/KeyboardProcs.h"
#include "app/SessionLog.h"
#include "app/Settings.h"
#include "app/StatusLines.h"
#include "app/Tray.h"
#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"
#include "engine/FolderScan.h"
#include "engine/FolderWatcher.h"
#include "ui/MainWindow.h"
#include "ui/RuleEditorHandoff.h"
#include "ui/TipsTab.h"

namespace {

constexpr int kMainIconResource = 101;
constexpr int kSmallIconResource = 102;

HICON gBigIcon = nullptr;
HICON gSmallIcon = nullptr;
void (*gOnlineShutdownStep)() = nullptr;

// Dialogs that are not built yet. Their classes exist so that a command that opens one takes its
// own failure path (creation fails, the command logs the error code, discards what it prepared and
// leaves the main window enabled) instead of showing an empty window that keeps the main window
// disabled for good. A dialog that gets built registers its own class; its row here goes.
const wchar_t* const kPlaceholderDialogClasses[] = {
    L"RuleDialogClass",
    L"CopyRuleDialogClass",
    L"ExtensionCategoriesDialogClass",
};

// Refuses creation, so CreateWindowExW returns null with this error code for the caller's log line.
LRESULT CALLBACK PlaceholderDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterPlaceholderClass(HINSTANCE instance, const wchar_t* name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PlaceholderDialogProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(INT_PTR)(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool TryDialogNavigation(MSG& msg) {
    HWND tips[3] = {};
    GetOpenTipsWindows(tips);
    HWND dialogs[] = {GetRuleEditorWindow(), GetCopyRuleDialogWindow(), tips[0], tips[1], tips[2]};
    for (HWND dialog : dialogs) {
        if (dialog != nullptr && IsWindow(dialog) && IsDialogMessageW(dialog, &msg))
            return true;
    }
    return false;
}

}  // namespace

std::vector<std::wstring> PlaceholderDialogClasses() {
    return std::vector<std::wstring>(std::begin(kPlaceholderDialogClasses), std::end(kPlaceholderDialogClasses));
}

bool ActivateRunningInstance() {
    HWND running = nullptr;
    for (int attempt = 0; attempt < 20; ++attempt) {
        running = FindWindowW(kMainWindowClassName, nullptr);
        if (running != nullptr && IsWindow(running))
            break;
        running = nullptr;
        Sleep(50);
    }
    if (running == nullptr)
        return false;
    PostMessageW(running, MSG_ACTIVATE_INSTANCE, 0, 0);
    SetForegroundWindow(running);
    return true;
}

bool RegisterWindowClasses(HINSTANCE instance) {
    bool ok = true;
    for (const wchar_t* name : kPlaceholderDialogClasses)
        ok = RegisterPlaceholderClass(instance, name) && ok;
    ok = RegisterTipsWindowClasses(instance) && ok;
    return RegisterMainWindowClass(instance) && ok;
}

void RunCommandLineReset() {
    AppSettings defaults;
    if (!SetAutostart(defaults.startWithWindows))
        WriteLog(L"Startup argument --reset-settings: failed to update Windows startup registration.",
                 LogLevel::Standard);
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings() = defaults;
    }
    SaveSettings();
    WriteLog(L"Startup argument --reset-settings: settings restored to defaults.", LogLevel::Standard);
}

StartupScanDecision DecideStartupScan(const CommandLineOptions& options, int appMode,
                                      bool runAllActiveRulesAtStartup) {
    StartupScanDecision decision;
    bool asked = options.runAllRules || !options.runAllRulesFor.empty() || runAllActiveRulesAtStartup;
    if (appMode == 0) {
        decision.logSkipped = asked;
    } else if (options.runAllRules) {
        decision.scan = StartupScanDecision::Scan::RunAll;
    } else if (!options.runAllRulesFor.empty()) {
        decision.scan = StartupScanDecision::Scan::Folder;
        decision.folder = options.runAllRulesFor;
    } else if (runAllActiveRulesAtStartup) {
        decision.scan = StartupScanDecision::Scan::RunAll;
    }
    bool scheduled = decision.scan != StartupScanDecision::Scan::None;
    decision.closeAfterScanPending = options.closeAfterScan && scheduled;
    decision.closeNow = options.closeAfterScan && !scheduled;
    return decision;
}

void ApplyStartupScanDecision(HWND mainWindow, const StartupScanDecision& decision) {
    if (decision.logSkipped)
        WriteLog(L"Startup scan skipped because app mode is Stopped.", LogLevel::Standard);
    bool scheduled = false;
    if (decision.scan == StartupScanDecision::Scan::RunAll) {
        scheduled = PostMessageW(mainWindow, MSG_START_RUN_ALL_SCAN, 0, 0) != FALSE;
    } else if (decision.scan == StartupScanDecision::Scan::Folder) {
        auto* folder = new std::wstring(decision.folder);
        scheduled = PostMessageW(mainWindow, MSG_START_FOLDER_SCAN, 0, (LPARAM)folder) != FALSE;
        if (!scheduled)
            delete folder;
    }
    // A scan that could not be posted will never finish; do not wait for it.
    SetCloseAfterScanPending(decision.closeAfterScanPending && scheduled);
    if (decision.closeNow || (decision.closeAfterScanPending && !scheduled)) {
        WriteLog(L"--close-after-scan requested but no startup scan was scheduled; closing immediately.",
                 LogLevel::Standard);
        SetExitRequested(true);
        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    }
}

int RunMessageLoop() {
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1)
            break;
        if (HandleSelectAllKey(msg))
            continue;
        if (TryDialogNavigation(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return got == -1 ? 0 : (int)msg.wParam;
}

void SetMainWindowIcons(HWND mainWindow) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    gBigIcon = (HICON)LoadImageW(instance, MAKEINTRESOURCEW(kMainIconResource), IMAGE_ICON, 256, 256, 0);
    if (gBigIcon == nullptr)
        gBigIcon = (HICON)LoadImageW(instance, MAKEINTRESOURCEW(kMainIconResource), IMAGE_ICON, 0, 0,
                                     LR_DEFAULTSIZE);
    int small = GetSystemMetrics(SM_CXSMICON);
    gSmallIcon =
        (HICON)LoadImageW(instance, MAKEINTRESOURCEW(kSmallIconResource), IMAGE_ICON, small, small, 0);
    if (gSmallIcon == nullptr)
        gSmallIcon =
            (HICON)LoadImageW(instance, MAKEINTRESOURCEW(kMainIconResource), IMAGE_ICON, small, small, 0);
    if (gBigIcon != nullptr)
        SendMessageW(mainWindow, WM_SETICON, ICON_BIG, (LPARAM)gBigIcon);
    if (gSmallIcon != nullptr)
        SendMessageW(mainWindow, WM_SETICON, ICON_SMALL, (LPARAM)gSmallIcon);
}

void SetOnlineShutdownStep(void (*step)()) {
    gOnlineShutdownStep = step;
}

void RunShutdownSequence(HWND mainWindow) {
    SetMainWindowHandle(nullptr);
    ClearStatusQueues();
    FreeMainWindowResources();
    FreeTipsResources();
    KillTimer(mainWindow, TIMER_HOUSEKEEPING);
    if (gOnlineShutdownStep != nullptr)
        gOnlineShutdownStep();
    AbortAndJoinScan();
    StopActionProcessor();
    StopQueueWriter();
    StopWatchers();
    // A rules or settings save that failed (another program held the file) gets its last chance.
    RetryPendingStateSaves();
    RemoveTrayIcon();
    if (gBigIcon != nullptr)
        DestroyIcon(gBigIcon);
    if (gSmallIcon != nullptr)
        DestroyIcon(gSmallIcon);
    gBigIcon = gSmallIcon = nullptr;
    PostQuitMessage(0);
}

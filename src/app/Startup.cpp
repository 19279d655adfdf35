/*
 * Covers the steps from process start to exit that take more than one call. A second start hands
 * over to the running window, while a first start registers classes, works out a startup scan and
 * enters the message loop. DecideStartupScan only computes; ApplyStartupScanDecision turns its
 * result into posted messages, which the loop delivers later. The loop offers each message to the
 * select-all, dialog and Tab handlers before dispatching it. The icon handles and the online step
 * kept here are filled during startup and used up by RunShutdownSequence, whose quit message ends
 * the loop.
 */
#include "app/Startup.h"

#include "actions/ActionHistory.h"
#include "engine/UndoWorker.h"

#include <iterator>

#include "actions/ActionHistory.h"
#include "base/AppMessages.h"
#include "base/StateSaves.h"
#include "base/Autostart.h"
#include "ui/KeyboardProcs.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "base/StatusLines.h"
#include "ui/Tray.h"
#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"
#include "engine/FolderScan.h"
#include "engine/FolderWatcher.h"
#include "engine/UndoWorker.h"
#include "ui/CategoriesDialog.h"
#include "ui/CopyRuleDialog.h"
#include "ui/MainWindow.h"
#include "ui/RuleEditor.h"
#include "ui/RuleEditorHandoff.h"
#include "ui/TipsTab.h"

namespace {

constexpr int kMainIconResource = 101;
constexpr int kSmallIconResource = 102;

HICON gBigIcon = nullptr;
HICON gSmallIcon = nullptr;
// Stays null until SetOnlineShutdownStep is called; the shutdown sequence then simply skips the
// step.
void (*gOnlineShutdownStep)() = nullptr;

// Offers the message to each open dialog in array order and stops at the first taker.
// IsDialogMessageW translates and dispatches what it takes, so after true the caller must not
// dispatch the message again. Slots for closed dialogs are null and are passed over.
bool TryDialogNavigation(MSG& msg) {
    HWND tips[3] = {};
    GetOpenTipsWindows(tips);
    HWND dialogs[] = {GetRuleEditorWindow(),
                      GetCopyRuleDialogWindow(),
                      GetCategoriesDialogWindow(),
                      tips[0],
                      tips[1],
                      tips[2]};
    for (HWND dialog : dialogs) {
        if (dialog != nullptr && IsWindow(dialog) && IsDialogMessageW(dialog, &msg))
            return true;
    }
    return false;
}

}  // namespace

bool ActivateRunningInstance() {
    HWND running = nullptr;
    for (int attempt = 0; attempt < 20; ++attempt) {
        running = FindWindowW(kMainWindowClassName, nullptr);
        if (running != nullptr && IsWindow(running))
            break;
        // Drops a handle that failed the IsWindow test, so that a stale one from the last try
        // cannot pass the null check after the loop.
        running = nullptr;
        Sleep(50);
    }
    if (running == nullptr)
        return false;
    // Posting does not wait for the other process, so this start can finish even when that window
    // is busy.
    PostMessageW(running, MSG_ACTIVATE_INSTANCE, 0, 0);
    SetForegroundWindow(running);
    return true;
}

bool RegisterWindowClasses(HINSTANCE instance) {
    bool ok = true;
    // The call stands to the left of && so that it runs even after an earlier failure. With the
    // operands swapped, one failed class would keep the later ones from being registered.
    ok = RegisterRuleEditorClass(instance) && ok;
    ok = RegisterCopyRuleDialogClass(instance) && ok;
    ok = RegisterCategoriesDialogClass(instance) && ok;
    ok = RegisterTipsWindowClasses(instance) && ok;
    return RegisterMainWindowClass(instance) && ok;
}

void RunCommandLineReset() {
    AppSettings defaults;
    // A failed autostart update is only logged; the settings are reset and saved all the same.
    if (!SetAutostart(defaults.startWithWindows))
        WriteLog(L"Startup argument --reset-settings: failed to update Windows startup registration.",
                 LogLevel::Standard);
    {
        // The lock covers just the assignment and is released before SaveSettings runs.
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings() = defaults;
    }
    SaveSettings();
    WriteLog(L"Startup argument --reset-settings: settings restored to defaults.", LogLevel::Standard);
}

StartupScanDecision DecideStartupScan(const CommandLineOptions& options, int appMode,
                                      bool runAllActiveRulesAtStartup) {
    StartupScanDecision decision;
    // Three sources can ask for a scan: the run-all option, a folder option and the saved setting.
    // This is needed only to tell, in Stopped mode, a suppressed scan from one that was never
    // requested.
    bool asked = options.runAllRules || !options.runAllRulesFor.empty() || runAllActiveRulesAtStartup;
    // The first matching branch wins: Stopped mode, then run-all, then the named folder, then the
    // setting. With a folder of D:\In and the setting on, only D:\In is scanned, because an
    // explicit folder outranks the setting.
    if (static_cast<AppMode>(appMode) == AppMode::Stopped) {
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
    // When closing after the scan was requested, exactly one of these two flags becomes true: wait
    // for the scan if there is one, otherwise close at once. In Stopped mode scan stays None, so
    // closeNow is set.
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
        // The posted message is handled after this function has returned, so the path travels in
        // its own heap copy. A successful post hands that copy to the receiver; after a failed one
        // it still belongs here and is deleted.
        auto* folder = new std::wstring(decision.folder);
        scheduled = PostMessageW(mainWindow, MSG_START_FOLDER_SCAN, 0, (LPARAM)folder) != FALSE;
        if (!scheduled)
            delete folder;
    }
    // A scan that could not be posted will never finish; do not wait for it.
    SetCloseAfterScanPending(decision.closeAfterScanPending && scheduled);
    // Example: RunAll was decided with closeAfterScanPending true, but the post failed. The
    // pending flag was then set to false above, and this branch closes the program instead of
    // leaving it waiting for a scan that never starts.
    if (decision.closeNow || (decision.closeAfterScanPending && !scheduled)) {
        WriteLog(L"--close-after-scan requested but no startup scan was scheduled; closing immediately.",
                 LogLevel::Standard);
        // Set before WM_CLOSE is posted, so the request is already recorded when the window
        // handles the message.
        SetExitRequested(true);
        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    }
}

bool PreTranslateAppMessage(MSG& msg) {
    // Select-all comes before the dialogs because IsDialogMessageW would dispatch the key itself
    // and leave nothing to intercept. Tab handling for the main window comes last, once no open
    // dialog has claimed the message.
    if (HandleSelectAllKey(msg))
        return true;
    if (TryDialogNavigation(msg))
        return true;
    return HandleTabNavigation(GetMainWindowHandle(), msg);
}

int RunMessageLoop() {
    MSG msg;
    BOOL got;
    // GetMessageW has three outcomes: 0 for WM_QUIT, -1 for an error and another value for a
    // normal message. A plain truth test would treat -1 as a message and dispatch whatever msg
    // holds.
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1)
            break;
        if (PreTranslateAppMessage(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // After an error msg holds no quit message, so its wParam is not used and 0 is returned.
    return got == -1 ? 0 : (int)msg.wParam;
}

void SetMainWindowIcons(HWND mainWindow) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Asks for 256 by 256 pixels first and falls back to the system's default icon size. The icons
    // are loaded without LR_SHARED, so this program owns them and has to destroy them.
    gBigIcon = (HICON)LoadImageW(instance, MAKEINTRESOURCEW(kMainIconResource), IMAGE_ICON, 256, 256, 0);
    if (gBigIcon == nullptr)
        gBigIcon = (HICON)LoadImageW(instance, MAKEINTRESOURCEW(kMainIconResource), IMAGE_ICON, 0, 0,
                                     LR_DEFAULTSIZE);
    int small = GetSystemMetrics(SM_CXSMICON);
    gSmallIcon =
        (HICON)LoadImageW(instance, MAKEINTRESOURCEW(kSmallIconResource), IMAGE_ICON, small, small, 0);
    // Without a usable small icon resource, the main icon is loaded at the small size instead.
    if (gSmallIcon == nullptr)
        gSmallIcon =
            (HICON)LoadImageW(instance, MAKEINTRESOURCEW(kMainIconResource), IMAGE_ICON, small, small, 0);
    // WM_SETICON does not pass ownership to the window, so the handles stay in the globals until
    // shutdown. If both loads failed, the message is not sent and the window keeps the icon it
    // had.
    if (gBigIcon != nullptr)
        SendMessageW(mainWindow, WM_SETICON, ICON_BIG, (LPARAM)gBigIcon);
    if (gSmallIcon != nullptr)
        SendMessageW(mainWindow, WM_SETICON, ICON_SMALL, (LPARAM)gSmallIcon);
}

void SetOnlineShutdownStep(void (*step)()) {
    gOnlineShutdownStep = step;
}

void RunShutdownSequence(HWND mainWindow) {
    // Goes first: from here on PostToMainWindow returns false, so threads that are still running
    // stop posting to the dying window and keep ownership of their payloads.
    SetMainWindowHandle(nullptr);
    ClearStatusQueues();
    FreeMainWindowResources();
    FreeTipsResources();
    KillTimer(mainWindow, TIMER_HOUSEKEEPING);
    if (gOnlineShutdownStep != nullptr)
        gOnlineShutdownStep();
    // The calls that stop background work come before CloseActionHistory, and the last attempt at
    // pending saves follows them. Keep a new worker's stop call within this group, ahead of the
    // history's closing.
    AbortAndJoinScan();
    StopUndoWorker();
    StopActionProcessor();
    StopQueueWriter();
    StopWatchers();
    CloseActionHistory();
    // A rules or settings save that failed (another program held the file) gets its last chance.
    RetryPendingStateSaves();
    RemoveTrayIcon();
    if (gBigIcon != nullptr)
        DestroyIcon(gBigIcon);
    if (gSmallIcon != nullptr)
        DestroyIcon(gSmallIcon);
    // Cleared so that no later call can use or destroy the freed handles again.
    gBigIcon = gSmallIcon = nullptr;
    // Makes GetMessageW return 0 in RunMessageLoop, which then returns this 0 as the exit code.
    PostQuitMessage(0);
}

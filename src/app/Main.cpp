// The process entry: one call per step of the startup sequence, then the message loop.
// Steps that belong to parts of the program not built yet (the birthday check and the quick-guide
// prompt) slot in where their comments stand.

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <gdiplus.h>

#include <mutex>
#include <vector>

#include "actions/ActionHistory.h"
#include "base/Autostart.h"
#include "app/CommandLine.h"
#include "base/DataPaths.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "base/StateSaves.h"
#include "app/Startup.h"
#include "ui/Tray.h"
#include "base/WindowState.h"
#include "core/RulesFile.h"
#include "core/TextFile.h"
#include "engine/ActionQueue.h"
#include "net/OnlineServices.h"
#include "net/Telemetry.h"
#include "ui/TelemetryConsent.h"
#include "net/UpdateCheck.h"
#include "ui/UpdateOffer.h"
#include "ui/Birthday.h"
#include "ui/MainWindow.h"
#include "ui/QuickGuide.h"
#include "ui/TipsTab.h"

namespace {

HINSTANCE gInstance = nullptr;
HANDLE gInstanceMutex = nullptr;
ULONG_PTR gGdiplusToken = 0;

void StartGdiplus() {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&gGdiplusToken, &input, nullptr) != Gdiplus::Ok)
        gGdiplusToken = 0;  // the program runs without pictures
}

void StopGdiplus() {
    if (gGdiplusToken != 0)
        Gdiplus::GdiplusShutdown(gGdiplusToken);
    gGdiplusToken = 0;
}

void StartCommonControls() {
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES | ICC_DATE_CLASSES;
    InitCommonControlsEx(&icc);
}

// True when another instance already holds the mutex.
bool AnotherInstanceRuns() {
    gInstanceMutex = CreateMutexW(nullptr, FALSE, kSingleInstanceMutexName);
    DWORD error = GetLastError();
    return gInstanceMutex != nullptr && (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED);
}

void CloseInstanceMutex() {
    if (gInstanceMutex != nullptr)
        CloseHandle(gInstanceMutex);
    gInstanceMutex = nullptr;
}

void ShowMainWindow(HWND mainWindow, const std::vector<std::wstring>& args, bool argsSplit, int showCommand,
                    bool maximized) {
    if (argsSplit && HasMinimizedArgument(args)) {
        ShowWindow(mainWindow, SW_HIDE);
        UpdateWindow(mainWindow);
        MinimizeToTray(mainWindow);
        return;
    }
    if (!argsSplit)
        showCommand = SW_SHOWNORMAL;
    else if (maximized)
        showCommand = SW_SHOWMAXIMIZED;
    ShowWindow(mainWindow, showCommand);
    UpdateWindow(mainWindow);
}

// The online services' hooks: the Help menu's check, the check's result, the shutdown's stop.
void StartManualUpdateCheck(HWND mainWindow) {
    StartUpdateCheck(mainWindow, true);
}

// A started installer closes and restarts the program: end at once, without the shutdown sequence,
// once the queue's pending write is on disk.
void HandleUpdateCheckResultMessage(HWND mainWindow, LPARAM record) {
    if (OutcomeEndsProcess(OnUpdateCheckResultMessage(mainWindow, record))) {
        StopQueueWriter();
        TerminateProcess(GetCurrentProcess(), 0);
    }
}

void InstallOnlineHooks() {
    MainWindowHooks hooks = GetMainWindowHooks();
    hooks.startManualUpdateCheck = StartManualUpdateCheck;
    hooks.handleUpdateCheckResult = HandleUpdateCheckResultMessage;
    SetMainWindowHooks(hooks);
    SetOnlineShutdownStep(StopOnlineServices);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    gInstance = instance;
    std::vector<std::wstring> args;
    bool argsSplit = GetProcessArguments(args);
    CommandLineOptions options = ParseCommandLineArgs(args);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    StartGdiplus();
    StartCommonControls();

    if (AnotherInstanceRuns()) {
        ActivateRunningInstance();
        CloseInstanceMutex();
        StopGdiplus();
        CoUninitialize();
        return 0;
    }

    // Only one copy runs from here on, so what a killed run left half-written is no one's.
    RemoveStaleAtomicTemporaries(GetDataDirectory(), {L"rules.rlz", L"settings.ini", L"actions.queue",
                                                      L"actions.queue.journal", L"ui-state.bin",
                                                      L"actions.history"});
    RegisterUpdateWindowClasses(instance);
    RegisterWindowClasses(instance);
    InstallStateSaveReporting();
    LoadRulesFile(GetRulesFilePath());
    LoadQueue();
    LoadSettings();
    if (options.resetSettings)
        RunCommandLineReset();
    if (TelemetryConsented())
        EnsureInstallId();
    LoadWindowState();
    ScanLanguageFiles();
    ApplyLanguageSetting();
    RotateSessionLogs(GlobalSettings().sessionLogsToKeep);
    OpenSessionLogFile();
    OpenActionHistory(GlobalSettings().historyDays);
    SetAutostart(GlobalSettings().startWithWindows);

    WindowStateCache windowState = GetWindowStateCache();
    InitialWindowPlacement placement = ComputeInitialWindowPlacement(windowState);
    int x = placement.useDefaultPosition ? CW_USEDEFAULT : placement.x;
    int y = placement.useDefaultPosition ? CW_USEDEFAULT : placement.y;
    SetMainWindowDestroyHandler(RunShutdownSequence);
    InstallOnlineHooks();
    InstallTipsHooks();
    HWND mainWindow = CreateMainWindow(instance, x, y, placement.width, placement.height);
    if (mainWindow == nullptr) {
        StopGdiplus();
        CloseInstanceMutex();
        return 0;
    }
    SetMainWindowIcons(mainWindow);
    ShowMainWindow(mainWindow, args, argsSplit, showCommand, placement.maximized);

    // The birthday dialog does not block: startup goes on while it is open.
    CheckBirthday(mainWindow);
    AskTelemetryConsent(mainWindow);
    if (TelemetryConsented())
        EnsureInstallId();
    // After an automatic update check the quick-guide prompt follows the check's result.
    SetAfterAutomaticUpdateCheck(OfferQuickGuideAtStartup);
    if (GlobalSettings().checkUpdatesOnStartup)
        StartUpdateCheck(mainWindow, false);
    else
        OfferQuickGuideAtStartup(mainWindow);
    RunDailyTelemetry();

    int appMode;
    bool runAllAtStartup;
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        appMode = GlobalSettings().appMode;
        runAllAtStartup = GlobalSettings().runAllActiveRulesAtStartup;
    }
    ApplyStartupScanDecision(mainWindow, DecideStartupScan(options, appMode, runAllAtStartup));

    int exitCode = RunMessageLoop();
    CloseInstanceMutex();
    StopGdiplus();
    CoUninitialize();
    return exitCode;
}

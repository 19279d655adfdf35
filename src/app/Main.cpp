// The process entry: one call per step of the startup sequence, then the message loop.
// A run with --close-after-scan is unattended (app/UnattendedRun.h): the startup's questions are
// left for the next start, each where it would have been asked.

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <gdiplus.h>

#include <mutex>
#include <vector>

#include "actions/ActionHistory.h"
#include "base/Autostart.h"
#include "app/CommandLine.h"
#include "base/MakerIdentifiers.h"
#include "base/DataPaths.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "base/StateSaves.h"
#include "app/Startup.h"
#include "base/UnattendedRun.h"
#include "base/WindowState.h"
#include "ui/Tray.h"
#include "core/Owners.h"
#include "core/RulesFile.h"
#include "core/TextFile.h"
#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"
#include "net/NetWorker.h"
#include "net/OnlineServices.h"
#include "net/Telemetry.h"
#include "ui/TelemetryConsent.h"
#include "net/UpdateCheck.h"
#include "ui/UpdateOffer.h"
#include "ui/Birthday.h"
#include "ui/MainWindow.h"
#include "ui/QuickGuide.h"
#include "ui/TipsTab.h"

// The maker's identifiers come from the build (CMakeLists.txt passes them to this file only).
#if !defined(SORTWELL_WEBSITE_URL) || !defined(SORTWELL_BITCOIN_ADDRESS) || \
    !defined(SORTWELL_ETHEREUM_ADDRESS) || !defined(SORTWELL_KOFI_URL) ||   \
    !defined(SORTWELL_BUYMEACOFFEE_URL)
#error "the maker's identifiers come from the build (CMakeLists.txt)"
#endif

namespace {

HINSTANCE gInstance = nullptr;

// COM on the main thread (the shell's dialogs and links), from the start of wWinMain to its end,
// whichever way it returns.
class ComApartment {
  public:
    ComApartment() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (started_)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool started_;
};

// GDI+ for the pictures, for as long as wWinMain runs; when it cannot start, the program runs
// without pictures.
class GdiplusSession {
  public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok)
            token_ = 0;
    }
    ~GdiplusSession() {
        if (token_ != 0)
            Gdiplus::GdiplusShutdown(token_);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

  private:
    ULONG_PTR token_ = 0;
};

void StartCommonControls() {
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES | ICC_DATE_CLASSES;
    InitCommonControlsEx(&icc);
}

// Opens the single-instance mutex into mutex, held until wWinMain returns. True when another
// instance already holds it.
bool AnotherInstanceRuns(UniqueHandle& mutex) {
    mutex = UniqueHandle(CreateMutexW(nullptr, FALSE, kSingleInstanceMutexName));
    DWORD error = GetLastError();
    return mutex.valid() && (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED);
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

// A started installer closes and restarts the program: end at once, without the rest of the
// shutdown sequence, once the running action has finished and the queue file alone holds exactly
// the waiting actions.
void HandleUpdateCheckResultMessage(HWND mainWindow, LPARAM record) {
    if (OutcomeEndsProcess(OnUpdateCheckResultMessage(mainWindow, record))) {
        StopActionProcessor();
        StopQueueWriter();
        TerminateProcess(GetCurrentProcess(), 0);
    }
}

// The automatic update check, or at once the quick-guide prompt, which otherwise follows the check's
// result. An unattended run makes no check: the offer it may lead to could not be answered.
void StartUpdateCheckOrQuickGuide(HWND mainWindow) {
    SetAfterAutomaticUpdateCheck(OfferQuickGuideAtStartup);
    if (GlobalSettings().checkUpdatesOnStartup && !PostponeQuestionInUnattendedRun(L"update offer"))
        StartUpdateCheck(mainWindow, false);
    else
        OfferQuickGuideAtStartup(mainWindow);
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
    SetUnattendedRun(options.closeAfterScan);
    SetMakerIdentifiers({SORTWELL_WEBSITE_URL, SORTWELL_BITCOIN_ADDRESS, SORTWELL_ETHEREUM_ADDRESS,
                         SORTWELL_KOFI_URL, SORTWELL_BUYMEACOFFEE_URL});

    // Released in the reverse order, on every return: the mutex, GDI+, COM.
    ComApartment com;
    GdiplusSession gdiplus;
    StartCommonControls();

    UniqueHandle instanceMutex;
    if (AnotherInstanceRuns(instanceMutex)) {
        ActivateRunningInstance();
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
    StartOnlineHousekeeping();

    WindowStateCache windowState = GetWindowStateCache();
    InitialWindowPlacement placement = ComputeInitialWindowPlacement(windowState);
    int x = placement.useDefaultPosition ? CW_USEDEFAULT : placement.x;
    int y = placement.useDefaultPosition ? CW_USEDEFAULT : placement.y;
    SetMainWindowDestroyHandler(RunShutdownSequence);
    InstallOnlineHooks();
    InstallTipsHooks();
    HWND mainWindow = CreateMainWindow(instance, x, y, placement.width, placement.height);
    if (mainWindow == nullptr) {
        StopOnlineServices();
        return 0;
    }
    SetMainWindowIcons(mainWindow);
    ShowMainWindow(mainWindow, args, argsSplit, showCommand, placement.maximized);

    // The birthday dialog does not block: startup goes on while it is open.
    CheckBirthday(mainWindow);
    AskTelemetryConsent(mainWindow);
    if (TelemetryConsented())
        EnsureInstallId();
    StartUpdateCheckOrQuickGuide(mainWindow);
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
    // A network thread that did not stop in time must not run into the teardown of the program's
    // static state: ExitProcess ends it first.
    if (NetWorkerLeftBehind())
        ExitProcess((UINT)exitCode);
    return exitCode;
}

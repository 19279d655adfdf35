#pragma once
// The pieces of the program's start and stop that are more than one call: the single-instance
// hand-off, window class registration, the command-line reset, the startup-scan decision, the
// message loop and the shutdown sequence. wWinMain (Main.cpp) calls them in order.

#include <windows.h>

#include <string>


#include "app/CommandLine.h"

constexpr wchar_t kSingleInstanceMutexName[] = L"Local\\Sortwell.SingleInstance";

// A second start: looks for the running main window (20 tries, 50 ms apart), asks it to come to
// the front and makes it the foreground window. True when a window was found.
bool ActivateRunningInstance();

// Registers every window class of the program, dialogs first and "MyAppClass" last.
bool RegisterWindowClasses(HINSTANCE instance);

// "--reset-settings": the built-in defaults (never defaults.ini, telemetry consent included),
// autostart aligned to the default, saved, and logged. The extension categories stay as loaded.
void RunCommandLineReset();

// What the startup scan decision comes to, worked out without side effects.
struct StartupScanDecision {
    enum class Scan { None, RunAll, Folder };
    Scan scan = Scan::None;
    std::wstring folder;      // for Scan::Folder
    bool logSkipped = false;  // a scan was asked for but the mode is Stopped
    bool closeAfterScanPending = false;
    bool closeNow = false;  // --close-after-scan with nothing scheduled
};
StartupScanDecision DecideStartupScan(const CommandLineOptions& options, int appMode,
                                      bool runAllActiveRulesAtStartup);

// Logs and posts what the decision says to the main window.
void ApplyStartupScanDecision(HWND mainWindow, const StartupScanDecision& decision);

// What the message loop does with a message before dispatching it: Ctrl+A in edit fields, the
// dialogs' keyboard navigation and Tab in the main window. True when the message was taken.
bool PreTranslateAppMessage(MSG& msg);

// Runs the message loop until WM_QUIT; returns the quit message's exit code.
int RunMessageLoop();

// The main window's WM_DESTROY duties, in order: forget the window handle, clear the status
// queues, free the interface's resources, kill the housekeeping timer, stop the online services,
// stop the scan, the processor and the watchers, remove the tray icon and destroy the window icons,
// post quit.
void RunShutdownSequence(HWND mainWindow);

// The online services' part of the shutdown (cancel and join the update check, join telemetry),
// installed by wWinMain; it runs right after the housekeeping timer is killed.
void SetOnlineShutdownStep(void (*step)());

// The big and small window icons set at startup (destroyed by the shutdown sequence).
void SetMainWindowIcons(HWND mainWindow);

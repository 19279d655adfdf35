#pragma once
// The action processor: one worker thread that takes due actions from the queue
// (engine/ActionQueue.h), runs them through DispatchAction, reports every outcome in the log and
// the status bar and puts failed actions back until their retries are used up (a failure that no
// retry can change, such as a file the Recycle Bin refuses, is reported once). Exceptions thrown
// by an action are caught inside its loop. The watchdog, run by the main window's housekeeping
// timer, restarts a worker that has died or stalled while idle and leaves a busy one alone.
//
// Start, Stop and the watchdog are called on the UI thread only.

#include <windows.h>

#include <cstdint>
#include <functional>

#include "actions/ActionResult.h"

struct QueuedAction;

// Starts the worker unless one is running (an ended one is joined first). A thread that cannot be
// created is logged; the next watchdog tick tries again.
void StartActionProcessor();

// Asks the worker to end and waits for it; true when it was running. The wait lasts as long as an
// action is running (an action is never cut off half-way), but a worker that does not end within
// kStalledWorkerJoinMs while outside an action is stuck and is left behind.
bool StopActionProcessor();

// The watchdog check of TIMER_HOUSEKEEPING. Does nothing without a main window.
void CheckActionProcessor(HWND mainWindow);

// CheckActionProcessor with the tick count given, so tests can look at a heartbeat from the future.
void CheckActionProcessorAt(HWND mainWindow, std::uint64_t nowTick);

// What one watchdog check decides from the processor's state.
enum class WatchdogStep { Nothing, RestartNotRunning, ReportStaleWhileBusy, RestartStalledIdle };

// A heartbeat older than this (ms) means the worker is stuck; an idle worker beats at least every
// 1000 ms.
constexpr std::uint64_t kHeartbeatStaleMs = 15000;

// The decision alone: not running restarts; a set heartbeat older than kHeartbeatStaleMs reports
// (busy) or restarts (idle); anything else is fine.
WatchdogStep DecideWatchdogStep(std::uint64_t nowTick, std::uint64_t heartbeat, bool running, bool busy);

// How long a stop waits for a worker outside an action to end before it abandons it (and the
// watchdog starts a new one), so that the UI thread never waits without bound for a stuck worker.
constexpr std::uint32_t kStalledWorkerJoinMs = 2000;

// Read-only views of the state, for the window and for checks.
bool IsActionProcessorRunning();
bool IsActionProcessorBusy();
std::uint64_t ActionProcessorHeartbeat();

// Test seams. The dispatch replaces DispatchAction (an empty function restores it), so tests can
// make an action throw or block. The turn hook, when set, runs at the start of every loop turn
// after the heartbeat, outside any action, so tests can make an idle worker hang.
void SetProcessorDispatchForTesting(std::function<ActionResult(const QueuedAction&)> dispatch);
void SetProcessorTurnHookForTesting(std::function<void()> hook);

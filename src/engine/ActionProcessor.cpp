#include "engine/ActionProcessor.h"

// How this works
//
// One worker thread loops: beat the heartbeat, skip while the mode is Stopped, take a due action,
// dispatch, report, and finish it in the queue (its removal, and a failure's retry with its delay,
// written together). Every exception of a turn is caught in the loop, so an action can never end
// the worker.
//
// The taken action stays in the queue file until it has run, and its removal is a short journal
// line (engine/ActionQueue.cpp), so a kill at any instant loses no action and a backlog costs no
// rewrite of the whole file per action. An action taken just as a stop or a switch to Stopped comes
// goes back into the queue through the queue's own merge rule.
//
// The state the watchdog reads (running, busy, stop requested, heartbeat) lives in a WorkerState
// record per worker thread, shared by the thread and by gWorker, the current worker. This is what
// lets the watchdog bound its wait for a worker that stalled while idle: it asks the worker to stop,
// waits at most kStalledWorkerJoinMs, and if the worker has not ended it abandons the thread and
// starts a new one. The abandoned thread only ever writes its own record, so it cannot make the new
// worker look dead or busy; when it wakes it sees its stop request and ends, and an action it took
// in the meantime goes back into the queue instead of running next to the new worker.
//
// A new worker first removes the stale temporaries of killed moves from the destinations of the
// queued moves (actions/MoveTemporaries.h; each folder once per process, so a restarted worker
// lists no folder twice). Sleeps wait on the record's condition variable so that a stop ends them at
// once.
// Start, stop and the watchdog run on the UI thread only.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "actions/ActionDispatch.h"
#include "actions/MoveTemporaries.h"
#include "base/AppMessages.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "base/StatusLines.h"
#include "core/RuleModel.h"
#include "engine/ActionQueue.h"

namespace {

struct WorkerState {
    std::atomic<bool> running{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<std::uint64_t> heartbeat{0};
    std::mutex wakeLock;  // guards exited; with wake, makes sleeps end at a stop request
    std::condition_variable wake;
    bool exited = false;
    std::thread thread;
};

constexpr std::uint32_t kStoppedModeSleepMs = 300;
constexpr std::uint32_t kRecoverySleepMs = 200;

std::mutex gWorkerLock;  // guards gWorker, the pointer (the record's fields are atomic)
std::shared_ptr<WorkerState> gWorker;
std::atomic<bool> gStaleWhileBusyReported{false};

std::mutex gHooksLock;
std::function<ActionResult(const QueuedAction&)> gDispatchOverride;
std::function<void()> gTurnHook;

std::shared_ptr<WorkerState> CurrentWorker() {
    std::lock_guard<std::mutex> guard(gWorkerLock);
    return gWorker;
}

// Sleeps up to ms, or less when a stop is requested.
void SleepUnlessStopped(WorkerState& state, std::uint32_t ms) {
    std::unique_lock<std::mutex> lock(state.wakeLock);
    state.wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return state.stopRequested.load(); });
}

ActionResult RunDispatch(const QueuedAction& action) {
    std::function<ActionResult(const QueuedAction&)> dispatch;
    {
        std::lock_guard<std::mutex> guard(gHooksLock);
        dispatch = gDispatchOverride;
    }
    return dispatch ? dispatch(action) : DispatchAction(action);
}

void RunTurnHook() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(gHooksLock);
        hook = gTurnHook;
    }
    if (hook) {
        hook();
    }
}

// Finishes the action in the queue (a failure with retries left goes back with its retry delay),
// then logs and shows the outcome.
void ReportResult(QueuedAction action, const ActionResult& result) {
    const std::wstring& path = action.path;
    std::wstring type = std::to_wstring(action.actionType);
    ActionOutcome outcome = ClassifyActionResult(result);
    const bool lastTry = result.noRetry || (action.retriesLeft < 1 && !result.inUse);
    if (outcome != ActionOutcome::Failed || lastTry) {
        FinishTakenAction(action);
    }
    switch (outcome) {
        case ActionOutcome::Executed:
            if (static_cast<AppMode>(ReadAppMode()) == AppMode::Simulation) {
                WriteLog(L"SIMULATION: Action executed: path='" + path + L"' actionType=" + type,
                         LogLevel::Standard);
                PostUiStatus(Translate(L"status.action.simulation_executed_prefix") + path);
            } else {
                WriteLog(L"Action executed: path='" + path + L"' actionType=" + type, LogLevel::Standard);
                PostUiStatus(Translate(L"status.action.executed_prefix") + path);
            }
            return;
        case ActionOutcome::Skipped: {
            std::wstring reason = SkipReason(result);
            WriteLog(
                L"Action skipped: path='" + path + L"' actionType=" + type + L" reason='" + reason + L"'",
                LogLevel::Standard);
            PostUiStatus(Translate(L"status.action.skipped_prefix") + path + L" (" + reason + L")");
            return;
        }
        case ActionOutcome::Failed:
            break;
    }
    std::uint64_t now = CurrentQueueTimeMs();
    std::uint64_t retryDue = action.retryDelaySeconds > 0
                                 ? now + static_cast<std::uint64_t>(action.retryDelaySeconds) * 1000
                                 : now;
    if (result.noRetry) {
        // Trying again cannot change it (the Recycle Bin refuses the file): one failure, no retry.
        PostStatusMessage(L"Action execution failed:\n" + result.message + L"\n\nPath: " + path);
        WriteLog(L"Action failed, not retried: path='" + path + L"' error='" + result.message + L"'",
                 LogLevel::Standard);
        PostUiStatus(Translate(L"status.action.failed_prefix") + path);
        return;
    }
    if (result.inUse) {
        // Another program still has the file open (most often still writing it): wait for it
        // without using up a retry, so the file is organized once, complete.
        QueuedAction later = action;
        later.dueMs = retryDue;
        FinishTakenAction(action, &later);
        WriteLog(L"Action postponed, file in use: path='" + path + L"' error='" + result.message + L"'",
                 LogLevel::Standard);
        return;
    }
    if (action.retriesLeft < 1) {
        PostStatusMessage(L"Action execution failed:\n" + result.message + L"\n\nPath: " + path);
        WriteLog(L"Action failed, retries exhausted: path='" + path + L"' error='" + result.message + L"'",
                 LogLevel::Standard);
        PostUiStatus(Translate(L"status.action.failed_prefix") + path);
        return;
    }
    QueuedAction retry = action;
    retry.retriesLeft -= 1;
    retry.dueMs = retryDue;
    FinishTakenAction(action, &retry);
    WriteLog(
        L"Action failed, rescheduled: path='" + path + L"' retriesLeft=" + std::to_wstring(retry.retriesLeft),
        LogLevel::Standard);
    PostUiStatus(Translate(L"status.action.retry_scheduled_prefix") + path);
}

void RecoverFromException(WorkerState& state, bool standard) {
    state.busy = false;
    state.heartbeat = GetTickCount64();
    // Reporting allocates; if even that throws, the loop still goes on.
    try {
        if (standard) {
            WriteLog(L"Action processor caught std::exception; continuing loop.", LogLevel::Standard);
            PostStatusMessage(L"Action processor recovered from an internal error and continues running.");
        } else {
            WriteLog(L"Action processor caught unknown exception; continuing loop.", LogLevel::Standard);
            PostStatusMessage(
                L"Action processor recovered from an unknown internal error and continues running.");
        }
    } catch (...) {
    }
    SleepUnlessStopped(state, kRecoverySleepMs);
}

// One turn of the loop. False when the worker is to end.
bool RunOneTurn(WorkerState& state) {
    if (state.stopRequested) {
        return false;
    }
    state.heartbeat = GetTickCount64();
    RunTurnHook();
    if (state.stopRequested) {
        return false;
    }
    if (static_cast<AppMode>(ReadAppMode()) == AppMode::Stopped) {
        SleepUnlessStopped(state, kStoppedModeSleepMs);
        return true;
    }
    QueuedAction action;
    std::uint32_t waitMs = 0;
    if (!TakeDueAction(action, waitMs)) {
        SleepUnlessStopped(state, waitMs);
        return true;
    }
    // Stopped (or abandoned as stalled), or the mode switched to Stopped, between the take and the
    // run: the action goes back, so that it runs once, later, instead of next to a new worker.
    if (state.stopRequested || static_cast<AppMode>(ReadAppMode()) == AppMode::Stopped) {
        ReturnTakenAction(action);
        return !state.stopRequested;
    }
    ActionResult result;
    try {
        state.heartbeat = GetTickCount64();
        state.busy = true;
        result = RunDispatch(action);
        state.busy = false;
        state.heartbeat = GetTickCount64();
    } catch (...) {
        // The action that threw is not put back.
        state.busy = false;
        FinishTakenAction(action);
        throw;
    }
    ReportResult(action, result);
    return true;
}

// Before the first action: what killed moves of an earlier run left in the destinations of the
// queued moves goes (once per folder and process). Beats the heartbeat and gives way to a stop.
void RemoveLeftoversOfQueuedMoves(WorkerState& state) {
    try {
        RemoveStaleTemporariesOfQueuedMoves(CopyActionQueue(), [&state] {
            state.heartbeat = GetTickCount64();
            return !state.stopRequested.load();
        });
    } catch (...) {
        // Leftovers that stay are only wasted room; the worker goes on.
    }
}

void WorkerLoop(std::shared_ptr<WorkerState> state) {
    state->running = true;
    state->busy = false;
    state->heartbeat = GetTickCount64();
    RemoveLeftoversOfQueuedMoves(*state);
    for (;;) {
        bool goOn = true;
        try {
            goOn = RunOneTurn(*state);
        } catch (const std::exception&) {
            RecoverFromException(*state, true);
        } catch (...) {
            RecoverFromException(*state, false);
        }
        if (!goOn) {
            break;
        }
    }
    state->busy = false;
    state->running = false;
    state->heartbeat = GetTickCount64();
    {
        std::lock_guard<std::mutex> guard(state->wakeLock);
        state->exited = true;
    }
    state->wake.notify_all();
}

void RequestStop(WorkerState& state) {
    {
        std::lock_guard<std::mutex> guard(state.wakeLock);
        state.stopRequested = true;
    }
    state.wake.notify_all();
}

// Waits for the worker to end. With waitOutAction, time the worker spends busy with an action does
// not count: at shutdown the process exits right after this, and cutting a move or an archive write
// off half-way could damage the user's files. Outside an action a worker ends within milliseconds
// of a stop request, so one that has spent boundMs outside an action without ending is stuck; false
// then. Without waitOutAction (the watchdog on the UI thread) the bound is plain wall time.
bool WaitForWorkerEnd(WorkerState& worker, std::uint32_t boundMs, bool waitOutAction) {
    constexpr std::uint32_t kSliceMs = 50;
    std::uint32_t idleWaitedMs = 0;
    std::unique_lock<std::mutex> lock(worker.wakeLock);
    while (!worker.exited) {
        if (idleWaitedMs >= boundMs) {
            return false;
        }
        worker.wake.wait_for(lock, std::chrono::milliseconds(kSliceMs), [&] { return worker.exited; });
        if (!waitOutAction || !worker.busy) {
            idleWaitedMs += kSliceMs;
        }
    }
    return true;
}

// Asks the current worker to end and waits for it (see WaitForWorkerEnd); a worker stuck outside
// an action is abandoned. True when it was running.
bool StopWorker(std::uint32_t boundMs, bool waitOutAction) {
    std::shared_ptr<WorkerState> worker;
    {
        std::lock_guard<std::mutex> guard(gWorkerLock);
        worker = std::move(gWorker);
        gWorker.reset();
    }
    if (!worker) {
        return false;
    }
    bool wasRunning = worker->running.load();
    RequestStop(*worker);
    bool ended = WaitForWorkerEnd(*worker, boundMs, waitOutAction);
    if (worker->thread.joinable()) {
        if (ended) {
            worker->thread.join();
        } else {
            worker->thread.detach();
            WriteLog(L"Action processor worker did not end within " + std::to_wstring(boundMs) +
                         L" ms; leaving it behind.",
                     LogLevel::Standard);
        }
    }
    worker->running = false;
    worker->busy = false;
    return wasRunning;
}

}  // namespace

WatchdogStep DecideWatchdogStep(std::uint64_t nowTick, std::uint64_t heartbeat, bool running, bool busy) {
    if (!running) {
        return WatchdogStep::RestartNotRunning;
    }
    if (heartbeat != 0 && heartbeat < nowTick && nowTick - heartbeat > kHeartbeatStaleMs) {
        return busy ? WatchdogStep::ReportStaleWhileBusy : WatchdogStep::RestartStalledIdle;
    }
    return WatchdogStep::Nothing;
}

void StartActionProcessor() {
    std::shared_ptr<WorkerState> old = CurrentWorker();
    if (old) {
        if (old->running) {
            return;
        }
        // Not running: the old thread has ended or is ending.
        StopWorker(kStalledWorkerJoinMs, false);
    }
    auto state = std::make_shared<WorkerState>();
    // Counted as running from here, so that a watchdog tick before the thread's first instruction
    // does not start a second worker.
    state->running = true;
    state->heartbeat = GetTickCount64();
    gStaleWhileBusyReported = false;
    try {
        state->thread = std::thread(WorkerLoop, state);
    } catch (const std::exception& e) {
        std::string what = e.what();
        WriteLog(L"Action processor thread could not be started: " + std::wstring(what.begin(), what.end()) +
                     L"; retrying at the next check.",
                 LogLevel::Standard);
        return;
    }
    std::lock_guard<std::mutex> guard(gWorkerLock);
    gWorker = std::move(state);
}

bool StopActionProcessor() {
    return StopWorker(kStalledWorkerJoinMs, true);
}

void CheckActionProcessorAt(HWND mainWindow, std::uint64_t nowTick) {
    if (mainWindow == nullptr || !IsWindow(mainWindow)) {
        return;
    }
    std::shared_ptr<WorkerState> worker = CurrentWorker();
    std::uint64_t heartbeat = worker ? worker->heartbeat.load() : 0;
    bool running = worker && worker->running.load();
    bool busy = worker && worker->busy.load();
    switch (DecideWatchdogStep(nowTick, heartbeat, running, busy)) {
        case WatchdogStep::RestartNotRunning:
            WriteLog(L"Action processor is not running; restarting.", LogLevel::Standard);
            StartActionProcessor();
            break;
        case WatchdogStep::ReportStaleWhileBusy:
            // A long action (a large archive, a slow share) may take as long as it needs.
            if (!gStaleWhileBusyReported.exchange(true)) {
                WriteLog(L"Action processor heartbeat stale while busy; keeping worker alive.",
                         LogLevel::Standard);
            }
            return;
        case WatchdogStep::RestartStalledIdle:
            WriteLog(L"Action processor heartbeat stalled while idle; restarting.", LogLevel::Standard);
            // A stalled worker that starts an action just now is left to finish it on its own.
            StopWorker(kStalledWorkerJoinMs, false);
            StartActionProcessor();
            break;
        case WatchdogStep::Nothing:
            break;
    }
    gStaleWhileBusyReported = false;
}

void CheckActionProcessor(HWND mainWindow) {
    CheckActionProcessorAt(mainWindow, GetTickCount64());
}

bool IsActionProcessorRunning() {
    std::shared_ptr<WorkerState> worker = CurrentWorker();
    return worker && worker->running.load();
}

bool IsActionProcessorBusy() {
    std::shared_ptr<WorkerState> worker = CurrentWorker();
    return worker && worker->busy.load();
}

std::uint64_t ActionProcessorHeartbeat() {
    std::shared_ptr<WorkerState> worker = CurrentWorker();
    return worker ? worker->heartbeat.load() : 0;
}

void SetProcessorDispatchForTesting(std::function<ActionResult(const QueuedAction&)> dispatch) {
    std::lock_guard<std::mutex> guard(gHooksLock);
    gDispatchOverride = std::move(dispatch);
}

void SetProcessorTurnHookForTesting(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(gHooksLock);
    gTurnHook = std::move(hook);
}

#include "engine/UndoWorker.h"

// One std::thread per batch. The ids are copied into the thread; its progress lives in atomics the
// UI reads. A post of MSG_UNDO_PROGRESS goes out only when none is outstanding (gProgressPosted),
// so a batch of a thousand costs the window a handful of repaints, and the last post (running
// cleared) always reaches it because the thread clears running before it posts. The UI joins the
// ended thread when it acknowledges that post, or at the next start or at shutdown.

#include <atomic>
#include <mutex>
#include <thread>

#include "actions/UndoAction.h"
#include "base/AppMessages.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/StatusLines.h"

namespace {

std::thread gThread;  // UI thread only
std::atomic<bool> gRunning{false};
std::atomic<bool> gCancel{false};
std::atomic<bool> gCancelled{false};
std::atomic<std::size_t> gTotal{0};
std::atomic<std::size_t> gDone{0};
std::atomic<std::size_t> gUndone{0};
std::atomic<bool> gProgressPosted{false};

void PostProgress() {
    if (!gProgressPosted.exchange(true) && !PostToMainWindow(MSG_UNDO_PROGRESS))
        gProgressPosted = false;
}

void RunBatch(std::vector<std::uint64_t> ids) {
    std::size_t failed = 0;
    for (std::uint64_t id : ids) {
        if (gCancel) {
            gCancelled = true;
            break;
        }
        UndoResult result = UndoHistoryRecord(id);
        if (result.ok) {
            ++gUndone;
            if (result.numbered)
                PostUiStatus(Translate(L"status.undo.numbered_prefix") + result.restoredPath);
        } else {
            ++failed;
            PostUiStatus(Translate(L"status.undo.failed_prefix") + result.message);
        }
        ++gDone;
        PostProgress();
    }
    PostUiStatus(UndoSummaryText(gUndone, failed, gCancelled));
    gRunning = false;
    // The final post must not be swallowed by one that the window has not acknowledged yet.
    gProgressPosted = false;
    PostProgress();
}

void JoinEnded() {
    if (gThread.joinable() && !gRunning)
        gThread.join();
}

}  // namespace

bool StartUndoBatch(std::vector<std::uint64_t> ids) {
    if (gRunning || ids.empty())
        return false;
    JoinEnded();
    gCancel = false;
    gCancelled = false;
    gTotal = ids.size();
    gDone = 0;
    gUndone = 0;
    gRunning = true;
    WriteLog(L"Undo started: records=" + std::to_wstring(ids.size()), LogLevel::Detailed);
    try {
        gThread = std::thread(RunBatch, std::move(ids));
    } catch (...) {
        gRunning = false;
        WriteLog(L"Undo thread could not be started.", LogLevel::Standard);
        return false;
    }
    return true;
}

void RequestUndoCancel() {
    if (gRunning)
        gCancel = true;
}

UndoProgress ReadUndoProgress() {
    UndoProgress progress;
    progress.running = gRunning;
    progress.total = gTotal;
    progress.done = gDone;
    progress.undone = gUndone;
    progress.cancelled = gCancelled;
    return progress;
}

void AcknowledgeUndoProgress() {
    gProgressPosted = false;
    JoinEnded();
}

void StopUndoWorker() {
    gCancel = true;
    if (gThread.joinable())
        gThread.join();
    gRunning = false;
}

std::wstring UndoSummaryText(std::size_t undone, std::size_t failed, bool cancelled) {
    std::wstring text = Translate(cancelled ? L"status.undo.cancelled" : L"status.undo.finished");
    text += L" " + std::to_wstring(undone) + Translate(L"status.undo.undone_suffix");
    if (failed > 0)
        text += L", " + std::to_wstring(failed) + Translate(L"status.undo.failed_suffix");
    return text;
}

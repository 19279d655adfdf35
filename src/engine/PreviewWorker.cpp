#include "engine/PreviewWorker.h"

// How the worker works: one request slot and one result slot behind one lock. A request bumps the
// generation number; the running preview asks "is my generation still the newest, and no stop?"
// before every entry and every rule, so a newer request or a stop ends it at once. A result is
// stored only when its generation is still the newest, and announced with MSG_PREVIEW_READY only
// when no earlier announcement is unanswered (the window takes the result and clears that flag).

#include <process.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// The walk recurses once per folder level, as the scan's does: the same room for deep trees.
constexpr SIZE_T kPreviewThreadStackBytes = 16 * 1024 * 1024;

struct PreviewJob {
    PreviewRequest request;
    PreviewPreparation prepare;
};

}  // namespace

struct PreviewWorker {
    HWND window = nullptr;
    HANDLE thread = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;                          // under lock
    std::optional<PreviewJob> waiting;          // under lock: the newest request, not yet started
    bool running = false;                       // under lock
    std::atomic<unsigned long long> newest{0};  // generation of the newest request
    std::atomic<bool> stopping{false};
    std::unique_ptr<PreviewResult> ready;  // under lock
    bool announced = false;                // under lock: a MSG_PREVIEW_READY is unanswered
};

namespace {

void RunJob(PreviewWorker& worker, PreviewJob job, unsigned long long generation) {
    const std::function<bool()> cancelled = [&worker, generation] {
        return worker.stopping.load() || worker.newest.load() != generation;
    };
    auto result = std::make_unique<PreviewResult>();
    std::wstring stoppedBy;
    if (job.prepare && !job.prepare(job.request, stoppedBy)) {
        result->stoppedBy = stoppedBy;
        result->cancelled = cancelled();
    } else {
        *result = ComputePreview(job.request, cancelled);
    }
    std::lock_guard<std::mutex> guard(worker.lock);
    worker.running = false;
    if (worker.stop || worker.newest.load() != generation)
        return;  // superseded: the newer request brings its own result
    worker.ready = std::move(result);
    if (worker.announced)
        return;
    worker.announced = PostMessageW(worker.window, MSG_PREVIEW_READY, 0, 0) != FALSE;
}

unsigned __stdcall WorkerMain(void* parameter) {
    PreviewWorker& worker = *static_cast<PreviewWorker*>(parameter);
    for (;;) {
        PreviewJob job;
        unsigned long long generation = 0;
        {
            std::unique_lock<std::mutex> guard(worker.lock);
            worker.wake.wait(guard, [&] { return worker.stop || worker.waiting.has_value(); });
            if (worker.stop)
                return 0;
            job = std::move(*worker.waiting);
            worker.waiting.reset();
            worker.running = true;
            generation = worker.newest.load();
        }
        RunJob(worker, std::move(job), generation);
    }
}

}  // namespace

PreviewWorker* StartPreviewWorker(HWND window) {
    auto worker = std::make_unique<PreviewWorker>();
    worker->window = window;
    const uintptr_t thread = _beginthreadex(nullptr, unsigned(kPreviewThreadStackBytes), WorkerMain,
                                            worker.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0)
        return nullptr;
    worker->thread = reinterpret_cast<HANDLE>(thread);
    return worker.release();
}

void RequestPreview(PreviewWorker* worker, PreviewRequest request, PreviewPreparation prepare) {
    if (worker == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->waiting = PreviewJob{std::move(request), std::move(prepare)};
        worker->ready.reset();
        worker->newest.fetch_add(1);  // the running preview sees this and stops
    }
    worker->wake.notify_one();
}

bool TakePreviewResult(PreviewWorker* worker, PreviewResult& result) {
    if (worker == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(worker->lock);
    worker->announced = false;
    if (!worker->ready)
        return false;
    result = std::move(*worker->ready);
    worker->ready.reset();
    return true;
}

bool IsPreviewBusy(PreviewWorker* worker) {
    if (worker == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(worker->lock);
    return worker->running || worker->waiting.has_value();
}

void StopPreviewWorker(PreviewWorker* worker) {
    if (worker == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->stop = true;
        worker->stopping.store(true);
        worker->waiting.reset();
    }
    worker->wake.notify_one();
    WaitForSingleObject(worker->thread, INFINITE);
    CloseHandle(worker->thread);
    delete worker;
}

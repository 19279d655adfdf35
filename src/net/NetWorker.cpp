/*
 * Runs one piece of work on its own thread. The std::function moves to the heap and belongs to the
 * thread, so a worker abandoned at its deadline touches nothing of the NetWorker that started it.
 */
#include "net/NetWorker.h"

#include <process.h>

#include <atomic>
#include <string>

#include "base/SessionLog.h"

namespace {

std::atomic<bool> gLeftBehind{false};

unsigned __stdcall NetWorkerMain(void* parameter) {
    auto* work = static_cast<std::function<void()>*>(parameter);
    (*work)();
    delete work;
    return 0;
}

}  // namespace

NetWorker::~NetWorker() {
    if (thread_ != nullptr)
        CloseHandle(thread_);
}

bool NetWorker::Start(std::function<void()> work) {
    if (thread_ != nullptr)
        return false;
    auto* owned = new std::function<void()>(std::move(work));
    uintptr_t thread = _beginthreadex(nullptr, 0, NetWorkerMain, owned, 0, nullptr);
    // No thread took over the work, so it is freed here.
    if (thread == 0) {
        delete owned;
        return false;
    }
    thread_ = reinterpret_cast<HANDLE>(thread);
    return true;
}

bool NetWorker::Join(ULONGLONG deadline, const wchar_t* name) {
    if (thread_ == nullptr)
        return true;
    DWORD wait = INFINITE;
    if (deadline != kNoDeadline) {
        ULONGLONG now = GetTickCount64();
        // A deadline already past gives 0, which only asks whether the thread has ended.
        wait = deadline > now ? (DWORD)(deadline - now) : 0;
    }
    bool ended = WaitForSingleObject(thread_, wait) == WAIT_OBJECT_0;
    // Closed in either case, so that Start can be used again.
    CloseHandle(thread_);
    thread_ = nullptr;
    if (!ended) {
        gLeftBehind.store(true);
        LogDetailed(std::wstring(name) + L" did not stop in time; leaving it behind.");
    }
    return ended;
}

bool NetWorkerLeftBehind() {
    return gLeftBehind.load();
}

#pragma once
// A worker thread of the online services (the update check, telemetry, the removal of earlier
// installers) that a stop waits for with a deadline.
//
// The work and everything it captured belong to the thread itself. A thread told to stop ends
// within one wait slice of its request (net/OnlineRequest.h), so the deadline is a safety net: a
// thread that still runs when it passes is left behind, logged, with nothing of the caller's that it
// could reach. Such a thread must not meet the program's static state being torn down at exit, so
// the process then ends with ExitProcess, which stops the remaining threads first
// (NetWorkerLeftBehind).

#include <windows.h>

#include <functional>

constexpr ULONGLONG kNoDeadline = ~0ULL;

// The deadline of the whole stop of the online services at shutdown, and of the wait for a previous
// check or event before a new one.
constexpr DWORD kNetStopDeadlineMs = 2000;

class NetWorker {
  public:
    NetWorker() = default;
    ~NetWorker();
    NetWorker(const NetWorker&) = delete;
    NetWorker& operator=(const NetWorker&) = delete;

    // Starts work on a new thread; false when no thread could be made (work does not run then).
    bool Start(std::function<void()> work);
    bool Exists() const { return thread_ != nullptr; }

    // Waits until the thread has ended or GetTickCount64() reaches deadline. True when it ended (or
    // there was none); false when it was left behind (name says which in the log line).
    bool Join(ULONGLONG deadline, const wchar_t* name);

  private:
    HANDLE thread_ = nullptr;
};

// A stop had to leave a thread behind during this run.
bool NetWorkerLeftBehind();

#pragma once
// One online request (the update check, the release notes, the download, telemetry), bounded as a
// whole and ended on demand.
//
// How it works. WinHTTP's timeouts apply to each read: a server that sends one byte just inside them
// holds a synchronous request, and every thread that waits for it, for minutes. So each request runs
// in WinHTTP's asynchronous mode: the worker thread starts one step (send, receive the headers, ask
// what has arrived, read it) and waits for that step's completion callback in slices of
// kWaitSliceMs, looking at its abort flag and at the request's overall deadline between slices. When
// either ends the request, the worker closes its own handles and returns at once: it never sits
// inside a WinHTTP call that only the server can end, so a thread that is told to stop does stop.
// (Closing a request handle from another thread is no substitute: under Wine it does not wake a
// blocked synchronous call, and it races with the owner's next call on that handle.)
//
// The body is read as it arrives: WinHttpQueryDataAvailable waits for the next bytes, and
// WinHttpReadData then asks for no more than have arrived (a read for more would wait for the rest).
//
// WinHTTP may still call back after the handle was closed, up to its HANDLE_CLOSING notification;
// under Wine a receive blocked inside WinHTTP's own thread finishes first. Everything such a late
// callback touches (the completion event, the send body, the read buffer) lives in a record that the
// request and WinHTTP share; whichever lets go last frees it.
//
// Certificates are always checked: nothing here (or anywhere in the program) sets the security flags
// that would let a request ignore a certificate error. WinHTTP never follows a redirect by itself: a
// redirect could lead to any host, past the check of allowed hosts, so a caller that follows one
// checks the new address first (the download does).

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <string>

// Owns one WinHTTP handle (session, connection or request).
class WinHttpHandle {
  public:
    WinHttpHandle() = default;
    explicit WinHttpHandle(HINTERNET handle) : handle_(handle) {}
    ~WinHttpHandle() { Reset(); }
    WinHttpHandle(const WinHttpHandle&) = delete;
    WinHttpHandle& operator=(const WinHttpHandle&) = delete;

    HINTERNET Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset(HINTERNET handle = nullptr) {
        if (handle_)
            WinHttpCloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HINTERNET handle_ = nullptr;
};

struct OnlineTimeouts {
    int resolveMs;
    int connectMs;
    int sendMs;
    int receiveMs;
};

// A request bounded by its own timeouts as a whole: their sum.
constexpr DWORD SumOfTimeouts(const OnlineTimeouts& timeouts) {
    return (DWORD)(timeouts.resolveMs + timeouts.connectMs + timeouts.sendMs + timeouts.receiveMs);
}

// How long a worker waits for a step before it looks at its abort flag and deadline again.
constexpr DWORD kWaitSliceMs = 50;

struct RequestRecord;

class OnlineRequest {
  public:
    // deadlineMs counts from now; 0 means none (the download, which the user cancels). abort may be
    // null; once it is set, the next step (or the one being waited for) fails.
    OnlineRequest(const OnlineTimeouts& timeouts, DWORD deadlineMs, const std::atomic<bool>* abort);
    ~OnlineRequest();
    OnlineRequest(const OnlineRequest&) = delete;
    OnlineRequest& operator=(const OnlineRequest&) = delete;

    // The stages, each false with Error() on failure: a session with the user agent and the automatic
    // proxy setting (the default one where the system does not know it, as before Windows 8.1); a
    // connection to host on OnlinePort(); a secure request (verb "GET" or "POST") for path with the
    // default HTTP version, no referrer or accept types, redirects off and the four timeouts (the
    // receive one also for the wait for the response headers).
    bool OpenSession();
    bool Connect(const std::wstring& host);
    bool Open(const wchar_t* verb, const std::wstring& path);

    // Sends the header block (empty: none) and the body, then waits for the response headers.
    bool Send(const std::wstring& headers, const std::string& body);

    // The response's status code, 0 when it cannot be read; its Location header, empty when absent;
    // its Content-Length, false when absent or not a number.
    DWORD Status() const;
    std::wstring Location() const;
    bool ContentLength(unsigned long long& length) const;

    // Waits for the next bytes of the body and reads at most size of what has arrived: true with
    // got > 0, true with got == 0 at the end of the body, false on a failure, the abort or the deadline.
    bool ReadAvailable(char* buffer, DWORD size, DWORD& got);

    // Reads the body in pieces of up to 4095 bytes until the end, a failure, the abort or the
    // deadline, or until more than limit bytes were collected (checked after each piece, so the last
    // piece can pass it). Stopped() tells whether the abort or the deadline cut it short.
    std::string ReadBodyUpTo(size_t limit);

    // The system error of the step that failed: ERROR_WINHTTP_OPERATION_CANCELLED after the abort,
    // ERROR_WINHTTP_TIMEOUT past the deadline.
    DWORD Error() const { return error_; }
    // The abort or the deadline ended the request (its handles are closed).
    bool Stopped() const { return stopped_; }

  private:
    bool Fail(DWORD error);
    bool StopDue();
    bool WaitFor(DWORD completion);
    void Close();

    OnlineTimeouts timeouts_;
    ULONGLONG deadline_ = 0;
    const std::atomic<bool>* abort_ = nullptr;
    RequestRecord* record_ = nullptr;
    WinHttpHandle session_, connection_, request_;
    DWORD error_ = 0;
    bool stopped_ = false;
};

// UTF-8 bytes as wide text (no flags: invalid bytes become replacement characters); and back.
std::wstring WideFromUtf8(const std::string& bytes);
std::string Utf8FromWide(const std::wstring& text);

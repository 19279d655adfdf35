#pragma once
// The WinHTTP pieces every online request shares: a session with the program's user agent, a
// connection to a host on the build's online port, a secure request, the timeouts, the status code
// and a bounded body read. Synchronous WinHTTP only; callers run on worker threads.
//
// Certificates are always checked: nothing here (or anywhere in the program) sets the security flags
// that would let a request ignore a certificate error.
//
// Timeouts: WinHttpSetTimeouts' receive timeout does not bound the wait for the response headers on
// every WinHTTP (Wine applies it only to body reads), so the receive value is also set as
// WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT. That keeps every request, and so every join of a request
// thread, bounded even where closing a handle from another thread does not abort a blocked call.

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
    HINTERNET Release() {
        HINTERNET handle = handle_;
        handle_ = nullptr;
        return handle;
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

// A session with the user agent and the automatic proxy setting (the default proxy setting where
// the system does not know the automatic one, as before Windows 8.1). Null on failure.
HINTERNET OpenOnlineSession();

// A connection to host on OnlinePort(). Null on failure.
HINTERNET ConnectOnline(HINTERNET session, const std::wstring& host);

// A secure request (verb "GET" or "POST") for path, default HTTP version, no referrer or accept types.
// WinHTTP never follows a redirect by itself: a redirect could lead to any host, past the check of
// allowed hosts, so a caller that follows one checks the new address first (the download does).
HINTERNET OpenSecureRequest(HINTERNET connection, const wchar_t* verb, const std::wstring& path);

// The four timeouts, the receive one also for the wait for the response headers.
void ApplyTimeouts(HINTERNET request, const OnlineTimeouts& timeouts);

// The response's status code, 0 when it cannot be read.
DWORD ReadStatusCode(HINTERNET request);

// True for the redirect status codes (301, 302, 303, 307, 308).
bool IsRedirectStatus(DWORD status);

// The response's Location header, empty when absent.
std::wstring ReadLocation(HINTERNET request);

// The response's Content-Length as a number, 0 when absent or unreadable.
unsigned long long ReadContentLength(HINTERNET request);

// Reads the body in pieces of up to 4095 bytes until a read returns nothing or fails, abort is set,
// or more than limit bytes were collected (checked after each piece, so the last piece can pass it).
std::string ReadBodyUpTo(HINTERNET request, size_t limit, const std::atomic<bool>* abort);

// UTF-8 bytes as wide text (no flags: invalid bytes become replacement characters); and back.
std::wstring WideFromUtf8(const std::string& bytes);
std::string Utf8FromWide(const std::wstring& text);

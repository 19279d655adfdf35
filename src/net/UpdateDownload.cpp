#include "net/UpdateDownload.h"

#include <vector>

#include "base/AppMessages.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "net/ReleaseInfo.h"

namespace {

constexpr int kDownloadRedirectLimit = 5;

void LogFailure(const std::wstring& text) {
    WriteLog(L"Update download failed: " + text, LogLevel::Standard);
}

void Post(HWND notify, UINT message, WPARAM wParam) {
    if (notify != nullptr)
        PostMessageW(notify, message, wParam, 0);
}

// The streaming part, once the response is there: false on a write error or cancellation.
bool StreamToFile(DownloadJob& job, HINTERNET request, HANDLE file, HWND notify) {
    unsigned long long length = ReadContentLength(request);
    unsigned long long done = 0;
    std::vector<char> piece(kDownloadPiece);
    while (!job.cancel.load()) {
        DWORD got = 0;
        if (!WinHttpReadData(request, piece.data(), kDownloadPiece, &got) || got == 0)
            break;
        DWORD written = 0;
        if (!WriteFile(file, piece.data(), got, &written, nullptr) || written != got) {
            LogFailure(L"file write error " + std::to_wstring(GetLastError()));
            return false;
        }
        done += got;
        if (length > 0)
            Post(notify, MSG_DOWNLOAD_PROGRESS, (WPARAM)DownloadPercent(done, length));
    }
    return !job.cancel.load();
}

// The handles of one response, kept open while its body is read.
struct OpenResponse {
    WinHttpHandle session, connection, request;
    void Close() {
        request.Reset();
        connection.Reset();
        session.Reset();
    }
};

// Sends the GET for url and waits for the response. False (logged) on any failure but a status.
bool Request(DownloadJob& job, const std::wstring& url, OpenResponse& open) {
    std::wstring host, path;
    if (!SplitHttpsUrl(url, host, path)) {
        LogFailure(L"invalid or non-HTTPS URL: " + url);
        return false;
    }
    open.session.Reset(OpenOnlineSession());
    if (!open.session) {
        LogFailure(L"WinHttpOpen error " + std::to_wstring(GetLastError()));
        return false;
    }
    open.connection.Reset(ConnectOnline(open.session.Get(), host));
    if (!open.connection) {
        LogFailure(L"WinHttpConnect error " + std::to_wstring(GetLastError()) + L" (host: " + host + L")");
        return false;
    }
    open.request.Reset(OpenSecureRequest(open.connection.Get(), L"GET", path));
    if (!open.request) {
        LogFailure(L"WinHttpOpenRequest error " + std::to_wstring(GetLastError()));
        return false;
    }
    ApplyTimeouts(open.request.Get(), kDownloadTimeouts);
    if (job.cancel.load())
        return false;
    if (!WinHttpSendRequest(open.request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, 0) ||
        !WinHttpReceiveResponse(open.request.Get(), nullptr)) {
        DWORD error = GetLastError();
        if (!job.cancel.load())
            LogFailure(L"WinHttpSendRequest/ReceiveResponse error " + std::to_wstring(error));
        return false;
    }
    return true;
}

bool Download(DownloadJob& job, HWND notify) {
    // Release files are often served through a redirect (a release page to its content host): a
    // redirect is followed only to an address that passes the same host check as the first one.
    std::wstring url = job.url;
    OpenResponse open;
    DWORD status = 0;
    for (int hop = 0;; ++hop) {
        open.Close();
        if (!Request(job, url, open))
            return false;
        status = ReadStatusCode(open.request.Get());
        if (!IsRedirectStatus(status) || hop == kDownloadRedirectLimit)
            break;
        std::wstring location = ReadLocation(open.request.Get());
        if (!IsAllowedDownloadUrl(location)) {
            LogFailure(L"redirect to an address outside the allowed hosts: " + location);
            return false;
        }
        url = location;
    }
    if (status != 200) {
        LogFailure(L"HTTP " + std::to_wstring(status) + L" for " + url);
        return false;
    }
    HANDLE file = CreateFileW(job.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogFailure(L"cannot create temp file '" + job.path + L"' error " + std::to_wstring(GetLastError()));
        return false;
    }
    bool ok = StreamToFile(job, open.request.Get(), file, notify);
    CloseHandle(file);
    if (!ok)
        DeleteFileW(job.path.c_str());
    return ok;
}

}  // namespace

int DownloadPercent(unsigned long long done, unsigned long long length) {
    if (length == 0)
        return 0;
    unsigned long long percent = done * 100 / length;
    return percent > 100 ? 100 : (int)percent;
}

bool RunDownload(DownloadJob& job, HWND notify) {
    bool ok = Download(job, notify);
    job.result = ok;
    Post(notify, MSG_DOWNLOAD_FINISHED, ok ? 1 : 0);
    return ok;
}

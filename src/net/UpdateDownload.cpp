#include "net/UpdateDownload.h"

#include <memory>
#include <vector>

#include "base/AppMessages.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "core/RuleModel.h"
#include "net/ReleaseInfo.h"

namespace {

constexpr int kDownloadRedirectLimit = 5;

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void LogFailure(const std::wstring& text) {
    WriteLog(L"Update download failed: " + text, LogLevel::Standard);
}

void Post(HWND notify, UINT message, WPARAM wParam) {
    if (notify != nullptr)
        PostMessageW(notify, message, wParam, 0);
}

bool IsRedirectStatus(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "256 MB" for the whole mebibytes of the cap, the bytes otherwise (a test's small cap).
std::wstring SizeText(unsigned long long bytes) {
    constexpr unsigned long long kMiB = 1024ULL * 1024ULL;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_wstring(bytes / kMiB) + L" MB";
    return std::to_wstring(bytes) + L" bytes";
}

bool FailTooLarge(const DownloadJob& job) {
    LogFailure(L"the file is larger than " + SizeText(job.sizeLimit) + L".");
    return false;
}

// Coalesced: at most one progress message waits in the dialog's queue; the dialog reads the latest
// counts from the job when it handles it.
void ReportProgress(DownloadJob& job, HWND notify, unsigned long long done, unsigned long long length) {
    job.bytesDone.store(done);
    if (notify == nullptr || job.progressPending.exchange(true))
        return;
    if (!PostMessageW(notify, MSG_DOWNLOAD_PROGRESS, (WPARAM)DownloadPercent(done, length), 0))
        job.progressPending.store(false);
}

// The streaming part, once the response is there: false (logged unless cancelled) on a failed
// read or write, past the size cap, when the body's length differs from its Content-Length, or on
// cancellation. The file never holds more than the cap.
bool StreamToFile(DownloadJob& job, OnlineRequest& request, HANDLE file, HWND notify) {
    unsigned long long length = 0;
    bool lengthKnown = request.ContentLength(length);
    job.bytesTotal.store(lengthKnown ? length : 0);
    unsigned long long done = 0;
    std::vector<char> piece(kDownloadPiece);
    for (;;) {
        DWORD got = 0;
        if (!request.ReadAvailable(piece.data(), kDownloadPiece, got)) {
            if (!job.cancel.load())
                LogFailure(L"WinHttpReadData error " + std::to_wstring(request.Error()));
            return false;
        }
        if (got == 0)
            break;
        if (got > job.sizeLimit - done)
            return FailTooLarge(job);
        DWORD written = 0;
        if (!WriteFile(file, piece.data(), got, &written, nullptr) || written != got) {
            LogFailure(L"file write error " + std::to_wstring(GetLastError()));
            return false;
        }
        done += got;
        ReportProgress(job, notify, done, lengthKnown ? length : 0);
    }
    if (lengthKnown && done != length) {
        LogFailure(L"received " + std::to_wstring(done) + L" bytes of the announced " +
                   std::to_wstring(length) + L".");
        return false;
    }
    return !job.cancel.load();
}

// Sends the GET for url and waits for the response. False (logged) on any failure but a status.
bool Request(DownloadJob& job, const std::wstring& url, OnlineRequest& request) {
    std::wstring host, path;
    if (!SplitHttpsUrl(url, host, path)) {
        LogFailure(L"invalid or non-HTTPS URL: " + url);
        return false;
    }
    if (!request.OpenSession()) {
        LogFailure(L"WinHttpOpen error " + std::to_wstring(request.Error()));
        return false;
    }
    if (!request.Connect(host)) {
        LogFailure(L"WinHttpConnect error " + std::to_wstring(request.Error()) + L" (host: " + host + L")");
        return false;
    }
    if (!request.Open(L"GET", path)) {
        LogFailure(L"WinHttpOpenRequest error " + std::to_wstring(request.Error()));
        return false;
    }
    if (job.cancel.load())
        return false;
    if (!request.Send(L"", "")) {
        if (!job.cancel.load())
            LogFailure(L"WinHttpSendRequest/ReceiveResponse error " + std::to_wstring(request.Error()));
        return false;
    }
    return true;
}

bool Download(DownloadJob& job, HWND notify) {
    // Release files are often served through a redirect (a release page to its content host): a
    // redirect is followed only to an address that passes the same host check as the first one.
    // No overall deadline: a large file on a slow line takes its time, and the user can cancel.
    std::wstring url = job.url;
    std::unique_ptr<OnlineRequest> request;
    DWORD status = 0;
    for (int hop = 0;; ++hop) {
        request = std::make_unique<OnlineRequest>(kDownloadTimeouts, 0, &job.cancel);
        if (!Request(job, url, *request))
            return false;
        status = request->Status();
        if (!IsRedirectStatus(status) || hop == kDownloadRedirectLimit)
            break;
        std::wstring location = request->Location();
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
    // An announced size past the cap is refused before anything is written.
    unsigned long long length = 0;
    if (request->ContentLength(length) && length > job.sizeLimit)
        return FailTooLarge(job);
    HANDLE file = CreateFileW(job.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogFailure(L"cannot create temp file '" + job.path + L"' error " + std::to_wstring(GetLastError()));
        return false;
    }
    bool ok = StreamToFile(job, *request, file, notify);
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

std::wstring UserTempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH)
        return L"";
    return std::wstring(buffer, length);
}

bool InstallerPathFor(const std::wstring& tempFolder, const std::wstring& version, std::wstring& path) {
    path.clear();
    if (tempFolder.empty() || HasControlCharacter(tempFolder) || !IsValidVersion(version) ||
        version.find_first_of(L"\\/:") != std::wstring::npos || version.find(L"..") != std::wstring::npos)
        return false;
    // A valid version has digits and dots only, so the name ends in ".exe" and holds no NUL.
    const std::wstring name = L"SortwellSetup_" + version + L".exe";
    std::wstring candidate = tempFolder + name;
    wchar_t full[1024];
    DWORD length = GetFullPathNameW(candidate.c_str(), 1024, full, nullptr);
    if (length == 0 || length >= 1024)
        return false;
    std::wstring absolute(full, length);
    if (HasControlCharacter(absolute) || absolute.size() != tempFolder.size() + name.size() ||
        LowerAscii(absolute.substr(0, tempFolder.size())) != LowerAscii(tempFolder) ||
        !EndsWith(absolute, name))
        return false;
    path = absolute;
    return true;
}

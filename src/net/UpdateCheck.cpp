#include "net/UpdateCheck.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "app/AppMessages.h"
#include "app/DataPaths.h"
#include "app/SessionLog.h"
#include "net/OnlineConfig.h"
#include "net/ReleaseInfo.h"

namespace {

std::atomic<bool> gOnlineAbort{false};
std::mutex gUpdateRequestLock;
HINTERNET gOpenRequest = nullptr;  // under gUpdateRequestLock
std::thread gCheckThread;          // main thread only

// Closes the published request, if any; the check thread then finds its slot empty.
void CloseOpenRequest() {
    HINTERNET request = nullptr;
    {
        std::lock_guard<std::mutex> lock(gUpdateRequestLock);
        request = gOpenRequest;
        gOpenRequest = nullptr;
    }
    if (request != nullptr)
        WinHttpCloseHandle(request);
}

void CheckThread(HWND window, bool manual, bool portable) {
    auto* result = new UpdateCheckResult(RunUpdateCheck(manual, portable));
    // A window that is shutting down has already forgotten its handle: its queue is never read again,
    // so the record stays here.
    if (window == nullptr || window != GetMainWindowHandle() ||
        !PostMessageW(window, MSG_UPDATE_CHECK_RESULT, 0, (LPARAM)result))
        delete result;
}

std::wstring TrimTrailingBreaks(std::wstring text) {
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return text;
}

// A value from the server as it goes into a log line: long ones shortened (its control characters
// were refused before it got here).
std::wstring LoggedValue(const std::wstring& value) {
    constexpr size_t kShown = 40;
    return value.size() <= kShown ? value : value.substr(0, kShown) + L"...";
}

bool IsRefused(const ReleaseInfo& info, const wchar_t* key) {
    for (const std::wstring& refused : info.refusedKeys) {
        if (refused == key)
            return true;
    }
    return false;
}

}  // namespace

void CancelUpdateCheck() {
    gOnlineAbort.store(true);
    CloseOpenRequest();
}

void JoinUpdateCheck() {
    if (gCheckThread.joinable())
        gCheckThread.join();
}

void StartUpdateCheck(HWND window, bool manual) {
    CancelUpdateCheck();
    JoinUpdateCheck();
    gOnlineAbort.store(false);
    bool portable = IsPortableMode();
    gCheckThread = std::thread(CheckThread, window, manual, portable);
}

std::wstring FetchReleaseInfo() {
    if (gOnlineAbort.load())
        return L"";
    WinHttpHandle session(OpenOnlineSession());
    if (!session)
        return L"";
    WinHttpHandle connection(ConnectOnline(session.Get(), UpdateHost()));
    if (!connection)
        return L"";
    HINTERNET request = OpenSecureRequest(connection.Get(), L"GET", kReleaseInfoPath);
    if (request == nullptr)
        return L"";
    {
        std::lock_guard<std::mutex> lock(gUpdateRequestLock);
        gOpenRequest = request;
    }
    ApplyTimeouts(request, kReleaseInfoTimeouts);
    std::string body;
    if (!gOnlineAbort.load() &&
        WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
        WinHttpReceiveResponse(request, nullptr) && ReadStatusCode(request) == 200)
        body = ReadBodyUpTo(request, kReleaseInfoLimit, &gOnlineAbort);
    bool stillMine = false;
    {
        std::lock_guard<std::mutex> lock(gUpdateRequestLock);
        stillMine = gOpenRequest == request;
        if (stillMine)
            gOpenRequest = nullptr;
    }
    if (stillMine)
        WinHttpCloseHandle(request);
    return WideFromUtf8(body);
}

std::wstring FetchReleaseNotes(const std::wstring& url) {
    std::wstring host, path;
    if (gOnlineAbort.load() || !IsAllowedDownloadUrl(url) || !SplitHttpsUrl(url, host, path))
        return L"";
    WinHttpHandle session(OpenOnlineSession());
    if (!session)
        return L"";
    WinHttpHandle connection(ConnectOnline(session.Get(), host));
    if (!connection)
        return L"";
    WinHttpHandle request(OpenSecureRequest(connection.Get(), L"GET", path));
    if (!request)
        return L"";
    ApplyTimeouts(request.Get(), kReleaseNotesTimeouts);
    if (!WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) ||
        !WinHttpReceiveResponse(request.Get(), nullptr) || ReadStatusCode(request.Get()) != 200)
        return L"";
    return WideFromUtf8(ReadBodyUpTo(request.Get(), kReleaseNotesLimit, &gOnlineAbort));
}

UpdateCheckResult RunUpdateCheck(bool manual, bool portable) {
    UpdateCheckResult result;
    result.manual = manual;
    if (!UpdatesConfigured()) {
        result.configured = false;
        result.error = L"Updates are not configured in this build.";
        return result;
    }
    std::wstring text = FetchReleaseInfo();
    if (text.empty()) {
        result.error = L"Could not reach update server.";
        return result;
    }
    ReleaseInfo info = ParseReleaseInfo(text);
    for (const std::wstring& key : info.refusedKeys)
        WriteLog(L"Release document value refused: field=" + key + L" reason='control character'",
                 LogLevel::Standard);
    const bool versionRefused = IsRefused(info, L"latestVersion");
    if (info.latestVersion.empty() && !versionRefused) {
        result.error = L"Invalid update response.";
        return result;
    }
    result.succeeded = true;
    if (versionRefused)
        return result;
    std::wstring version = info.latestVersion;
    while (!version.empty() && (version.back() == L' ' || version.back() == L'\t'))
        version.pop_back();
    if (!IsValidVersion(version)) {
        WriteLog(
            L"Release document value refused: field=latestVersion reason='not 1 to 4 dot-separated "
            L"numbers' value='" +
                LoggedValue(version) + L"'",
            LogLevel::Standard);
        return result;
    }
    result.latestVersion = version;
    result.sha256 = info.sha256;
    const std::wstring& url = portable ? info.downloadUrlPortable : info.downloadUrlInstaller;
    if (!url.empty() && IsAllowedDownloadUrl(url))
        result.downloadUrl = url;
    if (!info.releaseNotesUrl.empty())
        result.releaseNotes = TrimTrailingBreaks(FetchReleaseNotes(info.releaseNotesUrl));
    result.updateAvailable = IsNewerVersion(kAppVersion, result.latestVersion);
    return result;
}

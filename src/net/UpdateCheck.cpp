#include "net/UpdateCheck.h"

#include <atomic>

#include "base/AppMessages.h"
#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "net/OnlineConfig.h"
#include "net/ReleaseInfo.h"

namespace {

std::atomic<bool> gOnlineAbort{false};
NetWorker gCheckThread;  // main thread only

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

// One GET of host and path, its body when the status is 200 and nothing cut it short.
std::wstring FetchText(const std::wstring& host, const std::wstring& path, const OnlineTimeouts& timeouts,
                       DWORD deadlineMs, size_t limit) {
    if (gOnlineAbort.load())
        return L"";
    OnlineRequest request(timeouts, deadlineMs, &gOnlineAbort);
    if (!request.OpenSession() || !request.Connect(host) || !request.Open(L"GET", path) ||
        !request.Send(L"", "") || request.Status() != 200)
        return L"";
    std::string body = request.ReadBodyUpTo(limit);
    return request.Stopped() ? L"" : WideFromUtf8(body);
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
}

bool JoinUpdateCheck(ULONGLONG deadline) {
    return gCheckThread.Join(deadline, L"Update check");
}

void StartUpdateCheck(HWND window, bool manual) {
    CancelUpdateCheck();
    JoinUpdateCheck(GetTickCount64() + kNetStopDeadlineMs);
    gOnlineAbort.store(false);
    bool portable = IsPortableMode();
    if (!gCheckThread.Start([window, manual, portable] { CheckThread(window, manual, portable); }))
        LogDetailed(L"Update check could not be started: error=" + std::to_wstring(GetLastError()));
}

std::wstring FetchReleaseInfo() {
    return FetchText(UpdateHost(), kReleaseInfoPath, kReleaseInfoTimeouts, kReleaseInfoDeadlineMs,
                     kReleaseInfoLimit);
}

std::wstring FetchReleaseNotes(const std::wstring& url) {
    std::wstring host, path;
    if (!IsAllowedDownloadUrl(url) || !SplitHttpsUrl(url, host, path))
        return L"";
    return FetchText(host, path, kReleaseNotesTimeouts, kReleaseNotesDeadlineMs, kReleaseNotesLimit);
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
    // A check told to stop while it fetched the notes fails like one stopped before: it was
    // replaced or the program is closing, and what it found is no longer wanted.
    if (gOnlineAbort.load()) {
        UpdateCheckResult stopped;
        stopped.manual = manual;
        stopped.error = L"Could not reach update server.";
        return stopped;
    }
    result.updateAvailable = IsNewerVersion(kAppVersion, result.latestVersion);
    return result;
}

/*
 * Decides whether a launch event is due, sends it from a worker thread and records the day once
 * the server has accepted it. RunDailyTelemetry claims the busy flag, copies the settings under
 * their lock and hands the day and the hashed id to the thread, which sends and then clears the
 * flag. The settings lock is held only for short reads and writes, not during the request or a
 * save. EnsureInstallId has to run before the first decision, since a missing id skips the send.
 */
#include "net/Telemetry.h"

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "net/OnlineConfig.h"
#include "net/Sha256.h"

namespace {

// Claimed by RunDailyTelemetry and given back on each way out: a skip, a thread that did not
// start, or the end of the thread.
std::atomic<bool> gTelemetryBusy{false};
std::atomic<bool> gTelemetryAbort{false};
NetWorker gTelemetryThread;  // started and joined on the main thread

// The day is the one the decision was made for, so a send that runs past midnight UTC still counts
// for the day before. A failure stores nothing, which leaves the event due at the next decision.
void TelemetryThread(std::wstring day, std::wstring anon) {
    TelemetryResult result = SendLaunchEvent(anon);
    if (result.ok) {
        {
            std::lock_guard<std::mutex> lock(SettingsLock());
            GlobalSettings().telemetryLastSentUtcDay = day;
        }
        SaveSettings();
        LogDetailed(L"Telemetry send success: status=" + std::to_wstring(result.httpStatus));
    } else {
        LogDetailed(L"Telemetry send failed: stage='" + result.stage + L"' status=" +
                    std::to_wstring(result.httpStatus) + L" winhttp=" + std::to_wstring(result.systemError));
    }
    // This comes last because the next decision may begin as soon as the flag is clear.
    gTelemetryBusy.store(false);
}

TelemetryResult Failure(const wchar_t* stage, DWORD error, DWORD status = 0) {
    TelemetryResult result;
    result.stage = stage;
    result.systemError = error;
    result.httpStatus = status;
    return result;
}

}  // namespace

bool TelemetryConsented() {
    std::lock_guard<std::mutex> lock(SettingsLock());
    // The value -1, not asked yet, counts as no consent here.
    return GlobalSettings().telemetryEnabled == 1;
}

bool TelemetryConsentNeeded() {
    std::lock_guard<std::mutex> lock(SettingsLock());
    return GlobalSettings().telemetryEnabled == -1;
}

void RecordTelemetryConsent(bool yes) {
    const int enabled = yes ? 1 : 0;
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().telemetryEnabled = enabled;
    }
    SaveSettings();
    LogDetailed(L"Telemetry consent recorded at startup: telemetryEnabled=" + std::to_wstring(enabled));
}

bool NewInstallId(std::wstring& id) {
    id.clear();
    GUID guid;
    if (FAILED(CoCreateGuid(&guid)))
        return false;
    wchar_t text[64] = {};
    if (StringFromGUID2(guid, text, 64) == 0)
        return false;
    id = text;
    // Taking off the braces leaves 36 of the 38 characters.
    if (id.size() >= 2 && id.front() == L'{' && id.back() == L'}')
        id = id.substr(1, id.size() - 2);
    // StringFromGUID2 writes upper-case hex. The case matters because the id is hashed as text:
    // another spelling would give another anonymous id.
    for (wchar_t& c : id) {
        if (c >= L'A' && c <= L'Z')
            c = (wchar_t)(c - L'A' + L'a');
    }
    return !id.empty();
}

void EnsureInstallId() {
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        if (!GlobalSettings().telemetryInstallId.empty())
            return;
    }
    std::wstring id;
    if (!NewInstallId(id)) {
        LogDetailed(L"Telemetry skipped: failed to generate telemetryInstallId.");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        // The lock was released while the id was made, so the field is tested again; an id stored
        // in the meantime is kept, not replaced.
        if (GlobalSettings().telemetryInstallId.empty())
            GlobalSettings().telemetryInstallId = id;
    }
    SaveSettings();
    LogDetailed(L"Telemetry install id initialized.");
}

void RunDailyTelemetry() {
    bool expected = false;
    // Of two overlapping calls only one turns false into true; the other returns without waiting.
    if (!gTelemetryBusy.compare_exchange_strong(expected, true))
        return;
    // The earlier thread clears the flag shortly before it ends, so a free flag does not prove
    // that it is gone. It is waited for before the worker is started again.
    JoinTelemetryThread(GetTickCount64() + kNetStopDeadlineMs);
    int enabled;
    std::wstring installId, lastDay;
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        enabled = GlobalSettings().telemetryEnabled;
        installId = GlobalSettings().telemetryInstallId;
        lastDay = GlobalSettings().telemetryLastSentUtcDay;
    }
    const wchar_t* skip = nullptr;
    std::wstring today = TodayUtcDay();
    std::wstring anon;
    // The order matters: the id is hashed only when consent, day and install id have passed. Days
    // are compared for equality, so a clock set back to another day also makes an event due.
    if (enabled != 1)
        skip = L"Telemetry skipped: disabled.";
    else if (lastDay == today)
        skip = L"Telemetry skipped: already sent today.";
    else if (installId.empty())
        skip = L"Telemetry send failed: missing telemetryInstallId.";
    else if ((anon = ComputeAnonInstallId(installId)).empty())
        skip = L"Telemetry send failed: could not compute anon_install_id.";
    if (skip != nullptr) {
        LogDetailed(skip);
        gTelemetryBusy.store(false);
        return;
    }
    LogDetailed(L"Telemetry send started.");
    // A flag left set by an earlier cancel would make the new request fail at once.
    gTelemetryAbort.store(false);
    // The lambda copies both strings because the thread outlives this call.
    if (!gTelemetryThread.Start([today, anon] { TelemetryThread(today, anon); })) {
        LogDetailed(L"Telemetry send failed: no thread, error=" + std::to_wstring(GetLastError()));
        // No thread runs that could clear the flag, and without this later calls would return at
        // the top.
        gTelemetryBusy.store(false);
    }
}

// Sets the flag and returns; JoinTelemetryThread does the waiting.
void CancelTelemetry() {
    gTelemetryAbort.store(true);
}

bool JoinTelemetryThread(ULONGLONG deadline) {
    return gTelemetryThread.Join(deadline, L"Telemetry send");
}

bool IsTelemetryBusy() {
    return gTelemetryBusy.load();
}

std::wstring ComputeAnonInstallId(const std::wstring& installId) {
    // The id, the separator and the salt all enter the hash, so changing any of them makes the
    // same install look like a new one.
    std::string bytes = Utf8FromWide(installId + L"|" + TelemetrySalt());
    if (bytes.empty())
        return L"";
    return Sha256Hex(bytes);
}

std::string JsonEscape(const std::string& bytes) {
    std::string out;
    // The bytes are taken as unsigned: as negative chars, those from 128 up would pass the test
    // for less than 32 and be escaped, which would break UTF-8 text.
    for (unsigned char c : bytes) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case 8:
                out += "\\b";
                break;
            case 9:
                out += "\\t";
                break;
            case 10:
                out += "\\n";
                break;
            case 12:
                out += "\\f";
                break;
            case 13:
                out += "\\r";
                break;
            default:
                if (c < 32) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\u%04x", (unsigned)c);
                    out += escaped;
                } else {
                    out += (char)c;
                }
        }
    }
    return out;
}

bool BuildLaunchEventBody(const std::wstring& anonInstallId, std::string& body) {
    std::string name = Utf8FromWide(kProductName);
    std::string version = Utf8FromWide(kAppVersion);
    std::string platform = Utf8FromWide(L"windows");
    std::string event = Utf8FromWide(L"launch_daily");
    std::string anon = Utf8FromWide(anonInstallId);
    body.clear();
    // An empty text counts as a failed conversion. The body was cleared before, so a caller that
    // gets false holds no partial JSON.
    if (name.empty() || version.empty() || platform.empty() || event.empty() || anon.empty())
        return false;
    body = "{\"schema\":1,\"event\":\"" + JsonEscape(event) + "\",\"app_name\":\"" + JsonEscape(name) +
           "\",\"anon_install_id\":\"" + JsonEscape(anon) + "\",\"app_version\":\"" + JsonEscape(version) +
           "\",\"platform\":\"" + JsonEscape(platform) + "\"}";
    return true;
}

TelemetryResult SendLaunchEvent(const std::wstring& anonInstallId) {
    std::string body;
    if (!BuildLaunchEventBody(anonInstallId, body))
        return Failure(L"payload-utf8", 0);
    // Each stage builds on the one before, and the first failure returns with its stage name and
    // system error. The request is local, so its handles are released on every return.
    OnlineRequest request(kTelemetryTimeouts, kTelemetryDeadlineMs, &gTelemetryAbort);
    if (!request.OpenSession())
        return Failure(L"session-open", request.Error());
    if (!request.Connect(UpdateHost()))
        return Failure(L"connect", request.Error());
    if (!request.Open(L"POST", kTelemetryPath))
        return Failure(L"request-open", request.Error());
    if (!request.Send(L"Content-Type: application/json\r\n", body))
        return Failure(L"send-receive", request.Error());
    TelemetryResult result;
    result.httpStatus = request.Status();
    // An answer outside 200 to 299 fails with stage "http-status" and system error 0. This
    // includes a redirect such as 302, which is not followed, and 0 for an unreadable status.
    result.ok = result.httpStatus >= 200 && result.httpStatus <= 299;
    result.stage = result.ok ? L"ok" : L"http-status";
    return result;
}

std::wstring FormatUtcDay(const SYSTEMTIME& utc) {
    wchar_t text[16];
    // Zero padding gives one spelling per day, as in "2024-03-07", which the comparison with the
    // stored day relies on.
    std::swprintf(text, 16, L"%04u-%02u-%02u", (unsigned)utc.wYear, (unsigned)utc.wMonth, (unsigned)utc.wDay);
    return text;
}

std::wstring TodayUtcDay() {
    SYSTEMTIME now;
    // GetSystemTime gives UTC, so the day changes at the same moment in every time zone.
    GetSystemTime(&now);
    return FormatUtcDay(now);
}

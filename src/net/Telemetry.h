#pragma once
// Anonymous daily telemetry: with the user's consent, one "launch" event per UTC day, decided at
// startup and sent from a worker thread. The event carries only the SHA-256 of a random install id
// with a salt, the program name and version and the platform.
//
// The three telemetry settings (telemetryEnabled, telemetryInstallId, telemetryLastSentUtcDay) are
// read and written under SettingsLock by the main thread and the telemetry thread. telemetryBusy is
// taken with a compare-and-swap so that two decisions never overlap; the thread clears it at its end.
//
// The event is bounded as a whole by the sum of its timeouts, and the shutdown ends it at once: it
// sets the telemetry's own abort flag, which the request looks at between the slices of every wait
// (net/OnlineRequest.h), then waits for the thread with the stop's deadline.

#include <windows.h>

#include <string>

#include "net/NetWorker.h"
#include "net/OnlineRequest.h"

constexpr wchar_t kTelemetryPath[] = L"/telemetry/v1/launch/";
constexpr OnlineTimeouts kTelemetryTimeouts{2000, 5000, 3000, 5000};
constexpr DWORD kTelemetryDeadlineMs = SumOfTimeouts(kTelemetryTimeouts);

struct TelemetryResult {
    bool ok = false;
    DWORD httpStatus = 0;
    DWORD systemError = 0;
    std::wstring stage;  // "payload-utf8", "session-open", "connect", "request-open", "send-receive",
                         // "http-status" or "ok"
};

// telemetryEnabled is 1 (read under SettingsLock).
bool TelemetryConsented();

// True while the user was never asked (telemetryEnabled is -1).
bool TelemetryConsentNeeded();

// Stores and saves the user's answer to the consent question.
void RecordTelemetryConsent(bool yes);

// Creates and saves telemetryInstallId when it is empty.
void EnsureInstallId();

// A new identifier: a GUID without braces, lower case (8-4-4-4-12). False when none could be made.
bool NewInstallId(std::wstring& id);

// Decides whether today's event is due and, when it is, starts the telemetry thread.
void RunDailyTelemetry();

// The shutdown: ends a running send (it fails with stage "send-receive"), then waits for the thread,
// if any, until deadline (by default until it ends). False when the thread was left behind.
void CancelTelemetry();
bool JoinTelemetryThread(ULONGLONG deadline = kNoDeadline);
// True while a decision or a send is in progress.
bool IsTelemetryBusy();

// SHA-256 of the UTF-8 of id + "|" + salt, as 64 lower-case hex digits; empty on failure.
std::wstring ComputeAnonInstallId(const std::wstring& installId);

// JSON string escaping on UTF-8 bytes: quote and backslash escaped, \b \t \n \f \r, other bytes
// below 32 as \u00XX, everything from 32 to 255 unchanged.
std::string JsonEscape(const std::string& bytes);

// The event's body, one line of JSON without spaces, members in their fixed order. False (stage
// "payload-utf8") when a text cannot be converted.
bool BuildLaunchEventBody(const std::wstring& anonInstallId, std::string& body);

// POSTs the event to the telemetry endpoint; the response body is not read.
TelemetryResult SendLaunchEvent(const std::wstring& anonInstallId);

// "YYYY-MM-DD" of a UTC time, and of now.
std::wstring FormatUtcDay(const SYSTEMTIME& utc);
std::wstring TodayUtcDay();

#pragma once
// The update check: a worker thread asks the update endpoint for the release document, checks what
// it names and posts an UpdateCheckResult to the main window (MSG_UPDATE_CHECK_RESULT), whose
// handler tells the user and hands a newer version to the update offer (net/UpdateOffer.h).
//
// At most one check thread exists. A new check, and the shutdown, set the abort flag, take the open
// request handle out of its slot under the request lock and close it, then join the thread. Every
// handle is closed exactly once: the thread closes its request at the end only when it is still in
// the slot. Where closing does not wake a blocked call (Wine), the request's timeouts bound the join.

#include <windows.h>

#include <string>

#include "net/OnlineRequest.h"

// Built by the check thread, owned by the main window once posted.
struct UpdateCheckResult {
    bool manual = false;
    bool configured = true;  // false: the build names no update host, so nothing was asked
    bool updateAvailable = false;
    bool succeeded = false;
    std::wstring latestVersion;
    std::wstring downloadUrl;  // the portable or installer address that passed the host check
    std::wstring sha256;
    std::wstring releaseNotes;
    std::wstring error;
};

constexpr wchar_t kReleaseInfoPath[] = L"/Sortwell/releases/latest";
constexpr size_t kReleaseInfoLimit = 8192;
constexpr size_t kReleaseNotesLimit = 16383;
constexpr OnlineTimeouts kReleaseInfoTimeouts{2000, 3000, 2000, 3000};
constexpr OnlineTimeouts kReleaseNotesTimeouts{2000, 3000, 2000, 5000};

// Cancels and joins a running check, then starts a new one that posts to window.
void StartUpdateCheck(HWND window, bool manual);

// The shutdown's part: sets the abort flag and closes the open check request, then joins the thread.
void CancelUpdateCheck();
void JoinUpdateCheck();

// The check thread's work, without posting: fetch, parse, check the version and the addresses,
// fetch the notes. A build without an update host asks nothing and says so (configured false).
// A latestVersion that is refused or not IsValidVersion means no update, with a Standard log line
// naming the field; its trailing blanks are dropped first ("2.0 " is 2.0).
UpdateCheckResult RunUpdateCheck(bool manual, bool portable);

// The body of the endpoint's answer (status 200 only), at most a little over 8 KiB, or empty.
std::wstring FetchReleaseInfo();

// The text behind an allowed https address (status 200 only), or empty.
std::wstring FetchReleaseNotes(const std::wstring& url);

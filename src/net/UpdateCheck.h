#pragma once
// The update check: a worker thread asks the update endpoint for the release document, checks what
// it names and posts an UpdateCheckResult to the main window (MSG_UPDATE_CHECK_RESULT), whose
// handler tells the user and hands a newer version to the update offer (net/UpdateOffer.h).
//
// At most one check thread exists. A new check, and the shutdown, set the abort flag and join the
// thread with a deadline. The thread's requests are bounded as a whole (the release document by the
// sum of its timeouts, the notes by theirs) and look at the flag between the slices of every wait
// (net/OnlineRequest.h), so a check that is told to stop closes its own request and ends at once,
// whatever the server does.

#include <windows.h>

#include <string>

#include "net/NetWorker.h"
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
constexpr DWORD kReleaseInfoDeadlineMs = SumOfTimeouts(kReleaseInfoTimeouts);
constexpr DWORD kReleaseNotesDeadlineMs = SumOfTimeouts(kReleaseNotesTimeouts);

// Cancels and joins a running check, then starts a new one that posts to window.
void StartUpdateCheck(HWND window, bool manual);

// The shutdown's part: sets the abort flag; then waits for the thread until deadline (by default
// until it ends). False when the thread was left behind.
void CancelUpdateCheck();
bool JoinUpdateCheck(ULONGLONG deadline = kNoDeadline);

// The check thread's work, without posting: fetch, parse, check the version and the addresses,
// fetch the notes. A build without an update host asks nothing and says so (configured false).
// A latestVersion that is refused or not IsValidVersion means no update, with a Standard log line
// naming the field; its trailing blanks are dropped first ("2.0 " is 2.0).
UpdateCheckResult RunUpdateCheck(bool manual, bool portable);

// The body of the endpoint's answer (status 200 only), at most a little over 8 KiB, or empty (also
// when the abort or the deadline cut it short: a cut document could name a cut address or digest).
std::wstring FetchReleaseInfo();

// The text behind an allowed https address (status 200 only), or empty (also when cut short).
std::wstring FetchReleaseNotes(const std::wstring& url);

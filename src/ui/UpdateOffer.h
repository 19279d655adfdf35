#pragma once
// What the main window does with an update check's result: tells the user (up to date, failed, no
// download address) or offers the newer version in the update dialog, records "Skip this version",
// and on request downloads the installer into the temporary folder, verifies its SHA-256 and starts
// it. Portable mode only opens the download page.
//
// Starting the installer ends the program (the installer closes and restarts it); that last step is
// the caller's, so the decisions here can be tested in a running process.

#include <windows.h>

#include <string>

#include "net/UpdateCheck.h"

constexpr wchar_t kInstallerParameters[] =
    L"/VERYSILENT /SP- /CLOSEAPPLICATIONS /RESTARTAPPLICATIONS /RELAUNCHAFTERUPDATE=1";

enum class UpdateOutcome {
    NotConfigured,       // the build names no update host (box for a manual check, log line otherwise)
    Failed,              // the check failed (box for a manual check, log line for an automatic one)
    UpToDate,            // no newer version (box for a manual check)
    Ignored,             // automatic check, version skipped by the user
    NoDownload,          // newer, but no acceptable download address: the information box
    NotNow,              // the dialog was closed or answered "Not now"
    OpenedDownloadPage,  // portable mode
    Aborted,             // path refused, download failed or cancelled, digest missing or wrong
    InstallerStarted,    // the process must end now
    InstallerNotStarted  // the process must end now as well
};

// True for the two outcomes after which the program ends with exit code 0.
bool OutcomeEndsProcess(UpdateOutcome outcome);

// Main thread: the user-visible handling of a result.
UpdateOutcome HandleUpdateCheckResult(HWND window, const UpdateCheckResult& result);

// The update dialog and what follows it.
UpdateOutcome OfferUpdate(HWND window, const UpdateCheckResult& result, const std::wstring& headline,
                          const std::wstring& versionLine);

// A text that sends the user to the maker's website, with the website's address on a line of its
// own after it; the text alone when the build names no website.
std::wstring WithWebsite(const std::wstring& text, const std::wstring& website);

// Registers "UpdateAvailableDialogClass" and "DownloadProgressDialogClass".
bool RegisterUpdateWindowClasses(HINSTANCE instance);

// The handler behind MSG_UPDATE_CHECK_RESULT: takes over the record, handles it, frees it, and for an
// automatic check then runs the after-check step (the quick-guide prompt, when one is installed).
// Returns the outcome so that the caller can end the process when it says so.
UpdateOutcome OnUpdateCheckResultMessage(HWND window, LPARAM record);
void SetAfterAutomaticUpdateCheck(void (*step)(HWND window));

#pragma once
// The installer download: a worker thread that streams the file to disk and posts
// MSG_DOWNLOAD_PROGRESS (percent; one waiting at a time, the byte counts are in the job) and once
// MSG_DOWNLOAD_FINISHED (1 on success) to the window it reports to, the progress dialog
// (ui/DownloadDialog.h).
//
// Cancel only sets the job's flag; the dialog stays until the thread reports. The request looks at
// the flag between the slices of every wait (net/OnlineRequest.h), so even a read that the server
// holds up ends at once. A cancelled or failed download deletes its partial file.
//
// The file is capped (DownloadJob::sizeLimit, 256 MiB): an announced Content-Length past the cap is
// refused before anything is written, and a body without one stops when it would pass the cap. A
// body whose length differs from its Content-Length fails too.

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "net/OnlineRequest.h"

constexpr OnlineTimeouts kDownloadTimeouts{5000, 10000, 10000, 30000};
constexpr DWORD kDownloadPiece = 65536;
constexpr unsigned long long kDownloadSizeLimit = 256ULL * 1024 * 1024;

struct DownloadJob {
    std::wstring url;
    std::wstring path;
    std::wstring version;
    std::atomic<bool> cancel{false};
    std::thread worker;
    bool result = false;
    unsigned long long sizeLimit = kDownloadSizeLimit;  // the largest file accepted, in bytes
    // What the dialog shows under the bar. The thread keeps the counts here and posts
    // MSG_DOWNLOAD_PROGRESS only while no earlier one waits (progressPending), so the dialog gets one
    // message per update it can draw, not one per piece; it clears the flag before reading.
    std::atomic<unsigned long long> bytesDone{0};
    std::atomic<unsigned long long> bytesTotal{0};  // Content-Length, 0 when the server sent none
    std::atomic<bool> progressPending{false};
};

// The download thread's work: writes url to job.path, posting progress and the end to notify (may
// be null). Returns the result, which is also posted.
bool RunDownload(DownloadJob& job, HWND notify);

// The percent of a download for the progress bar; 0 when the length is unknown.
int DownloadPercent(unsigned long long done, unsigned long long length);

// tempFolder + "SortwellSetup_" + version + ".exe", when the version IsValidVersion, no text holds a
// control character, and the absolute path is still exactly that name directly inside tempFolder
// (compared ignoring case), ending in ".exe". Each step that builds the path is checked, since
// Windows may read a path differently from the text that was checked (a NUL ends it early, the
// full-path step drops trailing dots and blanks).
bool InstallerPathFor(const std::wstring& tempFolder, const std::wstring& version, std::wstring& path);

// The user's temporary folder (GetTempPathW), ending in a separator; empty on failure.
std::wstring UserTempFolder();

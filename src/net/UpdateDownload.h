#pragma once
// The installer download: a worker thread that streams the file to disk and posts
// MSG_DOWNLOAD_PROGRESS (percent) and once MSG_DOWNLOAD_FINISHED (1 on success) to the window it
// reports to, the progress dialog (ui/DownloadDialog.h).
//
// Cancel only sets the job's flag; the dialog stays until the thread reports, and the thread checks
// the flag before sending and between pieces (a pending read ends at the latest with its timeout).
// A cancelled or failed download deletes its partial file.

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "net/OnlineRequest.h"

constexpr OnlineTimeouts kDownloadTimeouts{5000, 10000, 10000, 30000};
constexpr DWORD kDownloadPiece = 65536;

struct DownloadJob {
    std::wstring url;
    std::wstring path;
    std::wstring version;
    std::atomic<bool> cancel{false};
    std::thread worker;
    bool result = false;
};

// The download thread's work: writes url to job.path, posting progress and the end to notify (may
// be null). Returns the result, which is also posted.
bool RunDownload(DownloadJob& job, HWND notify);

// The percent of a download for the progress bar; 0 when the length is unknown.
int DownloadPercent(unsigned long long done, unsigned long long length);

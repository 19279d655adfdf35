#pragma once
// The installer download: a progress dialog ("DownloadProgressDialogClass") with a Cancel button,
// modal in its own loop on the main thread, and a worker thread that streams the file to disk and
// posts MSG_DOWNLOAD_PROGRESS (percent; one waiting at a time, the byte counts are in the job) and
// once MSG_DOWNLOAD_FINISHED (1 on success) to the dialog. The dialog is laid out from its measured
// font and captions (net/DownloadDialogLayout.h) and shows "35% (1.2 MB of 3.4 MB)" under the bar.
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

constexpr wchar_t kDownloadDialogClass[] = L"DownloadProgressDialogClass";
constexpr int kDownloadCancelId = IDCANCEL;
constexpr int kDownloadProgressTextId = 101;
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

bool RegisterDownloadDialogClass(HINSTANCE instance);

// Shows the progress dialog, downloads url to path and returns when the dialog is gone: true when the
// whole file was written.
bool DownloadWithProgress(HWND owner, const std::wstring& url, const std::wstring& path,
                          const std::wstring& version);

// The open progress dialog, null when none (tests).
HWND GetDownloadDialogWindow();

#pragma once
// The installer download's progress dialog ("DownloadProgressDialogClass") with a Cancel button,
// modal in its own loop on the main thread, around the download thread of net/UpdateDownload.h. It
// is laid out from its measured font and captions (ui/DownloadDialogLayout.h) and shows
// "35% (1.2 MB of 3.4 MB)" under the bar.
//
// Cancel only sets the job's flag; the dialog stays until the thread reports.

#include <windows.h>

#include <string>

constexpr wchar_t kDownloadDialogClass[] = L"DownloadProgressDialogClass";
constexpr int kDownloadCancelId = IDCANCEL;
constexpr int kDownloadProgressTextId = 101;

bool RegisterDownloadDialogClass(HINSTANCE instance);

// Shows the progress dialog, downloads url to path and returns when the dialog is gone: true when the
// whole file was written.
bool DownloadWithProgress(HWND owner, const std::wstring& url, const std::wstring& path,
                          const std::wstring& version);

// The open progress dialog, null when none (tests).
HWND GetDownloadDialogWindow();

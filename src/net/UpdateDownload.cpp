#include "net/UpdateDownload.h"

#include <commctrl.h>

#include <memory>
#include <vector>

#include "app/AppMessages.h"
#include "app/Localization.h"
#include "app/SessionLog.h"
#include "net/ModalLoop.h"
#include "net/ReleaseInfo.h"
#include "ui/OwnedWindow.h"

namespace {

constexpr int kDialogWidth = 360;
constexpr int kDialogHeight = 110;
constexpr int kMargin = 12;
constexpr int kProgressId = 100;
constexpr int kDownloadRedirectLimit = 5;

HWND gDialog = nullptr;

void LogFailure(const std::wstring& text) {
    WriteLog(L"Update download failed: " + text, LogLevel::Standard);
}

void Post(HWND notify, UINT message, WPARAM wParam) {
    if (notify != nullptr)
        PostMessageW(notify, message, wParam, 0);
}

bool IsRedirectStatus(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "256 MB" for the whole mebibytes of the cap, the bytes otherwise (a test's small cap).
std::wstring SizeText(unsigned long long bytes) {
    constexpr unsigned long long kMiB = 1024ULL * 1024ULL;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_wstring(bytes / kMiB) + L" MB";
    return std::to_wstring(bytes) + L" bytes";
}

bool FailTooLarge(const DownloadJob& job) {
    LogFailure(L"the file is larger than " + SizeText(job.sizeLimit) + L".");
    return false;
}

// The streaming part, once the response is there: false (logged unless cancelled) on a failed
// read or write, past the size cap, when the body's length differs from its Content-Length, or on
// cancellation. The file never holds more than the cap.
bool StreamToFile(DownloadJob& job, OnlineRequest& request, HANDLE file, HWND notify) {
    unsigned long long length = 0;
    bool lengthKnown = request.ContentLength(length);
    unsigned long long done = 0;
    std::vector<char> piece(kDownloadPiece);
    for (;;) {
        DWORD got = 0;
        if (!request.ReadAvailable(piece.data(), kDownloadPiece, got)) {
            if (!job.cancel.load())
                LogFailure(L"WinHttpReadData error " + std::to_wstring(request.Error()));
            return false;
        }
        if (got == 0)
            break;
        if (got > job.sizeLimit - done)
            return FailTooLarge(job);
        DWORD written = 0;
        if (!WriteFile(file, piece.data(), got, &written, nullptr) || written != got) {
            LogFailure(L"file write error " + std::to_wstring(GetLastError()));
            return false;
        }
        done += got;
        if (lengthKnown && length > 0)
            Post(notify, MSG_DOWNLOAD_PROGRESS, (WPARAM)DownloadPercent(done, length));
    }
    if (lengthKnown && done != length) {
        LogFailure(L"received " + std::to_wstring(done) + L" bytes of the announced " +
                   std::to_wstring(length) + L".");
        return false;
    }
    return !job.cancel.load();
}

// Sends the GET for url and waits for the response. False (logged) on any failure but a status.
bool Request(DownloadJob& job, const std::wstring& url, OnlineRequest& request) {
    std::wstring host, path;
    if (!SplitHttpsUrl(url, host, path)) {
        LogFailure(L"invalid or non-HTTPS URL: " + url);
        return false;
    }
    if (!request.OpenSession()) {
        LogFailure(L"WinHttpOpen error " + std::to_wstring(request.Error()));
        return false;
    }
    if (!request.Connect(host)) {
        LogFailure(L"WinHttpConnect error " + std::to_wstring(request.Error()) + L" (host: " + host + L")");
        return false;
    }
    if (!request.Open(L"GET", path)) {
        LogFailure(L"WinHttpOpenRequest error " + std::to_wstring(request.Error()));
        return false;
    }
    if (job.cancel.load())
        return false;
    if (!request.Send(L"", "")) {
        if (!job.cancel.load())
            LogFailure(L"WinHttpSendRequest/ReceiveResponse error " + std::to_wstring(request.Error()));
        return false;
    }
    return true;
}

bool Download(DownloadJob& job, HWND notify) {
    // Release files are often served through a redirect (a release page to its content host): a
    // redirect is followed only to an address that passes the same host check as the first one.
    // No overall deadline: a large file on a slow line takes its time, and the user can cancel.
    std::wstring url = job.url;
    std::unique_ptr<OnlineRequest> request;
    DWORD status = 0;
    for (int hop = 0;; ++hop) {
        request = std::make_unique<OnlineRequest>(kDownloadTimeouts, 0, &job.cancel);
        if (!Request(job, url, *request))
            return false;
        status = request->Status();
        if (!IsRedirectStatus(status) || hop == kDownloadRedirectLimit)
            break;
        std::wstring location = request->Location();
        if (!IsAllowedDownloadUrl(location)) {
            LogFailure(L"redirect to an address outside the allowed hosts: " + location);
            return false;
        }
        url = location;
    }
    if (status != 200) {
        LogFailure(L"HTTP " + std::to_wstring(status) + L" for " + url);
        return false;
    }
    // An announced size past the cap is refused before anything is written.
    unsigned long long length = 0;
    if (request->ContentLength(length) && length > job.sizeLimit)
        return FailTooLarge(job);
    HANDLE file = CreateFileW(job.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogFailure(L"cannot create temp file '" + job.path + L"' error " + std::to_wstring(GetLastError()));
        return false;
    }
    bool ok = StreamToFile(job, *request, file, notify);
    CloseHandle(file);
    if (!ok)
        DeleteFileW(job.path.c_str());
    return ok;
}

void OnCreate(HWND hwnd, DownloadJob& job) {
    HFONT font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    RECT client;
    GetClientRect(hwnd, &client);
    int width = client.right - 2 * kMargin;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    std::wstring label = Translate(L"update.download.label_prefix") + job.version + L"...";
    HWND text = CreateWindowExW(0, L"STATIC", label.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                kMargin, 12, width, 20, hwnd, nullptr, instance, nullptr);
    HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, kMargin, 38,
                               width, 20, hwnd, (HMENU)(INT_PTR)kProgressId, instance, nullptr);
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    HWND cancel = CreateWindowExW(0, L"BUTTON", Translate(L"update.download.cancel_button").c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, (client.right - 90) / 2,
                                  68, 90, 26, hwnd, (HMENU)(INT_PTR)kDownloadCancelId, instance, nullptr);
    for (HWND control : {text, cancel})
        SendMessageW(control, WM_SETFONT, (WPARAM)font, FALSE);
    SetFocus(cancel);
    job.worker = std::thread([&job, hwnd] { RunDownload(job, hwnd); });
}

void RequestCancel(HWND hwnd, DownloadJob& job) {
    job.cancel.store(true);
    EnableWindow(GetDlgItem(hwnd, kDownloadCancelId), FALSE);
}

LRESULT CALLBACK DownloadDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* job = (DownloadJob*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    switch (message) {
        case WM_CREATE:
            job = (DownloadJob*)((CREATESTRUCTW*)lParam)->lpCreateParams;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)job);
            OnCreate(hwnd, *job);
            return 0;
        case WM_COMMAND:
            if (job && LOWORD(wParam) == kDownloadCancelId) {
                RequestCancel(hwnd, *job);
                return 0;
            }
            break;
        case WM_CLOSE:
            if (job)
                RequestCancel(hwnd, *job);
            return 0;
        case MSG_DOWNLOAD_PROGRESS:
            SendDlgItemMessageW(hwnd, kProgressId, PBM_SETPOS, wParam, 0);
            return 0;
        case MSG_DOWNLOAD_FINISHED:
            if (job) {
                if (job->worker.joinable())
                    job->worker.join();
            }
            ReleaseOwnedWindow(hwnd);
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            OwnedWindowDestroyed(hwnd);
            if (gDialog == hwnd)
                gDialog = nullptr;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int DownloadPercent(unsigned long long done, unsigned long long length) {
    if (length == 0)
        return 0;
    unsigned long long percent = done * 100 / length;
    return percent > 100 ? 100 : (int)percent;
}

bool RunDownload(DownloadJob& job, HWND notify) {
    bool ok = Download(job, notify);
    job.result = ok;
    Post(notify, MSG_DOWNLOAD_FINISHED, ok ? 1 : 0);
    return ok;
}

bool RegisterDownloadDialogClass(HINSTANCE instance) {
    return RegisterOwnedWindowClass(instance, kDownloadDialogClass, DownloadDialogProc, COLOR_BTNFACE);
}

HWND GetDownloadDialogWindow() {
    return gDialog;
}

bool DownloadWithProgress(HWND owner, const std::wstring& url, const std::wstring& path,
                          const std::wstring& version) {
    RegisterDownloadDialogClass(GetModuleHandleW(nullptr));
    DownloadJob job;
    job.url = url;
    job.path = path;
    job.version = version;
    OwnedWindowSpec request;
    request.className = kDownloadDialogClass;
    request.title = Translate(L"update.download.title");
    request.width = kDialogWidth;
    request.height = kDialogHeight;
    request.createParam = &job;
    HWND dialog = OpenOwnedWindow(owner, request);
    if (dialog == nullptr)
        return false;
    gDialog = dialog;
    RunModalLoop(dialog);
    // The dialog went away before the thread reported (its owner was destroyed, or the loop saw a
    // quit message): stop the thread before the job goes out of scope.
    if (job.worker.joinable()) {
        job.cancel.store(true);
        job.worker.join();
    }
    return job.result;
}

#include "net/UpdateDownload.h"

#include <commctrl.h>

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

// The streaming part, once the response is there: false on a write error or cancellation.
bool StreamToFile(DownloadJob& job, HINTERNET request, HANDLE file, HWND notify) {
    unsigned long long length = ReadContentLength(request);
    unsigned long long done = 0;
    std::vector<char> piece(kDownloadPiece);
    while (!job.cancel.load()) {
        DWORD got = 0;
        if (!WinHttpReadData(request, piece.data(), kDownloadPiece, &got) || got == 0)
            break;
        DWORD written = 0;
        if (!WriteFile(file, piece.data(), got, &written, nullptr) || written != got) {
            LogFailure(L"file write error " + std::to_wstring(GetLastError()));
            return false;
        }
        done += got;
        if (length > 0)
            Post(notify, MSG_DOWNLOAD_PROGRESS, (WPARAM)DownloadPercent(done, length));
    }
    return !job.cancel.load();
}

// The handles of one response, kept open while its body is read.
struct OpenResponse {
    WinHttpHandle session, connection, request;
    void Close() {
        request.Reset();
        connection.Reset();
        session.Reset();
    }
};

// Sends the GET for url and waits for the response. False (logged) on any failure but a status.
bool Request(DownloadJob& job, const std::wstring& url, OpenResponse& open) {
    std::wstring host, path;
    if (!SplitHttpsUrl(url, host, path)) {
        LogFailure(L"invalid or non-HTTPS URL: " + url);
        return false;
    }
    open.session.Reset(OpenOnlineSession());
    if (!open.session) {
        LogFailure(L"WinHttpOpen error " + std::to_wstring(GetLastError()));
        return false;
    }
    open.connection.Reset(ConnectOnline(open.session.Get(), host));
    if (!open.connection) {
        LogFailure(L"WinHttpConnect error " + std::to_wstring(GetLastError()) + L" (host: " + host + L")");
        return false;
    }
    open.request.Reset(OpenSecureRequest(open.connection.Get(), L"GET", path));
    if (!open.request) {
        LogFailure(L"WinHttpOpenRequest error " + std::to_wstring(GetLastError()));
        return false;
    }
    ApplyTimeouts(open.request.Get(), kDownloadTimeouts);
    if (job.cancel.load())
        return false;
    if (!WinHttpSendRequest(open.request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, 0) ||
        !WinHttpReceiveResponse(open.request.Get(), nullptr)) {
        DWORD error = GetLastError();
        if (!job.cancel.load())
            LogFailure(L"WinHttpSendRequest/ReceiveResponse error " + std::to_wstring(error));
        return false;
    }
    return true;
}

bool Download(DownloadJob& job, HWND notify) {
    // Release files are often served through a redirect (a release page to its content host): a
    // redirect is followed only to an address that passes the same host check as the first one.
    std::wstring url = job.url;
    OpenResponse open;
    DWORD status = 0;
    for (int hop = 0;; ++hop) {
        open.Close();
        if (!Request(job, url, open))
            return false;
        status = ReadStatusCode(open.request.Get());
        if (!IsRedirectStatus(status) || hop == kDownloadRedirectLimit)
            break;
        std::wstring location = ReadLocation(open.request.Get());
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
    HANDLE file = CreateFileW(job.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogFailure(L"cannot create temp file '" + job.path + L"' error " + std::to_wstring(GetLastError()));
        return false;
    }
    bool ok = StreamToFile(job, open.request.Get(), file, notify);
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

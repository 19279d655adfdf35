#include "ui/DownloadDialog.h"

#include <commctrl.h>

#include "base/AppMessages.h"
#include "base/Localization.h"
#include "net/UpdateDownload.h"
#include "ui/ModalLoop.h"
#include "ui/OwnedWindow.h"

namespace {

constexpr int kDialogWidth = 360;
constexpr int kDialogHeight = 110;
constexpr int kMargin = 12;
constexpr int kProgressId = 100;

HWND gDialog = nullptr;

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

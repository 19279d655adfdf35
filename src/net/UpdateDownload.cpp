#include "net/UpdateDownload.h"

#include <commctrl.h>

#include <memory>
#include <vector>

#include "app/AppMessages.h"
#include "app/Localization.h"
#include "app/SessionLog.h"
#include "net/DownloadDialogLayout.h"
#include "net/ModalLoop.h"
#include "net/ReleaseInfo.h"
#include "ui/OwnedWindow.h"

namespace {

constexpr int kProgressId = 100;
constexpr int kDownloadRedirectLimit = 5;
// The dialog is made wide enough for the progress text of this size ("1023.9 MB"), wider than any
// download below 1 GB can need.
constexpr unsigned long long kWidestDownloadBytes = (1ull << 30) - 1;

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

// Coalesced: at most one progress message waits in the dialog's queue; the dialog reads the latest
// counts from the job when it handles it.
void ReportProgress(DownloadJob& job, HWND notify, unsigned long long done, unsigned long long length) {
    job.bytesDone.store(done);
    if (notify == nullptr || job.progressPending.exchange(true))
        return;
    if (!PostMessageW(notify, MSG_DOWNLOAD_PROGRESS, (WPARAM)DownloadPercent(done, length), 0))
        job.progressPending.store(false);
}

// The streaming part, once the response is there: false (logged unless cancelled) on a failed
// read or write, past the size cap, when the body's length differs from its Content-Length, or on
// cancellation. The file never holds more than the cap.
bool StreamToFile(DownloadJob& job, OnlineRequest& request, HANDLE file, HWND notify) {
    unsigned long long length = 0;
    bool lengthKnown = request.ContentLength(length);
    job.bytesTotal.store(lengthKnown ? length : 0);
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
        ReportProgress(job, notify, done, lengthKnown ? length : 0);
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

// The dialog's own state, alive for the whole modal loop of DownloadWithProgress.
struct DialogState {
    DownloadJob* job = nullptr;
    HFONT font = nullptr;
    std::wstring label;
    DownloadProgressTexts texts;
    DownloadDialogLayout layout;
};

// The system's message font, the one the layout was measured in.
HFONT CreateMessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    return nullptr;
}

HWND AddControl(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, const RECT& r,
                int id, HFONT font) {
    HWND control = CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, parent, (HMENU)(INT_PTR)id,
                                   GetModuleHandleW(nullptr), nullptr);
    if (control && font)
        SendMessageW(control, WM_SETFONT, (WPARAM)font, FALSE);
    return control;
}

void OnCreate(HWND hwnd, DialogState& state) {
    const DownloadDialogLayout& l = state.layout;
    AddControl(hwnd, L"STATIC", state.label, SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, l.label, -1, state.font);
    HWND bar = AddControl(hwnd, PROGRESS_CLASSW, L"", PBS_SMOOTH, l.bar, kProgressId, nullptr);
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    AddControl(hwnd, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, l.progressText, kDownloadProgressTextId,
               state.font);
    HWND cancel = AddControl(hwnd, L"BUTTON", Translate(L"update.download.cancel_button"),
                             WS_TABSTOP | BS_PUSHBUTTON, l.cancel, kDownloadCancelId, state.font);
    SetFocus(cancel);
    DownloadJob& job = *state.job;
    job.worker = std::thread([&job, hwnd] { RunDownload(job, hwnd); });
}

// The bar from the message, the text from the latest counts (the flag is cleared first, so a piece
// that arrives meanwhile posts again rather than being lost).
void OnProgress(HWND hwnd, DialogState& state, WPARAM percent) {
    DownloadJob& job = *state.job;
    job.progressPending.store(false);
    SendDlgItemMessageW(hwnd, kProgressId, PBM_SETPOS, percent, 0);
    std::wstring text = FormatDownloadProgress(job.bytesDone.load(), job.bytesTotal.load(), state.texts);
    SetDlgItemTextW(hwnd, kDownloadProgressTextId, text.c_str());
}

void RequestCancel(HWND hwnd, DownloadJob& job) {
    job.cancel.store(true);
    EnableWindow(GetDlgItem(hwnd, kDownloadCancelId), FALSE);
}

LRESULT CALLBACK DownloadDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = (DialogState*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    switch (message) {
        case WM_CREATE:
            state = (DialogState*)((CREATESTRUCTW*)lParam)->lpCreateParams;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)state);
            OnCreate(hwnd, *state);
            return 0;
        case WM_COMMAND:
            if (state && LOWORD(wParam) == kDownloadCancelId) {
                RequestCancel(hwnd, *state->job);
                return 0;
            }
            break;
        case WM_CLOSE:
            if (state)
                RequestCancel(hwnd, *state->job);
            return 0;
        case MSG_DOWNLOAD_PROGRESS:
            if (state)
                OnProgress(hwnd, *state, wParam);
            return 0;
        case MSG_DOWNLOAD_FINISHED:
            if (state) {
                if (state->job->worker.joinable())
                    state->job->worker.join();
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
    DialogState state;
    state.job = &job;
    state.font = CreateMessageFont();
    state.label = Translate(L"update.download.label_prefix") + version + L"...";
    state.texts = TranslatedDownloadProgressTexts();
    // The widest text the download can show: every digit of the largest size there is room for.
    const std::wstring widest =
        FormatDownloadProgress(kWidestDownloadBytes, kWidestDownloadBytes, state.texts);
    HFONT measured = state.font ? state.font : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    state.layout = ComputeDownloadDialogLayout(
        MeasureDownloadDialog(measured, state.label, widest, Translate(L"update.download.cancel_button")));

    OwnedWindowSpec request;
    RECT frame{0, 0, state.layout.clientWidth, state.layout.clientHeight};
    AdjustWindowRectEx(&frame, request.style, FALSE, request.exStyle);
    request.className = kDownloadDialogClass;
    request.title = Translate(L"update.download.title");
    request.width = frame.right - frame.left;
    request.height = frame.bottom - frame.top;
    request.createParam = &state;
    HWND dialog = OpenOwnedWindow(owner, request);
    if (dialog != nullptr) {
        gDialog = dialog;
        RunModalLoop(dialog);
    }
    // The dialog went away before the thread reported (its owner was destroyed, or the loop saw a
    // quit message): stop the thread before the job goes out of scope.
    if (job.worker.joinable()) {
        job.cancel.store(true);
        job.worker.join();
    }
    if (state.font)
        DeleteObject(state.font);
    return dialog != nullptr && job.result;
}

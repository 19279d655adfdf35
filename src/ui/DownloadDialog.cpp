#include "ui/DownloadDialog.h"

#include <commctrl.h>

#include "base/AppMessages.h"
#include "base/Localization.h"
#include "net/UpdateDownload.h"
#include "ui/DownloadDialogLayout.h"
#include "ui/ModalLoop.h"
#include "ui/OwnedWindow.h"

namespace {

constexpr int kProgressId = 100;
// The dialog is made wide enough for the progress text of this size ("1023.9 MB"), wider than any
// download below 1 GB can need.
constexpr unsigned long long kWidestDownloadBytes = (1ull << 30) - 1;

HWND gDialog = nullptr;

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

#include "base/StatusLines.h"

#include "base/AppMessages.h"
#include "base/SessionLog.h"

#include <commctrl.h>

#include <atomic>
#include <cwchar>
#include <deque>
#include <mutex>

namespace {

// The pending status lines kept for the drain at most; older ones would never be seen anyway, since
// the drain shows only the newest.
constexpr size_t kMaxPendingStatus = 100;

// The status lock: guards both queues, never held while logging or showing.
std::mutex gStatusLock;
std::deque<std::wstring> gPendingStatus;
std::deque<std::wstring> gScanCompletion;
std::atomic<HWND> gStatusBar{nullptr};

}  // namespace

std::wstring FormatStatusText(const SYSTEMTIME& t, const std::wstring& text) {
    wchar_t prefix[32];
    swprintf(prefix, 32, L"[%02u:%02u:%02u] ", (unsigned)t.wHour, (unsigned)t.wMinute, (unsigned)t.wSecond);
    return prefix + text;
}

void PostUiStatus(const std::wstring& text) {
    if (!MainWindowAvailable())
        return;
    WriteLog(L"UI status posted: " + text, LogLevel::Detailed);
    std::lock_guard<std::mutex> lock(gStatusLock);
    // At most one MSG_STATUS_PENDING outstanding: a queue that already holds texts has been
    // announced and not drained yet, and the drain takes the new text along.
    const bool announce = gPendingStatus.empty();
    gPendingStatus.push_back(text);
    if (gPendingStatus.size() > kMaxPendingStatus)
        gPendingStatus.pop_front();
    // A text whose announcement cannot be posted would never be drained: drop it at once.
    if (announce && !PostToMainWindow(MSG_STATUS_PENDING))
        gPendingStatus.clear();
}

void PostStatusMessage(const std::wstring& text) {
    if (!MainWindowAvailable())
        return;
    std::wstring* copy = new std::wstring(text);
    if (!PostToMainWindow(MSG_SHOW_STATUS, 0, (LPARAM)copy))
        delete copy;
}

void SetStatusBarHandle(HWND statusBar) {
    gStatusBar.store(statusBar);
}

void ShowStatusText(const std::wstring& text) {
    HWND bar = gStatusBar.load();
    if (bar == nullptr || !IsWindow(bar))
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::wstring line = FormatStatusText(now, text);
    SendMessageW(bar, SB_SETTEXTW, 0, (LPARAM)line.c_str());
}

std::vector<std::wstring> TakePendingStatusTexts() {
    std::deque<std::wstring> taken;
    {
        std::lock_guard<std::mutex> lock(gStatusLock);
        taken.swap(gPendingStatus);
    }
    return std::vector<std::wstring>(taken.begin(), taken.end());
}

std::vector<std::wstring> PeekPendingStatusTexts() {
    std::lock_guard<std::mutex> lock(gStatusLock);
    return std::vector<std::wstring>(gPendingStatus.begin(), gPendingStatus.end());
}

void HandleStatusPending() {
    // Each text would replace the one before at once: showing only the newest ends the same way
    // and costs one repaint however many lines a busy worker posted.
    std::vector<std::wstring> texts = TakePendingStatusTexts();
    if (!texts.empty())
        ShowStatusText(texts.back());
}

bool HasPendingStatusTexts() {
    std::lock_guard<std::mutex> lock(gStatusLock);
    return !gPendingStatus.empty();
}

void HandleShowStatus(LPARAM lParam) {
    std::wstring* text = (std::wstring*)lParam;
    if (text == nullptr)
        return;
    ShowStatusText(*text);
    delete text;
}

bool QueueScanCompletionText(const std::wstring& text) {
    if (!MainWindowAvailable())
        return false;
    std::lock_guard<std::mutex> lock(gStatusLock);
    gScanCompletion.push_back(text);
    if (PostToMainWindow(MSG_SCAN_FINISHED))
        return true;
    gScanCompletion.pop_back();
    return false;
}

bool TakeScanCompletionText(std::wstring& text) {
    std::lock_guard<std::mutex> lock(gStatusLock);
    if (gScanCompletion.empty())
        return false;
    text = std::move(gScanCompletion.front());
    gScanCompletion.pop_front();
    return true;
}

void ClearStatusQueues() {
    std::lock_guard<std::mutex> lock(gStatusLock);
    gPendingStatus.clear();
    gScanCompletion.clear();
}

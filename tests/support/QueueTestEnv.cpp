/*
 * Puts the process-wide queue, settings, rule store and session log into a known state for a test
 * and restores or resets them afterwards. The constructor saves the settings and rule store it
 * replaces, and the destructor writes those copies back. The setters change the live globals under
 * the same locks. Status texts reach a test through Pump, which takes posted messages straight off
 * the thread's queue, and WaitUntil repeats that until a condition holds.
 */
#include "support/QueueTestEnv.h"

#include <mutex>

#include "base/AppMessages.h"
#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/StatusLines.h"
#include "core/TextFile.h"

namespace test {

QueueTestEnv::QueueTestEnv() {
    ResetActionQueueForTesting();
    WriteBytes(data.Path(L"portable.mode"), "");
    // The override needs its own trailing backslash because data.root ends without one.
    SetExeDirectoryOverrideForTests(data.root + L"\\");
    ResetSessionLogForTesting();
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        savedSettings_ = GlobalSettings();
        AppSettings& s = GlobalSettings();
        s.appMode = static_cast<int>(AppMode::Running);
        s.logLevel = 2;
        s.actionDelaySeconds = 0;
        s.actionRetryAttempts = 5;
        s.actionRetryDelaySeconds = 600;
    }
    {
        std::lock_guard<std::mutex> guard(ModelLock());
        savedStore_ = GetRuleStore();
        GetRuleStore() = RuleStore();
    }
}

QueueTestEnv::~QueueTestEnv() {
    ResetActionQueueForTesting();
    if (window != nullptr) {
        // The order matters: detach the window, pump what is already posted, then destroy it.
        // Destroying it first would discard queued MSG_SHOW_STATUS messages together with the heap
        // strings they carry.
        SetMainWindowHandle(nullptr);
        Pump();
        DestroyWindow(window);
        ClearStatusQueues();
    }
    // The override and the log are reset here because the data member, and with it the folder on
    // disk, is removed only after this body ends.
    SetExeDirectoryOverrideForTests(L"");
    ResetSessionLogForTesting();
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        GlobalSettings() = savedSettings_;
    }
    std::lock_guard<std::mutex> guard(ModelLock());
    GetRuleStore() = savedStore_;
}

void QueueTestEnv::SetMode(AppMode mode) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    GlobalSettings().appMode = static_cast<int>(mode);
}

void QueueTestEnv::SetLogLevel(int level) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    GlobalSettings().logLevel = level;
}

void QueueTestEnv::SetTiming(int delaySeconds, int retryAttempts, int retryDelaySeconds) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    AppSettings& s = GlobalSettings();
    s.actionDelaySeconds = delaySeconds;
    s.actionRetryAttempts = retryAttempts;
    s.actionRetryDelaySeconds = retryDelaySeconds;
}

// Replaces the folders alone and leaves the store's rules as they are. Takes ModelLock itself, so
// the caller must not hold it.
void QueueTestEnv::SetFolders(const std::vector<std::wstring>& paths) {
    std::lock_guard<std::mutex> guard(ModelLock());
    RuleStore& store = GetRuleStore();
    store.folders.clear();
    for (const std::wstring& path : paths) {
        FolderEntry folder;
        folder.path = path;
        folder.enabled = true;
        store.folders.push_back(folder);
    }
}

void QueueTestEnv::UseMainWindow() {
    // The built-in STATIC class saves registering a window class and procedure, since Pump reads
    // the messages without dispatching them to this window.
    window = CreateWindowExW(0, L"STATIC", L"queue test window", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    SetMainWindowHandle(window);
}

void QueueTestEnv::Pump() {
    MSG msg;
    // PeekMessageW sees only the calling thread's messages, so this must run on the thread that
    // called UseMainWindow.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd == window && msg.message == MSG_SHOW_STATUS) {
            // The message owns a heap string, which is copied and then freed here.
            auto* text = reinterpret_cast<std::wstring*>(msg.lParam);
            shownStatus.push_back(*text);
            delete text;
        } else if (msg.hwnd == window && msg.message == MSG_STATUS_PENDING) {
            for (std::wstring& text : TakePendingStatusTexts()) {
                pendingStatus.push_back(std::move(text));
            }
        } else if (msg.hwnd != window) {
            DispatchMessageW(&msg);
        }
    }
}

bool QueueTestEnv::WaitUntil(const std::function<bool()>& done, DWORD limitMs) {
    ULONGLONG start = GetTickCount64();
    for (;;) {
        if (window != nullptr) {
            Pump();
        }
        // Tested before the time limit, so done() runs at least once even with a limit of 0.
        if (done()) {
            return true;
        }
        if (GetTickCount64() - start > limitMs) {
            return false;
        }
        Sleep(10);
    }
}

int QueueTestEnv::CountLog(const std::wstring& part) const {
    int count = 0;
    for (const std::wstring& line : GetSessionLogLines()) {
        // The text follows the time stamp "[...] ".
        size_t stamp = line.find(L"] ");
        // For "[12:00] Moved" the "] " is found at 6, so the text starts at 8. A line without a
        // stamp is compared from its first character.
        size_t text = stamp == std::wstring::npos ? 0 : stamp + 2;
        if (line.compare(text, part.size(), part) == 0) {
            ++count;
        }
    }
    return count;
}

std::string QueueTestEnv::LogText() const {
    std::vector<std::wstring> lines = GetSessionLogLines();
    std::string text;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        text += ToSingleByte(EscapeWideChars(*it)) + "\n";
    }
    return text;
}

ActionQueue QueueTestEnv::ReadQueueFile() const {
    std::string bytes;
    // Without a queue file the result is an empty queue, whatever the journal holds. A failed
    // journal read is ignored, so the queue file is still parsed.
    if (!ReadFileBytes(GetQueueFilePath(), bytes)) {
        return {};
    }
    std::string journal;
    ReadFileBytes(GetQueueJournalPath(), journal);
    return ParseQueueFiles(bytes, journal, 1);
}

Rule QueueRule(const std::wstring& folder, ActionType type, const std::wstring& target) {
    Rule rule;
    rule.active = true;
    rule.folderPath = folder;
    rule.name = L"queue test rule";
    rule.actionType = type;
    rule.actionTarget = target;
    rule.conflictPolicy = ConflictPolicy::AppendNumeration;
    rule.createDestination = true;
    return rule;
}

}  // namespace test

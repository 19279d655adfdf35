#pragma once
// What the queue and processor tests share: a private portable data folder (the queue file and
// the session log live there), the settings the queue reads, a folder list for priorities, an
// empty queue and a clean session log; all put back when the object goes away. Also a
// message-only window that stands in for the main window, so status texts can be read back.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "core/RuleModel.h"
#include "engine/ActionQueue.h"
#include "support/TestFiles.h"

namespace test {

struct QueueTestEnv {
    // Running mode, detailed log, no delay, 5 retries 600 s apart, no folders.
    QueueTestEnv();
    ~QueueTestEnv();
    QueueTestEnv(const QueueTestEnv&) = delete;
    QueueTestEnv& operator=(const QueueTestEnv&) = delete;

    void SetMode(AppMode mode);
    void SetLogLevel(int level);
    void SetTiming(int delaySeconds, int retryAttempts, int retryDelaySeconds);
    // The folder list, in priority order.
    void SetFolders(const std::vector<std::wstring>& paths);

    // Records a message-only window as the main window; status texts posted to it are collected
    // by Pump.
    void UseMainWindow();
    void Pump();
    // Waits (pumping when there is a window) until done() holds or limitMs have passed; returns
    // done(). The limit only bounds the wait: no test asserts how fast anything happens.
    bool WaitUntil(const std::function<bool()>& done, DWORD limitMs = 20000);

    // Session log lines whose text (after the time stamp) starts with part.
    int CountLog(const std::wstring& part) const;
    bool HasLog(const std::wstring& part) const { return CountLog(part) > 0; }
    // The whole log, oldest line first, for failure messages.
    std::string LogText() const;

    // The queue as the file and its journal hold it now.
    ActionQueue ReadQueueFile() const;

    TempFolder data;
    HWND window = nullptr;
    std::vector<std::wstring> shownStatus;    // MSG_SHOW_STATUS texts
    std::vector<std::wstring> pendingStatus;  // PostUiStatus texts

  private:
    AppSettings savedSettings_;
    RuleStore savedStore_;
};

// A rule of folder with the given action (no conditions; the queue does not look at them).
Rule QueueRule(const std::wstring& folder, ActionType type = ActionType::MoveOrRename,
               const std::wstring& target = L"");

}  // namespace test

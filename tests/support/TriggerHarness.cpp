/*
 * Stands in for the main window so that tests can drive folder watching and scans on their own
 * thread. Background work posts messages to a message-only window, and the pump functions dispatch
 * them to HarnessProc, which records them in the harness found through the window's user data.
 * Watch events can also be forwarded to the real handler, and scan-finished messages go to the
 * real one. Nothing is recorded unless the test thread pumps. The free functions below set up the
 * shared rule store and settings, each under its lock.
 */
#include "support/TriggerHarness.h"

#include <mutex>

#include "base/AppMessages.h"
#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "base/StatusLines.h"
#include "engine/ActionQueue.h"
#include "engine/ChangeHandling.h"
#include "engine/FolderScan.h"

namespace test {

namespace {

constexpr wchar_t kHarnessClass[] = L"SortwellTriggerHarness";

// The callback gets no harness pointer, so notices go to a process-wide list that each new harness
// clears.
void RecordNotice(const std::wstring& key, UINT icon) {
    RecordedScanNotices().push_back(ScanNotice{key, icon});
}

LRESULT CALLBACK HarnessProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null while the window is being created and again during its destruction; messages then go to
    // DefWindowProcW.
    auto* harness = reinterpret_cast<TriggerHarness*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (harness != nullptr) {
        switch (message) {
            case MSG_WATCH_EVENT: {
                std::vector<WatchEvent> taken;
                // An event comes in one of two ways: as a heap record in lParam, which is freed
                // here, or with a null lParam, meaning that up to 256 waiting events are to be
                // fetched.
                if (auto* record = reinterpret_cast<WatchEvent*>(lParam)) {
                    taken.push_back(*record);
                    delete record;
                } else {
                    TakeWatchEvents(taken, 256);
                }
                for (const WatchEvent& event : taken) {
                    // Recorded before it is forwarded, so the event is already in the list when
                    // the handler runs.
                    harness->events.push_back(event);
                    if (harness->forwardWatchEvents)
                        HandleWatchEvent(event);
                }
                return 0;
            }
            case MSG_STATUS_PENDING:
                for (const std::wstring& text : TakePendingStatusTexts())
                    harness->statuses.push_back(text);
                return 0;
            case MSG_SHOW_STATUS: {
                auto* text = reinterpret_cast<std::wstring*>(lParam);
                if (text != nullptr)
                    harness->statuses.push_back(*text);
                delete text;
                return 0;
            }
            case MSG_SCAN_FINISHED: {
                // What the real window does, with the shown text recorded on the way.
                std::wstring shown;
                if (HandleScanFinishedMessage(&shown))
                    harness->summaries.push_back(shown);
                return 0;
            }
            default:
                break;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterHarnessClass() {
    // The class stays registered for the whole process, so later harnesses reuse it. The flag has
    // no lock, so harnesses should be created on one thread.
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = HarnessProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kHarnessClass;
    RegisterClassW(&wc);
    registered = true;
}

}  // namespace

std::vector<ScanNotice>& RecordedScanNotices() {
    static std::vector<ScanNotice> notices;
    return notices;
}

TriggerHarness::TriggerHarness() {
    WriteBytes(data.Path(L"portable.mode"), "");
    SetExeDirectoryOverrideForTests(data.root + L"\\");
    ResetSessionLogForTesting();
    ResetActionQueueForTesting();
    ResetWatchEventFilter();
    ClearStatusQueues();
    RecordedScanNotices().clear();
    SetScanNoticeFunction(RecordNotice);
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        AppSettings& settings = GlobalSettings();
        // Starts from default settings, so values changed by an earlier test do not carry over.
        settings = AppSettings();
        settings.logLevel = 2;
        settings.appMode = static_cast<int>(AppMode::Simulation);
    }
    // Called outside the block above, because SetModel takes its own lock and needs no settings
    // lock.
    SetModel({}, {});
    RegisterHarnessClass();
    window = CreateWindowExW(0, kHarnessClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    // The user data is set before the window is announced as the main window, so messages posted
    // to it find their harness.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetMainWindowHandle(window);
}

TriggerHarness::~TriggerHarness() {
    // Watchers are stopped first so that they add no more events while the rest is taken down.
    StopWatchers();
    SetWatchBufferSizeForTesting(0);
    SetWatchEventPostFailureForTesting(false);
    if (IsScanRunning()) {
        AbortAndJoinScan();
        // Pumps while waiting, for up to 5 seconds, so a scan-finished message can still be
        // handled by this window.
        PumpUntil([] { return !IsScanRunning(); }, 5000);
    }
    AbortAndJoinScan();
    // Drains the remaining messages while the window still has its harness, so records carried in
    // lParam are freed. The resets further down then clear what handling them left behind.
    Pump();
    SetMainWindowHandle(nullptr);
    // Cut off before DestroyWindow, so the messages sent during destruction no longer touch this
    // object.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    SetScanNoticeFunction(nullptr);
    SetScanMatchHookForTesting(nullptr);
    SetScanThreadFailureForTesting(false);
    SetModel({}, {});
    ResetActionQueueForTesting();
    ClearStatusQueues();
    ResetSessionLogForTesting();
    SetExeDirectoryOverrideForTests(L"");
}

void TriggerHarness::Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool TriggerHarness::PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
    ULONGLONG end = GetTickCount64() + limitMs;
    for (;;) {
        Pump();
        // Checked after pumping and before the deadline, so a limit of 0 still pumps and tests
        // once.
        if (done())
            return true;
        if (GetTickCount64() >= end)
            return false;
        // Wakes on a message or after 10 ms, so a condition changed by another thread without a
        // message is noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void TriggerHarness::PumpFor(DWORD ms) {
    ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        Pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    // Takes whatever arrived during the last wait.
    Pump();
}

bool TriggerHarness::WaitUntilWatching(const std::wstring& folder) {
    // A file written before the watch is active raises no event, so each attempt writes a new name
    // and waits 100 ms for its Added event. A hundred attempts give roughly 10 seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring probe = L"probe-" + std::to_wstring(attempt) + L".tmp";
        WriteBytes(folder + L"\\" + probe, "p");
        if (PumpUntil([&] { return CountEvents(L"Added", probe) > 0; }, 100)) {
            // Gives trailing probe events time to arrive before the list is cleared, so the test
            // starts with no recorded events. The probe files themselves stay in the folder.
            PumpFor(100);
            events.clear();
            return true;
        }
    }
    return false;
}

bool TriggerHarness::SettleWatchers(const std::vector<std::wstring>& folders) {
    std::vector<std::wstring> probes;
    for (const std::wstring& folder : folders) {
        // The counter keeps growing across calls, so names differ between folders and between
        // calls. This matters because recorded events are kept and matched by name alone: an old
        // probe's event could otherwise end the wait too soon.
        std::wstring probe = L"settle-" + std::to_wstring(++settleProbes) + L".tmp";
        if (!WriteBytes(folder + L"\\" + probe, "p"))
            return false;
        probes.push_back(probe);
    }
    // Succeeds once each folder's probe has been reported, so a watcher must be running on each of
    // them. An empty list succeeds after one pump.
    return PumpUntil([&] {
        for (const std::wstring& probe : probes) {
            if (CountEvents(L"Added", probe) == 0)
                return false;
        }
        return true;
    });
}

std::vector<std::wstring> TriggerHarness::LogLines() const {
    std::vector<std::wstring> lines = GetSessionLogLines();  // newest first
    return std::vector<std::wstring>(lines.rbegin(), lines.rend());
}

int TriggerHarness::CountLog(const std::wstring& part) const {
    int count = 0;
    for (const std::wstring& line : GetSessionLogLines()) {
        // Matches anywhere in the line, including the time stamp, so a short part may count more
        // lines than intended.
        if (line.find(part) != std::wstring::npos)
            count += 1;
    }
    return count;
}

int TriggerHarness::CountEvents(const std::wstring& action, const std::wstring& item) const {
    int count = 0;
    for (const WatchEvent& event : events) {
        // Both texts must match exactly, including case.
        if (event.action == action && event.item == item)
            count += 1;
    }
    return count;
}

std::vector<std::wstring> QueuedPaths() {
    std::vector<std::wstring> paths;
    for (const QueuedAction& action : CopyActionQueue())
        paths.push_back(action.path);
    return paths;
}

// Replaces folders and rules together under one lock, so code that takes ModelLock never sees new
// folders with old rules. The caller must not already hold that lock.
void SetModel(const std::vector<FolderEntry>& folders,
              const std::map<std::wstring, std::vector<Rule>>& rules) {
    std::lock_guard<std::mutex> lock(ModelLock());
    RuleStore& store = GetRuleStore();
    store.folders = folders;
    store.rules = rules;
}

FolderEntry Folder(const std::wstring& path, bool enabled, bool recursive) {
    FolderEntry entry;
    entry.path = path;
    entry.enabled = enabled;
    entry.recursive = recursive;
    return entry;
}

Rule MoveRule(const std::wstring& folder, const std::wstring& description, const std::wstring& target,
              const std::vector<RuleCondition>& conditions) {
    Rule rule;
    rule.active = true;
    rule.folderPath = folder;
    // The description doubles as the rule's name, so a test can look for the same text in either
    // field.
    rule.name = description;
    rule.description = description;
    rule.actionType = ActionType::MoveOrRename;
    rule.actionTarget = target;
    rule.conflictPolicy = ConflictPolicy::Ignore;
    rule.createDestination = true;
    // With TriggerMode::All the conditions passed in are meant to hold together.
    rule.triggerMode = TriggerMode::All;
    rule.conditions = conditions;
    return rule;
}

RuleCondition ExtensionIs(const std::wstring& list) {
    RuleCondition condition;
    condition.kind = ConditionKind::Extension;
    // op1 is a plain integer whose enum depends on the kind: ExtensionMatch here, NameMatch in
    // NameIs. Kind and op1 must therefore be changed together.
    condition.op1 = static_cast<int32_t>(ExtensionMatch::AnyOf);
    condition.value = list;
    return condition;
}

RuleCondition NameIs(const std::wstring& pattern) {
    RuleCondition condition;
    condition.kind = ConditionKind::Name;
    condition.op1 = static_cast<int32_t>(NameMatch::Is);
    condition.value = pattern;
    return condition;
}

// Call this after creating the harness, whose constructor resets the settings and selects
// Simulation. The same holds for the setters below.
void SetAppMode(AppMode mode) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().appMode = static_cast<int>(mode);
}

void SetScanImmediate(bool immediate) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().applyActionsImmediatelyForScans = immediate;
}

void SetActionDelaySeconds(int seconds) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().actionDelaySeconds = seconds;
}

void SetActionRetries(int attempts, int delaySeconds) {
    // Both values change under one lock, so a reader that takes it never sees a new attempt count
    // with the old delay.
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().actionRetryAttempts = attempts;
    GlobalSettings().actionRetryDelaySeconds = delaySeconds;
}

void SetRealtimeMonitoring(bool on) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().monitorFilesystemRealtime = on;
}

}  // namespace test

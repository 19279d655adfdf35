#pragma once
// A stand-in for the main window for tests of the watchers, change handling and scans: a
// message-only window recorded with SetMainWindowHandle that receives what the workers post, a
// private portable data folder (queue file and session log live there) and helpers to fill the
// model and the settings. Everything runs on the test's thread; Pump delivers the messages.

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/RuleModel.h"
#include "engine/FolderWatcher.h"
#include "support/TestFiles.h"

namespace test {

struct TriggerHarness {
    TriggerHarness();
    ~TriggerHarness();
    TriggerHarness(const TriggerHarness&) = delete;
    TriggerHarness& operator=(const TriggerHarness&) = delete;

    // Delivers every waiting message to the window once.
    void Pump();
    // Pumps until done() holds or limitMs have passed; returns done(). The limit only bounds the
    // wait: no test asserts how fast anything happens.
    bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 15000);
    // Pumps for about ms milliseconds (to let watchers report everything they are going to).
    void PumpFor(DWORD ms);
    // A watcher reports only what happens after its first read has begun. Touches a probe file in
    // folder until its event arrives, then forgets the recorded events; false when none arrives.
    bool WaitUntilWatching(const std::wstring& folder);
    // A watcher reports changes in the order they happened, and the window handles its events in
    // that order: once the event of a probe file written now has been handled, so has everything
    // the watcher was going to report about earlier changes. Writes a new probe into each folder and
    // pumps until every probe's event was handled; false when one never arrives. Tests prove with
    // it that an action's own changes queued nothing more, without waiting a guessed time.
    bool SettleWatchers(const std::vector<std::wstring>& folders);

    // Session log lines, oldest first, and searches in them.
    std::vector<std::wstring> LogLines() const;
    int CountLog(const std::wstring& part) const;
    bool HasLog(const std::wstring& part) const { return CountLog(part) > 0; }

    // Watch events recorded so far that match folder/action/item exactly.
    int CountEvents(const std::wstring& action, const std::wstring& item) const;

    TempFolder data;  // portable data folder: the queue file and the log folder
    HWND window = nullptr;

    // What arrived: watch events (copied before they are handled), status lines in posting order
    // and scan summaries shown by HandleScanFinishedMessage.
    std::vector<WatchEvent> events;
    std::vector<std::wstring> statuses;
    std::vector<std::wstring> summaries;
    // When set, MSG_WATCH_EVENT goes on to HandleWatchEventMessage (as the real window does);
    // otherwise the record is only recorded and freed.
    bool forwardWatchEvents = false;

  private:
    int settleProbes = 0;
};

// The message boxes the scan start operations would have shown: text key and icon, in order.
struct ScanNotice {
    std::wstring key;
    UINT icon = 0;
};
std::vector<ScanNotice>& RecordedScanNotices();

// Replaces the model (under ModelLock): the folders in order and each folder's rules by path.
void SetModel(const std::vector<FolderEntry>& folders,
              const std::map<std::wstring, std::vector<Rule>>& rules);
FolderEntry Folder(const std::wstring& path, bool enabled = true, bool recursive = false);

// An active rule of the folder that moves matching files into target (MoveOrRename, Ignore,
// createDestination) with the conditions given (none: every file matches).
Rule MoveRule(const std::wstring& folder, const std::wstring& description, const std::wstring& target,
              const std::vector<RuleCondition>& conditions = {});
RuleCondition ExtensionIs(const std::wstring& list);
RuleCondition NameIs(const std::wstring& pattern);

// The paths of the queued actions in queue order.
std::vector<std::wstring> QueuedPaths();

// Settings under SettingsLock.
void SetAppMode(AppMode mode);
void SetScanImmediate(bool immediate);
void SetActionDelaySeconds(int seconds);
void SetActionRetries(int attempts, int delaySeconds);
void SetRealtimeMonitoring(bool on);

}  // namespace test

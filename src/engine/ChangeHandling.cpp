#include "engine/ChangeHandling.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "actions/ActionHistory.h"
#include "actions/OwnChanges.h"
#include "core/PathHelpers.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/RuleMatching.h"
#include "core/RuleModel.h"
#include "engine/ActionQueue.h"
#include "engine/FolderWatcher.h"

namespace {

// A second identical event within this time reaches change handling but is not logged again.
constexpr unsigned long long kWatchEventRepeatMs = 500;
// Waiting watch events handled per MSG_WATCH_EVENT.
constexpr size_t kWatchEventBatch = 256;
// recentWatchEvents forgets keys this old, at most once per this period.
constexpr unsigned long long kWatchEventPurgeMs = 60000;

// UI thread only: key folder|action|item -> tick of its last arrival.
std::unordered_map<std::wstring, unsigned long long> gRecentWatchEvents;
unsigned long long gLastWatchEventPurge = 0;

// The names a change may concern, most likely first: for a rename the new name, then the old one.
std::vector<std::wstring> CandidateNames(const std::wstring& item, const std::wstring& action) {
    std::vector<std::wstring> candidates;
    if (action == L"Renamed") {
        size_t arrow = item.find(L"->");
        if (arrow != std::wstring::npos) {
            std::wstring oldName = TrimWhitespace(item.substr(0, arrow));
            std::wstring newName = TrimWhitespace(item.substr(arrow + 2));
            if (!newName.empty())
                candidates.push_back(newName);
            if (!oldName.empty())
                candidates.push_back(oldName);
        }
    }
    if (candidates.empty())
        candidates.push_back(item);
    return candidates;
}

std::wstring CandidatePath(const std::wstring& folder, const std::wstring& candidate) {
    if (candidate.empty())
        return folder;
    if (candidate.size() >= 2 && candidate[1] == L':')
        return candidate;
    return JoinPath(folder, candidate);
}

}  // namespace

std::vector<Rule> CopyWatchedFolderRules(const std::wstring& folder) {
    FolderKey key = MakeFolderKey(folder);
    std::lock_guard<std::mutex> lock(ModelLock());
    for (const auto& entry : GetRuleStore().rules) {
        if (MakeFolderKey(entry.first) == key)
            return entry.second;
    }
    return {};
}

void HandleChangeEvent(const std::wstring& folder, const std::wstring& item, const std::wstring& action) {
    if (static_cast<AppMode>(ReadAppMode()) == AppMode::Stopped)
        return;
    if (action != L"Added" && action != L"Changed" && action != L"Renamed")
        return;
    std::vector<Rule> rules = CopyWatchedFolderRules(folder);
    if (rules.empty())
        return;
    std::vector<std::wstring> candidates = CandidateNames(item, action);
    const unsigned long long notedSince = OwnChangeEventWindowStart(GetTickCount64());
    // A rename to a name that the program's own action has just made: the old name is the file
    // that action moved away itself, no candidate.
    if (candidates.size() > 1 && OwnChangeTick(CandidatePath(folder, candidates.front())) >= notedSince)
        candidates.resize(1);
    // A file the user undid stays where the undo put it until it changes.
    std::vector<bool> exempt;
    for (const std::wstring& candidate : candidates)
        exempt.push_back(IsExemptFromAutomaticActions(CandidatePath(folder, candidate)));
    for (const Rule& rule : rules) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (exempt[i])
                continue;
            std::wstring fullPath = CandidatePath(folder, candidates[i]);
            std::wstring fileName = SplitPath(fullPath).name;
            if (!RuleMatches(rule, fullPath, fileName))
                continue;
            // What a rule's own action has just made (moved in, renamed, the archive it wrote) is
            // not new to that rule: it would feed on its own result for ever. To another rule it is.
            OwnChangeVerdict verdict = JudgeOwnChange(fullPath, rule, notedSince);
            if (verdict.ignore) {
                LogDetailed(L"Change ignored, made by this program's own action: path='" + fullPath + L"'");
                return;
            }
            EnqueueAction(fullPath, rule, verdict.chain);
            WriteLog(L"Rule matched: folder='" + folder + L"' item='" + fileName + L"' rule='" +
                         rule.description + L"'",
                     LogLevel::Standard);
            return;
        }
    }
}

bool NoteWatchEvent(const std::wstring& key, unsigned long long nowMs) {
    bool repeat = false;
    auto found = gRecentWatchEvents.find(key);
    if (found != gRecentWatchEvents.end() && nowMs - found->second < kWatchEventRepeatMs)
        repeat = true;
    gRecentWatchEvents[key] = nowMs;
    if (nowMs - gLastWatchEventPurge > kWatchEventPurgeMs) {
        gLastWatchEventPurge = nowMs;
        for (auto it = gRecentWatchEvents.begin(); it != gRecentWatchEvents.end();) {
            if (nowMs - it->second > kWatchEventPurgeMs)
                it = gRecentWatchEvents.erase(it);
            else
                ++it;
        }
    }
    return repeat;
}

void ResetWatchEventFilter() {
    gRecentWatchEvents.clear();
    gLastWatchEventPurge = 0;
}

void HandleWatchEvent(const WatchEvent& event) {
    std::wstring key = event.folder + L"|" + event.action + L"|" + event.item;
    bool repeat = NoteWatchEvent(key, GetTickCount64());
    HandleChangeEvent(event.folder, event.item, event.action);
    if (!repeat)
        WriteLog(L"Change detected: folder='" + event.folder + L"' action='" + event.action + L"' item='" +
                     event.item + L"'",
                 LogLevel::Standard);
}

void HandleWatchEventMessage(LPARAM lParam) {
    if (WatchEvent* record = reinterpret_cast<WatchEvent*>(lParam)) {
        HandleWatchEvent(*record);
        delete record;
        return;
    }
    // A batch at a time, so that a burst of thousands leaves room for the window's other messages.
    std::vector<WatchEvent> events;
    TakeWatchEvents(events, kWatchEventBatch);
    for (const WatchEvent& event : events)
        HandleWatchEvent(event);
}

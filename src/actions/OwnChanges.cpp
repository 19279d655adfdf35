#include "actions/OwnChanges.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "core/RuleModel.h"

namespace {

// Entries are kept an hour, so that a long scan still recognises what it produced itself early on;
// they are purged only when the map has grown, at most once per doubling.
constexpr unsigned long long kKeepMs = 60ull * 60 * 1000;
constexpr size_t kPurgeSize = 4096;

struct OwnChange {
    unsigned long long tick = 0;
    bool arrival = true;  // false: no arrival for any rule
    RuleChain chain;      // the rules that handed the file on; empty: not known
};

std::mutex gOwnChangesLock;
std::unordered_map<std::wstring, OwnChange> gOwnChanges;
size_t gNextPurgeSize = kPurgeSize;

// The rule chain of the action running on each thread, by thread id (under gOwnChangesLock). Not a
// thread_local: the MinGW runtime's support for those has hung the process exit under Wine.
std::unordered_map<DWORD, const RuleChain*> gRunningChains;

const RuleChain* SwapRunningChain(const RuleChain* chain) {
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(gOwnChangesLock);
    auto found = gRunningChains.find(thread);
    const RuleChain* previous = found == gRunningChains.end() ? nullptr : found->second;
    if (chain != nullptr)
        gRunningChains[thread] = chain;
    else if (found != gRunningChains.end())
        gRunningChains.erase(found);
    return previous;
}

std::wstring OwnChangeKey(const std::wstring& path) {
    std::wstring plain = path;
    if (plain.rfind(L"\\\\?\\UNC\\", 0) == 0)
        plain = L"\\\\" + plain.substr(8);
    else if (plain.rfind(L"\\\\?\\", 0) == 0)
        plain = plain.substr(4);
    return MakeFolderKey(plain);
}

bool EndsWith(const std::wstring& key, const std::wstring& ending) {
    return key.size() >= ending.size() && key.compare(key.size() - ending.size(), ending.size(), ending) == 0;
}

// The program's working files beside a final name (the key is folded to lower case).
bool IsWorkingFileKey(const std::wstring& key) {
    return EndsWith(key, L".swtmp") || EndsWith(key, L".swkeep") || EndsWith(key, L".swcase");
}

// Notes path now; a produced path (arrival) with the rule chain of the action running on this
// thread.
void Note(const std::wstring& path, bool arrival) {
    if (path.empty())
        return;
    const unsigned long long now = GetTickCount64();
    std::wstring key = OwnChangeKey(path);
    OwnChange change;
    change.tick = now;
    change.arrival = arrival && !IsWorkingFileKey(key);
    std::lock_guard<std::mutex> lock(gOwnChangesLock);
    if (change.arrival) {
        auto running = gRunningChains.find(GetCurrentThreadId());
        if (running != gRunningChains.end())
            change.chain = *running->second;
    }
    if (gOwnChanges.size() >= gNextPurgeSize) {
        std::erase_if(gOwnChanges, [now](const auto& entry) { return now - entry.second.tick >= kKeepMs; });
        gNextPurgeSize = std::max(kPurgeSize, 2 * gOwnChanges.size());
    }
    gOwnChanges[std::move(key)] = std::move(change);
}

}  // namespace

std::wstring RuleIdentity(const Rule& rule) {
    return MakeFolderKey(rule.folderPath) + L"|" + LowerAscii(rule.name) + L"|" +
           std::to_wstring(static_cast<int>(rule.actionType)) + L"|" + rule.actionTarget;
}

void NoteOwnChange(const std::wstring& path) {
    Note(path, true);
}

void NoteOwnNonArrival(const std::wstring& path) {
    Note(path, false);
}

RunningRuleChain::RunningRuleChain(const RuleChain& chain) : previous(SwapRunningChain(&chain)) {}

RunningRuleChain::~RunningRuleChain() {
    SwapRunningChain(previous);
}

OwnChangeVerdict JudgeOwnChange(const std::wstring& path, const Rule& rule, unsigned long long notedSince) {
    OwnChangeVerdict verdict;
    std::wstring key = OwnChangeKey(path);
    std::wstring identity = RuleIdentity(rule);
    std::lock_guard<std::mutex> lock(gOwnChangesLock);
    auto found = gOwnChanges.find(key);
    if (found == gOwnChanges.end() || found->second.tick < notedSince)
        return verdict;
    const OwnChange& change = found->second;
    const RuleChain& chain = change.chain;
    verdict.ignore = !change.arrival || chain.empty() || chain.size() >= kMaxRuleChain ||
                     std::find(chain.begin(), chain.end(), identity) != chain.end();
    if (!verdict.ignore)
        verdict.chain = chain;
    return verdict;
}

unsigned long long OwnChangeEventWindowStart(unsigned long long now) {
    return now > kOwnChangeEventWindowMs ? now - kOwnChangeEventWindowMs + 1 : 1;
}

unsigned long long OwnChangeTick(const std::wstring& path) {
    std::wstring key = OwnChangeKey(path);
    std::lock_guard<std::mutex> lock(gOwnChangesLock);
    auto found = gOwnChanges.find(key);
    return found == gOwnChanges.end() ? 0 : found->second.tick;
}

void ResetOwnChangesForTesting() {
    std::lock_guard<std::mutex> lock(gOwnChangesLock);
    gOwnChanges.clear();
    gNextPurgeSize = kPurgeSize;
}

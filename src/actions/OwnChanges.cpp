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

std::mutex gOwnChangesLock;
std::unordered_map<std::wstring, unsigned long long> gOwnChanges;
size_t gNextPurgeSize = kPurgeSize;

std::wstring OwnChangeKey(const std::wstring& path) {
    std::wstring plain = path;
    if (plain.rfind(L"\\\\?\\UNC\\", 0) == 0)
        plain = L"\\\\" + plain.substr(8);
    else if (plain.rfind(L"\\\\?\\", 0) == 0)
        plain = plain.substr(4);
    return MakeFolderKey(plain);
}

}  // namespace

void NoteOwnChange(const std::wstring& path) {
    if (path.empty())
        return;
    const unsigned long long now = GetTickCount64();
    std::wstring key = OwnChangeKey(path);
    std::lock_guard<std::mutex> lock(gOwnChangesLock);
    if (gOwnChanges.size() >= gNextPurgeSize) {
        std::erase_if(gOwnChanges, [now](const auto& entry) { return now - entry.second >= kKeepMs; });
        gNextPurgeSize = std::max(kPurgeSize, 2 * gOwnChanges.size());
    }
    gOwnChanges[std::move(key)] = now;
}

unsigned long long OwnChangeTick(const std::wstring& path) {
    std::wstring key = OwnChangeKey(path);
    std::lock_guard<std::mutex> lock(gOwnChangesLock);
    auto found = gOwnChanges.find(key);
    return found == gOwnChanges.end() ? 0 : found->second;
}

bool IsRecentOwnChange(const std::wstring& path, unsigned long long withinMs) {
    const unsigned long long noted = OwnChangeTick(path);
    return noted != 0 && GetTickCount64() - noted < withinMs;
}

void ResetOwnChangesForTesting() {
    std::lock_guard<std::mutex> lock(gOwnChangesLock);
    gOwnChanges.clear();
    gNextPurgeSize = kPurgeSize;
}

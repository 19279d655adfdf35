#include "actions/MoveTemporaries.h"

// How this works: the leftovers are recognised by name alone (the exact form MakeTemporarySibling
// makes), and a leftover is deleted only through a handle opened without any sharing. That open
// fails while anyone else has the file open, whatever sharing they granted: a copy still being
// written by this or another thread (it holds its copy open until the copy is in place) and a
// reader such as a virus scanner both keep it. The handle clears a read-only attribute first (the
// copy of a read-only file carries it) and then marks the file for deletion.
//
// Listing a folder costs time in proportion to its size, and a burst of moves writes the same
// folder thousands of times, so each folder is cleaned once per process: a killed run's leftovers
// are there before this process's first move into the folder.

#include <windows.h>

#include <mutex>
#include <unordered_set>

#include "actions/HeldFile.h"
#include "actions/MoveAction.h"
#include "core/Owners.h"
#include "core/PathHelpers.h"
#include "core/RuleModel.h"
#include "actions/QueuedAction.h"

namespace {

constexpr wchar_t kSuffix[] = L".swtmp";
constexpr size_t kSuffixLength = 6;
constexpr size_t kHexLength = 8;
// A process that writes into more folders than this starts counting afresh (each folder is then
// listed once more at most).
constexpr size_t kMaxRememberedFolders = 10000;

std::mutex gCleanedLock;
std::unordered_set<std::wstring> gCleanedFolders;  // MakeFolderKey of each folder done

bool IsLowerHex(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
}

// True the first time the folder is asked for in this process.
bool FirstTimeFor(const std::wstring& key) {
    std::lock_guard<std::mutex> lock(gCleanedLock);
    if (gCleanedFolders.size() >= kMaxRememberedFolders) {
        gCleanedFolders.clear();
    }
    return gCleanedFolders.insert(key).second;
}

void Forget(const std::wstring& key) {
    std::lock_guard<std::mutex> lock(gCleanedLock);
    gCleanedFolders.erase(key);
}

}  // namespace

bool IsMoveTemporaryName(const std::wstring& fileName) {
    const size_t tail = 1 + kHexLength + kSuffixLength;  // ".<hex>.swtmp"
    if (fileName.size() <= tail ||
        fileName.compare(fileName.size() - kSuffixLength, kSuffixLength, kSuffix) != 0) {
        return false;
    }
    const size_t dot = fileName.size() - tail;
    if (fileName[dot] != L'.') {
        return false;
    }
    for (size_t i = dot + 1; i < dot + 1 + kHexLength; ++i) {
        if (!IsLowerHex(fileName[i])) {
            return false;
        }
    }
    return true;
}

bool RemoveStaleMoveTemporaries(const std::wstring& folder) {
    if (folder.empty()) {
        return false;
    }
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find(FindFirstFileExW(ToLongPath(JoinPath(folder, L"*.swtmp")).c_str(), FindExInfoBasic,
                                           &data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find.valid()) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;  // listed, nothing of the form there
    }
    do {
        // Compared exactly as made: a name in other letter case is not one of ours.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsMoveTemporaryName(data.cFileName)) {
            DeleteUnlessOpenElsewhere(JoinPath(folder, data.cFileName));
        }
    } while (FindNextFileW(find.handle, &data));
    return true;
}

void RemoveStaleMoveTemporariesOnce(const std::wstring& folder) {
    if (folder.empty()) {
        return;
    }
    // A folder that could not be listed (not there yet, a share offline) is tried again next time.
    const std::wstring key = MakeFolderKey(folder);
    if (FirstTimeFor(key) && !RemoveStaleMoveTemporaries(folder)) {
        Forget(key);
    }
}

void RemoveStaleTemporariesOfQueuedMoves(const std::vector<QueuedAction>& queue,
                                         const std::function<bool()>& keepGoing) {
    // A backlog is mostly many files moved by a few rules: a destination without placeholders
    // resolves alike for every file of one folder.
    std::unordered_set<std::wstring> resolved;
    for (const QueuedAction& action : queue) {
        if (!keepGoing()) {
            return;
        }
        if (action.actionType != static_cast<int>(ActionType::MoveOrRename)) {
            continue;
        }
        if (action.actionTarget.find(L"${") == std::wstring::npos &&
            !resolved.insert(SplitPath(action.path).folder + L"|" + action.actionTarget).second) {
            continue;
        }
        MoveTarget target;
        std::wstring error;
        if (ResolveMoveTarget(action.path, action.actionTarget, target, error)) {
            RemoveStaleMoveTemporariesOnce(target.targetFolder);
        }
    }
}

void ResetMoveTemporaryCleanupForTesting() {
    std::lock_guard<std::mutex> lock(gCleanedLock);
    gCleanedFolders.clear();
}

#include "actions/ActionHistory.h"

// How the record is kept
//
// OpenActionHistory reads the whole file, drops what is older than the retention, and writes the
// rest back atomically (WriteFileAtomically) when that changed anything: a cut or damaged line, a
// dropped record, or state lines to fold in. It then opens the file for appending and keeps the
// handle. Each new record and each later undo-state change is one WriteFile of one line with its
// CR LF, made under gLock, so lines never interleave and a kill cuts at most the line being written.
// A file that does not end in a line end (a kill, and the rewrite failed) first gets one, so the cut
// line stays a damaged line of its own instead of spoiling the next record.
//
// In memory the records are shared immutable objects, so the History tab copies the list cheaply
// (pointers) and a state change replaces one object. The exemptions are a map from the restored
// path's folder key to the record and the identity the undo left; gExemptCount lets the scans skip
// the lookup entirely while nothing is exempt.

#include <windows.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "actions/HeldFile.h"
#include "actions/QueuedAction.h"
#include "base/AppMessages.h"
#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/PathHelpers.h"
#include "core/RuleModel.h"
#include "core/TextFile.h"

namespace {

struct Exemption {
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::uint64_t writeTime = 0;
};

std::mutex gLock;  // everything below
HistoryEntries gRecords;
std::unordered_map<std::uint64_t, std::size_t> gIndexById;
std::unordered_map<FolderKey, Exemption> gExemptions;
std::atomic<std::size_t> gExemptCount{0};
UniqueHandle gFile;
bool gOpen = false;
bool gWriteFailureLogged = false;
std::uint64_t gNextId = 1;
std::atomic<std::uint64_t> gAppendCount{0};
std::atomic<bool> gChangePosted{false};

std::uint64_t Ticks(const FILETIME& time) {
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::uint64_t NowMs() {
    return CurrentQueueTimeMs();
}

void NotifyChange() {
    if (!gChangePosted.exchange(true) && !PostToMainWindow(MSG_HISTORY_CHANGED))
        gChangePosted = false;
}

// One line and its line end, in one write. The caller holds gLock.
void AppendLineLocked(const std::string& line) {
    if (!gFile.valid())
        return;
    std::string bytes = line + "\r\n";
    DWORD written = 0;
    if (WriteFile(gFile.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size()) {
        ++gAppendCount;
        return;
    }
    if (!gWriteFailureLogged) {
        gWriteFailureLogged = true;
        // Logged after the lock is released would be nicer, but the log takes only its own lock.
        WriteLog(L"History record could not be written: error=" + std::to_wstring(GetLastError()), 1);
    }
}

void SetExemptionLocked(const HistoryRecord& record) {
    if (record.restoredPath.empty())
        return;
    FolderKey key = MakeFolderKey(record.restoredPath);
    if (HoldsExemption(record)) {
        gExemptions[key] = Exemption{record.id, record.restoredSize, record.restoredWriteTime};
    } else {
        auto found = gExemptions.find(key);
        if (found != gExemptions.end() && found->second.id == record.id)
            gExemptions.erase(found);
    }
    gExemptCount = gExemptions.size();
}

void AddRecordLocked(HistoryRecord record) {
    gIndexById[record.id] = gRecords.size();
    if (HoldsExemption(record))
        SetExemptionLocked(record);
    gRecords.push_back(std::make_shared<const HistoryRecord>(std::move(record)));
}

int HistoryDaysSetting() {
    std::lock_guard<std::mutex> lock(SettingsLock());
    return GlobalSettings().historyDays;
}

// Opens the file for appending at its end, terminating a line a kill left unfinished.
bool OpenForAppend(const std::wstring& path, bool endsInLineEnd) {
    gFile = UniqueHandle(CreateFileW(ToLongPath(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!gFile.valid())
        return false;
    LARGE_INTEGER size{};
    GetFileSizeEx(gFile.handle, &size);
    if (size.QuadPart == 0)
        AppendLineLocked(kHistoryHeader);
    else if (!endsInLineEnd)
        AppendLineLocked(std::string());
    return true;
}

}  // namespace

FileIdentity ReadFileIdentity(const std::wstring& path) {
    FileIdentity identity;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(ToLongPath(path).c_str(), GetFileExInfoStandard, &data))
        return identity;
    identity.exists = true;
    identity.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    identity.size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    identity.writeTime = Ticks(data.ftLastWriteTime);
    return identity;
}

std::wstring GetHistoryFilePath() {
    return GetDataDirectory() + L"actions.history";
}

bool OpenActionHistory(int historyDays) {
    CloseActionHistory();
    const std::wstring path = GetHistoryFilePath();
    std::string bytes;
    const bool exists = GetFileAttributesW(ToLongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (exists && !ReadFileBytes(path, bytes)) {
        // Never write over a history that could not be read: it may hold exemptions.
        WriteLog(L"History file could not be read; nothing is recorded in this session: path='" + path + L"'",
                 1);
        return false;
    }
    HistoryReadStats stats;
    std::vector<HistoryRecord> records = ParseHistoryFile(bytes, &stats);
    // Ids go on after every record read, kept or not: when the rewrite fails, the dropped ones are
    // still in the file, and a new record must not take one of their ids.
    std::uint64_t nextId = 1;
    for (const HistoryRecord& record : records)
        nextId = std::max(nextId, record.id + 1);
    const std::size_t readCount = records.size();
    std::vector<HistoryRecord> kept = CompactHistoryRecords(std::move(records), NowMs(), historyDays);
    bool endsInLineEnd = stats.endsInLineEnd;
    // Rewritten only when the compacted form differs: something dropped, damaged or to fold in.
    if (exists && (kept.size() != readCount || !IsCompactHistory(stats, bytes.empty()))) {
        std::wstring error;
        if (WriteFileAtomically(path, FormatHistoryFile(kept), &error))
            endsInLineEnd = true;
        else
            WriteLog(L"History file could not be compacted: " + error, 1);
    }
    if (stats.damagedLines > 0)
        LogDetailed(L"History file read with damaged lines skipped: count=" +
                    std::to_wstring(stats.damagedLines));

    std::lock_guard<std::mutex> lock(gLock);
    gNextId = nextId;
    gRecords.reserve(kept.size());
    for (HistoryRecord& record : kept)
        AddRecordLocked(std::move(record));
    gOpen = OpenForAppend(path, endsInLineEnd);
    if (!gOpen)
        WriteLog(L"History file could not be opened for writing: path='" + path + L"' error=" +
                     std::to_wstring(GetLastError()),
                 1);
    return true;
}

void CloseActionHistory() {
    std::lock_guard<std::mutex> lock(gLock);
    gFile.Close();
    gOpen = false;
    gRecords.clear();
    gIndexById.clear();
    gExemptions.clear();
    gExemptCount = 0;
    gWriteFailureLogged = false;
    gNextId = 1;
    gAppendCount = 0;
}

void RecordExecutedAction(const QueuedAction& action, const ActionResult& result,
                          const FileIdentity& before) {
    if (!result.ok || !result.performed || HistoryDaysSetting() <= 0)
        return;
    HistoryRecord record;
    record.timeMs = NowMs();
    record.folder = action.folderPath;
    record.rule = action.ruleName;
    record.actionType = action.actionType;
    record.source = action.path;
    record.size = before.size;
    record.writeTime = before.writeTime;
    switch (static_cast<ActionType>(action.actionType)) {
        case ActionType::MoveOrRename:
            record.outcome = HistoryOutcome::Moved;
            record.destination = result.finalPath;
            break;
        case ActionType::MoveToZip:
            record.outcome = HistoryOutcome::Zipped;
            record.destination = result.finalPath;
            record.entryName = result.entryName;
            break;
        case ActionType::Delete:
            // A folder is only ever removed, never recycled.
            record.outcome = action.skipRecycleBin || before.folder ? HistoryOutcome::DeletedPermanently
                                                                    : HistoryOutcome::Recycled;
            break;
        default:
            return;
    }
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (!gOpen)
            return;
        record.id = gNextId++;
        AppendLineLocked(FormatHistoryRecordLine(record));
        AddRecordLocked(std::move(record));
    }
    NotifyChange();
}

HistoryEntries CopyHistory() {
    std::lock_guard<std::mutex> lock(gLock);
    return gRecords;
}

std::size_t HistoryRecordCount() {
    std::lock_guard<std::mutex> lock(gLock);
    return gRecords.size();
}

bool FindHistoryRecord(std::uint64_t id, HistoryRecord& record) {
    std::lock_guard<std::mutex> lock(gLock);
    auto found = gIndexById.find(id);
    if (found == gIndexById.end())
        return false;
    record = *gRecords[found->second];
    return true;
}

bool ChangeUndoState(std::uint64_t id, UndoState state, const std::wstring& restoredPath,
                     const FileIdentity& restored) {
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto found = gIndexById.find(id);
        if (found == gIndexById.end())
            return false;
        HistoryRecord changed = *gRecords[found->second];
        // The exemption of the place the record named before goes with the old state.
        HistoryRecord before = changed;
        before.undoState = UndoState::Released;
        SetExemptionLocked(before);
        changed.undoState = state;
        changed.undoTimeMs = NowMs();
        changed.restoredPath = restoredPath;
        changed.restoredSize = restored.size;
        changed.restoredWriteTime = restored.writeTime;
        AppendLineLocked(FormatHistoryStateLine(changed));
        SetExemptionLocked(changed);
        gRecords[found->second] = std::make_shared<const HistoryRecord>(std::move(changed));
    }
    NotifyChange();
    return true;
}

bool IsExemptFromAutomaticActions(const std::wstring& path) {
    if (gExemptCount.load() == 0)
        return false;
    Exemption exemption;
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto found = gExemptions.find(MakeFolderKey(path));
        if (found == gExemptions.end())
            return false;
        exemption = found->second;
    }
    FileIdentity now = ReadFileIdentity(path);
    if (now.exists && now.size == exemption.size && now.writeTime == exemption.writeTime)
        return true;
    // Changed or moved by the user since the undo: the rules may have it again.
    HistoryRecord record;
    if (FindHistoryRecord(exemption.id, record) && HoldsExemption(record)) {
        WriteLog(L"Undo exemption ended, file changed or moved: path='" + path + L"'", 2);
        FileIdentity kept;
        kept.size = record.restoredSize;
        kept.writeTime = record.restoredWriteTime;
        ChangeUndoState(exemption.id, UndoState::Released, record.restoredPath, kept);
    }
    return false;
}

void AcknowledgeHistoryChange() {
    gChangePosted = false;
}

std::uint64_t HistoryAppendCount() {
    return gAppendCount.load();
}

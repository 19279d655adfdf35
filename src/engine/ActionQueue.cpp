#include "engine/ActionQueue.h"

// How this works
//
// The queue is a plain vector of slots in queue order. Each slot carries its action, a hash of the
// path's folder key (so the duplicate search compares numbers and builds keys only on a hash hit),
// the change generation in which the entry arrived or was last changed (0: the file holds it), an
// id, and whether the processor has taken it.
//
// Every change of the vector bumps gGeneration. Writing the file is decoupled from changing the
// vector so that a burst of N matches does not cost N whole-file rewrites of a growing file:
//   - a change asks for a write (gRequestedGeneration) and wakes the background writer, which
//     copies the newest state under the queue lock and writes it with WriteFileAtomically outside
//     it. Changes made while a write is under way are picked up by the next write, so a burst
//     costs a handful of writes instead of one per entry;
//   - gSettledGeneration is the newest generation whose write has been made (or attempted and
//     failed: a failing disk must not stop the organizer);
//   - SaveQueue is synchronous: it returns once a write of the state at its call (or newer) is
//     settled, writing it itself when nobody else is;
//   - TakeDueAction never hands out an entry whose generation is not yet settled, so no action
//     runs before the file that holds it has been written.
//
// Taken actions. An action must be in the file or already run at every instant, and one whose
// removal was written must never run again. So a taken entry stays in the vector (marked taken: later
// takes skip it, and a new match for its file is queued beside it rather than merged, because the
// action may already have moved the file) and in the file while it runs. FinishTakenAction then
// writes its removal. A whole rewrite per action would make a drain of N actions cost O(N^2) bytes,
// so the removal (and a retry) goes as one short line to the journal "actions.queue.journal":
//   [Journal] <length>:<checksum of the queue file it extends>
//   -<the entry's line, exactly as the queue file holds it>
//   +<a retry's line>
// The next whole write replaces the queue file with the state in memory, which has the journal
// folded in, and starts a new journal; a journal whose first line does not name the queue file
// beside it (a crash between the two) is ignored. Appends stop and a whole write is made once the
// journal grows larger than the queue file, so a drain costs O(N) bytes. Journal lines are only ever
// written for a queue file this process wrote itself, so every entry's line there is exactly its
// FormatQueueLine. A kill while the action runs leaves it in the file and it runs again at the next
// start (the actions are written to be harmless when repeated); a kill after its removal was
// appended never repeats it. The queue file keeps its old form, so older files read the same, and
// an orderly end (StopQueueWriter) writes it whole and removes the journal, so that after a clean
// exit the file alone holds exactly the waiting actions, for readers that know nothing of journals.
//
// Writes are serialised by gWriteLock; the holder always writes the newest state, so a write never
// replaces the file with an older state than one already written. Finishing a taken action holds
// gWriteLock too, so a journal line always extends the queue file it was meant for.
//
// Lock order: SettingsLock, ModelLock and the queue lock are taken one after another, never nested.
// gWriteLock is taken before the queue lock (briefly, to copy) and never while holding it.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/Owners.h"
#include "core/RuleModel.h"
#include "core/RulesFile.h"
#include "core/TextFile.h"
#include "engine/QueueFile.h"

namespace {

struct QueueSlot {
    QueuedAction action;
    std::size_t keyHash = 0;
    std::uint64_t generation = 0;  // 0: the file holds the entry as it is
    std::uint64_t id = 0;
    bool taken = false;  // handed to the processor and not yet finished or given back
};

constexpr std::uint32_t kEmptyQueueWaitMs = 200;
constexpr std::uint32_t kMaxWaitMs = 1000;
// A due entry whose arrival is still being written: the write takes milliseconds.
constexpr std::uint32_t kUnwrittenEntryWaitMs = 5;
// The journal may always grow this far before a whole write folds it in, however small the queue.
constexpr std::size_t kMinJournalFoldBytes = 64 * 1024;

std::mutex gQueueLock;  // the queue lock: the slots, the generations, the writer flags and thread creation
std::vector<QueueSlot> gSlots;
std::uint64_t gGeneration = 0;
std::uint64_t gRequestedGeneration = 0;
std::uint64_t gSettledGeneration = 0;
std::uint64_t gNextSlotId = 1;
bool gLastWriteOk = true;
bool gWriterStop = false;
bool gWriterStarted = false;
std::condition_variable gWriterWake;

std::mutex gWriteLock;  // one file write at a time; guards the journal state below
std::thread gWriterThread;
std::atomic<std::uint64_t> gWriteCount{0};
std::atomic<std::uint64_t> gJournalAppendCount{0};

// The journal extends the queue file that this process wrote last (gJournalBound); it is started
// anew (gJournalFresh) with the first line after each whole write.
bool gJournalBound = false;
bool gJournalFresh = true;
std::string gJournalHeaderLine;
std::size_t gSnapshotBytes = 0;
std::size_t gJournalBytes = 0;
std::wstring gJournalPath;
UniqueHandle gJournalHandle;
bool gWriteFailureReported = false;

// The queue file path of the last write; used for the final write while the process is exiting,
// when other files' state may already be gone.
std::wstring gLastQueuePath;
std::atomic<bool> gExiting{false};

std::size_t HashKey(const std::wstring& path) {
    return std::hash<std::wstring>{}(MakeFolderKey(path));
}

// The untaken slot of the file with this key (keyHash its hash), or null. Taken slots are left out:
// their action may already have acted on the file. The caller holds the queue lock.
QueueSlot* FindSlot(const FolderKey& key, std::size_t keyHash, const QueueSlot* besides = nullptr) {
    for (QueueSlot& slot : gSlots) {
        if (!slot.taken && &slot != besides && slot.keyHash == keyHash &&
            MakeFolderKey(slot.action.path) == key) {
            return &slot;
        }
    }
    return nullptr;
}

std::vector<QueueSlot>::iterator FindSlotById(std::uint64_t id) {
    return std::find_if(gSlots.begin(), gSlots.end(), [id](const QueueSlot& slot) { return slot.id == id; });
}

// The actions of the slots in queue order. The caller holds the queue lock.
ActionQueue CopySlotActions() {
    ActionQueue copy;
    copy.reserve(gSlots.size());
    for (const QueueSlot& slot : gSlots) {
        copy.push_back(slot.action);
    }
    return copy;
}

bool SameAction(const QueuedAction& a, const QueuedAction& b) {
    return a.actionType == b.actionType && a.actionTarget == b.actionTarget &&
           a.skipRecycleBin == b.skipRecycleBin && a.conflictPolicy == b.conflictPolicy &&
           a.createDestination == b.createDestination;
}

enum class MergeOutcome { Replaced, Updated, Suppressed };

// The queue's rule for two entries of one file, the waiting one and a newer match. The newer one
// wins only through a folder higher in the list (or over an entry whose folder is unknown) and then
// takes the place with all its fields, its due time included. A newer match from the same folder
// keeps the waiting entry and its first due time but brings its action: it was decided on the file
// as it is now (a file first seen empty may since have grown past a size condition).
MergeOutcome MergeNewerMatch(QueuedAction& waiting, const QueuedAction& newer) {
    const bool wins = newer.priority != -1 && (waiting.priority == -1 || newer.priority < waiting.priority);
    if (wins) {
        std::uint64_t id = waiting.queueId;
        waiting = newer;
        waiting.queueId = id;
        return MergeOutcome::Replaced;
    }
    if (newer.priority != -1 && newer.priority == waiting.priority && !SameAction(waiting, newer)) {
        waiting.actionType = newer.actionType;
        waiting.actionTarget = newer.actionTarget;
        waiting.skipRecycleBin = newer.skipRecycleBin;
        waiting.conflictPolicy = newer.conflictPolicy;
        waiting.createDestination = newer.createDestination;
        waiting.ruleChain = newer.ruleChain;
        waiting.ruleName = newer.ruleName;
        return MergeOutcome::Updated;
    }
    return MergeOutcome::Suppressed;
}

void LogMergeOutcome(MergeOutcome outcome, const QueuedAction& logged) {
    std::wstring tail =
        L"' type=" + std::to_wstring(logged.actionType) + L" priority=" + std::to_wstring(logged.priority);
    switch (outcome) {
        case MergeOutcome::Replaced:
            WriteLog(L"Action replaced (higher priority): path='" + logged.path + tail, LogLevel::Detailed);
            break;
        case MergeOutcome::Updated:
            WriteLog(L"Action updated (newer match): path='" + logged.path + tail, LogLevel::Detailed);
            break;
        case MergeOutcome::Suppressed:
            WriteLog(L"Action suppressed (lower priority): path='" + logged.path + tail, LogLevel::Detailed);
            break;
    }
}

void CloseJournalLocked() {
    gJournalHandle.Close();
}

// Appends lines (each ending in CR LF) to the journal. False when the journal cannot take them: no
// queue file of ours to extend, the journal has outgrown the queue file, or the write failed. The
// caller then makes a whole write instead. gWriteLock is held.
bool AppendJournalLocked(const std::string& lines) {
    if (!gJournalBound || gJournalBytes + lines.size() > std::max(gSnapshotBytes, kMinJournalFoldBytes)) {
        return false;
    }
    std::string bytes;
    if (!gJournalHandle.valid()) {
        // Shared for everything, so that nobody is kept from reading, renaming or removing it.
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        gJournalHandle = UniqueHandle(CreateFileW(gJournalPath.c_str(), GENERIC_WRITE, share, nullptr,
                                                  gJournalFresh ? CREATE_ALWAYS : OPEN_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!gJournalHandle.valid()) {
            gJournalBound = false;
            return false;
        }
        if (gJournalFresh) {
            bytes = gJournalHeaderLine + "\r\n";
        } else {
            LARGE_INTEGER zero{};
            SetFilePointerEx(gJournalHandle.handle, zero, nullptr, FILE_END);
        }
    }
    bytes += lines;
    DWORD written = 0;
    if (!WriteFile(gJournalHandle.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr) ||
        written != bytes.size()) {
        // What landed is unknown; only a whole write can make the file certain again.
        CloseJournalLocked();
        gJournalBound = false;
        return false;
    }
    gJournalFresh = false;
    gJournalBytes += bytes.size();
    ++gJournalAppendCount;
    return true;
}

// Writes the newest state whole and, once it is written, removes the journal. Returns whether the
// write succeeded. gWriteLock is held.
bool WriteWholeQueueLocked() {
    ActionQueue snapshot;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        generation = gGeneration;
        snapshot = CopySlotActions();
    }
    std::string bytes = FormatQueueFile(snapshot);
    std::wstring path;
    if (gExiting.load() && !gLastQueuePath.empty()) {
        path = gLastQueuePath;
    } else {
        path = GetQueueFilePath();
        gLastQueuePath = path;
    }
    std::wstring error;
    bool ok = WriteFileAtomically(path, bytes, &error);
    ++gWriteCount;
    if (ok) {
        // The new queue file holds everything the journal said; a new journal extends it.
        CloseJournalLocked();
        gJournalPath = path + L".journal";
        DeleteFileW(gJournalPath.c_str());
        gJournalHeaderLine = JournalHeaderFor(bytes);
        gSnapshotBytes = bytes.size();
        gJournalBytes = 0;
        gJournalBound = true;
        gJournalFresh = true;
    } else {
        // The entries in memory no longer match the lines of the file on disk one for one.
        CloseJournalLocked();
        gJournalBound = false;
    }
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        if (generation >= gSettledGeneration) {
            gSettledGeneration = generation;
            gLastWriteOk = ok;
        }
    }
    // Said once per spell of failures, not once per action.
    if (!ok && !gWriteFailureReported) {
        gWriteFailureReported = true;
        WriteLog(L"Action queue cannot be written: path='" + path + L"' error='" + error +
                     L"'; waiting actions are kept in memory only.",
                 LogLevel::Standard);
    } else if (ok && gWriteFailureReported) {
        gWriteFailureReported = false;
        WriteLog(L"Action queue written again: path='" + path + L"'", LogLevel::Standard);
    }
    return ok;
}

// Writes the newest state unless a successful write already covers target. Returns whether the
// covering write succeeded. gWriteLock is held.
bool WriteNewestStateLocked(std::uint64_t target) {
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        if (gSettledGeneration >= target && gLastWriteOk) {
            return true;
        }
    }
    return WriteWholeQueueLocked();
}

// Whether the queue file alone holds exactly the queue in memory: its last whole write is the
// newest state and succeeded, no journal line has been appended since, and no journal lies beside
// it (one from a killed run, folded in when the queue was loaded, or one a failed write left).
// gWriteLock is held.
bool QueueFileAloneIsExactLocked() {
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        if (gSettledGeneration != gGeneration || !gLastWriteOk) {
            return false;
        }
    }
    if (gJournalBound && !gJournalFresh) {
        return false;
    }
    const std::wstring journal = gJournalBound ? gJournalPath : GetQueueJournalPath();
    return GetFileAttributesW(journal.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Ends the background writer after it has written what is pending.
void StopWriterThread() {
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        gWriterStop = true;
    }
    gWriterWake.notify_all();
    if (gWriterThread.joinable()) {
        gWriterThread.join();
    }
}

bool WriteNewestState(std::uint64_t target) {
    std::lock_guard<std::mutex> writeGuard(gWriteLock);
    return WriteNewestStateLocked(target);
}

void WriterLoop() {
    std::unique_lock<std::mutex> lock(gQueueLock);
    for (;;) {
        gWriterWake.wait(lock, [] { return gWriterStop || gRequestedGeneration > gSettledGeneration; });
        if (gRequestedGeneration > gSettledGeneration) {
            std::uint64_t target = gRequestedGeneration;
            lock.unlock();
            WriteNewestState(target);
            lock.lock();
            continue;
        }
        if (gWriterStop) {
            return;
        }
    }
}

// Asks for the current state to be written soon, by the background writer. When the writer cannot
// run (stopped for shutdown, or its thread could not be created) the caller writes it at once.
// The thread is created under the queue lock, so StopQueueWriter (which sets gWriterStop under the
// same lock before it joins) never races with its creation.
void RequestQueueWrite() {
    bool writeNow = false;
    std::uint64_t target = 0;
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        gRequestedGeneration = gGeneration;
        target = gGeneration;
        if (!gWriterStop && !gWriterStarted) {
            gWriterStarted = true;
            try {
                gWriterThread = std::thread(WriterLoop);
            } catch (...) {
                // No thread: every change is written by the thread that makes it, as before batching.
                gWriterStop = true;
            }
        }
        writeNow = gWriterStop;
    }
    if (writeNow) {
        WriteNewestState(target);
    } else {
        gWriterWake.notify_one();
    }
}

// Makes sure the writer thread is joined when the process exits normally, after writing whatever
// is pending. Declared after the state it uses, so it is destroyed first. The whole write of an
// orderly end is the shutdown's (StopQueueWriter): here other files' state may already be gone.
struct QueueWriterExitGuard {
    ~QueueWriterExitGuard() {
        gExiting = true;
        StopWriterThread();
        std::lock_guard<std::mutex> writeGuard(gWriteLock);
        CloseJournalLocked();
    }
};
QueueWriterExitGuard gExitGuard;

}  // namespace

std::wstring GetQueueFilePath() {
    return GetDataDirectory() + L"actions.queue";
}

std::wstring GetQueueJournalPath() {
    return GetQueueFilePath() + L".journal";
}

void EnqueueAction(const std::wstring& filePath, const Rule& rule, const RuleChain& chain) {
    int mode = 0;
    std::int32_t delaySeconds = 0;
    std::int32_t retryAttempts = 0;
    std::int32_t retryDelaySeconds = 0;
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        const AppSettings& s = GlobalSettings();
        mode = s.appMode;
        delaySeconds = s.actionDelaySeconds;
        retryAttempts = s.actionRetryAttempts;
        retryDelaySeconds = s.actionRetryDelaySeconds;
    }
    if (static_cast<AppMode>(mode) == AppMode::Stopped) {
        WriteLog(L"Action enqueue skipped in Stopped mode: path='" + filePath + L"'", LogLevel::Detailed);
        return;
    }
    QueuedAction entry = MakeQueuedAction(filePath, rule, CurrentQueueTimeMs(), chain);
    entry.retriesLeft = retryAttempts;
    entry.retryDelaySeconds = retryDelaySeconds;
    if (delaySeconds > 0) {
        entry.dueMs += static_cast<std::uint64_t>(delaySeconds) * 1000;
    }

    FolderKey ruleFolderKey = MakeFolderKey(rule.folderPath);
    {
        std::lock_guard<std::mutex> guard(ModelLock());
        const std::vector<FolderEntry>& folders = GetRuleStore().folders;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (MakeFolderKey(folders[i].path) == ruleFolderKey) {
                entry.priority = static_cast<std::int32_t>(i);
                break;
            }
        }
    }

    bool queued = false;
    MergeOutcome outcome = MergeOutcome::Suppressed;
    FolderKey key = MakeFolderKey(filePath);
    std::size_t keyHash = std::hash<std::wstring>{}(key);
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        QueueSlot* existing = FindSlot(key, keyHash);
        if (existing == nullptr) {
            std::uint64_t id = gNextSlotId++;
            entry.queueId = id;
            gSlots.push_back(QueueSlot{entry, keyHash, ++gGeneration, id, false});
            queued = true;
        } else {
            outcome = MergeNewerMatch(existing->action, entry);
            if (outcome != MergeOutcome::Suppressed) {
                existing->generation = ++gGeneration;
            }
        }
    }
    if (queued || outcome != MergeOutcome::Suppressed) {
        RequestQueueWrite();
    }
    if (queued) {
        WriteLog(L"Action queued: path='" + filePath + L"' type=" + std::to_wstring(entry.actionType) +
                     L" dueMs=" + std::to_wstring(entry.dueMs) + L" priority=" +
                     std::to_wstring(entry.priority),
                 LogLevel::Detailed);
    } else {
        LogMergeOutcome(outcome, entry);
    }
}

bool TakeDueAction(QueuedAction& action, std::uint32_t& waitMs) {
    std::lock_guard<std::mutex> guard(gQueueLock);
    std::uint64_t now = CurrentQueueTimeMs();
    std::size_t best = gSlots.size();
    std::uint64_t earliest = std::numeric_limits<std::uint64_t>::max();
    bool anyWaiting = false;
    for (std::size_t i = 0; i < gSlots.size(); ++i) {
        if (gSlots[i].taken) {
            continue;
        }
        anyWaiting = true;
        std::uint64_t due = gSlots[i].action.dueMs;
        if (due <= now && (best == gSlots.size() || due < gSlots[best].action.dueMs)) {
            best = i;
        }
        earliest = std::min(earliest, due);
    }
    if (!anyWaiting) {
        waitMs = kEmptyQueueWaitMs;
        return false;
    }
    if (best == gSlots.size()) {
        std::uint64_t wait = earliest > now ? earliest - now : 1;
        waitMs = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(wait, 1, kMaxWaitMs));
        return false;
    }
    if (gSlots[best].generation > gSettledGeneration) {
        // Due, but the file does not hold it yet: it may only run once it does.
        waitMs = kUnwrittenEntryWaitMs;
        return false;
    }
    gSlots[best].taken = true;
    action = gSlots[best].action;
    action.queueId = gSlots[best].id;
    waitMs = 0;
    return true;
}

void FinishTakenAction(const QueuedAction& taken, const QueuedAction* retry) {
    std::lock_guard<std::mutex> writeGuard(gWriteLock);
    std::string lines;
    bool wasSettled = false;
    std::uint64_t generation = 0;
    std::uint64_t retryId = 0;
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        auto slot = FindSlotById(taken.queueId);
        if (slot != gSlots.end() && slot->taken) {
            lines = "-" + FormatQueueLine(slot->action) + "\r\n";
            gSlots.erase(slot);
        }
        if (retry != nullptr) {
            retryId = gNextSlotId++;
            QueuedAction copy = *retry;
            copy.queueId = retryId;
            lines += "+" + FormatQueueLine(copy) + "\r\n";
            gSlots.push_back(QueueSlot{copy, HashKey(copy.path), gGeneration + 1, retryId, false});
        }
        if (lines.empty()) {
            return;  // the queue was replaced meanwhile (a reload): nothing of it to remove
        }
        wasSettled = gSettledGeneration == gGeneration && gLastWriteOk;
        generation = ++gGeneration;
    }
    if (AppendJournalLocked(lines)) {
        std::lock_guard<std::mutex> guard(gQueueLock);
        if (retryId != 0) {
            auto slot = FindSlotById(retryId);
            if (slot != gSlots.end()) {
                slot->generation = 0;  // the journal holds it
            }
        }
        if (wasSettled) {
            gSettledGeneration = std::max(gSettledGeneration, generation);
        }
        return;
    }
    WriteNewestStateLocked(generation);
}

void AppendQueuedAction(const QueuedAction& action) {
    std::size_t keyHash = HashKey(action.path);
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        std::uint64_t id = gNextSlotId++;
        QueuedAction copy = action;
        copy.queueId = id;
        gSlots.push_back(QueueSlot{copy, keyHash, ++gGeneration, id, false});
    }
    RequestQueueWrite();
}

bool ReturnTakenAction(const QueuedAction& action) {
    const FolderKey key = MakeFolderKey(action.path);
    const std::size_t keyHash = std::hash<std::wstring>{}(key);
    bool standsNow = true;
    bool changed = false;
    MergeOutcome outcome = MergeOutcome::Suppressed;
    QueuedAction newer;
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        auto slot = FindSlotById(action.queueId);
        if (slot == gSlots.end() || !slot->taken) {
            return false;  // the queue was replaced meanwhile (a reload)
        }
        slot->taken = false;
        QueueSlot* other = FindSlot(key, keyHash, &*slot);
        if (other != nullptr) {
            // A match queued while this one was out: the given-back entry is the older of the two.
            newer = other->action;
            outcome = MergeNewerMatch(slot->action, newer);
            standsNow = outcome != MergeOutcome::Replaced;
            slot->generation = ++gGeneration;
            gSlots.erase(gSlots.begin() + (other - gSlots.data()));
            changed = true;
        }
    }
    if (changed) {
        RequestQueueWrite();
        LogMergeOutcome(outcome, newer);
    }
    return standsNow;
}

bool SaveQueue() {
    std::uint64_t target = 0;
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        target = gGeneration;
        gRequestedGeneration = std::max(gRequestedGeneration, target);
    }
    return WriteNewestState(target);
}

bool LoadQueue() {
    std::string bytes;
    if (!ReadFileBytes(GetQueueFilePath(), bytes)) {
        return false;
    }
    std::string journal;
    ReadFileBytes(GetQueueJournalPath(), journal);
    ActionQueue loaded = ParseQueueFiles(bytes, journal, CurrentQueueTimeMs());
    std::lock_guard<std::mutex> writeGuard(gWriteLock);
    // The entries' lines in the file may differ from what this program would write for them (a
    // file of an older version), so no journal line may extend it before a whole write of ours.
    CloseJournalLocked();
    gJournalBound = false;
    std::lock_guard<std::mutex> guard(gQueueLock);
    gSlots.clear();
    gSlots.reserve(loaded.size());
    for (QueuedAction& a : loaded) {
        std::size_t keyHash = HashKey(a.path);
        std::uint64_t id = gNextSlotId++;
        a.queueId = id;
        // Generation 0: the entry came from the file, so the file already holds it.
        gSlots.push_back(QueueSlot{std::move(a), keyHash, 0, id, false});
    }
    ++gGeneration;
    return true;
}

void StopQueueWriter() {
    StopWriterThread();
    std::lock_guard<std::mutex> writeGuard(gWriteLock);
    // The journal is for surviving a kill. An orderly end leaves the file in the form every reader of
    // it knows: whole, with exactly the actions still waiting, and no journal beside it.
    if (!QueueFileAloneIsExactLocked()) {
        WriteWholeQueueLocked();
    }
    CloseJournalLocked();
}

ActionQueue CopyActionQueue() {
    std::lock_guard<std::mutex> guard(gQueueLock);
    return CopySlotActions();
}

size_t QueuedActionCount() {
    std::lock_guard<std::mutex> guard(gQueueLock);
    return gSlots.size();
}

std::uint64_t QueueFileWriteCount() {
    return gWriteCount.load();
}

std::uint64_t QueueJournalAppendCount() {
    return gJournalAppendCount.load();
}

void ResetActionQueueForTesting() {
    // Let a write under way finish first, so that it cannot land after the reset.
    std::lock_guard<std::mutex> writeGuard(gWriteLock);
    CloseJournalLocked();
    gJournalBound = false;
    gWriteFailureReported = false;
    std::lock_guard<std::mutex> guard(gQueueLock);
    gSlots.clear();
    ++gGeneration;
    gRequestedGeneration = gGeneration;
    gSettledGeneration = gGeneration;
    gLastWriteOk = true;
    // A writer stopped by a test may start again with the next change.
    if (gWriterStop && !gWriterThread.joinable() && !gExiting) {
        gWriterStop = false;
        gWriterStarted = false;
    }
}

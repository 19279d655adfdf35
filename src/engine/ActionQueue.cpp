#include "engine/ActionQueue.h"

// How this works
//
// The queue is a plain vector of slots in queue order. Each slot carries its action, a hash of the
// path's folder key (so the duplicate search compares numbers and builds keys only on a hash hit)
// and the change generation in which the entry arrived or was last replaced.
//
// Every change of the vector bumps gGeneration. Writing the file is decoupled from changing the
// vector so that a burst of N matches does not cost N whole-file rewrites of a growing file:
//   - a change asks for a write (gRequestedGeneration) and wakes the background writer, which
//     copies the newest state under the queue lock and writes it with WriteFileAtomically outside
//     it. Changes made while a write is under way are picked up by the next write, so a burst
//     costs a handful of writes instead of one per entry;
//   - gSettledGeneration is the newest generation whose write has been made (or attempted and
//     failed: a failing disk must not stop the organizer, as it did not before batching);
//   - SaveQueue is synchronous: it returns once a write of the state at its call (or newer) is
//     settled, writing it itself when nobody else is. The processor calls it after it has taken
//     (one, or with a backlog a few) due actions, so a taken action's removal is on disk before the
//     action runs;
//   - TakeDueAction never hands out an entry whose generation is not yet settled, so no action
//     runs before the file that holds it has been written.
// Writes are serialised by gWriteLock; the holder always writes the newest state, so a write never
// replaces the file with an older state than one already written.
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

#include "app/DataPaths.h"
#include "app/SessionLog.h"
#include "app/Settings.h"
#include "core/RuleModel.h"
#include "core/RulesFile.h"
#include "core/TextFile.h"

namespace {

struct QueueSlot {
    QueuedAction action;
    std::size_t keyHash = 0;
    std::uint64_t generation = 0;
};

constexpr char kQueueHeader[] = "[Queue]";
constexpr std::size_t kQueueFieldCount = 10;
constexpr std::uint32_t kEmptyQueueWaitMs = 200;
constexpr std::uint32_t kMaxWaitMs = 1000;
// A due entry whose arrival is still being written: the write takes milliseconds.
constexpr std::uint32_t kUnwrittenEntryWaitMs = 5;
constexpr std::int32_t kDefaultRetryDelaySeconds = 600;

std::mutex gQueueLock;  // the queue lock: the slots, the generations, the writer flags and thread creation
std::vector<QueueSlot> gSlots;
std::uint64_t gGeneration = 0;
std::uint64_t gRequestedGeneration = 0;
std::uint64_t gSettledGeneration = 0;
bool gLastWriteOk = true;
bool gWriterStop = false;
bool gWriterStarted = false;
std::condition_variable gWriterWake;

std::mutex gWriteLock;  // one file write at a time
std::thread gWriterThread;
std::atomic<std::uint64_t> gWriteCount{0};

// The queue file path of the last write; used for the final write while the process is exiting,
// when other files' state may already be gone.
std::wstring gLastQueuePath;
std::atomic<bool> gExiting{false};

std::size_t HashKey(const std::wstring& path) {
    return std::hash<std::wstring>{}(MakeFolderKey(path));
}

// The slot of the file with this key (keyHash its hash), or null. The caller holds the queue lock.
QueueSlot* FindSlot(const FolderKey& key, std::size_t keyHash) {
    for (QueueSlot& slot : gSlots) {
        if (slot.keyHash == keyHash && MakeFolderKey(slot.action.path) == key) {
            return &slot;
        }
    }
    return nullptr;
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

// Writes the newest state unless a successful write already covers target. Returns whether the
// covering write succeeded.
bool WriteNewestState(std::uint64_t target) {
    std::lock_guard<std::mutex> writeGuard(gWriteLock);
    ActionQueue snapshot;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        if (gSettledGeneration >= target && gLastWriteOk) {
            return true;
        }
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
    bool ok = WriteFileAtomically(path, bytes);
    ++gWriteCount;
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        if (generation >= gSettledGeneration) {
            gSettledGeneration = generation;
            gLastWriteOk = ok;
        }
    }
    return ok;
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
// is pending. Declared after the state it uses, so it is destroyed first.
struct QueueWriterExitGuard {
    ~QueueWriterExitGuard() {
        gExiting = true;
        StopQueueWriter();
    }
};
QueueWriterExitGuard gExitGuard;

std::uint64_t ParseLeadingUnsigned(const std::string& field) {
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (char c : field) {
        if (c < '0' || c > '9') {
            break;
        }
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMax - digit) / 10) {
            return kMax;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = line.find('|', start);
        if (bar == std::string::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

std::wstring ReadTextField(const std::string& field) {
    return UnescapeField(FromSingleByte(field));
}

}  // namespace

std::uint64_t CurrentQueueTimeMs() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER value{};
    value.LowPart = ft.dwLowDateTime;
    value.HighPart = ft.dwHighDateTime;
    return value.QuadPart / 10000;
}

std::wstring GetQueueFilePath() {
    return GetDataDirectory() + L"actions.queue";
}

std::string FormatQueueFile(const ActionQueue& queue) {
    std::string out = kQueueHeader;
    out += "\r\n";
    for (const QueuedAction& a : queue) {
        out += std::to_string(a.createdMs);
        out += '|';
        out += std::to_string(a.dueMs);
        out += '|';
        // EscapeField turns every character above U+00FF into "\uXXXX", so the one-byte form holds
        // every entry completely and no entry is ever cut or left out.
        out += ToSingleByte(EscapeField(a.path));
        out += '|';
        out += std::to_string(a.actionType);
        out += '|';
        out += ToSingleByte(EscapeField(a.actionTarget));
        out += '|';
        out += a.skipRecycleBin ? '1' : '0';
        out += '|';
        out += std::to_string(a.conflictPolicy);
        out += '|';
        out += a.createDestination ? '1' : '0';
        out += '|';
        out += std::to_string(a.retriesLeft);
        out += '|';
        out += std::to_string(a.retryDelaySeconds);
        out += "\r\n";
    }
    return out;
}

ActionQueue ParseQueueFile(const std::string& bytes, std::uint64_t nowMs) {
    ActionQueue queue;
    bool inSection = false;
    for (const std::string& raw : SplitFileLines(bytes)) {
        std::size_t first = raw.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) {
            continue;
        }
        std::string line = raw.substr(first);
        if (!inSection) {
            inSection = line == kQueueHeader;
            continue;
        }
        std::vector<std::string> f = SplitFields(line);
        if (f.size() < kQueueFieldCount) {
            continue;
        }
        QueuedAction a;
        a.createdMs = ParseLeadingUnsigned(f[0]);
        a.dueMs = ParseLeadingUnsigned(f[1]);
        a.path = ReadTextField(f[2]);
        a.actionType = ReadNumberField(FromSingleByte(f[3]));
        a.actionTarget = ReadTextField(f[4]);
        a.skipRecycleBin = f[5] == "1";
        a.conflictPolicy = ReadNumberField(FromSingleByte(f[6]));
        a.createDestination = f[7] == "1";
        a.retriesLeft = std::max(0, ReadNumberField(FromSingleByte(f[8])));
        a.retryDelaySeconds = ReadNumberField(FromSingleByte(f[9]));
        if (a.retryDelaySeconds < 1) {
            a.retryDelaySeconds = kDefaultRetryDelaySeconds;
        }
        if (a.dueMs == 0) {
            a.dueMs = nowMs;
        }
        a.priority = -1;
        queue.push_back(std::move(a));
    }
    return queue;
}

QueuedAction MakeQueuedAction(const std::wstring& filePath, const Rule& rule, std::uint64_t nowMs) {
    QueuedAction action;
    action.path = filePath;
    action.actionType = static_cast<std::int32_t>(rule.actionType);
    action.actionTarget = rule.actionTarget;
    action.skipRecycleBin = rule.skipRecycleBin;
    action.conflictPolicy = static_cast<std::int32_t>(rule.conflictPolicy);
    action.createDestination = rule.createDestination;
    action.createdMs = nowMs;
    action.dueMs = nowMs;
    action.retriesLeft = 0;
    action.retryDelaySeconds = kDefaultRetryDelaySeconds;
    action.priority = -1;
    return action;
}

void EnqueueAction(const std::wstring& filePath, const Rule& rule) {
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
    if (mode == static_cast<int>(AppMode::Stopped)) {
        WriteLog(L"Action enqueue skipped in Stopped mode: path='" + filePath + L"'", 2);
        return;
    }
    QueuedAction entry = MakeQueuedAction(filePath, rule, CurrentQueueTimeMs());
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

    enum class Outcome { Queued, Suppressed, Replaced };
    Outcome outcome = Outcome::Queued;
    FolderKey key = MakeFolderKey(filePath);
    std::size_t keyHash = std::hash<std::wstring>{}(key);
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        QueueSlot* existing = FindSlot(key, keyHash);
        if (existing == nullptr) {
            gSlots.push_back(QueueSlot{entry, keyHash, ++gGeneration});
        } else {
            int old = existing->action.priority;
            bool wins = entry.priority != -1 && (old == -1 || entry.priority < old);
            if (wins) {
                existing->action = entry;
                existing->generation = ++gGeneration;
                outcome = Outcome::Replaced;
            } else {
                outcome = Outcome::Suppressed;
            }
        }
    }
    if (outcome != Outcome::Suppressed) {
        RequestQueueWrite();
    }

    std::wstring type = std::to_wstring(entry.actionType);
    std::wstring priority = std::to_wstring(entry.priority);
    switch (outcome) {
        case Outcome::Queued:
            WriteLog(L"Action queued: path='" + filePath + L"' type=" + type + L" dueMs=" +
                         std::to_wstring(entry.dueMs) + L" priority=" + priority,
                     2);
            break;
        case Outcome::Replaced:
            WriteLog(L"Action replaced (higher priority): path='" + filePath + L"' type=" + type +
                         L" priority=" + priority,
                     2);
            break;
        case Outcome::Suppressed:
            WriteLog(L"Action suppressed (lower priority): path='" + filePath + L"' type=" + type +
                         L" priority=" + priority,
                     2);
            break;
    }
}

bool TakeDueAction(QueuedAction& action, std::uint32_t& waitMs) {
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        if (gSlots.empty()) {
            waitMs = kEmptyQueueWaitMs;
            return false;
        }
        std::uint64_t now = CurrentQueueTimeMs();
        std::size_t best = gSlots.size();
        std::uint64_t earliest = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t i = 0; i < gSlots.size(); ++i) {
            std::uint64_t due = gSlots[i].action.dueMs;
            if (due <= now && (best == gSlots.size() || due < gSlots[best].action.dueMs)) {
                best = i;
            }
            earliest = std::min(earliest, due);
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
        action = gSlots[best].action;
        gSlots.erase(gSlots.begin() + static_cast<std::ptrdiff_t>(best));
        ++gGeneration;
        waitMs = 0;
    }
    // The caller persists the removal with SaveQueue before it runs the action.
    return true;
}

void AppendQueuedAction(const QueuedAction& action) {
    std::size_t keyHash = HashKey(action.path);
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        gSlots.push_back(QueueSlot{action, keyHash, ++gGeneration});
    }
    RequestQueueWrite();
}

bool ReturnTakenAction(const QueuedAction& action) {
    const FolderKey key = MakeFolderKey(action.path);
    const std::size_t keyHash = std::hash<std::wstring>{}(key);
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        if (FindSlot(key, keyHash) != nullptr) {
            return false;
        }
        gSlots.push_back(QueueSlot{action, keyHash, ++gGeneration});
    }
    RequestQueueWrite();
    return true;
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
    ActionQueue loaded = ParseQueueFile(bytes, CurrentQueueTimeMs());
    std::vector<QueueSlot> slots;
    slots.reserve(loaded.size());
    for (QueuedAction& a : loaded) {
        std::size_t keyHash = HashKey(a.path);
        // Generation 0: the entry came from the file, so the file already holds it.
        slots.push_back(QueueSlot{std::move(a), keyHash, 0});
    }
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        gSlots = std::move(slots);
        ++gGeneration;
    }
    return true;
}

void StopQueueWriter() {
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        gWriterStop = true;
    }
    gWriterWake.notify_all();
    if (gWriterThread.joinable()) {
        gWriterThread.join();
    }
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

void ResetActionQueueForTesting() {
    // Let a write under way finish first, so that it cannot land after the reset.
    std::lock_guard<std::mutex> writeGuard(gWriteLock);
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

#include "engine/FolderWatcher.h"

// How watching works
//
// Every enabled folder gets a FolderWatcher: the folder opened as a synchronous directory handle and
// a thread (a real Windows thread handle, so that CancelSynchronousIo can reach it) that loops on a
// blocking ReadDirectoryChangesW. Each notification record becomes a WatchEvent posted to the main
// window; a per-thread repeat filter drops an identical action and item within 700 ms, so a file
// written in many chunks does not flood the UI thread.
//
// Stopping: set the shared stop flag and the stop event (which also ends a 200 ms retry wait), then
// cancel each thread's blocking read until the thread has left. A cancel that arrives just before
// the thread enters its read finds nothing to cancel, so it is repeated until the thread is gone;
// the directory handle is closed only after its thread has ended, so a closed handle value can never
// be reused under a thread that still reads it. Only the UI thread touches the watcher list.
//
// Overflow: when a burst of changes does not fit the notification buffer, the system drops the whole
// batch (Windows: success with 0 bytes; Wine: failure with ERROR_NOTIFY_ENUM_DIR). Besides the "Error"
// event the watcher then schedules a catch-up pass over its folder: a worker thread, started on
// demand, waits a moment for the burst to settle, walks the folder like a queued scan and hands every
// file's first matching rule to EnqueueAction (the queue merges what watch events also queued).
// An event that the main window's full message queue refused is caught up the same way.
// Requests for a folder that already has a pass waiting are merged into it; an overflow during a
// running pass schedules one more pass, so nothing created during the pass is missed either.

#include <process.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "actions/OwnChanges.h"
#include "core/Owners.h"
#include "core/PathHelpers.h"
#include "base/AppMessages.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "engine/ActionQueue.h"
#include "engine/ChangeHandling.h"
#include "engine/FolderScan.h"

namespace {

constexpr DWORD kDefaultWatchBufferBytes = 65536;
constexpr DWORD kWatchFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                               FILE_NOTIFY_CHANGE_CREATION;
// At most one event per action and item per this time from one watcher.
constexpr ULONGLONG kRepeatFilterMs = 700;
// The repeat filter is first cleared of stale entries when it holds this many.
constexpr size_t kRepeatFilterPurgeSize = 1024;
// Wait before reading again after a failed read.
constexpr DWORD kReadRetryMs = 200;
// A catch-up pass starts this long after it was requested, so that one pass covers a whole burst.
constexpr DWORD kCatchUpSettleMs = 300;
// How long StopWatchers waits on a thread between two cancels.
constexpr DWORD kCancelRetryMs = 10;
// How long StopWatchers keeps cancelling before it also closes a thread's directory handle.
constexpr ULONGLONG kCancelBeforeCloseMs = 2000;
// How long a whole StopWatchers may wait for the watchers and the catch-up worker together before it
// leaves the rest behind: the UI thread must not hang on reads that nothing wakes (dead network
// shares), and one deadline keeps N stuck watchers from costing N times as long.
constexpr ULONGLONG kStopDeadlineMs = 5000;
// A read that keeps overflowing (some network shares report nothing else) is read again after a
// pause that doubles from the first to the longest, instead of at once in a busy loop.
constexpr DWORD kOverflowBackoffFirstMs = 200;
constexpr DWORD kOverflowBackoffMaxMs = 5000;

struct FolderWatcher {
    std::wstring path;
    bool recursive = false;
    DWORD bufferBytes = kDefaultWatchBufferBytes;
    UniqueHandle directory;
    UniqueHandle thread;
    // This watcher's own stop: a thread left behind by a stop must not read on after a restart
    // has cleared gStopWatching.
    std::atomic<bool> stop{false};
};

struct CatchUpRequest {
    std::wstring folder;
    bool recursive = false;
};

// UI thread only.
std::vector<std::unique_ptr<FolderWatcher>> gWatchers;

std::atomic<bool> gStopWatching{false};
HANDLE gStopEvent = nullptr;  // manual reset; set while stopping; created on the UI thread
std::atomic<DWORD> gBufferBytesForTesting{0};
std::atomic<bool> gFailPostsForTesting{false};
std::mutex gReadHookLock;
std::function<DWORD()> gReadHook;

// The events waiting for the main window, oldest first (watcher threads and the UI thread). One
// MSG_WATCH_EVENT announces them, so a burst of thousands of changes cannot fill the window's
// message queue; beyond this many waiting events a watcher catches up by a pass instead.
constexpr size_t kMaxWaitingWatchEvents = 50000;
std::mutex gWatchEventLock;
std::deque<WatchEvent> gWaitingWatchEvents;

// Guards the catch-up requests and the catch-up thread handle (watcher threads and the UI thread).
std::mutex gCatchUpLock;
std::vector<CatchUpRequest> gCatchUpPending;
// The request of the pass that is running, if one is: a stop carries it over like a waiting one.
std::vector<CatchUpRequest> gCatchUpCurrent;
UniqueHandle gCatchUpThread;
bool gCatchUpActive = false;
// Counts the stops; a catch-up worker belongs to the generation it was started in, and one left
// behind by a stop neither works for nor clears the state of a later one.
std::atomic<unsigned> gCatchUpGeneration{0};
std::atomic<size_t> gCatchUpPassesDone{0};
std::atomic<size_t> gOverflows{0};
std::mutex gCatchUpHookLock;
std::function<void()> gCatchUpFileHook;

std::wstring FlagDigit(bool flag) {
    return flag ? L"1" : L"0";
}

// Hands an event to the main window through the waiting-events queue. False only when a main
// window exists but the event could not be handed over (the queue is full, or the announcement was
// refused), so that the caller can catch up.
bool PostWatchEvent(const std::wstring& folder, const wchar_t* action, const std::wstring& item) {
    if (!MainWindowAvailable())
        return true;
    if (gFailPostsForTesting.load())
        return !MainWindowAvailable();
    std::lock_guard<std::mutex> lock(gWatchEventLock);
    if (gWaitingWatchEvents.size() >= kMaxWaitingWatchEvents)
        return false;
    // At most one MSG_WATCH_EVENT outstanding: a queue that holds events has been announced and the
    // window takes the new one along.
    const bool announce = gWaitingWatchEvents.empty();
    gWaitingWatchEvents.push_back(WatchEvent{folder, action, item});
    if (announce && !PostToMainWindow(MSG_WATCH_EVENT, 0, 0)) {
        gWaitingWatchEvents.pop_back();
        return !MainWindowAvailable();
    }
    return true;
}

// True when the pass walked the whole folder (false: a stop cut it short).
bool RunCatchUpPass(const CatchUpRequest& request, unsigned generation) {
    LogDetailed(L"Catch-up pass started for folder='" + request.folder + L"' recursive=" +
                FlagDigit(request.recursive));
    if (static_cast<AppMode>(ReadAppMode()) == AppMode::Stopped) {
        LogDetailed(L"Catch-up pass skipped in Stopped mode: folder='" + request.folder + L"'");
        gCatchUpPassesDone.fetch_add(1);
        return true;
    }
    std::vector<Rule> rules = CopyWatchedFolderRules(request.folder);
    int matched = 0;
    bool completed = true;
    if (!rules.empty()) {
        auto stopRequested = [generation] {
            return gStopWatching.load() || gCatchUpGeneration.load() != generation;
        };
        auto visitFile = [&](const std::wstring& fullPath, const std::wstring& name) {
            std::function<void()> hook;
            {
                std::lock_guard<std::mutex> lock(gCatchUpHookLock);
                hook = gCatchUpFileHook;
            }
            if (hook)
                hook();
            bool stopped = false;
            if (const Rule* rule = FirstMatchingRule(rules, fullPath, name, nullptr, stopped)) {
                OwnChangeVerdict verdict =
                    JudgeOwnChange(fullPath, *rule, OwnChangeEventWindowStart(GetTickCount64()));
                if (verdict.ignore)
                    return true;  // the rule's own result (see HandleChangeEvent)
                EnqueueAction(fullPath, *rule, verdict.chain);
                matched += 1;
                LogDetailed(L"Catch-up matched: file='" + fullPath + L"' rule='" + rule->description + L"'");
            }
            return true;
        };
        // Folders are items for the rules like files: a lost event for an added or renamed
        // subfolder is caught up too.
        completed = WalkFolderFiles(request.folder, request.recursive, stopRequested, visitFile, true);
    }
    LogDetailed(L"Catch-up pass finished for folder='" + request.folder + L"' matches=" +
                std::to_wstring(matched) + L" aborted=" + BoolText(!completed));
    gCatchUpPassesDone.fetch_add(1);
    return completed;
}

unsigned __stdcall CatchUpThreadMain(void* parameter) {
    const auto generation = static_cast<unsigned>(reinterpret_cast<uintptr_t>(parameter));
    for (;;) {
        if (WaitForSingleObject(gStopEvent, kCatchUpSettleMs) == WAIT_OBJECT_0)
            break;
        CatchUpRequest request;
        {
            std::lock_guard<std::mutex> lock(gCatchUpLock);
            if (gCatchUpGeneration.load() != generation)
                return 0;  // left behind by a stop: the state belongs to a later worker
            if (gCatchUpPending.empty()) {
                gCatchUpActive = false;
                return 0;
            }
            request = gCatchUpPending.front();
            gCatchUpPending.erase(gCatchUpPending.begin());
            gCatchUpCurrent.assign(1, request);
        }
        const bool completed = RunCatchUpPass(request, generation);
        std::lock_guard<std::mutex> lock(gCatchUpLock);
        // A pass cut short by a stop keeps its request for the stop to carry over.
        if (completed && gCatchUpGeneration.load() == generation)
            gCatchUpCurrent.clear();
    }
    std::lock_guard<std::mutex> lock(gCatchUpLock);
    if (gCatchUpGeneration.load() == generation)
        gCatchUpActive = false;
    return 0;
}

// Watcher thread (or the UI thread carrying requests over a restart): asks for a pass over a folder
// unless one is already waiting for it.
void RequestCatchUpPass(const std::wstring& folder, bool recursive, const wchar_t* why) {
    std::lock_guard<std::mutex> lock(gCatchUpLock);
    if (gStopWatching.load())
        return;
    FolderKey key = MakeFolderKey(folder);
    for (const CatchUpRequest& pending : gCatchUpPending) {
        if (MakeFolderKey(pending.folder) == key)
            return;  // merged into the waiting pass
    }
    gCatchUpPending.push_back(CatchUpRequest{folder, recursive});
    LogDetailed(std::wstring(L"Catch-up pass scheduled ") + why + L": folder='" + folder + L"'");
    if (gCatchUpActive)
        return;
    if (gCatchUpThread.valid()) {
        // The previous worker has left its loop (gCatchUpActive is false) and is only returning.
        WaitForSingleObject(gCatchUpThread.handle, INFINITE);
        gCatchUpThread.Close();
    }
    void* generation = reinterpret_cast<void*>(static_cast<uintptr_t>(gCatchUpGeneration.load()));
    uintptr_t thread = _beginthreadex(nullptr, 0, CatchUpThreadMain, generation, 0, nullptr);
    if (thread == 0) {
        LogDetailed(L"Catch-up pass could not be started: error=" + std::to_wstring(GetLastError()));
        gCatchUpPending.clear();
        return;
    }
    gCatchUpThread = UniqueHandle(reinterpret_cast<HANDLE>(thread));
    gCatchUpActive = true;
}

void RequestCatchUpPass(const FolderWatcher& watcher) {
    RequestCatchUpPass(watcher.path, watcher.recursive, L"after lost notifications");
}

ULONGLONG MsLeft(ULONGLONG deadline) {
    ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : deadline - now;
}

// UI thread, after every watcher has ended (so no new request can come): joins the worker, waiting
// at most until the stop's deadline. A pass looks at the stop between entries, so it ends within
// one match; one that does not (a listing stuck on a dead share) is left behind to end on its own.
// Returns the work that was still to do: the waiting requests and the one of a pass cut short.
std::vector<CatchUpRequest> StopCatchUp(ULONGLONG deadline) {
    UniqueHandle thread;
    {
        std::lock_guard<std::mutex> lock(gCatchUpLock);
        thread = std::move(gCatchUpThread);
    }
    if (thread.valid()) {
        if (WaitForSingleObject(thread.handle, static_cast<DWORD>(MsLeft(deadline))) == WAIT_TIMEOUT)
            LogDetailed(L"Catch-up pass did not stop within " + std::to_wstring(kStopDeadlineMs) +
                        L" ms; leaving it behind.");
    }
    std::lock_guard<std::mutex> lock(gCatchUpLock);
    std::vector<CatchUpRequest> left = std::move(gCatchUpCurrent);
    for (CatchUpRequest& pending : gCatchUpPending)
        left.push_back(std::move(pending));
    gCatchUpCurrent.clear();
    gCatchUpPending.clear();
    gCatchUpGeneration.fetch_add(1);
    gCatchUpActive = false;
    return left;
}

const wchar_t* ActionText(DWORD action) {
    switch (action) {
        case FILE_ACTION_ADDED:
            return L"Added";
        case FILE_ACTION_REMOVED:
            return L"Deleted";
        default:
            return L"Changed";
    }
}

// What a watcher thread remembers between records: the repeat filter and the old name of a rename
// whose new name comes in the next record.
struct WatchReadState {
    std::unordered_map<std::wstring, ULONGLONG> lastReported;  // the repeat filter
    size_t nextPurgeSize = kRepeatFilterPurgeSize;
    std::wstring oldName;
    bool haveOldName = false;
};

// One decoded record: skipped when the watch cannot use it, paired when it is half a rename,
// dropped by the repeat filter, else posted as a watch event.
void HandleWatchRecord(const FolderWatcher& watcher, const WatchRecord& record, WatchReadState& state) {
    bool skip = false;
    if (!watcher.recursive) {
        if (record.name.find_first_of(L"\\/") != std::wstring::npos) {
            skip = true;
        } else if (record.action == FILE_ACTION_MODIFIED) {
            DWORD attributes = GetFileAttributesW(ToLongPath(JoinPath(watcher.path, record.name)).c_str());
            skip = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        }
    }
    if (skip)
        return;
    const wchar_t* action = nullptr;
    std::wstring item;
    if (record.action == FILE_ACTION_RENAMED_OLD_NAME) {
        state.oldName = record.name;
        state.haveOldName = true;
    } else if (record.action == FILE_ACTION_RENAMED_NEW_NAME) {
        item = state.haveOldName ? state.oldName + L" -> " + record.name : record.name;
        action = L"Renamed";
        state.haveOldName = false;
        state.oldName.clear();
    } else {
        item = record.name;
        action = ActionText(record.action);
        state.haveOldName = false;
        state.oldName.clear();
    }
    if (action == nullptr)
        return;
    std::wstring key = std::wstring(action) + L"|" + item;
    ULONGLONG now = GetTickCount64();
    auto found = state.lastReported.find(key);
    if (found == state.lastReported.end() || now - found->second >= kRepeatFilterMs) {
        // Entries older than the filter window decide nothing any more: drop them
        // now and then, or a watcher running for weeks keeps every name it saw.
        // The next purge waits for twice what is left, so a burst of fresh names
        // does not pay for a purge on every event.
        if (state.lastReported.size() >= state.nextPurgeSize) {
            std::erase_if(state.lastReported,
                          [now](const auto& entry) { return now - entry.second >= kRepeatFilterMs; });
            state.nextPurgeSize = std::max(kRepeatFilterPurgeSize, 2 * state.lastReported.size());
        }
        state.lastReported[key] = now;
        // A lost event is a lost batch of one: the same catch-up as an overflow.
        if (!PostWatchEvent(watcher.path, action, item) && record.action != FILE_ACTION_REMOVED)
            RequestCatchUpPass(watcher);
    }
}

unsigned __stdcall WatcherThreadMain(void* parameter) {
    const FolderWatcher& watcher = *static_cast<FolderWatcher*>(parameter);
    // DWORD elements keep the records DWORD-aligned, as ReadDirectoryChangesW requires.
    std::vector<DWORD> buffer((watcher.bufferBytes + sizeof(DWORD) - 1) / sizeof(DWORD));
    const DWORD bufferBytes = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
    WatchReadState state;
    bool failing = false;
    DWORD overflowWaitMs = 0;  // 0: the last read did not overflow

    auto stopping = [&watcher] { return gStopWatching.load() || watcher.stop.load(); };
    while (!stopping()) {
        DWORD bytes = 0;
        BOOL ok = FALSE;
        std::function<DWORD()> hook;
        {
            std::lock_guard<std::mutex> lock(gReadHookLock);
            hook = gReadHook;
        }
        if (DWORD forced = hook ? hook() : 0; forced != 0) {
            SetLastError(forced);
        } else {
            ok = ReadDirectoryChangesW(watcher.directory.handle, buffer.data(), bufferBytes,
                                       watcher.recursive ? TRUE : FALSE, kWatchFilter, &bytes, nullptr,
                                       nullptr);
        }
        if (!ok || bytes == 0) {
            // Success without data is how Windows reports an overflow; Wine fails with 1022 instead.
            DWORD code = ok ? static_cast<DWORD>(ERROR_NOTIFY_ENUM_DIR) : GetLastError();
            // After a stop request any failure means "stopped" (Wine answers a cancel with 997 and a
            // closed handle with 676, Windows with 995 and 6).
            if (stopping() || code == ERROR_INVALID_HANDLE || code == ERROR_OPERATION_ABORTED)
                break;
            if (!failing) {
                failing = true;
                PostWatchEvent(watcher.path, L"Error",
                               L"ReadDirectoryChangesW failed (" + std::to_wstring(code) + L")");
            }
            if (code == ERROR_NOTIFY_ENUM_DIR) {
                // The batch is lost but the folder is fine: catch up by walking it (requests merge
                // while a pass waits). The first overflow reads on at once so that the rest of the
                // burst is not lost as well; overflow after overflow waits longer and longer.
                gOverflows.fetch_add(1);
                RequestCatchUpPass(watcher);
                if (overflowWaitMs == 0) {
                    overflowWaitMs = kOverflowBackoffFirstMs;
                    continue;
                }
                if (WaitForSingleObject(gStopEvent, overflowWaitMs) == WAIT_OBJECT_0)
                    break;
                overflowWaitMs = std::min(2 * overflowWaitMs, kOverflowBackoffMaxMs);
                continue;
            }
            overflowWaitMs = 0;
            if (WaitForSingleObject(gStopEvent, kReadRetryMs) == WAIT_OBJECT_0)
                break;
            continue;
        }
        failing = false;
        overflowWaitMs = 0;

        for (const WatchRecord& record : DecodeWatchBuffer(buffer.data(), bytes))
            HandleWatchRecord(watcher, record, state);
    }
    return 0;
}

}  // namespace

std::vector<WatchRecord> DecodeWatchBuffer(const void* data, unsigned long bytes) {
    std::vector<WatchRecord> records;
    const BYTE* base = static_cast<const BYTE*>(data);
    const DWORD header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    DWORD offset = 0;
    for (;;) {
        if (bytes < header || offset > bytes - header)
            break;
        // The fields are read by copy: an offset that is not DWORD-aligned (only in a damaged
        // buffer) must not fault.
        FILE_NOTIFY_INFORMATION fields{};
        std::memcpy(&fields, base + offset, header);
        if (fields.FileNameLength > bytes - offset - header)
            break;
        std::wstring name(fields.FileNameLength / sizeof(WCHAR), L'\0');
        if (!name.empty())
            std::memcpy(name.data(), base + offset + header, name.size() * sizeof(WCHAR));
        records.push_back(WatchRecord{fields.Action, std::move(name)});
        // 0 ends the list; an offset that reaches past the data (or would wrap around) would read
        // outside it or walk in circles.
        if (fields.NextEntryOffset == 0 || fields.NextEntryOffset > bytes - offset)
            break;
        offset += fields.NextEntryOffset;
    }
    return records;
}

namespace {

// StopWatchers; the catch-up work that was still to do goes to carried (null: it is dropped).
void StopWatchersCarrying(std::vector<CatchUpRequest>* carried);

}  // namespace

void RestartWatchers(HWND mainWindow) {
    (void)mainWindow;  // events go to the handle the window recorded with SetMainWindowHandle
    bool hadWatchers = !gWatchers.empty();
    // A restart (a folder check box toggled during a burst) must not lose the catch-up work that
    // waited or ran: it is asked for again for every folder that is still watched.
    std::vector<CatchUpRequest> carried;
    StopWatchersCarrying(&carried);

    bool monitor = false;
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        monitor = GlobalSettings().monitorFilesystemRealtime;
    }
    if (!monitor) {
        LogDetailed(L"Folder monitoring disabled by settings.");
        return;
    }

    gStopWatching.store(false);
    if (gStopEvent == nullptr)
        gStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(gStopEvent);

    std::vector<FolderEntry> folders;
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        folders = GetRuleStore().folders;
    }
    DWORD testBuffer = gBufferBytesForTesting.load();
    size_t started = 0;
    for (const FolderEntry& folder : folders) {
        if (!folder.enabled || folder.path.empty())
            continue;
        std::wstring recursiveText = FlagDigit(folder.recursive);
        UniqueHandle directory(CreateFileW(ToLongPath(folder.path).c_str(), FILE_LIST_DIRECTORY,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!directory.valid()) {
            PostWatchEvent(folder.path, L"Error", L"Unable to open folder for monitoring");
            LogDetailed(L"Failed to start watcher for folder='" + folder.path + L"' recursive=" +
                        recursiveText);
            continue;
        }
        auto watcher = std::make_unique<FolderWatcher>();
        watcher->path = folder.path;
        watcher->recursive = folder.recursive;
        watcher->bufferBytes = testBuffer != 0 ? testBuffer : kDefaultWatchBufferBytes;
        watcher->directory = std::move(directory);
        uintptr_t thread = _beginthreadex(nullptr, 0, WatcherThreadMain, watcher.get(), 0, nullptr);
        if (thread == 0) {
            LogDetailed(L"Failed to start watcher for folder='" + folder.path + L"' recursive=" +
                        recursiveText);
            continue;
        }
        watcher->thread = UniqueHandle(reinterpret_cast<HANDLE>(thread));
        gWatchers.push_back(std::move(watcher));
        LogDetailed(L"Watcher started for folder='" + folder.path + L"' recursive=" + recursiveText);
        started += 1;
    }
    if (hadWatchers)
        LogDetailed(L"Folder monitoring active watchers=" + std::to_wstring(started));
    for (const CatchUpRequest& request : carried) {
        const FolderKey key = MakeFolderKey(request.folder);
        for (const auto& watcher : gWatchers) {
            if (MakeFolderKey(watcher->path) == key) {
                RequestCatchUpPass(watcher->path, watcher->recursive, L"again after a restart");
                break;
            }
        }
    }
}

void StopWatchers() {
    StopWatchersCarrying(nullptr);
    // Nobody will take these any more (shutdown); a restart keeps them for the window.
    std::lock_guard<std::mutex> lock(gWatchEventLock);
    gWaitingWatchEvents.clear();
}

bool TakeWatchEvents(std::vector<WatchEvent>& events, size_t most) {
    events.clear();
    std::lock_guard<std::mutex> lock(gWatchEventLock);
    while (!gWaitingWatchEvents.empty() && events.size() < most) {
        events.push_back(std::move(gWaitingWatchEvents.front()));
        gWaitingWatchEvents.pop_front();
    }
    if (gWaitingWatchEvents.empty())
        return false;
    // More are waiting: announce them again, after whatever else the window has to do.
    if (!PostToMainWindow(MSG_WATCH_EVENT, 0, 0))
        gWaitingWatchEvents.clear();
    return true;
}

namespace {

void StopWatchersCarrying(std::vector<CatchUpRequest>* carried) {
    size_t count = gWatchers.size();
    if (count > 0)
        LogDetailed(L"Stopping folder monitoring. Active watchers=" + std::to_wstring(count));
    gStopWatching.store(true);
    if (gStopEvent != nullptr)
        SetEvent(gStopEvent);
    for (const auto& watcher : gWatchers) {
        watcher->stop.store(true);
        if (watcher->thread.valid())
            CancelSynchronousIo(watcher->thread.handle);
    }
    // One deadline for the whole stop, watchers and catch-up worker together.
    const ULONGLONG started = GetTickCount64();
    const ULONGLONG deadline = started + kStopDeadlineMs;
    for (auto& watcher : gWatchers) {
        if (!watcher->thread.valid())
            continue;
        // Repeat the cancel until the thread has gone: one that had not yet entered its read when
        // the first cancel came would otherwise block in it for good. A read that no cancel reaches
        // (some network redirectors) is woken by closing its handle, as a last resort.
        bool ended = true;
        while (WaitForSingleObject(watcher->thread.handle, MsLeft(deadline) == 0 ? 0 : kCancelRetryMs) ==
               WAIT_TIMEOUT) {
            CancelSynchronousIo(watcher->thread.handle);
            const ULONGLONG waited = GetTickCount64() - started;
            if (waited >= kCancelBeforeCloseMs)
                watcher->directory.Close();
            if (MsLeft(deadline) == 0) {
                ended = false;
                break;
            }
        }
        watcher->thread.Close();
        if (!ended) {
            // The thread still holds a reference to its record: keep the record alive for it.
            LogDetailed(L"Watcher for folder='" + watcher->path + L"' did not stop within " +
                        std::to_wstring(kStopDeadlineMs) + L" ms; leaving it behind.");
            watcher.release();
        }
    }
    // Every record still here has its thread ended: its directory handle closes with it.
    gWatchers.clear();
    std::vector<CatchUpRequest> left = StopCatchUp(deadline);
    if (carried != nullptr)
        *carried = std::move(left);
    if (count > 0)
        LogDetailed(L"Folder monitoring stopped.");
}

}  // namespace

size_t ActiveWatcherCount() {
    return gWatchers.size();
}

void SetWatchBufferSizeForTesting(unsigned long bytes) {
    gBufferBytesForTesting.store(static_cast<DWORD>(bytes));
}

bool WatchStopRequestedForTesting() {
    return gStopWatching.load();
}

size_t CompletedCatchUpPasses() {
    return gCatchUpPassesDone.load();
}

size_t NotificationOverflowCount() {
    return gOverflows.load();
}

void SetCatchUpFileHookForTesting(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(gCatchUpHookLock);
    gCatchUpFileHook = std::move(hook);
}

void SetWatchEventPostFailureForTesting(bool fail) {
    gFailPostsForTesting.store(fail);
}

void SetWatchReadHookForTesting(std::function<unsigned long()> hook) {
    std::lock_guard<std::mutex> lock(gReadHookLock);
    gReadHook = std::move(hook);
}

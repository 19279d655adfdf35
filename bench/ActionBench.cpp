// Cost of the file actions on real files: moves, numbered conflicts, zip additions and deletions.
//
//   actionbench.exe [count] [bigArchiveMiB]
//
// move:      count (default 2000) files moved into one folder (same volume), files per second.
// numbered:  count / 10 files of one name moved into one folder with append numeration: each move
//            probes every number already taken, so the cost grows with the number of copies.
// zip new:   count / 10 files, each into a new archive of its own.
// zip add:   count / 10 files added one after another to one archive.
// zip big:   5 small files added to an archive that already holds bigArchiveMiB (default 100) of
//            incompressible data: an existing archive is extended through a copy beside it that
//            replaces it only when finished, so each addition costs a copy of the archive.
// delete:    count files deleted permanently.
// leftovers: the first move into a folder of count files, one of them a killed move's temporary,
//            which that move removes (the folder is listed once per process), against the moves
//            after it; then the walk at start over a queue of 10 * count moves into 100 folders
//            whose destinations use placeholders (each resolved on its own).
//
// Everything happens in a fresh folder under the temporary folder, removed afterwards.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "actions/DeleteAction.h"
#include "actions/MoveAction.h"
#include "actions/MoveTemporaries.h"
#include "actions/ZipAction.h"
#include "engine/ActionQueue.h"

#include "BenchSupport.h"

namespace {

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    BOOL ok =
        bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

QueuedAction ActionOf(int type, const std::wstring& path, const std::wstring& target, int policy) {
    QueuedAction action;
    action.actionType = type;
    action.path = path;
    action.actionTarget = target;
    action.conflictPolicy = policy;
    action.createDestination = true;
    action.skipRecycleBin = true;
    return action;
}

// Source files spread over folders of 100, as Wine slows down on very large folders.
std::vector<std::wstring> MakeSources(const std::wstring& root, const std::wstring& tag, int count,
                                      bool sameName) {
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        std::wstring folder = root + L"\\" + tag + L"-src" + std::to_wstring(i / 100);
        if (i % 100 == 0) {
            CreateDirectoryW(folder.c_str(), nullptr);
        }
        if (sameName) {
            folder += L"\\" + std::to_wstring(i);
            CreateDirectoryW(folder.c_str(), nullptr);
        }
        std::wstring path = folder + L"\\" +
                            (sameName ? std::wstring(L"report.pdf") : L"file" + std::to_wstring(i) + L".txt");
        WriteFileBytes(path, "content of file " + std::to_string(i) + std::string(1000, 'x'));
        paths.push_back(path);
    }
    return paths;
}

void Report(const char* label, int count, int failures, double ms) {
    std::printf("%-10s %6d files  %9.1f ms  %9.1f files/s  failures %d\n", label, count, ms,
                ms > 0 ? 1000.0 * count / ms : 0.0, failures);
}

void RunBatch(const char* label, const std::vector<QueuedAction>& actions) {
    int failures = 0;
    double start = NowMs();
    for (const QueuedAction& action : actions) {
        ActionResult result;
        switch (action.actionType) {
            case 0:
                result = ExecuteMoveAction(action);
                break;
            case 1:
                result = ExecuteZipAction(action);
                break;
            default:
                result = ExecuteDeleteAction(action);
                break;
        }
        if (!result.ok || !result.performed) {
            ++failures;
        }
    }
    Report(label, static_cast<int>(actions.size()), failures, NowMs() - start);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int count = argc > 1 ? _wtoi(argv[1]) : 2000;
    int bigMiB = argc > 2 ? _wtoi(argv[2]) : 100;
    if (count < 10) {
        count = 10;
    }
    std::wstring root = ScratchFolderPath(L"actionbench");
    CreateDirectoryW(root.c_str(), nullptr);

    std::vector<QueuedAction> actions;
    for (const std::wstring& path : MakeSources(root, L"move", count, false)) {
        actions.push_back(ActionOf(0, path, root + L"\\moved\\", 0));
    }
    RunBatch("move", actions);

    actions.clear();
    for (const std::wstring& path : MakeSources(root, L"numbered", count / 10, true)) {
        actions.push_back(ActionOf(0, path, root + L"\\numbered\\", 2));
    }
    RunBatch("numbered", actions);

    actions.clear();
    for (const std::wstring& path : MakeSources(root, L"zipnew", count / 10, false)) {
        actions.push_back(ActionOf(1, path, root + L"\\zips\\", 0));
    }
    RunBatch("zip new", actions);

    actions.clear();
    for (const std::wstring& path : MakeSources(root, L"zipadd", count / 10, false)) {
        actions.push_back(ActionOf(1, path, root + L"\\all.zip", 2));
    }
    RunBatch("zip add", actions);

    // An archive holding bigMiB of incompressible data, then five small additions to it.
    {
        std::wstring bigSource = root + L"\\payload.bin";
        std::string payload(static_cast<size_t>(bigMiB) * 1024 * 1024, '\0');
        unsigned state = 1;
        for (char& c : payload) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 16);
        }
        WriteFileBytes(bigSource, payload);
        payload.clear();
        payload.shrink_to_fit();
        double start = NowMs();
        ActionResult first = ExecuteZipAction(ActionOf(1, bigSource, root + L"\\big.zip", 0));
        std::printf("zip big    first entry of %d MiB: %.1f ms (%s)\n", bigMiB, NowMs() - start,
                    first.ok ? "ok" : "failed");
        actions.clear();
        for (const std::wstring& path : MakeSources(root, L"zipbig", 5, false)) {
            actions.push_back(ActionOf(1, path, root + L"\\big.zip", 2));
        }
        RunBatch("zip big", actions);
    }

    actions.clear();
    for (const std::wstring& path : MakeSources(root, L"delete", count, false)) {
        actions.push_back(ActionOf(2, path, L"", 0));
    }
    RunBatch("delete", actions);

    {
        std::wstring crowded = root + L"\\crowded";
        CreateDirectoryW(crowded.c_str(), nullptr);
        for (int i = 0; i < count; ++i) {
            WriteFileBytes(crowded + L"\\resident" + std::to_wstring(i) + L".txt", "x");
        }
        std::wstring leftover = crowded + L"\\f4.bin.58265a39.swtmp";
        WriteFileBytes(leftover, "half a copy");
        std::vector<std::wstring> sources = MakeSources(root, L"leftover", 101, false);
        double start = NowMs();
        ActionResult first = ExecuteMoveAction(ActionOf(0, sources[0], crowded + L"\\", 0));
        double firstMs = NowMs() - start;
        start = NowMs();
        for (size_t i = 1; i < sources.size(); ++i) {
            ExecuteMoveAction(ActionOf(0, sources[i], crowded + L"\\", 0));
        }
        double laterMs = (NowMs() - start) / static_cast<double>(sources.size() - 1);
        bool removed = GetFileAttributesW(leftover.c_str()) == INVALID_FILE_ATTRIBUTES;
        std::printf(
            "leftovers  first move into %d files: %.2f ms (%s, leftover %s); later moves %.2f ms each\n",
            count, firstMs, first.performed ? "ok" : "failed", removed ? "removed" : "kept", laterMs);

        std::vector<QueuedAction> queue;
        for (int i = 0; i < 10 * count; ++i) {
            queue.push_back(
                ActionOf(0, root + L"\\in\\file" + std::to_wstring(i) + L".txt",
                         root + L"\\sorted" + std::to_wstring(i % 100) + L"\\${NAME}.${EXTENSION}", 0));
        }
        ResetMoveTemporaryCleanupForTesting();
        start = NowMs();
        RemoveStaleTemporariesOfQueuedMoves(queue, [] { return true; });
        std::printf("leftovers  start-up walk over %d queued moves into 100 folders: %.1f ms\n",
                    static_cast<int>(queue.size()), NowMs() - start);
    }

    RemoveTree(root);
    return 0;
}

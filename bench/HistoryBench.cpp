// Cost of the history of actions and of undo, in the real main window of this process.
//
//   historybench.exe [records] [undoCount]
//
// read: a history file of records (default 100,000) entries in 50 monitored folders is read at
// startup (OpenActionHistory: parse, compaction check, open for appending).
// open tab: the History tab is selected on the shown main window and painted: the model built from
// the records, filtered, and the first screen of rows drawn (goal under 300 ms).
// keystrokes: "img_1234" typed into the search box one character at a time, then erased again one
// at a time; the time of each keystroke's filtering and repaint on the UI thread (goal under 50 ms).
// undo: undoCount (default 1,000) files moved by real actions into other folders, then all of them
// undone through the undo worker; the wall time until the last is back (goal under 5 s).
//
// The data folder is a fresh temporary folder (portable mode), so no real history is touched.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "actions/ActionDispatch.h"
#include "actions/ActionHistory.h"
#include "actions/QueuedAction.h"
#include "app/Startup.h"
#include "base/DataPaths.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "core/TextFile.h"
#include "engine/UndoWorker.h"
#include "ui/ControlIds.h"
#include "ui/HistoryView.h"
#include "ui/MainWindow.h"

#include "BenchSupport.h"

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::string MakeHistoryFile(int count) {
    std::vector<HistoryRecord> records;
    records.reserve(count);
    const std::uint64_t now = CurrentQueueTimeMs();
    for (int i = 0; i < count; ++i) {
        HistoryRecord r;
        r.id = std::uint64_t(i) + 1;
        r.timeMs = now - std::uint64_t(count - i) * 20000;  // one every 20 s, the newest now
        r.folder = L"C:\\Users\\someone\\Inbox" + std::to_wstring(i % 50);
        r.rule = L"Photos of " + std::to_wstring(i % 12);
        r.source = r.folder + L"\\IMG_" + std::to_wstring(100000 + i) + L".jpg";
        r.outcome = i % 10 == 0 ? HistoryOutcome::Zipped : HistoryOutcome::Moved;
        r.destination = r.outcome == HistoryOutcome::Zipped
                            ? L"D:\\Archive\\photos " + std::to_wstring(i % 7) + L".zip"
                            : L"D:\\Pictures\\" + std::to_wstring(2000 + i % 25) + L"\\IMG_" +
                                  std::to_wstring(100000 + i) + L".jpg";
        if (r.outcome == HistoryOutcome::Zipped)
            r.entryName = L"IMG_" + std::to_wstring(100000 + i) + L".jpg";
        r.size = 1000 + i;
        r.writeTime = 133000000000000000ull + std::uint64_t(i) * 10000000;
        records.push_back(std::move(r));
    }
    return FormatHistoryFile(records);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int recordCount = argc > 1 ? _wtoi(argv[1]) : 100000;
    const int undoCount = argc > 2 ? _wtoi(argv[2]) : 1000;

    const std::wstring scratch = ScratchFolderPath(L"historybench");
    CreateDirectoryW(scratch.c_str(), nullptr);
    const std::wstring data = scratch + L"\\";
    HANDLE marker = CreateFileW((data + L"portable.mode").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(marker);
    SetExeDirectoryOverrideForTests(data);
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings() = AppSettings{};
        GlobalSettings().logLevel = 0;
        GlobalSettings().monitorFilesystemRealtime = false;
    }

    // read
    const std::string file = MakeHistoryFile(recordCount);
    WriteFileAtomically(GetHistoryFilePath(), file);
    double t0 = NowMs();
    {
        std::vector<HistoryRecord> parsed = ParseHistoryFile(file);
        std::printf("  (parsing alone %.0f ms)\n", NowMs() - t0);
    }
    t0 = NowMs();
    OpenActionHistory(90);
    const double readMs = NowMs() - t0;
    std::printf("read: %d records (%.1f MB) in %.0f ms\n", int(HistoryRecordCount()), file.size() / 1e6,
                readMs);

    // open tab
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    RegisterWindowClasses(GetModuleHandleW(nullptr));
    SetMainWindowDestroyHandler(RunShutdownSequence);  // stops the workers the window starts
    HWND window = CreateMainWindow(GetModuleHandleW(nullptr), 0, 0, 1200, 800);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    Pump();
    t0 = NowMs();
    SelectMainTab(window, MainTab::History);
    UpdateWindow(window);
    const double openMs = NowMs() - t0;
    Pump();
    HWND list = GetDlgItem(window, ID_HISTORY_LIST);
    std::printf("open tab: %d rows shown in %.0f ms (goal < 300)\n",
                int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)), openMs);

    // the filter alone, without the window
    {
        HistoryModel model;
        double start = NowMs();
        UpdateHistoryModel(model, CopyHistory());
        std::printf("  (model built in %.0f ms;", NowMs() - start);
        for (const wchar_t* query : {L"i", L"img_1", L"img_1234", L""}) {
            start = NowMs();
            const std::size_t rows = FilterHistory(model, query, L"").size();
            std::printf(" \"%ls\" %zu rows %.1f ms;", query, rows, NowMs() - start);
        }
        std::printf(")\n");
    }

    HWND search = GetDlgItem(window, ID_HISTORY_SEARCH);
    // pieces of one keystroke, for the record
    {
        double start = NowMs();
        for (int i = 0; i < 10; ++i)
            SendMessageW(list, LVM_SETITEMCOUNT, WPARAM(100000 - i), LVSICF_NOSCROLL);
        const double setCount = (NowMs() - start) / 10;
        start = NowMs();
        for (int i = 0; i < 10; ++i)
            SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED);
        const double nextItem = (NowMs() - start) / 10;
        start = NowMs();
        for (int i = 0; i < 10; ++i) {
            InvalidateRect(list, nullptr, FALSE);
            UpdateWindow(list);
        }
        std::printf("  (LVM_SETITEMCOUNT %.1f ms, LVM_GETNEXTITEM %.2f ms, a repaint of the list %.1f ms)\n",
                    setCount, nextItem, (NowMs() - start) / 10);
        SetWindowTextW(search, L"x");
        SetWindowTextW(search, L"");
        Pump();
    }

    // keystrokes
    const std::wstring typed = L"img_1234";
    double worst = 0;
    double total = 0;
    double worstFilter = 0;
    double totalFilter = 0;
    int strokes = 0;
    auto stroke = [&](const std::wstring& text) {
        const double start = NowMs();
        SetWindowTextW(search, text.c_str());  // EN_CHANGE: the filter runs and the list gets its rows
        const double filtered = NowMs();
        UpdateWindow(list);  // the rows on screen painted
        const double ms = NowMs() - start;
        worst = std::max(worst, ms);
        total += ms;
        worstFilter = std::max(worstFilter, filtered - start);
        totalFilter += filtered - start;
        ++strokes;
        Pump();
    };
    for (size_t n = 1; n <= typed.size(); ++n)
        stroke(typed.substr(0, n));
    const int matches = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (size_t n = typed.size(); n-- > 0;)
        stroke(typed.substr(0, n));
    std::printf(
        "keystrokes: %d, worst %.1f ms, mean %.1f ms with the repaint (goal < 50); without it worst %.1f ms, "
        "mean %.1f ms; \"%ls\" matched %d\n",
        strokes, worst, total / strokes, worstFilter, totalFilter / strokes, typed.c_str(), matches);

    // undo
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().appMode = static_cast<int>(AppMode::Running);
    }
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < undoCount; ++i) {
        const std::wstring folder = scratch + L"\\in" + std::to_wstring(i % 10);
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring path = folder + L"\\file" + std::to_wstring(i) + L".txt";
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        DWORD written = 0;
        WriteFile(f, "some content", 12, &written, nullptr);
        CloseHandle(f);
        QueuedAction action;
        action.path = path;
        action.actionType = static_cast<std::int32_t>(ActionType::MoveOrRename);
        action.actionTarget = scratch + L"\\out" + std::to_wstring(i % 10) + L"\\";
        action.createDestination = true;
        if (DispatchAction(action).performed)
            ids.push_back(CopyHistory().back()->id);
    }
    std::reverse(ids.begin(), ids.end());  // newest first, as the tab hands them over
    t0 = NowMs();
    StartUndoBatch(ids);
    for (int turn = 0; turn < 100000 && ReadUndoProgress().running; ++turn) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
    }
    const double undoSeconds = (NowMs() - t0) / 1000.0;
    Pump();
    const UndoProgress progress = ReadUndoProgress();
    std::printf("undo: %d of %d moves undone in %.2f s (goal < 5)\n", int(progress.undone), int(ids.size()),
                undoSeconds);

    DestroyWindow(window);  // the shutdown sequence: workers stopped, the history closed
    Pump();
    SetExeDirectoryOverrideForTests(L"");
    RemoveTree(scratch);
    return 0;
}

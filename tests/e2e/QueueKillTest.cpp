// Kills the real sortwell.exe (TerminateProcess, the crash case) again and again while it works off
// a backlog of real moves, and checks after every kill that no file was lost from the queue, and at
// the end that every file was organized exactly once. And ends it in the orderly ways (the window's
// close, File > Exit, logoff or an installer's close) after a part of its backlog has run, and checks
// that the queue file alone then holds exactly the actions still waiting.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/DataPaths.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "base/StateSaves.h"
#include "core/RulesFile.h"
#include "core/TextFile.h"
#include "engine/ActionQueue.h"
#include "support/TestFiles.h"
#include "ui/ControlIds.h"

namespace {

std::wstring TestExeFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// The full paths of the files directly in folder.
std::set<std::wstring> FilesIn(const std::wstring& folder) {
    std::set<std::wstring> files;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.insert(folder + L"\\" + fd.cFileName);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return files;
}

struct KilledDrain : ::testing::Test {
    test::TempFolder dir;
    std::wstring exe;
    HANDLE process = nullptr;

    void SetUp() override {
        exe = dir.Path(L"sortwell.exe");
        ASSERT_TRUE(CopyFileW((TestExeFolder() + L"sortwell.exe").c_str(), exe.c_str(), FALSE));
        ASSERT_TRUE(test::WriteBytes(dir.Path(L"portable.mode"), ""));
        SetExeDirectoryOverrideForTests(dir.Path() + L"\\");
        ResetActionQueueForTesting();
        AppSettings settings;
        settings.checkUpdatesOnStartup = false;
        settings.telemetryEnabled = 0;
        settings.showQuickGuidePromptAtStartup = false;
        settings.runAllActiveRulesAtStartup = false;
        settings.monitorFilesystemRealtime = false;
        settings.closeBehavior = 2;
        settings.appMode = static_cast<int>(AppMode::Running);
        settings.actionDelaySeconds = 0;
        {
            std::lock_guard<std::mutex> lock(SettingsLock());
            GlobalSettings() = settings;
        }
        ASSERT_TRUE(SaveSettings());
        {
            std::lock_guard<std::mutex> lock(ModelLock());
            GetRuleStore() = RuleStore{};
        }
        ASSERT_TRUE(SaveRules());
    }

    void TearDown() override {
        if (process != nullptr) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
        ResetActionQueueForTesting();
        SetExeDirectoryOverrideForTests(L"");
    }

    bool Start() {
        std::wstring commandLine = L"\"" + exe + L"\" --minimized";
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            dir.Path().c_str(), &si, &pi))
            return false;
        CloseHandle(pi.hThread);
        process = pi.hProcess;
        return true;
    }

    void Kill() {
        TerminateProcess(process, 9);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
        process = nullptr;
    }

    // The paths the queue file and its journal hold, as the next start will read them.
    std::set<std::wstring> QueuedPaths() {
        std::string bytes;
        std::string journal;
        ReadFileBytes(GetQueueFilePath(), bytes);
        ReadFileBytes(GetQueueJournalPath(), journal);
        std::set<std::wstring> paths;
        for (const QueuedAction& a : ParseQueueFiles(bytes, journal, 1))
            paths.insert(a.path);
        return paths;
    }

    std::string SessionLogs() {
        std::string log;
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW(dir.Path(L"log\\*.log").c_str(), &fd);
        if (find == INVALID_HANDLE_VALUE)
            return log;
        do {
            log += test::ReadBytes(dir.Path(L"log\\") + fd.cFileName);
        } while (FindNextFileW(find, &fd));
        FindClose(find);
        return log;
    }
};

TEST_F(KilledDrain, NoKillLosesAQueuedMoveAndEveryFileArrivesOnce) {
    // A processor turn used to take up to 64 due actions and write their removal at once: after 5
    // kills during a 5,000-action drain 41 files were in the folder and in no queue, never to be
    // organized.
    const int kFolders = 3;
    const int kPerFolder = 400;
    const std::wstring out = dir.Path(L"out");
    std::vector<std::wstring> inFolders;
    for (int f = 0; f < kFolders; ++f) {
        inFolders.push_back(dir.Path(L"in" + std::to_wstring(f)));
        ASSERT_TRUE(test::MakeFolder(inFolders.back()));
        for (int i = 0; i < kPerFolder; ++i) {
            std::wstring path = inFolders.back() + L"\\file" + std::to_wstring(i) + L".txt";
            ASSERT_TRUE(test::WriteBytes(path, "content " + std::to_string(f * kPerFolder + i)));
            QueuedAction move;
            move.path = path;
            move.actionType = static_cast<std::int32_t>(ActionType::MoveOrRename);
            move.actionTarget = out + L"\\" + std::to_wstring(f) + L"\\";
            move.createDestination = true;
            move.createdMs = move.dueMs = CurrentQueueTimeMs();
            move.retriesLeft = 0;
            AppendQueuedAction(move);
        }
    }
    ASSERT_TRUE(SaveQueue());
    ResetActionQueueForTesting();
    const size_t total = static_cast<size_t>(kFolders * kPerFolder);
    auto moved = [&] {
        size_t n = 0;
        for (int f = 0; f < kFolders; ++f)
            n += FilesIn(out + L"\\" + std::to_wstring(f)).size();
        return n;
    };
    auto waiting = [&] {
        std::set<std::wstring> files;
        for (const std::wstring& folder : inFolders)
            for (const std::wstring& file : FilesIn(folder))
                files.insert(file);
        return files;
    };

    const size_t steps[] = {100, 200, 150, 250, 150};
    for (size_t step : steps) {
        size_t before = moved();
        ASSERT_TRUE(Start());
        for (int waited = 0; waited < 60000 && moved() < std::min(total, before + step); waited += 5)
            Sleep(5);
        Kill();
        // Every file not yet organized is still in the queue the next start reads.
        std::set<std::wstring> queued = QueuedPaths();
        size_t lost = 0;
        for (const std::wstring& file : waiting())
            lost += queued.count(file) == 0 ? 1 : 0;
        ASSERT_EQ(lost, 0u) << "files in no queue after a kill at " << moved() << " moved";
    }

    ASSERT_TRUE(Start());
    for (int waited = 0; waited < 90000 && moved() < total; waited += 50)
        Sleep(50);
    for (int waited = 0; waited < 10000 && !QueuedPaths().empty(); waited += 50)
        Sleep(50);
    Kill();
    EXPECT_EQ(moved(), total) << SessionLogs();
    EXPECT_TRUE(waiting().empty());
    EXPECT_TRUE(QueuedPaths().empty());
    EXPECT_EQ(SessionLogs().find("Action failed"), std::string::npos);
}

// The program's main window, once the process has created it; null when it did not within ms.
HWND MainWindowOf(HANDLE process, DWORD ms) {
    const DWORD pid = GetProcessId(process);
    for (DWORD waited = 0; waited < ms; waited += 50) {
        HWND found = nullptr;
        while ((found = FindWindowExW(nullptr, found, L"MyAppClass", nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            if (owner == pid)
                return found;
        }
        Sleep(50);
    }
    return nullptr;
}

// After five queued actions had run and the program was closed normally, "actions.queue" still
// listed four of them, cancelled only by "actions.queue.journal": a reader of the file alone, as of
// the format before the journal, saw actions that had long run. Every orderly end now writes the file
// whole and removes the journal; what still waits stays in the file.
TEST_F(KilledDrain, AnOrderlyEndLeavesExactlyTheWaitingActionsInTheQueueFileAndNoJournal) {
    struct Case {
        const char* name;
        std::function<void(HWND)> close;
        int waiting;  // actions due only in an hour, besides the five due now
    };
    const Case cases[] = {
        {"window closed", [](HWND main) { PostMessageW(main, WM_CLOSE, 0, 0); }, 0},
        {"File > Exit",
         [](HWND main) { PostMessageW(main, WM_COMMAND, MAKEWPARAM(ID_MENU_FILE_EXIT, 0), 0); }, 3},
        // What a logoff sends, and what the installer sends to close a running copy.
        {"logoff or installer's close",
         [](HWND main) {
             DWORD_PTR answer = 0;
             SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, 5000,
                                 &answer);
             SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, 30000,
                                 &answer);
         },
         3},
    };
    const std::wstring in = dir.Path(L"in");
    const std::wstring out = dir.Path(L"out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RemoveTree(in);
        test::RemoveTree(out);
        ASSERT_TRUE(test::MakeFolder(in));
        ResetActionQueueForTesting();
        std::set<std::wstring> later;
        const std::uint64_t now = CurrentQueueTimeMs();
        for (int i = 0; i < 5 + c.waiting; ++i) {
            std::wstring path = in + L"\\file" + std::to_wstring(i) + L".txt";
            ASSERT_TRUE(test::WriteBytes(path, "content " + std::to_string(i)));
            QueuedAction move;
            move.path = path;
            move.actionType = static_cast<std::int32_t>(ActionType::MoveOrRename);
            move.actionTarget = out + L"\\";
            move.createDestination = true;
            move.createdMs = move.dueMs = now;
            if (i >= 5) {
                move.dueMs = now + 3600 * 1000;
                later.insert(path);
            }
            AppendQueuedAction(move);
        }
        ASSERT_TRUE(SaveQueue());
        ResetActionQueueForTesting();

        ASSERT_TRUE(Start());
        HWND main = MainWindowOf(process, 30000);
        ASSERT_NE(main, nullptr);
        // The five due ones have run and their removals are on disk (in the journal, until now).
        for (int waited = 0; waited < 60000 && (FilesIn(out).size() < 5 || QueuedPaths() != later);
             waited += 50)
            Sleep(50);
        ASSERT_EQ(FilesIn(out).size(), 5u) << SessionLogs();
        ASSERT_EQ(QueuedPaths(), later);

        c.close(main);
        DWORD exited = WaitForSingleObject(process, 60000);
        DWORD code = 1;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        process = nullptr;
        ASSERT_EQ(exited, WAIT_OBJECT_0) << "the program did not end";
        EXPECT_EQ(code, 0u);

        EXPECT_FALSE(test::Exists(GetQueueJournalPath()));
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(GetQueueFilePath(), bytes));
        std::set<std::wstring> alone;
        for (const QueuedAction& a : ParseQueueFile(bytes, 1))
            alone.insert(a.path);
        EXPECT_EQ(alone, later);
    }
}

}  // namespace

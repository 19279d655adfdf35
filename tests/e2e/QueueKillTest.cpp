// Kills the real sortwell.exe (TerminateProcess, the crash case) again and again while it works off
// a backlog of real moves, and checks after every kill that no file was lost from the queue, and at
// the end that every file was organized exactly once.

#include <gtest/gtest.h>

#include <windows.h>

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

}  // namespace

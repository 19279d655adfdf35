// Kills the real sortwell.exe (TerminateProcess, the crash case) again and again while it records
// a backlog of real moves in its history, and checks after every kill that the history reads: at
// most its last line is cut, every record names a file that is where the record says, no file is
// recorded twice; and after the last start the file is whole again.

#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>
#include <set>
#include <string>

#include "actions/ActionHistory.h"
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
    // A null module handle asks for the path of the running test program itself.
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring p(path);
    // The trailing separator stays in the result, because SetUp appends the file name directly to
    // it.
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// A folder that does not exist counts as zero files. The test relies on that: it never creates
// "out" itself, so the first count runs before the folder is there.
size_t FilesIn(const std::wstring& folder) {
    size_t count = 0;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        // Skipping directories also drops the "." and ".." entries that the search returns.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++count;
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return count;
}

// Holds one running program at a time. Start overwrites the process handle without closing the old
// one, so each Start must be followed by Kill before the next; TearDown ends a process left over
// when an assertion stops the test early.
struct KilledHistory : ::testing::Test {
    test::TempFolder dir;
    std::wstring exe;
    HANDLE process = nullptr;

    void SetUp() override {
        exe = dir.Path(L"sortwell.exe");
        ASSERT_TRUE(CopyFileW((TestExeFolder() + L"sortwell.exe").c_str(), exe.c_str(), FALSE));
        ASSERT_TRUE(test::WriteBytes(dir.Path(L"portable.mode"), ""));
        // Has to come before the saves below, so that they write into the temporary folder the
        // copied program reads.
        SetExeDirectoryOverrideForTests(dir.Path() + L"\\");
        ResetActionQueueForTesting();
        AppSettings settings;
        settings.checkUpdatesOnStartup = false;
        // 0 is an answered No. The default of -1 means not asked yet and would bring up the
        // consent box.
        settings.telemetryEnabled = 0;
        settings.showQuickGuidePromptAtStartup = false;
        settings.runAllActiveRulesAtStartup = false;
        settings.monitorFilesystemRealtime = false;
        settings.closeBehavior = 2;
        settings.appMode = static_cast<int>(AppMode::Running);
        settings.actionDelaySeconds = 0;
        settings.historyDays = 90;
        {
            std::lock_guard<std::mutex> lock(SettingsLock());
            GlobalSettings() = settings;
        }
        ASSERT_TRUE(SaveSettings());
        {
            std::lock_guard<std::mutex> lock(ModelLock());
            // With no folders and no rules, the moves come only from the queue the test fills.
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
        // A named, writable string is needed, because CreateProcessW may modify the command line
        // buffer. The quotes keep a path with spaces in one piece.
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
        // TerminateProcess returns before the process is gone. Without the wait, the next Start
        // could meet the old instance and act as a second one.
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
        process = nullptr;
    }
};

TEST_F(KilledHistory, AKillCutsAtMostTheLastLineAndEveryRecordIsTrue) {
    const int kFiles = 600;
    const std::wstring out = dir.Path(L"out");
    ASSERT_TRUE(test::MakeFolder(dir.Path(L"in")));
    for (int i = 0; i < kFiles; ++i) {
        std::wstring path = dir.Path(L"in\\file" + std::to_wstring(i) + L".txt");
        ASSERT_TRUE(test::WriteBytes(path, "content " + std::to_string(i)));
        QueuedAction move;
        move.path = path;
        move.actionType = static_cast<std::int32_t>(ActionType::MoveOrRename);
        move.actionTarget = out + L"\\";
        move.createDestination = true;
        // Due at the moment of queuing, so the moves are already due when the program starts.
        move.createdMs = move.dueMs = CurrentQueueTimeMs();
        move.folderPath = dir.Path(L"in");
        move.ruleName = L"Texts";
        AppendQueuedAction(move);
    }
    ASSERT_TRUE(SaveQueue());
    ResetActionQueueForTesting();

    auto checkHistory = [&](bool afterKill) {
        const std::string bytes = test::ReadBytes(GetHistoryFilePath());
        HistoryReadStats stats;
        const std::vector<HistoryRecord> records = ParseHistoryFile(bytes, &stats);
        if (afterKill) {
            EXPECT_LE(stats.damagedLines, 1u);
            // A damaged line with a finished last line would mean damage further up, which a kill
            // during an append cannot explain.
            if (stats.damagedLines == 1)
                EXPECT_FALSE(stats.endsInLineEnd) << "only the line being written may be cut";
        } else {
            EXPECT_EQ(stats.damagedLines, 0u);
        }
        std::set<std::wstring> sources;
        for (const HistoryRecord& r : records) {
            EXPECT_TRUE(sources.insert(r.source).second) << "recorded twice";
            // Together with the next check this shows the move really happened: a record written
            // ahead of its move would fail here if the kill fell between the two.
            EXPECT_TRUE(test::Exists(r.destination)) << "the record names a file that is not there";
            EXPECT_FALSE(test::Exists(r.source));
            EXPECT_EQ(r.rule, L"Texts");
        }
        return records.size();
    };

    int kills = 0;
    // The steps add up to 420 of the 600 files, so the kills are meant to land while moves are
    // still waiting.
    for (size_t step : {60, 120, 90, 150}) {
        const size_t before = FilesIn(out);
        ASSERT_TRUE(Start());
        // The short 5 ms poll lets the kill fall in the middle of the work. The turn limit gives
        // up after about 60 seconds.
        for (int turn = 0; turn < 12000 && FilesIn(out) < before + step; ++turn)
            Sleep(5);
        Kill();
        ++kills;
        checkHistory(true);
    }
    ASSERT_TRUE(Start());
    for (int turn = 0; turn < 1800 && FilesIn(out) < size_t(kFiles); ++turn)
        Sleep(50);
    // All files must arrive despite the kills, so no queued move may get lost between runs.
    ASSERT_EQ(FilesIn(out), size_t(kFiles));
    Kill();
    // The last start compacted what the kills cut; each kill lost at most the record being written.
    ASSERT_TRUE(Start());
    for (int turn = 0; turn < 600; ++turn) {
        HistoryReadStats stats;
        ParseHistoryFile(test::ReadBytes(GetHistoryFilePath()), &stats);
        if (stats.damagedLines == 0 && stats.endsInLineEnd)
            break;
        Sleep(50);
    }
    // Ended before the final check, so the program cannot write to the history while it is read.
    Kill();
    const size_t recorded = checkHistory(false);
    EXPECT_GE(recorded, size_t(kFiles - kills));
    EXPECT_LE(recorded, size_t(kFiles));
}

}  // namespace

// Installers of earlier updates left in the temporary folder: which names are the program's own,
// and that only files no setup runs from are removed (before, every downloaded installer stayed).

#include <gtest/gtest.h>

#include <algorithm>

#include "net/EarlierInstallers.h"
#include "support/AppStateFixture.h"
#include "support/TestFiles.h"

namespace {

std::wstring ExeFolder() {
    wchar_t path[2048] = {};
    GetModuleFileNameW(nullptr, path, 2048);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

TEST(IsDownloadedInstallerName, TakesOnlyTheNamesTheDownloadMakes) {
    const wchar_t* ours[] = {
        L"SortwellSetup_1.0.exe", L"SortwellSetup_2.exe", L"SortwellSetup_1.2.3.4.exe",
        L"sortwellsetup_1.0.EXE", L"SortwellSetup_123456789.0.exe",
    };
    for (const wchar_t* name : ours)
        EXPECT_TRUE(IsDownloadedInstallerName(name)) << name;
    const wchar_t* others[] = {
        L"SortwellSetup_.exe",          L"SortwellSetup_1.0.exe.started.txt", L"SortwellSetup_1..0.exe",
        L"SortwellSetup_1.0..exe",      L"SortwellSetup_.1.exe",              L"SortwellSetup_1.2.3.4.5.exe",
        L"SortwellSetup_1234567890.exe", L"SortwellSetup_2.0beta.exe",        L"SortwellSetup_ 2.exe",
        L"SortwellSetup_+2.exe",        L"OtherSetup_1.0.exe",                L"SortwellSetup_1.0.msi",
        L"XSortwellSetup_1.0.exe",      L"SortwellSetup_1.0.exe ",
    };
    for (const wchar_t* name : others)
        EXPECT_FALSE(IsDownloadedInstallerName(name)) << name;
}

// A copy of the stand-in installer, started from its file and kept running until released.
struct RunningSetup {
    explicit RunningSetup(const std::wstring& path) : exe(path) {
        hold = exe + L".hold";
        if (!CopyFileW((ExeFolder() + L"net_installer_recorder.exe").c_str(), exe.c_str(), FALSE) ||
            !test::WriteBytes(hold, "hold"))
            return;
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started))
            return;
        CloseHandle(started.hThread);
        process = started.hProcess;
        // It has run when it has written down how it was started.
        for (int turn = 0; turn < 600 && !test::Exists(exe + L".started.txt"); ++turn)
            Sleep(50);
    }
    ~RunningSetup() {
        if (process != nullptr) {
            Release();
            CloseHandle(process);
        }
    }
    bool Running() const { return process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }
    // Lets it end and waits for that.
    bool Release() {
        DeleteFileW(hold.c_str());
        return process != nullptr && WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
    }

    std::wstring exe, hold;
    HANDLE process = nullptr;
};

bool Contains(const std::vector<std::wstring>& paths, const std::wstring& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

TEST(RemoveEarlierInstallers, RemovesTheProgramsOwnInstallersThatNoSetupRunsFrom) {
    test::AppStateFixture state;
    test::TempFolder temp;
    const std::wstring folder = temp.Path() + L"\\";
    const std::wstring idle = folder + L"SortwellSetup_1.0.exe";
    const std::wstring idleUpper = folder + L"SORTWELLSETUP_1.5.EXE";
    ASSERT_TRUE(test::WriteBytes(idle, "MZ earlier installer"));
    ASSERT_TRUE(test::WriteBytes(idleUpper, "MZ earlier installer"));
    const std::wstring others[] = {folder + L"SortwellSetup_2.0beta.exe", folder + L"OtherSetup_1.0.exe",
                                   folder + L"SortwellSetup_1.0.exe.partial"};
    for (const std::wstring& other : others)
        ASSERT_TRUE(test::WriteBytes(other, "not ours"));
    ASSERT_TRUE(test::MakeFolder(folder + L"SortwellSetup_3.0.exe"));
    RunningSetup running(folder + L"SortwellSetup_1.1.exe");
    ASSERT_TRUE(running.Running());

    EarlierInstallers first = RemoveEarlierInstallers(folder);
    EXPECT_TRUE(Contains(first.removed, idle));
    EXPECT_FALSE(test::Exists(idle));
    EXPECT_FALSE(test::Exists(idleUpper));
    EXPECT_EQ(first.removed.size(), 2u);
    // The setup still runs from its file: it stays for a later start.
    EXPECT_EQ(first.kept, std::vector<std::wstring>{running.exe});
    EXPECT_TRUE(test::Exists(running.exe));
    for (const std::wstring& other : others)
        EXPECT_TRUE(test::Exists(other)) << other;
    EXPECT_TRUE(test::Exists(folder + L"SortwellSetup_3.0.exe"));
    EXPECT_TRUE(test::Exists(running.exe + L".started.txt"));

    // Once the setup has ended, the next start removes it.
    ASSERT_TRUE(running.Release());
    EarlierInstallers second = RemoveEarlierInstallers(folder);
    EXPECT_EQ(second.removed, std::vector<std::wstring>{running.exe});
    EXPECT_TRUE(second.kept.empty());
    EXPECT_FALSE(test::Exists(running.exe));
}

}  // namespace

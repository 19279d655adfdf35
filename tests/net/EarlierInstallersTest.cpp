// Installers of earlier updates left in the temporary folder: which names are the program's own,
// and that only files no setup runs from are removed (before, every downloaded installer stayed).

#include <gtest/gtest.h>

#include <algorithm>

#include "net/EarlierInstallers.h"
#include "support/AppStateFixture.h"
#include "support/RunningSetup.h"
#include "support/TestFiles.h"

namespace {

// These tests fix which files in the temporary folder count as the program's own downloaded
// installers and which of those may be deleted. The first test checks the name rule alone, with
// accepted names and near misses. The second fills a folder with idle installers, foreign files
// and one setup that is really running, then calls RemoveEarlierInstallers twice: while the setup
// runs and after it has ended. It compares the returned lists with what is left on disk.
TEST(IsDownloadedInstallerName, TakesOnlyTheNamesTheDownloadMakes) {
    const wchar_t* ours[] = {
        L"SortwellSetup_1.0.exe", L"SortwellSetup_2.exe",           L"SortwellSetup_1.2.3.4.exe",
        L"sortwellsetup_1.0.EXE", L"SortwellSetup_123456789.0.exe",
    };
    for (const wchar_t* name : ours)
        EXPECT_TRUE(IsDownloadedInstallerName(name)) << name;
    // Most entries break a single rule: 1.2.3.4.5 has five parts where four are accepted, and
    // 1234567890 has ten digits where the nine of 123456789 pass. The last one ends in a blank, so
    // the name must match to its very end.
    const wchar_t* others[] = {
        L"SortwellSetup_.exe",           L"SortwellSetup_1.0.exe.started.txt",
        L"SortwellSetup_1..0.exe",       L"SortwellSetup_1.0..exe",
        L"SortwellSetup_.1.exe",         L"SortwellSetup_1.2.3.4.5.exe",
        L"SortwellSetup_1234567890.exe", L"SortwellSetup_2.0beta.exe",
        L"SortwellSetup_ 2.exe",         L"SortwellSetup_+2.exe",
        L"OtherSetup_1.0.exe",           L"SortwellSetup_1.0.msi",
        L"XSortwellSetup_1.0.exe",       L"SortwellSetup_1.0.exe ",
    };
    for (const wchar_t* name : others)
        EXPECT_FALSE(IsDownloadedInstallerName(name)) << name;
}

bool Contains(const std::vector<std::wstring>& paths, const std::wstring& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

TEST(RemoveEarlierInstallers, RemovesTheProgramsOwnInstallersThatNoSetupRunsFrom) {
    test::AppStateFixture state;
    test::TempFolder temp;
    const std::wstring folder = temp.Path() + L"\\";
    const std::wstring idle = folder + L"SortwellSetup_1.0.exe";
    // Upper case throughout, so the removal has to match names without regard to case, as the name
    // check does.
    const std::wstring idleUpper = folder + L"SORTWELLSETUP_1.5.EXE";
    ASSERT_TRUE(test::WriteBytes(idle, "MZ earlier installer"));
    ASSERT_TRUE(test::WriteBytes(idleUpper, "MZ earlier installer"));
    const std::wstring others[] = {folder + L"SortwellSetup_2.0beta.exe", folder + L"OtherSetup_1.0.exe",
                                   folder + L"SortwellSetup_1.0.exe.partial"};
    for (const std::wstring& other : others)
        ASSERT_TRUE(test::WriteBytes(other, "not ours"));
    // A folder whose name fits the rule exactly: the name alone must not be enough for removal.
    ASSERT_TRUE(test::MakeFolder(folder + L"SortwellSetup_3.0.exe"));
    test::RunningSetup running(folder + L"SortwellSetup_1.1.exe");
    ASSERT_TRUE(running.Running());

    EarlierInstallers first = RemoveEarlierInstallers(folder);
    EXPECT_TRUE(Contains(first.removed, idle));
    EXPECT_FALSE(test::Exists(idle));
    EXPECT_FALSE(test::Exists(idleUpper));
    // Together with the two checks on disk, the count proves that nothing beyond the two idle
    // installers was reported, without fixing their order.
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

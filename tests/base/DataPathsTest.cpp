/*
 * Checks where the program looks for its own files: the folder of the running exe, the data folder
 * in portable and installed mode, resource images and the quick guide. The fixture points the path
 * functions at a temporary program folder through process-wide overrides, and single tests add a
 * second override for the per-user folder. The portable answer is remembered, so a test first
 * writes the marker, then sets the exe override to have the folder looked at afresh, and then asks
 * for paths. Expected results are built from the same temporary folder, so they are absolute paths
 * that can be compared as plain strings.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "base/DataPaths.h"
#include "support/TestFiles.h"

namespace {

// Reads the exe path straight from Windows, independent of the code under test, so the two can be
// compared.
std::wstring OwnModulePath() {
    // Windows paths reach at most 32767 characters, so this size also leaves room for the
    // terminator and no growing loop is needed here.
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), (DWORD)buffer.size());
    // The returned length excludes the terminator. A failed call returns 0 and gives an empty
    // string.
    return std::wstring(buffer.data(), length);
}

bool IsFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // The error value has every bit set, so without the first comparison a missing path would pass
    // the directory test.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A temporary folder that stands in for the program folder; the overrides are undone afterwards.
class DataPaths : public ::testing::Test {
  protected:
    // The folder name ends with a separator, the same shape GetExeDirectory returns, so tests
    // append file names to exeFolder directly.
    void SetUp() override {
        exeFolder = dir.Path(L"app") + L"\\";
        ASSERT_TRUE(test::MakeFolder(exeFolder));
        SetExeDirectoryOverrideForTests(exeFolder);
    }
    // The overrides belong to the process, not to the fixture object; left in place they would
    // send later tests to this test's folder.
    void TearDown() override {
        SetLocalAppDataOverrideForTests(L"");
        SetExeDirectoryOverrideForTests(L"");
    }
    test::TempFolder dir;
    std::wstring exeFolder;
};

}  // namespace

TEST(ExeDirectory, IsTheFolderOfTheRunningExeWithItsSeparator) {
    std::wstring module = OwnModulePath();
    std::wstring folder = GetExeDirectory();
    // Has to stop the test on failure, because back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.back() == L'\\' || folder.back() == L'/');
    // The folder must be a literal prefix of the module path, and what remains must be a bare file
    // name. With C:\t\x.exe the folder is the first five characters, C:\t\, and the rest, x.exe,
    // holds no separator.
    EXPECT_EQ(module.compare(0, folder.size(), folder), 0);
    EXPECT_EQ(module.substr(folder.size()).find_first_of(L"\\/"), std::wstring::npos);
    EXPECT_TRUE(test::Exists(module));
}

TEST(ExeDirectory, ProgramPathLongerThanTheFirstBufferIsReadWhole) {
    // Wine cannot start a program from a path longer than MAX_PATH, so the growing read is driven
    // by a stand-in that answers like GetModuleFileNameW: a path that does not fit is cut to the
    // buffer size minus one, and the buffer size is returned.
    const size_t lengths[] = {1, 10, 509, 510, 511, 512, 513, 1023, 1024, 1025, 4000, 40000};
    for (size_t length : lengths) {
        std::wstring path(length, L'p');
        // Separators at indexes 0, 7, 14 and so on break up the run of equal letters, so text
        // shifted by a few characters does not compare equal.
        for (size_t i = 0; i < length; i += 7)
            path[i] = L'\\';
        int calls = 0;
        std::wstring read = ReadPathWithGrowingBuffer(
            [&](wchar_t* buffer, DWORD size) -> DWORD {
                ++calls;
                // Keeps one slot for the terminator, which requires size to be at least 1. For
                // size 512 a path of 511 is copied whole and 511 is returned; a path of 512 is cut
                // to 511 and the answer is 512, the sign that it did not fit.
                size_t copied = std::min<size_t>(path.size(), size - 1);
                std::copy(path.begin(), path.begin() + copied, buffer);
                buffer[copied] = 0;
                return copied < path.size() ? size : (DWORD)copied;
            },
            512);
        EXPECT_EQ(read, path) << "length " << length;
        // Bounds the growth. Doubling from 512 reaches 65536 with the eighth buffer, enough for
        // the longest case of 40000, while growing by a fixed 512 would need far more calls.
        EXPECT_LE(calls, 8) << "length " << length;
    }
    // A result of 0 means failure, not a short buffer: the read has to end with an empty path
    // instead of growing on.
    EXPECT_EQ(ReadPathWithGrowingBuffer([](wchar_t*, DWORD) -> DWORD { return 0; }, 512), L"");
}

TEST_F(DataPaths, PortableMarkerMustBeAFile) {
    struct MarkerCase {
        const char* what;
        int marker;  // 0 none, 1 empty file, 2 file with content, 3 folder
        bool portable;
    };
    const MarkerCase cases[] = {
        {"no marker", 0, false},
        {"empty file", 1, true},
        {"file with content", 2, true},
        {"folder of that name", 3, false},
    };
    for (const MarkerCase& c : cases) {
        // A new program folder for each case, so a marker from the case before cannot leak into
        // the next one.
        test::TempFolder program;
        std::wstring folder = program.root + L"\\";
        if (c.marker == 1) {
            ASSERT_TRUE(test::WriteBytes(folder + L"portable.mode", ""));
        }
        if (c.marker == 2) {
            ASSERT_TRUE(test::WriteBytes(folder + L"portable.mode", "anything at all"));
        }
        if (c.marker == 3) {
            ASSERT_TRUE(test::MakeFolder(folder + L"portable.mode"));
        }
        // Set after the marker is in place, since setting the override is what drops the answer
        // remembered from the previous case.
        SetExeDirectoryOverrideForTests(folder);
        SetLocalAppDataOverrideForTests(dir.Path(L"appdata"));
        // The per-user folder must exist before the data folder is requested, because just the
        // last level below it gets created. Without it the installed cases would fall back to the
        // program folder.
        ASSERT_TRUE(test::MakeFolder(dir.Path(L"appdata")));
        EXPECT_EQ(IsPortableMode(), c.portable) << c.what;
        // For the marker that is a folder, portable is false, so the data folder is the one under
        // appdata although the name portable.mode exists beside the exe.
        std::wstring expected = c.portable ? folder : dir.Path(L"appdata\\Sortwell\\");
        EXPECT_EQ(GetDataDirectory(), expected) << c.what;
        EXPECT_EQ(GetRulesFilePath(), expected + L"rules.rlz") << c.what;
    }
}

TEST_F(DataPaths, PortableAnswerIsKeptForTheProcess) {
    // This first question fixes the answer; the marker written next must not change it.
    EXPECT_FALSE(IsPortableMode());
    ASSERT_TRUE(test::WriteBytes(exeFolder + L"portable.mode", ""));
    EXPECT_FALSE(IsPortableMode()) << "a marker created while running takes effect at the next start";
    SetExeDirectoryOverrideForTests(exeFolder);  // stands for the next start
    EXPECT_TRUE(IsPortableMode());
    // The remembered answer holds in the other direction too: removing the marker does not move
    // the data folder while the program runs.
    ASSERT_TRUE(DeleteFileW((exeFolder + L"portable.mode").c_str()));
    EXPECT_TRUE(IsPortableMode());
    EXPECT_EQ(GetDataDirectory(), exeFolder);
}

TEST_F(DataPaths, StateFilesLiveInTheDataFolder) {
    ASSERT_TRUE(test::WriteBytes(exeFolder + L"portable.mode", ""));
    // Repeats the fixture's call now that the marker exists, so the answer cannot stem from the
    // time before it.
    SetExeDirectoryOverrideForTests(exeFolder);
    EXPECT_EQ(GetDataDirectory(), exeFolder);
    EXPECT_EQ(GetRulesFilePath(), exeFolder + L"rules.rlz");
    EXPECT_EQ(GetSettingsFilePath(), exeFolder + L"settings.ini");
    EXPECT_EQ(GetUiStateFilePath(), exeFolder + L"ui-state.bin");
    EXPECT_EQ(GetLogDirectory(), exeFolder + L"log\\");
    EXPECT_FALSE(test::Exists(exeFolder + L"log")) << "the session log creates its folder itself";
}

// Runs without a per-user override, so it works on the real local application data of the account
// and the data folder is left there afterwards.
TEST_F(DataPaths, InstalledDataFolderIsSortwellUnderLocalAppData) {
    // SHGetFolderPathW takes no buffer size and expects room for MAX_PATH characters.
    wchar_t appData[MAX_PATH] = {};
    ASSERT_TRUE(
        SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)));
    std::wstring expected = std::wstring(appData) + L"\\Sortwell\\";
    EXPECT_FALSE(IsPortableMode());
    EXPECT_EQ(GetDataDirectory(), expected);
    EXPECT_TRUE(IsFolder(expected));
    EXPECT_EQ(GetSettingsFilePath(), expected + L"settings.ini");
    // Nothing is written into the program folder outside portable mode.
    EXPECT_TRUE(test::Exists(exeFolder));
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((exeFolder + L"*").c_str(), &found);
    int entries = 0;
    // A failed search would leave the count at 0 and look like an empty folder; the existence
    // check above rules out a missing folder as the reason.
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Adds 1 for a real entry and 0 for the two dot entries that a search for * also
            // returns.
            entries += name != L"." && name != L"..";
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    EXPECT_EQ(entries, 0);
}

TEST_F(DataPaths, DeletedDataFolderIsCreatedAgainByTheNextRequest) {
    std::wstring appData = dir.Path(L"appdata");
    ASSERT_TRUE(test::MakeFolder(appData));
    SetLocalAppDataOverrideForTests(appData);
    std::wstring rules = GetRulesFilePath();
    EXPECT_EQ(rules, appData + L"\\Sortwell\\rules.rlz");
    ASSERT_TRUE(test::WriteBytes(rules, "x"));
    // Removes the folder behind the program's back. The second request must return the same path
    // and also make the folder again, so a remembered path alone is not enough.
    test::RemoveTree(appData + L"\\Sortwell");
    ASSERT_FALSE(test::Exists(appData + L"\\Sortwell"));
    EXPECT_EQ(GetRulesFilePath(), rules);
    EXPECT_TRUE(IsFolder(appData + L"\\Sortwell"));
}

TEST_F(DataPaths, DataFolderThatCannotBeCreatedFallsBackToTheProgramFolder) {
    // The per-user folder is missing, so its "Sortwell" child cannot be made (no intermediate folders).
    SetLocalAppDataOverrideForTests(dir.Path(L"gone\\deeper"));
    EXPECT_EQ(GetDataDirectory(), exeFolder);
    // The failed attempt must not leave part of the missing chain behind.
    EXPECT_FALSE(test::Exists(dir.Path(L"gone")));
}

TEST_F(DataPaths, FileNamedLikeTheDataFolderFallsBackToTheProgramFolder) {
    // "Already exists" from a file must not make a file the place every state file is saved into.
    std::wstring appData = dir.Path(L"appdata");
    // No MakeFolder comes first, so the helper has to create the parent folder appdata itself.
    ASSERT_TRUE(test::WriteBytes(appData + L"\\Sortwell", "not a folder"));
    SetLocalAppDataOverrideForTests(appData);
    EXPECT_EQ(GetDataDirectory(), exeFolder);
}

TEST_F(DataPaths, ResourceLookupTriesCandidatesInOrder) {
    // The program folder sits two levels below the root, like a build output folder.
    std::wstring root = dir.Path(L"tree");
    std::wstring bin = root + L"\\out\\bin\\";
    SetExeDirectoryOverrideForTests(bin);
    // The current folder is searched too, so the name has to be one that does not exist there.
    const std::wstring name = L"sw-test-a.png";
    struct ResourceCase {
        const char* what;
        std::vector<std::wstring> files;  // relative to root
        std::wstring request;
        std::wstring expected;  // relative to root, empty: not found
    };
    // The order these cases pin down: the request as given beside the exe, one level up and two
    // levels up, then the same places with the leading src removed. In the case with both forms,
    // out\bin\src and out\src have no match, root\src has one, and it beats the stripped file
    // right beside the exe.
    const ResourceCase cases[] = {
        {"only the stripped form beside the exe",
         {L"out\\bin\\images\\" + name},
         L"src\\images\\" + name,
         L"out\\bin\\images\\" + name},
        {"the request beside the exe wins over the stripped form",
         {L"out\\bin\\images\\" + name, L"out\\bin\\src\\images\\" + name},
         L"src\\images\\" + name,
         L"out\\bin\\src\\images\\" + name},
        {"one level up",
         {L"out\\src\\images\\" + name},
         L"src\\images\\" + name,
         L"out\\src\\images\\" + name},
        {"two levels up", {L"src\\images\\" + name}, L"src\\images\\" + name, L"src\\images\\" + name},
        {"every form of the request before any stripped form",
         {L"out\\bin\\images\\" + name, L"src\\images\\" + name},
         L"src\\images\\" + name,
         L"src\\images\\" + name},
        {"stripped form one level up",
         {L"out\\images\\" + name},
         L"src\\images\\" + name,
         L"out\\images\\" + name},
        {"forward slash prefix is stripped too",
         {L"out\\bin\\images\\" + name},
         L"src/images/" + name,
         L"out\\bin\\images\\" + name},
        {"the prefix is case-sensitive", {L"out\\bin\\images\\" + name}, L"Src\\images\\" + name, L""},
        {"a folder is not a resource", {}, L"src\\images\\" + name, L""},
        {"nothing there", {}, L"src\\images\\" + name, L""},
        {"a request without the prefix",
         {L"out\\bin\\docs\\" + name},
         L"docs\\" + name,
         L"out\\bin\\docs\\" + name},
    };
    for (const ResourceCase& c : cases) {
        // Clears the files of the previous case; a leftover candidate could win the next lookup.
        test::RemoveTree(root);
        ASSERT_TRUE(test::MakeFolder(bin));
        for (const std::wstring& file : c.files)
            ASSERT_TRUE(test::WriteBytes(root + L"\\" + file, "png")) << c.what;
        // Selected by its label, so the text here and in the table must stay identical. If they
        // differ, the folder is not made and the case merely repeats "nothing there".
        if (std::string(c.what) == "a folder is not a resource") {
            ASSERT_TRUE(test::MakeFolder(bin + L"images\\" + name));
        }
        std::wstring expected = c.expected.empty() ? L"" : root + L"\\" + c.expected;
        // The request with forward slashes expects backslashes back, so the answer is compared in
        // normalized form.
        EXPECT_EQ(FindResourceFile(c.request), expected) << c.what;
    }
}

TEST_F(DataPaths, ResourceLookupTriesTheCurrentFolderFirst) {
    std::wstring cwd = dir.Path(L"cwd");
    ASSERT_TRUE(test::WriteBytes(cwd + L"\\images\\sw-test-b.png", "png"));
    // This file matches the request unstripped, yet the stripped match in the current folder wins:
    // both forms are tried there before the program folder.
    ASSERT_TRUE(test::WriteBytes(exeFolder + L"src\\images\\sw-test-b.png", "png"));
    wchar_t previous[4096] = {};
    GetCurrentDirectoryW(4096, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(cwd.c_str()));
    std::wstring found = FindResourceFile(L"src\\images\\sw-test-b.png");
    // The current folder is shared by the whole process, and Windows does not delete a folder
    // while it is current, so it is put back right after the lookup.
    SetCurrentDirectoryW(previous);
    // Relative candidates come first and the answer is absolute.
    EXPECT_EQ(found, cwd + L"\\images\\sw-test-b.png");
}

TEST_F(DataPaths, QuickGuidePrefersTheLanguageThenEnglish) {
    struct GuideCase {
        const char* what;
        std::vector<std::wstring> files;  // relative to the program folder
        std::wstring code;
        std::wstring expected;
    };
    const GuideCase cases[] = {
        {"only English", {L"docs\\quick-guide-en.pdf"}, L"de", L"docs\\quick-guide-en.pdf"},
        {"both",
         {L"docs\\quick-guide-en.pdf", L"docs\\quick-guide-de.pdf"},
         L"de",
         L"docs\\quick-guide-de.pdf"},
        {"only the language", {L"docs\\quick-guide-de.pdf"}, L"de", L"docs\\quick-guide-de.pdf"},
        {"neither", {}, L"de", L""},
        {"English asked", {L"docs\\quick-guide-en.pdf"}, L"en", L"docs\\quick-guide-en.pdf"},
        {"a folder named like the guide",
         {L"docs\\quick-guide-de.pdf\\x", L"docs\\quick-guide-en.pdf"},
         L"de",
         L"docs\\quick-guide-en.pdf"},
    };
    for (const GuideCase& c : cases) {
        // Drops the guides of the previous case. Otherwise the German file from "both" would
        // satisfy cases that expect English or nothing.
        test::RemoveTree(exeFolder + L"docs");
        for (const std::wstring& file : c.files)
            ASSERT_TRUE(test::WriteBytes(exeFolder + file, "%PDF")) << c.what;
        std::wstring expected = c.expected.empty() ? L"" : exeFolder + c.expected;
        EXPECT_EQ(GetQuickGuidePathFor(c.code), expected) << c.what;
    }
}

TEST_F(DataPaths, QuickGuideOfTheActiveLanguage) {
    // No language has been loaded, so English is active.
    ASSERT_TRUE(test::WriteBytes(exeFolder + L"docs\\quick-guide-en.pdf", "%PDF"));
    // Depends on the process-wide active language, so a test that switches language in the same
    // process has to switch back to English.
    EXPECT_EQ(GetQuickGuidePath(), exeFolder + L"docs\\quick-guide-en.pdf");
}

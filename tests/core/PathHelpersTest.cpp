/*
 * Pins down, by literal expected strings, how the path helpers rewrite, classify, split and probe
 * Windows paths. Most tests hand text in and compare the text that comes back, so they need no
 * files. The exceptions are the tests that resolve against the process's current directory, which
 * CurrentDirectory supplies at run time, and the existence test, which works in a temporary
 * folder. The tests share no state and can run in any order.
 */
#include "core/PathHelpers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

// Ends in exactly one backslash, so a test can append a relative path directly. A drive root such
// as "C:\" already ends in one and gets no second. The zeroed buffer reads as an empty string if
// the call writes nothing.
std::wstring CurrentDirectory() {
    wchar_t buffer[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, buffer);
    std::wstring dir = buffer;
    if (!dir.empty() && dir.back() != L'\\') {
        dir += L'\\';
    }
    return dir;
}

// Wine has no 260-character limit, so a missing prefix cannot be caught by a file operation
// failing: the form itself is checked. Full paths get the prefix at every length (without it the
// system strips trailing dots and blanks from names); other paths only from 260 characters on.
TEST(PathHelpersToLongPath, FullPathsAlwaysOtherPathsFromTwoHundredSixtyCharacters) {
    std::wstring base = L"C:\\";
    // The three characters of "C:\" plus 256 letters make 259, one below the limit; the next line
    // makes 260.
    std::wstring of259 = base + std::wstring(259 - base.size(), L'a');
    std::wstring of260 = base + std::wstring(260 - base.size(), L'a');
    ASSERT_EQ(259u, of259.size());
    EXPECT_EQ(L"\\\\?\\" + of259, ToLongPath(of259));
    EXPECT_EQ(L"\\\\?\\" + of260, ToLongPath(of260));
    // An empty path stays empty instead of becoming a bare prefix.
    EXPECT_EQ(L"", ToLongPath(L""));
    EXPECT_EQ(L"\\\\?\\C:\\short\\path", ToLongPath(L"C:/short/path"));
    EXPECT_EQ(L"\\\\?\\C:\\", ToLongPath(L"C:\\"));
    // One character below the point where relative paths start to get the prefix; the
    // 270-character test further down covers the other side.
    std::wstring relative259(259, L'r');
    EXPECT_EQ(relative259, ToLongPath(relative259)) << "a short relative path is left to the system";
    // Without a separator after the colon the path depends on the drive's current directory, so it
    // does not count as a full path.
    EXPECT_EQ(L"C:drive-relative", ToLongPath(L"C:drive-relative"));
    // A device path also starts with two backslashes, but it must not be taken for a network
    // server named ".".
    EXPECT_EQ(L"\\\\.\\pipe\\x", ToLongPath(L"\\\\.\\pipe\\x"));
}

// The prefix also switches off the resolution of "." and ".." parts and of doubled separators, so
// they are resolved by their text first (a prefixed "..\\" would be taken as a name on Windows).
TEST(PathHelpersToLongPath, TurnsSlashesIntoBackslashesAndResolvesDotParts) {
    std::wstring tail(260, L'x');
    // The "." part vanishes and ".." cancels "b", which leaves "C:\a\" before the tail.
    std::wstring path = L"C:/a/./b/../" + tail;
    EXPECT_EQ(L"\\\\?\\C:\\a\\" + tail, ToLongPath(path));
    // ".." cannot climb above the drive root, so both are dropped, and the doubled separator at
    // the end shrinks to one.
    EXPECT_EQ(L"\\\\?\\C:\\x\\", ToLongPath(L"C:\\..\\..\\x\\\\"));
}

TEST(PathHelpersToLongPath, NetworkPathGetsUncPrefix) {
    std::wstring rest(250, L'r');
    // In the prefixed form "\\?\UNC\" takes the place of the two leading backslashes; merely
    // putting "\\?\" in front would name something else.
    std::wstring path = L"\\\\server\\share\\" + rest + L"/x/y";
    EXPECT_EQ(L"\\\\?\\UNC\\server\\share\\" + rest + L"\\x\\y", ToLongPath(path));
    std::wstring slashed = L"//server/share/" + rest;
    EXPECT_EQ(L"\\\\?\\UNC\\server\\share\\" + rest, ToLongPath(slashed));
}

TEST(PathHelpersToLongPath, AlreadyPrefixedIsNotPrefixedTwice) {
    std::wstring path = L"\\\\?\\C:\\" + std::wstring(300, L'p');
    EXPECT_EQ(path, ToLongPath(path));
    std::wstring unc = L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'p');
    EXPECT_EQ(unc, ToLongPath(unc));
}

TEST(PathHelpersToLongPath, LongRelativePathAlsoGetsThePrefix) {
    std::wstring relative(270, L'r');
    // The prefix goes straight before the text; the current directory is not inserted.
    EXPECT_EQ(L"\\\\?\\" + relative, ToLongPath(relative));
}

TEST(PathHelpersGetFullPath, NormalisesDotsSlashesAndRelativePaths) {
    EXPECT_EQ(L"", GetFullPath(L""));
    EXPECT_EQ(L"D:\\Archive\\", GetFullPath(L"D:\\Inbox\\..\\Archive\\")) << "trailing separator stays";
    EXPECT_EQ(L"D:\\a\\b\\c.txt", GetFullPath(L"D:/a/./b/c.txt"));
    EXPECT_EQ(CurrentDirectory() + L"sub\\x.txt", GetFullPath(L"sub/x.txt"));
}

TEST(PathHelpersIsAbsolutePath, TableOfForms) {
    struct Case {
        const wchar_t* path;
        bool absolute;
    };
    // A drive path needs a letter, a colon and a separator. "C:file" and "\folder" still depend on
    // current state, so they are not absolute. Blanks around the path are ignored, and a network
    // path needs a name right after exactly two separators.
    const Case cases[] = {
        {L"C:\\x", true},          {L"d:/x", true},
        {L" C:\\x ", true},        {L"\\\\server\\share", true},
        {L"//server/share", true}, {L"C:", false},
        {L"C:\\", true},           {L"C:file", false},
        {L"\\folder", false},      {L"folder\\file", false},
        {L"\\\\\\x", false},       {L"", false},
        {L"1:\\x", false},         {L"\t\r\nC:/x\n", true},
        {L"..\\x", false},         {L"\\\\", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.absolute, IsAbsolutePath(c.path))
            << "path: [" << testing::PrintToString(std::wstring(c.path)) << "]";
    }
}

TEST(PathHelpersResolvePath, RelativeAgainstBaseAbsoluteUnchanged) {
    struct Case {
        const wchar_t* path;
        const wchar_t* base;
        const wchar_t* expected;
    };
    // The base gives the same result with or without its trailing separator. An absolute path
    // ignores the base but is still normalised, and an empty path stays empty instead of turning
    // into the base.
    const Case cases[] = {
        {L"..\\Archive\\", L"D:\\Inbox", L"D:\\Archive\\"},
        {L"sub/x.txt", L"D:\\Inbox", L"D:\\Inbox\\sub\\x.txt"},
        {L"sub/x.txt", L"D:\\Inbox\\", L"D:\\Inbox\\sub\\x.txt"},
        {L".", L"D:\\Inbox", L"D:\\Inbox"},
        {L"E:\\Other\\y.txt", L"D:\\Inbox", L"E:\\Other\\y.txt"},
        {L"E:/Other/./z/", L"D:\\Inbox", L"E:\\Other\\z\\"},
        {L"", L"D:\\Inbox", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ResolvePath(c.path, c.base)) << testing::PrintToString(std::wstring(c.path));
    }
}

TEST(PathHelpersResolvePath, EmptyBaseResolvesAgainstCurrentDirectory) {
    EXPECT_EQ(CurrentDirectory() + L"sub\\x.txt", ResolvePath(L"sub\\x.txt", L""));
}

TEST(PathHelpersJoinAndSplit, TableOfForms) {
    // A backslash is added only when the folder does not already end in either kind of separator.
    // An empty folder adds none, while an empty name still leaves one at the end.
    EXPECT_EQ(L"D:\\a/b", JoinPath(L"D:\\a/", L"b"));
    EXPECT_EQ(L"D:\\a\\b", JoinPath(L"D:\\a\\", L"b"));
    EXPECT_EQ(L"D:\\a\\b", JoinPath(L"D:\\a", L"b"));
    EXPECT_EQ(L"b", JoinPath(L"", L"b"));
    EXPECT_EQ(L"D:\\a\\", JoinPath(L"D:\\a", L""));

    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
    };
    // The cut is at the last separator of either kind, and that separator belongs to neither part:
    // "\x" gives an empty folder, "D:\a\" an empty name.
    const Case cases[] = {
        {L"file.txt", L"", L"file.txt"},
        {L"D:\\a\\", L"D:\\a", L""},
        {L"D:\\a\\b.txt", L"D:\\a", L"b.txt"},
        {L"D:/a/b.txt", L"D:/a", L"b.txt"},
        {L"D:\\a/b\\c", L"D:\\a/b", L"c"},
        {L"\\x", L"", L"x"},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        PathParts parts = SplitPath(c.path);
        EXPECT_EQ(c.folder, parts.folder) << testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(c.name, parts.name) << testing::PrintToString(std::wstring(c.path));
    }
    EXPECT_EQ(std::wstring::npos, FindLastSeparator(L"name"));
    EXPECT_EQ(5u, FindLastSeparator(L"a\\b/c/d"));
}

TEST(PathHelpersTrimWhitespace, RemovesBlanksTabsAndLineEndsAtBothEnds) {
    EXPECT_EQ(L"a b", TrimWhitespace(L" \t\r\na b\n\r\t "));
    EXPECT_EQ(L"", TrimWhitespace(L" \t \r\n"));
    EXPECT_EQ(L"", TrimWhitespace(L""));
    EXPECT_EQ(L"x", TrimWhitespace(L"x"));
    // A no-break space is white space to Unicode-aware classification, so trimming must compare
    // with the four characters themselves.
    EXPECT_EQ(L"\u00a0x\u00a0", TrimWhitespace(L"\u00a0x\u00a0")) << "only the four blanks are trimmed";
}

TEST(PathHelpersPathExists, FilesFoldersAndLongPaths) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"f.txt"), "x"));
    EXPECT_TRUE(PathExists(temp.Path(L"f.txt")));
    EXPECT_TRUE(PathExists(temp.root));
    EXPECT_FALSE(PathExists(temp.Path(L"missing.txt")));
    // An empty path does not stand for the current directory.
    EXPECT_FALSE(PathExists(L""));

    std::wstring deep = test::DeepFolderPath(temp.root, 300);
    ASSERT_TRUE(test::WriteBytes(deep + L"\\long.txt", "y"));
    EXPECT_TRUE(PathExists(deep + L"\\long.txt"));
    EXPECT_TRUE(PathExists(deep));
}

}  // namespace

namespace {

// Stripping "C:\" down to "C:" would change its meaning to the current directory of that drive, so
// one separator has to stay. A lone "\" is kept for the same reason: it is a root.
TEST(PathHelpersWithoutTrailingSeparators, KeepsTheDriveRoot) {
    EXPECT_EQ(L"C:\\", WithoutTrailingSeparators(L"C:\\"));
    EXPECT_EQ(L"C:\\", WithoutTrailingSeparators(L"C:\\\\/"));
    EXPECT_EQ(L"D:\\a", WithoutTrailingSeparators(L"D:\\a\\/"));
    EXPECT_EQ(L"D:\\a.txt", WithoutTrailingSeparators(L"D:\\a.txt"));
    EXPECT_EQ(L"\\", WithoutTrailingSeparators(L"\\"));
    EXPECT_EQ(L"", WithoutTrailingSeparators(L""));
}

}  // namespace

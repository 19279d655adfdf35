/*
 * Exercises the atomic file write, the byte reader, the single-byte and escape conversions and the
 * line splitter against real files in a fresh temporary folder per test. The write tests compare
 * the content and mostly also the whole folder listing, so a temporary sibling left behind fails
 * them just as wrong bytes do. The conversion tests build on each other: wide text is escaped
 * first, then stored one byte per character, and reading reverses both steps in the opposite
 * order.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "core/TextFile.h"
#include "support/TestFiles.h"

namespace {

// Names in a folder, without "." and "..", sorted.
std::vector<std::wstring> FolderNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that cannot be listed gives an empty result, which still fails the callers because
    // each expects at least one name.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::string AllBytes() {
    std::string bytes;
    // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        bytes += (char)i;
    return bytes;
}

}  // namespace

TEST(WriteFileAtomically, CreatesAndReplacesFilesWithExactBytes) {
    test::TempFolder dir;
    std::wstring path = dir.Path(L"state.txt");
    std::wstring error;
    ASSERT_TRUE(WriteFileAtomically(path, AllBytes(), &error)) << testing::PrintToString(error);
    EXPECT_EQ(test::ReadBytes(path), AllBytes());
    // Going from 256 bytes to 5 and then to 0 shows that no tail of the longer old content
    // survives a replace.
    ASSERT_TRUE(WriteFileAtomically(path, "short"));
    EXPECT_EQ(test::ReadBytes(path), "short");
    ASSERT_TRUE(WriteFileAtomically(path, ""));
    EXPECT_TRUE(test::Exists(path));
    EXPECT_EQ(test::ReadBytes(path), "");
    EXPECT_EQ(FolderNames(dir.root), (std::vector<std::wstring>{L"state.txt"}));
}

TEST(WriteFileAtomically, WritesContentLargerThanOneWriteChunk) {
    test::TempFolder dir;
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The multiplier alone would repeat every 256 bytes. Adding i >> 12 shifts the pattern by one
    // per 4096 bytes, so offset 0 holds 0 and offset 4096 holds 1, and a block written twice or
    // swapped with its neighbour shows up.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)(i * 31 + (i >> 12));
    std::wstring path = dir.Path(L"big.bin");
    ASSERT_TRUE(WriteFileAtomically(path, big));
    std::string read;
    ASSERT_TRUE(ReadFileBytes(path, read));
    // Compared as a bool so that a failure does not print megabytes of data.
    EXPECT_TRUE(read == big);
}

TEST(WriteFileAtomically, FailureKeepsTheOldFileAndLeavesNoTemporaryFile) {
    struct FailCase {
        const char* what;
        const wchar_t* target;
    };
    const FailCase cases[] = {
        {"target is a folder", L"folder.txt"},
        {"parent folder missing", L"missing\\state.txt"},
    };
    test::TempFolder dir;
    ASSERT_TRUE(test::MakeFolder(dir.Path(L"folder.txt")));
    ASSERT_TRUE(test::WriteBytes(dir.Path(L"folder.txt\\inside.txt"), "inside"));
    for (const FailCase& c : cases) {
        std::wstring error;
        EXPECT_FALSE(WriteFileAtomically(dir.Path(c.target), "new", &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    EXPECT_EQ(test::ReadBytes(dir.Path(L"folder.txt\\inside.txt")), "inside");
    // The write must not create a missing parent folder on its own.
    EXPECT_FALSE(test::Exists(dir.Path(L"missing")));
    EXPECT_EQ(FolderNames(dir.root), (std::vector<std::wstring>{L"folder.txt"}));
    EXPECT_EQ(FolderNames(dir.Path(L"folder.txt")), (std::vector<std::wstring>{L"inside.txt"}));
}

TEST(WriteFileAtomically, TargetHeldOpenWithoutDeleteSharingKeepsItsContent) {
    test::TempFolder dir;
    std::wstring path = dir.Path(L"state.txt");
    ASSERT_TRUE(test::WriteBytes(path, "old"));
    // Without FILE_SHARE_DELETE, Windows refuses to replace the file while this handle is open,
    // and it stays open for the whole call.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::wstring error;
    EXPECT_FALSE(WriteFileAtomically(path, "new", &error));
    EXPECT_FALSE(error.empty());
    CloseHandle(h);
    EXPECT_EQ(test::ReadBytes(path), "old");
    EXPECT_EQ(FolderNames(dir.root), (std::vector<std::wstring>{L"state.txt"}));
}

TEST(WriteFileAtomically, OnlyAFileHeldByAnotherHandleIsWaitedFor) {
    // Every failed replace used to be tried 20 times 25 ms apart: a folder named like the queue
    // file cost each action half a second although no wait could ever mend it.
    test::TempFolder dir;
    ASSERT_TRUE(test::MakeFolder(dir.Path(L"actions.queue")));
    // The count takes no path, so earlier tests may have raised it; only the difference from this
    // value means anything.
    unsigned long long before = AtomicReplaceRetryCount();
    EXPECT_FALSE(WriteFileAtomically(dir.Path(L"actions.queue"), "new"));
    EXPECT_EQ(before, AtomicReplaceRetryCount()) << "a folder in the way was retried";

    // A file that another program lets go of a moment later is still replaced.
    std::wstring path = dir.Path(L"state.txt");
    ASSERT_TRUE(test::WriteBytes(path, "old"));
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The lambda captures nothing, so it converts to a plain thread function, and the file handle
    // travels through the void pointer. The thread then owns that handle, and the test must not
    // close it too.
    HANDLE closer = CreateThread(
        nullptr, 0,
        [](LPVOID held) -> DWORD {
            // Long enough for the write below to meet the held file at least once; otherwise the
            // retry count would not rise.
            Sleep(100);
            CloseHandle(static_cast<HANDLE>(held));
            return 0;
        },
        h, 0, nullptr);
    ASSERT_NE(closer, nullptr);
    std::wstring error;
    EXPECT_TRUE(WriteFileAtomically(path, "new", &error)) << testing::PrintToString(error);
    WaitForSingleObject(closer, 5000);
    CloseHandle(closer);
    // The folder case added nothing to the count, so any rise since then comes from this file.
    EXPECT_LT(before, AtomicReplaceRetryCount());
    EXPECT_EQ(test::ReadBytes(path), "new");
}

TEST(WriteFileAtomically, WorksInNonAsciiFolders) {
    test::TempFolder dir;
    std::wstring path = dir.Path(L"\u0414\u0430\u043D\u043D\u044B\u0435 \u6570\u636E\\\u00E9t\u00E9.txt");
    ASSERT_TRUE(test::MakeFolder(dir.Path(L"\u0414\u0430\u043D\u043D\u044B\u0435 \u6570\u636E")));
    ASSERT_TRUE(WriteFileAtomically(path, "x"));
    std::string read;
    ASSERT_TRUE(ReadFileBytes(path, read));
    EXPECT_EQ(read, "x");
}

TEST(ReadFileBytes, MissingFileOrFolderFailsWithAReason) {
    test::TempFolder dir;
    // Filled beforehand so that the emptiness check proves a failed read clears the output.
    std::string bytes = "stale";
    std::wstring error;
    EXPECT_FALSE(ReadFileBytes(dir.Path(L"missing.txt"), bytes, &error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ReadFileBytes(dir.root, bytes));
    ASSERT_TRUE(test::WriteBytes(dir.Path(L"empty.txt"), ""));
    // An empty file reads as success, so only the return value tells it from a missing one.
    EXPECT_TRUE(ReadFileBytes(dir.Path(L"empty.txt"), bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(SingleByte, EveryByteMapsToTheCharacterOfTheSameValue) {
    std::wstring text = FromSingleByte(AllBytes());
    ASSERT_EQ(text.size(), 256u);
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ((unsigned)text[i], i);
    EXPECT_EQ(ToSingleByte(text), AllBytes());
    // An unescaped character above U+00FF cannot be stored and becomes '?'.
    EXPECT_EQ(ToSingleByte(L"a\u0100b\u0416"), "a?b?");
}

TEST(WideChars, EscapeAndUnescape) {
    struct WideCase {
        const wchar_t* plain;
        const wchar_t* escaped;
    };
    // U+00FF is the last character left alone. Beyond it each UTF-16 unit gets its own escape, so
    // U+1F600 becomes the surrogate pair d83d and de00.
    const WideCase cases[] = {
        {L"", L""},
        {L"plain \u00E9\u00FF", L"plain \u00E9\u00FF"},
        {L"\u0416", L"\\u0416"},
        {L"\u7167\u7247", L"\\u7167\\u7247"},
        {L"\U0001F600", L"\\ud83d\\ude00"},
        {L"\uFFFF\u0100", L"\\uffff\\u0100"},
    };
    for (const WideCase& c : cases) {
        EXPECT_EQ(EscapeWideChars(c.plain), std::wstring(c.escaped))
            << testing::PrintToString(std::wstring(c.plain));
        EXPECT_EQ(UnescapeWideChars(c.escaped), std::wstring(c.plain))
            << testing::PrintToString(std::wstring(c.escaped));
    }
    // Only four hex digits naming a unit above U+00FF are decoded.
    const WideCase untouched[] = {
        {L"\\u00e9", L"\\u00e9"}, {L"\\u041", L"\\u041"}, {L"\\u041z", L"\\u041z"},
        {L"\\x0416", L"\\x0416"}, {L"\\", L"\\"},         {L"\\u", L"\\u"},
    };
    for (const WideCase& c : untouched)
        EXPECT_EQ(UnescapeWideChars(c.plain), std::wstring(c.escaped))
            << testing::PrintToString(std::wstring(c.plain));
    // Upper-case hex digits are accepted too, although escaping writes lower case.
    EXPECT_EQ(UnescapeWideChars(L"\\u041A"), L"\u041A");
}

TEST(WideChars, EscapedTextFitsTheSingleByteForm) {
    std::wstring text = L"\u0424\u043E\u0442\u043E \u7167\u7247 \U0001F600 caf\u00E9";
    std::string bytes = ToSingleByte(EscapeWideChars(text));
    // The text has no question mark of its own, so finding one would mean a character was lost.
    EXPECT_EQ(bytes.find('?'), std::string::npos);
    EXPECT_EQ(UnescapeWideChars(FromSingleByte(bytes)), text);
}

TEST(SplitFileLines, EndsLinesAtCrLfAndLoneLf) {
    struct SplitCase {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // A line end closes a line and does not open another, so "\r\n\r\n" gives two empty lines, not
    // three. Only the CR directly before the LF is dropped: "a\r\r\n" keeps its first CR. The NUL
    // case passes its length, 9, because a plain literal would stop at the NUL.
    const SplitCase cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"a\rb\r\n", {"a\rb"}},  // a CR without LF stays in the line
        {"a\r\r\n", {"a\r"}},
        {"\r\n\r\n", {"", ""}},
        {"\n", {""}},
        {"end\r", {"end\r"}},
        {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitFileLines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

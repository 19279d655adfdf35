// A kill between writing a state file's temporary sibling and renaming it over the file left the
// sibling ("actions.queue.tmp<pid>-<n>") in the data folder for good. Startup removes them: the
// program's own naming pattern only, and never one still being written.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "core/TextFile.h"
#include "support/TestFiles.h"

namespace {

TEST(StaleTemporaries, OnlyTheProgramsOwnLeftoversGo) {
    test::TempFolder temp;
    const wchar_t* stale[] = {L"actions.queue.tmp4242-0", L"rules.rlz.tmp17-123", L"settings.ini.tmp1-2"};
    const wchar_t* kept[] = {L"actions.queue",     L"rules.rlz",        L"notes.txt.tmp1-2",
                             L"rules.rlz.tmp12-x", L"rules.rlz.tmpbak", L"settings.ini.tmp-1",
                             L"ui-state.bin.tmp7-"};
    for (const wchar_t* name : stale) {
        ASSERT_TRUE(test::WriteBytes(temp.Path(name), "half written"));
    }
    for (const wchar_t* name : kept) {
        ASSERT_TRUE(test::WriteBytes(temp.Path(name), "keep"));
    }
    std::wstring writing = temp.Path(L"ui-state.bin.tmp99-1");
    ASSERT_TRUE(test::WriteBytes(writing, "being written"));
    HANDLE writer = CreateFileW(writing.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);

    RemoveStaleAtomicTemporaries(temp.root,
                                 {L"actions.queue", L"rules.rlz", L"settings.ini", L"ui-state.bin"});
    CloseHandle(writer);

    std::vector<std::wstring> expected(std::begin(kept), std::end(kept));
    expected.push_back(L"ui-state.bin.tmp99-1");
    std::sort(expected.begin(), expected.end());
    std::vector<std::wstring> left;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((temp.root + L"\\*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            left.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(expected, left);
}

}  // namespace

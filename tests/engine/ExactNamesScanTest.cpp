// A scan lists a folder and forms each path from the folder and the listed name. Before the long
// path form was used for the listing, a subfolder named "sub." was listed as "sub": its own files
// were never seen and the files of "sub" were reported twice.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

#include "engine/FolderScan.h"
#include "support/TestFiles.h"

namespace {

TEST(ExactNamesScan, SubfolderEndingInADotIsWalkedItself) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"sub\\plain.txt"), "p"));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + temp.Path(L"sub.")).c_str(), nullptr));
    HANDLE h = CreateFileW((L"\\\\?\\" + temp.Path(L"sub.\\dotted.txt")).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);

    std::vector<std::wstring> seen;
    ASSERT_TRUE(WalkFolderFiles(temp.root, true, nullptr, [&](const std::wstring& path, const std::wstring&) {
        seen.push_back(path);
        return true;
    }));
    std::sort(seen.begin(), seen.end());
    std::vector<std::wstring> expected = {temp.Path(L"sub.\\dotted.txt"), temp.Path(L"sub\\plain.txt")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, seen);
}

}  // namespace

/*
 * Checks EnsureDestinationFolder on real temporary folders, both as a pure check (second argument
 * false) and as a check that also creates what is missing (true). The call returns a bool and, on
 * failure, puts a message in the error string, whose text is compared in full. The tests cover an
 * empty path, a file in the way, missing levels and paths beyond 260 characters.
 */
#include "actions/DestinationFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "core/PathHelpers.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

TEST(DestinationFolderEnsure, ExistingMissingAndFileCases) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"file.txt"), "x"));
    std::wstring error;

    EXPECT_FALSE(EnsureDestinationFolder(L"", true, error));
    EXPECT_EQ(L"Destination folder is empty.", error);

    // Clearing makes the next comparison meaningful: an empty string afterwards shows that success
    // wrote no text.
    error.clear();
    EXPECT_TRUE(EnsureDestinationFolder(temp.root, false, error));
    EXPECT_EQ(L"", error);

    EXPECT_FALSE(EnsureDestinationFolder(temp.Path(L"file.txt"), true, error));
    EXPECT_EQ(L"Destination path is not a folder: " + temp.Path(L"file.txt"), error);

    std::wstring missing = temp.Path(L"a\\b\\c");
    EXPECT_FALSE(EnsureDestinationFolder(missing, false, error));
    EXPECT_EQ(L"Destination folder does not exist: " + missing, error);
    EXPECT_FALSE(test::Exists(temp.Path(L"a")));

    EXPECT_TRUE(EnsureDestinationFolder(missing, true, error));
    EXPECT_TRUE(test::Exists(missing)) << "all missing levels are created";
    EXPECT_TRUE(EnsureDestinationFolder(temp.Path(L"x/y/"), true, error))
        << "slashes and a trailing separator";
    EXPECT_TRUE(test::Exists(temp.Path(L"x\\y")));
}

TEST(DestinationFolderEnsure, CreatesFoldersBeyondTwoHundredSixtyCharacters) {
    test::TempFolder temp;
    std::wstring deep = test::DeepFolderPath(temp.root, 320);
    std::wstring error;
    ASSERT_TRUE(EnsureDestinationFolder(deep, true, error)) << testing::PrintToString(error);
    EXPECT_TRUE(PathExists(deep));
    // Creation is off here, so success means the folder was found, long path and trailing
    // separator included.
    EXPECT_TRUE(EnsureDestinationFolder(deep + L"\\", false, error));
}

TEST(DestinationFolderEnsure, ErrorTextNamesThePathWithoutPrefix) {
    test::TempFolder temp;
    std::wstring deep = test::DeepFolderPath(temp.root, 300);
    std::wstring error;
    EXPECT_FALSE(EnsureDestinationFolder(deep, false, error));
    EXPECT_EQ(L"Destination folder does not exist: " + deep, error);
}

TEST(DestinationFolderEnsure, UncreatableFolderReportsFailure) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"blocker"), "x"));
    // The parent is a file, so no folder can exist below it; with creation on, the attempt itself
    // fails and has its own message.
    std::wstring below = temp.Path(L"blocker\\sub");
    std::wstring error;
    EXPECT_FALSE(EnsureDestinationFolder(below, true, error));
    EXPECT_EQ(L"Failed to create destination folder: " + below, error);

    std::wstring deepBelow = test::DeepFolderPath(temp.Path(L"blocker"), 300);
    EXPECT_FALSE(EnsureDestinationFolder(deepBelow, true, error));
    EXPECT_EQ(L"Failed to create destination folder: " + deepBelow, error);
}

}  // namespace

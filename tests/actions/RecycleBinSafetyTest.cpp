// The shell's Recycle Bin delete destroys a file for good, and still reports success, when the bin
// refuses it. Under Wine that happens for a file on another device than the trash (here /dev/shm)
// and when the trash folders are missing; on Windows for network shares, drives without a bin and
// files too big for it. Before the keeper link, such a file was gone and the action "executed".

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "actions/DeleteAction.h"
#include "core/PathHelpers.h"
#include "engine/ActionQueue.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

QueuedAction RecycleOf(const std::wstring& path) {
    QueuedAction action;
    action.path = path;
    action.actionType = 2;
    action.skipRecycleBin = false;
    return action;
}

using test::UniqueName;

TEST(RecycleBinSafety, FileTheBinRefusesFailsAndStaysUntouched) {
    ASSERT_FALSE(test::PrepareTrashFiles().empty());
    test::OtherDeviceFolder folder;
    if (!folder.available) {
        GTEST_SKIP() << "no /dev/shm";
    }
    std::wstring path = folder.root + L"\\precious.txt";
    ASSERT_TRUE(test::WriteBytes(path, "only copy"));
    ActionResult result = ExecuteDeleteAction(RecycleOf(path));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.performed);
    EXPECT_EQ(L"The Recycle Bin would have deleted the file for good, so it was kept: " + path,
              result.message);
    EXPECT_EQ("only copy", test::ReadBytes(path));
    EXPECT_EQ(std::vector<std::wstring>{L"precious.txt"}, test::ListFolder(folder.root))
        << "no second name is left behind";
}

// The shell strips a trailing blank like every classic path: "draft " handed over plainly sent
// "draft" to the bin. The short form names the right file.
TEST(RecycleBinSafety, NameEndingInABlankGoesToTheBinItself) {
    std::wstring trashFiles = test::PrepareTrashFiles();
    ASSERT_FALSE(trashFiles.empty());
    test::TempFolder temp;
    std::wstring name = UniqueName(L"draft") + L" ";
    std::wstring path = temp.Path(name);
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"neighbour"), "stays"));
    HANDLE h = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    ASSERT_TRUE(MoveFileExW(ToLongPath(temp.Path(L"neighbour")).c_str(),
                            ToLongPath(temp.Path(name.substr(0, name.size() - 1))).c_str(), 0));

    ActionResult result = ExecuteDeleteAction(RecycleOf(path));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ("stays", test::ReadBytes(temp.Path(name.substr(0, name.size() - 1))));
    EXPECT_EQ(std::vector<std::wstring>{name.substr(0, name.size() - 1)}, test::ListFolder(temp.root));
    // Wine files the item under the short name it was given and records the real original path.
    std::wstring info = trashFiles.substr(0, trashFiles.size() - 5) + L"info";
    std::string recorded = test::Utf8(name.substr(0, name.size() - 1)) + "%20\n";
    bool found = false;
    for (const std::wstring& entry : test::ListFolder(info)) {
        std::string text = test::ReadBytes(info + L"\\" + entry);
        found = found || text.find(recorded) != std::string::npos;
    }
    EXPECT_TRUE(found) << "the bin must hold the file named with the blank";
}

// The shell takes no more than MAX_PATH characters and no long path form: long paths and names
// ending in a dot or a blank go in their 8.3 short form, or are refused at once.
TEST(RecycleBinSafety, ShellPathFormsTable) {
    test::TempFolder temp;
    std::wstring deep = test::DeepFolderPath(temp.root, 300);
    ASSERT_TRUE(test::WriteBytes(deep + L"\\deep.txt", "x"));
    std::wstring shellPath;
    std::wstring error;

    ASSERT_TRUE(RecycleBinShellPath(temp.Path(L"a/b.txt"), shellPath, error));
    EXPECT_EQ(temp.Path(L"a\\b.txt"), shellPath) << "a plain short path is handed over as it is";

    ASSERT_TRUE(RecycleBinShellPath(deep + L"\\deep.txt", shellPath, error)) << testing::PrintToString(error);
    EXPECT_LT(shellPath.size(), 260u);
    EXPECT_EQ(0, shellPath.compare(shellPath.size() - 9, 9, L"\\deep.txt")) << "the name itself stays";
    EXPECT_NE(0, shellPath.compare(0, 4, L"\\\\?\\")) << "no long path prefix";
    EXPECT_EQ(GetFileAttributesW(ToLongPath(deep + L"\\deep.txt").c_str()),
              GetFileAttributesW(shellPath.c_str()));

    std::wstring missing = deep + L"\\no-such-folder\\missing.txt";
    EXPECT_FALSE(RecycleBinShellPath(missing, shellPath, error));
    EXPECT_EQ(L"Path is too long for the Recycle Bin and has no short form, so the file was kept: " + missing,
              error);

    std::wstring dotted = temp.Path(L"gone.");
    EXPECT_FALSE(RecycleBinShellPath(dotted, shellPath, error));
    EXPECT_EQ(
        L"A name ending in a dot or a blank cannot be handed to the Recycle Bin and has no short form, so "
        L"the file was kept: " +
            dotted,
        error);
}

}  // namespace

/*
 * Runs ExecuteDeleteAction on real files and folders and checks the result, its message and what
 * remains on disk. The recycle-bin tests look into the trash folder that PrepareTrashFiles returns
 * and are skipped when there is none; the trash outlives a run, so they use names unique to it.
 * The other tests cover permanent deletes, folders and paths already gone, and can run without a
 * trash. For folders the recycle-bin flag makes no difference: an empty one is removed and a
 * filled one is refused.
 */
#include "actions/DeleteAction.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "engine/ActionQueue.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

// Calls to the delete action go past dispatch, so these tests set no application mode; type 2 is
// the number dispatch uses for a delete.
QueuedAction DeleteOf(const std::wstring& path, bool skipRecycleBin) {
    QueuedAction action;
    action.path = path;
    action.actionType = 2;
    action.skipRecycleBin = skipRecycleBin;
    return action;
}

// A name unique to this run, so that files from earlier runs in the shared trash cannot pass a check.
std::wstring UniqueName(const std::wstring& stem, const std::wstring& extension) {
    // The process id and the tick count set runs apart. Two calls within one tick would give the
    // same name, so each use needs a stem of its own.
    return stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) +
           extension;
}

// The name is looked up in the listing first, so a missing file gives false without being read.
// Comparing the content as well shows that it is the deleted file and not just one of the same
// name.
bool TrashHolds(const std::wstring& trashFiles, const std::wstring& name, const std::string& content) {
    std::vector<std::wstring> names = test::ListFolder(trashFiles);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        return false;
    }
    return test::ReadBytes(trashFiles + L"\\" + name) == content;
}

class DeleteToRecycleBin : public testing::Test {
  protected:
    void SetUp() override {
        trashFiles = test::PrepareTrashFiles();
        // GTEST_SKIP in SetUp keeps the test body from running, so the tests below can rely on
        // trashFiles being set.
        if (trashFiles.empty()) {
            GTEST_SKIP() << "XDG_DATA_HOME is not set, so Wine has no trash to move files to";
        }
    }
    std::wstring trashFiles;
};

TEST_F(DeleteToRecycleBin, FileArrivesInTheTrashAndCanBeRestored) {
    test::TempFolder temp;
    std::wstring name = UniqueName(L"report", L".pdf");
    std::wstring path = temp.Path(name);
    ASSERT_TRUE(test::WriteBytes(path, "restorable"));

    ActionResult result = ExecuteDeleteAction(DeleteOf(path, false));
    EXPECT_TRUE(result.ok) << testing::PrintToString(result.message);
    EXPECT_TRUE(result.performed);
    EXPECT_EQ(L"", result.message);
    EXPECT_FALSE(test::Exists(path));
    ASSERT_TRUE(TrashHolds(trashFiles, name, "restorable")) << "the file must be in the trash, not gone";

    // Restoring it is moving it back out of the bin.
    ASSERT_TRUE(MoveFileExW((trashFiles + L"\\" + name).c_str(), path.c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ("restorable", test::ReadBytes(path));
}

TEST_F(DeleteToRecycleBin, HiddenAndSystemFilesGoToTheTrashToo) {
    for (DWORD attribute : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_SYSTEM)}) {
        test::TempFolder temp;
        // The attribute's number goes into the stem (2 for hidden, 4 for system), which keeps the
        // two names apart even within one clock tick.
        std::wstring name = UniqueName(L"attr" + std::to_wstring(attribute), L".txt");
        std::wstring path = temp.Path(name);
        ASSERT_TRUE(test::WriteBytes(path, "x"));
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), attribute));
        ActionResult result = ExecuteDeleteAction(DeleteOf(path, false));
        EXPECT_TRUE(result.ok && result.performed)
            << attribute << ": " << testing::PrintToString(result.message);
        EXPECT_FALSE(test::Exists(path));
        EXPECT_TRUE(TrashHolds(trashFiles, name, "x")) << attribute;
    }
}

TEST_F(DeleteToRecycleBin, PathOfThreeHundredCharactersGoesToTheShellUnprefixed) {
    test::TempFolder temp;
    // 300 characters exceed the classic MAX_PATH limit of 260, so the delete has to cope with a
    // long path and still deliver the file under its own name.
    std::wstring folder = test::DeepFolderPath(temp.root, 300);
    std::wstring name = UniqueName(L"deep", L".txt");
    std::wstring path = folder + L"\\" + name;
    ASSERT_TRUE(test::WriteBytes(path, "deep"));
    ActionResult result = ExecuteDeleteAction(DeleteOf(path, false));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_FALSE(test::Exists(path));
    EXPECT_TRUE(TrashHolds(trashFiles, name, "deep"));
}

// Asks for the recycle bin with a folder that is not empty. It must be refused like a permanent
// delete, with the file inside untouched and no entry in the trash.
TEST_F(DeleteToRecycleBin, AFolderIsNeverSentToTheTrash) {
    test::TempFolder temp;
    std::wstring name = UniqueName(L"folder", L"");
    std::wstring folder = temp.Path(name);
    ASSERT_TRUE(test::WriteBytes(folder + L"\\keep.txt", "keep"));
    ActionResult result = ExecuteDeleteAction(DeleteOf(folder, false));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(L"Failed to delete directory (must be empty): " + folder, result.message);
    EXPECT_EQ("keep", test::ReadBytes(folder + L"\\keep.txt"));
    std::vector<std::wstring> names = test::ListFolder(trashFiles);
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), name));
}

// Not part of the recycle-bin fixture, because a permanent delete has to work without a trash;
// only the last check needs one and is left out when there is none.
TEST(DeletePermanently, FileIsGoneAndNotInTheTrash) {
    std::wstring trashFiles = test::PrepareTrashFiles();
    test::TempFolder temp;
    std::wstring name = UniqueName(L"permanent", L".txt");
    std::wstring path = temp.Path(name);
    ASSERT_TRUE(test::WriteBytes(path, "x"));
    ActionResult result = ExecuteDeleteAction(DeleteOf(path, true));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ(L"", result.message);
    EXPECT_FALSE(test::Exists(path));
    if (!trashFiles.empty()) {
        std::vector<std::wstring> names = test::ListFolder(trashFiles);
        EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), name));
    }
}

TEST(DeletePermanently, HiddenAndSystemFiles) {
    for (DWORD attribute : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_SYSTEM),
                            DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)}) {
        test::TempFolder temp;
        std::wstring path = temp.Path(L"a.txt");
        ASSERT_TRUE(test::WriteBytes(path, "x"));
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), attribute));
        ActionResult result = ExecuteDeleteAction(DeleteOf(path, true));
        EXPECT_TRUE(result.ok && result.performed) << attribute;
        EXPECT_FALSE(test::Exists(path)) << attribute;
    }
}

TEST(DeletePermanently, ReadOnlyFileIsRefusedAndKept) {
    // The read-only attribute is left as the user set it; the system's refusal is reported.
    test::TempFolder temp;
    std::wstring path = temp.Path(L"protected.txt");
    ASSERT_TRUE(test::WriteBytes(path, "keep"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    ActionResult result = ExecuteDeleteAction(DeleteOf(path, true));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.performed);
    EXPECT_EQ(L"Failed to permanently delete file: " + path, result.message);
    EXPECT_EQ("keep", test::ReadBytes(path));
    EXPECT_NE(0u, GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY) << "the attribute stays";
    // Clears the attribute again, since a read-only file would also resist being deleted when the
    // temporary folder is cleaned up.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(DeletePermanently, LockedFileFailsAndIsKept) {
    test::TempFolder temp;
    std::wstring path = temp.Path(L"locked.txt");
    ASSERT_TRUE(test::WriteBytes(path, "keep"));
    {
        test::LockedFile lock(path);
        ASSERT_TRUE(lock.locked());
        ActionResult result = ExecuteDeleteAction(DeleteOf(path, true));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(L"Failed to permanently delete file: " + path, result.message);
    }
    EXPECT_EQ("keep", test::ReadBytes(path));
    ActionResult retry = ExecuteDeleteAction(DeleteOf(path, true));
    EXPECT_TRUE(retry.ok && retry.performed) << "the retry after the lock is released succeeds";
}

TEST(DeletePermanently, PathOfThreeHundredCharacters) {
    test::TempFolder temp;
    std::wstring path = test::DeepFolderPath(temp.root, 300) + L"\\deep.txt";
    ASSERT_TRUE(test::WriteBytes(path, "x"));
    ActionResult result = ExecuteDeleteAction(DeleteOf(path, true));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_FALSE(test::Exists(path));
}

TEST(DeleteFolders, EmptyFolderGoesNonEmptyFolderStays) {
    // Both flag values must behave alike, because folders never take the recycle-bin path. The
    // file sits one level down, so a recursive delete would be noticed too.
    for (bool skipRecycleBin : {false, true}) {
        test::TempFolder temp;
        std::wstring empty = temp.Path(L"empty");
        std::wstring full = temp.Path(L"full");
        ASSERT_TRUE(test::MakeFolder(empty));
        ASSERT_TRUE(test::WriteBytes(full + L"\\inner\\file.txt", "inner"));

        ActionResult removed = ExecuteDeleteAction(DeleteOf(empty, skipRecycleBin));
        EXPECT_TRUE(removed.ok && removed.performed) << skipRecycleBin;
        EXPECT_FALSE(test::Exists(empty));

        ActionResult refused = ExecuteDeleteAction(DeleteOf(full, skipRecycleBin));
        EXPECT_FALSE(refused.ok);
        EXPECT_FALSE(refused.performed);
        EXPECT_EQ(L"Failed to delete directory (must be empty): " + full, refused.message);
        EXPECT_EQ("inner", test::ReadBytes(full + L"\\inner\\file.txt")) << "contents are never deleted";
    }
}

// The long-path counterpart for folders: the folder's own path is the long one, and the bin flag
// is off the permanent setting to show that it is still removed.
TEST(DeleteFolders, EmptyFolderOfThreeHundredCharacters) {
    test::TempFolder temp;
    std::wstring folder = test::DeepFolderPath(temp.root, 300);
    ASSERT_TRUE(test::MakeFolder(folder));
    ActionResult result = ExecuteDeleteAction(DeleteOf(folder, false));
    EXPECT_TRUE(result.ok && result.performed);
    EXPECT_FALSE(test::Exists(folder));
}

// A missing target is a success with nothing done. Its empty message is what SkipReason turns into
// "no-op", unlike a move, which names the missing source.
TEST(DeleteMissing, AlreadyGoneIsOkWithNoMessageAndShowsAsNoOp) {
    test::TempFolder temp;
    for (bool skipRecycleBin : {false, true}) {
        ActionResult result = ExecuteDeleteAction(DeleteOf(temp.Path(L"gone.txt"), skipRecycleBin));
        EXPECT_TRUE(result.ok);
        EXPECT_FALSE(result.performed);
        EXPECT_EQ(L"", result.message);
        EXPECT_EQ(ActionOutcome::Skipped, ClassifyActionResult(result));
        EXPECT_EQ(L"no-op", SkipReason(result));
    }
    // Here the parent folders are missing as well. Windows reports that with a different error
    // code than a missing file, and both have to count as already gone.
    ActionResult inMissingFolder = ExecuteDeleteAction(DeleteOf(temp.Path(L"no\\such\\file.txt"), false));
    EXPECT_TRUE(inMissingFolder.ok);
    EXPECT_FALSE(inMissingFolder.performed);
}

}  // namespace

// Moves of files that are still being written, and re-runs of a move that crashed half-way.
//
// Before the source was held open denying writers, a move to another volume of a file that a
// program was still appending to copied what was there so far and deleted the source: no complete
// copy anywhere. And a re-run after a crash between copying and deleting the source made a second,
// numbered copy.

#include <gtest/gtest.h>

#include <windows.h>

#include "actions/MoveAction.h"
#include "core/PathHelpers.h"
#include "core/RuleModel.h"
#include "engine/ActionQueue.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

QueuedAction MoveOf(const std::wstring& path, const std::wstring& target, ConflictPolicy policy) {
    QueuedAction action;
    action.path = path;
    action.actionType = 0;
    action.actionTarget = target;
    action.conflictPolicy = static_cast<int>(policy);
    action.createDestination = true;
    return action;
}

// A folder on /dev/shm, another file system than the temporary folder: moves there are copies.
struct OtherVolumeFolder {
    OtherVolumeFolder() {
        root = test::FromUnixPath("/dev/shm") + L"\\sortwell-move-" + std::to_wstring(GetCurrentProcessId()) +
               L"-" + std::to_wstring(GetTickCount64());
        available = test::MakeFolder(root);
    }
    ~OtherVolumeFolder() { test::RemoveTree(root); }
    std::wstring root;
    bool available = false;
};

TEST(MoveSafety, AFileStillBeingWrittenIsNotMovedOnEitherVolume) {
    OtherVolumeFolder other;
    test::TempFolder temp;
    const std::wstring destinations[] = {temp.Path(L"same-volume"), other.root + L"\\other-volume"};
    for (const std::wstring& destination : destinations) {
        std::wstring source = temp.Path(L"download.part");
        ASSERT_TRUE(test::WriteBytes(source, "first half"));
        // The worst case: the writer shares everything, so only the mover's own sharing can stop it.
        HANDLE writer = CreateFileW(ToLongPath(source).c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, writer);
        ActionResult result = ExecuteMoveAction(MoveOf(source, destination + L"\\", ConflictPolicy::Ignore));
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(writer, ", second half", 13, &written, nullptr));
        CloseHandle(writer);

        EXPECT_FALSE(result.ok) << testing::PrintToString(destination);
        EXPECT_TRUE(result.inUse) << "postponed, not failed for good";
        EXPECT_EQ("first half, second half", test::ReadBytes(source));
        EXPECT_FALSE(test::Exists(destination + L"\\download.part"));

        // Once the writer closed it, the whole file moves.
        ActionResult later = ExecuteMoveAction(MoveOf(source, destination + L"\\", ConflictPolicy::Ignore));
        EXPECT_TRUE(later.ok && later.performed) << testing::PrintToString(later.message);
        EXPECT_EQ("first half, second half", test::ReadBytes(destination + L"\\download.part"));
        EXPECT_FALSE(test::Exists(source));
        EXPECT_EQ(std::vector<std::wstring>{L"download.part"}, test::ListFolder(destination))
            << "no temporary copy is left";
    }
}

// The state a crash between the copy and the deletion of the source leaves: the destination holds
// a complete copy with the source's time, and the source is still there.
TEST(MoveSafety, ReRunAfterACrashDeletesTheSourceInsteadOfCopyingAgain) {
    test::TempFolder temp;
    std::wstring source = temp.Path(L"in\\report.pdf");
    std::wstring copy = temp.Path(L"out\\report.pdf");
    ASSERT_TRUE(test::WriteBytes(source, "the report"));
    ASSERT_TRUE(test::WriteBytes(copy, "the report"));
    FILETIME stamp{0x12345678, 0x01d9a000};
    for (const std::wstring& path : {source, copy}) {
        HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &stamp));
        CloseHandle(h);
    }
    for (ConflictPolicy policy : {ConflictPolicy::Ignore, ConflictPolicy::AppendNumeration}) {
        ASSERT_TRUE(test::Exists(source));
        ActionResult result = ExecuteMoveAction(MoveOf(source, temp.Path(L"out"), policy));
        EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
        EXPECT_FALSE(test::Exists(source));
        EXPECT_EQ(std::vector<std::wstring>{L"report.pdf"}, test::ListFolder(temp.Path(L"out")));
        EXPECT_EQ("the report", test::ReadBytes(copy));
        ASSERT_TRUE(test::WriteBytes(source, "the report"));
        HANDLE h = CreateFileW(source.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &stamp));
        CloseHandle(h);
    }

    // Same size and time but other bytes is another file: the policy decides as always.
    ASSERT_TRUE(test::WriteBytes(source, "the rep0rt"));
    HANDLE h = CreateFileW(source.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &stamp));
    CloseHandle(h);
    ActionResult numbered =
        ExecuteMoveAction(MoveOf(source, temp.Path(L"out"), ConflictPolicy::AppendNumeration));
    EXPECT_TRUE(numbered.ok && numbered.performed);
    EXPECT_EQ("the rep0rt", test::ReadBytes(temp.Path(L"out\\report (1).pdf")));
    EXPECT_EQ("the report", test::ReadBytes(copy));
}

// A second name of the same file (a hard link) is the file itself, never a copy of it: deleting
// the "source" would leave only the link.
TEST(MoveSafety, AHardLinkOfTheSourceIsNotTakenForACopy) {
    test::TempFolder temp;
    std::wstring source = temp.Path(L"in\\a.txt");
    ASSERT_TRUE(test::WriteBytes(source, "a"));
    ASSERT_TRUE(test::MakeFolder(temp.Path(L"out")));
    ASSERT_TRUE(CreateHardLinkW(temp.Path(L"out\\a.txt").c_str(), source.c_str(), nullptr));
    ActionResult result =
        ExecuteMoveAction(MoveOf(source, temp.Path(L"out"), ConflictPolicy::AppendNumeration));
    EXPECT_TRUE(result.ok && result.performed);
    EXPECT_EQ("a", test::ReadBytes(temp.Path(L"out\\a.txt")));
    EXPECT_EQ("a", test::ReadBytes(temp.Path(L"out\\a (1).txt")));
}

}  // namespace

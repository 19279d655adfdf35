// Moves of files that are still being written, re-runs of a move that crashed half-way, read-only
// sources, and moves whose destination is the file itself.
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

bool SetLastWriteTime(const std::wstring& path, const FILETIME& stamp) {
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    bool set = h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &stamp);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    return set;
}

bool IsReadOnlyFile(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

TEST(MoveSafety, AFileStillBeingWrittenIsNotMovedOnEitherVolume) {
    test::OtherVolumeFolder other;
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

// A read-only file moved to another volume was copied, then its deletion was refused: the file
// existed twice, the result said only "Failed to move file to destination", and every start
// repeated it. A move is the user's request: the source's read-only attribute is cleared for its
// deletion, and the file lands read-only as it was.
TEST(MoveSafety, AReadOnlySourceMovesToEitherVolumeAndExistsOnce) {
    test::OtherVolumeFolder other;
    ASSERT_TRUE(other.available);
    test::TempFolder temp;
    const std::wstring destinations[] = {temp.Path(L"same-volume"), other.root + L"\\other-volume"};
    for (const std::wstring& destination : destinations) {
        std::wstring source = temp.Path(L"in\\contract.pdf");
        ASSERT_TRUE(test::WriteBytes(source, "signed"));
        ASSERT_TRUE(SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));
        ActionResult result = ExecuteMoveAction(MoveOf(source, destination + L"\\", ConflictPolicy::Ignore));
        EXPECT_TRUE(result.ok && result.performed)
            << testing::PrintToString(destination) << testing::PrintToString(result.message);
        EXPECT_FALSE(test::Exists(source)) << testing::PrintToString(destination);
        EXPECT_EQ(std::vector<std::wstring>{L"contract.pdf"}, test::ListFolder(destination));
        EXPECT_EQ("signed", test::ReadBytes(destination + L"\\contract.pdf"));
        EXPECT_TRUE(IsReadOnlyFile(destination + L"\\contract.pdf"));
    }
}

// What the fault left behind, the copy in place and the read-only source beside it, is completed
// by the next run instead of failing again.
TEST(MoveSafety, ReRunAfterAReadOnlySourceStayedDeletesIt) {
    test::OtherVolumeFolder other;
    ASSERT_TRUE(other.available);
    test::TempFolder temp;
    std::wstring source = temp.Path(L"contract.pdf");
    std::wstring copy = other.root + L"\\contract.pdf";
    FILETIME stamp{0x12345678, 0x01d9a000};
    for (const std::wstring& path : {source, copy}) {
        ASSERT_TRUE(test::WriteBytes(path, "signed"));
        ASSERT_TRUE(SetLastWriteTime(path, stamp));
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    ActionResult result = ExecuteMoveAction(MoveOf(source, other.root, ConflictPolicy::AppendNumeration));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_FALSE(test::Exists(source));
    EXPECT_EQ(std::vector<std::wstring>{L"contract.pdf"}, test::ListFolder(other.root));
    EXPECT_EQ("signed", test::ReadBytes(copy));
}

// An overwrite onto another name of the same file (a hard link), or onto its own name, was logged
// "executed" while nothing had changed and both names stayed. Replacing a file by itself is a skip
// that says so.
TEST(MoveSafety, OverwriteOntoTheSameFileIsASkipThatSaysSo) {
    struct Case {
        const wchar_t* what;
        const wchar_t* target;  // relative to the source's folder
        const wchar_t* link;    // a hard link made first, or null
    };
    const Case cases[] = {
        {L"a hard link in another folder", L"..\\out\\a.txt", L"out\\a.txt"},
        {L"a hard link under another name", L"b.txt", L"in\\b.txt"},
        {L"its own name", L".", nullptr},
    };
    for (const Case& c : cases) {
        test::TempFolder temp;
        std::wstring source = temp.Path(L"in\\a.txt");
        ASSERT_TRUE(test::WriteBytes(source, "a"));
        std::vector<std::wstring> names = {source};
        if (c.link != nullptr) {
            std::wstring link = temp.Path(c.link);
            ASSERT_TRUE(test::MakeFolder(SplitPath(link).folder));
            ASSERT_TRUE(CreateHardLinkW(link.c_str(), source.c_str(), nullptr));
            names.push_back(link);
        }
        ActionResult result = ExecuteMoveAction(MoveOf(source, c.target, ConflictPolicy::Overwrite));
        EXPECT_TRUE(result.ok) << c.what;
        EXPECT_FALSE(result.performed) << c.what;
        EXPECT_EQ(L"Destination is the same file as the source", result.message) << c.what;
        for (const std::wstring& name : names) {
            EXPECT_EQ("a", test::ReadBytes(name)) << c.what;
        }
    }
}

// A rename that changes only the letter case (b.cs to ${NAME}.CS) was logged "executed" while the
// name stayed: Wine ignores such a rename. The name the folder lists is the new one now, whatever
// the policy, since the name is taken by the file itself and by no other.
TEST(MoveSafety, ARenameOfOnlyTheLetterCaseChangesTheListedName) {
    for (ConflictPolicy policy :
         {ConflictPolicy::Ignore, ConflictPolicy::Overwrite, ConflictPolicy::AppendNumeration}) {
        test::TempFolder temp;
        ASSERT_TRUE(test::WriteBytes(temp.Path(L"b.cs"), "class B {}"));
        ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"b.cs"), L"${NAME}.CS", policy));
        EXPECT_TRUE(result.ok && result.performed)
            << static_cast<int>(policy) << testing::PrintToString(result.message);
        EXPECT_EQ(std::vector<std::wstring>{L"b.CS"}, test::ListFolder(temp.root))
            << static_cast<int>(policy);
        EXPECT_EQ("class B {}", test::ReadBytes(temp.Path(L"b.CS")));
    }
}

}  // namespace

// The owners give back what they hold exactly once: when they go, when asked, never after a move
// away, and never for the empty values the system's functions return on failure.

#include <gtest/gtest.h>

#include <windows.h>

#include <utility>

#include "core/Owners.h"
#include "support/TestFiles.h"

namespace {

// The system refuses a handle value that is not open, which is how a close shows up here. Windows
// may give a closed value out again, so a test must open no other handle between the close and
// this check.
bool IsOpenHandle(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

// Returns an unnamed event that the caller owns, or null on failure; hence each test asserts the
// result before it relies on it.
HANDLE NewEvent() {
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TEST(UniqueHandleOwner, ClosesWhenItGoesAndNotAfterAMoveAway) {
    HANDLE raw = NewEvent();
    ASSERT_NE(nullptr, raw);
    {
        UniqueHandle first(raw);
        UniqueHandle second(std::move(first));
        EXPECT_FALSE(first.valid());
        first.Close();  // nothing to close any more
        EXPECT_TRUE(IsOpenHandle(raw));
        UniqueHandle third;
        // Ownership has now gone from first to second to third, so of the three destructors at the
        // end of the scope only third's has a handle to close.
        third = std::move(second);
        EXPECT_TRUE(IsOpenHandle(raw));
    }
    EXPECT_FALSE(IsOpenHandle(raw));
}

TEST(UniqueHandleOwner, AssigningClosesTheHandleItHeld) {
    HANDLE old = NewEvent();
    // Both events exist before either is closed, so fresh cannot be given old's value. Otherwise
    // the check that old is closed could find fresh open under the same number.
    HANDLE fresh = NewEvent();
    ASSERT_NE(nullptr, old);
    ASSERT_NE(nullptr, fresh);
    UniqueHandle owner(old);
    // Two things must happen here: old is closed, and the temporary is left empty, or its
    // destructor would close fresh at the end of this statement.
    owner = UniqueHandle(fresh);
    EXPECT_FALSE(IsOpenHandle(old));
    EXPECT_TRUE(IsOpenHandle(fresh));
    EXPECT_TRUE(owner.Close());
    EXPECT_FALSE(IsOpenHandle(fresh));
}

TEST(UniqueHandleOwner, ReleaseGivesTheHandleUpOpen) {
    HANDLE raw = NewEvent();
    ASSERT_NE(nullptr, raw);
    {
        UniqueHandle owner(raw);
        EXPECT_EQ(raw, owner.Release());
        EXPECT_FALSE(owner.valid());
    }
    EXPECT_TRUE(IsOpenHandle(raw));
    // After Release the owner no longer closes the event, so the test has to.
    CloseHandle(raw);
}

TEST(UniqueHandleOwner, NullAndInvalidAreBothEmpty) {
    // CreateEventW reports failure with null, FindFirstFileW with INVALID_HANDLE_VALUE. The cast
    // gives both list elements the type HANDLE.
    for (HANDLE empty : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
        UniqueHandle owner(empty);
        EXPECT_FALSE(owner.valid());
        // Closing an empty owner counts as success.
        EXPECT_TRUE(owner.Close());
    }
}

TEST(UniqueFindHandleOwner, AnEndedListingLeavesTheFolderFreeToRemove) {
    test::TempFolder temp;
    const std::wstring folder = temp.Path(L"listed");
    ASSERT_TRUE(test::WriteBytes(folder + L"\\a.txt", "a"));
    WIN32_FIND_DATAW data{};
    {
        UniqueFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
        ASSERT_TRUE(find.valid());
        UniqueFindHandle moved(std::move(find));
        EXPECT_FALSE(find.valid());
        EXPECT_TRUE(moved.valid());
    }
    // Nothing in the folder ends in .none, so the search fails and the owner receives
    // INVALID_HANDLE_VALUE.
    EXPECT_FALSE(UniqueFindHandle(FindFirstFileW((folder + L"\\*.none").c_str(), &data)).valid());
    // RemoveDirectoryW takes only an empty folder, so the file has to go first.
    ASSERT_TRUE(DeleteFileW((folder + L"\\a.txt").c_str()));
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
}

TEST(TemporaryFileOwner, DeletesTheFileUnlessCommitted) {
    test::TempFolder temp;
    const std::wstring dropped = temp.Path(L"dropped.tmp");
    const std::wstring kept = temp.Path(L"kept.tmp");
    const std::wstring early = temp.Path(L"early.tmp");
    ASSERT_TRUE(test::WriteBytes(dropped, "x"));
    ASSERT_TRUE(test::WriteBytes(kept, "x"));
    ASSERT_TRUE(test::WriteBytes(early, "x"));
    {
        TemporaryFile droppedOwner(dropped);
        TemporaryFile keptOwner(kept);
        keptOwner.Commit();
        EXPECT_FALSE(keptOwner.armed());
        TemporaryFile earlyOwner(early);
        earlyOwner.Discard();
        EXPECT_FALSE(test::Exists(early));
        ASSERT_TRUE(test::WriteBytes(early, "made again by someone else"));
        // Still present while its owner lives, so the later absence is the destructor's work.
        EXPECT_TRUE(test::Exists(dropped));
    }
    EXPECT_FALSE(test::Exists(dropped));
    EXPECT_TRUE(test::Exists(kept));
    EXPECT_TRUE(test::Exists(early));  // discarded once, never again
}

TEST(TemporaryFileOwner, OnlyTheClearingRemovalTakesAReadOnlyFile) {
    test::TempFolder temp;
    const std::wstring plain = temp.Path(L"plain.tmp");
    const std::wstring cleared = temp.Path(L"cleared.tmp");
    for (const std::wstring& path : {plain, cleared}) {
        ASSERT_TRUE(test::WriteBytes(path, "x"));
        // DeleteFileW fails on a read-only file, which makes the two removal modes give different
        // results below.
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    {
        TemporaryFile plainOwner(plain);
        TemporaryFile clearedOwner(cleared, TemporaryFile::Removal::ClearAttributesAndDelete);
    }
    EXPECT_TRUE(test::Exists(plain));
    EXPECT_FALSE(test::Exists(cleared));
}

TEST(TemporaryFileOwner, AMovedOwnerDeletesOnceFromItsNewPlace) {
    test::TempFolder temp;
    const std::wstring path = temp.Path(L"moved.tmp");
    ASSERT_TRUE(test::WriteBytes(path, "x"));
    // Declared outside the inner scope so that it outlives inner, whose destructor must then leave
    // the file alone.
    TemporaryFile outer;
    {
        TemporaryFile inner(path);
        outer = std::move(inner);
        EXPECT_FALSE(inner.armed());
    }
    EXPECT_TRUE(test::Exists(path));
    outer.Discard();
    EXPECT_FALSE(test::Exists(path));
}

}  // namespace

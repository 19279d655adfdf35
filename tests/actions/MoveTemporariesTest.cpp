// Kills during moves to another volume left the partial copies ("f4.bin.58265a39.swtmp", 269 MB)
// in the destination for good: only archives had their leftovers removed. The next move into the
// folder removes them now: the move's own naming pattern only, and never one that another handle
// still has open.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "actions/MoveAction.h"
#include "actions/MoveTemporaries.h"
#include "core/PathHelpers.h"
#include "core/RuleModel.h"
#include "engine/ActionQueue.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

QueuedAction MoveOf(const std::wstring& path, const std::wstring& target) {
    QueuedAction action;
    action.path = path;
    action.actionType = static_cast<int>(ActionType::MoveOrRename);
    action.actionTarget = target;
    action.conflictPolicy = static_cast<int>(ConflictPolicy::AppendNumeration);
    action.createDestination = true;
    return action;
}

TEST(MoveTemporaries, TheNextMoveIntoAFolderRemovesOnlyStaleTemporariesOfMoves) {
    test::OtherVolumeFolder other;
    ASSERT_TRUE(other.available);
    test::TempFolder temp;
    const std::wstring destinations[] = {temp.Path(L"same-volume"), other.root + L"\\other-volume"};
    // Left by killed moves of any file into the folder; the copy of a read-only file is read-only.
    const wchar_t* stale[] = {L"f4.bin.58265a39.swtmp", L"report.pdf.0badf00d.swtmp"};
    // The user's, however close: other letter case, other length, other suffix, no name before it.
    const wchar_t* users[] = {L"f4.bin.ABCDEF12.swtmp", L"f4.bin.58265a3.swtmp",
                              L"f4.bin.notes.swtmp",    L"f4.bin.swtmp",
                              L".58265a39.swtmp",       L"f4.bin.58265a39.swtmp.bak",
                              L"f4.bin.58265a39.tmp",   L"f4.bin.058265a39.swtmp"};
    for (const std::wstring& destination : destinations) {
        ResetMoveTemporaryCleanupForTesting();
        for (const wchar_t* name : stale) {
            ASSERT_TRUE(test::WriteBytes(destination + L"\\" + name, "half a copy"));
        }
        ASSERT_TRUE(SetFileAttributesW((destination + L"\\" + stale[1]).c_str(), FILE_ATTRIBUTE_READONLY));
        for (const wchar_t* name : users) {
            ASSERT_TRUE(test::WriteBytes(destination + L"\\" + name, "the user's"));
        }
        ASSERT_TRUE(test::MakeFolder(destination + L"\\photos.00c0ffee.swtmp"));
        // Open elsewhere (a copy in progress, a scanner), sharing everything: only a deletion that
        // insists on having the file to itself leaves it alone.
        std::wstring busy = destination + L"\\big.iso.00c0ffee.swtmp";
        ASSERT_TRUE(test::WriteBytes(busy, "being written"));
        HANDLE writer =
            CreateFileW(busy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, writer);

        std::wstring source = temp.Path(L"in\\a.txt");
        ASSERT_TRUE(test::WriteBytes(source, "a"));
        ActionResult result = ExecuteMoveAction(MoveOf(source, destination + L"\\"));
        CloseHandle(writer);

        EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
        std::vector<std::wstring> expected(std::begin(users), std::end(users));
        expected.push_back(L"a.txt");
        expected.push_back(L"big.iso.00c0ffee.swtmp");
        expected.push_back(L"photos.00c0ffee.swtmp");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, test::ListFolder(destination)) << testing::PrintToString(destination);
        EXPECT_EQ("being written", test::ReadBytes(busy));
    }
}

// The startup part: the destinations of queued moves, resolved as the move resolves them, lose
// their leftovers; nothing is created for a destination that does not exist yet, and folders that
// are no queued move's destination keep theirs (a zip's leftovers go when its archive is touched).
TEST(MoveTemporaries, QueuedMovesHaveTheirDestinationsCleaned) {
    ResetMoveTemporaryCleanupForTesting();
    test::TempFolder temp;
    const wchar_t* folders[] = {L"into", L"renamed", L"in\\relative", L"zipped", L"elsewhere"};
    const std::wstring leftover = L"\\f4.bin.58265a39.swtmp";
    for (const wchar_t* folder : folders) {
        ASSERT_TRUE(test::WriteBytes(temp.Path(folder) + leftover, "half a copy"));
    }
    std::wstring source = temp.Path(L"in\\f4.bin");
    std::vector<QueuedAction> queue = {
        MoveOf(source, temp.Path(L"into\\")),
        MoveOf(source, temp.Path(L"renamed\\${NAME}.old")),
        MoveOf(source, L"relative\\"),
        MoveOf(source, temp.Path(L"not-yet\\")),
    };
    QueuedAction zip = MoveOf(source, temp.Path(L"zipped\\"));
    zip.actionType = static_cast<int>(ActionType::MoveToZip);
    queue.push_back(zip);

    RemoveStaleTemporariesOfQueuedMoves(queue, [] { return true; });

    for (const wchar_t* folder : {L"into", L"renamed", L"in\\relative"}) {
        EXPECT_EQ(std::vector<std::wstring>{}, test::ListFolder(temp.Path(folder))) << folder;
    }
    for (const wchar_t* folder : {L"zipped", L"elsewhere"}) {
        EXPECT_TRUE(test::Exists(temp.Path(folder) + leftover)) << folder;
    }
    EXPECT_FALSE(test::Exists(temp.Path(L"not-yet")));

    // A destination that was not there (a drive not yet mounted) is looked at when it is written.
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"not-yet") + leftover, "half a copy"));
    ASSERT_TRUE(test::WriteBytes(source, "the file"));
    ActionResult result = ExecuteMoveAction(MoveOf(source, temp.Path(L"not-yet\\")));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ(std::vector<std::wstring>{L"f4.bin"}, test::ListFolder(temp.Path(L"not-yet")));
}

}  // namespace

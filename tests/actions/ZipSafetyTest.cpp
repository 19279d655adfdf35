// The zip action and files still being written, re-runs after a crash, stale temporaries, the
// archive comment and the stage a failure names.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES
#include "miniz.h"

#include "actions/HeldFile.h"
#include "core/PathHelpers.h"
#include "actions/ZipAction.h"
#include "actions/ZipFileIo.h"
#include "engine/ActionQueue.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

QueuedAction ZipOf(const std::wstring& path, const std::wstring& archive, int policy) {
    QueuedAction action;
    action.path = path;
    action.actionType = 1;
    action.actionTarget = archive;
    action.conflictPolicy = policy;
    return action;
}

std::vector<std::string> EntryNames(const std::wstring& archive) {
    std::vector<test::ZipEntry> entries;
    std::vector<std::string> names;
    if (!test::ReadZipEntries(archive, entries)) {
        names.push_back("<unreadable>");
    }
    for (const test::ZipEntry& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

bool WriteArchive(const std::wstring& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    mz_zip_archive writer{};
    if (!mz_zip_writer_init_file(&writer, test::Utf8(path).c_str(), 0)) {
        return false;
    }
    bool ok = true;
    for (const auto& [name, content] : entries) {
        ok = ok && mz_zip_writer_add_mem(&writer, name.c_str(), content.data(), content.size(), 6);
    }
    ok = ok && mz_zip_writer_finalize_archive(&writer);
    return mz_zip_writer_end(&writer) && ok;
}

// Before the source was held, a zip of a file that a program was still appending to stored what
// was there so far and deleted the source; a file some program held open without delete sharing
// was stored, then not deleted, and stored once more by every retry.
TEST(ZipSafety, AFileInUseIsNotAddedUntilItIsFree) {
    test::TempFolder temp;
    std::wstring archive = temp.Path(L"all.zip");
    std::wstring source = temp.Path(L"in\\growing.log");
    ASSERT_TRUE(test::WriteBytes(source, "part one"));
    struct Holder {
        DWORD access;
        DWORD share;
    };
    const Holder holders[] = {
        {FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},  // a writer sharing all
        {GENERIC_READ, FILE_SHARE_READ},                                             // a reader, no delete
    };
    for (const Holder& holder : holders) {
        HANDLE other = CreateFileW(ToLongPath(source).c_str(), holder.access, holder.share, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, other);
        ActionResult result = ExecuteZipAction(ZipOf(source, archive, 2));
        CloseHandle(other);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.inUse) << holder.access;
        EXPECT_EQ("part one", test::ReadBytes(source));
        EXPECT_FALSE(test::Exists(archive)) << "no archive and no entry while the file is in use";
    }
    ActionResult free = ExecuteZipAction(ZipOf(source, archive, 2));
    EXPECT_TRUE(free.ok && free.performed) << testing::PrintToString(free.message);
    EXPECT_EQ(std::vector<std::string>{"growing.log"}, EntryNames(archive)) << "added once";
    EXPECT_FALSE(test::Exists(source));
}

// The state a kill between replacing the archive and deleting the source leaves. Before, the next
// run added the file again as "s016 (1).txt".
TEST(ZipSafety, ReRunWithTheEntryAlreadyInTheArchiveOnlyDeletesTheSource) {
    test::TempFolder temp;
    std::wstring archive = temp.Path(L"all.zip");
    ASSERT_TRUE(WriteArchive(archive, {{"other.txt", "other"}, {"s016.txt", "the same bytes"}}));
    std::string before = test::ReadBytes(archive);
    std::wstring source = temp.Path(L"s016.txt");
    ASSERT_TRUE(test::WriteBytes(source, "the same bytes"));
    for (int policy : {0, 1, 2, 3}) {
        ActionResult result = ExecuteZipAction(ZipOf(source, archive, policy));
        EXPECT_TRUE(result.ok && result.performed) << policy << testing::PrintToString(result.message);
        EXPECT_FALSE(test::Exists(source)) << policy;
        EXPECT_TRUE(test::ReadBytes(archive) == before) << "the archive is left as it was";
        ASSERT_TRUE(test::WriteBytes(source, "the same bytes"));
    }
    // Other bytes under that name are another file: the policy decides as always.
    ASSERT_TRUE(test::WriteBytes(source, "the same bytez"));
    ActionResult numbered = ExecuteZipAction(ZipOf(source, archive, 2));
    EXPECT_TRUE(numbered.ok && numbered.performed);
    EXPECT_EQ((std::vector<std::string>{"other.txt", "s016.txt", "s016 (1).txt"}), EntryNames(archive));
}

// Temporaries of a run killed half-way stayed beside the archive for good (up to 38 MB each).
TEST(ZipSafety, StaleTemporariesBesideTheArchiveGoWhenItIsNextTouched) {
    test::TempFolder temp;
    std::wstring archive = temp.Path(L"all.zip");
    ASSERT_TRUE(WriteArchive(archive, {{"a.txt", "a"}}));
    const wchar_t* stale[] = {L"all.zip.0badf00d.swtmp", L"all.zip.swtmp"};
    const wchar_t* foreign[] = {L"all.zip.notes.swtmp", L"other.zip.12345678.swtmp",
                                L"all.zip.0BADF00D.swtmp.bak", L"all.zip.12345678.tmp"};
    for (const wchar_t* name : stale) {
        ASSERT_TRUE(test::WriteBytes(temp.Path(name), "leftover"));
    }
    for (const wchar_t* name : foreign) {
        ASSERT_TRUE(test::WriteBytes(temp.Path(name), "not ours"));
    }
    // One still open by a run in progress stays.
    std::wstring busy = temp.Path(L"all.zip.00c0ffee.swtmp");
    ASSERT_TRUE(test::WriteBytes(busy, "in progress"));
    HANDLE running = CreateFileW(busy.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, running);

    ASSERT_TRUE(test::WriteBytes(temp.Path(L"b.txt"), "b"));
    ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"b.txt"), archive, 2));
    CloseHandle(running);
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    std::vector<std::wstring> expected = {L"all.zip", L"all.zip.00c0ffee.swtmp"};
    for (const wchar_t* name : foreign) {
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, test::ListFolder(temp.root));
}

// miniz's writer ends the archive with an empty comment: extending an archive lost its comment.
TEST(ZipSafety, TheArchiveCommentIsKeptWhenExtendingAndRebuilding) {
    test::TempFolder temp;
    std::wstring archive = temp.Path(L"commented.zip");
    ASSERT_TRUE(WriteArchive(archive, {{"report.txt", "old"}}));
    const std::string comment = "Archive of the Smith household, do not edit";
    {
        ArchiveFile file;
        ASSERT_TRUE(OpenArchiveFile(archive, true, file));
        ASSERT_TRUE(WriteArchiveComment(file, comment));
        ASSERT_TRUE(CloseArchiveFile(file));
    }
    for (int policy : {2, 1}) {  // extend in place, then rebuild without the old entry
        ASSERT_TRUE(test::WriteBytes(temp.Path(L"report.txt"), "new " + std::to_string(policy)));
        ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"report.txt"), archive, policy));
        ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
        mz_zip_archive reader{};
        ASSERT_TRUE(mz_zip_reader_init_file(&reader, test::Utf8(archive).c_str(), 0)) << policy;
        mz_zip_reader_end(&reader);
        ArchiveFile file;
        ASSERT_TRUE(OpenArchiveFile(archive, false, file));
        EXPECT_EQ(comment, ReadArchiveComment(file)) << policy;
    }
}

// Replacing the archive by its finished copy is refused while another program holds the archive
// without delete sharing. The failure named the close of the writer, which had worked.
TEST(ZipSafety, AFailedReplacementOfTheArchiveNamesThatStage) {
    test::ScopedLogLevel detailed(2);
    test::TempFolder temp;
    std::wstring archive = temp.Path(L"held.zip");
    ASSERT_TRUE(WriteArchive(archive, {{"a.txt", "a"}}));
    std::string before = test::ReadBytes(archive);
    std::wstring source = temp.Path(L"b.txt");
    ASSERT_TRUE(test::WriteBytes(source, "b"));
    HANDLE viewer =
        CreateFileW(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, viewer);
    ActionResult result = ExecuteZipAction(ZipOf(source, archive, 2));
    CloseHandle(viewer);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(L"Failed to replace the zip archive with its extended copy.", result.message);
    EXPECT_TRUE(test::SessionLogContains(L"Zip action failed: stage='replace_archive' src='" + source +
                                         L"' archive='" + archive +
                                         L"' entry='b.txt' createdNewArchive=false lastError="));
    EXPECT_TRUE(test::ReadBytes(archive) == before);
    EXPECT_EQ("b", test::ReadBytes(source));
    EXPECT_EQ((std::vector<std::wstring>{L"b.txt", L"held.zip"}), test::ListFolder(temp.root));
}

// Windows refuses plain paths from 260 characters on: the archive's temporary sibling adds 15
// characters, so an archive of 245 to 259 characters failed although the archive itself opened.
// Wine has no such limit, so the forms the helpers hand to the system are checked.
TEST(ZipSafety, TemporarySiblingsOfLongArchivesAreOpenedInTheLongForm) {
    test::TempFolder temp;
    std::wstring folder = test::DeepFolderPath(temp.root, 230);
    std::wstring archive = folder + L"\\" + std::wstring(250 - folder.size() - 1, L'z');
    ASSERT_EQ(250u, archive.size());
    std::wstring sibling = MakeTemporarySibling(archive);
    EXPECT_EQ(265u, sibling.size());
    EXPECT_EQ(L"\\\\?\\" + sibling, ToLongPath(sibling));
    ASSERT_TRUE(test::MakeFolder(folder));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"x.txt"), "x"));
    ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"x.txt"), archive, 2));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ(std::vector<std::string>{"x.txt"}, EntryNames(archive));
}

}  // namespace

/*
 * Runs the zip action on real files in temporary folders and checks its result, its message, the
 * entries of the archive and what is left on disk. The first tests take text conversion, the
 * failure line and the choice of the archive path on their own; the others build a queued action
 * with ZipOf, pass it to ExecuteZipAction and read the archive back. A successful add deletes the
 * source, so a test that zips the same file again has to write it again first. Tests that look for
 * a line in the session log raise the log level beforehand.
 */
#include "actions/ZipAction.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <thread>

#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES
#include "miniz.h"

#include "core/PathHelpers.h"
#include "engine/ActionQueue.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

// With the defaults an entry of the same name is skipped and a missing folder is not created, so a
// test has to ask for more where it needs it.
QueuedAction ZipOf(const std::wstring& path, const std::wstring& target, int policy = 0,
                   bool create = false) {
    QueuedAction action;
    action.path = path;
    action.actionType = 1;
    action.actionTarget = target;
    // As the tests below show, 0 leaves an existing entry alone, 1 replaces it, 2 adds under a
    // number, and 3 and 4 add a timestamp or a random part to the name.
    action.conflictPolicy = policy;
    action.createDestination = create;
    return action;
}

std::vector<std::string> EntryNames(const std::wstring& archive) {
    std::vector<test::ZipEntry> entries;
    std::vector<std::string> names;
    if (!test::ReadZipEntries(archive, entries)) {
        // A name that no test expects, so an unreadable archive cannot pass for an empty one and
        // the failed comparison shows the cause.
        names.push_back("<unreadable>");
        return names;
    }
    for (const test::ZipEntry& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

// Compares names exactly, so REPORT.PDF and report.pdf are different here, and returns the first
// match when a name occurs twice. The marker at the end keeps a missing entry apart from one with
// empty content, which is a valid result for empty.dat.
std::string EntryContent(const std::wstring& archive, const std::string& name) {
    std::vector<test::ZipEntry> entries;
    test::ReadZipEntries(archive, entries);
    for (const test::ZipEntry& entry : entries) {
        if (entry.name == name) {
            return entry.content;
        }
    }
    return "<missing>";
}

// Writes an archive with the given entries through miniz, as another program would have.
bool WriteArchive(const std::wstring& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    // miniz expects the structure to be zeroed before an init call, which the empty braces do.
    mz_zip_archive writer{};
    if (!mz_zip_writer_init_file(&writer, test::Utf8(path).c_str(), 0)) {
        return false;
    }
    bool ok = true;
    for (const auto& [name, content] : entries) {
        // After the first failure the && keeps further entries from being added, while the loop
        // runs out without effect.
        ok = ok && mz_zip_writer_add_mem(&writer, name.c_str(), content.data(), content.size(), 6);
    }
    // Finalizing writes the central directory; without it the file would hold the entries but
    // could not be opened as an archive.
    ok = ok && mz_zip_writer_finalize_archive(&writer);
    // The end call stands first so that it runs even when ok is false. The other way round a
    // failed add would skip it and leave the file open and the memory of the writer held.
    return mz_zip_writer_end(&writer) && ok;
}

// Nothing but the expected names may be left in a folder: no temporary archive copies.
void ExpectOnlyNames(const std::wstring& folder, std::vector<std::wstring> expected) {
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, test::ListFolder(folder));
}

// --- pure pieces -----------------------------------------------------------------------------------

TEST(ZipToUtf8, ConvertsAndRefusesEmptyOrBrokenText) {
    std::string out;
    EXPECT_TRUE(ToUtf8(L"report.pdf", out));
    EXPECT_EQ("report.pdf", out);
    // The expected text is spelled out in bytes so that it does not depend on the encoding of the
    // source file. Cyrillic letters take two bytes, such as D0 9E for U+041E, and the Chinese ones
    // three, such as E6 8A A5 for U+62A5.
    EXPECT_TRUE(ToUtf8(L"\u041e\u0442\u0447\u0451\u0442 \u62a5\u544a.txt", out));
    EXPECT_EQ("\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE6\x8A\xA5\xE5\x91\x8A.txt", out);
    EXPECT_FALSE(ToUtf8(L"", out));
    // The string still held the previous name, so this shows that a refused conversion clears it
    // and leaves no stale name for the caller.
    EXPECT_EQ("", out);
    std::wstring loneSurrogate = L"a";
    // D800 is the first half of a surrogate pair and no second half follows. It is added as a
    // number because C++ does not accept a surrogate as an escape in a literal.
    loneSurrogate.push_back(static_cast<wchar_t>(0xD800));
    EXPECT_FALSE(ToUtf8(loneSurrogate, out)) << "a lone surrogate must not turn into another name";
}

TEST(ZipFailureLine, NamesStageSourceArchiveEntryAndErrorCode) {
    ZipFailureContext context;
    context.sourcePath = L"C:\\in\\report.pdf";
    context.archivePath = L"C:\\Backup\\report.pdf.zip";
    context.entryName = L"report.pdf";
    context.createdNewArchive = true;
    // An error code of 0 means that there is none to report, so the field is left out entirely;
    // the second line, with 32, ends in lastError=32.
    EXPECT_EQ(
        L"Zip action failed: stage='writer_add_file' src='C:\\in\\report.pdf' "
        L"archive='C:\\Backup\\report.pdf.zip' entry='report.pdf' createdNewArchive=true",
        FormatZipFailureLine(context, L"writer_add_file", 0));
    context.createdNewArchive = false;
    EXPECT_EQ(
        L"Zip action failed: stage='delete_source_after_zip' src='C:\\in\\report.pdf' "
        L"archive='C:\\Backup\\report.pdf.zip' entry='report.pdf' createdNewArchive=false lastError=32",
        FormatZipFailureLine(context, L"delete_source_after_zip", 32));
}

// A row fills either the archive or the message fields, depending on ok, and leaves the others
// null. The test reads just the side that belongs to ok, which is what makes the null pointers
// harmless.
struct ZipTargetCase {
    const char* label;
    const wchar_t* destination;  // relative to the temporary folder
    bool create;
    bool ok;
    const wchar_t* archive;  // expected archive, relative to the folder
    const wchar_t* messagePrefix;
    const wchar_t* messagePath;  // relative to the folder, or null
};

class ZipTargetTable : public testing::TestWithParam<ZipTargetCase> {};

TEST_P(ZipTargetTable, ReadsTheDestinationLikeTheMoveAction) {
    const ZipTargetCase& c = GetParam();
    test::TempFolder temp;
    ASSERT_TRUE(test::MakeFolder(temp.Path(L"Backup")));
    // Two bytes are not a real archive, but they are enough here: choosing the target looks at
    // what exists under the name, and the row for this file expects success.
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"existing.zip"), "PK"));
    // An empty destination must stay empty. Joined to the temporary folder it would name a folder
    // that exists, and the last row would test something else.
    std::wstring destination = c.destination[0] ? temp.Path(c.destination) : L"";
    std::wstring archive;
    std::wstring error;
    bool ok = ResolveZipTarget(destination, L"report.pdf", c.create, archive, error);
    EXPECT_EQ(c.ok, ok) << c.label << ": " << testing::PrintToString(error);
    if (c.ok) {
        EXPECT_EQ(temp.Path(c.archive), archive) << c.label;
    } else {
        std::wstring expected = c.messagePrefix;
        // A null path means that the message consists of the prefix alone, as for the empty
        // destination.
        if (c.messagePath) {
            expected += temp.Path(c.messagePath);
        }
        EXPECT_EQ(expected, error) << c.label;
    }
}

// Two things decide the outcome: whether the path exists and whether it ends in a slash. An
// existing folder, with or without a slash, receives report.pdf.zip. A missing name without a
// slash is the archive itself, so Backup\box stays Backup\box and gets no extension. A slash after
// an existing file is an error, because it asks for a folder where there is none.
const ZipTargetCase kZipTargetCases[] = {
    {"existing folder", L"Backup", false, true, L"Backup\\report.pdf.zip", nullptr, nullptr},
    {"existing folder with slash", L"Backup\\", false, true, L"Backup\\report.pdf.zip", nullptr, nullptr},
    {"missing folder with slash, create on", L"New\\", true, true, L"New\\report.pdf.zip", nullptr, nullptr},
    {"missing folder with slash, create off", L"New\\", false, false, nullptr,
     L"Destination folder does not exist: ", L"New\\"},
    {"missing name becomes the archive as named", L"Backup\\all.zip", false, true, L"Backup\\all.zip",
     nullptr, nullptr},
    {"missing name keeps having no extension", L"Backup\\box", false, true, L"Backup\\box", nullptr, nullptr},
    {"missing name in a missing folder, create on", L"Deep\\er\\all.zip", true, true, L"Deep\\er\\all.zip",
     nullptr, nullptr},
    {"missing name in a missing folder, create off", L"Deep\\all.zip", false, false, nullptr,
     L"Destination folder does not exist: ", L"Deep"},
    {"existing file is the archive to extend", L"existing.zip", false, true, L"existing.zip", nullptr,
     nullptr},
    {"existing file with slash", L"existing.zip\\", false, false, nullptr,
     L"Destination path must be an existing folder when it ends with a slash: ", L"existing.zip\\"},
    {"empty", L"", false, false, nullptr, L"Zip path is empty.", nullptr},
};

// Each row runs as a test of its own with a fresh temporary folder, so a folder created for one
// row cannot make the next one succeed.
INSTANTIATE_TEST_SUITE_P(Cases, ZipTargetTable, testing::ValuesIn(kZipTargetCases));

// --- new archives ----------------------------------------------------------------------------------

TEST(ZipNewArchive, FolderDestinationCreatesNamePlusZipAndDeletesTheSource) {
    test::TempFolder temp;
    ASSERT_TRUE(test::MakeFolder(temp.Path(L"Backup")));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\report.pdf"), "pdf content"));
    // The ignore policy does not get in the way here: the archive is new, so there is no entry to
    // collide with.
    ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"in\\report.pdf"), temp.Path(L"Backup\\")));
    EXPECT_TRUE(result.ok) << testing::PrintToString(result.message);
    EXPECT_TRUE(result.performed);
    EXPECT_EQ(L"", result.message);
    EXPECT_FALSE(test::Exists(temp.Path(L"in\\report.pdf")));
    std::wstring archive = temp.Path(L"Backup\\report.pdf.zip");
    EXPECT_EQ((std::vector<std::string>{"report.pdf"}), EntryNames(archive));
    EXPECT_EQ("pdf content", EntryContent(archive, "report.pdf"));
    // Also shows that no working copy of the archive was left beside the finished one.
    ExpectOnlyNames(temp.Path(L"Backup"), {L"report.pdf.zip"});
}

TEST(ZipNewArchive, NamedArchiveReceivesASecondFile) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\a.txt"), "first"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\b.txt"), "second"));
    std::wstring archive = temp.Path(L"Backup\\all.zip");
    // The first call creates both the Backup folder and the archive, the second finds them and
    // extends. The policy is ignore in both, and the second file is still added because its name
    // is not in the archive yet.
    ActionResult first = ExecuteZipAction(ZipOf(temp.Path(L"in\\a.txt"), archive, 0, true));
    ASSERT_TRUE(first.ok && first.performed) << testing::PrintToString(first.message);
    ActionResult second = ExecuteZipAction(ZipOf(temp.Path(L"in\\b.txt"), archive, 0, true));
    ASSERT_TRUE(second.ok && second.performed) << testing::PrintToString(second.message);
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), EntryNames(archive));
    EXPECT_EQ("first", EntryContent(archive, "a.txt"));
    EXPECT_EQ("second", EntryContent(archive, "b.txt"));
    ExpectOnlyNames(temp.Path(L"in"), {});
    ExpectOnlyNames(temp.Path(L"Backup"), {L"all.zip"});
}

TEST(ZipNewArchive, MissingNameWithoutExtensionIsTheArchiveName) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "a"));
    // A relative target is taken from the folder of the source, so the archive is expected beside
    // a.txt and not in the working folder of the process.
    ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"a.txt"), L"box"));
    ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ((std::vector<std::string>{"a.txt"}), EntryNames(temp.Path(L"box")));
}

TEST(ZipNewArchive, TemplateAndRelativeDestination) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\photo.jpg"), "jpg"));
    // Starting from in\, the two dots lead to the temporary folder. The extension is filled in
    // without its dot and the name without the extension, so photo.jpg gives jpg\photo.zip, in a
    // folder that has to be created.
    ActionResult result =
        ExecuteZipAction(ZipOf(temp.Path(L"in\\photo.jpg"), L"..\\${EXTENSION}\\${NAME}.zip", 0, true));
    ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ((std::vector<std::string>{"photo.jpg"}), EntryNames(temp.Path(L"jpg\\photo.zip")));
}

TEST(ZipNewArchive, EmptyAndNonAsciiFilesRoundTrip) {
    test::TempFolder temp;
    std::wstring cyrillic = L"\u041e\u0442\u0447\u0451\u0442.txt";
    std::wstring chinese = L"\u62a5\u544a.txt";
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"empty.dat"), ""));
    ASSERT_TRUE(test::WriteBytes(temp.Path(cyrillic), "cyrillic"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(chinese), "chinese"));
    std::wstring archive = temp.Path(L"\u0430\u0440\u0445\u0438\u0432.zip");
    // The empty file comes first and thereby creates the archive, so a file without content must
    // be enough to start one. The other two extend it, and the entries are expected in the order
    // of this loop.
    for (const std::wstring& name : {std::wstring(L"empty.dat"), cyrillic, chinese}) {
        ActionResult result = ExecuteZipAction(ZipOf(temp.Path(name), archive));
        ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    }
    EXPECT_EQ((std::vector<std::string>{"empty.dat", test::Utf8(cyrillic), test::Utf8(chinese)}),
              EntryNames(archive));
    EXPECT_EQ("", EntryContent(archive, "empty.dat"));
    EXPECT_EQ("cyrillic", EntryContent(archive, test::Utf8(cyrillic)));
    EXPECT_EQ("chinese", EntryContent(archive, test::Utf8(chinese)));
}

TEST(ZipNewArchive, LargeFileIsCompressedAndReadsBack) {
    test::TempFolder temp;
    std::string content;
    content.reserve(5 * 1024 * 1024);
    // Builds a little over 5 MiB, 5,242,880 bytes, of lines that differ in their number. The text
    // is repetitive enough for the archive to have to come out below a quarter of it, about 1.3
    // million bytes.
    for (size_t i = 0; content.size() < 5 * 1024 * 1024; ++i) {
        content += "line " + std::to_string(i) + " of a large log file\r\n";
    }
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"big.log"), content));
    ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"big.log"), L"big.zip"));
    ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    // Compared as a truth value because a failed EXPECT_EQ would print both texts, megabytes each.
    EXPECT_TRUE(EntryContent(temp.Path(L"big.zip"), "big.log") == content);
    EXPECT_LT(test::ReadBytes(temp.Path(L"big.zip")).size(), content.size() / 4) << "level 9 compresses text";
}

TEST(ZipNewArchive, LockedSourceLeavesNoArchiveBehind) {
    test::ScopedLogLevel detailed(2);
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\locked.txt"), "locked"));
    ASSERT_TRUE(test::MakeFolder(temp.Path(L"Backup")));
    {
        // The lock lives just as long as this block. The content check and the retry below need it
        // released.
        test::LockedFile lock(temp.Path(L"in\\locked.txt"));
        ASSERT_TRUE(lock.locked());
        ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"in\\locked.txt"), temp.Path(L"Backup")));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.performed);
        EXPECT_EQ(L"Failed to add file to zip archive.", result.message);
        // The add failed before it could finish, so not even an empty archive may appear: the next
        // attempt would take it for an existing one.
        ExpectOnlyNames(temp.Path(L"Backup"), {});
        // The source is opened before anything else: that is the stage that fails.
        EXPECT_TRUE(test::SessionLogContains(L"Zip action failed: stage='open_source' src='" +
                                             temp.Path(L"in\\locked.txt") + L"' archive='" +
                                             temp.Path(L"Backup\\locked.txt.zip") +
                                             L"' entry='locked.txt' createdNewArchive=true lastError=32"));
    }
    EXPECT_EQ("locked", test::ReadBytes(temp.Path(L"in\\locked.txt")));
    ActionResult retry = ExecuteZipAction(ZipOf(temp.Path(L"in\\locked.txt"), temp.Path(L"Backup")));
    // The same action succeeds once the lock is gone, so the failed attempt has left nothing
    // behind that stands in the way.
    EXPECT_TRUE(retry.ok && retry.performed) << "the retry after the lock is released succeeds";
}

// --- existing archives -----------------------------------------------------------------------------

class ZipExistingArchive : public testing::Test {
  protected:
    void SetUp() override {
        // This is the name that the Backup folder as target leads to for report.pdf, so tests can
        // pass either the folder or this path and reach the same archive.
        archive = temp.Path(L"Backup\\report.pdf.zip");
        ASSERT_TRUE(test::MakeFolder(temp.Path(L"Backup")));
        // The old entry differs from the name of the source in its letters alone. The tests for a
        // conflict therefore depend on entry names being compared without regard to case.
        ASSERT_TRUE(WriteArchive(archive, {{"REPORT.PDF", "old report"}, {"notes.txt", "notes"}}));
        // Has to be read after the archive is written and before a test touches it, since
        // ExpectArchiveUntouched compares against these bytes.
        before = test::ReadBytes(archive);
        source = temp.Path(L"in\\report.pdf");
        ASSERT_TRUE(test::WriteBytes(source, "new report"));
    }

    // Comparing bytes also catches an archive that was rewritten with the same entries. The folder
    // check adds that no working copy was left beside it.
    void ExpectArchiveUntouched() {
        EXPECT_TRUE(test::ReadBytes(archive) == before) << "the archive must be byte-identical to before";
        ExpectOnlyNames(temp.Path(L"Backup"), {L"report.pdf.zip"});
    }

    test::TempFolder temp;
    std::wstring archive;
    std::wstring source;
    std::string before;
};

// A skip is told from a failure by ok being true while performed is false. The message names the
// entry in the spelling of the source, not in that of the entry found.
TEST_F(ZipExistingArchive, IgnoreSkipsAndLeavesEverything) {
    ActionResult result = ExecuteZipAction(ZipOf(source, temp.Path(L"Backup"), 0));
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.performed);
    EXPECT_EQ(L"Zip entry already exists and conflict policy is ignore: report.pdf", result.message);
    ExpectArchiveUntouched();
    EXPECT_EQ("new report", test::ReadBytes(source));
}

TEST_F(ZipExistingArchive, NumerationFindsTheOtherCaseAndTakesNumberOne) {
    ActionResult result = ExecuteZipAction(ZipOf(source, temp.Path(L"Backup"), 2));
    ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    // REPORT.PDF counts as the same name, so the new file becomes report (1).pdf. Its base name
    // comes from the source, and the old entry keeps its place and letters.
    EXPECT_EQ((std::vector<std::string>{"REPORT.PDF", "notes.txt", "report (1).pdf"}), EntryNames(archive));
    EXPECT_EQ("new report", EntryContent(archive, "report (1).pdf"));
    EXPECT_EQ("old report", EntryContent(archive, "REPORT.PDF"));
    EXPECT_FALSE(test::Exists(source));
    ExpectOnlyNames(temp.Path(L"Backup"), {L"report.pdf.zip"});

    // The next one skips the taken number.
    ASSERT_TRUE(test::WriteBytes(source, "third"));
    result = ExecuteZipAction(ZipOf(source, temp.Path(L"Backup"), 2));
    ASSERT_TRUE(result.ok && result.performed);
    // By now the archive holds REPORT.PDF and report (1).pdf, so 2 is the first free number.
    EXPECT_EQ("third", EntryContent(archive, "report (2).pdf"));
}

// Appending a second entry of the same name left readers to pick either one; overwrite must leave
// exactly one entry of that name, holding the new content, and keep every other entry.
TEST_F(ZipExistingArchive, OverwriteLeavesExactlyOneEntryOfThatName) {
    ActionResult result = ExecuteZipAction(ZipOf(source, temp.Path(L"Backup"), 1));
    ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    // The old entry is dropped and the new one goes to the end in the spelling of the source. That
    // is why notes.txt now comes first.
    EXPECT_EQ((std::vector<std::string>{"notes.txt", "report.pdf"}), EntryNames(archive));
    EXPECT_EQ("new report", EntryContent(archive, "report.pdf"));
    EXPECT_EQ("notes", EntryContent(archive, "notes.txt"));
    EXPECT_FALSE(test::Exists(source));
    ExpectOnlyNames(temp.Path(L"Backup"), {L"report.pdf.zip"});
}

// Without an entry to replace, overwrite has nothing to drop: both old entries keep their order
// and the new one follows.
TEST_F(ZipExistingArchive, OverwriteWithoutAnOldEntryJustAppends) {
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\other.txt"), "other"));
    ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"in\\other.txt"), archive, 1));
    ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ((std::vector<std::string>{"REPORT.PDF", "notes.txt", "other.txt"}), EntryNames(archive));
}

TEST_F(ZipExistingArchive, TimestampAndRandomEntryNames) {
    for (int policy : {3, 4}) {
        // The round before has deleted the source. The different content also shows later which
        // entry came from which policy.
        ASSERT_TRUE(test::WriteBytes(source, "policy " + std::to_string(policy)));
        ActionResult result = ExecuteZipAction(ZipOf(source, temp.Path(L"Backup"), policy));
        ASSERT_TRUE(result.ok && result.performed)
            << policy << ": " << testing::PrintToString(result.message);
    }
    std::vector<std::string> names = EntryNames(archive);
    // Two entries from SetUp and one from each policy make four, so the new ones stand at
    // positions 2 and 3.
    ASSERT_EQ(4u, names.size());
    EXPECT_EQ(0u, names[2].find("report_")) << names[2];
    // The prefix has 7 characters, the timestamp 15 and the extension with its dot 4, which makes
    // 26. The random name below has 4 characters in the middle instead, 15 in all. Only the length
    // is checked, as the middle part changes from run to run.
    EXPECT_EQ(std::string("report_").size() + 15 + 4, names[2].size()) << names[2];
    EXPECT_EQ(0u, names[3].find("report_")) << names[3];
    EXPECT_EQ(std::string("report_").size() + 4 + 4, names[3].size()) << names[3];
    EXPECT_EQ("policy 3", EntryContent(archive, names[2]));
    EXPECT_EQ("policy 4", EntryContent(archive, names[3]));
}

// Before, a failure after the writer had been opened on the archive itself could leave it without a
// central directory; now the archive must come out of a failed add exactly as it went in.
TEST_F(ZipExistingArchive, FailedAddLeavesTheArchiveByteIdentical) {
    // Overwrite rebuilds the archive while numeration extends it, so both ways of writing are
    // tried against a source that cannot be opened.
    for (int policy : {1, 2}) {
        // Released at the end of each round and taken again in the next. After the loop the file
        // is free, so its content can be read.
        test::LockedFile lock(source);
        ASSERT_TRUE(lock.locked());
        ActionResult result = ExecuteZipAction(ZipOf(source, temp.Path(L"Backup"), policy));
        EXPECT_FALSE(result.ok) << policy;
        EXPECT_EQ(L"Failed to add file to zip archive.", result.message) << policy;
        ExpectArchiveUntouched();
    }
    EXPECT_EQ("new report", test::ReadBytes(source));
}

TEST_F(ZipExistingArchive, ReadOnlyArchiveIsNotChanged) {
    test::ScopedLogLevel detailed(2);
    // Windows lets a read-only file be read but not written, so the action can look at the entries
    // and fails when it gets to changing the archive.
    ASSERT_TRUE(SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_READONLY));
    for (int policy : {1, 2}) {
        ActionResult result = ExecuteZipAction(ZipOf(source, temp.Path(L"Backup"), policy));
        EXPECT_FALSE(result.ok) << testing::PrintToString(result.message);
        EXPECT_FALSE(result.performed);
        EXPECT_EQ(L"Failed to prepare zip writer for existing archive.", result.message);
        ExpectArchiveUntouched();
        // Checked in each round, because a flag cleared by the first attempt would let the second
        // one change the archive.
        EXPECT_NE(0u, GetFileAttributesW(archive.c_str()) & FILE_ATTRIBUTE_READONLY);
    }
    EXPECT_TRUE(test::SessionLogContains(L"Zip action failed: stage='writer_init_from_reader' src='" +
                                         source + L"' archive='" + archive +
                                         L"' entry='report.pdf' createdNewArchive=false"));
    // An entry the ignore policy keeps is a skip, not a failure to be retried for an hour.
    ActionResult ignored = ExecuteZipAction(ZipOf(source, temp.Path(L"Backup"), 0));
    EXPECT_TRUE(ignored.ok) << testing::PrintToString(ignored.message);
    EXPECT_FALSE(ignored.performed);
    EXPECT_EQ(L"Zip entry already exists and conflict policy is ignore: report.pdf", ignored.message);
    ExpectArchiveUntouched();
    // Windows refuses to delete a read-only file, so the flag has to go before the temporary
    // folder can be removed.
    SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("new report", test::ReadBytes(source));
}

TEST_F(ZipExistingArchive, HiddenArchiveStaysHiddenAfterExtendingAndRebuilding) {
    ASSERT_TRUE(SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // The numbered add comes first and extends the archive with report (1).pdf. The overwrite then
    // drops REPORT.PDF and puts report.pdf at the end, which gives the order expected below. The
    // flag is checked after each, since a replaced file does not keep its attributes by itself.
    for (int policy : {2, 1}) {
        ASSERT_TRUE(test::WriteBytes(source, policy == 2 ? "v2" : "v1"));
        ActionResult result = ExecuteZipAction(ZipOf(source, temp.Path(L"Backup"), policy));
        ASSERT_TRUE(result.ok && result.performed)
            << policy << ": " << testing::PrintToString(result.message);
        EXPECT_NE(0u, GetFileAttributesW(archive.c_str()) & FILE_ATTRIBUTE_HIDDEN) << policy;
    }
    EXPECT_EQ((std::vector<std::string>{"notes.txt", "report (1).pdf", "report.pdf"}), EntryNames(archive));
    EXPECT_EQ("v1", EntryContent(archive, "report.pdf"));
    SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A source that could not be deleted after zipping was added, reported, and added once more by
// every retry. Now it is not added while it cannot be deleted: the action waits until it can.
TEST_F(ZipExistingArchive, SourceThatCannotBeDeletedIsNotAddedUntilItCanBe) {
    test::ScopedLogLevel detailed(2);
    std::wstring other = temp.Path(L"in\\keep.txt");
    ASSERT_TRUE(test::WriteBytes(other, "kept"));
    {
        // Readable, but not deletable while this handle is open.
        HANDLE reader = CreateFileW(other.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, reader);
        // The open handle shares reading but not deletion, so the action already fails when it
        // opens the source, with the sharing violation 32, and the archive is not reached.
        ActionResult result = ExecuteZipAction(ZipOf(other, archive, 2));
        // Closed before the checks, so the handle is gone when the retry below has to delete the
        // file.
        CloseHandle(reader);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.performed);
        // Tells a file that another program holds for the moment from a failure that waiting would
        // not cure.
        EXPECT_TRUE(result.inUse);
        EXPECT_TRUE(test::SessionLogContains(L"Zip action failed: stage='open_source' src='" + other +
                                             L"' archive='" + archive +
                                             L"' entry='keep.txt' createdNewArchive=false lastError=32"));
    }
    EXPECT_EQ((std::vector<std::string>{"REPORT.PDF", "notes.txt"}), EntryNames(archive));
    EXPECT_EQ("kept", test::ReadBytes(other));
    ActionResult retry = ExecuteZipAction(ZipOf(other, archive, 2));
    EXPECT_TRUE(retry.ok && retry.performed) << testing::PrintToString(retry.message);
    EXPECT_EQ((std::vector<std::string>{"REPORT.PDF", "notes.txt", "keep.txt"}), EntryNames(archive));
    EXPECT_FALSE(test::Exists(other));
}

TEST(ZipNotAnArchive, ExistingNonZipFileIsReportedAndKept) {
    test::ScopedLogLevel detailed(2);
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"notes.zip"), "this is not a zip archive"));
    // A file of zero bytes is the borderline case: it exists, so it must be reported as an
    // unreadable archive and not filled as if it were a new one.
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"empty.zip"), ""));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "a"));
    for (const wchar_t* name : {L"notes.zip", L"empty.zip"}) {
        std::string before = test::ReadBytes(temp.Path(name));
        ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"a.txt"), name));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(L"Failed to open existing zip archive.", result.message);
        EXPECT_EQ(before, test::ReadBytes(temp.Path(name)));
        EXPECT_TRUE(test::SessionLogContains(L"Zip action failed: stage='reader_init_existing' src='" +
                                             temp.Path(L"a.txt") + L"' archive='" + temp.Path(name) +
                                             L"' entry='a.txt' createdNewArchive=false"));
    }
    EXPECT_EQ("a", test::ReadBytes(temp.Path(L"a.txt")));
    ExpectOnlyNames(temp.root, {L"a.txt", L"empty.zip", L"notes.zip"});
}

// Zipping an archive into itself and then deleting the "source" would have deleted the archive
// together with everything in it. It was refused as a failure and retried until the retries ran
// out, although no retry can change it: it is a skip that says why, also through a hard link.
TEST(ZipIntoItself, ArchiveThatIsTheSourceIsASkip) {
    test::TempFolder temp;
    std::wstring archive = temp.Path(L"self.zip");
    ASSERT_TRUE(WriteArchive(archive, {{"inside.txt", "inside"}}));
    // A hard link is a second name for the same file. Its path has nothing in common with that of
    // the source, so comparing paths could not find it out.
    ASSERT_TRUE(CreateHardLinkW(temp.Path(L"link.zip").c_str(), archive.c_str(), nullptr));
    std::string before = test::ReadBytes(archive);
    // Four ways to name the source: its plain name, a template that expands to self.zip, other
    // letters, and the hard link.
    for (const wchar_t* target : {L"self.zip", L"${NAME}.${EXTENSION}", L"SELF.ZIP", L"link.zip"}) {
        ActionResult result = ExecuteZipAction(ZipOf(archive, target, 2));
        EXPECT_TRUE(result.ok) << testing::PrintToString(std::wstring(target));
        EXPECT_FALSE(result.performed);
        EXPECT_EQ(L"Destination is the same file as the source", result.message);
        EXPECT_TRUE(test::ReadBytes(archive) == before);
    }
    ExpectOnlyNames(temp.root, {L"link.zip", L"self.zip"});
}

// --- source and destination problems ---------------------------------------------------------------

TEST(ZipSource, VanishedEmptyDestinationAndNoFileName) {
    test::TempFolder temp;
    // A source that has gone is a skip with ok set, as there is nothing left to zip and a retry
    // could not bring it back.
    ActionResult vanished = ExecuteZipAction(ZipOf(temp.Path(L"gone.txt"), L"box.zip"));
    EXPECT_TRUE(vanished.ok);
    EXPECT_FALSE(vanished.performed);
    EXPECT_EQ(L"Source path does not exist: " + temp.Path(L"gone.txt"), vanished.message);

    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "a"));
    ActionResult empty = ExecuteZipAction(ZipOf(temp.Path(L"a.txt"), L""));
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(L"Zip path is empty.", empty.message);

    // The folder exists, so the action gets past the check for a missing source. Nothing follows
    // the last slash, which leaves no name for an entry.
    std::wstring folderWithSlash = temp.root + L"\\";
    ActionResult noName = ExecuteZipAction(ZipOf(folderWithSlash, L"box.zip"));
    EXPECT_FALSE(noName.ok);
    EXPECT_EQ(L"Could not determine source filename: " + folderWithSlash, noName.message);

    ActionResult missingFolder = ExecuteZipAction(ZipOf(temp.Path(L"a.txt"), L"Archive\\", 0, false));
    EXPECT_FALSE(missingFolder.ok);
    EXPECT_EQ(L"Destination folder does not exist: " + temp.Path(L"Archive\\"), missingFolder.message);
    // One listing covers the four attempts: none of them may leave a box.zip or an Archive folder,
    // and a.txt has to be still there.
    ExpectOnlyNames(temp.root, {L"a.txt"});
}

TEST(ZipSource, HiddenSystemAndReadOnlySources) {
    test::TempFolder temp;
    const DWORD kinds[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM};
    for (DWORD attribute : kinds) {
        // The names carry the numeric value of the attribute, 2 for hidden and 4 for system, which
        // gives the attr2.txt and attr4.txt expected below.
        std::wstring name = L"attr" + std::to_wstring(attribute) + L".txt";
        ASSERT_TRUE(test::WriteBytes(temp.Path(name), "x"));
        ASSERT_TRUE(SetFileAttributesW(temp.Path(name).c_str(), attribute));
        // Both files go into the same archive, so the second round also extends what the first has
        // created.
        ActionResult result = ExecuteZipAction(ZipOf(temp.Path(name), L"all.zip"));
        EXPECT_TRUE(result.ok && result.performed)
            << attribute << ": " << testing::PrintToString(result.message);
        EXPECT_FALSE(test::Exists(temp.Path(name)));
    }
    EXPECT_EQ((std::vector<std::string>{"attr2.txt", "attr4.txt"}), EntryNames(temp.Path(L"all.zip")));

    // A read-only file could not be deleted after zipping (the system refuses), so it is not added:
    // the archive would hold it and every retry add it again.
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"ro.txt"), "ro"));
    ASSERT_TRUE(SetFileAttributesW(temp.Path(L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ActionResult readOnly = ExecuteZipAction(ZipOf(temp.Path(L"ro.txt"), L"all.zip"));
    EXPECT_FALSE(readOnly.ok);
    EXPECT_EQ(L"Read-only file is not moved into the zip archive: " + temp.Path(L"ro.txt"), readOnly.message);
    EXPECT_EQ("<missing>", EntryContent(temp.Path(L"all.zip"), "ro.txt"));
    EXPECT_EQ("ro", test::ReadBytes(temp.Path(L"ro.txt")));
    // Cleared so that the file can be deleted together with the temporary folder.
    SetFileAttributesW(temp.Path(L"ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ZipLongPaths, SourceAndArchiveBeyondTwoHundredSixtyCharacters) {
    test::TempFolder temp;
    std::wstring sourceFolder = test::DeepFolderPath(temp.Path(L"src"), 300);
    std::wstring source = sourceFolder + L"\\deep.txt";
    ASSERT_TRUE(test::WriteBytes(source, "deep"));
    // The destination is as deep as the source, so reading the file, creating its archive and
    // deleting the source all have to cope with paths above the usual limit of 260 characters.
    std::wstring archiveFolder = test::DeepFolderPath(temp.Path(L"dst"), 300);
    ActionResult result = ExecuteZipAction(ZipOf(source, archiveFolder + L"\\", 0, true));
    ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ((std::vector<std::string>{"deep.txt"}), EntryNames(archiveFolder + L"\\deep.txt.zip"));
    EXPECT_FALSE(test::Exists(source));
}

}  // namespace

namespace {

TEST(ZipNewArchive, ArchiveThatCannotBeCreatedIsReported) {
    test::ScopedLogLevel detailed(2);
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "a"));
    // Windows allows neither the bar nor the question mark in a file name, so creating the archive
    // fails however often it is tried.
    ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"a.txt"), L"bad|name?.zip"));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.performed);
    EXPECT_EQ(L"Failed to create zip archive.", result.message);
    EXPECT_TRUE(test::SessionLogContains(L"Zip action failed: stage='writer_init_new' src='" +
                                         temp.Path(L"a.txt") + L"' archive='" + temp.Path(L"bad|name?.zip") +
                                         L"' entry='a.txt' createdNewArchive=true"));
    // The source has to survive, as its content has not been stored anywhere.
    ExpectOnlyNames(temp.root, {L"a.txt"});
}

}  // namespace

namespace {

TEST(ZipNumeration, AllNumbersTakenKeepsTheNameAndStillAdds) {
    test::TempFolder temp;
    std::vector<std::pair<std::string, std::string>> entries = {{"report.pdf", "0"}};
    // Takes the plain name and each number from 1 to 9999, so the search for a free name runs to
    // its end. The entries are empty to keep the archive quick to write.
    for (int n = 1; n <= 9999; ++n) {
        entries.push_back({"report (" + std::to_string(n) + ").pdf", ""});
    }
    std::wstring archive = temp.Path(L"full.zip");
    ASSERT_TRUE(WriteArchive(archive, entries));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"report.pdf"), "latest"));
    ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"report.pdf"), L"full.zip", 2));
    ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    std::vector<std::string> names = EntryNames(archive);
    // The plain entry, the 9999 numbered ones and the added file make 10001.
    ASSERT_EQ(10001u, names.size());
    // With no number left, the file is added under its plain name, so report.pdf now occurs twice,
    // the new one last.
    EXPECT_EQ("report.pdf", names.back());
    std::vector<test::ZipEntry> read;
    ASSERT_TRUE(test::ReadZipEntries(archive, read));
    // EntryContent would return the first report.pdf, which holds the old content, so the last
    // entry is read directly.
    EXPECT_EQ("latest", read.back().content);
}

}  // namespace

namespace {

// A scan that executes at once runs beside the queue's processor. Two additions to one archive at
// the same time each extended their own copy of it, and the later replacement dropped the entry of
// the earlier one although its source had already been deleted.
TEST(ZipConcurrency, ParallelAdditionsToOneArchiveAllArrive) {
    test::TempFolder temp;
    std::wstring archive = temp.Path(L"shared.zip");
    // 4 threads with 15 files each make 60 additions. The archive does not exist at the start, so
    // the threads also compete for creating it.
    const int kThreads = 4;
    const int kPerThread = 15;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            std::wstring name = L"t" + std::to_wstring(t) + L"_" + std::to_wstring(i) + L".txt";
            // All sources are written before a thread starts, so the archive is the one thing the
            // threads contend for.
            ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\" + name), test::Utf8(name)));
        }
    }
    std::vector<std::thread> threads;
    // One counter per thread, sized in advance: each thread writes to its own element and the
    // vector does not grow, so no lock is needed.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads
        // run; the rest outlives them and is taken by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                std::wstring name = L"t" + std::to_wstring(t) + L"_" + std::to_wstring(i) + L".txt";
                ActionResult result = ExecuteZipAction(ZipOf(temp.Path(L"in\\" + name), archive, 2));
                if (!result.ok || !result.performed) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // The counters and the archive may be read only after all threads have ended, and a thread
        // object destroyed while joinable would end the program.
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(0, failures[t]) << t;
    }
    std::vector<std::string> names = EntryNames(archive);
    // Which thread gets to the archive first changes from run to run, so the order of the entries
    // means nothing and both lists are sorted. The expected list needs it too, since as text
    // t0_10.txt comes before t0_2.txt.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            expected.push_back("t" + std::to_string(t) + "_" + std::to_string(i) + ".txt");
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names);
    // Together with the entry list this is the real proof: each source was deleted, and each one
    // has its entry in the archive.
    ExpectOnlyNames(temp.Path(L"in"), {});
    ExpectOnlyNames(temp.root, {L"in", L"shared.zip"});
}

}  // namespace

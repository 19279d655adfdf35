// Undo of each kind of recorded action on real files: a move back, a taken old path, a changed
// destination, a case-only rename, a zip entry taken back out (also after a kill between putting the
// file back and replacing the archive), the Recycle Bin, and a permanent delete.

#include "actions/UndoAction.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <mutex>

#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES
#include "miniz.h"

#include "actions/ActionDispatch.h"
#include "actions/ActionHistory.h"
#include "actions/QueuedAction.h"
#include "actions/RecycleBinRestore.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "support/ActionTestFiles.h"
#include "support/AppStateFixture.h"
#include "support/TestFiles.h"

namespace {

// The members are built in this order before SetUp runs, so the app state, the temporary folder
// and the running mode stand before the history is opened. They are torn down after TearDown, when
// the history is already closed.
struct UndoTest : ::testing::Test {
    test::AppStateFixture app;
    test::TempFolder files;
    test::ScopedAppMode running{static_cast<int>(AppMode::Running)};

    // A failed ASSERT here makes the framework skip the test body, while TearDown still runs.
    void SetUp() override {
        {
            // The inner block ends the lock before OpenActionHistory is called, so this thread
            // does not hold the settings mutex while the history opens.
            std::lock_guard<std::mutex> lock(SettingsLock());
            GlobalSettings().historyDays = 90;
        }
        ASSERT_TRUE(OpenActionHistory(90));
    }
    // The hook is set through a free function and does not belong to the fixture, so it would
    // outlive a test that ended before its own reset and stop the undo of the next one.
    void TearDown() override {
        SetUndoStepHookForTesting(nullptr);
        CloseActionHistory();
    }

    // Returns the full path even when the write fails. EXPECT is used because ASSERT returns
    // without a value and does not compile in a function that returns one.
    std::wstring File(const std::wstring& name, const std::string& content) {
        std::wstring path = files.Path(name);
        EXPECT_TRUE(test::WriteBytes(path, content));
        return path;
    }

    // Runs the action for real through dispatch; the id of the record it made.
    std::uint64_t Run(const std::wstring& path, ActionType type, const std::wstring& target,
                      bool skipBin = false) {
        QueuedAction action;
        action.path = path;
        action.actionType = static_cast<std::int32_t>(type);
        action.actionTarget = target;
        action.conflictPolicy = 2;
        action.createDestination = true;
        action.skipRecycleBin = skipBin;
        action.ruleName = L"rule";
        // Counting before and after proves that the action made exactly one record, which is what
        // allows the last record to be taken as its own.
        const std::size_t before = HistoryRecordCount();
        EXPECT_TRUE(DispatchAction(action).performed);
        EXPECT_EQ(HistoryRecordCount(), before + 1);
        // Relies on new records going to the end of the history.
        return CopyHistory().back()->id;
    }

    // An unknown id marks the test as failed but still returns a default record, so the
    // comparisons of the caller run on.
    HistoryRecord Record(std::uint64_t id) {
        HistoryRecord record;
        EXPECT_TRUE(FindHistoryRecord(id, record));
        return record;
    }

    // The record as the next start reads it from the file.
    HistoryRecord RecordOnDisk(std::uint64_t id) {
        // Parses the file itself and not the list in memory, so a state that was changed but not
        // saved is caught. Tests compare it beside Record for that reason.
        for (const HistoryRecord& r : ParseHistoryFile(test::ReadBytes(GetHistoryFilePath())))
            if (r.id == id)
                return r;
        ADD_FAILURE() << "record not on disk";
        return HistoryRecord{};
    }
};

// Wine's ntdll exports wine_get_version and the one of Windows does not, so finding the export
// tells the two apart.
bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Keeps the order in which the entries are read, and the tests compare against it: a file zipped
// later stands later in the list.
std::vector<std::string> EntryNames(const std::wstring& archive) {
    std::vector<test::ZipEntry> entries;
    std::vector<std::string> names;
    EXPECT_TRUE(test::ReadZipEntries(archive, entries));
    for (const test::ZipEntry& entry : entries)
        names.push_back(entry.name);
    return names;
}

TEST_F(UndoTest, AMoveGoesBackToItsOldPathWithItsTimeAndIsExempt) {
    const std::wstring source = File(L"in\\report.pdf", "report");
    // Read before the move, because the write time of the restored file is compared with it
    // further down.
    const FileIdentity before = ReadFileIdentity(source);
    // The trailing backslash makes the target a folder, so the file keeps its name and lands at
    // out\report.pdf.
    const std::uint64_t id = Run(source, ActionType::MoveOrRename, files.Path(L"out\\"));
    ASSERT_FALSE(test::Exists(source));

    UndoResult result = UndoHistoryRecord(id);
    ASSERT_TRUE(result.ok) << testing::PrintToString(result.message);
    EXPECT_FALSE(result.numbered);
    EXPECT_EQ(result.restoredPath, source);
    EXPECT_EQ(test::ReadBytes(source), "report");
    EXPECT_EQ(ReadFileIdentity(source).writeTime, before.writeTime);
    EXPECT_FALSE(test::Exists(files.Path(L"out\\report.pdf")));
    EXPECT_EQ(Record(id).undoState, UndoState::Undone);
    EXPECT_EQ(RecordOnDisk(id).undoState, UndoState::Undone);
    EXPECT_TRUE(IsExemptFromAutomaticActions(source));
    EXPECT_TRUE(test::SessionLogContains(L"Action undone: path='" + source + L"' from='" +
                                         files.Path(L"out\\report.pdf") + L"'"));
    // Done once: a second undo changes nothing.
    EXPECT_FALSE(UndoHistoryRecord(id).ok);
    EXPECT_EQ(test::ReadBytes(source), "report");
}

// The move has freed in\report.pdf, which lets the test put another file there before it asks for
// the undo.
TEST_F(UndoTest, ATakenOldPathGetsANumberedNameAndNothingIsOverwritten) {
    const std::wstring source = File(L"in\\report.pdf", "moved one");
    const std::uint64_t id = Run(source, ActionType::MoveOrRename, files.Path(L"out\\"));
    File(L"in\\report.pdf", "newcomer");
    // With number 1 taken as well, the search has to go past report.pdf and report (1).pdf and
    // stops at report (2).pdf. A single newcomer would not show that it goes on counting.
    File(L"in\\report (1).pdf", "also there");

    UndoResult result = UndoHistoryRecord(id);
    ASSERT_TRUE(result.ok) << testing::PrintToString(result.message);
    EXPECT_TRUE(result.numbered);
    EXPECT_EQ(result.restoredPath, files.Path(L"in\\report (2).pdf"));
    // The user has to learn the real place from the message, since it differs from the old path.
    EXPECT_NE(result.message.find(files.Path(L"in\\report (2).pdf")), std::wstring::npos);
    EXPECT_EQ(test::ReadBytes(files.Path(L"in\\report.pdf")), "newcomer");
    EXPECT_EQ(test::ReadBytes(files.Path(L"in\\report (1).pdf")), "also there");
    EXPECT_EQ(test::ReadBytes(files.Path(L"in\\report (2).pdf")), "moved one");
    EXPECT_EQ(Record(id).restoredPath, files.Path(L"in\\report (2).pdf"));
    // The exemption follows the restored file to its numbered name. The newcomer at the old path
    // was not undone and stays open to the rules.
    EXPECT_TRUE(IsExemptFromAutomaticActions(files.Path(L"in\\report (2).pdf")));
    EXPECT_FALSE(IsExemptFromAutomaticActions(files.Path(L"in\\report.pdf")));
}

// Each round moves a fresh file, alters the destination in one way and expects a refusal that
// changes nothing: no file at the old path, the destination as the change left it, and the record
// still at None.
TEST_F(UndoTest, AChangedOrMissingDestinationIsLeftAlone) {
    // The change is a plain function pointer, which lambdas without captures convert to; the
    // destination therefore comes in as an argument. It returns void because ASSERT needs that.
    struct Case {
        const char* name;
        void (*change)(const std::wstring& destination);
    };
    const Case cases[] = {
        {"written again", [](const std::wstring& d) { ASSERT_TRUE(test::WriteBytes(d, "edited since")); }},
        {"same size, newer time",
         [](const std::wstring& d) {
             // FILE_WRITE_ATTRIBUTES is the right SetFileTime needs. No data is written, so
             // content and size stay equal and the time alone has to give the change away.
             HANDLE file = CreateFileW(d.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
             FILETIME later{};
             GetSystemTimeAsFileTime(&later);
             // A FILETIME counts steps of 100 nanoseconds, 10,000,000 to the second, so this adds
             // 600 seconds. Ten minutes ahead cannot be confused with the time the file had when
             // it was moved.
             reinterpret_cast<ULARGE_INTEGER&>(later).QuadPart += 600ull * 10000000;
             SetFileTime(file, nullptr, nullptr, &later);
             CloseHandle(file);
         }},
        {"moved away", [](const std::wstring& d) { ASSERT_TRUE(DeleteFileW(d.c_str())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring source = File(L"in\\a.txt", "original");
        const std::uint64_t id = Run(source, ActionType::MoveOrRename, files.Path(L"out\\"));
        const std::wstring destination = files.Path(L"out\\a.txt");
        c.change(destination);
        // Taken after the change, so the later comparison shows what the undo did and not what the
        // test did. For the deleted file it compares two reads of a missing path.
        const std::string left = test::ReadBytes(destination);
        UndoResult result = UndoHistoryRecord(id);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.message.empty());
        EXPECT_FALSE(test::Exists(source));
        EXPECT_EQ(test::ReadBytes(destination), left);
        EXPECT_EQ(Record(id).undoState, UndoState::None);
        // The next round expects its own file at out\a.txt, so the name has to be free again.
        // After the round that deleted the file this call fails, which does not matter.
        DeleteFileW(destination.c_str());
    }
}

TEST_F(UndoTest, ACaseOnlyRenameGoesBackToItsOldLetters) {
    // The rename as a rule "report.pdf" makes it (by way of a temporary name, as a rename of letters
    // only needs on some systems), recorded as dispatch records it.
    const std::wstring source = File(L"Report.PDF", "case");
    const std::wstring renamed = files.Path(L"report.pdf");
    QueuedAction action;
    action.path = source;
    action.actionType = static_cast<std::int32_t>(ActionType::MoveOrRename);
    const FileIdentity before = ReadFileIdentity(source);
    ASSERT_TRUE(MoveFileExW(source.c_str(), files.Path(L"t.tmp").c_str(), 0));
    ASSERT_TRUE(MoveFileExW(files.Path(L"t.tmp").c_str(), renamed.c_str(), 0));
    // No dispatch ran here, so the test supplies the result itself, with the new spelling as the
    // final path.
    ActionResult result = PerformedResult();
    result.finalPath = renamed;
    RecordExecutedAction(action, result, before);
    const std::uint64_t id = CopyHistory().back()->id;
    // The folder listing shows the letters as they are stored. Opening either spelling would
    // succeed on a file system that ignores case, so a check by path could not tell the two names
    // apart.
    ASSERT_EQ(test::ListFolder(files.Path()), std::vector<std::wstring>{L"report.pdf"});
    UndoResult undone = UndoHistoryRecord(id);
    ASSERT_TRUE(undone.ok) << testing::PrintToString(undone.message);
    EXPECT_FALSE(undone.numbered);
    EXPECT_EQ(test::ListFolder(files.Path()), std::vector<std::wstring>{L"Report.PDF"});
    EXPECT_EQ(test::ReadBytes(source), "case");
}

TEST_F(UndoTest, AZipEntryComesBackWithItsTimeAndOnlyThatEntryLeavesTheArchive) {
    const std::wstring first = File(L"in\\a.txt", "first file");
    const std::wstring second = File(L"in\\b.txt", "second file");
    const FileIdentity before = ReadFileIdentity(first);
    const std::wstring archive = files.Path(L"out\\all.zip");
    const std::uint64_t id = Run(first, ActionType::MoveToZip, archive);
    // The second entry is there to show that the rest of the archive survives; its own record is
    // not undone, so the id is dropped.
    Run(second, ActionType::MoveToZip, archive);
    ASSERT_EQ(EntryNames(archive), (std::vector<std::string>{"a.txt", "b.txt"}));

    UndoResult result = UndoHistoryRecord(id);
    ASSERT_TRUE(result.ok) << testing::PrintToString(result.message);
    EXPECT_EQ(test::ReadBytes(first), "first file");
    EXPECT_EQ(ReadFileIdentity(first).writeTime, before.writeTime);
    EXPECT_EQ(EntryNames(archive), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(test::ListFolder(files.Path(L"out")), std::vector<std::wstring>{L"all.zip"});  // no temporaries
    EXPECT_EQ(test::ListFolder(files.Path(L"in")), std::vector<std::wstring>{L"a.txt"});
    EXPECT_EQ(RecordOnDisk(id).undoState, UndoState::Undone);
    EXPECT_TRUE(IsExemptFromAutomaticActions(first));
}

// The archive gives its file back under the same numbering as a move: a.txt is taken by the
// newcomer, so the file returns as a (1).txt.
TEST_F(UndoTest, AZipUndoToATakenPathGetsANumberedName) {
    const std::wstring source = File(L"in\\a.txt", "zipped");
    const std::uint64_t id = Run(source, ActionType::MoveToZip, files.Path(L"all.zip"));
    File(L"in\\a.txt", "newcomer");
    UndoResult result = UndoHistoryRecord(id);
    ASSERT_TRUE(result.ok) << testing::PrintToString(result.message);
    EXPECT_EQ(result.restoredPath, files.Path(L"in\\a (1).txt"));
    EXPECT_EQ(test::ReadBytes(files.Path(L"in\\a (1).txt")), "zipped");
    EXPECT_EQ(test::ReadBytes(source), "newcomer");
}

// A kill between putting the file back and replacing the archive: the file is in both places, never
// in none; it is exempt meanwhile, and a repeated undo (after a restart) only finishes the archive.
TEST_F(UndoTest, AZipUndoKilledBetweenExtractAndReplaceIsCompletedByUndoingAgain) {
    const std::wstring source = File(L"in\\a.txt", "both places");
    const std::wstring archive = files.Path(L"all.zip");
    const std::uint64_t id = Run(source, ActionType::MoveToZip, archive);

    // A false from the hook stops the undo at that step, as a kill would. Here every step up to
    // Restored goes on, so the file is back in its folder while the archive has not been replaced.
    SetUndoStepHookForTesting([](UndoStep step) { return step != UndoStep::Restored; });
    EXPECT_FALSE(UndoHistoryRecord(id).ok);
    // Cleared before the second undo, which would otherwise stop at the same step.
    SetUndoStepHookForTesting(nullptr);
    EXPECT_EQ(test::ReadBytes(source), "both places");
    EXPECT_EQ(EntryNames(archive), std::vector<std::string>{"a.txt"});

    ASSERT_TRUE(OpenActionHistory(90));  // the restart
    // This state sets the case apart from a taken old path, where the file would come back as a
    // (1).txt beside the one already there.
    EXPECT_EQ(Record(id).undoState, UndoState::Undoing);
    EXPECT_TRUE(IsExemptFromAutomaticActions(source));
    UndoResult again = UndoHistoryRecord(id);
    ASSERT_TRUE(again.ok) << testing::PrintToString(again.message);
    EXPECT_EQ(again.restoredPath, source);  // not a second copy under a numbered name
    EXPECT_EQ(test::ListFolder(files.Path(L"in")), std::vector<std::wstring>{L"a.txt"});
    // EntryNames also expects the archive to be readable, so taking out the last entry must leave
    // a valid archive without entries and not a broken file.
    EXPECT_TRUE(EntryNames(archive).empty());
    EXPECT_EQ(RecordOnDisk(id).undoState, UndoState::Undone);
}

// A kill after the entry was extracted but before it was renamed into place leaves only the
// program's own temporary, which the repeated undo clears away.
TEST_F(UndoTest, AZipUndoKilledBeforeTheRenameLeavesTheArchiveWhole) {
    const std::wstring source = File(L"in\\a.txt", "still zipped");
    const std::wstring archive = files.Path(L"all.zip");
    const std::uint64_t id = Run(source, ActionType::MoveToZip, archive);
    // Stops one stage earlier than the test above: the content is out of the archive but has not
    // reached its old name.
    SetUndoStepHookForTesting([](UndoStep step) { return step != UndoStep::Extracted; });
    EXPECT_FALSE(UndoHistoryRecord(id).ok);
    SetUndoStepHookForTesting(nullptr);
    EXPECT_FALSE(test::Exists(source));
    EXPECT_EQ(EntryNames(archive), std::vector<std::string>{"a.txt"});
    // Nothing stands at the old path yet, so the record is not marked as half done and the next
    // undo starts from the beginning.
    EXPECT_EQ(Record(id).undoState, UndoState::None);

    ASSERT_TRUE(UndoHistoryRecord(id).ok);
    EXPECT_EQ(test::ListFolder(files.Path(L"in")), std::vector<std::wstring>{L"a.txt"});
    EXPECT_TRUE(EntryNames(archive).empty());
}

TEST_F(UndoTest, ARecycledFileIsRestoredFromTheBin) {
    // Without a usable trash folder the rest would say nothing about the undo, so an empty path
    // ends the test here.
    ASSERT_FALSE(test::PrepareTrashFiles().empty());
    // The bin is shared with whatever else runs on the machine; the process id keeps this item
    // apart from those of other runs.
    const std::wstring name = L"binned-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    const std::wstring source = File(name, "from the bin");
    const std::uint64_t id = Run(source, ActionType::Delete, L"");
    ASSERT_FALSE(test::Exists(source));
    // Listing the bin goes through the shell, which needs COM on this thread. It is closed again
    // before the undo, so UndoHistoryRecord cannot lean on the initialization made here.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool listed = false;
    for (const RecycleBinItem& item : ListRecycleBin())
        listed = listed || item.originalPath == source;
    CoUninitialize();
    EXPECT_TRUE(listed) << "the bin lists the file with its old place";

    UndoResult result = UndoHistoryRecord(id);
    if (RunningUnderWine()) {
        // Wine's Recycle Bin ignores the "undelete" verb and names no verbs for its commands: the
        // undo says so and the file stays in the bin, untouched.
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.find(L"still in the bin"), std::wstring::npos);
        EXPECT_FALSE(test::Exists(source));
        EXPECT_EQ(test::ReadBytes(test::PrepareTrashFiles() + L"\\" + name), "from the bin");
        EXPECT_EQ(Record(id).undoState, UndoState::None);
        return;
    }
    ASSERT_TRUE(result.ok) << testing::PrintToString(result.message);
    EXPECT_EQ(test::ReadBytes(source), "from the bin");
    EXPECT_EQ(Record(id).undoState, UndoState::Undone);
}

// A move or a zip entry gets a numbered name when the old path is taken. For the bin the undo
// refuses instead, says that the place is taken and leaves the record at None, so it can be tried
// again later.
TEST_F(UndoTest, ARecycledFileWhoseOldPlaceIsTakenStaysInTheBin) {
    ASSERT_FALSE(test::PrepareTrashFiles().empty());
    const std::wstring name = L"taken-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    const std::wstring source = File(name, "binned");
    const std::uint64_t id = Run(source, ActionType::Delete, L"");
    File(name, "newcomer");
    UndoResult result = UndoHistoryRecord(id);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(L"taken"), std::wstring::npos);
    EXPECT_EQ(test::ReadBytes(source), "newcomer");
    EXPECT_EQ(Record(id).undoState, UndoState::None);
}

// Skipping the bin still makes a record, but one that cannot be undone. Both the query and the
// undo itself have to say so, since a caller may go straight to the undo.
TEST_F(UndoTest, APermanentDeleteIsNotUndoable) {
    const std::wstring source = File(L"gone.txt", "x");
    const std::uint64_t id = Run(source, ActionType::Delete, L"", true);
    const HistoryRecord record = Record(id);
    EXPECT_FALSE(IsUndoable(record));
    UndoResult result = UndoHistoryRecord(id);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(L"cannot be undone"), std::wstring::npos);
    EXPECT_FALSE(test::Exists(source));
}

}  // namespace

// The history of executed actions: what dispatch records for each kind of action, what it leaves
// out, the file's line form read back, a kill at every byte of an append, damaged files and the
// startup compaction.

#include "actions/ActionHistory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>

#include "actions/ActionDispatch.h"
#include "actions/QueuedAction.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "core/TextFile.h"
#include "support/ActionTestFiles.h"
#include "support/AppStateFixture.h"
#include "support/TestFiles.h"

namespace {

// One day is 86,400,000 ms. The ull suffix keeps the arithmetic in 64 bits: 100 days are
// 8,640,000,000 ms, more than 32 bits can hold.
constexpr std::uint64_t kDayMs = 24ull * 60 * 60 * 1000;

// The rule name contains a "|" on purpose, since that character has to survive the file's line
// form. The recycle-bin flag keeps its default, which sends deletes to the bin; a test that wants
// a permanent delete sets it.
QueuedAction ActionOf(const std::wstring& path, ActionType type, const std::wstring& target, int policy = 0) {
    QueuedAction action;
    action.path = path;
    action.actionType = static_cast<std::int32_t>(type);
    action.actionTarget = target;
    action.conflictPolicy = policy;
    action.createDestination = true;
    action.folderPath = L"C:\\Inbox";
    action.ruleName = L"Sort | tidy";
    return action;
}

// Dispatch consults this setting when it records, so a change counts from the next action without
// reopening the history. The lock is needed because the settings are shared global state.
void SetHistoryDays(int days) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().historyDays = days;
}

// A private data folder with the history open, in Running mode.
struct HistoryTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse: the mode is restored first and the
    // application state goes last. TearDown runs before any of that, so the history is closed
    // while the fixture's members still exist.
    test::AppStateFixture app;
    test::TempFolder files;
    test::ScopedAppMode running{static_cast<int>(AppMode::Running)};

    void SetUp() override {
        // The retention is given twice: the setting governs whether dispatch records an action,
        // and the argument decides which old records survive the opening.
        SetHistoryDays(90);
        ASSERT_TRUE(OpenActionHistory(90));
    }
    void TearDown() override { CloseActionHistory(); }

    // Parses the file's present bytes and bypasses the list in memory, so a record that never
    // reached the disk is noticed.
    std::vector<HistoryRecord> OnDisk() const {
        return ParseHistoryFile(test::ReadBytes(GetHistoryFilePath()));
    }

    // Uses EXPECT_TRUE because the ASSERT macros return without a value, which does not compile in
    // a function that returns a string.
    std::wstring File(const std::wstring& name, const std::string& content = "content") {
        std::wstring path = files.Path(name);
        EXPECT_TRUE(test::WriteBytes(path, content));
        return path;
    }
};

TEST_F(HistoryTest, EachKindOfActionIsRecordedWithWhatTheFileBecameAndReadsBack) {
    test::PrepareTrashFiles();
    const std::wstring moved = File(L"report.pdf", "twelve bytes");
    // Read before the move, because afterwards nothing is left at this path; the recorded write
    // time is compared with it at the end.
    const FileIdentity before = ReadFileIdentity(moved);
    // A name taken at the destination: the record names the numbered name the file got.
    File(L"out\\report.pdf", "other");
    const std::wstring zipped = File(L"notes.txt", "zip me");
    const std::wstring recycled = File(L"old.log", "bin");
    const std::wstring deleted = File(L"gone.tmp", "gone");

    // Policy 2 numbers the name: out\report.pdf is taken by the file above, so the moved file
    // becomes out\report (1).pdf.
    ASSERT_TRUE(DispatchAction(ActionOf(moved, ActionType::MoveOrRename, files.Path(L"out\\"), 2)).performed);
    ASSERT_TRUE(DispatchAction(ActionOf(zipped, ActionType::MoveToZip, files.Path(L"all.zip"))).performed);
    QueuedAction recycle = ActionOf(recycled, ActionType::Delete, L"");
    ASSERT_TRUE(DispatchAction(recycle).performed);
    QueuedAction remove = ActionOf(deleted, ActionType::Delete, L"");
    remove.skipRecycleBin = true;
    ASSERT_TRUE(DispatchAction(remove).performed);

    struct Expected {
        std::wstring source;
        HistoryOutcome outcome;
        std::wstring destination;
        std::wstring entry;
    };
    // In dispatch order, which the id check relies on. A zip names the archive as destination and
    // the file's name inside it as entry; both kinds of delete leave the two empty.
    const Expected expected[] = {
        {moved, HistoryOutcome::Moved, files.Path(L"out\\report (1).pdf"), L""},
        {zipped, HistoryOutcome::Zipped, files.Path(L"all.zip"), L"notes.txt"},
        {recycled, HistoryOutcome::Recycled, L"", L""},
        {deleted, HistoryOutcome::DeletedPermanently, L"", L""},
    };
    // In memory, on disk, and after a restart (the file read again).
    std::vector<HistoryRecord> memory;
    // The records are copied by value, so this snapshot stays as it was when the history is opened
    // again below.
    for (const auto& entry : CopyHistory())
        memory.push_back(*entry);
    std::vector<HistoryRecord> disk = OnDisk();
    // Opening again stands in for a restart: the list is rebuilt from the file. The third
    // comparison therefore covers both the writing and the reading.
    ASSERT_TRUE(OpenActionHistory(90));
    std::vector<HistoryRecord> reopened;
    for (const auto& entry : CopyHistory())
        reopened.push_back(*entry);
    for (const std::vector<HistoryRecord>* records : {&memory, &disk, &reopened}) {
        ASSERT_EQ(records->size(), std::size(expected));
        for (size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(i);
            const HistoryRecord& r = (*records)[i];
            EXPECT_EQ(r.source, expected[i].source);
            EXPECT_EQ(r.outcome, expected[i].outcome);
            EXPECT_EQ(r.destination, expected[i].destination);
            EXPECT_EQ(r.entryName, expected[i].entry);
            EXPECT_EQ(r.folder, L"C:\\Inbox");
            EXPECT_EQ(r.rule, L"Sort | tidy");
            EXPECT_EQ(r.undoState, UndoState::None);
            // A fresh history numbers its records from 1, so the record at index 0 has id 1 and
            // the last of the four has id 4.
            EXPECT_EQ(r.id, i + 1);
            EXPECT_GT(r.timeMs, 0u);
        }
    }
    // "twelve bytes" is 12 characters long. Size and write time describe the file that was moved,
    // not the other report.pdf already at the destination.
    EXPECT_EQ(disk[0].size, 12u);
    EXPECT_EQ(disk[0].writeTime, before.writeTime);
}

TEST_F(HistoryTest, SimulationSkipsFailuresAndARetentionOfZeroRecordNothing) {
    const std::wstring path = File(L"a.txt");
    {
        test::ScopedAppMode simulation(static_cast<int>(AppMode::Simulation));
        // A simulated action reports performed as true, so that flag alone must not lead to a
        // record.
        EXPECT_TRUE(DispatchAction(ActionOf(path, ActionType::MoveOrRename, files.Path(L"b.txt"))).performed);
    }
    // A skip (the file is gone) and a failure (no destination).
    EXPECT_FALSE(
        DispatchAction(ActionOf(files.Path(L"missing.txt"), ActionType::MoveOrRename, L"x")).performed);
    EXPECT_FALSE(DispatchAction(ActionOf(path, ActionType::MoveOrRename, L"")).ok);
    // With a retention of 0 the move below still takes place; only its record is left out. The
    // source is still there because the simulated move left it alone.
    SetHistoryDays(0);
    EXPECT_TRUE(DispatchAction(ActionOf(path, ActionType::MoveOrRename, files.Path(L"b.txt"))).performed);
    SetHistoryDays(90);
    // Counted with the retention back at 90, so an empty history means that nothing was recorded,
    // not that recording is switched off at this moment.
    EXPECT_EQ(HistoryRecordCount(), 0u);
    EXPECT_TRUE(OnDisk().empty());
}

TEST(HistoryFile, LinesReadBackWithEveryEscape) {
    HistoryRecord r;
    // The largest unsigned 64-bit value: reading it back through a signed or narrower type would
    // change the id.
    r.id = 18446744073709551615ull;
    r.timeMs = 133000000000000ull;
    r.folder = L"C:\\In|box";
    // The texts mix the characters that could break a line form: "|", a line feed, a backslash
    // before a letter, and non-ASCII letters. The emoji in the source lies outside the 16-bit
    // range, so it takes two wchar_t units on Windows.
    r.rule = L"two\nlines \\p \u0416";
    r.actionType = 1;
    r.outcome = HistoryOutcome::Zipped;
    r.source = L"C:\\In|box\\caf\u00e9 \U0001F600.txt";
    r.destination = L"D:\\Zips\\\u65E5\u672C.zip";
    r.entryName = L"caf\u00e9 \U0001F600 (1).txt";
    // 2 to the power of 40 does not fit in 32 bits, so a size cut to that width would be noticed.
    r.size = 1ull << 40;
    r.writeTime = 133000000000000000ull;
    HistoryRecord undone = r;
    undone.undoState = UndoState::Undone;
    undone.undoTimeMs = 5;
    undone.restoredPath = L"C:\\In|box\\caf\u00e9 (1).txt";
    undone.restoredSize = 3;
    undone.restoredWriteTime = 4;
    // The state line follows the record it changes and is matched by id. Reading both must give
    // one record in its undone form, not two records.
    const std::string file = FormatHistoryFile({r}) + FormatHistoryStateLine(undone) + "\r\n";
    // One byte per character, CR LF only.
    for (size_t i = 0; i < file.size(); ++i)
        if (file[i] == '\n')
            ASSERT_EQ(file[i - 1], '\r');
    HistoryReadStats stats;
    std::vector<HistoryRecord> read = ParseHistoryFile(file, &stats);
    ASSERT_EQ(read.size(), 1u);
    // A line that cannot be read is skipped and counted, so zero shows that the state line was
    // understood and not dropped.
    EXPECT_EQ(stats.damagedLines, 0u);
    // Formatting both sides compares the whole line form at once. The two direct checks after it
    // catch a field that formatting itself would lose on both sides.
    EXPECT_EQ(FormatHistoryRecordLine(read[0]), FormatHistoryRecordLine(undone));
    EXPECT_EQ(read[0].rule, undone.rule);
    EXPECT_EQ(read[0].restoredPath, undone.restoredPath);
}

// A kill while appending leaves the file cut at any byte: every prefix reads as the complete lines
// before the cut, and nothing of the cut line.
TEST(HistoryFile, AFileCutAtAnyByteReadsAsItsCompleteLines) {
    std::vector<HistoryRecord> records(3);
    std::string file = std::string(kHistoryHeader) + "\r\n";
    // Each entry is the offset just past a line's CR LF: three record lines, then the state line
    // for the second record.
    std::vector<size_t> lineEnds;
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].id = i + 1;
        records[i].source = L"C:\\a\\file" + std::to_wstring(i) + L".txt";
        records[i].destination = L"C:\\b\\file" + std::to_wstring(i) + L".txt";
        file += FormatHistoryRecordLine(records[i]) + "\r\n";
        lineEnds.push_back(file.size());
    }
    HistoryRecord undone = records[1];
    undone.undoState = UndoState::Undone;
    undone.restoredPath = records[1].source;
    file += FormatHistoryStateLine(undone) + "\r\n";
    lineEnds.push_back(file.size());
    // Runs from 0 up to and including the full size, so the empty file, cuts inside the header and
    // the uncut file are all covered.
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE(cut);
        size_t complete = 0;
        // A line counts as soon as its text is whole. If one ended at offset 100, cuts at 98, 99
        // and 100 would include it, while 97 would lose its last character and with it the line.
        while (complete < lineEnds.size() && lineEnds[complete] - 2 <= cut)  // CR LF may be cut off
            ++complete;
        std::vector<HistoryRecord> read = ParseHistoryFile(file.substr(0, cut));
        // The fourth line only changes the state of the second record, so the number of records
        // stops at 3.
        ASSERT_EQ(read.size(), std::min<size_t>(complete, 3));
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(read[i].source, records[i].source);
        // The undo shows only once the state line is whole; a cut inside it leaves the second
        // record in its earlier state.
        if (read.size() == 3)
            EXPECT_EQ(read[1].undoState, complete == 4 ? UndoState::Undone : UndoState::None);
    }
}

TEST(HistoryFile, DamagedLinesAreSkippedOneByOne) {
    HistoryRecord a;
    a.id = 1;
    a.source = L"C:\\a.txt";
    HistoryRecord b = a;
    b.id = 2;
    b.source = L"C:\\b.txt";
    const std::string lineA = FormatHistoryRecordLine(a);
    const std::string lineB = FormatHistoryRecordLine(b);
    std::string flipped = lineA;
    // Swaps one character for a different one, whichever stands there, so the line no longer
    // agrees with its checksum.
    flipped[5] = flipped[5] == '1' ? '2' : '1';
    HistoryRecord unknown = a;
    // No record has id 99, so this state line has nothing to change and must not create a record.
    unknown.id = 99;
    unknown.undoState = UndoState::Undone;
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::wstring> sources;
    };
    // Damage costs only the line it sits in. A missing header, a bare LF or a missing last line
    // end does no harm, and a repeated id gives one record. When 20 characters of one line run
    // into the next, the joined line is lost as a whole and reading resumes after it. The binary
    // case passes a length because its text starts with zero bytes, where a plain conversion would
    // stop at once.
    const Case cases[] = {
        {"empty", "", {}},
        {"header only", std::string(kHistoryHeader) + "\r\n", {}},
        {"no header", lineA + "\r\n" + lineB + "\r\n", {L"C:\\a.txt", L"C:\\b.txt"}},
        {"garbage between",
         lineA + "\r\nnot a record\r\n\x01\xff|#0000\r\n" + lineB + "\n",
         {L"C:\\a.txt", L"C:\\b.txt"}},
        {"checksum wrong", flipped + "\r\n" + lineB + "\r\n", {L"C:\\b.txt"}},
        {"duplicate id", lineA + "\r\n" + lineA + "\r\n", {L"C:\\a.txt"}},
        {"state for no record", lineA + "\r\n" + FormatHistoryStateLine(unknown) + "\r\n", {L"C:\\a.txt"}},
        {"two cut lines glued", lineA.substr(0, 20) + lineB + "\r\n" + lineA + "\r\n", {L"C:\\a.txt"}},
        {"only a line end missing", lineA + "\r\n" + lineB, {L"C:\\a.txt", L"C:\\b.txt"}},
        {"binary", std::string("\0\0\0\r\n|||\r\n#\r\n\r\n", 14), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> sources;
        for (const HistoryRecord& r : ParseHistoryFile(c.file))
            sources.push_back(r.source);
        EXPECT_EQ(sources, c.sources);
    }
}

TEST_F(HistoryTest, StartupKeepsTheRetentionAndExemptionsAndRewritesTheFileWhole) {
    // The fixture has already opened the history; it is closed so that the test can put its own
    // file in place before the startup it examines.
    CloseActionHistory();
    const std::uint64_t now = CurrentQueueTimeMs();
    std::vector<HistoryRecord> records;
    for (int i = 0; i < 4; ++i) {
        HistoryRecord r;
        // Ids run from 10 to 13, so the 14 expected later can only come from the highest id and
        // not from the number of records.
        r.id = 10 + i;
        r.source = L"C:\\f" + std::to_wstring(i);
        // With a limit of 90 days, f0 and f1 at 100 days are too old, while f2 and f3 at 40 days
        // are within it.
        r.timeMs = now - (i < 2 ? 100 : 40) * kDayMs;  // two old, two recent
        records.push_back(r);
    }
    records[0].undoState = UndoState::Undone;  // old but still exempt
    records[0].restoredPath = records[0].source;
    // Only the start of the f3 line, with no line end, as a broken append leaves it. The whole f3
    // record stands earlier in the file, so f3 is kept once.
    const std::string lineCut = FormatHistoryRecordLine(records[3]).substr(0, 30);
    ASSERT_TRUE(test::WriteBytes(GetHistoryFilePath(), FormatHistoryFile(records) + "junk\r\n" + lineCut));

    ASSERT_TRUE(OpenActionHistory(90));
    std::vector<std::wstring> kept;
    for (const auto& r : CopyHistory())
        kept.push_back(r->source);
    // f1 is the only one dropped: it is as old as f0 but has no undone state to exempt it.
    EXPECT_EQ(kept, (std::vector<std::wstring>{L"C:\\f0", L"C:\\f2", L"C:\\f3"}));
    // Rewritten: header, the kept records, no junk and no cut line; appends go after them.
    const std::string bytes = test::ReadBytes(GetHistoryFilePath());
    EXPECT_EQ(bytes, FormatHistoryFile({records[0], records[2], records[3]}));
    const std::wstring path = File(L"n.txt");
    ASSERT_TRUE(DispatchAction(ActionOf(path, ActionType::MoveOrRename, files.Path(L"m.txt"))).performed);
    std::vector<HistoryRecord> disk = OnDisk();
    ASSERT_EQ(disk.size(), 4u);
    EXPECT_EQ(disk[3].id, 14u);  // ids go on after the highest kept

    // A retention of 0 keeps only what still holds an exemption.
    CloseActionHistory();
    // The recent f2 and f3 and the record just added go as well; f0 stays because its undone state
    // exempts it from any retention.
    ASSERT_TRUE(OpenActionHistory(0));
    ASSERT_EQ(HistoryRecordCount(), 1u);
    EXPECT_EQ(CopyHistory()[0]->source, L"C:\\f0");
}

// A kill (and a failed rewrite at the next start) leaves a cut last line: the next append must not
// be glued to it, nor take the id of a record the failed rewrite meant to drop (before, it took id 1
// again and was read back as a damaged duplicate).
TEST_F(HistoryTest, AnAppendAfterACutLineStartsALineOfItsOwn) {
    CloseActionHistory();
    HistoryRecord r;
    r.id = 1;
    r.source = L"C:\\kept.txt";
    // One whole record, then the first 25 characters of the same line without a line end.
    const std::string cut = FormatHistoryFile({r}) + FormatHistoryRecordLine(r).substr(0, 25);
    ASSERT_TRUE(test::WriteBytes(GetHistoryFilePath(), cut));
    // The rewrite is refused while another program holds the file without delete sharing.
    HANDLE holder = CreateFileW(GetHistoryFilePath().c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // The handle still shares writing, so the later append gets through although the file cannot
    // be replaced.
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Opening must succeed even when the rewrite fails; the history then goes on with the file as
    // it stands, cut line included.
    ASSERT_TRUE(OpenActionHistory(90));
    const std::wstring path = File(L"n.txt");
    ASSERT_TRUE(DispatchAction(ActionOf(path, ActionType::MoveOrRename, files.Path(L"m.txt"))).performed);
    CloseActionHistory();
    CloseHandle(holder);
    std::vector<HistoryRecord> disk = OnDisk();
    // The cut text is skipped as damaged, leaving the old record and the new one. A count of 1
    // would mean that the new line was joined to the cut one or carried id 1 again.
    ASSERT_EQ(disk.size(), 2u) << test::ReadBytes(GetHistoryFilePath());
    EXPECT_EQ(disk[1].source, path);
}

}  // namespace

/*
 * Exercises the session log from the text of a single line up to a process that is killed in
 * mid-run. A line passed to WriteLog first meets the level gate, then goes to a file chosen once
 * per process and to a newest-first list in memory, and at most one update message waits for the
 * main window. The log view is filled from that list, while rotation trims the log folder. Tests
 * that touch this shared state build an AppStateFixture before any log call, and those that look
 * at messages or the view add a StandInMainWindow before the lines they check.
 */
#include "base/SessionLog.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "base/AppMessages.h"
#include "base/DataPaths.h"
#include "support/AppStateFixture.h"
#include "support/TestFiles.h"

using test::AppStateFixture;

namespace {

// Fields without a parameter, such as wDayOfWeek, stay zero through the empty initializer.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

// The file's lines without the empty piece after the final CR LF.
std::vector<std::string> FileLines(const std::wstring& path) {
    std::string bytes = test::ReadBytes(path);
    // Without this exit, size() - 2 would wrap around for an empty string and substr would throw.
    if (bytes.empty())
        return {};
    // EXPECT is needed here because the ASSERT macros return without a value and so compile only
    // in functions returning void. The run continues after a failure, and pop_back then drops the
    // unfinished last line.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the file must end with a line end";
    std::vector<std::string> lines = test::SplitCrLf(bytes);
    lines.pop_back();
    return lines;
}

// Milliseconds are 0 or start with a nonzero digit, so ".7" and ".45" match while ".007" does not.
// The second group is the text; its dot does not match CR or LF, so an entry with line breaks of
// its own never counts as stamped. The year needs exactly four digits.
const std::regex kStampedLine(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.(0|[1-9]\d{0,2})\] (.*))");

bool IsStamped(const std::string& line, const std::string& text) {
    std::smatch m;
    return std::regex_match(line, m, kStampedLine) && m[2].str() == text;
}

// Folds characters from 0x80 up to '?' on both sides and hands over to the narrow overload, so
// only ASCII text is really compared. Tests about wide characters search the string directly
// instead.
bool IsStamped(const std::wstring& line, const std::wstring& text) {
    std::string narrow;
    for (wchar_t c : line)
        narrow += c < 0x80 ? (char)c : '?';
    std::string narrowText;
    for (wchar_t c : text)
        narrowText += c < 0x80 ? (char)c : '?';
    return IsStamped(narrow, narrowText);
}

// Lists files and folders alike. The folder must end with a backslash, because the search pattern
// is made by appending "*" to it. The result is sorted since FindFirstFileW promises no order,
// which lets tests compare it with a fixed list.
std::vector<std::wstring> LogFolderNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// A file with a chosen last-write time (minutes after a fixed point).
void WriteAgedFile(const std::wstring& path, int minutes) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(test::WriteBytes(path, "old session\r\n"));
    // FILE_WRITE_ATTRIBUTES is all the access SetFileTime needs, and OPEN_EXISTING keeps the
    // content just written.
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ULARGE_INTEGER t;
    // File times count steps of 100 ns, 10,000,000 to the second, so one minute adds 600,000,000.
    // The fixed point lies in the past, which makes these files older than anything a test logs
    // itself.
    t.QuadPart = 133000000000000000ULL + (unsigned long long)minutes * 60ULL * 10000000ULL;
    FILETIME ft{t.LowPart, t.HighPart};
    // The two null arguments leave the creation and last access times as they are; only the last
    // write time is set.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
}

}  // namespace

struct StampCase {
    SYSTEMTIME time;
    const wchar_t* expected;
};

TEST(SessionLogFormat, MillisecondsHaveNoLeadingZerosAndTheRestIsPadded) {
    // The milliseconds 7, 45 and 0 appear as ".7", ".45" and ".0", while month, day, hour, minute
    // and second take two digits. The year is not padded either: 987 stays "987", a form
    // kStampedLine would not match.
    const StampCase cases[] = {
        {Time(2024, 3, 9, 12, 0, 0, 7), L"[2024-03-09 12:00:00.7] text"},
        {Time(2024, 3, 9, 12, 0, 0, 45), L"[2024-03-09 12:00:00.45] text"},
        {Time(2024, 3, 9, 12, 0, 0, 123), L"[2024-03-09 12:00:00.123] text"},
        {Time(2024, 3, 9, 12, 0, 0, 0), L"[2024-03-09 12:00:00.0] text"},
        {Time(2024, 12, 31, 23, 59, 59, 999), L"[2024-12-31 23:59:59.999] text"},
        {Time(987, 1, 2, 3, 4, 5, 60), L"[987-01-02 03:04:05.60] text"},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expected);
        EXPECT_EQ(FormatLogLine(c.time, L"text"), c.expected);
    }
}

// Unlike the stamp inside a line, the file name pads the milliseconds, so 7 becomes "007" and
// names sort by start time. The process id is unpadded and keeps apart two processes that start in
// the same millisecond.
TEST(SessionLogFormat, SessionFileNameCarriesTimeAndProcessId) {
    EXPECT_EQ(SessionLogFileName(Time(2024, 3, 9, 8, 5, 1, 7), 4242),
              L"session_20240309_080501_007_pid4242.log");
    EXPECT_EQ(SessionLogFileName(Time(2024, 11, 30, 23, 59, 58, 999), 7),
              L"session_20241130_235958_999_pid7.log");
}

TEST(SessionLogFormat, FileBytesAreOneBytePerCharacterWithWideCharactersEscaped) {
    // U+00E9 fits in one byte and is written as E9. U+0416 does not, so it becomes the six ASCII
    // characters of a backslash, "u" and four hex digits. CR LF is appended to the line.
    EXPECT_EQ(EncodeLogFileLine(L"caf\u00e9 \u0416"), "caf\xe9 \\u0416\r\n");
    // Line breaks inside the text pass through unchanged, so one entry can take up several lines
    // of the file.
    EXPECT_EQ(EncodeLogFileLine(L"first\r\nsecond"), "first\r\nsecond\r\n");
}

TEST(SessionLogFormat, BoolAndLevelTexts) {
    EXPECT_EQ(BoolText(true), L"true");
    EXPECT_EQ(BoolText(false), L"false");
    EXPECT_EQ(LogLevelText(0), L"none");
    EXPECT_EQ(LogLevelText(1), L"standard");
    EXPECT_EQ(LogLevelText(2), L"detailed");
}

// One pair of configured level and message level. A line is recorded when its level is not above
// the configured one: 2 with 1 passes, 1 with 2 does not.
struct GateCase {
    int configured;
    int level;
    bool recorded;
};

TEST(SessionLogGate, OnlyLinesWithinTheConfiguredLevelAreRecordedAndAnnounced) {
    const GateCase cases[] = {
        {0, 1, false}, {0, 2, false}, {1, 1, true}, {1, 2, false}, {2, 1, true}, {2, 2, true},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "logLevel " << c.configured << " message level " << c.level);
        EXPECT_EQ(LogLevelPasses(c.configured, c.level), c.recorded);

        // Built anew for each case, because the last check needs a state in which no session path
        // has been chosen yet.
        AppStateFixture app;
        test::StandInMainWindow window;
        test::SetLogLevelForTest(c.configured);
        WriteLog(L"gate line", c.level);

        EXPECT_EQ(GetSessionLogLines().size(), c.recorded ? 1u : 0u);
        // The update message must follow the same gate as the memory list, so a dropped line does
        // not wake the window.
        std::vector<MSG> messages = window.TakeMessages();
        bool announced = std::any_of(messages.begin(), messages.end(),
                                     [](const MSG& m) { return m.message == MSG_LOG_UPDATED; });
        EXPECT_EQ(announced, c.recorded);
        // Nothing recorded: not even the session file was chosen.
        EXPECT_EQ(GetSessionLogPath().empty(), !c.recorded);
        if (c.recorded) {
            std::vector<std::string> lines = FileLines(GetSessionLogPath());
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(IsStamped(lines[0], "gate line")) << lines[0];
        }
    }
}

// The level is looked up at each call. The first trace is dropped at level 1 rather than held
// back, so the list has one entry, not two, after the level is raised.
TEST(SessionLogGate, LogDetailedWritesAtLevelTwo) {
    AppStateFixture app;
    test::SetLogLevelForTest(1);
    LogDetailed(L"trace");
    EXPECT_TRUE(GetSessionLogLines().empty());
    test::SetLogLevelForTest(2);
    LogDetailed(L"trace");
    EXPECT_EQ(GetSessionLogLines().size(), 1u);
}

TEST(SessionLogFile, TheFirstLineOpensThisSessionsFileInTheLogFolder) {
    AppStateFixture app;
    WriteLog(L"hello", 1);
    std::wstring path = GetSessionLogPath();
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    ASSERT_EQ(path.rfind(app.DataPath(L"log\\"), 0), 0u);
    std::wstring name = path.substr(app.DataPath(L"log\\").size());
    // Copying character by character is enough, since the pattern accepts only ASCII and anything
    // else would fail to match.
    std::string narrow(name.begin(), name.end());
    EXPECT_TRUE(std::regex_match(narrow, std::regex("session_\\d{8}_\\d{6}_\\d{3}_pid" +
                                                    std::to_string(GetCurrentProcessId()) + "\\.log")))
        << narrow;
    WriteLog(L"world", 1);
    EXPECT_EQ(GetSessionLogPath(), path) << "the path never changes during the process";
    std::vector<std::string> lines = FileLines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(IsStamped(lines[0], "hello"));
    EXPECT_TRUE(IsStamped(lines[1], "world"));
}

// Opening is not subject to the level gate: WriteLog at level 0 chooses no path, but this call
// does and creates the file. The second call must keep the first path, although a name made at
// that moment would carry a different time.
TEST(SessionLogFile, OpeningCreatesAnEmptyFileOnceEvenAtLevelNone) {
    AppStateFixture app;
    test::SetLogLevelForTest(0);
    OpenSessionLogFile();
    std::wstring path = GetSessionLogPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(test::Exists(path));
    EXPECT_EQ(test::ReadBytes(path), "");
    OpenSessionLogFile();
    EXPECT_EQ(GetSessionLogPath(), path);
}

TEST(SessionLogFile, TextsWithLineBreaksAndWideCharactersAreKept) {
    AppStateFixture app;
    WriteLog(L"Action execution failed:\nno access\n\nPath: C:\\\u0424\u043e\u0442\u043e\\a.txt", 1);
    std::string bytes = test::ReadBytes(GetSessionLogPath());
    // In the file the path's own backslash stands directly before the one that begins the escape,
    // because backslashes in the text are not doubled. The LF breaks stay bare LF, and only the
    // end of the entry is CR LF. The search starts at "] " to leave out the stamp.
    EXPECT_NE(
        bytes.find(
            "] Action execution failed:\nno access\n\nPath: C:\\\\u0424\\u043e\\u0442\\u043e\\a.txt\r\n"),
        std::string::npos)
        << bytes;
    // The text has several line breaks but is a single entry in the list.
    ASSERT_EQ(GetSessionLogLines().size(), 1u);
    EXPECT_NE(GetSessionLogLines()[0].find(L"C:\\\u0424\u043e\u0442\u043e\\a.txt"), std::wstring::npos)
        << "the in-memory copy keeps every character";
}

TEST(SessionLogFile, WithoutALogFolderTheSessionAppendsToActivityLog) {
    AppStateFixture app;
    // A file where the log folder should be makes the folder impossible.
    test::WriteBytes(app.DataPath(L"log"), "not a folder");
    // Earlier content lets the test tell appending from overwriting: afterwards the old line must
    // still come first.
    test::WriteBytes(app.DataPath(L"activity.log"), "earlier session\r\n");
    WriteLog(L"fallback line", 1);
    EXPECT_EQ(GetSessionLogPath(), app.DataPath(L"activity.log"));
    std::vector<std::string> lines = FileLines(app.DataPath(L"activity.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier session");
    EXPECT_TRUE(IsStamped(lines[1], "fallback line"));
    // The file that blocks the log folder must neither be deleted nor changed.
    EXPECT_EQ(test::ReadBytes(app.DataPath(L"log")), "not a folder");
}

TEST(SessionLogFile, ALineThatCannotBeWrittenIsStillKeptInMemory) {
    AppStateFixture app;
    WriteLog(L"before", 1);
    std::wstring path = GetSessionLogPath();
    // A folder in the file's place cannot be opened for appending.
    ASSERT_TRUE(MoveFileExW(path.c_str(), (path + L".old").c_str(), 0));
    // The folder takes the name the log file had, while the renamed file keeps the first line.
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    Sleep(kSessionLogPathCheckMs + 50);  // the path is looked at again after this long
    WriteLog(L"while in the way", 1);
    ASSERT_TRUE(RemoveDirectoryW(path.c_str()));
    // No wait is needed this time. The failed attempt before it does not hold up the next line,
    // which creates the file at once.
    WriteLog(L"after", 1);

    std::vector<std::string> lines = FileLines(path);
    // The line that failed is not written later: the new file holds only "after", while memory has
    // all three lines, newest first.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsStamped(lines[0], "after"));
    std::vector<std::wstring> memory = GetSessionLogLines();
    ASSERT_EQ(memory.size(), 3u);
    EXPECT_TRUE(IsStamped(memory[0], L"after"));
    EXPECT_TRUE(IsStamped(memory[1], L"while in the way"));
}

// The file stays open between lines; other programs must still be able to read it, rename it and
// delete it, and the next line goes to a file at the session path again.
TEST(SessionLogFile, TheFileCanBeReadRenamedAndDeletedWhileTheProgramRuns) {
    AppStateFixture app;
    WriteLog(L"one", 1);
    std::wstring path = GetSessionLogPath();
    // The log's own handle is still open for writing, so a reader has to share write access or its
    // open would fail.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    EXPECT_EQ(FileLines(path).size(), 1u) << "nothing waits in a buffer";

    std::wstring renamed = path + L".old";
    ASSERT_TRUE(MoveFileExW(path.c_str(), renamed.c_str(), 0)) << GetLastError();
    Sleep(kSessionLogPathCheckMs + 50);  // the path is looked at again after this long
    WriteLog(L"two", 1);
    // "two" went to a new file at the old path, and the renamed file still has only "one".
    ASSERT_EQ(FileLines(path).size(), 1u);
    EXPECT_TRUE(IsStamped(FileLines(path)[0], "two"));
    EXPECT_EQ(FileLines(renamed).size(), 1u);

    // Deleted as another program would.
    ASSERT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
    Sleep(1100);  // a deletion that waits for the last handle completes when the handle is renewed
    WriteLog(L"three", 1);
    WriteLog(L"four", 1);
    // Just the last line is pinned down. Where "three" ends up depends on when the deletion
    // completes, but by "four" there must be a file at the session path again.
    std::vector<std::string> lines = FileLines(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(IsStamped(lines.back(), "four"));
    EXPECT_EQ(GetSessionLogPath(), path);
}

TEST(SessionLogMemory, The2001stLineDropsTheOldestAndTheLogTabShows2000NewestFirst) {
    AppStateFixture app;
    test::StandInMainWindow window;
    for (int i = 0; i <= 2000; ++i)
        WriteLog(L"line " + std::to_wstring(i), 1);

    std::vector<std::wstring> memory = GetSessionLogLines();
    ASSERT_EQ(memory.size(), 2000u);
    EXPECT_TRUE(IsStamped(memory.front(), L"line 2000"));
    EXPECT_TRUE(IsStamped(memory.back(), L"line 1"));

    // Despite its name this call is used for its effect: it puts the text into the log view, which
    // is then read back.
    GetSessionLogText();
    std::wstring shown = window.LogViewText();
    EXPECT_EQ(shown, BuildSessionLogText());
    std::vector<std::wstring> shownLines = test::SplitCrLf(shown);
    // A CR LF after the last line would give an empty extra piece, making 2001.
    ASSERT_EQ(shownLines.size(), 2000u) << "no line end after the last line";
    EXPECT_TRUE(IsStamped(shownLines.front(), L"line 2000"));
    EXPECT_TRUE(IsStamped(shownLines.back(), L"line 1"));

    // The file keeps all of them.
    EXPECT_EQ(FileLines(GetSessionLogPath()).size(), 2001u);
}

// Two different empty states: before a session file is chosen the log is "not initialized", and
// once it is open but has no lines it is "empty". The view shows the same text as
// BuildSessionLogText.
TEST(SessionLogMemory, TheLogTabExplainsAnEmptyLog) {
    AppStateFixture app;
    EXPECT_EQ(BuildSessionLogText(), L"Current session log is not initialized yet.");
    OpenSessionLogFile();
    EXPECT_EQ(BuildSessionLogText(), L"Current session log is empty.");

    test::StandInMainWindow window;
    GetSessionLogText();
    EXPECT_EQ(window.LogViewText(), L"Current session log is empty.");
}

TEST(SessionLogMemory, WithoutALogViewNothingIsFilled) {
    AppStateFixture app;
    test::StandInMainWindow window;
    WriteLog(L"x", 1);
    SetLogViewHandle(nullptr);
    GetSessionLogText();
    EXPECT_EQ(window.LogViewText(), L"");

    // A view that was destroyed is no view either.
    HWND gone = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 10, 10, window.window, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(gone, nullptr);
    // After this the handle value is still not null, so a null check alone would not recognise it
    // as dead.
    DestroyWindow(gone);
    SetLogViewHandle(gone);
    GetSessionLogText();
    EXPECT_EQ(window.LogViewText(), L"");
}

TEST(SessionLogMemory, LinesFromManyThreadsAreAllKeptWhole) {
    AppStateFixture app;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 150; ++i)
                WriteLog(L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i), 1);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(GetSessionLogLines().size(), 600u);
    std::vector<std::string> lines = FileLines(GetSessionLogPath());
    // 4 threads with 150 lines each make 600. Pieces of two lines mixed together would change this
    // count or fail the pattern below, which has to match the whole line.
    ASSERT_EQ(lines.size(), 600u);
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[[^\]]+\] thread \d line \d+)"))) << line;
}

TEST(SessionLogRotation, KeepsTheNewestFilesAndLeavesFoldersAndOtherFilesAlone) {
    AppStateFixture app;
    std::wstring log = app.DataPath(L"log\\");
    WriteAgedFile(log + L"a_oldest.log", 1);
    WriteAgedFile(log + L"b.log", 2);
    WriteAgedFile(log + L"c.log", 3);
    WriteAgedFile(log + L"d_newest.LOG", 4);
    // These two have the earliest time of all, so they would be the first to go if rotation
    // counted them. "e.logx" also checks that the extension is compared in full: a Windows search
    // for "*.log" can match such a name through its short 8.3 form.
    WriteAgedFile(log + L"notes.txt", 0);
    WriteAgedFile(log + L"e.logx", 0);
    ASSERT_TRUE(test::MakeFolder(log + L"x.log"));
    ASSERT_TRUE(test::WriteBytes(log + L"x.log\\inside.log", "kept"));

    // Four files count as logs, as the upper-case ".LOG" is included. Keeping 2 removes those from
    // minutes 1 and 2 and leaves minutes 3 and 4.
    RotateSessionLogs(2);
    std::vector<std::wstring> expected = {L"c.log", L"d_newest.LOG", L"e.logx", L"notes.txt", L"x.log"};
    EXPECT_EQ(LogFolderNames(log), expected);
    EXPECT_TRUE(test::Exists(log + L"x.log\\inside.log"));
}

TEST(SessionLogRotation, KeepZeroDeletesEveryLogFile) {
    AppStateFixture app;
    std::wstring log = app.DataPath(L"log\\");
    for (int i = 0; i < 3; ++i)
        WriteAgedFile(log + L"s" + std::to_wstring(i) + L".log", i);
    // A folder is spared even when its name ends in ".log" and nothing is to be kept.
    ASSERT_TRUE(test::MakeFolder(log + L"x.log"));
    RotateSessionLogs(0);
    EXPECT_EQ(LogFolderNames(log), std::vector<std::wstring>{L"x.log"});
}

TEST(SessionLogRotation, ANegativeKeepMeansThirty) {
    AppStateFixture app;
    std::wstring log = app.DataPath(L"log\\");
    // Numbering from 100 gives all names the same length, so order by name equals order by age.
    // With 30 kept, the five oldest, s100 to s104, go and s105 to s134 remain.
    for (int i = 0; i < 35; ++i)
        WriteAgedFile(log + L"s" + std::to_wstring(100 + i) + L".log", i);
    RotateSessionLogs(-1);
    std::vector<std::wstring> names = LogFolderNames(log);
    ASSERT_EQ(names.size(), 30u);
    EXPECT_EQ(names.front(), L"s105.log");
    EXPECT_EQ(names.back(), L"s134.log");
}

TEST(SessionLogRotation, CreatesTheLogFolderAndDoesNothingWhenItCannot) {
    {
        AppStateFixture app;
        RotateSessionLogs(5);
        DWORD attributes = GetFileAttributesW(app.DataPath(L"log").c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    {
        // With a file in the folder's place, even keeping zero must leave that file alone.
        AppStateFixture app;
        test::WriteBytes(app.DataPath(L"log"), "a file in the way");
        RotateSessionLogs(0);
        EXPECT_EQ(test::ReadBytes(app.DataPath(L"log")), "a file in the way");
    }
}

TEST(SessionLogRotation, AnEarlySessionFileDeletedByRotationComesBackWithTheNextLine) {
    AppStateFixture app;
    WriteLog(L"early", 1);
    std::wstring path = GetSessionLogPath();
    ASSERT_TRUE(test::Exists(path));
    // This removes the file the process is logging to, although the log has already been opened.
    RotateSessionLogs(0);
    EXPECT_FALSE(test::Exists(path));
    OpenSessionLogFile();
    EXPECT_EQ(GetSessionLogPath(), path);
    WriteLog(L"later", 1);
    std::vector<std::string> lines = FileLines(path);
    // The file starts over with "later"; "early" is not written again and survives only in memory,
    // which is why the list has two entries.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsStamped(lines[0], "later"));
    EXPECT_EQ(GetSessionLogLines().size(), 2u);
}

TEST(SessionLogRotation, AnEarlySessionFileCountsAsTheNewest) {
    AppStateFixture app;
    std::wstring log = app.DataPath(L"log\\");
    WriteAgedFile(log + L"old1.log", 1);
    WriteAgedFile(log + L"old2.log", 2);
    WriteLog(L"early", 1);
    std::wstring path = GetSessionLogPath();
    // The early file was written just now, the aged ones long ago. With 2 kept it takes one place
    // and old2 the other, so old1 is deleted.
    RotateSessionLogs(2);
    EXPECT_TRUE(test::Exists(path));
    EXPECT_TRUE(test::Exists(log + L"old2.log"));
    EXPECT_FALSE(test::Exists(log + L"old1.log"));
}

namespace {

// Counts full refills of the log view, since setting the whole text sends WM_SETTEXT.
int gViewSetTexts = 0;
WNDPROC gViewProc = nullptr;

// Passes every message on to the previous procedure, so the view behaves as usual while being
// counted. CallWindowProcW is required because the value from SetWindowLongPtrW need not be a
// plain function pointer.
LRESULT CALLBACK CountingViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT)
        ++gViewSetTexts;
    return CallWindowProcW(gViewProc, hwnd, message, wParam, lParam);
}

}  // namespace

// Every line used to post its own MSG_LOG_UPDATED: a busy scan filled the window's message queue
// (10,000 messages) and then status lines, scan summaries and watch events were refused.
TEST(SessionLogAnnouncement, ABurstOfLinesPostsOneAnnouncementUntilItIsAcknowledged) {
    AppStateFixture app;
    test::StandInMainWindow window;
    std::thread worker([] {
        for (int i = 0; i < 20000; ++i)
            WriteLog(L"burst line " + std::to_wstring(i), 1);
    });
    worker.join();
    // Each call counts only messages that arrived since the call before it.
    auto announcements = [&] {
        std::vector<MSG> messages = window.TakeMessages();
        return std::count_if(messages.begin(), messages.end(),
                             [](const MSG& m) { return m.message == MSG_LOG_UPDATED; });
    };
    EXPECT_EQ(announcements(), 1);
    // Taking the message from the queue does not end the pending state; only AcknowledgeLogUpdate
    // does, and without it the next lines would post nothing.
    EXPECT_TRUE(IsLogUpdatePending());
    AcknowledgeLogUpdate();
    WriteLog(L"after the refresh", 1);
    WriteLog(L"and one more", 1);
    EXPECT_EQ(announcements(), 1);
}

// The view used to be refilled with all 2,000 lines for every new one (130 to 275 ms each under
// Wine). It now gets only the new lines, and still ends showing exactly the full text.
TEST(SessionLogMemory, TheViewGetsOnlyNewLinesAndEndsAsARefillWouldShowIt) {
    AppStateFixture app;
    test::StandInMainWindow window;
    gViewSetTexts = 0;
    gViewProc = (WNDPROC)SetWindowLongPtrW(window.logView, GWLP_WNDPROC, (LONG_PTR)CountingViewProc);
    for (int i = 0; i < 1500; ++i)
        WriteLog(L"line " + std::to_wstring(i), 1);
    GetSessionLogText();
    // The first fill puts all 1500 lines into the view in one go.
    EXPECT_EQ(gViewSetTexts, 1);
    EXPECT_EQ(window.LogViewText(), BuildSessionLogText());

    // New lines, one with line breaks of its own, and enough of them to push old ones off the list.
    WriteLog(L"Action execution failed:\nno access\n\nPath: C:\\a.txt", 1);
    GetSessionLogText();
    // The list grows from 1501 entries to 1801, then reaches its limit of 2000. The second round
    // pushes out 101 old lines and the third 300, so the view must both add new lines and remove
    // old ones.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 300; ++i)
            WriteLog(L"round " + std::to_wstring(round) + L" line " + std::to_wstring(i), 1);
        GetSessionLogText();
        EXPECT_EQ(window.LogViewText(), BuildSessionLogText()) << "round " << round;
    }
    EXPECT_EQ(gViewSetTexts, 1) << "no refill after the first";
    // The entry with its own line breaks still counts as one piece, because those breaks are bare
    // LF.
    EXPECT_EQ(test::SplitCrLf(window.LogViewText()).size(), 2000u);

    // More new lines than the list holds: refilled.
    for (int i = 0; i < 2500; ++i)
        WriteLog(L"flood " + std::to_wstring(i), 1);
    GetSessionLogText();
    EXPECT_EQ(gViewSetTexts, 2);
    EXPECT_EQ(window.LogViewText(), BuildSessionLogText());
    SetWindowLongPtrW(window.logView, GWLP_WNDPROC, (LONG_PTR)gViewProc);
}

namespace {

std::wstring TestExeFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring p(path);
    // Keeps the trailing separator, so a file name can be appended directly. Without any
    // separator, npos + 1 is 0 and the result is empty.
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

}  // namespace

// Every line is in the file once WriteLog has returned: a process killed right after its last line
// (no exit handler, no flush) leaves all of them, each whole with its line end.
TEST(SessionLogKill, EveryLineWriteLogReturnedForSurvivesAKill) {
    test::TempFolder dir;
    const std::wstring data = dir.Path() + L"\\";
    ASSERT_TRUE(test::WriteBytes(data + L"portable.mode", ""));
    const int count = 5000;
    // Both paths are quoted because they may contain spaces. The folder is passed without a final
    // backslash, since a backslash before the closing quote would be parsed as an escaped quote.
    std::wstring commandLine = L"\"" + TestExeFolder() + L"sessionlog_kill_helper.exe\" \"" + dir.Path() +
                               L"\" " + std::to_wstring(count);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
    // constant.
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process))
        << GetLastError();
    CloseHandle(process.hThread);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    // Code 7 separates the intended kill from a normal end or an early failure, either of which
    // would make the checks below meaningless.
    ASSERT_EQ(code, 7u) << "the helper ends itself with TerminateProcess";

    const std::vector<std::wstring> names = LogFolderNames(data + L"log\\");
    ASSERT_EQ(names.size(), 1u);
    const std::vector<std::string> lines = FileLines(data + L"log\\" + names[0]);
    ASSERT_EQ(lines.size(), size_t(count));
    for (int i : {0, count / 2, count - 1})
        EXPECT_TRUE(IsStamped(lines[size_t(i)], "line " + std::to_string(i))) << i;
}

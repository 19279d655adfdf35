#include "base/StatusLines.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <regex>
#include <thread>

#include "base/AppMessages.h"
#include "base/SessionLog.h"
#include "support/AppStateFixture.h"

using test::AppStateFixture;
using test::StandInMainWindow;

namespace {

int CountMessages(const std::vector<MSG>& messages, UINT id) {
    int count = 0;
    for (const MSG& m : messages)
        count += m.message == id ? 1 : 0;
    return count;
}

// The prefix has eleven characters: in "[07:05:09] " two brackets, eight for the time and the
// blank after it. Its digits are matched by pattern, since the test cannot know the second at
// which the text was shown; the rest must equal the text exactly.
bool ShowsWithTimePrefix(const std::wstring& shown, const std::wstring& text) {
    // With a shorter string, begin() + 11 below would run past the end.
    if (shown.size() < 11)
        return false;
    std::string prefix(shown.begin(), shown.begin() + 11);
    return std::regex_match(prefix, std::regex(R"(\[\d{2}:\d{2}:\d{2}\] )")) && shown.substr(11) == text;
}

// Every text given to part 0 of the status bar, in order, exactly as sent (the control itself turns
// line breaks into blanks).
std::vector<std::wstring> gShownTexts;
// The procedure the bar had before recording began. It is a single global, so only one status bar
// can be recorded at a time.
WNDPROC gStatusBarProc = nullptr;

// Sits in front of the bar's own procedure. The low byte of wParam is the part index and the byte
// above it holds drawing flags, so only the low byte is compared. The text is copied because the
// pointer need not outlive the call.
LRESULT CALLBACK RecordingStatusBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == SB_SETTEXTW && LOBYTE(LOWORD(wParam)) == 0)
        gShownTexts.push_back((const wchar_t*)lParam);
    return CallWindowProcW(gStatusBarProc, hwnd, message, wParam, lParam);
}

// Records for as long as it lives. It must be declared after the window that owns the bar: locals
// are destroyed in reverse order, so the old procedure is put back while the bar still exists.
struct RecordStatusBar {
    explicit RecordStatusBar(HWND bar) : bar(bar) {
        gShownTexts.clear();
        gStatusBarProc = (WNDPROC)SetWindowLongPtrW(bar, GWLP_WNDPROC, (LONG_PTR)RecordingStatusBarProc);
    }
    ~RecordStatusBar() { SetWindowLongPtrW(bar, GWLP_WNDPROC, (LONG_PTR)gStatusBarProc); }
    HWND bar;
};

}  // namespace

TEST(StatusLinesFormat, PrefixIsTheTwoDigitTime) {
    SYSTEMTIME t{};
    t.wHour = 7;
    t.wMinute = 5;
    t.wSecond = 9;
    EXPECT_EQ(FormatStatusText(t, L"Rules saved"), L"[07:05:09] Rules saved");
    t.wHour = 23;
    t.wMinute = 59;
    t.wSecond = 58;
    // An empty text still gets the whole prefix, its trailing blank included.
    EXPECT_EQ(FormatStatusText(t, L""), L"[23:59:58] ");
}

TEST(StatusLinesWithoutWindow, NothingIsLoggedQueuedOrPosted) {
    AppStateFixture app;
    // The next test gets its log lines at this same level, so the empty log below is due to the
    // absent window and not to the level.
    test::SetLogLevelForTest(2);
    ASSERT_FALSE(MainWindowAvailable());
    PostUiStatus(L"before the window");
    PostStatusMessage(L"before the window");
    EXPECT_FALSE(QueueScanCompletionText(L"scan done"));
    EXPECT_TRUE(PeekPendingStatusTexts().empty());
    EXPECT_TRUE(GetSessionLogLines().empty()) << "no log line either";
    std::wstring text;
    EXPECT_FALSE(TakeScanCompletionText(text));
    ShowStatusText(L"no status bar");  // must simply return
}

TEST(StatusLinesWithWindow, TwoQuickLinesAreBothLoggedAndTheNewestIsShown) {
    AppStateFixture app;
    test::SetLogLevelForTest(2);
    StandInMainWindow window;
    PostUiStatus(L"first line");
    PostUiStatus(L"second line");

    std::vector<std::wstring> logged = GetSessionLogLines();
    ASSERT_EQ(logged.size(), 2u);
    // The log is returned newest first, the pending queue below oldest first.
    EXPECT_NE(logged[0].find(L"] UI status posted: second line"), std::wstring::npos);
    EXPECT_NE(logged[1].find(L"] UI status posted: first line"), std::wstring::npos);
    EXPECT_EQ(PeekPendingStatusTexts(), (std::vector<std::wstring>{L"first line", L"second line"}));
    // One announcement covers both: a busy worker must not fill the window's message queue.
    std::vector<MSG> messages = window.TakeMessages();
    EXPECT_EQ(CountMessages(messages, MSG_STATUS_PENDING), 1);
    for (const MSG& m : messages) {
        if (m.message == MSG_STATUS_PENDING) {
            // The announcement has no payload; the texts stay in the queue until the drain, so a
            // lost or repeated announcement frees nothing twice.
            EXPECT_EQ(m.wParam, 0u);
            EXPECT_EQ(m.lParam, 0);
        }
    }

    HandleStatusPending();
    EXPECT_TRUE(ShowsWithTimePrefix(window.StatusText(), L"second line")) << "the last one stays visible";
    EXPECT_TRUE(PeekPendingStatusTexts().empty());
    // The second announcement finds the queue already drained and changes nothing.
    HandleStatusPending();
    EXPECT_TRUE(ShowsWithTimePrefix(window.StatusText(), L"second line"));
}

// The drain used to set every queued text in turn, one repaint each, only for the last to stay:
// a 4,000-file scan stalled the window for seconds.
TEST(StatusLinesWithWindow, TheDrainShowsOnlyTheNewestTextAndAnnouncesAgainAfterwards) {
    AppStateFixture app;
    StandInMainWindow window;
    // StatusText() gives only the final text. The recorder also shows how many texts were set on
    // the way there.
    RecordStatusBar record(window.statusBar);
    PostUiStatus(L"a");
    PostUiStatus(L"b");
    PostUiStatus(L"c");
    HandleStatusPending();

    ASSERT_EQ(gShownTexts.size(), 1u);
    EXPECT_TRUE(ShowsWithTimePrefix(gShownTexts[0], L"c"));
    EXPECT_TRUE(PeekPendingStatusTexts().empty());
    // HandleStatusPending was called directly, so the message posted for "a" is still waiting.
    // Taking it here empties the window's queue, and the count after "d" then covers the new
    // announcement alone.
    EXPECT_EQ(CountMessages(window.TakeMessages(), MSG_STATUS_PENDING), 1);

    // After the drain the next text is announced again.
    PostUiStatus(L"d");
    EXPECT_EQ(CountMessages(window.TakeMessages(), MSG_STATUS_PENDING), 1);
    HandleStatusPending();
    ASSERT_EQ(gShownTexts.size(), 2u);
    EXPECT_TRUE(ShowsWithTimePrefix(gShownTexts[1], L"d"));
}

TEST(StatusLinesWithWindow, PostsFromWorkerThreadsAllArrive) {
    AppStateFixture app;
    StandInMainWindow window;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                PostUiStatus(L"worker " + std::to_wstring(t) + L" " + std::to_wstring(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads with 25 texts each make 100. Only the number is checked, because the order between
    // threads changes from run to run.
    EXPECT_EQ(PeekPendingStatusTexts().size(), 100u);
    EXPECT_EQ(CountMessages(window.TakeMessages(), MSG_STATUS_PENDING), 1);
    HandleStatusPending();
    EXPECT_TRUE(PeekPendingStatusTexts().empty());
}

TEST(StatusLinesWithWindow, ADirectStatusMessageCarriesItsTextAndIsNotLogged) {
    AppStateFixture app;
    test::SetLogLevelForTest(2);
    StandInMainWindow window;
    RecordStatusBar record(window.statusBar);
    PostStatusMessage(L"Action execution failed:\nno access\n\nPath: C:\\a.txt");
    EXPECT_TRUE(GetSessionLogLines().empty());
    EXPECT_TRUE(PeekPendingStatusTexts().empty());

    std::vector<MSG> messages = window.TakeMessages();
    ASSERT_EQ(CountMessages(messages, MSG_SHOW_STATUS), 1);
    for (const MSG& m : messages) {
        if (m.message != MSG_SHOW_STATUS)
            continue;
        EXPECT_EQ(m.wParam, 0u);
        ASSERT_NE(m.lParam, 0);
        // The message owns a string on the heap. It has to be compared before HandleShowStatus,
        // which deletes it.
        EXPECT_EQ(*(std::wstring*)m.lParam, L"Action execution failed:\nno access\n\nPath: C:\\a.txt");
        HandleShowStatus(m.lParam);  // shows and frees
    }
    // The recorder sees the text before the control changes it, so the line breaks can be compared
    // as well.
    ASSERT_EQ(gShownTexts.size(), 1u);
    EXPECT_TRUE(
        ShowsWithTimePrefix(gShownTexts[0], L"Action execution failed:\nno access\n\nPath: C:\\a.txt"));
    HandleShowStatus(0);  // an empty payload is ignored
}

TEST(StatusLinesWithWindow, ShowStatusTextSetsPartZeroAtOnce) {
    AppStateFixture app;
    StandInMainWindow window;
    ShowStatusText(L"Rules loaded from file");
    EXPECT_TRUE(ShowsWithTimePrefix(window.StatusText(), L"Rules loaded from file"))
        << window.StatusText().size();
    // Without a bar handle the text is dropped, and the bar keeps what it showed before.
    SetStatusBarHandle(nullptr);
    ShowStatusText(L"ignored");
    EXPECT_TRUE(ShowsWithTimePrefix(window.StatusText(), L"Rules loaded from file"));
}

TEST(StatusLinesScanCompletion, TextsAreTakenOldestFirstAndEachIsAnnounced) {
    AppStateFixture app;
    StandInMainWindow window;
    EXPECT_TRUE(QueueScanCompletionText(L"scan one"));
    EXPECT_TRUE(QueueScanCompletionText(L"scan two"));
    // Unlike status lines, two texts give two messages: each take removes one text, so one shared
    // announcement would leave the second waiting.
    EXPECT_EQ(CountMessages(window.TakeMessages(), MSG_SCAN_FINISHED), 2);
    std::wstring text;
    ASSERT_TRUE(TakeScanCompletionText(text));
    EXPECT_EQ(text, L"scan one");
    ASSERT_TRUE(TakeScanCompletionText(text));
    EXPECT_EQ(text, L"scan two");
    EXPECT_FALSE(TakeScanCompletionText(text));
}

TEST(StatusLinesScanCompletion, ShutdownClearsBothQueues) {
    AppStateFixture app;
    StandInMainWindow window;
    PostUiStatus(L"pending");
    QueueScanCompletionText(L"scan");
    ClearStatusQueues();
    EXPECT_TRUE(PeekPendingStatusTexts().empty());
    std::wstring text;
    EXPECT_FALSE(TakeScanCompletionText(text));
}

// A main window whose thread has ended cannot be posted to: the texts must not pile up in the queue.
TEST(StatusLinesScanCompletion, AWindowThatIsGoneTakesNothing) {
    AppStateFixture app;
    StandInMainWindow window;
    DestroyWindow(window.window);
    PostUiStatus(L"late");
    EXPECT_FALSE(QueueScanCompletionText(L"late scan"));
    PostStatusMessage(L"late");
    EXPECT_TRUE(PeekPendingStatusTexts().empty());
    std::wstring text;
    EXPECT_FALSE(TakeScanCompletionText(text));
}

// Status lines posted faster than the window drains them used to queue one message each, until the
// window's message queue overflowed and refused everything else.
TEST(StatusLinesWithWindow, ABurstOfStatusLinesLeavesOneAnnouncementInTheQueue) {
    // The window's thread waits in join() and handles no messages during the burst. Windows by
    // default holds at most 10,000 posted messages per queue, so 20,000 texts with a message each
    // would not fit.
    AppStateFixture app;
    StandInMainWindow window;
    std::thread worker([] {
        for (int i = 0; i < 20000; ++i)
            PostUiStatus(L"file " + std::to_wstring(i));
    });
    worker.join();
    EXPECT_EQ(CountMessages(window.TakeMessages(), MSG_STATUS_PENDING), 1);
    HandleStatusPending();
    // The loop counts from 0, so the last of the 20,000 texts is number 19999.
    EXPECT_TRUE(ShowsWithTimePrefix(window.StatusText(), L"file 19999"));
}

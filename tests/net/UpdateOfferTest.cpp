// What the user sees after a check, against a real HTTPS server: the boxes, the update dialog and
// "Skip this version", the download with its progress dialog and cancel, the SHA-256 verification
// and the installer started with its exact parameters (a stand-in that records how it was started).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "base/AppMessages.h"
#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "net/HttpsTestServer.h"
#include "net/OnlineConfig.h"
#include "net/Sha256.h"
#include "net/UpdateCheck.h"
#include "ui/UpdateDialog.h"
#include "net/UpdateDownload.h"
#include "ui/DownloadDialog.h"
#include "ui/UpdateOffer.h"
#include "support/AppStateFixture.h"
#include "support/MainWindowHarness.h"
#include "support/TestFiles.h"

namespace {

using nettest::HttpsTestServer;
using nettest::Route;

// Builds an in-memory response with status 200 unless a test passes another, such as 500 or 404.
// Tests that need chunks, delays, redirect headers or a body read from a file fill in a Route
// themselves.
Route Text(const std::string& body, int status = 200) {
    Route route;
    route.status = status;
    route.body = body;
    return route;
}

// The result keeps its trailing separator, so callers append a file name directly: for
// "C:\t\a.exe" the last backslash is at index 4 and the first 5 characters, "C:\t\", are returned.
std::wstring ExeFolder() {
    wchar_t path[2048] = {};
    GetModuleFileNameW(nullptr, path, 2048);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// A top-level window of this process with this class, or null.
HWND FindOwnWindow(const wchar_t* className) {
    // FindWindowExW resumes after the window passed as its second argument, so feeding each match
    // back in walks through the windows of this class; null starts at the first. The process check
    // matters for shared classes such as "#32770", which other programs have open too.
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, className, nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(found, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(found))
            return found;
    }
    return nullptr;
}

// Polls every 20 ms and gives up with null after the limit, so callers on the second thread must
// handle null before they use the handle.
HWND WaitForOwnWindow(const wchar_t* className, DWORD limitMs = 20000) {
    ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < limitMs) {
        if (HWND window = FindOwnWindow(className))
            return window;
        Sleep(20);
    }
    return nullptr;
}

std::wstring TextOf(HWND window) {
    wchar_t buffer[4096] = {};
    // The window belongs to the test thread, which may be busy, so the request is limited to 5
    // seconds. On a timeout or a null window the zeroed buffer is returned as an empty string, and
    // text beyond 4095 characters is cut.
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, (LPARAM)buffer, SMTO_NORMAL, 5000, nullptr);
    return buffer;
}

// Works a dialog of the test thread's modal loop from a second thread, as a user would.
struct DialogUser {
    // The thread starts here, before the test thread has opened its dialog, so the work passed in
    // has to wait for its window first.
    explicit DialogUser(std::function<void()> work) : worker(std::move(work)) {}
    // Tests put a DialogUser in a block of its own: leaving the block joins the thread, so what it
    // wrote through references is complete before the expectations read it. Those variables must
    // be declared outside the block to outlive the thread.
    ~DialogUser() {
        if (worker.joinable())
            worker.join();
    }
    std::thread worker;
};

// What the update dialog showed, and the answer given to it.
struct UpdateDialogSeen {
    // Stays false when no dialog turned up within the wait; the other fields then keep their
    // defaults too.
    bool shown = false;
    std::wstring title, mainButton, notes;
    bool hasSkip = false;
    bool ownerDisabled = false;
};

// Answers the update dialog: ticks "Skip this version" when asked, then presses IDOK or IDCANCEL.
void AnswerUpdateDialog(UpdateDialogSeen& seen, HWND owner, bool skip, int button) {
    // Runs on the DialogUser thread. The wait also covers the update check itself, because the
    // tests evaluate Check() as an argument after this thread has started.
    HWND dialog = WaitForOwnWindow(kUpdateDialogClass);
    if (!dialog)
        return;
    seen.shown = true;
    seen.title = TextOf(dialog);
    seen.mainButton = TextOf(GetDlgItem(dialog, IDOK));
    HWND skipBox = GetDlgItem(dialog, kUpdateSkipCheckboxId);
    seen.hasSkip = skipBox != nullptr;
    // Read while the dialog is still open, as a modal dialog disables its owner for just that
    // time.
    seen.ownerDisabled = owner != nullptr && !IsWindowEnabled(owner);
    // A dialog without release notes has no edit control; notes then stays empty, which is how a
    // test recognises the missing box.
    HWND edit = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
    if (edit)
        seen.notes = TextOf(edit);
    // Sent rather than posted, so the box is already ticked when the button press below is
    // handled.
    if (skip && skipBox)
        SendMessageTimeoutW(skipBox, BM_SETCHECK, BST_CHECKED, 0, SMTO_NORMAL, 5000, nullptr);
    // Posted rather than sent, so this thread does not wait for whatever the button sets off and
    // can go on to look for the next window, such as the download dialog.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(dialog, button));
}

// Shared set-up of the tests here. Members are built in this order and destroyed in reverse, so
// the application state is in place before the server, the temporary folder and the window, and
// outlasts them.
struct UpdateOffer : ::testing::Test {
    test::AppStateFixture state{true};
    HttpsTestServer server;
    test::TempFolder temp;
    test::StandInMainWindow window;
    // The values of TMP and TEMP from before the test; empty means the variable was not set or did
    // not fit the buffer.
    std::wstring savedTmp, savedTemp;

    void SetUp() override {
        ASSERT_TRUE(server.Started()) << server.Failure();
        // The log is set up before a test body runs, because many tests count its lines with
        // CountLog.
        test::SetLogLevelForTest(2);
        OpenSessionLogFile();
        savedTmp = Env(L"TMP");
        savedTemp = Env(L"TEMP");
        // The installer goes to this test's own temporary folder.
        SetEnvironmentVariableW(L"TMP", (temp.Path() + L"\\").c_str());
        SetEnvironmentVariableW(L"TEMP", (temp.Path() + L"\\").c_str());
        // Makes sure the redirection took effect; otherwise InstallerPath would look in a
        // different folder from the one the program writes to, and the checks for deleted files
        // would prove nothing.
        ASSERT_EQ(UserTempFolder(), temp.Path() + L"\\");
    }
    void TearDown() override {
        // Cancelling first keeps the join short. The check's thread has to be finished before the
        // server and the window are destroyed with the fixture.
        CancelUpdateCheck();
        JoinUpdateCheck();
        // Passing null removes the variable, so one that was unset before the test is unset again
        // instead of being left empty.
        SetEnvironmentVariableW(L"TMP", savedTmp.empty() ? nullptr : savedTmp.c_str());
        SetEnvironmentVariableW(L"TEMP", savedTemp.empty() ? nullptr : savedTemp.c_str());
    }

    static std::wstring Env(const wchar_t* name) {
        wchar_t buffer[2048] = {};
        // Returns 0 for a missing variable and the required size when the buffer is too small;
        // both cases end as an empty string below.
        DWORD length = GetEnvironmentVariableW(name, buffer, 2048);
        return length > 0 && length < 2048 ? buffer : L"";
    }

    // A whole check through its thread and message.
    UpdateCheckResult Check(bool manual) {
        StartUpdateCheck(window.window, manual);
        // Joining before the messages are taken means the thread has finished posting, so the
        // result is already in the queue.
        JoinUpdateCheck();
        UpdateCheckResult result;
        int count = 0;
        for (MSG& msg : window.TakeMessages()) {
            if (msg.message == MSG_UPDATE_CHECK_RESULT) {
                // The message carries a heap object that its receiver owns; the unique_ptr frees
                // it after the copy.
                std::unique_ptr<UpdateCheckResult> posted((UpdateCheckResult*)msg.lParam);
                result = *posted;
                ++count;
            }
        }
        // Each check must post exactly one result. With none, the default-constructed result is
        // returned and this expectation fails.
        EXPECT_EQ(count, 1);
        return result;
    }

    // Counts matching lines, not matches within a line, over the whole session log. Tests that
    // loop over several cases therefore expect either a total or a different text for each case.
    int CountLog(const std::wstring& part) {
        int count = 0;
        for (const std::wstring& line : GetSessionLogLines())
            count += line.find(part) != std::wstring::npos ? 1 : 0;
        return count;
    }

    // Repeats the name the program gives the download, so "2.0" becomes SortwellSetup_2.0.exe in
    // the test's temporary folder. The folder path has no trailing separator, hence the one added
    // here.
    std::wstring InstallerPath(const std::wstring& version) {
        return temp.Path() + L"\\SortwellSetup_" + version + L".exe";
    }

    // Serves the recording stand-in installer and a release document that points to it.
    std::wstring ServeInstaller(const std::string& version, const std::string& shaLine) {
        // The extra line goes at the end of the release document and brings its own line break, or
        // is empty for a document without a digest. The returned digest is that of the served
        // file, so a caller can publish it in a second document.
        Route installer;
        installer.bodyFile = ExeFolder() + L"net_installer_recorder.exe";
        server.SetRoute("/setup.exe", installer);
        server.SetRoute(nettest::kReleasePath,
                        Text("latestVersion=" + version +
                             "\ndownloadUrlInstaller=https://localhost/setup.exe\n" + shaLine));
        return FileSha256Hex(installer.bodyFile);
    }

    // Looks through what the server received; mostly used to prove that a refused or declined
    // update never fetched its file.
    bool Requested(const std::string& path) {
        for (const nettest::ReceivedRequest& request : server.Requests())
            if (request.path == path)
                return true;
        return false;
    }
};

TEST_F(UpdateOffer, UpToDateIsABoxForAManualCheckAndSilenceForAnAutomaticOne) {
    // The running program counts as version 1.0, so an equal version is not an update.
    server.SetRoute(nettest::kReleasePath, Text("latestVersion=1.0\n"));
    {
        // Armed before the call, because the message box blocks the test thread until somebody
        // answers it.
        test::MessageBoxAnswer ok(L"Update Check", IDOK);
        EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(true)), UpdateOutcome::UpToDate);
        EXPECT_TRUE(ok.Answered());
        EXPECT_EQ(ok.text, L"You are already using the latest version.");
    }
    // No answer is armed here, so a box shown by mistake would hold this call up instead of
    // passing unnoticed.
    EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(false)), UpdateOutcome::UpToDate);
}

TEST_F(UpdateOffer, AFailedCheckIsABoxWhenManualAndALogLineWhenAutomatic) {
    server.SetRoute(nettest::kReleasePath, Text("", 500));
    {
        test::MessageBoxAnswer ok(L"Update Check", IDOK);
        EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(true)), UpdateOutcome::Failed);
        EXPECT_EQ(ok.text, L"Could not check for updates. Please try again later.");
    }
    EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(false)), UpdateOutcome::Failed);
    // One manual and one automatic check have failed by now, so a count of 1 shows that just one
    // of them wrote this line.
    EXPECT_EQ(CountLog(L"Automatic update check failed: Could not reach update server."), 1);
}

TEST_F(UpdateOffer, WithoutAnAcceptableAddressTheUserIsSentToTheWebsite) {
    // Each address breaks a different rule: plain HTTP, a host that is not allowed, and a user
    // name in front of an allowed host.
    const char* refused[] = {"http://localhost/setup.exe", "https://evil.example/setup.exe",
                             "https://me@localhost/setup.exe"};
    for (const char* url : refused) {
        server.SetRoute(nettest::kReleasePath,
                        Text(std::string("latestVersion=2.0\ndownloadUrlInstaller=") + url + "\n"));
        test::MessageBoxAnswer ok(L"Update Available", IDOK);
        EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(true)), UpdateOutcome::NoDownload) << url;
        EXPECT_EQ(ok.text,
                  L"A newer version is available: 2.0 You are running version 1.0.\n\n"
                  L"Please download the latest version from the maker's website.\n" +
                      test::ExampleMakerIdentifiers().website);
        EXPECT_FALSE(FindOwnWindow(kUpdateDialogClass));
    }
}

TEST_F(UpdateOffer, TheDialogShowsTheNotesAndSkipIsRememberedForAutomaticChecksOnly) {
    server.SetRoute(nettest::kReleasePath,
                    Text("latestVersion=2.1\ndownloadUrlInstaller=https://localhost/setup.exe\n"
                         "releaseNotesUrl=https://localhost/notes.txt\n"));
    server.SetRoute("/notes.txt", Text("Faster scans\nFewer bugs\n"));
    UpdateDialogSeen seen;
    {
        // The box is ticked but the dialog is closed with Cancel: skipping a version takes effect
        // without "Update Now".
        DialogUser user([&] { AnswerUpdateDialog(seen, window.window, true, IDCANCEL); });
        EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(false)), UpdateOutcome::NotNow);
    }
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, L"Update Available");
    EXPECT_EQ(seen.mainButton, L"Update Now");
    // The line feeds of the served notes arrive as the CR LF pairs an edit control needs, and the
    // final line break is gone.
    EXPECT_EQ(seen.notes, L"Faster scans\r\nFewer bugs");
    EXPECT_TRUE(seen.hasSkip);
    EXPECT_TRUE(seen.ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(window.window));
    EXPECT_EQ(GlobalSettings().ignoreUpdateUpToVersion, L"2.1");
    EXPECT_EQ(CountLog(L"User chose to skip version 2.1"), 1);
    // Reads the settings back from storage, so the next line proves that the skipped version was
    // saved and not just held in memory.
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(GlobalSettings().ignoreUpdateUpToVersion, L"2.1");
    EXPECT_FALSE(Requested("/setup.exe"));

    // Automatic checks stay silent for 2.1...
    EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(false)), UpdateOutcome::Ignored);
    // The setting is an upper limit: with 2.1 stored, an automatic check passes over 2.1, while
    // 2.2 further down lies above it and is offered.
    EXPECT_EQ(CountLog(L"Update available (2.1) but ignored by user preference."), 1);
    // ...a manual check still offers it...
    {
        UpdateDialogSeen manual;
        DialogUser user([&] { AnswerUpdateDialog(manual, window.window, false, IDCANCEL); });
        EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(true)), UpdateOutcome::NotNow);
        EXPECT_TRUE(manual.shown);
    }
    // ...and 2.2 is offered again automatically.
    server.SetRoute(nettest::kReleasePath,
                    Text("latestVersion=2.2\ndownloadUrlInstaller=https://localhost/setup.exe\n"));
    UpdateDialogSeen next;
    {
        DialogUser user([&] { AnswerUpdateDialog(next, window.window, false, IDCANCEL); });
        EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(false)), UpdateOutcome::NotNow);
    }
    EXPECT_TRUE(next.shown);
    EXPECT_TRUE(next.notes.empty());  // no notes, no notes box
    // The box was left unticked this time, so declining 2.2 does not raise the limit.
    EXPECT_EQ(GlobalSettings().ignoreUpdateUpToVersion, L"2.1");
}

TEST_F(UpdateOffer, UpdateNowDownloadsVerifiesAndStartsTheInstallerWithItsParameters) {
    // Called for the route to the installer and for the digest. The release document it sets has
    // no digest and is replaced below, before a check reads it.
    std::wstring digest = ServeInstaller("2.0", "");
    // The digest is hexadecimal text, so copying its wide characters one by one into a narrow
    // string loses nothing.
    server.SetRoute(nettest::kReleasePath,
                    Text("latestVersion=2.0\ndownloadUrlInstaller=https://localhost/setup.exe\n"
                         "sha256=" +
                         std::string(digest.begin(), digest.end()) + "\n"));
    UpdateDialogSeen seen;
    UpdateOutcome outcome;
    {
        DialogUser user([&] { AnswerUpdateDialog(seen, window.window, false, IDOK); });
        outcome = HandleUpdateCheckResult(window.window, Check(true));
    }
    EXPECT_EQ(outcome, UpdateOutcome::InstallerStarted);
    EXPECT_TRUE(OutcomeEndsProcess(outcome));
    std::wstring installer = InstallerPath(L"2.0");
    // The installer must still be in the temporary folder after the start, with the content that
    // was published.
    EXPECT_TRUE(VerifyFileSha256(installer, digest));

    std::wstring record = installer + L".started.txt";
    ULONGLONG start = GetTickCount64();
    // The recorder is a separate process and writes its record after the program has returned, so
    // the test has to wait for the file.
    while (!test::Exists(record) && GetTickCount64() - start < 20000)
        Sleep(50);
    // The record exists from the moment it is created, before its text is written; this pause
    // gives the recorder time to finish.
    Sleep(100);
    std::string bytes = test::ReadBytes(record);
    // The recorder writes its wide characters as raw bytes without a byte order mark, so the bytes
    // can be viewed as wchar_t again, two to a character.
    std::wstring text((const wchar_t*)bytes.data(), bytes.size() / sizeof(wchar_t));
    // The line break at the end of the expected text is part of the test: it shows that no further
    // parameter follows the last one.
    EXPECT_NE(
        text.find(L" /VERYSILENT /SP- /CLOSEAPPLICATIONS /RESTARTAPPLICATIONS /RELAUNCHAFTERUPDATE=1\r\n"),
        std::wstring::npos)
        << text;
    std::wstring programFolder = GetExeDirectory();
    // Drops the trailing separator, because GetCurrentDirectoryW in the recorder reports a folder
    // without one.
    programFolder.pop_back();
    EXPECT_NE(text.find(L"workingFolder=" + programFolder + L"\r\n"), std::wstring::npos) << text;
}

TEST_F(UpdateOffer, AWrongOrMissingDigestDeletesTheFileAndSaysSo) {
    struct Case {
        std::string shaLine;
        const wchar_t* logLine;
    };
    // The two cases end in the same box and the same outcome; the log line is what tells a digest
    // that does not match from one that is absent.
    const Case cases[] = {
        {"sha256=" + std::string(64, '0') + "\n", L"Update aborted: SHA-256 mismatch."},
        {"", L"Update aborted: no SHA-256 hash provided by server."},
    };
    for (const Case& c : cases) {
        ServeInstaller("2.0", c.shaLine);
        UpdateDialogSeen seen;
        // Armed before the update dialog is answered, since this box appears later in the same
        // call, once the download has been checked. The different titles keep the two helpers from
        // answering each other's window.
        test::MessageBoxAnswer ok(L"Update Check", IDOK, 30000);
        {
            DialogUser user([&] { AnswerUpdateDialog(seen, window.window, false, IDOK); });
            EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(true)), UpdateOutcome::Aborted);
        }
        EXPECT_TRUE(ok.Answered());
        // A starts-with test: rfind with position 0 tries just the beginning, so the box may add
        // more text after this sentence.
        EXPECT_EQ(ok.text.rfind(L"The downloaded file could not be verified. The update was not applied.", 0),
                  0u);
        EXPECT_FALSE(test::Exists(InstallerPath(L"2.0")));
        EXPECT_EQ(CountLog(c.logLine), 1);
        EXPECT_TRUE(Requested("/setup.exe"));
    }
}

TEST_F(UpdateOffer, CancellingASlowDownloadDeletesThePartialFile) {
    Route slow;
    // 4 MiB in pieces of 16384 bytes makes 256 pieces; at 50 ms each the download takes about 12.8
    // seconds, so it is still running when Cancel is pressed.
    slow.body = std::string(4 * 1024 * 1024, 'x');
    slow.chunk = 16384;
    slow.chunkDelayMs = 50;
    server.SetRoute("/setup.exe", slow);
    server.SetRoute(nettest::kReleasePath,
                    Text("latestVersion=2.0\ndownloadUrlInstaller=https://localhost/setup.exe\n"
                         "sha256=" +
                         std::string(64, '0') + "\n"));
    UpdateDialogSeen seen;
    std::atomic<bool> sawPartial{false};
    ULONGLONG cancelTook = 0;
    {
        DialogUser user([&] {
            AnswerUpdateDialog(seen, window.window, false, IDOK);
            HWND progress = WaitForOwnWindow(kDownloadDialogClass);
            if (!progress)
                return;
            ULONGLONG start = GetTickCount64();
            // The file appears once the download has created it. Without this wait Cancel could
            // come first, and the missing file at the end would not show a deletion.
            while (!test::Exists(InstallerPath(L"2.0")) && GetTickCount64() - start < 10000)
                Sleep(20);
            Sleep(300);
            // Recorded before Cancel is pressed, so that its later absence can be put down to the
            // cancelling.
            sawPartial = test::Exists(InstallerPath(L"2.0"));
            ULONGLONG cancelAt = GetTickCount64();
            PostMessageW(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            // The time is measured until the dialog window is gone, not just until the button
            // press is handled; it is printed at the end and not held to a limit.
            while (IsWindow(progress) && GetTickCount64() - cancelAt < 40000)
                Sleep(20);
            cancelTook = GetTickCount64() - cancelAt;
        });
        EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(true)), UpdateOutcome::Aborted);
    }
    EXPECT_TRUE(sawPartial);
    EXPECT_FALSE(test::Exists(InstallerPath(L"2.0")));
    // A failed verification gives the same Aborted outcome, so this line is what shows that the
    // download itself was stopped.
    EXPECT_EQ(CountLog(L"Update download cancelled or failed."), 1);
    EXPECT_TRUE(IsWindowEnabled(window.window));
    std::printf("[measured] a cancelled download ended %llu ms after Cancel\n", cancelTook);
}

// The dialog was a fixed 360 x 110 window: its Cancel button reached below the client area (the
// lower half was cut off at 96 DPI), and it said nothing but the version. Now it is sized from its
// font and shows how far the download is.
TEST_F(UpdateOffer, TheProgressDialogShowsItsWholeCancelButtonAndHowFarTheDownloadIs) {
    Route slow;
    slow.body = std::string(3565159, 'x');  // 3.4 MB
    // 3565159 bytes in pieces of 65536 make 55 pieces; at 100 ms each that is about 5.5 seconds,
    // long enough to read the dialog while it is still counting.
    slow.chunk = 65536;
    slow.chunkDelayMs = 100;
    server.SetRoute("/setup.exe", slow);
    server.SetRoute(nettest::kReleasePath,
                    Text("latestVersion=2.0\ndownloadUrlInstaller=https://localhost/setup.exe\nsha256=" +
                         std::string(64, '0') + "\n"));
    UpdateDialogSeen seen;
    RECT client{}, cancel{};
    std::wstring label, progressText;
    {
        DialogUser user([&] {
            AnswerUpdateDialog(seen, window.window, false, IDOK);
            HWND dialog = WaitForOwnWindow(kDownloadDialogClass);
            if (!dialog)
                return;
            HWND text = GetDlgItem(dialog, kDownloadProgressTextId);
            ULONGLONG start = GetTickCount64();
            // Waits for the first text that names the total size. The text is read again
            // afterwards and may have moved on, so the expectations leave the amount done open.
            while (TextOf(text).find(L" MB of 3.4 MB)") == std::wstring::npos &&
                   GetTickCount64() - start < 20000)
                Sleep(20);
            progressText = TextOf(text);
            label = TextOf(FindWindowExW(dialog, nullptr, L"Static", nullptr));
            GetClientRect(dialog, &client);
            GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
            // GetWindowRect gives screen coordinates. Mapping the rectangle as two points turns it
            // into the dialog's client coordinates, which can be compared with the client
            // rectangle.
            MapWindowPoints(nullptr, dialog, (POINT*)&cancel, 2);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(true)), UpdateOutcome::Aborted);
    }
    EXPECT_EQ(label, L"Downloading Sortwell 2.0...");
    EXPECT_NE(progressText.find(L"% ("), std::wstring::npos) << progressText;
    EXPECT_NE(progressText.find(L" MB of 3.4 MB)"), std::wstring::npos) << progressText;
    // If the dialog was never found, both rectangles are still zero and the four comparisons below
    // would hold; this one fails then.
    EXPECT_GT(cancel.bottom, cancel.top);
    EXPECT_GE(cancel.left, client.left);
    EXPECT_GE(cancel.top, client.top);
    EXPECT_LE(cancel.right, client.right);
    EXPECT_LE(cancel.bottom, client.bottom) << "client height " << client.bottom;
}

// Versions that would lead the installer out of the temporary folder are no versions: the check
// already finds no update in them, so nothing is offered or downloaded.
TEST_F(UpdateOffer, AVersionThatLeavesTheTemporaryFolderDownloadsNothing) {
    // Appended to "SortwellSetup_", the first would climb out of the temporary folder: one ".."
    // undoes the name itself, the next leaves the folder. A colon would name a stream of another
    // file.
    const char* versions[] = {"2.0\\..\\..\\evil", "2..\\x", "3/../../x", "4:stream"};
    for (const char* version : versions) {
        server.SetRoute(nettest::kReleasePath, Text(std::string("latestVersion=") + version +
                                                    "\ndownloadUrlInstaller=https://localhost/setup.exe\n"));
        test::MessageBoxAnswer ok(L"Update Check", IDOK);
        EXPECT_EQ(HandleUpdateCheckResult(window.window, Check(true)), UpdateOutcome::UpToDate) << version;
        EXPECT_TRUE(ok.Answered()) << version;
        EXPECT_FALSE(FindOwnWindow(kUpdateDialogClass));
    }
    // One line for each of the four versions: the refusal is logged by the check, before there is
    // anything to offer.
    EXPECT_EQ(
        CountLog(L"Release document value refused: field=latestVersion reason='not 1 to 4 dot-separated "
                 L"numbers'"),
        4);
    EXPECT_FALSE(Requested("/setup.exe"));
}

// The offer checks the installer's path itself too: a version that reaches it with a NUL (the file
// call would have written "SortwellSetup_2.0.bat") downloads nothing.
TEST_F(UpdateOffer, AnInstallerPathThatWouldNotEndInExeDownloadsNothing) {
    server.SetRoute("/setup.exe", Text("MZ"));
    // Filled in by hand, because a check would already have refused this version and the offer's
    // own test of the path would not be reached.
    UpdateCheckResult result;
    result.manual = true;
    result.succeeded = true;
    result.updateAvailable = true;
    // The explicit length keeps the NUL: seven characters of "2.0.bat" and the NUL make 8. Without
    // it the string would end before the NUL, and the case would not be tested.
    result.latestVersion = std::wstring(L"2.0.bat\0", 8);
    result.downloadUrl = nettest::LocalUrl("/setup.exe");
    UpdateDialogSeen seen;
    {
        DialogUser user([&] { AnswerUpdateDialog(seen, window.window, false, IDOK); });
        EXPECT_EQ(HandleUpdateCheckResult(window.window, result), UpdateOutcome::Aborted);
    }
    // The refusal comes after "Update Now": the user sees the offer, and the path is tested before
    // anything is requested.
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(CountLog(L"Update aborted: computed installer path escaped TEMP directory."), 1);
    EXPECT_FALSE(Requested("/setup.exe"));
    EXPECT_FALSE(test::Exists(temp.Path(L"SortwellSetup_2.0.bat")));
}

// A build without an update host: Help > Check for updates says so in a box; the check at startup
// only writes a log line (no box at every start for a setting the build cannot serve), and the
// quick-guide prompt still follows it.
TEST_F(UpdateOffer, ABuildWithoutAnUpdateHostSaysSoWhenAskedAndLogsAtStartup) {
    // Set just around the two checks and cleared before their results are handled, so the missing
    // host has to be carried in the results themselves.
    SetUpdateHostUnsetForTests(true);
    UpdateCheckResult manual = Check(true);
    UpdateCheckResult automatic = Check(false);
    SetUpdateHostUnsetForTests(false);
    {
        test::MessageBoxAnswer ok(L"Update Check", IDOK);
        EXPECT_EQ(HandleUpdateCheckResult(window.window, manual), UpdateOutcome::NotConfigured);
        EXPECT_TRUE(ok.Answered());
        EXPECT_EQ(ok.text, L"Updates are not configured in this build.");
    }
    static int afterCheck = 0;
    // A static is initialised once per process, so it is set back here for tests that are repeated
    // in one run. Being static also lets the lambda reach it without a capture.
    afterCheck = 0;
    SetAfterAutomaticUpdateCheck([](HWND) { ++afterCheck; });
    // Handed over as the check's own message does it: a heap object in the LPARAM, whose ownership
    // goes to the receiver.
    EXPECT_EQ(OnUpdateCheckResultMessage(window.window, (LPARAM) new UpdateCheckResult(automatic)),
              UpdateOutcome::NotConfigured);
    // Removed so that later tests do not run this hook.
    SetAfterAutomaticUpdateCheck(nullptr);
    EXPECT_EQ(afterCheck, 1);
    EXPECT_EQ(CountLog(L"Automatic update check skipped: updates are not configured in this build."), 1);
    // "#32770" is the system's dialog class, which message boxes use, so this shows that no box is
    // open.
    EXPECT_FALSE(FindOwnWindow(L"#32770"));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateOffer, PortableModeOffersTheDownloadPageInstead) {
    test::AppStateFixture portable;  // replaces the installed layout: portable.mode beside the exe
    ASSERT_TRUE(IsPortableMode());
    server.SetRoute(nettest::kReleasePath,
                    Text("latestVersion=2.0\ndownloadUrlPortable=https://localhost/p.zip\n"));
    UpdateCheckResult result = Check(true);
    // In portable mode the address comes from downloadUrlPortable, although the result holds it in
    // the same field as an installer address.
    EXPECT_EQ(result.downloadUrl, L"https://localhost/p.zip");
    UpdateDialogSeen seen;
    {
        DialogUser user([&] { AnswerUpdateDialog(seen, window.window, false, IDCANCEL); });
        EXPECT_EQ(HandleUpdateCheckResult(window.window, result), UpdateOutcome::NotNow);
    }
    EXPECT_EQ(seen.mainButton, L"Open download page");
    EXPECT_FALSE(Requested("/p.zip"));
}

// The download thread on its own: progress messages, redirects and failures.
struct DownloadThread : UpdateOffer {
    std::vector<int> progress;
    // -1 means that no finished message came; otherwise 1 for success and 0 for failure.
    int finished = -1;
    // Copies of the job's counters, as the job itself ends with Run.
    unsigned long long lastDone = 0, lastTotal = 0;

    bool Run(const std::wstring& url, const std::wstring& path) {
        DownloadJob job;
        job.url = url;
        job.path = path;
        // Runs the download on the test thread itself. The window handles no messages meanwhile,
        // so they pile up and are sorted out afterwards.
        bool ok = RunDownload(job, window.window);
        lastDone = job.bytesDone.load();
        lastTotal = job.bytesTotal.load();
        // Cleared on each call, so a test can run several downloads without mixing their messages.
        progress.clear();
        finished = -1;
        for (MSG& msg : window.TakeMessages()) {
            if (msg.message == MSG_DOWNLOAD_PROGRESS)
                progress.push_back((int)msg.wParam);
            if (msg.message == MSG_DOWNLOAD_FINISHED)
                finished = (int)msg.wParam;
        }
        // The message to the dialog and the return value must agree, whatever the result.
        EXPECT_EQ(finished, ok ? 1 : 0);
        return ok;
    }
};

// One progress message per piece grew the dialog's work with the file's size. Now one waits at a
// time: the window that never handles it gets exactly one, and the counts are in the job.
TEST_F(DownloadThread, ProgressIsCoalescedAndTheCountsEndAtTheLength) {
    Route file;
    file.body = std::string(300000, 'y');
    // 300000 bytes in pieces of 16384 make 19 pieces, yet a single progress message is expected
    // below.
    file.chunk = 16384;
    server.SetRoute("/f.bin", file);
    std::wstring path = temp.Path(L"f.bin");
    ASSERT_TRUE(Run(nettest::LocalUrl("/f.bin"), path));
    EXPECT_EQ(test::ReadBytes(path), file.body);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(lastDone, 300000u);
    EXPECT_EQ(lastTotal, 300000u);

    // Without Content-Length the bar stays at 0 and the amount still counts.
    file.noLength = true;
    server.SetRoute("/f.bin", file);
    ASSERT_TRUE(Run(nettest::LocalUrl("/f.bin"), path));
    EXPECT_EQ(test::ReadBytes(path), file.body);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0], 0);
    EXPECT_EQ(lastDone, 300000u);
    // A total of 0 stands for an unknown length, while the bytes done still reach 300000.
    EXPECT_EQ(lastTotal, 0u);
}

TEST_F(DownloadThread, RedirectsAreFollowedOnlyToAllowedHosts) {
    Route file;
    file.body = "payload";
    server.SetRoute("/f.bin", file);
    Route hop;
    hop.status = 302;
    // The port differs from the default but the host is localhost, so the redirect is followed;
    // the body "payload" proves that its target was fetched.
    hop.headers.push_back({"Location", "https://localhost:8443/f.bin"});
    server.SetRoute("/go", hop);
    std::wstring path = temp.Path(L"f.bin");
    ASSERT_TRUE(Run(nettest::LocalUrl("/go"), path));
    EXPECT_EQ(test::ReadBytes(path), "payload");

    // A redirect elsewhere is refused; the file is not created.
    hop.headers = {{"Location", "https://evil.example/f.bin"}};
    server.SetRoute("/go", hop);
    // The first download left its file here; without deleting it the check below would find that
    // one.
    DeleteFileW(path.c_str());
    EXPECT_FALSE(Run(nettest::LocalUrl("/go"), path));
    EXPECT_FALSE(test::Exists(path));
    EXPECT_EQ(CountLog(L"Update download failed: redirect to an address outside the allowed hosts: "
                       L"https://evil.example/f.bin"),
              1);
}

TEST_F(DownloadThread, FailuresAreLoggedAndLeaveNoFile) {
    std::wstring path = temp.Path(L"f.bin");
    server.SetRoute("/f.bin", Text("gone", 404));
    EXPECT_FALSE(Run(nettest::LocalUrl("/f.bin"), path));
    EXPECT_EQ(CountLog(L"Update download failed: HTTP 404 for https://localhost/f.bin"), 1);
    // Refused for its scheme, although the host is an allowed one.
    EXPECT_FALSE(Run(L"http://localhost/f.bin", path));
    EXPECT_EQ(CountLog(L"Update download failed: invalid or non-HTTPS URL: http://localhost/f.bin"), 1);
    EXPECT_FALSE(test::Exists(path));
}

}  // namespace

// The update check against a real HTTPS server on the loopback interface: the release document,
// the address checks, the notes, the body limit, failures and the timeouts, and cancellation.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/AppMessages.h"
#include "app/Startup.h"
#include "net/OnlineServices.h"
#include "ui/MainWindow.h"
#include "support/MainWindowHarness.h"
#include "net/HttpsTestServer.h"
#include "base/SessionLog.h"
#include "net/OnlineConfig.h"
#include "net/UpdateCheck.h"
#include "support/AppStateFixture.h"

namespace {

using nettest::HttpsTestServer;
using nettest::Route;

Route Text(const std::string& body, int status = 200) {
    Route route;
    route.status = status;
    route.body = body;
    return route;
}

// The results the check thread posted to a stand-in main window.
std::vector<UpdateCheckResult> TakeResults(test::StandInMainWindow& window) {
    std::vector<UpdateCheckResult> results;
    for (MSG& msg : window.TakeMessages()) {
        if (msg.message == MSG_UPDATE_CHECK_RESULT) {
            auto* result = (UpdateCheckResult*)msg.lParam;
            results.push_back(*result);
            delete result;
        }
    }
    return results;
}

struct UpdateCheckServer : ::testing::Test {
    test::AppStateFixture state{true};  // installed mode: the installer address is the one taken
    HttpsTestServer server;
    test::StandInMainWindow window;

    void SetUp() override { ASSERT_TRUE(server.Started()) << server.Failure(); }
    void TearDown() override {
        CancelUpdateCheck();
        JoinUpdateCheck();
    }

    static int CountLog(const std::wstring& part) {
        int count = 0;
        for (const std::wstring& line : GetSessionLogLines())
            count += line.find(part) != std::wstring::npos ? 1 : 0;
        return count;
    }

    // One whole check as the program runs it: the thread, its message, the record.
    UpdateCheckResult Check(bool manual) {
        StartUpdateCheck(window.window, manual);
        JoinUpdateCheck();
        std::vector<UpdateCheckResult> results = TakeResults(window);
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? UpdateCheckResult{} : results.back();
    }
};

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

TEST_F(UpdateCheckServer, ANewerVersionComesWithItsAddressDigestAndNotes) {
    server.SetRoute(nettest::kReleasePath,
                    Text("latestVersion=2.0\r\ndownloadUrlInstaller=https://localhost/setup.exe\r\n"
                         "downloadUrlPortable=https://localhost/portable.zip\r\nsha256=ABC\r\n"
                         "releaseNotesUrl=https://localhost/notes.txt\r\n"));
    server.SetRoute("/notes.txt", Text("First line\nSecond line\n\r\n  \n"));
    UpdateCheckResult result = Check(true);
    EXPECT_TRUE(result.succeeded) << result.error;
    EXPECT_TRUE(result.manual);
    EXPECT_TRUE(result.updateAvailable);
    EXPECT_EQ(result.latestVersion, L"2.0");
    EXPECT_EQ(result.downloadUrl, L"https://localhost/setup.exe");
    EXPECT_EQ(result.sha256, L"ABC");
    // Trailing line breaks and blanks are removed from the notes.
    EXPECT_EQ(result.releaseNotes, L"First line\nSecond line");

    // The request itself: GET of the fixed path with the program's user agent.
    std::vector<nettest::ReceivedRequest> requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, nettest::kReleasePath);
    EXPECT_NE(requests[0].head.find("User-Agent: Sortwell/1.0\r\n"), std::string::npos) << requests[0].head;
    EXPECT_EQ(requests[1].path, "/notes.txt");

    // Portable mode takes the portable address.
    EXPECT_EQ(RunUpdateCheck(false, true).downloadUrl, L"https://localhost/portable.zip");
    // The thread posts the same record to the main window.
    UpdateCheckResult posted = Check(false);
    EXPECT_FALSE(posted.manual);
    EXPECT_EQ(posted.downloadUrl, L"https://localhost/setup.exe");
}

TEST_F(UpdateCheckServer, TheSameVersionIsNotAnUpdate) {
    server.SetRoute(nettest::kReleasePath, Text("latestVersion=1.0\n"));
    UpdateCheckResult result = Check(false);
    EXPECT_TRUE(result.succeeded);
    EXPECT_FALSE(result.updateAvailable);
    // A blank line before and after, blanks around "=": the value's trailing blank is dropped before
    // it is taken as the version (it becomes part of the installer's file name).
    server.SetRoute(nettest::kReleasePath, Text("\nlatestVersion = 2.0 \n\n"));
    result = Check(false);
    EXPECT_EQ(result.latestVersion, L"2.0");
    EXPECT_TRUE(result.updateAvailable);
}

// "latestVersion=2.0.bat" and a NUL once made the installer "SortwellSetup_2.0.bat", downloaded and
// run; "2.0beta", "+2" and "\v2" counted as newer. A version that is not 1 to 4 dotted numbers, or
// any value with a control character, means no update, and one Standard line names the field.
TEST_F(UpdateCheckServer, AVersionThatIsNotDottedNumbersIsNoUpdateAndTheLogNamesTheField) {
    using namespace std::string_literals;
    test::SetLogLevelForTest(1);
    OpenSessionLogFile();
    struct Case {
        std::string document;
        const wchar_t* logLine;
    };
    const Case cases[] = {
        {"latestVersion=2.0.bat\0\ndownloadUrlInstaller=https://localhost/setup.exe\n"s,
         L"Release document value refused: field=latestVersion reason='control character'"},
        {"latestVersion=\v2\ndownloadUrlInstaller=https://localhost/setup.exe\n",
         L"Release document value refused: field=latestVersion reason='control character'"},
        {"latestVersion=2.0beta\ndownloadUrlInstaller=https://localhost/setup.exe\n",
         L"Release document value refused: field=latestVersion reason='not 1 to 4 dot-separated numbers' "
         L"value='2.0beta'"},
        {"latestVersion=+2\ndownloadUrlInstaller=https://localhost/setup.exe\n",
         L"Release document value refused: field=latestVersion reason='not 1 to 4 dot-separated numbers' "
         L"value='+2'"},
        {"latestVersion=1.2.3.4.5\n",
         L"Release document value refused: field=latestVersion reason='not 1 to 4 dot-separated numbers' "
         L"value='1.2.3.4.5'"},
    };
    for (const Case& c : cases) {
        server.SetRoute(nettest::kReleasePath, Text(c.document));
        int before = CountLog(c.logLine);
        UpdateCheckResult result = Check(true);
        EXPECT_TRUE(result.succeeded) << c.document;
        EXPECT_FALSE(result.updateAvailable) << c.document;
        EXPECT_TRUE(result.latestVersion.empty()) << c.document;
        EXPECT_EQ(CountLog(c.logLine) - before, 1) << c.document;
    }
    // A refused address is logged by its field too, and the version still counts.
    server.SetRoute(nettest::kReleasePath,
                    Text("latestVersion=2.0\ndownloadUrlInstaller=https://localhost/setup.exe\x01\n"));
    UpdateCheckResult result = Check(true);
    EXPECT_TRUE(result.updateAvailable);
    EXPECT_TRUE(result.downloadUrl.empty());
    EXPECT_EQ(
        CountLog(L"Release document value refused: field=downloadUrlInstaller reason='control character'"),
        1);
    // A document without the key at all stays an invalid answer.
    server.SetRoute(nettest::kReleasePath, Text("sha256=00\n"));
    result = Check(true);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.error, L"Invalid update response.");
}

// A build without an update host asked "sortwell.example", which can never answer. Now it asks
// nothing and says why.
TEST_F(UpdateCheckServer, ABuildWithoutAnUpdateHostAsksNothing) {
    server.SetRoute(nettest::kReleasePath, Text("latestVersion=2.0\n"));
    SetUpdateHostUnsetForTests(true);
    UpdateCheckResult manual = Check(true);
    UpdateCheckResult automatic = Check(false);
    SetUpdateHostUnsetForTests(false);
    for (const UpdateCheckResult& result : {manual, automatic}) {
        EXPECT_FALSE(result.configured);
        EXPECT_FALSE(result.succeeded);
        EXPECT_FALSE(result.updateAvailable);
        EXPECT_EQ(result.error, L"Updates are not configured in this build.");
    }
    EXPECT_TRUE(manual.manual);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(Check(true).configured);
}

TEST_F(UpdateCheckServer, AddressesOutsideTheRulesAreDropped) {
    const char* refused[] = {
        "http://localhost/setup.exe",
        "https://evil.example/setup.exe",
        "https://user@localhost/setup.exe",
        "https://localhost@evil.example/setup.exe",
    };
    for (const char* url : refused) {
        server.SetRoute(nettest::kReleasePath, Text(std::string("latestVersion=2.0\ndownloadUrlInstaller=") +
                                                    url + "\nreleaseNotesUrl=" + url + "\n"));
        UpdateCheckResult result = Check(true);
        EXPECT_TRUE(result.succeeded) << url;
        EXPECT_TRUE(result.downloadUrl.empty()) << url;
        EXPECT_TRUE(result.releaseNotes.empty()) << url;
    }
    // A port after the host is accepted; the notes still come from the program's own port.
    server.SetRoute(nettest::kReleasePath,
                    Text("latestVersion=2.0\ndownloadUrlInstaller=https://localhost:8443/s.exe\n"
                         "releaseNotesUrl=https://localhost:8443/notes.txt\n"));
    server.SetRoute("/notes.txt", Text("notes"));
    UpdateCheckResult result = Check(true);
    EXPECT_EQ(result.downloadUrl, L"https://localhost:8443/s.exe");
    EXPECT_EQ(result.releaseNotes, L"notes");
}

TEST_F(UpdateCheckServer, OnlyAboutEightKilobytesOfTheAnswerAreRead) {
    // 20,000 bytes: the piece that crosses 8,192 is the last one read, so a key at the end is not seen.
    std::string body = "latestVersion=2.0\n" + std::string(19000, '#') + "\nsha256=late\n";
    body += std::string(20000 - body.size(), '#');
    server.SetRoute(nettest::kReleasePath, Text(body));
    UpdateCheckResult result = Check(true);
    EXPECT_EQ(result.latestVersion, L"2.0");
    EXPECT_TRUE(result.sha256.empty());
    std::wstring text = FetchReleaseInfo();
    EXPECT_GT(text.size(), 8192u);
    EXPECT_LE(text.size(), 8192u + 4095u);
}

TEST_F(UpdateCheckServer, FailuresSayWhy) {
    server.SetRoute(nettest::kReleasePath, Text("latestVersion=2.0\n", 500));
    UpdateCheckResult result = Check(true);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.error, L"Could not reach update server.");

    server.SetRoute(nettest::kReleasePath, Text("version=2.0\n"));
    result = Check(true);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.error, L"Invalid update response.");

    // Missing release notes leave the result usable.
    server.SetRoute(nettest::kReleasePath,
                    Text("latestVersion=2.0\nreleaseNotesUrl=https://localhost/missing.txt\n"));
    result = Check(true);
    EXPECT_TRUE(result.succeeded);
    EXPECT_TRUE(result.releaseNotes.empty());
}

TEST_F(UpdateCheckServer, AServerThatNeverAnswersEndsTheCheckWithinItsTimeouts) {
    Route hang;
    hang.hang = true;
    server.SetRoute(nettest::kReleasePath, hang);
    auto start = std::chrono::steady_clock::now();
    UpdateCheckResult result = Check(true);
    long long took = MillisecondsSince(start);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.error, L"Could not reach update server.");
    // The receive timeout is 3 s; the wait for the headers must not run on past it.
    EXPECT_LT(took, 9000);
    std::printf("[measured] check against a silent server failed after %lld ms\n", took);
}

TEST_F(UpdateCheckServer, ShutdownDuringAWaitEndsInBoundedTime) {
    Route hang;
    hang.hang = true;
    server.SetRoute(nettest::kReleasePath, hang);
    StartUpdateCheck(window.window, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto start = std::chrono::steady_clock::now();
    CancelUpdateCheck();
    JoinUpdateCheck();
    long long took = MillisecondsSince(start);
    EXPECT_LT(took, 9000);
    std::printf("[measured] cancel and join during a silent wait took %lld ms\n", took);
    // The cancelled check still reported, as a failure.
    std::vector<UpdateCheckResult> results = TakeResults(window);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].succeeded);
}

TEST_F(UpdateCheckServer, AManualCheckDuringAnAutomaticOneReplacesIt) {
    Route slow = Text("latestVersion=2.0\n");
    slow.hang = true;
    server.SetRoute(nettest::kReleasePath, slow);
    StartUpdateCheck(window.window, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    server.SetRoute(nettest::kReleasePath, Text("latestVersion=2.0\n"));
    StartUpdateCheck(window.window, true);
    JoinUpdateCheck();
    std::vector<UpdateCheckResult> results = TakeResults(window);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].manual);
    EXPECT_FALSE(results[0].succeeded);
    EXPECT_TRUE(results[1].manual);
    EXPECT_TRUE(results[1].succeeded);
    EXPECT_TRUE(results[1].updateAvailable);
}

TEST(UpdateCheckRefused, AServerWithAnUntrustedCertificateIsNeverAsked) {
    test::AppStateFixture state;
    HttpsTestServer untrusted(true);
    ASSERT_TRUE(untrusted.Started()) << untrusted.Failure();
    untrusted.SetRoute(nettest::kReleasePath, Text("latestVersion=2.0\n"));
    test::StandInMainWindow window;
    StartUpdateCheck(window.window, true);
    JoinUpdateCheck();
    std::vector<UpdateCheckResult> results = TakeResults(window);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].succeeded);
    EXPECT_EQ(results[0].error, L"Could not reach update server.");
    // The handshake failed before any request was sent.
    EXPECT_TRUE(untrusted.Requests().empty());
}

TEST(UpdateCheckRefused, NoServerIsAFailure) {
    test::AppStateFixture state;
    test::StandInMainWindow window;
    // Nothing listens on the built-in test port of this build.
    StartUpdateCheck(window.window, true);
    JoinUpdateCheck();
    std::vector<UpdateCheckResult> results = TakeResults(window);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].succeeded);
}

}  // namespace

namespace {

// The real main window's destruction runs the program's shutdown sequence: a check blocked on a
// silent server must not keep it from ending.
TEST(UpdateCheckShutdown, DestroyingTheMainWindowDuringASilentCheckEndsInBoundedTime) {
    HttpsTestServer server;
    ASSERT_TRUE(server.Started()) << server.Failure();
    Route hang;
    hang.hang = true;
    server.SetRoute(nettest::kReleasePath, hang);
    test::MainWindowHarness harness;
    SetMainWindowDestroyHandler(RunShutdownSequence);
    SetOnlineShutdownStep(StopOnlineServices);
    harness.Create();
    StartUpdateCheck(harness.window, false);
    harness.PumpFor(500);
    auto start = std::chrono::steady_clock::now();
    harness.Destroy();
    long long took = MillisecondsSince(start);
    SetOnlineShutdownStep(nullptr);
    SetMainWindowDestroyHandler(nullptr);
    EXPECT_LT(took, 9000);
    std::printf("[measured] main window shutdown during a silent check took %lld ms\n", took);
}

}  // namespace

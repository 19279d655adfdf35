// The launch event against a real HTTPS server on the loopback interface: the request byte for
// byte, the status codes, the once-per-UTC-day rule and the consent.

#include <gtest/gtest.h>

#include <mutex>

#include "base/SessionLog.h"
#include "base/Settings.h"
#include "net/HttpsTestServer.h"
#include "net/Telemetry.h"
#include "ui/TelemetryConsent.h"
#include "support/AppStateFixture.h"
#include "support/MainWindowHarness.h"

namespace {

using nettest::HttpsTestServer;
using nettest::Route;

constexpr wchar_t kInstallId[] = L"00000000-0000-0000-0000-000000000000";
// This is ComputeAnonInstallId(kInstallId), written out so that the body check compares with a
// fixed value and not with the function's own output.
constexpr char kAnonId[] = "7ad225c080f5a3f69b8928b58ca181f95cbea54f906f0bb450a5f1cdf3c58518";

Route Status(int status) {
    Route route;
    route.status = status;
    return route;
}

// Members are built in this order and destroyed in reverse, so the application state exists before
// the server starts and outlasts it.
struct TelemetryServer : ::testing::Test {
    test::AppStateFixture state;
    HttpsTestServer server;

    // A failed assertion here keeps the test body from running, so no test talks to a server that
    // did not start. The log is set up before the body because many tests judge a start by the
    // lines it logged.
    void SetUp() override {
        ASSERT_TRUE(server.Started()) << server.Failure();
        test::SetLogLevelForTest(2);
        OpenSessionLogFile();
    }

    // Sets all three values under one lock, then saves them, so that memory and the stored
    // settings agree before a start is simulated. The inner block releases the lock before
    // SaveSettings runs.
    void SetTelemetry(int enabled, const std::wstring& id, const std::wstring& lastDay) {
        {
            std::lock_guard<std::mutex> lock(SettingsLock());
            GlobalSettings().telemetryEnabled = enabled;
            GlobalSettings().telemetryInstallId = id;
            GlobalSettings().telemetryLastSentUtcDay = lastDay;
        }
        ASSERT_TRUE(SaveSettings());
    }

    // One start's decision, and its thread waited for.
    void RunAndWait() {
        // The send runs on its own thread. Joining it first means the requests, log lines and day
        // stamp that the tests check next are final.
        RunDailyTelemetry();
        JoinTelemetryThread();
        EXPECT_FALSE(IsTelemetryBusy());
    }

    // Counts lines, not occurrences, over the whole session log. Counts therefore add up within a
    // test: a second skipped start is expected as 2, not 1.
    int CountLog(const std::wstring& part) {
        int count = 0;
        for (const std::wstring& line : GetSessionLogLines())
            count += line.find(part) != std::wstring::npos ? 1 : 0;
        return count;
    }

    std::wstring LastSentDay() {
        std::lock_guard<std::mutex> lock(SettingsLock());
        return GlobalSettings().telemetryLastSentUtcDay;
    }
};

TEST_F(TelemetryServer, TheEventIsOnePostOfTheFixedJsonBody) {
    server.SetRoute(nettest::kTelemetryPath, Status(204));
    // Calls the send directly, past the consent, id and day checks that RunDailyTelemetry makes.
    TelemetryResult result = SendLaunchEvent(ComputeAnonInstallId(kInstallId));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.stage, L"ok");
    EXPECT_EQ(result.httpStatus, 204u);

    std::vector<nettest::ReceivedRequest> requests = server.Requests();
    // This must stop the test on a mismatch, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, nettest::kTelemetryPath);
    EXPECT_EQ(requests[0].body,
              std::string("{\"schema\":1,\"event\":\"launch_daily\",\"app_name\":\"Sortwell\","
                          "\"anon_install_id\":\"") +
                  kAnonId + "\",\"app_version\":\"1.0\",\"platform\":\"windows\"}");
    const std::string& head = requests[0].head;
    EXPECT_NE(head.find("Content-Type: application/json\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("User-Agent: Sortwell/1.0\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(requests[0].body.size()) + "\r\n"),
              std::string::npos)
        << head;
}

TEST_F(TelemetryServer, OnlyTwoHundredsCountAsSuccess) {
    struct Case {
        int status;
        bool ok;
    };
    // 299 and 301 lie on either side of the limit. The redirect carries a Location header, yet the
    // result must still report 301: following it would show another status or a connection error.
    const Case cases[] = {{200, true}, {204, true}, {299, true}, {301, false}, {404, false}, {500, false}};
    for (const Case& c : cases) {
        Route route = Status(c.status);
        if (c.status == 301)
            route.headers.push_back({"Location", "https://localhost/elsewhere"});
        server.SetRoute(nettest::kTelemetryPath, route);
        TelemetryResult result = SendLaunchEvent(L"anon");
        EXPECT_EQ(result.ok, c.ok) << c.status;
        EXPECT_EQ(result.httpStatus, (DWORD)c.status);
        EXPECT_EQ(result.stage, c.ok ? L"ok" : L"http-status") << c.status;
    }
}

TEST_F(TelemetryServer, ASuccessStampsTheUtcDaySoASecondStartThatDaySendsNothing) {
    server.SetRoute(nettest::kTelemetryPath, Status(204));
    // Any stored day other than today allows a send, so an old date serves as the starting point.
    // After the 204 the stamp becomes today, and the second start stops at the day check before
    // any request.
    SetTelemetry(1, kInstallId, L"2000-01-01");
    RunAndWait();
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(CountLog(L"Telemetry send started."), 1);
    EXPECT_EQ(CountLog(L"Telemetry send success: status=204"), 1);
    EXPECT_EQ(LastSentDay(), TodayUtcDay());
    // The stamp is saved, so the next start reads it back.
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(LastSentDay(), TodayUtcDay());

    RunAndWait();
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(CountLog(L"Telemetry skipped: already sent today."), 1);
}

TEST_F(TelemetryServer, AFailureLeavesTheDayForTheNextStart) {
    server.SetRoute(nettest::kTelemetryPath, Status(500));
    SetTelemetry(1, kInstallId, L"");
    RunAndWait();
    // The stage is http-status and the winhttp code is 0 because the exchange itself worked; only
    // the server's answer was a failure.
    EXPECT_EQ(CountLog(L"Telemetry send failed: stage='http-status' status=500 winhttp=0"), 1);
    EXPECT_EQ(LastSentDay(), L"");
    // The next start tries again.
    server.SetRoute(nettest::kTelemetryPath, Status(200));
    RunAndWait();
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(LastSentDay(), TodayUtcDay());
}

TEST_F(TelemetryServer, NothingIsSentWithoutConsentOrId) {
    server.SetRoute(nettest::kTelemetryPath, Status(204));
    SetTelemetry(0, kInstallId, L"");
    RunAndWait();
    EXPECT_EQ(CountLog(L"Telemetry skipped: disabled."), 1);
    // -1 takes the same path as 0, so the count of "disabled" lines rises to 2. Consent is checked
    // before the id: these two starts have an id and are still skipped, while the third has
    // consent and fails on the empty id.
    SetTelemetry(-1, kInstallId, L"");
    RunAndWait();
    EXPECT_EQ(CountLog(L"Telemetry skipped: disabled."), 2);
    SetTelemetry(1, L"", L"");
    RunAndWait();
    EXPECT_EQ(CountLog(L"Telemetry send failed: missing telemetryInstallId."), 1);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(TelemetryServer, NoToTheConsentBoxSendsNothingEver) {
    server.SetRoute(nettest::kTelemetryPath, Status(204));
    {
        // The prepared answer lives only inside this block. The second AskTelemetryConsent below
        // runs without one, after a reload, so it relies on the saved No to stay silent.
        test::MessageBoxAnswer no(L"Anonymous Telemetry", IDNO);
        AskTelemetryConsent(nullptr);
        EXPECT_TRUE(no.Answered());
        EXPECT_NE(no.text.find(L"Enable anonymous telemetry?"), std::wstring::npos);
    }
    EXPECT_FALSE(TelemetryConsented());
    EXPECT_EQ(CountLog(L"Telemetry consent recorded at startup: telemetryEnabled=0"), 1);
    RunAndWait();
    // A later start does not ask again and still sends nothing.
    ASSERT_TRUE(LoadSettings());
    AskTelemetryConsent(nullptr);
    RunAndWait();
    // The search text leaves out the recorded value, so a second record of either answer would
    // raise the count to 2.
    EXPECT_EQ(CountLog(L"Telemetry consent recorded"), 1);
    EXPECT_TRUE(server.Requests().empty());
    std::lock_guard<std::mutex> lock(SettingsLock());
    EXPECT_TRUE(GlobalSettings().telemetryInstallId.empty());
}

TEST_F(TelemetryServer, YesCreatesTheIdAndSendsInTheSameStart) {
    server.SetRoute(nettest::kTelemetryPath, Status(204));
    {
        test::MessageBoxAnswer yes(L"Anonymous Telemetry", IDYES);
        AskTelemetryConsent(nullptr);
        EXPECT_TRUE(yes.Answered());
    }
    ASSERT_TRUE(TelemetryConsented());
    // The id is created after consent and before the daily run. Without this step the run would
    // end with the "missing telemetryInstallId" line and send nothing.
    EnsureInstallId();
    std::wstring id;
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        id = GlobalSettings().telemetryInstallId;
    }
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(CountLog(L"Telemetry install id initialized."), 1);
    // A second call keeps the id.
    EnsureInstallId();
    EXPECT_EQ(CountLog(L"Telemetry install id initialized."), 1);
    RunAndWait();
    std::vector<nettest::ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    std::wstring anonWide = ComputeAnonInstallId(id);
    // Copying wide characters one by one into a narrow string is lossless here because the digest
    // holds only hex digits; the same goes for the GUID below.
    std::string anon(anonWide.begin(), anonWide.end());
    EXPECT_NE(requests[0].body.find("\"anon_install_id\":\"" + anon + "\""), std::string::npos);
    // The raw id never leaves the program.
    EXPECT_EQ(requests[0].body.find(std::string(id.begin(), id.end())), std::string::npos);
}

TEST_F(TelemetryServer, ASilentServerEndsTheSendWithinItsTimeouts) {
    Route hang;
    // The server takes the connection but never answers, so the failure must come from the
    // client's own timeouts. The stage is then send-receive, since no status ever arrived to be
    // judged.
    hang.hang = true;
    server.SetRoute(nettest::kTelemetryPath, hang);
    ULONGLONG start = GetTickCount64();
    TelemetryResult result = SendLaunchEvent(L"anon");
    ULONGLONG took = GetTickCount64() - start;
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.stage, L"send-receive");
    // 15 seconds is an upper bound for the whole call, not the expected time; the measured time is
    // printed below.
    EXPECT_LT(took, 15000u);
    std::printf("[measured] launch event against a silent server failed after %llu ms (error %lu)\n", took,
                result.systemError);
}

}  // namespace

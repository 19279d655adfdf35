// Servers that answer one byte every 1.75 s: each byte comes inside every per-read timeout, the
// whole answer takes minutes. Before, such an answer held the update check, the release notes and
// the telemetry event (and a shutdown waiting for them) for minutes and was then taken as if nothing
// were wrong. Each request now ends at its overall deadline, a cut answer counts as none, and a stop
// ends a request at once, whatever the server is doing.

#include <gtest/gtest.h>

#include <mutex>

#include "base/AppMessages.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "net/HttpsTestServer.h"
#include "net/NetWorker.h"
#include "net/Telemetry.h"
#include "net/UpdateCheck.h"
#include "support/AppStateFixture.h"

namespace {

using nettest::HttpsTestServer;
using nettest::Route;

constexpr char kNotesPath[] = "/notes.txt";
constexpr char kDocumentWithNotes[] = "latestVersion=2.0\nreleaseNotesUrl=https://localhost/notes.txt\n";

// Which answer is slow, and in which part.
struct SlowAnswer {
    const char* name;
    const char* path;  // the release document, or the notes it names
    bool headers;      // the status line and headers trickle; otherwise the body does
};

const SlowAnswer kSlowAnswers[] = {
    {"DocumentHeaders", nettest::kReleasePath, true},
    {"DocumentBody", nettest::kReleasePath, false},
    {"NotesHeaders", kNotesPath, true},
    {"NotesBody", kNotesPath, false},
};

std::string CaseName(const ::testing::TestParamInfo<SlowAnswer>& info) {
    return info.param.name;
}

Route Trickling(const std::string& body, bool headers) {
    Route route;
    route.body = body;
    route.trickleHeaders = headers;
    route.trickleBody = !headers;
    return route;
}

Route Text(const std::string& body) {
    Route route;
    route.body = body;
    return route;
}

struct SlowUpdateServer : ::testing::TestWithParam<SlowAnswer> {
    test::AppStateFixture state{true};
    HttpsTestServer server;
    test::StandInMainWindow window;

    void SetUp() override {
        ASSERT_TRUE(server.Started()) << server.Failure();
        const SlowAnswer& slow = GetParam();
        bool notes = std::string(slow.path) == kNotesPath;
        server.SetRoute(nettest::kReleasePath,
                        notes ? Text(kDocumentWithNotes) : Trickling(kDocumentWithNotes, slow.headers));
        server.SetRoute(kNotesPath, Trickling("What is new.\n", slow.headers));
    }
    void TearDown() override {
        CancelUpdateCheck();
        JoinUpdateCheck();
    }

    std::vector<UpdateCheckResult> TakeResults() {
        std::vector<UpdateCheckResult> results;
        for (MSG& msg : window.TakeMessages()) {
            if (msg.message == MSG_UPDATE_CHECK_RESULT) {
                std::unique_ptr<UpdateCheckResult> result((UpdateCheckResult*)msg.lParam);
                results.push_back(*result);
            }
        }
        return results;
    }

    // Waits until the server has the request for path (its answer has begun to trickle).
    bool WaitForRequest(const std::string& path) {
        for (int turn = 0; turn < 600; ++turn) {
            for (const nettest::ReceivedRequest& request : server.Requests())
                if (request.path == path)
                    return true;
            Sleep(50);
        }
        return false;
    }
};

INSTANTIATE_TEST_SUITE_P(Cases, SlowUpdateServer, ::testing::ValuesIn(kSlowAnswers), CaseName);

TEST_P(SlowUpdateServer, TheDeadlineEndsTheRequestAndACutAnswerCountsAsNone) {
    StartUpdateCheck(window.window, true);
    ASSERT_TRUE(JoinUpdateCheck());
    std::vector<UpdateCheckResult> results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    if (std::string(GetParam().path) == kNotesPath) {
        // Without the notes the update is still offered.
        EXPECT_TRUE(results[0].succeeded) << results[0].error;
        EXPECT_TRUE(results[0].updateAvailable);
        EXPECT_TRUE(results[0].releaseNotes.empty());
    } else {
        EXPECT_FALSE(results[0].succeeded);
        EXPECT_EQ(results[0].error, L"Could not reach update server.");
    }
}

TEST_P(SlowUpdateServer, AStopEndsTheCheckBeforeTheStopDeadline) {
    StartUpdateCheck(window.window, false);
    ASSERT_TRUE(WaitForRequest(GetParam().path));
    CancelUpdateCheck();
    EXPECT_TRUE(JoinUpdateCheck(GetTickCount64() + kNetStopDeadlineMs));
    // The stopped check reports a failure, also when only its notes were still on the way.
    std::vector<UpdateCheckResult> results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].succeeded);
    EXPECT_FALSE(NetWorkerLeftBehind());
}

struct SlowTelemetryServer : ::testing::Test {
    test::AppStateFixture state;
    HttpsTestServer server;

    void SetUp() override {
        ASSERT_TRUE(server.Started()) << server.Failure();
        test::SetLogLevelForTest(2);
        OpenSessionLogFile();
    }

    void Serve(bool headers) {
        Route slow = Trickling(headers ? "" : "a body nobody reads", headers);
        slow.status = 204;
        server.SetRoute(nettest::kTelemetryPath, slow);
    }
};

TEST_F(SlowTelemetryServer, TheDeadlineEndsAnEventWhoseHeadersTrickle) {
    Serve(true);
    TelemetryResult result = SendLaunchEvent(ComputeAnonInstallId(L"id"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.stage, L"send-receive");
    EXPECT_EQ(result.systemError, (DWORD)ERROR_WINHTTP_TIMEOUT);
}

TEST_F(SlowTelemetryServer, ASlowBodyDoesNotHoldTheEventBecauseItIsNeverRead) {
    Serve(false);
    TelemetryResult result = SendLaunchEvent(ComputeAnonInstallId(L"id"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.httpStatus, 204u);
}

TEST_F(SlowTelemetryServer, AStopEndsTheSendBeforeTheStopDeadline) {
    Serve(true);
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().telemetryEnabled = 1;
        GlobalSettings().telemetryInstallId = L"00000000-0000-0000-0000-000000000000";
        GlobalSettings().telemetryLastSentUtcDay.clear();
    }
    RunDailyTelemetry();
    bool asked = false;
    for (int turn = 0; turn < 600 && !asked; ++turn) {
        asked = !server.Requests().empty();
        if (!asked)
            Sleep(50);
    }
    ASSERT_TRUE(asked);
    CancelTelemetry();
    EXPECT_TRUE(JoinTelemetryThread(GetTickCount64() + kNetStopDeadlineMs));
    EXPECT_FALSE(IsTelemetryBusy());
    int failed = 0;
    for (const std::wstring& line : GetSessionLogLines())
        if (line.find(L"Telemetry send failed: stage='send-receive' status=0 winhttp=12017") !=
            std::wstring::npos)
            ++failed;
    EXPECT_EQ(failed, 1);
}

}  // namespace

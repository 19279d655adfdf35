// The download's size rules against a real HTTPS server: the cap (256 MiB, smaller here where a
// test streams up to it), an announced size past the cap, and a body whose length differs from its
// Content-Length. Before, an endless answer without a length filled the temporary folder (300 MB in
// 7 s) and was reported as downloaded, and a body cut short of its Content-Length counted as whole.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/AppMessages.h"
#include "base/SessionLog.h"
#include "net/HttpsTestServer.h"
#include "net/UpdateDownload.h"
#include "support/AppStateFixture.h"
#include "support/TestFiles.h"

namespace {

using nettest::HttpsTestServer;
using nettest::Route;

constexpr unsigned long long kMiB = 1024 * 1024;

struct LimitCase {
    const char* name;
    Route route;
    unsigned long long sizeLimit;
    bool accepted;
    const wchar_t* logLine;  // the failure's line, for a refused download
};

Route Body(size_t size, bool noLength) {
    Route route;
    route.body = std::string(size, 'z');
    route.noLength = noLength;
    return route;
}

Route Endless() {
    Route route;
    route.endless = true;
    return route;
}

Route Announcing(long long length, size_t bodySize) {
    Route route = Body(bodySize, false);
    route.contentLength = length;
    return route;
}

const LimitCase kLimitCases[] = {
    {"EndlessBodyStopsAtTheCap", Endless(), kMiB, false,
     L"Update download failed: the file is larger than 1 MB."},
    {"BodyWithoutLengthOneByteOverTheCap", Body(kMiB + 1, true), kMiB, false,
     L"Update download failed: the file is larger than 1 MB."},
    {"BodyWithoutLengthExactlyAtTheCap", Body(kMiB, true), kMiB, true, nullptr},
    {"AnnouncedLengthOverTheDefaultCap", Announcing(300 * (long long)kMiB, 100), kDownloadSizeLimit, false,
     L"Update download failed: the file is larger than 256 MB."},
    {"BodyShorterThanItsContentLength", Announcing(5000, 1000), kDownloadSizeLimit, false,
     L"Update download failed: received 1000 bytes of the announced 5000."},
};

struct DownloadRun : ::testing::Test {
    test::AppStateFixture state{true};
    HttpsTestServer server;
    test::TempFolder temp;
    test::StandInMainWindow window;

    void SetUp() override {
        ASSERT_TRUE(server.Started()) << server.Failure();
        test::SetLogLevelForTest(2);
        OpenSessionLogFile();
    }

    // RunDownload on its own thread, cancelled (and the test failed) should it not end by itself
    // within a generous bound: a download without a cap would fill the disk.
    bool RunBounded(DownloadJob& job) {
        std::atomic<bool> done{false};
        bool ok = false;
        std::thread worker([&] {
            ok = RunDownload(job, window.window);
            done.store(true);
        });
        for (int turn = 0; turn < 400 && !done.load(); ++turn)
            Sleep(50);
        bool ended = done.load();
        job.cancel.store(true);
        worker.join();
        EXPECT_TRUE(ended) << "the download did not end by itself";
        return ended && ok;
    }

    int CountLog(const std::wstring& part) {
        int count = 0;
        for (const std::wstring& line : GetSessionLogLines())
            count += line.find(part) != std::wstring::npos ? 1 : 0;
        return count;
    }
};

struct DownloadLimits : DownloadRun, ::testing::WithParamInterface<LimitCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, DownloadLimits, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST_P(DownloadLimits, TheFileStaysWithinTheCapAndMatchesItsAnnouncedLength) {
    const LimitCase& c = GetParam();
    server.SetRoute("/setup.exe", c.route);
    DownloadJob job;
    job.url = nettest::LocalUrl("/setup.exe");
    job.path = temp.Path(L"SortwellSetup_2.0.exe");
    job.sizeLimit = c.sizeLimit;
    bool ok = RunBounded(job);
    EXPECT_EQ(ok, c.accepted);
    if (c.accepted) {
        EXPECT_EQ(test::ReadBytes(job.path), c.route.body);
    } else {
        EXPECT_FALSE(test::Exists(job.path));
        EXPECT_EQ(CountLog(c.logLine), 1);
    }
}

TEST_F(DownloadRun, AnAnnouncedSizeOverTheCapIsRefusedBeforeTheFileIsTouched) {
    server.SetRoute("/setup.exe", Announcing(2 * kMiB, 10));
    DownloadJob job;
    job.url = nettest::LocalUrl("/setup.exe");
    job.path = temp.Path(L"SortwellSetup_2.0.exe");
    job.sizeLimit = kMiB;
    ASSERT_TRUE(test::WriteBytes(job.path, "earlier"));
    EXPECT_FALSE(RunBounded(job));
    EXPECT_EQ(test::ReadBytes(job.path), "earlier");
}

}  // namespace

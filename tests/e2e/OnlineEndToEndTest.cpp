// The real program's online seams, each in a portable folder of its own: closed while a server
// trickles its answer it still ends at once, and at its start it removes the installers of earlier
// updates that no setup runs from.
//
// The slow-server runs use sortwell_nettest.exe: the whole program with the net tests' online
// services (host localhost, the test server's port from SORTWELL_TEST_ONLINE_PORT). Before, a close
// during a trickled answer kept the process running for a minute and more (74 s for slow headers of
// the release document, 216 s for its slow body, 71 s for slow telemetry headers), and a second
// start meanwhile did nothing.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "base/DataPaths.h"
#include "base/Settings.h"
#include "net/HttpsTestServer.h"
#include "support/RunningSetup.h"
#include "support/TestFiles.h"

namespace {

using nettest::HttpsTestServer;
using nettest::Route;

std::wstring TestExeFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

std::wstring Env(const wchar_t* name) {
    wchar_t buffer[2048] = {};
    DWORD length = GetEnvironmentVariableW(name, buffer, 2048);
    return length > 0 && length < 2048 ? buffer : L"";
}

// An environment variable set for the programs this test starts, restored afterwards.
struct ScopedEnv {
    ScopedEnv(const wchar_t* variable, const std::wstring& value) : name(variable), saved(Env(variable)) {
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedEnv() { SetEnvironmentVariableW(name, saved.empty() ? nullptr : saved.c_str()); }
    const wchar_t* name;
    std::wstring saved;
};

// A portable copy of a program built beside the tests, with settings that start it without any
// question (no consent box, no quick guide) and let a close end it.
struct PortableProgram : ::testing::Test {
    test::TempFolder dir;
    HANDLE process = nullptr;
    AppSettings settings;

    void Install(const wchar_t* builtExe) {
        ASSERT_TRUE(
            CopyFileW((TestExeFolder() + builtExe).c_str(), dir.Path(L"sortwell.exe").c_str(), FALSE));
        ASSERT_TRUE(test::WriteBytes(dir.Path(L"portable.mode"), ""));
        SetExeDirectoryOverrideForTests(dir.Path() + L"\\");
        ASSERT_TRUE(IsPortableMode());
        settings.checkUpdatesOnStartup = false;
        settings.telemetryEnabled = 0;
        settings.showQuickGuidePromptAtStartup = false;
        settings.runAllActiveRulesAtStartup = false;
        settings.closeBehavior = 2;  // exit
        settings.logLevel = 2;
    }

    void SaveTestSettings() {
        {
            std::lock_guard<std::mutex> lock(SettingsLock());
            GlobalSettings() = settings;
        }
        ASSERT_TRUE(SaveSettings());
    }

    void TearDown() override {
        if (process != nullptr) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
        SetExeDirectoryOverrideForTests(L"");
    }

    void Start() {
        std::wstring exe = dir.Path(L"sortwell.exe");
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION started{};
        ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   dir.Path().c_str(), &startup, &started));
        CloseHandle(started.hThread);
        process = started.hProcess;
    }

    HWND MainWindow(DWORD ms) {
        DWORD pid = GetProcessId(process);
        for (DWORD waited = 0; waited < ms; waited += 50) {
            HWND found = nullptr;
            while ((found = FindWindowExW(nullptr, found, L"MyAppClass", nullptr)) != nullptr) {
                DWORD owner = 0;
                GetWindowThreadProcessId(found, &owner);
                if (owner == pid)
                    return found;
            }
            Sleep(50);
        }
        return nullptr;
    }

    std::string SessionLogs() {
        std::string log;
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW(dir.Path(L"log\\*.log").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE)
            return log;
        do {
            log += test::ReadBytes(dir.Path(L"log\\") + entry.cFileName);
        } while (FindNextFileW(find, &entry));
        FindClose(find);
        return log;
    }

    template <typename Condition>
    static bool WaitFor(Condition condition, DWORD ms) {
        for (DWORD waited = 0; waited < ms && !condition(); waited += 50)
            Sleep(50);
        return condition();
    }
};

// Which answer trickles when the user closes the program.
struct SlowAnswer {
    const char* name;
    const char* path;  // the request that is slow
    bool headers;      // its status line and headers trickle; otherwise its body
};

constexpr char kNotesPath[] = "/notes.txt";

const SlowAnswer kSlowAnswers[] = {
    {"DocumentHeaders", nettest::kReleasePath, true},
    {"DocumentBody", nettest::kReleasePath, false},
    {"NotesHeaders", kNotesPath, true},
    {"NotesBody", kNotesPath, false},
    {"TelemetryHeaders", nettest::kTelemetryPath, true},
};

struct CloseDuringASlowAnswer : PortableProgram, ::testing::WithParamInterface<SlowAnswer> {};

INSTANTIATE_TEST_SUITE_P(Cases, CloseDuringASlowAnswer, ::testing::ValuesIn(kSlowAnswers),
                         [](const ::testing::TestParamInfo<SlowAnswer>& info) { return info.param.name; });

TEST_P(CloseDuringASlowAnswer, EndsTheProcessAtOnce) {
    const SlowAnswer& slow = GetParam();
    HttpsTestServer server;
    ASSERT_TRUE(server.Started()) << server.Failure();
    Route trickle;
    trickle.trickleHeaders = slow.headers;
    trickle.trickleBody = !slow.headers;
    Route fast;
    std::string path = slow.path;
    if (path == nettest::kTelemetryPath) {
        trickle.status = 204;
        server.SetRoute(path, trickle);
    } else {
        std::string document = "latestVersion=1.0\nreleaseNotesUrl=https://localhost/notes.txt\n";
        fast.body = document;
        trickle.body = document;
        server.SetRoute(nettest::kReleasePath, path == nettest::kReleasePath ? trickle : fast);
        trickle.body = "What is new in this version: faster rules, fewer clicks, clearer logs.\n";
        server.SetRoute(kNotesPath, trickle);
    }
    ASSERT_NO_FATAL_FAILURE(Install(L"sortwell_nettest.exe"));
    settings.checkUpdatesOnStartup = path != nettest::kTelemetryPath;
    if (!settings.checkUpdatesOnStartup) {
        settings.telemetryEnabled = 1;
        settings.telemetryInstallId = L"00000000-0000-0000-0000-000000000000";
    }
    ASSERT_NO_FATAL_FAILURE(SaveTestSettings());
    ScopedEnv port(L"SORTWELL_TEST_ONLINE_PORT", std::to_wstring(server.Port()));
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND main = MainWindow(30000);
    ASSERT_NE(main, nullptr);
    auto asked = [&] {
        for (const nettest::ReceivedRequest& request : server.Requests())
            if (request.path == path)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(asked, 30000)) << SessionLogs();

    ULONGLONG closed = GetTickCount64();
    PostMessageW(main, WM_CLOSE, 0, 0);
    // Bounded far above the goal (5 s, see the README's benchmarks) and far below the minutes a
    // trickled answer used to hold the exit.
    ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0) << SessionLogs();
    std::printf("[measured] %s: the process ended %llu ms after WM_CLOSE\n", slow.name,
                GetTickCount64() - closed);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(SessionLogs().find("did not stop in time"), std::string::npos);
}

TEST_F(PortableProgram, TheStartRemovesEarlierInstallersThatNoSetupRunsFrom) {
    test::TempFolder temp;
    const std::wstring idle = temp.Path(L"SortwellSetup_0.9.exe");
    ASSERT_TRUE(test::WriteBytes(idle, "MZ an installer of an earlier update"));
    const std::wstring other = temp.Path(L"SortwellSetup_0.9.exe.txt");
    ASSERT_TRUE(test::WriteBytes(other, "not an installer"));
    test::RunningSetup running(temp.Path(L"SortwellSetup_0.8.exe"));
    ASSERT_TRUE(running.Running());

    ASSERT_NO_FATAL_FAILURE(Install(L"sortwell.exe"));
    ASSERT_NO_FATAL_FAILURE(SaveTestSettings());
    // The program's temporary folder is this test's folder.
    ScopedEnv tmp(L"TMP", temp.Path() + L"\\");
    ScopedEnv tempVariable(L"TEMP", temp.Path() + L"\\");
    ASSERT_NO_FATAL_FAILURE(Start());
    auto keptRunning = [&] {
        return SessionLogs().find("Earlier update installer kept (in use)") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(keptRunning, 30000)) << SessionLogs();
    EXPECT_FALSE(test::Exists(idle));
    EXPECT_TRUE(test::Exists(running.exe));
    EXPECT_TRUE(test::Exists(other));

    HWND main = MainWindow(30000);
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
}

}  // namespace

// How fast the program ends when it is closed while a server trickles its answer (one byte every
// 1.75 s, each byte inside every per-read timeout): the release document's headers or body, the
// release notes' headers or body, or the telemetry event's headers. Each round starts
// sortwell_nettest.exe (the program with the test build of the online services) in a portable
// folder of its own against the tests' HTTPS server, waits until the slow request has reached the
// server, posts WM_CLOSE to the main window and takes the time until the process has ended.
// Reported per case: the best, the median and the worst of the rounds (goal: at most 5 s).
//
// Under Xvfb without a window manager, destroying the shown window stalls about 2 s inside Wine
// (see the README's Wine notes): --minimized starts the program in the notification area instead.
//
// Options: --rounds R, --minimized.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/DataPaths.h"
#include "base/Settings.h"
#include "net/HttpsTestServer.h"

#include "BenchSupport.h"

namespace {

using nettest::Route;

struct SlowAnswer {
    const char* name;
    const char* path;
    bool headers;
};

constexpr char kNotesPath[] = "/notes.txt";

const SlowAnswer kCases[] = {
    {"document headers", nettest::kReleasePath, true},
    {"document body", nettest::kReleasePath, false},
    {"notes headers", kNotesPath, true},
    {"notes body", kNotesPath, false},
    {"telemetry headers", nettest::kTelemetryPath, true},
};

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

HWND MainWindowOf(DWORD pid) {
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, L"MyAppClass", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        if (owner == pid)
            return found;
    }
    return nullptr;
}

bool Asked(const nettest::HttpsTestServer& server, const std::string& path) {
    for (const nettest::ReceivedRequest& request : server.Requests())
        if (request.path == path)
            return true;
    return false;
}

// Milliseconds from WM_CLOSE to the end of the process, or a negative value on a failed round.
double CloseOnce(const SlowAnswer& slow, bool minimized) {
    nettest::HttpsTestServer server;
    if (!server.Started()) {
        std::printf("  server did not start: %s\n", server.Failure().c_str());
        return -1;
    }
    std::string path = slow.path;
    Route trickle;
    trickle.trickleHeaders = slow.headers;
    trickle.trickleBody = !slow.headers;
    Route fast;
    fast.body = "latestVersion=1.0\nreleaseNotesUrl=https://localhost/notes.txt\n";
    if (path == nettest::kTelemetryPath) {
        trickle.status = 204;
        server.SetRoute(path, trickle);
    } else {
        trickle.body = fast.body;
        server.SetRoute(nettest::kReleasePath, path == nettest::kReleasePath ? trickle : fast);
        trickle.body = "What is new in this version: faster rules, fewer clicks, clearer logs.\n";
        server.SetRoute(kNotesPath, trickle);
    }

    std::wstring folder = ScratchFolderPath(L"closebench");
    RemoveTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring exe = folder + L"\\sortwell.exe";
    CopyFileW((ExeFolder() + L"sortwell_nettest.exe").c_str(), exe.c_str(), FALSE);
    HANDLE marker = CreateFileW((folder + L"\\portable.mode").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(marker);
    SetExeDirectoryOverrideForTests(folder + L"\\");
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        AppSettings& settings = GlobalSettings();
        settings = AppSettings();
        settings.checkUpdatesOnStartup = path != nettest::kTelemetryPath;
        settings.telemetryEnabled = settings.checkUpdatesOnStartup ? 0 : 1;
        settings.telemetryInstallId = L"00000000-0000-0000-0000-000000000000";
        settings.showQuickGuidePromptAtStartup = false;
        settings.runAllActiveRulesAtStartup = false;
        settings.closeBehavior = 2;  // exit
    }
    SaveSettings();
    SetExeDirectoryOverrideForTests(L"");

    SetEnvironmentVariableW(L"SORTWELL_TEST_ONLINE_PORT", std::to_wstring(server.Port()).c_str());
    std::wstring commandLine = L"\"" + exe + L"\"" + (minimized ? L" --minimized" : L"");
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    double took = -1;
    if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                       &si, &pi)) {
        CloseHandle(pi.hThread);
        HWND main = nullptr;
        for (int turn = 0; turn < 600 && (main == nullptr || !Asked(server, path)); ++turn) {
            if (main == nullptr)
                main = MainWindowOf(pi.dwProcessId);
            Sleep(50);
        }
        if (main != nullptr && Asked(server, path)) {
            double closed = NowMs();
            PostMessageW(main, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0)
                took = NowMs() - closed;
        }
        if (took < 0) {
            TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, 5000);
        }
        CloseHandle(pi.hProcess);
    }
    SetEnvironmentVariableW(L"SORTWELL_TEST_ONLINE_PORT", nullptr);
    RemoveTree(folder);
    return took;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int rounds = 3;
    bool minimized = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--rounds" && i + 1 < argc)
            rounds = _wtoi(argv[++i]);
        else if (arg == L"--minimized")
            minimized = true;
    }
    std::printf("close during a trickled answer, %d rounds, window %s\n", rounds,
                minimized ? "in the notification area" : "shown");
    bool failed = false;
    for (const SlowAnswer& slow : kCases) {
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            double took = CloseOnce(slow, minimized);
            if (took < 0)
                failed = true;
            else
                times.push_back(took);
        }
        std::sort(times.begin(), times.end());
        if (times.empty()) {
            std::printf("  %-18s no round succeeded\n", slow.name);
            continue;
        }
        std::printf("  %-18s best %6.0f ms  median %6.0f ms  worst %6.0f ms\n", slow.name, times.front(),
                    times[times.size() / 2], times.back());
    }
    return failed ? 1 : 0;
}

// Starts the real sortwell.exe in a portable folder of its own and checks what a user would see:
// files moved, exit codes, a single instance, the tray icon, settings reset.

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/DataPaths.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "base/StateSaves.h"
#include "core/RulesFile.h"
#include "support/TestFiles.h"
#include "ui/ControlIds.h"

namespace {

std::wstring TestExeFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// A portable copy of the program: sortwell.exe with "portable.mode" beside it, so every file the
// run reads or writes stays inside the temporary folder.
struct PortableInstall : ::testing::Test {
    test::TempFolder dir;
    std::wstring exe;

    void SetUp() override {
        exe = dir.Path(L"sortwell.exe");
        ASSERT_TRUE(CopyFileW((TestExeFolder() + L"sortwell.exe").c_str(), exe.c_str(), FALSE));
        ASSERT_TRUE(test::WriteBytes(dir.Path(L"portable.mode"), ""));
        // This process writes the portable data through the program's own functions.
        SetExeDirectoryOverrideForTests(dir.Path() + L"\\");
        ASSERT_TRUE(IsPortableMode());
        AppSettings quiet;
        quiet.checkUpdatesOnStartup = false;
        quiet.telemetryEnabled = 0;
        quiet.showQuickGuidePromptAtStartup = false;
        quiet.runAllActiveRulesAtStartup = false;
        quiet.closeBehavior = 2;  // exit
        SetSettings(quiet);
    }

    void TearDown() override {
        if (process != nullptr) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
        SetExeDirectoryOverrideForTests(L"");
    }

    void SetSettings(const AppSettings& settings) {
        {
            std::lock_guard<std::mutex> lock(SettingsLock());
            GlobalSettings() = settings;
        }
        ASSERT_TRUE(SaveSettings());
    }

    HANDLE process = nullptr;

    HANDLE Start(const std::wstring& args) {
        std::wstring commandLine = L"\"" + exe + L"\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            dir.Path().c_str(), &si, &pi))
            return nullptr;
        CloseHandle(pi.hThread);
        return pi.hProcess;
    }

    // Exit code, or -1 when the process did not end within the time.
    static long WaitForExit(HANDLE h, DWORD ms) {
        if (WaitForSingleObject(h, ms) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(h, &code);
        return (long)code;
    }

    static HWND FindMainWindowOf(HANDLE h, DWORD ms) {
        DWORD pid = GetProcessId(h);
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

    // Presses a button of the first message box (class "#32770") the process shows. False when
    // none appeared within the time or the process ended first.
    static bool AnswerBoxOf(HANDLE h, int button, DWORD ms) {
        DWORD pid = GetProcessId(h);
        for (DWORD waited = 0; waited < ms; waited += 50) {
            HWND found = nullptr;
            while ((found = FindWindowExW(nullptr, found, L"#32770", nullptr)) != nullptr) {
                DWORD owner = 0;
                GetWindowThreadProcessId(found, &owner);
                HWND pressed = GetDlgItem(found, button);
                if (owner == pid && pressed && IsWindowVisible(found)) {
                    for (int i = 0; i < 50 && IsWindow(found); ++i) {
                        PostMessageW(found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)pressed);
                        Sleep(100);
                    }
                    return true;
                }
            }
            if (WaitForSingleObject(h, 50) == WAIT_OBJECT_0)
                return false;
        }
        return false;
    }

    template <typename Condition>
    static bool WaitFor(Condition condition, DWORD ms) {
        for (DWORD waited = 0; waited < ms; waited += 50) {
            if (condition())
                return true;
            Sleep(50);
        }
        return condition();
    }

    // Everything the runs wrote to their session logs, for checks and for failure messages.
    std::string SessionLogs() {
        std::string log;
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW(dir.Path(L"log\\*.log").c_str(), &fd);
        if (find == INVALID_HANDLE_VALUE)
            return log;
        do {
            log += test::ReadBytes(dir.Path(L"log\\") + fd.cFileName);
        } while (FindNextFileW(find, &fd));
        FindClose(find);
        return log;
    }

    // The icon is there when it can be modified; the program's icon id is 1.
    static bool TrayIconExists(HWND owner) {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = owner;
        data.uID = 1;
        data.uFlags = NIF_TIP;
        wcscpy(data.szTip, L"Sortwell");
        return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    }
};

}  // namespace

TEST_F(PortableInstall, RunAllRulesWithCloseAfterScanMovesTheFilesAndExitsWithZero) {
    AppSettings settings = GlobalSettings();
    settings.appMode = 2;  // Running
    settings.applyActionsImmediatelyForScans = true;
    SetSettings(settings);

    std::wstring inbox = dir.Path(L"inbox");
    ASSERT_TRUE(test::WriteBytes(inbox + L"\\photo.jpg", "jpeg"));
    ASSERT_TRUE(test::WriteBytes(inbox + L"\\notes.txt", "text"));
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        RuleStore& store = GetRuleStore();
        store.folders.clear();
        store.rules.clear();
        FolderEntry folder;
        folder.path = inbox;
        folder.enabled = true;
        store.folders.push_back(folder);
        Rule rule;
        rule.name = L"Photos";
        rule.active = true;
        rule.folderPath = inbox;
        rule.actionType = ActionType::MoveOrRename;
        rule.actionTarget = dir.Path(L"photos\\");  // a trailing separator names a folder
        rule.createDestination = true;
        RuleCondition byExtension;
        byExtension.kind = ConditionKind::Extension;
        byExtension.value = L"jpg";
        rule.conditions.push_back(byExtension);
        store.rules[inbox].push_back(rule);
    }
    ASSERT_TRUE(SaveRules());

    process = Start(L"--run-all-rules --close-after-scan");
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(WaitForExit(process, 60000), 0);
    EXPECT_TRUE(test::Exists(dir.Path(L"photos\\photo.jpg"))) << SessionLogs();
    EXPECT_FALSE(test::Exists(inbox + L"\\photo.jpg"));
    EXPECT_TRUE(test::Exists(inbox + L"\\notes.txt"));
}

TEST_F(PortableInstall, MinimizedStartShowsNoWindowAndOneTrayIconAndASecondStartRestoresIt) {
    process = Start(L"--minimized");
    ASSERT_NE(process, nullptr);
    HWND main = FindMainWindowOf(process, 30000);
    ASSERT_NE(main, nullptr);
    // The window is created before it goes to the tray: wait for the icon rather than a fixed time.
    EXPECT_TRUE(WaitFor([&] { return TrayIconExists(main); }, 10000));
    EXPECT_FALSE(IsWindowVisible(main));

    HANDLE second = Start(L"--run-all-rules");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WaitForExit(second, 10000), 0);
    CloseHandle(second);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(main) != FALSE; }, 10000));
    // Restoring removes the icon right after showing the window.
    EXPECT_TRUE(WaitFor([&] { return !TrayIconExists(main); }, 5000));

    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(process, 30000), 0);
}

TEST_F(PortableInstall, ResetSettingsRestoresTheDefaultsAndSavesThem) {
    AppSettings changed = GlobalSettings();
    changed.actionDelaySeconds = 99;
    changed.sessionLogsToKeep = 3;
    changed.telemetryEnabled = 1;
    SetSettings(changed);

    process = Start(L"--reset-settings");
    ASSERT_NE(process, nullptr);
    // The command-line reset does not keep the telemetry consent: the question comes again, and is
    // answered No.
    EXPECT_TRUE(AnswerBoxOf(process, IDNO, 60000));
    HWND main = FindMainWindowOf(process, 30000);
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(ID_MENU_FILE_EXIT, 0), 0);
    EXPECT_EQ(WaitForExit(process, 60000), 0);

    ASSERT_TRUE(LoadSettings());
    AppSettings defaults;
    EXPECT_EQ(GlobalSettings().actionDelaySeconds, defaults.actionDelaySeconds);
    EXPECT_EQ(GlobalSettings().sessionLogsToKeep, defaults.sessionLogsToKeep);
    EXPECT_EQ(GlobalSettings().telemetryEnabled, 0);
    // Portable mode cannot register autostart; the run says so in its log.
    std::string log = SessionLogs();
    EXPECT_NE(log.find("failed to update Windows startup registration."), std::string::npos);
    EXPECT_NE(log.find("settings restored to defaults."), std::string::npos);
}

// Bytes no reader of ours can make sense of: binary noise with line ends and separators in it.
std::string DamagedBytes(unsigned seed) {
    std::string bytes;
    unsigned x = seed;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += char((x >> 16) & 0xFF);
    }
    return bytes;
}

// An unattended run (--close-after-scan, what a scheduled task runs) used to wait for a person: with
// the telemetry question never answered (a first start, damaged or reset settings) the consent box
// came up and the run never ended, holding the single-instance mutex. Now every question is left
// for the next start: the run ends by itself with its usual line, and the consent stays unasked.
TEST_F(PortableInstall, AnUnattendedRunAsksNoQuestionAndEndsByItself) {
    const std::wstring inbox = dir.Path(L"inbox");
    struct Case {
        const char* name;
        std::wstring args;
        std::function<void()> prepare;
        const char* endLine;
        std::vector<std::string> logged;
    };
    const char* kClosedAtOnce =
        "--close-after-scan requested but no startup scan was scheduled; closing immediately.";
    const char* kScanCompleted = "--close-after-scan requested; startup scan completed, closing application.";
    const std::wstring kRunAll = L"--run-all-rules --close-after-scan";
    const Case cases[] = {
        // The reset drops the consent given before; the defaults' mode is Stopped, so no scan runs.
        {"reset settings",
         L"--reset-settings " + kRunAll,
         [&] {
             AppSettings consented = GlobalSettings();
             consented.telemetryEnabled = 1;
             consented.actionDelaySeconds = 99;
             SetSettings(consented);
         },
         kClosedAtOnce,
         {}},
        {"first start, no settings.ini",
         kRunAll,
         [&] {
             for (const wchar_t* name : {L"settings.ini", L"rules.rlz"})
                 DeleteFileW(dir.Path(name).c_str());
         },
         kClosedAtOnce,
         {}},
        {"damaged state files",
         kRunAll,
         [&] {
             unsigned seed = 1;
             for (const wchar_t* name : {L"settings.ini", L"rules.rlz", L"actions.queue",
                                         L"actions.queue.journal", L"ui-state.bin"})
                 ASSERT_TRUE(test::WriteBytes(dir.Path(name), DamagedBytes(seed++)));
         },
         kClosedAtOnce,
         {}},
        // Every question that would come: the consent, the update check's offer and the quick-guide
        // prompt (a guide stands beside the program), while the scan does its work.
        {"consent never answered, scan in Running mode",
         kRunAll,
         [&] {
             AppSettings settings;
             settings.appMode = 2;
             settings.logLevel = 2;
             settings.runAllActiveRulesAtStartup = false;
             settings.checkUpdatesOnStartup = true;
             settings.showQuickGuidePromptAtStartup = true;
             settings.closeBehavior = 0;  // ask
             SetSettings(settings);
             ASSERT_TRUE(test::MakeFolder(dir.Path(L"docs")));
             ASSERT_TRUE(test::WriteBytes(dir.Path(L"docs\\quick-guide-en.pdf"), "%PDF-1.4\n"));
             ASSERT_TRUE(test::WriteBytes(inbox + L"\\photo.jpg", "jpeg"));
             {
                 std::lock_guard<std::mutex> lock(ModelLock());
                 RuleStore& store = GetRuleStore();
                 store = RuleStore{};
                 FolderEntry folder;
                 folder.path = inbox;
                 folder.enabled = true;
                 store.folders.push_back(folder);
                 Rule rule;
                 rule.name = L"Photos";
                 rule.active = true;
                 rule.folderPath = inbox;
                 rule.actionType = ActionType::MoveOrRename;
                 rule.actionTarget = dir.Path(L"photos\\");
                 rule.createDestination = true;
                 RuleCondition byExtension;
                 byExtension.kind = ConditionKind::Extension;
                 byExtension.value = L"jpg";
                 rule.conditions.push_back(byExtension);
                 store.rules[inbox].push_back(rule);
             }
             ASSERT_TRUE(SaveRules());
         },
         kScanCompleted,
         {"Question postponed: unattended run question='telemetry consent'",
          "Question postponed: unattended run question='update offer'",
          "Question postponed: unattended run question='quick guide'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(ModelLock());
            GetRuleStore() = RuleStore{};
        }
        AppSettings never;  // the defaults: consent not asked yet, Stopped
        SetSettings(never);
        ASSERT_TRUE(SaveRules());
        test::RemoveTree(dir.Path(L"log"));
        c.prepare();

        process = Start(c.args);
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(WaitForExit(process, 60000), 0) << "the run waited for an answer\n" << SessionLogs();
        // One that hangs must not hold the mutex and turn the next case into a second instance.
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
        process = nullptr;

        const std::string log = SessionLogs();
        EXPECT_NE(log.find(c.endLine), std::string::npos) << log;
        for (const std::string& line : c.logged)
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        ASSERT_TRUE(LoadSettings());
        EXPECT_EQ(GlobalSettings().telemetryEnabled, -1);
    }
    EXPECT_TRUE(test::Exists(dir.Path(L"photos\\photo.jpg")));
}

// A startup scan that is refused used to leave a --close-after-scan run waiting for a finish that
// never came: the program ran on forever and kept the single-instance mutex (a scheduled task never
// ended). Every refusal now closes the program like a finished scan, with the same log line.
TEST_F(PortableInstall, CloseAfterScanExitsWhenTheStartupScanIsRefused) {
    std::wstring bare = dir.Path(L"bare");
    ASSERT_TRUE(CreateDirectoryW(bare.c_str(), nullptr));
    struct Case {
        const wchar_t* name;
        bool withFolder;  // a monitored folder without rules
        bool runAllAtStartup;
        std::wstring args;
    };
    const Case cases[] = {
        {L"no folders", false, false, L"--run-all-rules --close-after-scan"},
        {L"no folders, default startup scan", false, true, L"--close-after-scan"},
        {L"folder not monitored", false, false,
         L"--run-all-rules-for \"" + dir.Path(L"elsewhere") + L"\" --close-after-scan"},
        {L"folder without rules", true, false, L"--run-all-rules-for \"" + bare + L"\" --close-after-scan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings = GlobalSettings();
        settings.appMode = 1;  // Simulation
        settings.logLevel = 1;
        settings.runAllActiveRulesAtStartup = c.runAllAtStartup;
        SetSettings(settings);
        {
            std::lock_guard<std::mutex> lock(ModelLock());
            RuleStore& store = GetRuleStore();
            store.folders.clear();
            store.rules.clear();
            if (c.withFolder) {
                FolderEntry folder;
                folder.path = bare;
                folder.enabled = true;
                store.folders.push_back(folder);
            }
        }
        ASSERT_TRUE(SaveRules());
        test::RemoveTree(dir.Path(L"log"));

        process = Start(c.args);
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(WaitForExit(process, 30000), 0) << SessionLogs();
        // One that hangs must not hold the mutex and turn the next case into a second instance.
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
        process = nullptr;
        EXPECT_NE(
            SessionLogs().find("--close-after-scan requested; startup scan completed, closing application."),
            std::string::npos)
            << SessionLogs();
    }
}

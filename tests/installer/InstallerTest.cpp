// Installs, upgrades and uninstalls the real SortwellSetup_<version>.exe of this build in a Wine
// prefix made fresh for this run, and checks what a Windows user would find: files, Start menu link,
// the Apps & features entry, a program that organizes files, an upgrade over a running older copy
// that replaces its exe and loses no queued action, an update that fails loudly when the exe cannot
// be replaced, files of the user's in the program folder that outlive install, upgrade and
// uninstall, an uninstall that keeps the user's data. The tests build on each other and run in the
// order written.
//
// tests/installer/run.sh starts this exe with SORTWELL_TEST_DIST (the dist folder, Windows form),
// SORTWELL_TEST_VERSION, SORTWELL_TEST_PROGRAM (this build's sortwell.exe) and the setup of an older
// release whose sortwell.exe differs from this one (SORTWELL_TEST_OLDER_SETUP and _VERSION) set.

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/DataPaths.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "base/StateSaves.h"
#include "core/RulesFile.h"
#include "net/OnlineConfig.h"
#include "net/ReleaseInfo.h"
#include "net/Sha256.h"
#include "support/TestFiles.h"

namespace {

std::wstring Env(const wchar_t* name) {
    wchar_t value[4096] = {};
    DWORD n = GetEnvironmentVariableW(name, value, 4096);
    return n > 0 && n < 4096 ? std::wstring(value, n) : std::wstring();
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        result = path;
    CoTaskMemFree(path);
    return result;
}

std::wstring DistFolder() {
    std::wstring dist = Env(L"SORTWELL_TEST_DIST");
    if (!dist.empty() && dist.back() != L'\\')
        dist += L'\\';
    return dist;
}

std::wstring SetupExe() {
    return DistFolder() + L"SortwellSetup_" + Env(L"SORTWELL_TEST_VERSION") + L".exe";
}

std::wstring OlderSetupExe() {
    return Env(L"SORTWELL_TEST_OLDER_SETUP");
}

std::wstring InstallDir() {
    return KnownFolder(FOLDERID_LocalAppData) + L"\\Programs\\Sortwell";
}

std::wstring InstalledExe() {
    return InstallDir() + L"\\sortwell.exe";
}

std::string ThisBuildsExe() {
    return test::ReadBytes(Env(L"SORTWELL_TEST_PROGRAM"));
}

// Compared as a whole: the older build's exe differs from this one only in a few bytes at its end.
bool InstalledExeIsThisBuilds() {
    return test::ReadBytes(InstalledExe()) == ThisBuildsExe();
}

// What a user keeps in the program folder: Setup never installed these, so it never removes them.
struct UserFile {
    const wchar_t* path;
    const char* bytes;
};
const UserFile kUserFiles[] = {
    {L"docs\\thesis.txt", "chapter one"},
    {L"languages\\my-own.lgz", "LANG_NAME=My own\r\napp.title=Sortwell\r\n"},
};

void WriteUserFiles() {
    for (const UserFile& file : kUserFiles)
        ASSERT_TRUE(test::WriteBytes(InstallDir() + L"\\" + file.path, file.bytes));
}

void ExpectUserFilesKept() {
    for (const UserFile& file : kUserFiles)
        EXPECT_EQ(test::ReadBytes(InstallDir() + L"\\" + file.path), file.bytes)
            << std::string(file.path, file.path + wcslen(file.path));
}

// Every file and folder below root, relative to it, folders with a trailing backslash, sorted.
std::vector<std::wstring> ListTree(const std::wstring& root, const std::wstring& relative = L"") {
    std::vector<std::wstring> entries;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            entries.push_back(relative + name + L"\\");
            for (const std::wstring& inner : ListTree(root, relative + name + L"\\"))
                entries.push_back(inner);
        } else {
            entries.push_back(relative + name);
        }
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string Narrow(const std::vector<std::wstring>& entries) {
    std::string text;
    for (const std::wstring& entry : entries)
        text += std::string(entry.begin(), entry.end()) + "\n";
    return text;
}

std::wstring DataDir() {
    return KnownFolder(FOLDERID_LocalAppData) + L"\\Sortwell";
}

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sortwell";
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring ReadUserString(const wchar_t* key, const wchar_t* value) {
    wchar_t data[2048] = {};
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return L"";
    return data;
}

bool UserKeyExists(const wchar_t* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

HANDLE StartProcess(const std::wstring& exe, const std::wstring& args, const std::wstring& folder) {
    std::wstring commandLine = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Exit code, or -1 when the process did not end within the time.
long WaitForExit(HANDLE process, DWORD ms) {
    if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return long(code);
}

long RunToEnd(const std::wstring& exe, const std::wstring& args, DWORD ms = 120000) {
    HANDLE process = StartProcess(exe, args, L"");
    if (!process)
        return -2;
    long code = WaitForExit(process, ms);
    if (code == -1)
        TerminateProcess(process, 1);
    CloseHandle(process);
    return code;
}

template <typename Condition>
bool WaitFor(Condition condition, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 100) {
        if (condition())
            return true;
        Sleep(100);
    }
    return condition();
}

HWND FindSortwellWindow() {
    return FindWindowW(L"MyAppClass", nullptr);
}

DWORD ProcessOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

std::string SessionLogs() {
    std::string log;
    WIN32_FIND_DATAW fd;
    const std::wstring folder = DataDir() + L"\\log\\";
    HANDLE find = FindFirstFileW((folder + L"*.log").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return log;
    do {
        log += test::ReadBytes(folder + fd.cFileName);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return log;
}

// The visible top-level windows of one process.
std::vector<HWND> VisibleWindowsOf(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->pid && IsWindowVisible(window))
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A control with this id anywhere below window (the wizard's pages are dialogs inside its dialog).
HWND FindControl(HWND window, int id) {
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (GetDlgCtrlID(child) == s->id && IsWindowVisible(child)) {
                s->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring TextOf(HWND window) {
    wchar_t text[2048] = {};
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, &length);
    return text;
}

// Drives Setup's wizard as a user does: Next on the welcome page, Install on the folder page; then
// returns the text of the message box Setup shows and closes it with OK ("" when none came).
std::wstring ClickThroughWizardToItsMessage(DWORD setupPid) {
    const int kNextButton = 1, kFolderEdit = 1019, kMessageText = 0xFFFF;
    HWND wizard = nullptr;
    auto findWizardWith = [&](int id) {
        for (HWND window : VisibleWindowsOf(setupPid))
            if (FindControl(window, id) && IsWindowEnabled(FindControl(window, kNextButton))) {
                wizard = window;
                return true;
            }
        return false;
    };
    if (!WaitFor([&] { return findWizardWith(kNextButton); }, 30000))
        return L"";
    PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(kNextButton, BN_CLICKED), 0);
    if (!WaitFor([&] { return findWizardWith(kFolderEdit); }, 30000))
        return L"";
    PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(kNextButton, BN_CLICKED), 0);
    // The box is shown by Setup's thread once its text is set; it is read until it has some.
    HWND box = nullptr;
    std::wstring message;
    WaitFor(
        [&] {
            for (HWND window : VisibleWindowsOf(setupPid))
                if (HWND text = window != wizard ? FindControl(window, kMessageText) : nullptr) {
                    box = window;
                    message = TextOf(text);
                    return !message.empty();
                }
            return false;
        },
        60000);
    if (!box)
        return L"";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return message;
}

// Settings a test run needs: no first-start questions, no network, the window's close box exits.
void WriteQuietSettings(int appMode, int actionDelaySeconds, bool realtime) {
    AppSettings settings;
    settings.checkUpdatesOnStartup = false;
    settings.telemetryEnabled = 0;
    settings.showQuickGuidePromptAtStartup = false;
    settings.runAllActiveRulesAtStartup = false;
    settings.closeBehavior = 2;
    settings.appMode = appMode;
    settings.actionDelaySeconds = actionDelaySeconds;
    settings.monitorFilesystemRealtime = realtime;
    settings.applyActionsImmediatelyForScans = true;
    settings.logLevel = 2;
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings() = settings;
    }
    ASSERT_TRUE(SaveSettings());
}

// One monitored folder whose *.jpg files move into target (created when missing).
void WritePhotoRule(const std::wstring& inbox, const std::wstring& target) {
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
        rule.actionTarget = target + L"\\";
        rule.createDestination = true;
        RuleCondition byExtension;
        byExtension.kind = ConditionKind::Extension;
        byExtension.value = L"jpg";
        rule.conditions.push_back(byExtension);
        store.rules[inbox].push_back(rule);
    }
    ASSERT_TRUE(SaveRules());
}

// The folders the installed program is pointed at live outside its data folder, which the tests
// must be able to tell apart from what the uninstaller removes.
struct Installer : ::testing::Test {
    static void SetUpTestSuite() { test::MakeFolder(WorkDir()); }
    static std::wstring WorkDir() { return KnownFolder(FOLDERID_LocalAppData) + L"\\InstallerTestFiles"; }

    void SetUp() override {
        ASSERT_FALSE(Env(L"SORTWELL_TEST_DIST").empty()) << "run through tests/installer/run.sh";
        ASSERT_TRUE(test::Exists(SetupExe()));
        ASSERT_TRUE(test::Exists(OlderSetupExe()));
        ASSERT_FALSE(ThisBuildsExe().empty());
        // This process writes the installed program's data through the program's own functions; it
        // is not portable, so they land in the same per-user data folder the installed copy reads.
        ASSERT_FALSE(IsPortableMode());
    }
};

}  // namespace

// What the update check of an installed copy reads about this release: the program's own reader
// must understand the document, accept its addresses and find the installer's digest in it.
TEST(ReleaseDocument, ParsesWithTheProgramsReaderAndCarriesTheInstallersDigest) {
    const std::string bytes = test::ReadBytes(DistFolder() + L"latest");
    ASSERT_FALSE(bytes.empty());
    const ReleaseInfo info = ParseReleaseInfo(std::wstring(bytes.begin(), bytes.end()));

    EXPECT_EQ(info.latestVersion, Env(L"SORTWELL_TEST_VERSION"));
    EXPECT_EQ(info.latestVersion, kAppVersion);
    const std::wstring setupName = L"/SortwellSetup_" + info.latestVersion + L".exe";
    ASSERT_GT(info.downloadUrlInstaller.size(), setupName.size());
    EXPECT_EQ(info.downloadUrlInstaller.substr(info.downloadUrlInstaller.size() - setupName.size()), setupName);
    for (const std::wstring& url : {info.downloadUrlInstaller, info.downloadUrlPortable, info.releaseNotesUrl})
        EXPECT_TRUE(IsAllowedDownloadUrl(url)) << std::string(url.begin(), url.end());
    EXPECT_TRUE(VerifyFileSha256(SetupExe(), info.sha256));

    // SHA256SUMS names both packages with the digests sha256sum would check.
    const std::string sums = test::ReadBytes(DistFolder() + L"SHA256SUMS");
    EXPECT_NE(sums.find(std::string(info.sha256.begin(), info.sha256.end()) + "  SortwellSetup_"), std::string::npos);
    const std::wstring portableDigest =
        FileSha256Hex(DistFolder() + L"Sortwell_" + info.latestVersion + L"_portable.zip");
    EXPECT_NE(sums.find(std::string(portableDigest.begin(), portableDigest.end()) + "  Sortwell_"), std::string::npos);
}

// The portable zip, unpacked by tests/installer/run.sh with Python's zipfile, runs with its data
// beside the exe and leaves the per-user data folder alone.
TEST(PortablePackage, UnpackedItRunsInPortableModeWithItsDataBesideTheExe) {
    const std::wstring dir = Env(L"SORTWELL_TEST_PORTABLE");
    ASSERT_FALSE(dir.empty()) << "run through tests/installer/run.sh";
    for (const wchar_t* file : {L"sortwell.exe", L"portable.mode", L"README.txt", L"languages\\de.lgz",
                                L"src\\icons\\sortwell.ico"})
        EXPECT_TRUE(test::Exists(dir + L"\\" + file)) << "missing " << std::string(file, file + wcslen(file));

    // The test writes the portable copy's first settings and rules through the program's functions.
    SetExeDirectoryOverrideForTests(dir + L"\\");
    ASSERT_TRUE(IsPortableMode());
    const std::wstring inbox = dir + L"\\inbox";
    const std::wstring photos = dir + L"\\photos";
    ASSERT_TRUE(test::WriteBytes(inbox + L"\\dune.jpg", "jpeg"));
    WriteQuietSettings(2, 1, false);
    WritePhotoRule(inbox, photos);
    SetExeDirectoryOverrideForTests(L"");

    EXPECT_EQ(RunToEnd(dir + L"\\sortwell.exe", L"--run-all-rules --close-after-scan"), 0);
    EXPECT_TRUE(test::Exists(photos + L"\\dune.jpg"));
    EXPECT_TRUE(test::Exists(dir + L"\\log"));
    EXPECT_FALSE(test::Exists(DataDir())) << "a portable run wrote into the per-user data folder";
}

// The older release the later tests upgrade from goes into a folder that already holds files of the
// user's, in the very folders Setup fills; they stay as they were.
TEST_F(Installer, SilentInstallPlacesTheProgramTheStartMenuLinkAndTheUninstallEntry) {
    const std::wstring dir = InstallDir();
    WriteUserFiles();
    ASSERT_EQ(RunToEnd(OlderSetupExe(), L"/VERYSILENT /SP- /D=" + dir), 0);

    for (const wchar_t* file :
         {L"sortwell.exe", L"Uninstall.exe", L"languages\\de.lgz", L"src\\icons\\sortwell.ico",
          L"docs\\quick-guide-en.pdf", L"docs\\retired.txt"})
        EXPECT_TRUE(test::Exists(dir + L"\\" + file)) << "missing " << std::string(file, file + wcslen(file));
    EXPECT_FALSE(InstalledExeIsThisBuilds()) << "the older release's exe should differ";
    EXPECT_TRUE(test::Exists(KnownFolder(FOLDERID_Programs) + L"\\Sortwell.lnk"));
    ExpectUserFilesKept();

    EXPECT_EQ(ReadUserString(kUninstallKey, L"DisplayName"), L"Sortwell");
    EXPECT_EQ(ReadUserString(kUninstallKey, L"DisplayVersion"), Env(L"SORTWELL_TEST_OLDER_VERSION"));
    EXPECT_EQ(ReadUserString(kUninstallKey, L"InstallLocation"), dir);
    EXPECT_EQ(ReadUserString(kUninstallKey, L"UninstallString"), L"\"" + dir + L"\\Uninstall.exe\"");
    // A silent install starts nothing unless it is asked to.
    Sleep(500);
    EXPECT_EQ(FindSortwellWindow(), nullptr);
}

TEST_F(Installer, TheInstalledProgramOrganizesAFile) {
    const std::wstring inbox = WorkDir() + L"\\scan-inbox";
    const std::wstring photos = WorkDir() + L"\\scan-photos";
    ASSERT_TRUE(test::WriteBytes(inbox + L"\\beach.jpg", "jpeg"));
    WriteQuietSettings(/*appMode Running*/ 2, 1, false);
    WritePhotoRule(inbox, photos);

    EXPECT_EQ(RunToEnd(InstallDir() + L"\\sortwell.exe", L"--run-all-rules --close-after-scan"), 0);
    EXPECT_TRUE(test::Exists(photos + L"\\beach.jpg")) << SessionLogs();
    EXPECT_FALSE(test::Exists(inbox + L"\\beach.jpg"));
}

// An update that cannot replace the program file fails as a whole: a non-zero exit code, the
// older install exactly as it was, its version still the one Apps & features shows. Silent, and in
// the wizard, which says why.
TEST_F(Installer, AnUpgradeWhoseProgramFileStaysLockedFailsAndChangesNothing) {
    const std::vector<std::wstring> treeBefore = ListTree(InstallDir());
    const std::string exeBefore = test::ReadBytes(InstalledExe());
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "in the wizard");
        // Held open without sharing, as a virus scanner or backup tool might hold it.
        HANDLE lock =
            CreateFileW(InstalledExe().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        long code = -2;
        std::wstring message;
        if (silent) {
            code = RunToEnd(SetupExe(), L"/VERYSILENT /SP- /CLOSEAPPLICATIONS");
        } else {
            HANDLE setup = StartProcess(SetupExe(), L"", L"");
            if (setup) {
                message = ClickThroughWizardToItsMessage(GetProcessId(setup));
                code = WaitForExit(setup, 30000);
                if (code == -1)
                    TerminateProcess(setup, 1);
                CloseHandle(setup);
            }
        }
        CloseHandle(lock);

        EXPECT_GT(code, 0);
        if (!silent) {
            EXPECT_NE(message.find(InstalledExe()), std::wstring::npos) << Narrow({message});
            EXPECT_TRUE(message.find(L"could not replace") != std::wstring::npos ||
                        message.find(L"nicht ersetzen") != std::wstring::npos)
                << Narrow({message});
        }
        EXPECT_TRUE(test::ReadBytes(InstalledExe()) == exeBefore) << "the program file was changed";
        EXPECT_EQ(Narrow(ListTree(InstallDir())), Narrow(treeBefore));
        EXPECT_EQ(ReadUserString(kUninstallKey, L"DisplayVersion"), Env(L"SORTWELL_TEST_OLDER_VERSION"));
        ExpectUserFilesKept();
    }
}

// The update install: the running older copy is closed through its own shutdown, its exe replaced
// by this build's, the new one starts (in the tray, as the old one was) and works off the queue the
// old one left. The older release's own files go; the user's stay.
TEST_F(Installer, AnUpgradeOverARunningCopyKeepsItsStateAndRunsItsQueuedActions) {
    const std::wstring inbox = WorkDir() + L"\\watch-inbox";
    const std::wstring photos = WorkDir() + L"\\watch-photos";
    ASSERT_TRUE(test::MakeFolder(inbox));
    // Long enough that the old copy cannot have run the action before it is closed.
    WriteQuietSettings(2, 8, true);
    WritePhotoRule(inbox, photos);
    const std::string rulesBefore = test::ReadBytes(DataDir() + L"\\rules.rlz");
    const std::string settingsBefore = test::ReadBytes(DataDir() + L"\\settings.ini");

    ASSERT_FALSE(InstalledExeIsThisBuilds());
    HANDLE old = StartProcess(InstalledExe(), L"--minimized", InstallDir());
    ASSERT_NE(old, nullptr);
    HWND oldWindow = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (oldWindow = FindSortwellWindow()) != nullptr; }, 30000));
    // The watcher is up once the start has been logged; then a new file is queued.
    ASSERT_TRUE(WaitFor([] { return SessionLogs().find("Watcher started for folder=") != std::string::npos; }, 15000))
        << SessionLogs();
    // The log line comes just before the watcher's first read: a file written in between is seen only
    // by a later change, so it is written again until it is queued.
    const std::wstring queueFile = DataDir() + L"\\actions.queue";
    const bool queued = WaitFor(
        [&] {
            test::WriteBytes(inbox + L"\\sunset.jpg", "jpeg");
            return WaitFor([&] { return test::ReadBytes(queueFile).find("sunset.jpg") != std::string::npos; }, 2000);
        },
        20000);
    ASSERT_TRUE(queued) << SessionLogs();

    const DWORD oldPid = ProcessOf(oldWindow);
    ASSERT_EQ(RunToEnd(SetupExe(), L"/VERYSILENT /SP- /CLOSEAPPLICATIONS /RESTARTAPPLICATIONS /RELAUNCHAFTERUPDATE=1"),
              0)
        << SessionLogs();
    // The old copy ended through its shutdown (exit code 0), before its action was due.
    EXPECT_EQ(WaitForExit(old, 10000), 0);
    CloseHandle(old);
    EXPECT_TRUE(InstalledExeIsThisBuilds()) << "the older exe is still in place";
    EXPECT_EQ(ReadUserString(kUninstallKey, L"DisplayVersion"), Env(L"SORTWELL_TEST_VERSION"));
    EXPECT_FALSE(test::Exists(InstallDir() + L"\\docs\\retired.txt"));
    EXPECT_TRUE(test::Exists(InstallDir() + L"\\docs\\quick-guide-en.pdf"));
    ExpectUserFilesKept();
    EXPECT_TRUE(test::Exists(inbox + L"\\sunset.jpg"));
    EXPECT_NE(test::ReadBytes(queueFile).find("sunset.jpg"), std::string::npos);

    // The new copy: another process, hidden in the tray like the one it replaced.
    HWND newWindow = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        newWindow = FindSortwellWindow();
        return newWindow != nullptr && ProcessOf(newWindow) != oldPid;
    }, 30000));
    EXPECT_FALSE(IsWindowVisible(newWindow));
    EXPECT_TRUE(WaitFor([&] { return test::Exists(photos + L"\\sunset.jpg"); }, 40000)) << SessionLogs();
    EXPECT_FALSE(test::Exists(inbox + L"\\sunset.jpg"));
    EXPECT_EQ(test::ReadBytes(DataDir() + L"\\rules.rlz"), rulesBefore);
    EXPECT_EQ(test::ReadBytes(DataDir() + L"\\settings.ini"), settingsBefore);

    // Close it as a user would; closeBehavior is "exit".
    const DWORD newPid = ProcessOf(newWindow);
    HANDLE fresh = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, newPid);
    PostMessageW(newWindow, WM_CLOSE, 0, 0);
    if (fresh) {
        EXPECT_EQ(WaitForExit(fresh, 30000), 0);
        CloseHandle(fresh);
    }
}

// A closed copy gives up its single-instance mutex a moment before its process has ended and its
// exe can be replaced; an update must wait for the process. Each round installs the older release,
// starts it and updates it while it runs.
TEST_F(Installer, AnUpgradeOverARunningOlderCopyReplacesItsExeInEveryRound) {
    WriteQuietSettings(2, 1, false);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(RunToEnd(OlderSetupExe(), L"/VERYSILENT /SP-"), 0);
        ASSERT_FALSE(InstalledExeIsThisBuilds());
        HANDLE old = StartProcess(InstalledExe(), L"", InstallDir());
        ASSERT_NE(old, nullptr);
        ASSERT_TRUE(WaitFor([] { return FindSortwellWindow() != nullptr; }, 30000));

        EXPECT_EQ(RunToEnd(SetupExe(), L"/VERYSILENT /SP- /CLOSEAPPLICATIONS"), 0);
        const long oldExit = WaitForExit(old, 30000);
        if (oldExit == -1)
            TerminateProcess(old, 1);
        CloseHandle(old);
        EXPECT_EQ(oldExit, 0);
        EXPECT_TRUE(InstalledExeIsThisBuilds()) << "the older exe is still in place";
        EXPECT_EQ(ReadUserString(kUninstallKey, L"DisplayVersion"), Env(L"SORTWELL_TEST_VERSION"));
    }
    ExpectUserFilesKept();
}

// The uninstaller removes what Setup put there and nothing else: files of the user's stay with the
// folders that hold them, a folder left empty goes. A running copy is closed first, and its exe goes
// too. The user's data is kept.
TEST_F(Installer, SilentUninstallRemovesWhatSetupInstalledAndKeepsTheUsersFilesAndData) {
    struct Case {
        const char* name;
        bool running;
        bool userFiles;
    };
    const Case cases[] = {
        {"while the program runs, with files of the user's", true, true},
        {"with nothing but what Setup installed", false, false},
    };
    const std::wstring link = KnownFolder(FOLDERID_Programs) + L"\\Sortwell.lnk";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunToEnd(SetupExe(), L"/VERYSILENT /SP-"), 0);
        std::vector<std::wstring> expectedLeft;
        if (c.userFiles) {
            WriteUserFiles();
            expectedLeft = {L"docs\\", L"docs\\thesis.txt", L"languages\\", L"languages\\my-own.lgz"};
        } else {
            for (const UserFile& file : kUserFiles)
                DeleteFileW((InstallDir() + L"\\" + file.path).c_str());
        }
        // As if "Start with Windows" had been ticked.
        HKEY run = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &run), ERROR_SUCCESS);
        const std::wstring value = L"\"" + InstalledExe() + L"\" --minimized";
        RegSetValueExW(run, L"Sortwell", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(run);
        ASSERT_TRUE(test::Exists(DataDir() + L"\\rules.rlz"));
        HANDLE program = nullptr;
        if (c.running) {
            program = StartProcess(InstalledExe(), L"", InstallDir());
            ASSERT_NE(program, nullptr);
            ASSERT_TRUE(WaitFor([] { return FindSortwellWindow() != nullptr; }, 30000));
        }

        // The uninstaller copies itself away and returns at once: wait for what it does instead, all
        // of it (the registry entries go last).
        ASSERT_EQ(RunToEnd(InstallDir() + L"\\Uninstall.exe", L"/S"), 0);
        WaitFor(
            [&] {
                return !test::Exists(InstalledExe()) && !test::Exists(link) &&
                       !UserKeyExists(kUninstallKey) && ReadUserString(kRunKey, L"Sortwell").empty() &&
                       (c.userFiles || !test::Exists(InstallDir()));
            },
            60000);
        if (program) {
            const long exitCode = WaitForExit(program, 30000);
            if (exitCode == -1)
                TerminateProcess(program, 1);
            CloseHandle(program);
            EXPECT_EQ(exitCode, 0);
        }
        EXPECT_EQ(Narrow(ListTree(InstallDir())), Narrow(expectedLeft));
        if (c.userFiles)
            ExpectUserFilesKept();
        else
            EXPECT_FALSE(test::Exists(InstallDir()));
        EXPECT_FALSE(test::Exists(link));
        EXPECT_FALSE(UserKeyExists(kUninstallKey));
        EXPECT_EQ(ReadUserString(kRunKey, L"Sortwell"), L"");
        EXPECT_TRUE(test::Exists(DataDir() + L"\\rules.rlz"));
        EXPECT_TRUE(test::Exists(DataDir() + L"\\settings.ini"));
    }
}

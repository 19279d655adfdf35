// Whether the window slows the main job: the real sortwell.exe, in a portable folder of its own,
// runs "--run-all-rules --close-after-scan" over a generated tree (default 20,000 files in 100
// folders, one monitored recursive folder with 10 extension rules, every file matching one of
// them), in Simulation with immediate actions at log level Standard, once with the window shown and
// once with "--minimized", alternating. Reported: the best wall time of each from start to exit,
// and their ratio (goal at most 1.1).
//
// Under Xvfb without a window manager, destroying the shown window at exit stalls about 2 s inside
// Wine (see the README's Wine notes); run it with Wine's virtual desktop to leave that out.
//
// Options: --files N --folders M --rounds R.

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "base/DataPaths.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "base/StateSaves.h"
#include "core/RulesFile.h"

#include "BenchSupport.h"

namespace {

const wchar_t* const kExtensions[10] = {L"txt", L"pdf", L"jpg", L"png", L"doc",
                                        L"zip", L"mp3", L"csv", L"xml", L"mp4"};

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

bool WriteEmpty(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    WriteFile(file, "x", 1, &written, nullptr);
    CloseHandle(file);
    return true;
}

// Wall time of one run in seconds, or a negative value when it did not end within 10 minutes.
double RunOnce(const std::wstring& exe, const std::wstring& folder, const std::wstring& args) {
    std::wstring commandLine = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    double start = NowSeconds();
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                        &pi))
        return -1;
    CloseHandle(pi.hThread);
    DWORD waited = WaitForSingleObject(pi.hProcess, 600000);
    double took = NowSeconds() - start;
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    return waited == WAIT_OBJECT_0 ? took : -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int files = 20000;
    int folders = 100;
    int rounds = 2;
    for (int i = 1; i + 1 < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--files")
            files = _wtoi(argv[++i]);
        else if (arg == L"--folders")
            folders = _wtoi(argv[++i]);
        else if (arg == L"--rounds")
            rounds = _wtoi(argv[++i]);
    }

    std::wstring folder = ScratchFolderPath(L"windowbench");
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring exe = folder + L"\\sortwell.exe";
    if (!CopyFileW((ExeFolder() + L"sortwell.exe").c_str(), exe.c_str(), FALSE)) {
        std::printf("sortwell.exe not found beside the bench\n");
        return 1;
    }
    WriteEmpty(folder + L"\\portable.mode");
    SetExeDirectoryOverrideForTests(folder + L"\\");

    // The tree is spread over folders: creating many files in one folder is slow under Wine.
    std::wstring tree = folder + L"\\tree";
    CreateDirectoryW(tree.c_str(), nullptr);
    double start = NowSeconds();
    for (int f = 0; f < files; ++f) {
        std::wstring sub = tree + L"\\d" + std::to_wstring(f % folders);
        if (f < folders)
            CreateDirectoryW(sub.c_str(), nullptr);
        WriteEmpty(sub + L"\\file" + std::to_wstring(f) + L"." + kExtensions[f % 10]);
    }
    std::printf("generated %d files in %d folders in %.1f s\n", files, folders, NowSeconds() - start);

    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        AppSettings& settings = GlobalSettings();
        settings = AppSettings();
        settings.appMode = 1;  // Simulation
        settings.logLevel = 1;
        settings.applyActionsImmediatelyForScans = true;
        settings.checkUpdatesOnStartup = false;
        settings.telemetryEnabled = 0;
        settings.showQuickGuidePromptAtStartup = false;
        settings.runAllActiveRulesAtStartup = false;
        settings.monitorFilesystemRealtime = false;
        settings.closeBehavior = 2;
    }
    SaveSettings();
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        RuleStore& store = GetRuleStore();
        store.folders.clear();
        store.rules.clear();
        FolderEntry entry;
        entry.path = tree;
        entry.enabled = true;
        entry.recursive = true;
        store.folders.push_back(entry);
        for (const wchar_t* extension : kExtensions) {
            Rule rule;
            rule.name = std::wstring(L"Sort ") + extension;
            rule.description = rule.name;
            rule.active = true;
            rule.folderPath = tree;
            rule.actionType = ActionType::MoveOrRename;
            rule.actionTarget = folder + L"\\sorted\\" + extension + L"\\";
            rule.createDestination = true;
            RuleCondition condition;
            condition.kind = ConditionKind::Extension;
            condition.value = extension;
            rule.conditions.push_back(condition);
            store.rules[tree].push_back(rule);
        }
    }
    SaveRules();

    double best[2] = {1e9, 1e9};
    const wchar_t* const names[2] = {L"shown", L"minimized"};
    for (int round = 0; round < rounds; ++round) {
        for (int mode = 0; mode < 2; ++mode) {
            RemoveTree(folder + L"\\log");
            std::wstring args = L"--run-all-rules --close-after-scan";
            if (mode == 1)
                args += L" --minimized";
            double took = RunOnce(exe, folder, args);
            std::printf("  %-9ls %.2f s\n", names[mode], took);
            if (took > 0 && took < best[mode])
                best[mode] = took;
        }
    }
    std::printf("run-all over %d files, 10 rules, Simulation, immediate, logLevel 1\n", files);
    std::printf("  shown     %.2f s (best of %d)\n  minimized %.2f s (best of %d)\n", best[0], rounds, best[1],
                rounds);
    std::printf("  ratio shown/minimized %.2f (goal at most 1.1)\n", best[0] / best[1]);

    SetExeDirectoryOverrideForTests(L"");
    RemoveTree(folder);
    return 0;
}

// Cost of the session log and of the settings file on real files.
//
//   log:      WriteLog of N lines (default 20,000) at a passing level, each an open, append and close
//             of this session's file plus the in-memory list capped at 2,000; and the same number of
//             calls at a level that the gate refuses. Reported as microseconds per line.
//   settings: SaveSettings (atomic replacement of "settings.ini") and LoadSettings, each repeated
//             R times (default 300) with 20 extension categories. Microseconds per call.
//
// Options: --lines N --saves R. The data folder is a temporary portable folder, removed at the end.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/ExtensionLists.h"

#include "BenchSupport.h"

namespace {

std::wstring MakeTempFolder() {
    std::wstring folder = ScratchFolderPath(L"logbench") + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void SetLevel(int level) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().logLevel = level;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int lines = 20000;
    int saves = 300;
    for (int i = 1; i + 1 < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--lines")
            lines = _wtoi(argv[++i]);
        else if (arg == L"--saves")
            saves = _wtoi(argv[++i]);
    }

    std::wstring folder = MakeTempFolder();
    HANDLE marker = CreateFileW((folder + L"portable.mode").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(marker);
    SetExeDirectoryOverrideForTests(folder);

    SetLevel(1);
    OpenSessionLogFile();
    const std::wstring text =
        L"Action executed: path='C:\\Users\\someone\\Downloads\\report-2024.pdf' type=0";
    double start = NowSeconds();
    for (int i = 0; i < lines; ++i)
        WriteLog(text, 1);
    double written = NowSeconds() - start;

    start = NowSeconds();
    for (int i = 0; i < lines; ++i)
        WriteLog(text, 2);
    double refused = NowSeconds() - start;

    std::vector<ExtensionCategory> categories;
    for (int i = 0; i < 20; ++i)
        categories.push_back({L"category " + std::to_wstring(i), L"png,jpg,jpeg,webp,gif,bmp,tif,tiff"});
    SetWorkingCategories(categories);
    start = NowSeconds();
    int saveFailures = 0;
    for (int i = 0; i < saves; ++i)
        saveFailures += SaveSettings() ? 0 : 1;
    double saving = NowSeconds() - start;
    start = NowSeconds();
    for (int i = 0; i < saves; ++i)
        LoadSettings();
    double loading = NowSeconds() - start;

    std::printf(
        "log: %d lines written, %.1f us/line; %d lines refused by the level, %.3f us/line; %zu in memory\n",
        lines, written * 1e6 / lines, lines, refused * 1e6 / lines, GetSessionLogLines().size());
    std::printf("settings: %d saves, %.1f us/save (%d failed); %d loads, %.1f us/load\n", saves,
                saving * 1e6 / saves, saveFailures, saves, loading * 1e6 / saves);

    SetExeDirectoryOverrideForTests(L"");
    RemoveTree(folder);
    return 0;
}

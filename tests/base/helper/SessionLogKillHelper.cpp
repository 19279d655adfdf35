// Writes lines through WriteLog into the session log of a portable data folder and then ends its
// own process at once (TerminateProcess, the crash case): no destructor, no exit handler and no
// flush runs after the last WriteLog returned. SessionLogKill (base_tests) checks that the file still
// holds every line.
//
//   sessionlog_kill_helper.exe <data folder> <line count>

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/Settings.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    SetExeDirectoryOverrideForTests(std::wstring(argv[1]) + L"\\");
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().logLevel = 1;
    }
    OpenSessionLogFile();
    const int count = _wtoi(argv[2]);
    for (int i = 0; i < count; ++i)
        WriteLog(L"line " + std::to_wstring(i), 1);
    TerminateProcess(GetCurrentProcess(), 7);
    return 0;
}

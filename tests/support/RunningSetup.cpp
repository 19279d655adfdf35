#include "support/RunningSetup.h"

#include "support/TestFiles.h"

namespace test {

namespace {

std::wstring ExeFolder() {
    wchar_t path[2048] = {};
    GetModuleFileNameW(nullptr, path, 2048);
    std::wstring folder = path;
    // Keeps the trailing separator, so a file name can be appended directly.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

}  // namespace

RunningSetup::RunningSetup(const std::wstring& path) : exe(path) {
    // The stand-in keeps running while "<its path>.hold" exists.
    if (!CopyFileW((ExeFolder() + L"net_installer_recorder.exe").c_str(), exe.c_str(), FALSE) ||
        !WriteBytes(exe + L".hold", "hold"))
        return;
    // CreateProcessW may write into the command line, so it needs a buffer of its own; the quotes
    // keep a path with spaces in one piece.
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return;
    CloseHandle(started.hThread);
    process = started.hProcess;
    // It runs once it has written down how it was started.
    for (int turn = 0; turn < 600 && !Exists(exe + L".started.txt") && Running(); ++turn)
        Sleep(50);
}

RunningSetup::~RunningSetup() {
    if (process != nullptr) {
        Release();
        CloseHandle(process);
    }
}

bool RunningSetup::Running() const {
    return process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

// Can be called again: an ended process stays signalled, so the destructor's own call returns at
// once.
bool RunningSetup::Release() {
    DeleteFileW((exe + L".hold").c_str());
    return process != nullptr && WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
}

}  // namespace test

#pragma once
// A setup still running from its file: a copy of the stand-in installer (net_installer_recorder.exe,
// built beside the test exes) started from path and kept running until released.

#include <windows.h>

#include <string>

namespace test {

struct RunningSetup {
    // Copies the stand-in to path, starts it and waits until it runs.
    explicit RunningSetup(const std::wstring& path);
    // Releases it and waits for its end.
    ~RunningSetup();
    RunningSetup(const RunningSetup&) = delete;
    RunningSetup& operator=(const RunningSetup&) = delete;

    bool Running() const;
    // Lets it end; true once it has.
    bool Release();

    std::wstring exe;
    HANDLE process = nullptr;
};

}  // namespace test

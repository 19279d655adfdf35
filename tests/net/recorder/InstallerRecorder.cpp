// The stand-in installer the update tests serve: it writes how it was started (its command line
// and its working folder) into "<its own path>.started.txt" and exits, so a test can check the exact
// parameters the program passed. While "<its own path>.hold" exists it keeps running (at most two
// minutes), as a setup still running from its file.

#include <windows.h>

#include <string>

int wmain() {
    wchar_t self[2048] = {};
    if (GetModuleFileNameW(nullptr, self, 2048) == 0)
        return 1;
    wchar_t folder[2048] = {};
    GetCurrentDirectoryW(2048, folder);
    std::wstring text =
        std::wstring(L"commandLine=") + GetCommandLineW() + L"\r\nworkingFolder=" + folder + L"\r\n";
    std::wstring out = std::wstring(self) + L".started.txt";
    HANDLE file =
        CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    std::wstring hold = std::wstring(self) + L".hold";
    for (int waited = 0; waited < 120000 && GetFileAttributesW(hold.c_str()) != INVALID_FILE_ATTRIBUTES;
         waited += 50)
        Sleep(50);
    return 0;
}

/*
 * Keeps the program's per-user Windows startup entry in step with a requested state, by writing or
 * deleting a single registry value; portable mode leaves before the registry is opened.
 */
#include "base/Autostart.h"

#include <windows.h>

#include "base/DataPaths.h"

namespace {
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kValueName[] = L"Sortwell";
}  // namespace

// The quotes keep a path with blanks together as one argument.
std::wstring AutostartCommandFor(const std::wstring& exePath) {
    return L"\"" + exePath + L"\" --minimized";
}

bool SetAutostart(bool enable) {
    if (IsPortableMode())
        return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok;
    if (enable) {
        std::wstring data = AutostartCommandFor(GetExePath());
        // REG_SZ data is sized in bytes and includes the terminating null. For C:\A.exe the
        // command has 22 characters, so (22 + 1) * 2 = 46 bytes are written.
        ok = RegSetValueExW(key, kValueName, 0, REG_SZ, (const BYTE*)data.c_str(),
                            (DWORD)((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    } else {
        LONG result = RegDeleteValueW(key, kValueName);
        // A value that is already absent counts as success, so disabling twice returns true both
        // times.
        ok = result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }
    RegCloseKey(key);
    return ok;
}

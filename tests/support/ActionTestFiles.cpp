/*
 * Sets up file-system situations for the action tests under Wine and reads back what the actions
 * left behind. The folder and lock types acquire their resource in the constructor and release it
 * in the destructor, so a test's scope decides how long it lasts. The scoped setting types work
 * the same way on one process-wide setting each. The rest are free functions that keep no state of
 * their own and report a failed lookup as an empty or false result.
 */
#include "support/ActionTestFiles.h"

#include <algorithm>
#include <mutex>

#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES
#include "miniz.h"

#include "base/SessionLog.h"
#include "base/Settings.h"
#include "support/TestFiles.h"

namespace test {

OtherVolumeFolder::OtherVolumeFolder() {
    root = FromUnixPath("/dev/shm") + L"\\sortwell-move-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount64());
    available = MakeFolder(root);
}

OtherVolumeFolder::~OtherVolumeFolder() {
    RemoveTree(root);
}

std::wstring DeepFolderPath(const std::wstring& root, size_t minLength) {
    std::wstring path = root;
    int level = 0;
    // For levels 0 to 9 each pass adds 68 characters: a backslash, "level", one digit, "_" and 60
    // letters. A 10-character root with minLength 260 stands at 214 after three passes and ends at
    // 282 after four. A root that is already long enough comes back unchanged.
    while (path.size() < minLength) {
        std::wstring part = L"level" + std::to_wstring(level++) + L"_";
        part.append(60, L'd');
        path += L"\\" + part;
    }
    return path;
}

LockedFile::LockedFile(const std::wstring& path) {
    // The file must exist beforehand, since OPEN_EXISTING creates nothing; a failed open shows up
    // as locked() being false.
    handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

LockedFile::~LockedFile() {
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
}

std::vector<std::wstring> ListFolder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileW has already filled data with the first entry, so the body has to run before
    // the next one is requested.
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring EnvironmentVariable(const wchar_t* name) {
    // Without a buffer the call returns the length including the terminator, while the second call
    // returns it without. A four-character value gives 5, then 4, and the resize drops the spare
    // character.
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return std::wstring();
    }
    std::wstring value(size, L'\0');
    DWORD written = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(written);
    return value;
}

std::wstring PrepareTrashFiles() {
    std::wstring xdg = EnvironmentVariable(L"XDG_DATA_HOME");
    if (xdg.empty()) {
        return std::wstring();
    }
    std::string unixPath(xdg.begin(), xdg.end());
    std::wstring trash = FromUnixPath(unixPath) + L"\\Trash";
    MakeFolder(trash + L"\\files");
    MakeFolder(trash + L"\\info");
    return trash + L"\\files";
}

OtherDeviceFolder::OtherDeviceFolder() {
    root = FromUnixPath("/dev/shm") + L"\\" + UniqueName(L"sortwell-bin");
    available = MakeFolder(root);
}

OtherDeviceFolder::~OtherDeviceFolder() {
    RemoveTree(root);
}

std::wstring UniqueName(const std::wstring& stem) {
    return stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
}

ScopedAppMode::ScopedAppMode(int mode) {
    // The lock covers only the swap, not the object's lifetime, so code under test can take
    // SettingsLock itself while the mode is changed.
    std::lock_guard<std::mutex> lock(SettingsLock());
    previous = GlobalSettings().appMode;
    GlobalSettings().appMode = mode;
}

ScopedAppMode::~ScopedAppMode() {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().appMode = previous;
}

ScopedLogLevel::ScopedLogLevel(int level) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    previous = GlobalSettings().logLevel;
    GlobalSettings().logLevel = level;
}

ScopedLogLevel::~ScopedLogLevel() {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().logLevel = previous;
}

bool SessionLogContains(const std::wstring& text) {
    for (const std::wstring& line : GetSessionLogLines()) {
        if (line.find(text) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    // Passing the explicit length keeps the terminator out of the count. A single "é" gives size
    // 2. Empty text returned earlier because the conversion rejects a zero length.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), out.data(), size, nullptr, nullptr);
    return out;
}

bool ReadZipEntries(const std::wstring& archivePath, std::vector<ZipEntry>& entries) {
    entries.clear();
    mz_zip_archive reader{};
    if (!mz_zip_reader_init_file(&reader, Utf8(archivePath).c_str(), 0)) {
        return false;
    }
    mz_uint count = mz_zip_reader_get_num_files(&reader);
    for (mz_uint i = 0; i < count; ++i) {
        ZipEntry entry;
        mz_uint size = mz_zip_reader_get_filename(&reader, i, nullptr, 0);
        // The zero-filled buffer has one spare byte, so the name is terminated even when the
        // lookup yields nothing.
        std::vector<char> name(size + 1, '\0');
        mz_zip_reader_get_filename(&reader, i, name.data(), (mz_uint)name.size());
        entry.name = name.data();
        size_t length = 0;
        void* data = mz_zip_reader_extract_to_heap(&reader, i, &length, 0);
        // An entry that cannot be extracted is still added, with extracted left false, so
        // positions keep matching the archive's directory. The heap block comes from miniz and
        // must go back through mz_free.
        if (data) {
            entry.content.assign(static_cast<const char*>(data), length);
            entry.extracted = true;
            mz_free(data);
        }
        entries.push_back(entry);
    }
    mz_zip_reader_end(&reader);
    return true;
}

}  // namespace test

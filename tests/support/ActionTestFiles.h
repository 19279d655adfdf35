#pragma once
// Helpers for the file-action tests: long paths, locked files, attributes, the Wine trash folder,
// the application mode, and a look inside zip archives through miniz's reader.

#include <windows.h>

#include <string>
#include <vector>

namespace test {

// A folder path under root made of nested parts so that the whole path has at least minLength
// characters (parts stay below the 255-character component limit). The folder is not created.
std::wstring DeepFolderPath(const std::wstring& root, size_t minLength);

// A fresh folder on /dev/shm, another file system than the temporary folder under Wine, so that
// moves there are copies; removed with its contents when the object goes away.
struct OtherVolumeFolder {
    OtherVolumeFolder();
    ~OtherVolumeFolder();
    OtherVolumeFolder(const OtherVolumeFolder&) = delete;
    OtherVolumeFolder& operator=(const OtherVolumeFolder&) = delete;
    std::wstring root;
    bool available = false;
};

// Holds a file open with no sharing at all, as a program that locks its document does.
struct LockedFile {
    explicit LockedFile(const std::wstring& path);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    bool locked() const { return handle != INVALID_HANDLE_VALUE; }
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// The names in a folder (files and folders, without . and ..), sorted.
std::vector<std::wstring> ListFolder(const std::wstring& folder);

// A Windows environment variable; empty when it is not set.
std::wstring EnvironmentVariable(const wchar_t* name);

// Wine's trash for this test run: $XDG_DATA_HOME/Trash/files as a Z:\ path. Creates Trash/files and
// Trash/info (without them Wine deletes permanently). Empty when XDG_DATA_HOME is not set.
std::wstring PrepareTrashFiles();

// A new folder on /dev/shm, another file system than the one Wine's trash lives on, removed with
// everything in it when the object goes away. available is false when it could not be made.
struct OtherDeviceFolder {
    OtherDeviceFolder();
    ~OtherDeviceFolder();
    OtherDeviceFolder(const OtherDeviceFolder&) = delete;
    OtherDeviceFolder& operator=(const OtherDeviceFolder&) = delete;
    std::wstring root;
    bool available = false;
};

// stem + "-" + process id + "-" + tick count: a name no other test process uses at the same time
// (the trash is shared by every test of a prefix).
std::wstring UniqueName(const std::wstring& stem);

// Sets appMode under SettingsLock for the life of the object, then restores it.
struct ScopedAppMode {
    explicit ScopedAppMode(int mode);
    ~ScopedAppMode();
    int previous = 0;
};

// Sets logLevel under SettingsLock for the life of the object, then restores it.
struct ScopedLogLevel {
    explicit ScopedLogLevel(int level);
    ~ScopedLogLevel();
    int previous = 0;
};

// True when a session log line (newest first) contains the text.
bool SessionLogContains(const std::wstring& text);

struct ZipEntry {
    std::string name;     // as stored (UTF-8)
    std::string content;  // extracted bytes
    bool extracted = false;
};

// Every entry of a zip archive in central-directory order; false when miniz cannot open it.
bool ReadZipEntries(const std::wstring& archivePath, std::vector<ZipEntry>& entries);

// UTF-8 of a wide text (for comparing entry names).
std::string Utf8(const std::wstring& text);

}  // namespace test

/*
 * Works out where the program finds its own files and where it keeps its data. The exe's folder
 * comes first: a marker file in it selects portable mode, which keeps data beside the exe, while
 * otherwise data goes to a folder under local app data. The log, rules, settings and UI state
 * paths all build on that choice. Folder strings end with a separator, so names are appended
 * directly. Test overrides replace both roots under one lock, and the portable answer is cached
 * separately.
 */
#include "base/DataPaths.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "base/Localization.h"

namespace {

const wchar_t kPortableMarker[] = L"portable.mode";
const wchar_t kDataFolderName[] = L"Sortwell";
constexpr DWORD kFirstModulePathBuffer = 512;

// -1 not asked yet, 0 installed, 1 portable. Asked once; the answer holds for the process.
std::atomic<int> gPortableState{-1};

// Not recursive, so it is held just long enough to copy or set a string; calling GetExeDirectory
// with it held would lock it twice.
std::mutex gOverrideLock;
std::wstring gExeDirectoryOverride;
std::wstring gLocalAppDataOverride;

bool IsExistingFile(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Keeps the trailing separator: "C:\Apps\x.exe" gives "C:\Apps\". Empty if the exe path can't be
// read.
std::wstring ModuleFolder() {
    std::wstring path = GetExePath();
    size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return L"";
    return path.substr(0, separator + 1);
}

// The first call returns the size needed, the second fills the buffer. The current directory can
// change in between, so a result that no longer fits is rejected and the input comes back
// unchanged.
std::wstring AbsolutePath(const std::wstring& path) {
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::vector<wchar_t> buffer(needed + 1);
    DWORD length = GetFullPathNameW(path.c_str(), (DWORD)buffer.size(), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size())
        return path;
    return std::wstring(buffer.data(), length);
}

}  // namespace

std::wstring ReadPathWithGrowingBuffer(const std::function<DWORD(wchar_t* buffer, DWORD size)>& query,
                                       DWORD firstSize) {
    // At least 2, because doubling 0 would never grow and size() - 1 would wrap around.
    std::vector<wchar_t> buffer(firstSize < 2 ? 2 : firstSize);
    // A path that fills the buffer may have been cut: grow until it fits.
    for (;;) {
        DWORD length = query(buffer.data(), (DWORD)buffer.size());
        if (length == 0)
            return L"";
        // A length of size - 1 is treated as possibly cut as well. With 512 characters, up to 510
        // are accepted; 511 or more leads to a retry with 1024.
        if (length < buffer.size() - 1)
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetExePath() {
    return ReadPathWithGrowingBuffer(
        [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); },
        kFirstModulePathBuffer);
}

std::wstring GetExeDirectory() {
    {
        std::lock_guard<std::mutex> lock(gOverrideLock);
        if (!gExeDirectoryOverride.empty())
            return gExeDirectoryOverride;
    }
    return ModuleFolder();
}

bool IsPortableMode() {
    int state = gPortableState.load();
    if (state < 0) {
        state = IsExistingFile(GetExeDirectory() + kPortableMarker) ? 1 : 0;
        gPortableState.store(state);
    }
    return state == 1;
}

std::wstring GetDataDirectory() {
    std::wstring exeDirectory = GetExeDirectory();
    if (IsPortableMode())
        return exeDirectory;
    std::wstring appData;
    {
        std::lock_guard<std::mutex> lock(gOverrideLock);
        appData = gLocalAppDataOverride;
    }
    if (appData.empty()) {
        wchar_t buffer[MAX_PATH] = {};
        // This call takes no buffer size and expects room for MAX_PATH characters.
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                    SHGFP_TYPE_CURRENT, buffer)))
            return exeDirectory;
        appData = buffer;
    }
    std::wstring folder = appData + L"\\" + kDataFolderName + L"\\";
    // Worked out on every request, so a folder deleted while the program runs comes back. A file
    // that happens to carry the folder's name also answers "already exists", but nothing could be
    // saved into it: that counts as a failure too.
    if (CreateDirectoryW(folder.c_str(), nullptr))
        return folder;
    // Must directly follow the failed CreateDirectoryW, since another API call could replace the
    // error code.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return folder;
    }
    return exeDirectory;
}

std::wstring GetLogDirectory() {
    return GetDataDirectory() + L"log\\";
}

std::wstring GetRulesFilePath() {
    return GetDataDirectory() + L"rules.rlz";
}

std::wstring GetSettingsFilePath() {
    return GetDataDirectory() + L"settings.ini";
}

std::wstring GetUiStateFilePath() {
    return GetDataDirectory() + L"ui-state.bin";
}

// Returns the first existing file as an absolute path, or an empty string. Bare paths, resolved
// against the current directory, are tried before those based on the exe folder.
// "src\images\a.png" also yields "images\a.png", making 2 bare candidates and 6 under the exe
// folder.
std::wstring FindResourceFile(const std::wstring& relativePath) {
    // Beside the exe in an installation; "src\images\..." in a source tree, where the exe may sit
    // one or two folders below the root.
    std::vector<std::wstring> bases{relativePath};
    if (relativePath.compare(0, 4, L"src\\") == 0 || relativePath.compare(0, 4, L"src/") == 0)
        bases.push_back(relativePath.substr(4));

    std::vector<std::wstring> candidates = bases;
    std::wstring exeDirectory = GetExeDirectory();
    if (!exeDirectory.empty()) {
        for (const std::wstring& base : bases) {
            candidates.push_back(exeDirectory + base);
            candidates.push_back(exeDirectory + L"..\\" + base);
            candidates.push_back(exeDirectory + L"..\\..\\" + base);
        }
    }
    for (const std::wstring& candidate : candidates) {
        std::wstring absolute = AbsolutePath(candidate);
        if (IsExistingFile(absolute))
            return absolute;
    }
    return L"";
}

// Falls back to the English guide when the language has none; empty means neither file exists.
std::wstring GetQuickGuidePathFor(const std::wstring& languageCode) {
    std::wstring docs = GetExeDirectory() + L"docs\\quick-guide-";
    std::wstring localized = docs + languageCode + L".pdf";
    if (IsExistingFile(localized))
        return localized;
    std::wstring english = docs + L"en.pdf";
    if (IsExistingFile(english))
        return english;
    return L"";
}

std::wstring GetQuickGuidePath() {
    return GetQuickGuidePathFor(GetActiveLanguageCode());
}

// The folder needs a trailing separator, as names are appended directly. An empty string restores
// the real exe folder. The cached portable answer is reset because it depends on this folder.
void SetExeDirectoryOverrideForTests(const std::wstring& folder) {
    {
        std::lock_guard<std::mutex> lock(gOverrideLock);
        gExeDirectoryOverride = folder;
    }
    gPortableState.store(-1);
}

// Give this folder without a trailing separator, since GetDataDirectory adds one. It must already
// exist: CreateDirectoryW makes just the last level, and a failure there falls back to the exe
// folder.
void SetLocalAppDataOverrideForTests(const std::wstring& folder) {
    std::lock_guard<std::mutex> lock(gOverrideLock);
    gLocalAppDataOverride = folder;
}

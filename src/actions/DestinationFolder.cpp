#include "actions/DestinationFolder.h"

#include <windows.h>

#include <vector>

#include "actions/OwnChanges.h"
#include "core/PathHelpers.h"

namespace {

// SHCreateDirectoryExW takes no more than MAX_PATH characters on Windows and no long path form, so
// a destination is built one level at a time with CreateDirectoryW, which accepts the long form. The levels
// are found by walking up until an existing folder is reached.
int CreateFolderLevels(const std::wstring& folder) {
    std::wstring path = folder;
    while (EndsWithSeparator(path) && path.size() > 3) {
        path.pop_back();
    }
    std::vector<std::wstring> missing;
    std::wstring current = path;
    while (!current.empty() && GetFileAttributesW(ToLongPath(current).c_str()) == INVALID_FILE_ATTRIBUTES) {
        missing.push_back(current);
        size_t sep = FindLastSeparator(current);
        if (sep == std::wstring::npos) {
            break;
        }
        current.resize(sep);
        while (EndsWithSeparator(current) && current.size() > 1) {
            current.pop_back();
        }
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!CreateDirectoryW(ToLongPath(*it).c_str(), nullptr)) {
            DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS) {
                return static_cast<int>(error);
            }
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace

bool EnsureDestinationFolder(const std::wstring& folder, bool createIfMissing, std::wstring& error) {
    if (folder.empty()) {
        error = L"Destination folder is empty.";
        return false;
    }
    std::wstring longForm = ToLongPath(folder);
    DWORD attributes = GetFileAttributesW(longForm.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            return true;
        }
        error = L"Destination path is not a folder: " + folder;
        return false;
    }
    if (GetLastError() == ERROR_ACCESS_DENIED) {
        error = L"Access denied to destination folder: " + folder;
        return false;
    }
    if (!createIfMissing) {
        error = L"Destination folder does not exist: " + folder;
        return false;
    }
    // The shell's folder creation takes no long path form, and without it a name ending in a dot
    // or a blank would be created without them.
    NoteOwnNonArrival(folder);
    int result = CreateFolderLevels(folder);
    if (result == ERROR_SUCCESS || result == ERROR_FILE_EXISTS || result == ERROR_ALREADY_EXISTS) {
        return true;
    }
    error = L"Failed to create destination folder: " + folder;
    return false;
}

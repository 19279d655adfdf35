/*
 * Puts path text into the forms the Win32 file calls need, takes paths apart and joins them, and
 * makes destination folders. ToLongPath is the hub: it normalises a fully rooted path as text and
 * then adds the long-path prefix, and the attribute and folder-creation calls here get their path
 * through it. ResolvePath combines a relative path with a base folder and normalises the result by
 * the same text rules. EnsureDestinationFolder changes the disk, by way of CreateFolderLevels, and
 * notes the folder with NoteOwnNonArrival before it does. No state is kept between calls.
 */
#include "actions/PathHelpers.h"

#include "actions/OwnChanges.h"

#include <windows.h>

#include <vector>

namespace {

constexpr size_t kLongPathThreshold = 260;
constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";

bool IsAsciiLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// SHCreateDirectoryExW takes no more than MAX_PATH characters on Windows and no long path form, so
// a destination is built one level at a time with CreateDirectoryW, which accepts the long form. The levels
// are found by walking up until an existing folder is reached.
int CreateFolderLevels(const std::wstring& folder) {
    std::wstring path = folder;
    // Stops at three characters so that a drive root such as "C:\" keeps its separator; "C:" alone
    // would mean the current folder of that drive.
    while (EndsWithSeparator(path) && path.size() > 3) {
        path.pop_back();
    }
    std::vector<std::wstring> missing;
    std::wstring current = path;
    // Collects deepest first. With only "D:\a" present, "D:\a\b\c" gives "D:\a\b\c" and then
    // "D:\a\b", and the walk ends at "D:\a".
    while (!current.empty() && GetFileAttributesW(ToLongPath(current).c_str()) == INVALID_FILE_ATTRIBUTES) {
        missing.push_back(current);
        size_t sep = FindLastSeparator(current);
        if (sep == std::wstring::npos) {
            break;
        }
        current.resize(sep);
        // Doubled separators are skipped here, or the same folder would be collected twice.
        while (EndsWithSeparator(current) && current.size() > 1) {
            current.pop_back();
        }
    }
    // Runs backwards because CreateDirectoryW makes one level only and needs the parent to exist.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!CreateDirectoryW(ToLongPath(*it).c_str(), nullptr)) {
            DWORD error = GetLastError();
            // Another thread or program may have made this level since the walk up, so that result
            // is no failure and the deeper levels still follow.
            if (error != ERROR_ALREADY_EXISTS) {
                return static_cast<int>(error);
            }
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace

// True for "C:\..." and "\\server...", with either kind of slash. "C:name" fails, as it depends on
// the drive's current folder, and the "?" and "." tests keep out paths that already carry a "\\?\"
// or "\\.\" prefix.
bool HasFullPathRoot(const std::wstring& path) {
    if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && IsPathSeparator(path[2])) {
        return true;
    }
    return path.size() >= 3 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) &&
           !IsPathSeparator(path[2]) && path[2] != L'?' && path[2] != L'.';
}

// Works on the text alone: "C:/a/../b/./c" becomes "C:\b\c", with repeated separators merged. A
// path without a full root comes back unchanged, since its ".." parts cannot be settled without
// knowing the current folder.
std::wstring NormalizeFullPath(const std::wstring& path) {
    if (!HasFullPathRoot(path)) {
        return path;
    }
    // The root: "C:\", or "\\server\share" whose two names ".." never climbs above.
    std::wstring root;
    size_t pos = 0;
    size_t fixedParts = 0;
    if (path[1] == L':') {
        root = path.substr(0, 2) + L"\\";
        pos = 3;
    } else {
        root = L"\\\\";
        pos = 2;
        fixedParts = 2;
    }
    std::vector<std::wstring> parts;
    while (pos < path.size()) {
        size_t end = pos;
        while (end < path.size() && !IsPathSeparator(path[end])) {
            ++end;
        }
        std::wstring part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == L".") {
            continue;
        }
        if (part == L"..") {
            // For "\\server\share\..", parts holds two names and fixedParts is 2, so nothing is
            // removed; on a drive the limit is 0 and ".." at the root is dropped.
            if (parts.size() > fixedParts) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::wstring result = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            result += L'\\';
        }
        result += parts[i];
    }
    // A trailing separator stays, as the system keeps it; a trailing "." or ".." part leaves none.
    if (!parts.empty() && parts.size() > fixedParts && EndsWithSeparator(path)) {
        result += L'\\';
    }
    return result;
}

// Ordinary Win32 path handling strips a final dot or blank, so such a name is reached only through
// the "\\?\" form. "." and ".." are steps in a path and not names.
bool NameNeedsExactForm(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") {
        return false;
    }
    return name.back() == L'.' || name.back() == L' ';
}

// One such part anywhere is enough: "C:\a.\b" is true because of "a.". An empty part, as after a
// trailing separator, counts as false.
bool PathNeedsExactForm(const std::wstring& path) {
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find_first_of(L"\\/", pos);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        if (NameNeedsExactForm(path.substr(pos, end - pos))) {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

std::wstring ToLongPath(const std::wstring& path) {
    // Already prefixed paths pass through, so applying this twice does no harm.
    if (path.compare(0, 4, kLongPrefix) == 0 || path.compare(0, 4, L"\\\\.\\") == 0) {
        return path;
    }
    if (HasFullPathRoot(path)) {
        // The system takes what follows "\\?\" literally, so "/", "." and ".." have to be resolved
        // before the prefix goes on.
        std::wstring normal = NormalizeFullPath(path);
        if (normal[1] == L':') {
            return kLongPrefix + normal;
        }
        // Drops the two leading backslashes, which the prefix replaces: "\\server\share\x" becomes
        // "\\?\UNC\server\share\x".
        return kLongUncPrefix + normal.substr(2);
    }
    if (path.size() < kLongPathThreshold) {
        return path;
    }
    std::wstring copy = path;
    for (wchar_t& c : copy) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return kLongPrefix + copy;
}

std::wstring GetFullPath(const std::wstring& path) {
    if (path.empty()) {
        return path;
    }
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return path;
    }
    std::vector<wchar_t> buffer(needed);
    DWORD written = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    // The first call's size includes the terminating null, while a successful second call returns
    // the length without it. A value not below needed means the result outgrew the buffer in
    // between, for instance after a change of current folder; the input is then returned as it
    // came.
    if (written == 0 || written >= needed) {
        return path;
    }
    return std::wstring(buffer.data(), written);
}

// Looser than HasFullPathRoot: surrounding blanks are ignored and "\\?\" paths count as absolute.
bool IsAbsolutePath(const std::wstring& path) {
    std::wstring trimmed = TrimWhitespace(path);
    if (trimmed.size() < 3) {
        return false;
    }
    if (IsAsciiLetter(trimmed[0]) && trimmed[1] == L':' && IsPathSeparator(trimmed[2])) {
        return true;
    }
    return IsPathSeparator(trimmed[0]) && IsPathSeparator(trimmed[1]) && !IsPathSeparator(trimmed[2]);
}

std::wstring ResolvePath(const std::wstring& path, const std::wstring& baseFolder) {
    if (path.empty()) {
        return path;
    }
    std::wstring joined = path;
    // A relative path with an empty baseFolder is left to GetFullPath, which resolves it against
    // the process's current folder.
    if (!IsAbsolutePath(path) && !baseFolder.empty()) {
        joined = baseFolder;
        if (!EndsWithSeparator(joined)) {
            joined += L'\\';
        }
        joined += path;
    }
    // GetFullPathNameW would strip a trailing dot or blank from the names, and so name another file.
    if (HasFullPathRoot(joined)) {
        return NormalizeFullPath(joined);
    }
    return GetFullPath(joined);
}

// Adds a separator only where one is lacking, so "C:\" and "a" give "C:\a"; an empty folder gives
// the bare name, still relative.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    std::wstring joined = folder;
    if (!joined.empty() && !EndsWithSeparator(joined)) {
        joined += L'\\';
    }
    joined += name;
    return joined;
}

bool IsPathSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool EndsWithSeparator(const std::wstring& path) {
    return !path.empty() && IsPathSeparator(path.back());
}

size_t FindLastSeparator(const std::wstring& path) {
    return path.find_last_of(L"\\/");
}

// The separator goes to neither part: "C:\a.txt" splits into "C:" and "a.txt", which JoinPath puts
// together again. A path ending in a separator has an empty name.
PathParts SplitPath(const std::wstring& path) {
    PathParts parts;
    size_t sep = FindLastSeparator(path);
    if (sep == std::wstring::npos) {
        parts.name = path;
    } else {
        parts.folder = path.substr(0, sep);
        parts.name = path.substr(sep + 1);
    }
    return parts;
}

std::wstring WithoutTrailingSeparators(const std::wstring& path) {
    std::wstring trimmed = path;
    // "C:\" and a lone "\" keep their separator, because without it they would no longer name the
    // root.
    while (trimmed.size() > 1 && EndsWithSeparator(trimmed) && !(trimmed.size() == 3 && trimmed[1] == L':')) {
        trimmed.pop_back();
    }
    return trimmed;
}

// True for files and folders alike; any failure to read the attributes, a denied access included,
// counts as not there.
bool PathExists(const std::wstring& path) {
    return GetFileAttributesW(ToLongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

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
    // Reads the error of the GetFileAttributesW call above, so no other system call may come
    // between the two.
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

std::wstring TrimWhitespace(const std::wstring& text) {
    const wchar_t* blanks = L" \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    // Text of blanks only ends here; past this point the search from the end is sure to find a
    // character.
    if (first == std::wstring::npos) {
        return std::wstring();
    }
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

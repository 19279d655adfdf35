#pragma once
// Path operations shared by every file action, so that separators, relative destinations, long
// paths and missing folders are treated alike everywhere. `\` and `/` are both accepted as
// separators on input; paths built here use `\`. Nothing here changes letter case or throws.

#include <cstddef>
#include <string>

// Paths of 260 characters or more get the "\\?\" (or "\\?\UNC\") prefix so that the classic
// MAX_PATH limit does not apply; shorter paths come back unchanged.
std::wstring ToLongPath(const std::wstring& path);

// GetFullPathNameW of the path (dots resolved, `/` turned into `\`, made absolute against the
// current directory); the input unchanged when the system cannot normalise it; empty for empty.
std::wstring GetFullPath(const std::wstring& path);

// Drive-letter (C:\x, d:/x) and network (\\server\share) forms, ignoring surrounding blanks.
bool IsAbsolutePath(const std::wstring& path);

// The path made absolute against the base folder (when it is relative and the base is not empty),
// then normalised with GetFullPath.
std::wstring ResolvePath(const std::wstring& path, const std::wstring& baseFolder);

// folder + `\` + name, without doubling a separator the folder already ends in.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

// Position of the last `\` or `/`, or std::wstring::npos.
std::size_t FindLastSeparator(const std::wstring& path);

// "\" or "/".
bool IsPathSeparator(wchar_t c);

// True when the path's last character is a separator.
bool EndsWithSeparator(const std::wstring& path);

struct PathParts {
    std::wstring folder;  // everything before the last separator (without it); empty when none
    std::wstring name;    // everything after it; the whole path when there is no separator
};
PathParts SplitPath(const std::wstring& path);

// The path without trailing separators, except the one of a drive root (C:\). Windows refuses to
// read the attributes of a file named with a trailing separator, so a target such as "name.txt\"
// is looked at through this form.
std::wstring WithoutTrailingSeparators(const std::wstring& path);

// True when the attributes of the path (file or folder) can be read.
bool PathExists(const std::wstring& path);

// True when the folder exists afterwards, creating it with all missing parents when createIfMissing
// is set. On failure error receives an English text naming the folder as passed in.
bool EnsureDestinationFolder(const std::wstring& folder, bool createIfMissing, std::wstring& error);

// The text without leading and trailing blanks, tabs, carriage returns and line feeds.
std::wstring TrimWhitespace(const std::wstring& text);

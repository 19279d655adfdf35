#pragma once
// Path operations shared by every file action, so that separators, relative destinations, long
// paths and missing folders are treated alike everywhere. `\` and `/` are both accepted as
// separators on input; paths built here use `\`. Nothing here changes letter case or throws.

#include <cstddef>
#include <string>

// The form every file-system call receives. A full path (C:\x, \\server\share\x) of any length
// gets the "\\?\" (or "\\?\UNC\") prefix, after `/` became `\`, runs of separators were collapsed
// and "." and ".." parts were resolved by their text. The prefix switches off the system's own
// normalisation, which strips trailing dots and blanks from names: without it "draft " names the
// file "draft" beside it, and "report." names "report". Names are never changed otherwise.
// Other paths (relative, drive-relative) come back unchanged below 260 characters and prefixed from
// 260 on; a path that already starts with "\\?\" or "\\.\" comes back unchanged.
std::wstring ToLongPath(const std::wstring& path);

// True for the path forms ToLongPath prefixes whatever their length: a drive letter, a colon and a
// separator, or two separators followed by a server name.
bool HasFullPathRoot(const std::wstring& path);

// The full path with `\` separators, collapsed separator runs and "." and ".." parts resolved by
// text (never above the drive root or the network share), keeping a trailing separator and every
// name exactly as written. Only for HasFullPathRoot paths; others come back unchanged.
std::wstring NormalizeFullPath(const std::wstring& path);

// True when a name ends in a dot or a blank: the system's normalisation would name another item.
bool NameNeedsExactForm(const std::wstring& name);

// True when some component of the path ends in a dot or a blank (a "." or ".." part does not count).
bool PathNeedsExactForm(const std::wstring& path);

// GetFullPathNameW of the path (dots resolved, `/` turned into `\`, made absolute against the
// current directory); the input unchanged when the system cannot normalise it; empty for empty.
std::wstring GetFullPath(const std::wstring& path);

// Drive-letter (C:\x, d:/x) and network (\\server\share) forms, ignoring surrounding blanks.
bool IsAbsolutePath(const std::wstring& path);

// The path made absolute against the base folder (when it is relative and the base is not empty),
// then normalised. A full result is normalised by NormalizeFullPath, so a destination whose name
// ends in a dot or a blank (from a template and a listed name) stays exactly as written; anything
// else goes through GetFullPath.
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

// The text without leading and trailing blanks, tabs, carriage returns and line feeds.
std::wstring TrimWhitespace(const std::wstring& text);

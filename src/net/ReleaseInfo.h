#pragma once
// The release-information document the update endpoint answers with, and the checks made on what
// it names: versions, and the addresses a download or the release notes may come from. Pure
// functions, callable from any thread and from tests (the release document is also written by the
// release tooling, which can check its output with ParseReleaseInfo).
//
// The document is plain UTF-8 text of key=value lines (not JSON):
//   - lines end at LF; one CR at the end of a line is removed;
//   - leading spaces and tabs are removed; blank lines and lines without "=" are skipped;
//   - the key is the text before the first "=" without trailing blanks, the value the text after it
//     without leading blanks (its trailing blanks stay);
//   - the keys are matched exactly: latestVersion, downloadUrlPortable, downloadUrlInstaller,
//     releaseNotesUrl and sha256 (the hex SHA-256 of the file behind the download address); other
//     keys are ignored; a repeated key takes its last value;
//   - a value holding a control character (NUL, CR, tab, DEL ...) is refused: its field stays
//     empty and its key is listed in refusedKeys. Each value ends up in a file name, a URL or a
//     comparison, and a NUL in particular cuts a text short where Windows reads it: a check that
//     looked at the whole text would pass what the file call never sees.

#include <string>
#include <vector>

struct ReleaseInfo {
    std::wstring latestVersion;
    std::wstring downloadUrlPortable;
    std::wstring downloadUrlInstaller;
    std::wstring releaseNotesUrl;
    std::wstring sha256;
    std::vector<std::wstring> refusedKeys;  // in document order, each key once
};

ReleaseInfo ParseReleaseInfo(const std::wstring& text);

// True when text holds a character below U+0020 or from U+007F to U+009F.
bool HasControlCharacter(const std::wstring& text);

// The only versions accepted from the server: 1 to 4 numbers of 1 to 9 ASCII digits separated by
// single dots ("2", "1.10", "2.0.1.7"). No sign, blank, letter or empty part: such a text names no
// version, and the version becomes part of the installer's file name.
constexpr size_t kVersionMaxParts = 4;
constexpr size_t kVersionMaxDigits = 9;
bool IsValidVersion(const std::wstring& text);

// Numbers separated by "."; each part read like the C library's decimal conversion (no digits: 0);
// an empty part is 0, so a trailing "." adds a 0 part.
std::vector<long long> ParseVersion(const std::wstring& text);

// True when candidate is newer than base, comparing part by part over the longer length with
// missing parts as 0 ("1.0" equals "1" and "1.0.0"; "1.10" is newer than "1.9"). A candidate that
// is not IsValidVersion is never newer ("2.0beta", "+2", " 2"); the base, the program's own version
// or the version the user chose to skip, is read with ParseVersion as it is.
bool IsNewerVersion(const std::wstring& base, const std::wstring& candidate);

// An https address whose host (lower case, the port cut off) is one of allowedHosts exactly; an
// address with user information ("@" in the host part) is refused.
bool IsAllowedDownloadUrl(const std::wstring& url, const std::vector<std::wstring>& allowedHosts);
// The same against the build's AllowedDownloadHosts().
bool IsAllowedDownloadUrl(const std::wstring& url);

// Splits an https address into host (case kept, port cut off) and path (from the first "/" after the
// host, or "/"). False when it is not https or the host is empty. The port a url names is never used:
// every connection goes to OnlinePort().
bool SplitHttpsUrl(const std::wstring& url, std::wstring& host, std::wstring& path);

/*
 * Turns the text of a release document into a ReleaseInfo and judges the versions and addresses
 * found in such a document. Text is cut into lines, each line is split at its first "=", and
 * StoreKey files the value or refuses it. Parsing checks for control characters only: whether a
 * version or an address is acceptable is decided by the separate functions below. The address
 * check and the address split share the same helpers, so both see the same end of the host.
 */
#include "net/ReleaseInfo.h"

#include "base/Settings.h"
#include <algorithm>
#include "core/RuleModel.h"
#include "net/OnlineConfig.h"

namespace {

constexpr wchar_t kHttps[] = L"https://";
constexpr size_t kHttpsLength = 8;

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// Returns a pointer into info, good only as long as info itself, or null for an unknown key, which
// StoreKey then drops.
std::wstring* FieldOf(ReleaseInfo& info, const std::wstring& key) {
    if (key == L"latestVersion")
        return &info.latestVersion;
    if (key == L"downloadUrlPortable")
        return &info.downloadUrlPortable;
    if (key == L"downloadUrlInstaller")
        return &info.downloadUrlInstaller;
    if (key == L"releaseNotesUrl")
        return &info.releaseNotesUrl;
    if (key == L"sha256")
        return &info.sha256;
    return nullptr;
}

// The last value of a key wins, also over an earlier refusal of the same key.
void StoreKey(ReleaseInfo& info, const std::wstring& key, const std::wstring& value) {
    std::wstring* field = FieldOf(info, key);
    if (field == nullptr)
        return;
    std::vector<std::wstring>& refused = info.refusedKeys;
    auto listed = std::find(refused.begin(), refused.end(), key);
    // A refused value also wipes a good one from an earlier line, so the field never holds a value
    // that the document later replaced.
    if (HasControlCharacter(value)) {
        field->clear();
        if (listed == refused.end())
            refused.push_back(key);
        return;
    }
    *field = value;
    // A clean value lifts the refusal, so a key is never both filled and listed as refused.
    if (listed != refused.end())
        refused.erase(listed);
}

void ParseLine(ReleaseInfo& info, std::wstring line) {
    // Only one CR goes. With two, the other stays at the end of the value and StoreKey refuses it
    // as a control character.
    if (!line.empty() && line.back() == L'\r')
        line.pop_back();
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    if (start == line.size())
        return;
    size_t equals = line.find(L'=', start);
    if (equals == std::wstring::npos)
        return;
    // For " sha256 = ab" start is 1 and equals is 8; keyEnd steps back to 7, which gives the key
    // "sha256", and valueStart moves on to 10, which gives "ab". The bound at start leaves an
    // empty key for "=ab", which matches no field.
    size_t keyEnd = equals;
    while (keyEnd > start && IsBlank(line[keyEnd - 1]))
        --keyEnd;
    size_t valueStart = equals + 1;
    while (valueStart < line.size() && IsBlank(line[valueStart]))
        ++valueStart;
    StoreKey(info, line.substr(start, keyEnd - start), line.substr(valueStart));
}

// The host part of an https address: after "https://" up to the next "/" or the end. Empty (and
// false) when the address is too short or not https.
bool HttpsHostPart(const std::wstring& url, std::wstring& hostPart, size_t& pathStart) {
    if (url.size() < 9)
        return false;
    if (LowerAscii(url.substr(0, kHttpsLength)) != kHttps)
        return false;
    pathStart = url.find(L'/', kHttpsLength);
    if (pathStart == std::wstring::npos)
        pathStart = url.size();
    hostPart = url.substr(kHttpsLength, pathStart - kHttpsLength);
    return true;
}

std::wstring CutPort(const std::wstring& hostPart) {
    size_t colon = hostPart.find(L':');
    return colon == std::wstring::npos ? hostPart : hostPart.substr(0, colon);
}

}  // namespace

ReleaseInfo ParseReleaseInfo(const std::wstring& text) {
    ReleaseInfo info;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        ParseLine(info, text.substr(start, end - start));
        start = end + 1;
    }
    return info;
}

bool HasControlCharacter(const std::wstring& text) {
    for (wchar_t c : text) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return true;
    }
    return false;
}

bool IsValidVersion(const std::wstring& text) {
    size_t parts = 1;
    size_t digits = 0;
    for (wchar_t c : text) {
        if (c == L'.') {
            // A dot needs digits before it, which refuses ".1" and "1..2"; the fourth dot would
            // open a fifth part and is refused too. A trailing dot is caught by the final test of
            // digits.
            if (digits == 0 || ++parts > kVersionMaxParts)
                return false;
            digits = 0;
        } else if (c >= L'0' && c <= L'9') {
            if (++digits > kVersionMaxDigits)
                return false;
        } else {
            return false;
        }
    }
    return digits > 0;
}

std::vector<long long> ParseVersion(const std::wstring& text) {
    std::vector<long long> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find(L'.', start);
        std::wstring part = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        parts.push_back(ParseSettingsInteger(part));
        if (dot == std::wstring::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

bool IsNewerVersion(const std::wstring& base, const std::wstring& candidate) {
    if (!IsValidVersion(candidate))
        return false;
    std::vector<long long> a = ParseVersion(base);
    std::vector<long long> b = ParseVersion(candidate);
    size_t length = a.size() > b.size() ? a.size() : b.size();
    for (size_t i = 0; i < length; ++i) {
        long long left = i < a.size() ? a[i] : 0;
        long long right = i < b.size() ? b[i] : 0;
        if (left != right)
            return right > left;
    }
    return false;
}

bool IsAllowedDownloadUrl(const std::wstring& url, const std::vector<std::wstring>& allowedHosts) {
    std::wstring hostPart;
    size_t pathStart = 0;
    // Lower-casing affects only this comparison copy. The entries of allowedHosts are compared as
    // they are, so they must be lower case already.
    if (!HttpsHostPart(LowerAscii(url), hostPart, pathStart))
        return false;
    if (hostPart.find(L'@') != std::wstring::npos)
        return false;
    std::wstring host = CutPort(hostPart);
    for (const std::wstring& allowed : allowedHosts) {
        if (!host.empty() && host == allowed)
            return true;
    }
    return false;
}

bool IsAllowedDownloadUrl(const std::wstring& url) {
    return IsAllowedDownloadUrl(url, AllowedDownloadHosts());
}

// Checks the form only, not whether the host is allowed; that is the task of IsAllowedDownloadUrl.
bool SplitHttpsUrl(const std::wstring& url, std::wstring& host, std::wstring& path) {
    std::wstring hostPart;
    size_t pathStart = 0;
    host.clear();
    path.clear();
    if (!HttpsHostPart(url, hostPart, pathStart))
        return false;
    host = CutPort(hostPart);
    path = pathStart < url.size() ? url.substr(pathStart) : L"/";
    return !host.empty();
}

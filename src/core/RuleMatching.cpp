/*
 * Decides whether one file satisfies a rule by working from the cheapest test to the dearest. The
 * public entry points funnel into EvaluateRule, which drops inactive rules, fetches the attribute
 * record if the rule needs one, applies the exclusions and then hands the conditions one by one to
 * EvaluateCondition. That dispatches on the kind to a matcher, and the matchers lean on the
 * converters further down, which turn dates, units, hex and text into numbers or bytes. The
 * converters report failure through their bool result, and the matchers turn that into a plain no.
 * State shared between calls exists only in the cache or trace the caller passes in.
 */
#include "core/RuleMatching.h"

#include <cwchar>
#include <cwctype>
#include <ctime>
#include <limits>
#include <vector>

// Path helpers live with the file actions but are plain string and attribute functions; matching
// needs the same long-path form and trimming the actions use.
#include "core/PathHelpers.h"
#include "core/ExtensionLists.h"
#include "core/Owners.h"
#include "core/NameRegex.h"
#include "core/TextFile.h"
#include "core/WildcardMatch.h"

namespace {

constexpr uint32_t kAttrReadOnly = FILE_ATTRIBUTE_READONLY;  // 1
constexpr uint32_t kAttrHidden = FILE_ATTRIBUTE_HIDDEN;      // 2
constexpr uint32_t kAttrSystem = FILE_ATTRIBUTE_SYSTEM;      // 4

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// High 1 and low 5 give 4294967301.
uint64_t FileTimeTicks(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Sizes of 4 GB and more need both halves: high 1 and low 1073741824 make 5368709120 bytes.
uint64_t FileSizeOf(const WIN32_FILE_ATTRIBUTE_DATA& attributes) {
    return (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
}

int64_t NowUnixSeconds() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    uint64_t ticks = FileTimeTicks(now);
    // Ticks are unsigned, so a clock set before 1970 would wrap to a huge number in the
    // subtraction; it counts as 0 instead.
    if (ticks < kUnixEpochAsFileTime)
        return 0;
    return static_cast<int64_t>((ticks - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond);
}

// Must name every condition kind whose matcher looks at the attribute record. A kind left out
// would be tested against the zero-filled record EvaluateRule starts with, unless something else
// in the rule caused the read.
bool RuleNeedsAttributes(const Rule& rule) {
    if (rule.excludeReadOnly || rule.excludeHidden || rule.excludeSystem)
        return true;
    for (const RuleCondition& condition : rule.conditions) {
        if (condition.kind == ConditionKind::Date || condition.kind == ConditionKind::Size)
            return true;
    }
    return false;
}

bool NameConditionMatches(const RuleCondition& condition, const std::wstring& fileName) {
    // An unfilled pattern matches no file, whichever operator is set.
    if (condition.value.empty())
        return false;
    switch (condition.op1) {
        case static_cast<int32_t>(NameMatch::Is):
            return WildcardMatch(condition.value, fileName);
        case static_cast<int32_t>(NameMatch::Regex):
            // Outcomes other than Match, a failed evaluation included, count as no match.
            return NameRegexFullMatch(condition.value, fileName) == RegexOutcome::Match;
        default:
            return false;
    }
}

bool DateConditionMatches(const RuleCondition& condition, const WIN32_FILE_ATTRIBUTE_DATA& attributes) {
    // Created is the only value that picks the creation time; others fall to the last write time.
    const FILETIME& time = condition.op1 == static_cast<int32_t>(DateField::Created)
                               ? attributes.ftCreationTime
                               : attributes.ftLastWriteTime;
    int64_t fileSeconds = 0;
    // A file without a usable time fails all the comparisons, so it is neither before nor after,
    // older nor newer.
    if (!FileTimeToUnixSeconds(time, fileSeconds))
        return false;
    switch (condition.op2) {
        case static_cast<int32_t>(DateComparison::Before):
        case static_cast<int32_t>(DateComparison::After): {
            int64_t dateSeconds = 0;
            if (!LocalDateToUnixSeconds(condition.value, dateSeconds))
                return false;
            // Both comparisons are strict and work on whole seconds: a file stamped exactly at the
            // bound is neither before nor after it. After 2024-03-05 already holds one second into
            // that day, not only from the 6th.
            return condition.op2 == static_cast<int32_t>(DateComparison::Before) ? fileSeconds < dateSeconds
                                                                                 : fileSeconds > dateSeconds;
        }
        case static_cast<int32_t>(DateComparison::OlderThan):
        case static_cast<int32_t>(DateComparison::NewerThan): {
            // The count reads as the rules file reads its number fields (ASCII white space only).
            int64_t count = ReadNumberField(condition.value);
            // With a count of 0, OlderThan holds once the file is at least one second old, and
            // NewerThan holds only for a time in the future.
            if (count < 0)
                count = 0;
            // A count of 2 in weeks gives 2 * 604800 = 1209600 seconds. The age is negative for a
            // file stamped in the future, which makes it newer than the threshold; an age equal to
            // the threshold satisfies neither comparison.
            const int64_t threshold = count * SecondsPerTimeUnit(static_cast<int32_t>(condition.timeUnit));
            const int64_t age = NowUnixSeconds() - fileSeconds;
            return condition.op2 == static_cast<int32_t>(DateComparison::OlderThan) ? age > threshold
                                                                                    : age < threshold;
        }
        default:
            return false;
    }
}

bool SizeConditionMatches(const RuleCondition& condition, const WIN32_FILE_ATTRIBUTE_DATA& attributes) {
    // Divided as a double so that fractions count: 1536 bytes in KB is 1.5, which is larger than 1
    // and smaller than 2.
    const double size = static_cast<double>(FileSizeOf(attributes)) /
                        SizeUnitDivisor(static_cast<int32_t>(condition.sizeUnit));
    // wcstod gives 0 when there is no number and ignores trailing text. The program never changes
    // the C locale, so the decimal point is ".".
    const double limit = std::wcstod(condition.value.c_str(), nullptr);
    // Operators other than LargerThan test for smaller. A size equal to the limit fails both ways.
    if (condition.op1 == static_cast<int32_t>(SizeComparison::LargerThan))
        return size > limit;
    return size < limit;
}

bool ContainsConditionMatches(const RuleCondition& condition, const std::wstring& fullPath,
                              MatchTrace* trace) {
    // The pattern is converted before the file is read: a bad pattern then costs no file read.
    std::string pattern;
    // Modes other than Text read the value as hex. Either way the comparison below is byte for
    // byte, so letter case matters and text is found only where the file holds it in UTF-8.
    const bool patternOk = condition.op2 == static_cast<int32_t>(ContainsMode::Text)
                               ? TextToBytes(condition.value, pattern)
                               : HexToBytes(condition.value, pattern);
    if (!patternOk || pattern.empty())
        return false;
    // Counted before the attempt, so a file that is refused or cannot be read still adds one.
    if (trace)
        ++trace->contentReads;
    std::string content;
    if (!ReadFileForContent(fullPath, content))
        return false;
    // Besides sparing a hopeless search, this keeps content.size() - pattern.size() in the End
    // case from wrapping below zero.
    if (content.empty() || pattern.size() > content.size())
        return false;
    switch (condition.op1) {
        case static_cast<int32_t>(ContainsPosition::Beginning):
            return content.compare(0, pattern.size(), pattern) == 0;
        case static_cast<int32_t>(ContainsPosition::End):
            return content.compare(content.size() - pattern.size(), pattern.size(), pattern) == 0;
        // Positions other than Beginning and End search the whole content.
        default:
            return content.find(pattern) != std::string::npos;
    }
}

// Scans match every file of a tree against the same few lists: read each list in place instead of
// building it, which would allocate a string per extension for every file.
bool ExtensionConditionMatches(const RuleCondition& condition, const std::wstring& fullPath,
                               const std::wstring& fileName) {
    bool found = false;
    // The failure result is kept apart from found: a list that could not be evaluated leaves no
    // answer to negate, and NoneOf would otherwise turn it into a match for every file.
    if (!ExtensionListHolds(condition.value, FileExtensionOf(fileName, fullPath), found))
        return false;
    switch (condition.op1) {
        case static_cast<int32_t>(ExtensionMatch::AnyOf):
            return found;
        case static_cast<int32_t>(ExtensionMatch::NoneOf):
            return !found;
        default:
            return false;
    }
}

bool EvaluateCondition(const RuleCondition& condition, const std::wstring& fullPath,
                       const std::wstring& fileName, const WIN32_FILE_ATTRIBUTE_DATA& attributes,
                       MatchTrace* trace) {
    if (trace)
        ++trace->conditionsEvaluated;
    switch (condition.kind) {
        case ConditionKind::Name:
            return NameConditionMatches(condition, fileName);
        case ConditionKind::Date:
            return DateConditionMatches(condition, attributes);
        case ConditionKind::Size:
            return SizeConditionMatches(condition, attributes);
        case ConditionKind::Contains:
            return ContainsConditionMatches(condition, fullPath, trace);
        case ConditionKind::Extension:
            return ExtensionConditionMatches(condition, fullPath, fileName);
        // An unknown kind answers no, which fails a rule that needs all its conditions and is
        // passed over in one that needs any.
        default:
            return false;
    }
}

// Shared body of the three RuleMatches variants. Both trace and cache may be null: without a trace
// nothing is counted, without a cache the record is read afresh.
bool EvaluateRule(const Rule& rule, const std::wstring& fullPath, const std::wstring& fileName,
                  MatchTrace* trace, FileAttributeCache* cache = nullptr) {
    if (!rule.active)
        return false;
    // Zero-filled because the conditions receive it even when the rule did not need a read.
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (RuleNeedsAttributes(rule)) {
        // A remembered failure is as final as a remembered record: the rule answers no without
        // asking the system again, and no attribute read is counted.
        if (cache && cache->read) {
            if (!cache->readable)
                return false;
            attributes = cache->data;
        } else {
            if (trace)
                ++trace->attributeReads;
            const bool readable = GetFileAttributesExW(ToLongPath(fullPath).c_str(), GetFileExInfoStandard,
                                                       &attributes) != FALSE;
            // Stored before the result is tested, so that a failed read is remembered too and
            // later rules do not repeat it.
            if (cache) {
                cache->read = true;
                cache->readable = readable;
                cache->data = attributes;
            }
            if (!readable)
                return false;
        }
        // Exclusions come before the conditions, so an excluded file never has its content read.
        // One matching flag is enough to reject it.
        if ((rule.excludeReadOnly && (attributes.dwFileAttributes & kAttrReadOnly)) ||
            (rule.excludeHidden && (attributes.dwFileAttributes & kAttrHidden)) ||
            (rule.excludeSystem && (attributes.dwFileAttributes & kAttrSystem))) {
            return false;
        }
    }
    // Needed for Any mode, where the loop below would find nothing true in an empty list and
    // answer no.
    if (rule.conditions.empty())
        return true;
    if (rule.triggerMode == TriggerMode::Any) {
        for (const RuleCondition& condition : rule.conditions) {
            if (EvaluateCondition(condition, fullPath, fileName, attributes, trace))
                return true;
        }
        return false;
    }
    // Modes other than Any require all conditions. They run in the rule's own order, so a Name
    // condition placed ahead of a Contains condition saves the content read for files whose name
    // fails.
    for (const RuleCondition& condition : rule.conditions) {
        if (!EvaluateCondition(condition, fullPath, fileName, attributes, trace))
            return false;
    }
    return true;
}

}  // namespace

bool RuleMatches(const Rule& rule, const std::wstring& fullPath, const std::wstring& fileName) {
    return EvaluateRule(rule, fullPath, fileName, nullptr);
}

// The cache does not record which path it belongs to, so a record left from another file would be
// used here unnoticed. An inactive rule, or one that needs no attributes, leaves the cache
// untouched.
bool RuleMatchesCached(const Rule& rule, const std::wstring& fullPath, const std::wstring& fileName,
                       FileAttributeCache& cache) {
    return EvaluateRule(rule, fullPath, fileName, nullptr, &cache);
}

bool RuleMatchesTraced(const Rule& rule, const std::wstring& fullPath, const std::wstring& fileName,
                       MatchTrace& trace) {
    return EvaluateRule(rule, fullPath, fileName, &trace);
}

// Looks at the condition alone: the rule's active flag, exclusions and trigger mode play no part.
bool ConditionMatches(const RuleCondition& condition, const std::wstring& fullPath,
                      const std::wstring& fileName, const WIN32_FILE_ATTRIBUTE_DATA& attributes) {
    return EvaluateCondition(condition, fullPath, fileName, attributes, nullptr);
}

std::wstring FileExtensionOf(const std::wstring& fileName, const std::wstring& fullPath) {
    std::wstring name = fileName;
    if (name.empty()) {
        const size_t separator = fullPath.find_last_of(L"\\/");
        name = separator == std::wstring::npos ? fullPath : fullPath.substr(separator + 1);
    }
    const size_t dot = name.rfind(L'.');
    // Covers names with no dot and names ending in one. Only the text after the last dot counts,
    // so "a.tar.gz" gives "gz".
    if (dot == std::wstring::npos || dot + 1 == name.size())
        return std::wstring();
    return LowerAscii(TrimWhitespace(name.substr(dot + 1)));
}

// The output is cleared first and filled only at the very end, so a caller finds it empty after
// any failure.
bool ReadFileForContent(const std::wstring& fullPath, std::string& bytes) {
    bytes.clear();
    // The long-path form, like every other file access of the program: a deep file can be read
    // just as well as a shallow one.
    const std::wstring path = ToLongPath(fullPath);
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes))
        return false;
    if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    const uint64_t size = FileSizeOf(attributes);
    // The limit also keeps the size within what the size_t and DWORD casts below can hold.
    if (size == 0 || size > kContentSizeLimit)
        return false;

    // Sharing read, write and delete lets the open succeed while another program is writing the
    // file, provided that program shares reading.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        return false;
    std::string buffer(static_cast<size_t>(size), '\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(file.handle, &buffer[0], static_cast<DWORD>(size), &read, nullptr);
    // The size was taken before the open. A file that has shrunk since gives fewer bytes and is
    // refused; one that has grown is read only up to the earlier size.
    if (!ok || read != size)
        return false;
    bytes = std::move(buffer);
    return true;
}

bool HexToBytes(const std::wstring& text, std::string& bytes) {
    bytes.clear();
    std::wstring digits;
    digits.reserve(text.size());
    // White space goes before the digits are paired, so its position does not matter: "5 04b"
    // reads as 50 4b.
    for (wchar_t c : text) {
        if (!std::iswspace(c))
            digits.push_back(c);
    }
    if (digits.empty() || digits.size() % 2 != 0)
        return false;
    std::string out;
    out.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexDigitValue(digits[i]);
        const int low = HexDigitValue(digits[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // Each pair makes one byte: "4b" is 4 * 16 + 11 = 75.
        out.push_back(static_cast<char>(high * 16 + low));
    }
    bytes = std::move(out);
    return true;
}

bool TextToBytes(const std::wstring& text, std::string& bytes) {
    bytes.clear();
    if (text.empty())
        return false;
    // The first call only measures. The explicit text length keeps a terminator out of the count,
    // so the pattern does not end in a zero byte that the file would have to contain.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0)
        return false;
    std::string out(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length, nullptr,
                            nullptr) != length) {
        return false;
    }
    bytes = std::move(out);
    return true;
}

bool FileTimeToUnixSeconds(const FILETIME& time, int64_t& seconds) {
    const uint64_t ticks = FileTimeTicks(time);
    // Guards the unsigned subtraction below; on failure seconds keeps the caller's value.
    if (ticks < kUnixEpochAsFileTime)
        return false;
    // 116444736015000000 is 15000000 ticks past the epoch, which gives 1 second with the half
    // dropped.
    const uint64_t whole = (ticks - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond;
    if (whole == 0)
        return false;
    seconds = static_cast<int64_t>(whole);
    return true;
}

bool LocalDateToUnixSeconds(const std::wstring& value, int64_t& seconds) {
    if (value.empty())
        return false;
    unsigned short year = 0;
    unsigned short month = 0;
    unsigned short day = 0;
    // Text after the third number is ignored, so "2024-03-05 12:00" means the same as
    // "2024-03-05".
    if (std::swscanf(value.c_str(), L"%hu-%hu-%hu", &year, &month, &day) != 3)
        return false;
    // The C fields count years from 1900 and months from 0: 2024-03-05 becomes 124, 2, 5. Days
    // past the month's end roll over, so 2024-02-30 is taken as 1 March.
    std::tm date{};
    date.tm_year = static_cast<int>(year) - 1900;
    date.tm_mon = static_cast<int>(month) - 1;
    date.tm_mday = static_cast<int>(day);
    date.tm_isdst = 0;
    const std::time_t converted = std::mktime(&date);
    if (converted == static_cast<std::time_t>(-1))
        return false;
    seconds = static_cast<int64_t>(converted);
    return true;
}

double SizeUnitDivisor(int32_t sizeUnit) {
    switch (static_cast<SizeUnit>(sizeUnit)) {
        case SizeUnit::KB:
            return 1024.0;
        case SizeUnit::MB:
            return 1048576.0;
        case SizeUnit::GB:
            return 1073741824.0;
        case SizeUnit::Bytes:
            break;
    }
    return 1.0;  // bytes, and a unit the editor never writes
}

// Calendar units have fixed lengths: a month is 30 days and a year 365, so 12 months (360 days)
// are shorter than 1 year.
int64_t SecondsPerTimeUnit(int32_t timeUnit) {
    switch (static_cast<TimeUnit>(timeUnit)) {
        case TimeUnit::Seconds:
            return 1;
        case TimeUnit::Minutes:
            return 60;
        case TimeUnit::Hours:
            return 3600;
        case TimeUnit::Days:
            return 86400;
        case TimeUnit::Weeks:
            return 604800;
        case TimeUnit::Months:
            return 2592000;
        case TimeUnit::Years:
            return 31536000;
    }
    return 86400;  // a unit the editor never writes counts as days
}

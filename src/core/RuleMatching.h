#pragma once
// Whether one file satisfies one rule. Pure apart from reading the file system: nothing is written,
// logged or posted, and no state is kept between calls, so any thread may call these on its own
// copy of a rule. Every failure (unreadable attributes or content, a bad date, regex or extension
// list) makes the condition, or for the attribute read the whole rule, answer no.

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/RuleModel.h"

// Contains conditions refuse files larger than this (and empty files).
constexpr uint64_t kContentSizeLimit = 2097152;
// 1970-01-01 00:00:00 UTC as a FILETIME (100-nanosecond ticks since 1601-01-01 UTC).
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000ULL;

// True when the rule is active, the file passes the attribute exclusions and the conditions hold
// (all of them, or any one for TriggerMode::Any; a rule without conditions holds for every file).
// The attributes are read at most once, and only when an exclusion or a Date or Size condition
// needs them; conditions are evaluated in order and stop as soon as the answer is known. The path
// is neither checked to lie in the rule's folder nor to be a file rather than a folder.
bool RuleMatches(const Rule& rule, const std::wstring& fullPath, const std::wstring& fileName);

// One file tested against several rules in turn: the attribute record is read once, when the first
// rule needs it, and the rules after it share that record instead of reading their own a few
// microseconds later. Start a fresh one for every file.
struct FileAttributeCache {
    bool read = false;
    bool readable = false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
};

// RuleMatches with the file's attribute record taken from (or read once into) cache.
bool RuleMatchesCached(const Rule& rule, const std::wstring& fullPath, const std::wstring& fileName,
                       FileAttributeCache& cache);

// What one evaluation had to do, for tests and the benchmark.
struct MatchTrace {
    int attributeReads = 0;       // GetFileAttributesExW calls for the attribute record
    int contentReads = 0;         // ReadFileForContent calls
    int conditionsEvaluated = 0;  // ConditionMatches calls
};

// RuleMatches that also counts its work into trace (added to what trace already holds).
bool RuleMatchesTraced(const Rule& rule, const std::wstring& fullPath, const std::wstring& fileName,
                       MatchTrace& trace);

// One condition against a file whose attribute record the caller has read (only Date and Size
// conditions look at it).
bool ConditionMatches(const RuleCondition& condition, const std::wstring& fullPath,
                      const std::wstring& fileName, const WIN32_FILE_ATTRIBUTE_DATA& attributes);

// Lower-case extension of fileName (or, when it is empty, of the last component of fullPath)
// without the dot: "photo.JPG" gives "jpg", ".gitignore" gives "gitignore", "notes." and "README"
// give "".
std::wstring FileExtensionOf(const std::wstring& fileName, const std::wstring& fullPath);

// The whole content of a regular file of 1 to kContentSizeLimit bytes, read with full sharing.
// False for folders, empty or larger files, and any open or read failure.
bool ReadFileForContent(const std::wstring& fullPath, std::string& bytes);

// Hex digits, two per byte, white space anywhere ignored ("50 4b 03 04" or "504B0304"). False for
// an empty or odd-length rest or any pair that is not two hex digits.
bool HexToBytes(const std::wstring& text, std::string& bytes);

// The UTF-8 encoding of the text, without terminator. False when the text is empty.
bool TextToBytes(const std::wstring& text, std::string& bytes);

// Seconds since 1970-01-01 UTC of a file time, rounded down. False for times before the epoch and
// for the epoch second itself (a file system that reports no time gives 0).
bool FileTimeToUnixSeconds(const FILETIME& time, int64_t& seconds);

// The "year-month-day" value of Before/After at 00:00:00 local standard time (daylight saving time
// taken as not in effect; month and day normalised the C way) as seconds since the epoch. False
// when the text does not start with three numbers separated by "-" or the time cannot be formed.
bool LocalDateToUnixSeconds(const std::wstring& value, int64_t& seconds);

// Divisor of a Size condition's sizeUnit (1, 1024, 1048576, 1073741824; 1 for unknown units) and
// seconds of an OlderThan/NewerThan timeUnit (86400 for unknown units).
double SizeUnitDivisor(int32_t sizeUnit);
int64_t SecondsPerTimeUnit(int32_t timeUnit);

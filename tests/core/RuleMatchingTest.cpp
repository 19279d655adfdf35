/*
 * Checks which files a rule accepts, from the whole rule down to the helpers that read extensions,
 * dates, hex and contents. Small builders turn raw numbers into conditions and rules, and Matches
 * passes the rule with a real path to the matcher. File tests prepare size, attributes, time or
 * bytes in a temporary folder first, while the tests of single conditions hand in a made-up
 * attribute record and need no file. Tables hold most cases, and each test builds its own folder,
 * so none depends on another.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/RuleMatching.h"
#include "core/RuleModel.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

using test::TempFolder;
using test::WriteBytes;

// PrintToString escapes control characters, so tabs, line ends and odd letters in a failing value
// stay visible in the message.
std::string Show(const std::wstring& text) {
    return testing::PrintToString(text);
}

// The meaning of op1 and op2 depends on the kind. Name uses op1 for wildcard or regular
// expression, Extension for inside or outside the list, and Size for the comparison. Contains has
// the position in op1 and text or hex in op2. Date has the choice of time in op1 and the
// comparison in op2.
RuleCondition Condition(ConditionKind kind, int32_t op1, int32_t op2, const std::wstring& value,
                        int32_t sizeUnit = 0, int32_t timeUnit = 0) {
    RuleCondition c;
    c.kind = kind;
    c.op1 = op1;
    c.op2 = op2;
    // The units come in as plain numbers and are cast, so a test can also pass values that no
    // enumerator has, such as 9.
    c.sizeUnit = static_cast<SizeUnit>(sizeUnit);
    c.timeUnit = static_cast<TimeUnit>(timeUnit);
    c.value = value;
    return c;
}

// Selector 0 is the wildcard form, which has to cover the whole name and ignores case.
RuleCondition NameIs(const std::wstring& pattern) {
    return Condition(ConditionKind::Name, 0, 0, pattern);
}
// Selector 1 is the regular expression, which also has to cover the whole name and ignores case.
RuleCondition NameRegex(const std::wstring& pattern) {
    return Condition(ConditionKind::Name, 1, 0, pattern);
}
// Position 0 means at the start of the file, 1 at its end and 2 anywhere.
RuleCondition ContainsText(const std::wstring& text, int32_t position = 0) {
    return Condition(ConditionKind::Contains, position, 0, text);
}
// The 1 in op2 makes the value hex digits; the positions are the same as for text.
RuleCondition ContainsHex(const std::wstring& hex, int32_t position = 0) {
    return Condition(ConditionKind::Contains, position, 1, hex);
}
// Comparison 0 is larger than and 1 is smaller than. Units 0 to 3 are bytes, KB, MB and GB in
// steps of 1024.
RuleCondition SizeCondition(int32_t comparison, const std::wstring& value, int32_t unit) {
    return Condition(ConditionKind::Size, comparison, 0, value, unit, 0);
}
// The fixed 1 in op1 picks the last-write time. The comparison goes into op2: 0 before and 1 after
// a date, 2 older and 3 newer than an age. Only the two age comparisons use the time unit.
RuleCondition ModifiedDate(int32_t comparison, const std::wstring& value, int32_t timeUnit = 0) {
    return Condition(ConditionKind::Date, 1, comparison, value, 0, timeUnit);
}
// Selector 0 wants the extension in the list, 1 wants it outside.
RuleCondition Extension(int32_t op1, const std::wstring& list) {
    return Condition(ConditionKind::Extension, op1, 0, list);
}

// Leaves the three exclusions at their defaults. The tests count on those being off: with an
// exclusion on, a missing file would no longer match an empty rule.
Rule ActiveRule(std::vector<RuleCondition> conditions, TriggerMode mode = TriggerMode::All) {
    Rule rule;
    rule.active = true;
    rule.name = L"test rule";
    rule.triggerMode = mode;
    rule.conditions = std::move(conditions);
    return rule;
}

// Cuts at either separator, and a path without one is its own name.
std::wstring NameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The matcher takes the path and the name as separate arguments. This derives the name from the
// path as a caller with a real file would; tests in which the two must differ call RuleMatches
// themselves.
bool Matches(const Rule& rule, const std::wstring& path) {
    return RuleMatches(rule, path, NameOf(path));
}

// A FILETIME counts steps of 100 nanoseconds from 1601, so the 1970 offset is added before the sum
// is split into its two halves. Negative seconds work as well: the unsigned product wraps, and
// adding the offset wraps it back to a time before 1970.
FILETIME FileTimeFromUnix(int64_t seconds) {
    const uint64_t ticks = kUnixEpochAsFileTime + static_cast<uint64_t>(seconds) * kFileTimeTicksPerSecond;
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return t;
}

int64_t NowSeconds() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The high half must be widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // The division drops the fraction, so the result can lag the clock by almost a second.
    return static_cast<int64_t>((ticks - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond);
}

// Wine keeps no separate creation time, so dates are set (and tested) through the last-write time.
bool SetLastWriteSeconds(const std::wstring& path, int64_t seconds) {
    // The right to write attributes is all SetFileTime needs, and full sharing lets the call work
    // while others have the file open. The backup flag is what allows CreateFileW to open a folder
    // too.
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const FILETIME t = FileTimeFromUnix(seconds);
    // The two null pointers leave the creation and last-access times as they are.
    const BOOL ok = SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
    return ok != FALSE;
}

// A file of the given size without writing its bytes (sparse on the host file system).
bool MakeFileOfSize(const std::wstring& path, uint64_t size) {
    // CREATE_ALWAYS empties a file that is already there, so the final size never depends on
    // earlier content.
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile puts the end where the file pointer stands, so the pointer has to move first.
    // If the move fails, the second call is skipped and the file is not resized.
    const BOOL ok = SetFilePointerEx(h, distance, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return ok != FALSE;
}

// A file with a time written to its attribute record, for the pure side of the date logic.
WIN32_FILE_ATTRIBUTE_DATA RecordWithTimes(int64_t created, int64_t written) {
    // The size fields stay zero; only the two times matter to the callers.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    data.ftCreationTime = FileTimeFromUnix(created);
    data.ftLastWriteTime = FileTimeFromUnix(written);
    return data;
}

// Windows reports a size as two 32-bit halves. For 5ull << 40 the high half is 1280 and the low
// half 0, so a matcher that looked at the low half alone would see an empty file. The times stay
// zero.
WIN32_FILE_ATTRIBUTE_DATA RecordWithSize(uint64_t size) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    return data;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Two dates that
// both fail to read could compare equal in the caller, but the expectation here has then already
// failed the test.
int64_t DateSeconds(const std::wstring& value) {
    int64_t seconds = 0;
    EXPECT_TRUE(LocalDateToUnixSeconds(value, seconds)) << Show(value);
    return seconds;
}

// ------------------------------------------------------------------------------------------------
// Rule level: activity, exclusions, trigger modes

TEST(RuleMatching, AnInactiveRuleNeverMatches) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"a.txt");
    ASSERT_TRUE(WriteBytes(path, "x"));
    // An empty rule accepts everything once it is active, so the flag alone can cause the refusal.
    Rule rule = ActiveRule({});
    rule.active = false;
    EXPECT_FALSE(Matches(rule, path));
    rule.conditions = {NameIs(L"*")};
    EXPECT_FALSE(Matches(rule, path));
    // Switching on the same rule shows that the condition was fine and that only the flag held it
    // back.
    rule.active = true;
    EXPECT_TRUE(Matches(rule, path));
}

TEST(RuleMatching, AnActiveRuleWithoutConditionsMatchesEveryFileThatPassesTheExclusions) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"plain.dat");
    ASSERT_TRUE(WriteBytes(path, "x"));
    EXPECT_TRUE(Matches(ActiveRule({}), path));
    // With Any, an empty list must not be read as "none of them matched".
    EXPECT_TRUE(Matches(ActiveRule({}, TriggerMode::Any), path));
}

// One file attribute set, the three exclusion switches and the expected answer. An exclusion
// counts only when the file carries its own attribute.
struct ExclusionCase {
    DWORD attributes;
    bool excludeReadOnly;
    bool excludeHidden;
    bool excludeSystem;
    bool expected;
};

TEST(RuleMatching, ExclusionsRefuseFilesWithTheirAttribute) {
    // The pairs show that each switch looks at its own bit: a hidden file is refused by the hidden
    // switch alone and passes with the other two on. The last row shows that one fitting exclusion
    // is enough for a file with all three attributes.
    const ExclusionCase cases[] = {
        {FILE_ATTRIBUTE_NORMAL, true, true, true, true},
        {FILE_ATTRIBUTE_HIDDEN, false, true, false, false},
        {FILE_ATTRIBUTE_HIDDEN, true, false, true, true},
        {FILE_ATTRIBUTE_READONLY, true, false, false, false},
        {FILE_ATTRIBUTE_READONLY, false, true, true, true},
        {FILE_ATTRIBUTE_SYSTEM, false, false, true, false},
        {FILE_ATTRIBUTE_SYSTEM, true, true, false, true},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false, false, false, true},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY, true, false, false, false},
    };
    TempFolder folder;
    int index = 0;
    for (const ExclusionCase& c : cases) {
        const std::wstring path = folder.Path(L"file" + std::to_wstring(index++) + L".txt");
        ASSERT_TRUE(WriteBytes(path, "content"));
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), c.attributes));
        // The mask 7 covers read-only (1), hidden (2) and system (4). FILE_ATTRIBUTE_NORMAL is
        // 0x80, so it compares as 0. On a file system that drops these bits the test stops here
        // instead of blaming the matcher.
        ASSERT_EQ(GetFileAttributesW(path.c_str()) & 7u, c.attributes & 7u) << "attributes did not stick";
        // Exclusions must work in a rule without conditions, and a matching condition must not
        // override them.
        for (bool withCondition : {false, true}) {
            Rule rule = ActiveRule(withCondition ? std::vector<RuleCondition>{NameIs(L"*.txt")}
                                                 : std::vector<RuleCondition>{});
            rule.excludeReadOnly = c.excludeReadOnly;
            rule.excludeHidden = c.excludeHidden;
            rule.excludeSystem = c.excludeSystem;
            EXPECT_EQ(Matches(rule, path), c.expected)
                << "attributes " << c.attributes << " exclusions " << c.excludeReadOnly << c.excludeHidden
                << c.excludeSystem << " with condition " << withCondition;
        }
        // Windows refuses to delete a read-only file, so the attribute is cleared before the test
        // leaves it behind.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(RuleMatching, AMissingFileFailsOnlyWhenTheAttributesAreNeeded) {
    TempFolder folder;
    const std::wstring missing = folder.Path(L"not-there.txt");
    Rule nameOnly = ActiveRule({NameIs(L"*.txt")});
    EXPECT_TRUE(Matches(nameOnly, missing));
    EXPECT_TRUE(Matches(ActiveRule({}), missing));

    // The exclusion can only be judged from the attributes. When these cannot be read the file is
    // refused, not let through.
    Rule excluding = nameOnly;
    excluding.excludeReadOnly = true;
    EXPECT_FALSE(Matches(excluding, missing));

    // A Size or Date condition anywhere in the rule needs the record, even with Any and an earlier
    // condition that matches.
    EXPECT_FALSE(
        Matches(ActiveRule({NameIs(L"*.txt"), SizeCondition(1, L"100", 0)}, TriggerMode::Any), missing));
    EXPECT_FALSE(
        Matches(ActiveRule({NameIs(L"*.txt"), ModifiedDate(2, L"1", 3)}, TriggerMode::Any), missing));
}

TEST(RuleMatching, AllNeedsEveryConditionAndAnyNeedsOne) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"report.pdf");
    ASSERT_TRUE(WriteBytes(path, "%PDF-1.7"));
    // Both are name conditions on the same file, so the answer depends only on how the rule
    // combines them.
    const RuleCondition yes = NameIs(L"*.pdf");
    const RuleCondition no = NameIs(L"*.doc");
    struct Case {
        std::vector<RuleCondition> conditions;
        // Kept as a number so that values outside TriggerMode can be tried; it is cast at the
        // call.
        int32_t mode;
        bool expected;
    };
    const Case cases[] = {
        {{yes, yes}, 0, true},
        {{yes, no}, 0, false},
        {{no, yes}, 0, false},
        {{no, no}, 0, false},
        {{yes, yes}, 1, true},
        {{yes, no}, 1, true},
        {{no, yes}, 1, true},
        {{no, no}, 1, false},
        // Any other trigger value behaves as All.
        {{yes, no}, 7, false},
        {{yes, yes}, -1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Matches(ActiveRule(c.conditions, static_cast<TriggerMode>(c.mode)), path), c.expected)
            << "mode " << c.mode;
    }
}

TEST(RuleMatching, EvaluationStopsAsSoonAsTheAnswerIsKnown) {
    TempFolder folder;
    const std::wstring zip = folder.Path(L"bundle.zip");
    ASSERT_TRUE(WriteBytes(zip, std::string("PK\x03\x04", 4) + "rest of archive"));

    // Any: the first condition matches, so the later Contains does not read the file.
    MatchTrace any;
    EXPECT_TRUE(RuleMatchesTraced(ActiveRule({NameIs(L"*.zip"), ContainsText(L"PK")}, TriggerMode::Any), zip,
                                  L"bundle.zip", any));
    EXPECT_EQ(any.contentReads, 0);
    EXPECT_EQ(any.conditionsEvaluated, 1);

    // All: the first condition fails, so nothing after it runs.
    MatchTrace all;
    EXPECT_FALSE(
        RuleMatchesTraced(ActiveRule({NameIs(L"*.txt"), ContainsText(L"PK")}), zip, L"bundle.zip", all));
    EXPECT_EQ(all.contentReads, 0);
    EXPECT_EQ(all.conditionsEvaluated, 1);

    // Reaching the Contains condition does read the file.
    MatchTrace reached;
    EXPECT_TRUE(
        RuleMatchesTraced(ActiveRule({NameIs(L"*.zip"), ContainsText(L"PK")}), zip, L"bundle.zip", reached));
    // Under All the matching name decides nothing yet, so the second condition has to run and the
    // file is read once.
    EXPECT_EQ(reached.contentReads, 1);
    EXPECT_EQ(reached.conditionsEvaluated, 2);
}

TEST(RuleMatching, TheAttributeRecordIsReadAtMostOnceAndOnlyWhenNeeded) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"data.bin");
    // 2048 bytes lies between the limits of 1 KB and 3 KB used below, so both size conditions
    // hold.
    ASSERT_TRUE(WriteBytes(path, std::string(2048, 'x')));

    MatchTrace nameOnly;
    EXPECT_TRUE(
        RuleMatchesTraced(ActiveRule({NameIs(L"*.bin"), Extension(0, L"bin")}), path, L"data.bin", nameOnly));
    EXPECT_EQ(nameOnly.attributeReads, 0);

    // All four conditions hold for a fresh file of 2 KB, so none ends the evaluation early.
    // Together with the two exclusions they ask for the attribute record six times, and a single
    // read has to serve them all.
    Rule heavy = ActiveRule({SizeCondition(0, L"1", 1), SizeCondition(1, L"3", 1), ModifiedDate(3, L"1", 3),
                             ModifiedDate(1, L"2000-01-01")});
    heavy.excludeHidden = true;
    heavy.excludeSystem = true;
    MatchTrace trace;
    EXPECT_TRUE(RuleMatchesTraced(heavy, path, L"data.bin", trace));
    EXPECT_EQ(trace.attributeReads, 1);
    EXPECT_EQ(trace.conditionsEvaluated, 4);

    // The active flag must be looked at before the exclusions; otherwise this rule would still
    // cause a read.
    Rule inactive = heavy;
    inactive.active = false;
    MatchTrace none;
    EXPECT_FALSE(RuleMatchesTraced(inactive, path, L"data.bin", none));
    EXPECT_EQ(none.attributeReads, 0);
    EXPECT_EQ(none.conditionsEvaluated, 0);
}

TEST(RuleMatching, ConditionKindsOutsideTheKnownRangeNeverMatch) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"x.txt");
    ASSERT_TRUE(WriteBytes(path, "x"));
    // -1 and 5 lie directly beside the known kinds 0 to 4.
    for (int32_t kind : {-1, 5, 99}) {
        EXPECT_FALSE(Matches(ActiveRule({Condition(static_cast<ConditionKind>(kind), 0, 0, L"*")}), path))
            << kind;
        // With Any, an unknown kind merely counts as not matched. The evaluation goes on to the
        // next condition, which accepts the file.
        EXPECT_TRUE(
            Matches(ActiveRule({Condition(static_cast<ConditionKind>(kind), 0, 0, L"*"), NameIs(L"*")},
                               TriggerMode::Any),
                    path))
            << kind;
    }
}

// A folder is judged like a file: its name, extension and attributes count, but it has no content.
TEST(RuleMatching, AFolderPathIsEvaluatedLikeAFile) {
    TempFolder folder;
    const std::wstring sub = folder.Path(L"photos.d");
    ASSERT_TRUE(test::MakeFolder(sub));
    EXPECT_TRUE(Matches(ActiveRule({NameIs(L"*.d")}), sub));
    EXPECT_TRUE(Matches(ActiveRule({Extension(0, L"d")}), sub));
    // The folder has just been made, so its own last-write time is less than a day old.
    EXPECT_TRUE(Matches(ActiveRule({ModifiedDate(3, L"1", 3)}), sub));
    EXPECT_FALSE(Matches(ActiveRule({ContainsText(L"a", 2)}), sub));
    std::string bytes;
    // The content reader itself refuses the folder, which is why the condition above cannot match.
    EXPECT_FALSE(ReadFileForContent(sub, bytes));
}

TEST(RuleMatching, APathLongerThanTheClassicLimitIsReadInFull) {
    TempFolder folder;
    std::wstring path = folder.root;
    // Each pass adds 41 characters, so the loop ends between 300 and 340, well past the 260 of the
    // classic limit.
    while (path.size() < 300)
        path += L"\\" + std::wstring(40, L'd');
    path += L"\\deep-file.log";
    ASSERT_GE(path.size(), 300u);
    ASSERT_TRUE(WriteBytes(path, "header\nERROR disk full\n"));
    // The size comes from the attribute record and the text from the opened file, so both ways of
    // reaching the file must cope with the long path. The content is 23 bytes, more than the 10
    // asked for.
    Rule rule = ActiveRule({NameIs(L"deep-*.LOG"), SizeCondition(0, L"10", 0), ContainsText(L"ERROR", 2)});
    rule.excludeReadOnly = true;
    EXPECT_TRUE(Matches(rule, path));
    std::string bytes;
    EXPECT_TRUE(ReadFileForContent(path, bytes));
    EXPECT_EQ(bytes, "header\nERROR disk full\n");
}

// ------------------------------------------------------------------------------------------------
// Name

TEST(RuleMatching, NameConditions) {
    TempFolder folder;
    struct Case {
        RuleCondition condition;
        const wchar_t* name;
        bool expected;
    };
    // Wildcards and expressions must cover the whole name, so "my_photo_12.jpg" fails although it
    // contains a match. "*.*" wants a real dot and refuses README, unlike the old DOS habit of
    // taking it for every file.
    const Case cases[] = {
        {NameIs(L"IMG_????.JPG"), L"img_0042.jpg", true},
        {NameIs(L"*.*"), L"README", false},
        {NameIs(L"*.*"), L"archive.tar.gz", true},
        {NameRegex(L"photo_[0-9]+[.]jpg"), L"PHOTO_12.JPG", true},
        {NameRegex(L"photo_[0-9]+[.]jpg"), L"my_photo_12.jpg", false},
        // A pattern that does not compile gives no match and raises nothing.
        {NameRegex(L"(\\["), L"(\\[", false},
        {NameRegex(L"(\\["), L"anything", false},
        // The editor refuses such a pattern now; one already stored stays a silent non-match.
        {NameRegex(L"(["), L"([", false},
        {NameRegex(L"(["), L"anything", false},
        // An empty value never matches, in either mode.
        {NameIs(L""), L"", false},
        {NameIs(L""), L"a.txt", false},
        {NameRegex(L""), L"", false},
        {NameRegex(L""), L"a.txt", false},
        // Selectors outside the known range.
        {Condition(ConditionKind::Name, 2, 0, L"*"), L"a.txt", false},
        {Condition(ConditionKind::Name, -1, 0, L"*"), L"a.txt", false},
        // A selector Name does not use plays no part.
        {Condition(ConditionKind::Name, 0, 2, L"a.*", 3, 6), L"a.txt", true},
        // A hostile pattern ends as no match instead of hanging.
        {NameRegex(L"(a+)+$"), L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.txt", false},
    };
    for (const Case& c : cases) {
        // No file is made under this path: a name condition works from the name argument alone, so
        // the cases can use names that could not exist on disk.
        const std::wstring path = folder.Path(L"never-created");
        EXPECT_EQ(RuleMatches(ActiveRule({c.condition}), path, c.name), c.expected)
            << "op1 " << c.condition.op1 << " value " << Show(c.condition.value) << " name " << Show(c.name);
    }
}

TEST(RuleMatching, NameConditionsLookAtTheFileNameArgumentNotThePath) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"Photos\\holiday.JPG");
    ASSERT_TRUE(WriteBytes(path, "x"));
    EXPECT_TRUE(RuleMatches(ActiveRule({NameIs(L"holiday.jpg")}), path, L"holiday.JPG"));
    // "*Photos*" would fit the full path, so a refusal shows that the folder part is not looked
    // at.
    EXPECT_FALSE(RuleMatches(ActiveRule({NameIs(L"*Photos*")}), path, L"holiday.JPG"));
    EXPECT_FALSE(RuleMatches(ActiveRule({NameRegex(L".*photos.*")}), path, L"holiday.JPG"));
}

// ------------------------------------------------------------------------------------------------
// Extension

TEST(RuleMatching, FileExtensionOfTakesTheTextAfterTheLastDot) {
    struct Case {
        const wchar_t* fileName;
        const wchar_t* fullPath;
        const wchar_t* expected;
    };
    // A leading dot counts like any other, so ".gitignore" is all extension. Blanks around the
    // extension are trimmed. Only ASCII letters are lowered: the T between the two accented
    // capitals changes and they do not. A dot in a folder name does not count.
    const Case cases[] = {
        {L"photo.JPG", L"", L"jpg"},
        {L"archive.tar.gz", L"", L"gz"},
        {L".gitignore", L"", L"gitignore"},
        {L"notes.", L"", L""},
        {L"README", L"", L""},
        {L"", L"", L""},
        {L"file. TXT \t", L"", L"txt"},
        {L"file.\u00C9T\u00C9", L"", L"\u00C9t\u00C9"},
        {L"", L"C:\\data\\photo.JPG", L"jpg"},
        {L"", L"C:/data/archive.tar.GZ", L"gz"},
        {L"", L"C:\\data.d\\README", L""},
        // The name argument wins over the path when it is given.
        {L"a.png", L"C:\\x\\b.jpg", L"png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExtensionOf(c.fileName, c.fullPath), std::wstring(c.expected))
            << Show(c.fileName) << " " << Show(c.fullPath);
    }
}

TEST(RuleMatching, ExtensionConditions) {
    struct Case {
        RuleCondition condition;
        const wchar_t* name;
        bool expected;
    };
    // List entries may have blanks, a leading dot and either case. A name without an extension is
    // outside every valid list, so selector 1 accepts README. The empty entry in "png,,jpg" spoils
    // the whole list, which then refuses photo.gif under selector 1 too.
    const Case cases[] = {
        {Extension(1, L"exe,msi"), L"README", true},
        {Extension(1, L"exe,msi"), L"setup.ZIP", true},
        {Extension(1, L"exe,msi"), L"Setup.EXE", false},
        {Extension(0, L"exe,msi"), L"Setup.EXE", true},
        {Extension(0, L" .PNG , Jpg"), L"holiday.jpg", true},
        {Extension(0, L"png,jpg"), L"holiday.jpeg", false},
        {Extension(0, L"png,jpg"), L"README", false},
        {Extension(0, L"gz"), L"archive.tar.gz", true},
        {Extension(0, L"tar"), L"archive.tar.gz", false},
        // An invalid list never matches, whatever the selector.
        {Extension(0, L"png,,jpg"), L"photo.png", false},
        {Extension(1, L"png,,jpg"), L"photo.gif", false},
        {Extension(1, L""), L"README", false},
        {Extension(2, L"png"), L"photo.png", false},
        {Extension(2, L"png"), L"photo.gif", false},
    };
    for (const Case& c : cases) {
        // The folder need not exist, because no extension condition needs the attribute record or
        // the content.
        EXPECT_EQ(RuleMatches(ActiveRule({c.condition}), L"C:\\nowhere\\" + std::wstring(c.name), c.name),
                  c.expected)
            << "op1 " << c.condition.op1 << " list " << Show(c.condition.value) << " name " << Show(c.name);
    }
}

// ------------------------------------------------------------------------------------------------
// Size

TEST(RuleMatching, SizeUnitsAndTimeUnitsHaveTheirFixedValues) {
    // Each step is 1024 times the one before, and a unit outside 0 to 3 divides by 1, so the value
    // counts bytes.
    const std::pair<int32_t, double> divisors[] = {{0, 1.0},          {1, 1024.0}, {2, 1048576.0},
                                                   {3, 1073741824.0}, {4, 1.0},    {-1, 1.0}};
    for (const auto& d : divisors)
        EXPECT_EQ(SizeUnitDivisor(d.first), d.second) << d.first;
    // A month is a flat 30 days and a year 365, without regard to the calendar. A unit outside 0
    // to 6 counts as days.
    const std::pair<int32_t, int64_t> seconds[] = {{0, 1},      {1, 60},      {2, 3600},     {3, 86400},
                                                   {4, 604800}, {5, 2592000}, {6, 31536000}, {7, 86400},
                                                   {-1, 86400}, {1000, 86400}};
    for (const auto& s : seconds)
        EXPECT_EQ(SecondsPerTimeUnit(s.first), s.second) << s.first;
}

TEST(RuleMatching, SizeLargerThanOneAndAHalfMegabytesIsStrict) {
    TempFolder folder;
    const std::wstring above = folder.Path(L"above.bin");
    const std::wstring exact = folder.Path(L"exact.bin");
    // 1.5 MB is 1.5 * 1048576 = 1572864 bytes. The first file is one byte larger, the second
    // exactly that size.
    ASSERT_TRUE(WriteBytes(above, std::string(1572865, 'a')));
    ASSERT_TRUE(WriteBytes(exact, std::string(1572864, 'a')));
    EXPECT_TRUE(Matches(ActiveRule({SizeCondition(0, L"1.5", 2)}), above));
    EXPECT_FALSE(Matches(ActiveRule({SizeCondition(0, L"1.5", 2)}), exact));
    // At the exact size neither comparison holds, so such a file is neither larger nor smaller.
    EXPECT_FALSE(Matches(ActiveRule({SizeCondition(1, L"1.5", 2)}), exact));
    EXPECT_TRUE(Matches(ActiveRule({SizeCondition(1, L"1.6", 2)}), exact));
    // 1536 KB is the same 1572864 bytes, so the answers must not depend on the unit used.
    EXPECT_TRUE(Matches(ActiveRule({SizeCondition(0, L"1536", 1)}), above));
    EXPECT_FALSE(Matches(ActiveRule({SizeCondition(0, L"1536", 1)}), exact));
}

TEST(RuleMatching, SizesBeyondFourGigabytesAreNotCutToThirtyTwoBits) {
    TempFolder folder;
    const std::wstring big = folder.Path(L"disk-image.iso");
    // One byte over 5 GB. Cut to 32 bits the size would be 1 GB plus one byte, and the first check
    // below would fail.
    ASSERT_TRUE(MakeFileOfSize(big, 5ull * 1073741824ull + 1));
    EXPECT_TRUE(Matches(ActiveRule({SizeCondition(0, L"5", 3)}), big));
    // 0.001 GB is about a million bytes, so this limit lies just above the file and the fraction
    // must not be lost.
    EXPECT_FALSE(Matches(ActiveRule({SizeCondition(0, L"5.001", 3)}), big));
    EXPECT_TRUE(Matches(ActiveRule({SizeCondition(1, L"5.001", 3)}), big));
    // Content conditions refuse it outright.
    EXPECT_FALSE(Matches(ActiveRule({ContainsHex(L"00", 2)}), big));
}

TEST(RuleMatching, SizeValuesAreReadAsCNumbers) {
    struct Case {
        int32_t comparison;
        const wchar_t* value;
        int32_t unit;
        uint64_t size;
        bool expected;
    };
    // Leading blanks are skipped and text after the number is ignored. "+2.5" in unit 1 is 2560
    // bytes, so 2561 is larger. "-1" stays negative, which makes even an empty file larger. A
    // value without a number gives 0, and a size of 0 is neither above nor below that.
    const Case cases[] = {
        {0, L"100", 0, 101, true},
        {0, L"100", 0, 100, false},
        {1, L"100", 0, 99, true},
        {1, L"100", 0, 100, false},
        {0, L"  1e3 bytes", 0, 1001, true},
        {0, L"  1e3 bytes", 0, 1000, false},
        {0, L"+2.5", 1, 2561, true},
        {0, L"-1", 0, 0, true},
        // No number reads as 0.
        {0, L"abc", 0, 1, true},
        {0, L"", 0, 0, false},
        {1, L"abc", 0, 0, false},
        // The decimal separator is a point; a comma ends the number.
        {0, L"1,5", 1, 1025, true},
        {0, L"1,5", 1, 1024, false},
        // Whatever C reads as a number counts: hexadecimal, infinity and not-a-number, which
        // compares false either way.
        {0, L"0x10", 0, 17, true},
        {0, L"0x10", 0, 16, false},
        {0, L"inf", 0, 5ull << 40, false},
        {1, L"inf", 0, 5ull << 40, true},
        {0, L"nan", 0, 1, false},
        {1, L"nan", 0, 1, false},
        // An unknown unit counts in bytes; an unknown comparison is SmallerThan.
        {0, L"10", 9, 11, true},
        {7, L"10", 0, 9, true},
        {7, L"10", 0, 11, false},
    };
    for (const Case& c : cases) {
        // Tests one condition without a rule around it. The size comes from the record passed in,
        // so terabyte cases need no file.
        EXPECT_EQ(ConditionMatches(SizeCondition(c.comparison, c.value, c.unit), L"C:\\x", L"x",
                                   RecordWithSize(c.size)),
                  c.expected)
            << "comparison " << c.comparison << " value " << Show(c.value) << " unit " << c.unit << " size "
            << c.size;
    }
}

// ------------------------------------------------------------------------------------------------
// Date

TEST(RuleMatching, FileTimesConvertToWholeSecondsSinceTheEpoch) {
    int64_t seconds = -1;
    FILETIME t{};
    EXPECT_FALSE(FileTimeToUnixSeconds(t, seconds));  // no time at all
    t = FileTimeFromUnix(0);
    EXPECT_FALSE(FileTimeToUnixSeconds(t, seconds));  // the epoch itself reads as "no time"
    // Half a second after the epoch is still second 0 when cut to whole seconds, so it is refused
    // like the epoch itself.
    const uint64_t halfSecond = kUnixEpochAsFileTime + kFileTimeTicksPerSecond / 2;
    t.dwLowDateTime = static_cast<DWORD>(halfSecond & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(halfSecond >> 32);
    EXPECT_FALSE(FileTimeToUnixSeconds(t, seconds));
    // One tick before 1970. An unsigned subtraction would wrap to a huge number here, so such a
    // time has to be refused before it can look like a far future date.
    const uint64_t beforeEpoch = kUnixEpochAsFileTime - 1;
    t.dwLowDateTime = static_cast<DWORD>(beforeEpoch & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(beforeEpoch >> 32);
    EXPECT_FALSE(FileTimeToUnixSeconds(t, seconds));
    // One tick short of two seconds must give 1: the fraction is dropped, not rounded.
    const uint64_t almostTwo = kUnixEpochAsFileTime + 2 * kFileTimeTicksPerSecond - 1;
    t.dwLowDateTime = static_cast<DWORD>(almostTwo & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(almostTwo >> 32);
    ASSERT_TRUE(FileTimeToUnixSeconds(t, seconds));
    EXPECT_EQ(seconds, 1);
    // A whole number of seconds survives the way to a FILETIME and back unchanged.
    t = FileTimeFromUnix(1709596800);
    ASSERT_TRUE(FileTimeToUnixSeconds(t, seconds));
    EXPECT_EQ(seconds, 1709596800);
}

// The midnight that starts a date, in local standard time, computed by the system's own time-zone
// conversion with daylight saving time switched off.
int64_t StandardMidnightBySystem(WORD year, WORD month, WORD day) {
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    // Empty changeover dates and zero biases turn the local zone into one that keeps its standard
    // offset all year. The base offset in Bias stays, so the result still fits the zone of the
    // machine.
    zone.DaylightDate = SYSTEMTIME{};
    zone.StandardDate = SYSTEMTIME{};
    zone.DaylightBias = 0;
    zone.StandardBias = 0;
    // The hour, minute and second stay zero, which is what makes this midnight.
    SYSTEMTIME local{};
    local.wYear = year;
    local.wMonth = month;
    local.wDay = day;
    SYSTEMTIME utc{};
    EXPECT_TRUE(TzSpecificLocalTimeToSystemTime(&zone, &local, &utc));
    FILETIME t{};
    EXPECT_TRUE(SystemTimeToFileTime(&utc, &t));
    int64_t seconds = 0;
    EXPECT_TRUE(FileTimeToUnixSeconds(t, seconds));
    return seconds;
}

TEST(RuleMatching, DatesAreMidnightLocalStandardTimeNormalisedTheCWay) {
    // One date in winter and one in summer: in a zone with daylight saving time, applying it would
    // put one of them an hour off.
    EXPECT_EQ(DateSeconds(L"2024-01-01"), StandardMidnightBySystem(2024, 1, 1));
    EXPECT_EQ(DateSeconds(L"2024-07-15"), StandardMidnightBySystem(2024, 7, 15));
    EXPECT_EQ(DateSeconds(L"2024-03-05") - DateSeconds(L"2024-03-04"), 86400);
    // Daylight saving time is never in effect, so every day is 24 hours long, also in spring.
    EXPECT_EQ(DateSeconds(L"2024-04-01") - DateSeconds(L"2024-03-01"), 31 * 86400);
    // Month 13 is January of the next year; day 0 is the last day of the month before.
    EXPECT_EQ(DateSeconds(L"2024-13-01"), DateSeconds(L"2025-01-01"));
    EXPECT_EQ(DateSeconds(L"2024-03-00"), DateSeconds(L"2024-02-29"));
    // February 2023 has 28 days, so day 31 runs three days into March.
    EXPECT_EQ(DateSeconds(L"2023-02-31"), DateSeconds(L"2023-03-03"));
    // Leading white space is allowed and anything after the day is ignored.
    EXPECT_EQ(DateSeconds(L"  2024-03-05"), DateSeconds(L"2024-03-05"));
    EXPECT_EQ(DateSeconds(L"2024-03-05T10:00"), DateSeconds(L"2024-03-05"));
    EXPECT_EQ(DateSeconds(L"2024-3-5"), DateSeconds(L"2024-03-05"));

    int64_t seconds = 0;
    // A date needs three numbers joined by dashes. "2024-03" lacks the day, and slashes do not
    // count as dashes.
    for (const wchar_t* bad : {L"", L"2024/03/05", L"2024-03", L"yesterday", L"2024-xx-05", L"-"}) {
        EXPECT_FALSE(LocalDateToUnixSeconds(bad, seconds)) << Show(bad);
    }
}

TEST(RuleMatching, BeforeAndAfterAreStrictAroundMidnight) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"stamp.txt");
    ASSERT_TRUE(WriteBytes(path, "x"));
    // Taken from the system's conversion and not from the date parser, so an error in the parser
    // cannot cancel itself out.
    const int64_t midnight = StandardMidnightBySystem(2024, 1, 1);
    struct Case {
        int64_t offset;
        bool before;
        bool after;
    };
    // Offsets in seconds from midnight. At 0 neither comparison holds; one second to either side
    // decides.
    const Case cases[] = {
        {0, false, false}, {1, false, true}, {-1, true, false}, {86400, false, true}, {-86400, true, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SetLastWriteSeconds(path, midnight + c.offset));
        EXPECT_EQ(Matches(ActiveRule({ModifiedDate(0, L"2024-01-01")}), path), c.before) << c.offset;
        EXPECT_EQ(Matches(ActiveRule({ModifiedDate(1, L"2024-01-01")}), path), c.after) << c.offset;
    }
    // After a date includes files changed during that day itself.
    ASSERT_TRUE(SetLastWriteSeconds(path, StandardMidnightBySystem(2024, 3, 5) + 12 * 3600));
    EXPECT_TRUE(Matches(ActiveRule({ModifiedDate(1, L"2024-03-05")}), path));
    EXPECT_FALSE(Matches(ActiveRule({ModifiedDate(0, L"2024-03-05")}), path));
    // A date that does not read gives no match either way.
    EXPECT_FALSE(Matches(ActiveRule({ModifiedDate(0, L"")}), path));
    // Day first and dots between the parts is not the form the parser reads, so even "after" gives
    // no match.
    EXPECT_FALSE(Matches(ActiveRule({ModifiedDate(1, L"5.3.2024")}), path));
}

TEST(RuleMatching, CreatedLooksAtTheCreationTimeAndEverythingElseAtTheLastWrite) {
    // The two times lie on either side of 2022-01-01, the date used below, so every answer reveals
    // which of them was compared.
    const int64_t created = StandardMidnightBySystem(2020, 1, 1) + 3600;
    const int64_t written = StandardMidnightBySystem(2024, 6, 1) + 3600;
    const WIN32_FILE_ATTRIBUTE_DATA record = RecordWithTimes(created, written);
    struct Case {
        int32_t field;
        int32_t comparison;
        bool expected;
    };
    // Only field 0 uses the creation time; 1 and numbers without a meaning, such as 7 and -3, use
    // the last write.
    const Case cases[] = {
        {0, 0, true}, {0, 1, false}, {1, 0, false}, {1, 1, true}, {7, 0, false}, {7, 1, true}, {-3, 1, true},
    };
    for (const Case& c : cases) {
        const RuleCondition condition = Condition(ConditionKind::Date, c.field, c.comparison, L"2022-01-01");
        EXPECT_EQ(ConditionMatches(condition, L"C:\\x", L"x", record), c.expected)
            << "field " << c.field << " comparison " << c.comparison;
    }
    // Comparisons outside the known range never match.
    EXPECT_FALSE(
        ConditionMatches(Condition(ConditionKind::Date, 1, 4, L"2022-01-01"), L"C:\\x", L"x", record));
    EXPECT_FALSE(ConditionMatches(Condition(ConditionKind::Date, 1, -1, L"1", 0, 3), L"C:\\x", L"x", record));
    // A file without a time (or with one before 1970) never matches a date.
    const WIN32_FILE_ATTRIBUTE_DATA empty{};
    // The zero time would be 1601 if taken as a date, and so before 2100. The two age comparisons
    // read the same value as the count 2100, and the file would be older than 2100 days. Neither
    // may count as a match.
    for (int32_t comparison : {0, 1, 2, 3}) {
        EXPECT_FALSE(ConditionMatches(Condition(ConditionKind::Date, 1, comparison, L"2100-01-01", 0, 3),
                                      L"C:\\x", L"x", empty))
            << comparison;
    }
}

TEST(RuleMatching, OlderThanAndNewerThanCompareTheAgeWithTheirUnit) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"aged.txt");
    ASSERT_TRUE(WriteBytes(path, "x"));
    constexpr int64_t kDay = 86400;
    constexpr int64_t kHour = 3600;
    struct Case {
        const wchar_t* value;
        int32_t unit;
        int64_t age;  // seconds before now; negative is in the future
        bool older;
        bool newer;
    };
    // The ages sit clearly to one side of each limit because time goes on while the test runs. Two
    // months are 60 days, so 61 is older and 59 newer; one year is 365, tried with 366 and 364.
    // The count in the last row does not fit 32 bits: its limit must not wrap to something small,
    // so a file 50 years old is still newer.
    const Case cases[] = {
        {L"30", 3, 31 * kDay, true, false},
        {L"30", 3, 29 * kDay, false, true},
        {L"2", 4, 15 * kDay, true, false},
        {L"2", 4, 13 * kDay, false, true},
        {L"2", 5, 61 * kDay, true, false},
        {L"2", 5, 59 * kDay, false, true},
        {L"1", 6, 366 * kDay, true, false},
        {L"1", 6, 364 * kDay, false, true},
        {L"90", 1, 91 * 60, true, false},
        {L"90", 1, 89 * 60, false, true},
        {L"5", 2, 6 * kHour, true, false},
        {L"600", 0, 700, true, false},
        {L"600", 0, 500, false, true},
        // An unknown unit counts days.
        {L"30", 9, 31 * kDay, true, false},
        {L"30", 9, 29 * kDay, false, true},
        // Negative counts are 0: any past file is older, none newer; a future file is newer.
        {L"-5", 3, kHour, true, false},
        {L"-5", 3, -kDay, false, true},
        {L"0", 3, -kDay, false, true},
        // The count is read like a number field of the rules file.
        {L" +2 days", 3, 3 * kDay, true, false},
        {L" +2 days", 3, 1 * kDay, false, true},
        {L"abc", 3, kHour, true, false},
        {L"", 3, kHour, true, false},
        // Only ASCII white space goes before the number, as in the rules file: after a no-break
        // space there is no number, so the count is 0. It used to skip it and read 5 days.
        {L"\u00A05", 3, kHour, true, false},
        {L"\u30005", 3, kHour, true, false},
        {L"\t\r\n 5", 3, kHour, false, true},
        {L"99999999999", 6, 50 * 365 * kDay, false, true},
    };
    // Read once for the whole table. Each match happens slightly later, so the real age can only
    // be a little more than the one in the row.
    const int64_t now = NowSeconds();
    for (const Case& c : cases) {
        ASSERT_TRUE(SetLastWriteSeconds(path, now - c.age));
        EXPECT_EQ(Matches(ActiveRule({ModifiedDate(2, c.value, c.unit)}), path), c.older)
            << "older than " << Show(c.value) << " unit " << c.unit << " age " << c.age;
        EXPECT_EQ(Matches(ActiveRule({ModifiedDate(3, c.value, c.unit)}), path), c.newer)
            << "newer than " << Show(c.value) << " unit " << c.unit << " age " << c.age;
    }
}

// ------------------------------------------------------------------------------------------------
// Contains

TEST(RuleMatching, HexToBytesReadsPairsOfHexDigits) {
    struct Case {
        const wchar_t* text;
        bool ok;
        std::string bytes;
    };
    // Blanks may stand between digits, but an odd number of digits is refused. So are "0x50", "+f"
    // and "-1", which C's number functions would accept. The byte strings are given their length
    // because "\x00\xff" would otherwise end at its first byte.
    const Case cases[] = {
        {L"504B0304", true, std::string("PK\x03\x04", 4)},
        {L"50 4b 03 04", true, std::string("PK\x03\x04", 4)},
        {L"\t50\r\n4B 0304 ", true, std::string("PK\x03\x04", 4)},
        {L"00ff", true, std::string("\x00\xff", 2)},
        {L"FF", true, std::string("\xff", 1)},
        {L"", false, ""},
        {L"   ", false, ""},
        {L"5", false, ""},
        {L"504", false, ""},
        {L"zz", false, ""},
        {L"0x50", false, ""},
        {L"+f", false, ""},
        {L"-1", false, ""},
        {L"5g", false, ""},
    };
    for (const Case& c : cases) {
        // The old content must be replaced on success, not added to. After a refusal the test
        // makes no claim about it.
        std::string bytes = "left over";
        EXPECT_EQ(HexToBytes(c.text, bytes), c.ok) << Show(c.text);
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << Show(c.text);
        }
    }
}

TEST(RuleMatching, TextToBytesIsUtf8) {
    std::string bytes;
    ASSERT_TRUE(TextToBytes(L"PK", bytes));
    EXPECT_EQ(bytes, "PK");
    ASSERT_TRUE(TextToBytes(L"caf\u00E9 \u0416", bytes));
    EXPECT_EQ(bytes, "caf\xC3\xA9 \xD0\x96");
    // On Windows this character is two wchar_t units. They must be joined into one four-byte
    // sequence, not encoded separately.
    ASSERT_TRUE(TextToBytes(L"\U0001F600", bytes));
    EXPECT_EQ(bytes, "\xF0\x9F\x98\x80");
    // Empty text gives no pattern, so the call fails instead of returning zero bytes that would be
    // found everywhere.
    EXPECT_FALSE(TextToBytes(L"", bytes));
}

TEST(RuleMatching, ContainsConditionsCompareBytesAtTheirPosition) {
    TempFolder folder;
    const std::wstring zip = folder.Path(L"bundle.zip");
    const std::wstring text = folder.Path(L"letter.txt");
    // Eleven bytes: 50 4B 03 04, 14 00 00 00, 45 4E 44. The explicit lengths keep the three zero
    // bytes, at which a plain literal would be cut off.
    ASSERT_TRUE(WriteBytes(zip, std::string("PK\x03\x04", 4) + std::string("\x14\x00\x00\x00", 4) + "END"));
    ASSERT_TRUE(WriteBytes(text, "Dear caf\xC3\xA9 owner,\r\nInvoice 42\r\n"));
    struct Case {
        RuleCondition condition;
        const std::wstring* path;
        bool expected;
    };
    // PK stands at the start, so positions 0 and 2 find it and 1 does not. The hex value
    // 0304140000 runs across zero bytes, so the search must not stop at them. 00454E44 is the last
    // zero followed by END. In the first row with position 9 the text begins with the character 0,
    // not a zero byte, so the file does not contain it.
    const Case cases[] = {
        {ContainsText(L"PK", 0), &zip, true},
        {ContainsText(L"PK", 1), &zip, false},
        {ContainsText(L"PK", 2), &zip, true},
        {ContainsText(L"END", 1), &zip, true},
        {ContainsText(L"END", 0), &zip, false},
        {ContainsHex(L"50 4b 03 04", 0), &zip, true},
        {ContainsHex(L"504B0304", 0), &zip, true},
        {ContainsHex(L"0304140000", 2), &zip, true},
        {ContainsHex(L"00454E44", 1), &zip, true},
        // Byte for byte: case matters.
        {ContainsText(L"pk", 0), &zip, false},
        {ContainsText(L"invoice", 2), &text, false},
        {ContainsText(L"Invoice 42", 2), &text, true},
        {ContainsText(L"caf\u00E9", 2), &text, true},
        {ContainsText(L"Dear", 0), &text, true},
        {ContainsHex(L"0D0A", 1), &text, true},
        // A pattern longer than the file, an empty pattern or a bad hex value never match.
        {ContainsText(std::wstring(200, L'P'), 2), &zip, false},
        {ContainsText(L"", 2), &zip, false},
        {ContainsHex(L"", 2), &zip, false},
        {ContainsHex(L"5", 0), &zip, false},
        {ContainsHex(L"PK", 0), &zip, false},
        // An unknown position searches anywhere; an unknown mode reads hex.
        {Condition(ConditionKind::Contains, 9, 0, L"0\x14"), &zip, false},
        {Condition(ConditionKind::Contains, 9, 0, L"END"), &zip, true},
        {Condition(ConditionKind::Contains, 0, 5, L"PK"), &zip, false},
        {Condition(ConditionKind::Contains, 0, 5, L"504B"), &zip, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Matches(ActiveRule({c.condition}), *c.path), c.expected)
            << "position " << c.condition.op1 << " mode " << c.condition.op2 << " value "
            << Show(c.condition.value) << " file " << Show(NameOf(*c.path));
    }
}

TEST(RuleMatching, ContentIsReadOnlyFromFilesOfOneByteToTwoMebibytes) {
    TempFolder folder;
    // Standing at the very end, the marker is found only if the file was read completely.
    const std::string tail = "TAIL";
    const std::wstring empty = folder.Path(L"empty.bin");
    const std::wstring limit = folder.Path(L"limit.bin");
    const std::wstring over = folder.Path(L"over.bin");
    const std::wstring big = folder.Path(L"big.bin");
    ASSERT_TRUE(WriteBytes(empty, ""));
    // Filler and marker together make exactly the limit; the next file is one byte longer.
    ASSERT_TRUE(WriteBytes(limit, std::string(kContentSizeLimit - tail.size(), 'x') + tail));
    ASSERT_TRUE(WriteBytes(over, std::string(kContentSizeLimit + 1 - tail.size(), 'x') + tail));
    ASSERT_TRUE(WriteBytes(big, std::string(3 * 1048576 - tail.size(), 'x') + tail));
    // 2 * 1048576 bytes. The files above follow the constant, so only this line notices a change
    // of the limit itself.
    EXPECT_EQ(kContentSizeLimit, 2097152u);

    const Rule endsWithTail = ActiveRule({ContainsText(L"TAIL", 1)});
    EXPECT_TRUE(Matches(endsWithTail, limit));
    // This file does end in the marker, so only its size can be the reason for the refusal.
    EXPECT_FALSE(Matches(endsWithTail, over));
    EXPECT_FALSE(Matches(endsWithTail, big));
    EXPECT_FALSE(Matches(ActiveRule({ContainsText(L"x", 2)}), empty));
    EXPECT_FALSE(Matches(ActiveRule({ContainsHex(L"00", 2)}), empty));

    std::string bytes;
    EXPECT_TRUE(ReadFileForContent(limit, bytes));
    EXPECT_EQ(bytes.size(), kContentSizeLimit);
    EXPECT_FALSE(ReadFileForContent(over, bytes));
    // The buffer still held the content of the previous file; a refusal must not leave that for
    // the caller to use.
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ReadFileForContent(big, bytes));
    EXPECT_FALSE(ReadFileForContent(empty, bytes));
    EXPECT_FALSE(ReadFileForContent(folder.Path(L"missing.bin"), bytes));
}

TEST(RuleMatching, ContentIsReadWithFullSharing) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"busy.log");
    ASSERT_TRUE(WriteBytes(path, "still being written"));
    // A writer that shares read, write and delete (as most programs writing logs do) does not
    // keep the rule from reading.
    HANDLE writer =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // Windows checks sharing in both directions. The reader must also allow writing, because the
    // open handle already has write access.
    EXPECT_TRUE(Matches(ActiveRule({ContainsText(L"being", 2)}), path));
    CloseHandle(writer);

    // A file held without any sharing cannot be read: no match, and no harm to the file.
    HANDLE locked = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Matches(ActiveRule({ContainsText(L"being", 2)}), path));
    std::string bytes;
    EXPECT_FALSE(ReadFileForContent(path, bytes));
    // The handle shares nothing, so it must be closed before the file can be opened again to
    // compare its content.
    CloseHandle(locked);
    EXPECT_EQ(test::ReadBytes(path), "still being written");
}

TEST(RuleMatching, ReadOnlyHiddenAndSystemFilesCanBeReadForContent) {
    TempFolder folder;
    const DWORD attributes[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM};
    int index = 0;
    for (DWORD attribute : attributes) {
        const std::wstring path = folder.Path(L"special" + std::to_wstring(index++) + L".dat");
        ASSERT_TRUE(WriteBytes(path, "MAGIC payload"));
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), attribute));
        // The rule has no exclusions, so the attribute must not matter, and opening the file must
        // not ask for rights that a read-only file denies.
        EXPECT_TRUE(Matches(ActiveRule({ContainsText(L"MAGIC", 0)}), path)) << attribute;
        // Read-only would keep the file from being deleted afterwards.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// ------------------------------------------------------------------------------------------------
// A rule of several kinds on real files, as a folder's rule would see them.

// Scans and change handling match in every mode; Simulation and Stopped only change what happens
// to a match. So the answers must be the same in all three modes, and matching itself must leave
// the files exactly as they were (no writes, no attribute or time changes, no stray files).
TEST(RuleMatching, AnswersAreTheSameInEveryModeAndNothingIsChanged) {
    TempFolder folder;
    const int64_t now = NowSeconds();
    const std::wstring zip = folder.Path(L"bundle.zip");
    const std::wstring notes = folder.Path(L"notes.txt");
    const std::wstring secret = folder.Path(L"secret.log");
    ASSERT_TRUE(WriteBytes(zip, std::string("PK\x03\x04", 4) + "archive body"));
    ASSERT_TRUE(WriteBytes(notes, "hello"));
    ASSERT_TRUE(WriteBytes(secret, std::string(2048, 's')));
    // Set after the content is written, since writing would move the time to the present. The
    // archive becomes one day old and the notes 40 days; the log keeps its fresh time.
    ASSERT_TRUE(SetLastWriteSeconds(zip, now - 86400));
    ASSERT_TRUE(SetLastWriteSeconds(notes, now - 40 * 86400));
    ASSERT_TRUE(SetFileAttributesW(notes.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(secret.c_str(), FILE_ATTRIBUTE_HIDDEN));

    Rule textFiles = ActiveRule({Extension(0, L"txt,log")});
    textFiles.excludeHidden = true;
    Rule writableArchivesAndTexts = ActiveRule({NameRegex(L".*\\.(zip|txt)")});
    writableArchivesAndTexts.excludeReadOnly = true;
    struct Case {
        Rule rule;
        bool zip, notes, secret;
    };
    // Each rule picks exactly one of the three files. The extension list fits both texts, but the
    // log is hidden. The expression fits the archive and the notes, but the notes are read-only.
    // Only the notes are older than 30 days, only the log is larger than 1 KB, and 7373 is "ss",
    // which its filler contains.
    const Case cases[] = {
        {ActiveRule({ContainsText(L"PK", 0)}), true, false, false},
        {textFiles, false, true, false},
        {ActiveRule({ModifiedDate(2, L"30", 3)}), false, true, false},
        {ActiveRule({SizeCondition(0, L"1", 1)}), false, false, true},
        {writableArchivesAndTexts, true, false, false},
        {ActiveRule({NameIs(L"*.log"), ContainsHex(L"7373", 2)}), false, false, true},
    };

    struct Snapshot {
        std::string bytes;
        WIN32_FILE_ATTRIBUTE_DATA record{};
    };
    auto snapshot = [](const std::wstring& path) {
        Snapshot shot;
        shot.bytes = test::ReadBytes(path);
        EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &shot.record));
        return shot;
    };
    const std::wstring paths[] = {zip, notes, secret};
    std::vector<Snapshot> before;
    for (const std::wstring& path : paths)
        before.push_back(snapshot(path));
    // Comparing the listing afterwards would show any file that was added, renamed or removed.
    const std::vector<std::wstring> listingBefore = test::ListFolder(folder.root);

    for (AppMode mode : {AppMode::Stopped, AppMode::Simulation, AppMode::Running}) {
        // Lives for one pass of the loop, so all eighteen answers of a pass are taken under the
        // same mode.
        test::ScopedAppMode scoped(static_cast<int>(mode));
        int index = 0;
        for (const Case& c : cases) {
            EXPECT_EQ(Matches(c.rule, zip), c.zip) << "mode " << static_cast<int>(mode) << " rule " << index;
            EXPECT_EQ(Matches(c.rule, notes), c.notes)
                << "mode " << static_cast<int>(mode) << " rule " << index;
            EXPECT_EQ(Matches(c.rule, secret), c.secret)
                << "mode " << static_cast<int>(mode) << " rule " << index;
            ++index;
        }
    }

    EXPECT_EQ(test::ListFolder(folder.root), listingBefore);
    // The snapshots were taken in the order of the paths, so one index serves both.
    for (size_t i = 0; i < std::size(paths); ++i) {
        const Snapshot after = snapshot(paths[i]);
        EXPECT_EQ(after.bytes, before[i].bytes) << Show(paths[i]);
        EXPECT_EQ(after.record.dwFileAttributes, before[i].record.dwFileAttributes) << Show(paths[i]);
        // The last-access time is left out of the comparison because reading a file may change it.
        EXPECT_EQ(CompareFileTime(&after.record.ftLastWriteTime, &before[i].record.ftLastWriteTime), 0)
            << Show(paths[i]);
        EXPECT_EQ(after.record.nFileSizeLow, before[i].record.nFileSizeLow) << Show(paths[i]);
    }
    // Only after the comparison, as this changes the very attributes that were checked.
    SetFileAttributesW(notes.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(secret.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(RuleMatching, ATypicalRuleCombinesItsConditions) {
    TempFolder folder;
    const int64_t now = NowSeconds();
    struct FileCase {
        const wchar_t* name;
        size_t size;
        int64_t age;
        bool expected;
    };
    // Camera pictures of more than 1 KB, changed within the last week.
    const FileCase files[] = {
        {L"IMG_0001.JPG", 4096, 3600, true},       {L"IMG_0002.jpeg", 4096, 3600, false},
        {L"IMG_0003.png", 4096, 3600, true},       {L"IMG_0004.jpg", 100, 3600, false},
        {L"IMG_0005.jpg", 4096, 8 * 86400, false}, {L"DSC_0006.jpg", 4096, 3600, false},
    };
    // Every refused file fails exactly one of the four conditions: 0002 the extension, 0004 the
    // size, 0005 the age of one week, and the DSC file the name. Dropping any one condition would
    // therefore let a wrong file through.
    const Rule rule = ActiveRule({Extension(0, L"jpg,png"), NameRegex(L"img_\\d{4}\\..*"),
                                  SizeCondition(0, L"1", 1), ModifiedDate(3, L"1", 4)});
    for (const FileCase& f : files) {
        const std::wstring path = folder.Path(f.name);
        ASSERT_TRUE(WriteBytes(path, std::string(f.size, 'p')));
        // Must follow the writing, which sets the time to the present.
        ASSERT_TRUE(SetLastWriteSeconds(path, now - f.age));
        EXPECT_EQ(Matches(rule, path), f.expected) << Show(f.name);
    }
}

}  // namespace

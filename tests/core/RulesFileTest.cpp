/*
 * Tests how the rule model is written to and read from the rules file: exact bytes, escaping,
 * tolerance for damaged lines, failed saves and loading while another thread reads. SaveRulesFile
 * and LoadRulesFile work on the process-wide model, so the fixture sets it under ModelLock and
 * takes copies of it for comparison. LoadText writes given bytes to a file and loads them, which
 * shows what the reader makes of input the writer would not produce. SaveAndLoad goes the other
 * way and empties the model between its two steps. Files are created in the fixture's own
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

#include "base/DataPaths.h"
#include "base/StateSaves.h"
#include "core/RuleModel.h"
#include "core/RulesFile.h"
#include "support/TestFiles.h"

namespace {

// Every test starts and ends with an empty process-wide model.
class RulesFile : public ::testing::Test {
  protected:
    void SetUp() override { SetModel(RuleStore{}); }
    void TearDown() override { SetModel(RuleStore{}); }

    // The lock is released on return, so a test does not hold it when it goes on to call the save
    // or load function.
    static void SetModel(const RuleStore& store) {
        std::lock_guard<std::mutex> lock(ModelLock());
        GetRuleStore() = store;
    }
    static RuleStore Model() {
        std::lock_guard<std::mutex> lock(ModelLock());
        // The returned copy is made before the guard is destroyed, so it is one consistent state
        // even while another thread loads a file.
        return GetRuleStore();
    }
    // Writes content to a file and loads it; the load must succeed.
    RuleStore LoadText(const std::string& content) {
        // Repeated calls within one test reuse this name, so each load sees only the content given
        // last.
        std::wstring path = dir.Path(L"in.rlz");
        EXPECT_TRUE(test::WriteBytes(path, content));
        EXPECT_TRUE(LoadRulesFile(path));
        return Model();
    }
    // Saves the model, loads the file back and returns what was read.
    RuleStore SaveAndLoad(const RuleStore& store, std::string* bytes = nullptr) {
        SetModel(store);
        std::wstring path = dir.Path(L"out.rlz");
        EXPECT_TRUE(SaveRulesFile(path));
        if (bytes)
            *bytes = test::ReadBytes(path);
        // Without this reset, a load that changed nothing would still leave the saved model in
        // place and the comparison would pass.
        SetModel(RuleStore{});
        EXPECT_TRUE(LoadRulesFile(path));
        return Model();
    }

    test::TempFolder dir;
};

// The reader fills folderPath from the section header. A rule that should compare equal after a
// round trip therefore needs the same path here as its key in the rules map.
Rule MakeRule(const std::wstring& folder, const std::wstring& name, const std::wstring& description = L"") {
    Rule rule;
    rule.folderPath = folder;
    rule.name = name;
    rule.description = description;
    return rule;
}

// Both units stay at zero. Tests that care about them set sizeUnit and timeUnit on the returned
// condition.
RuleCondition MakeCondition(ConditionKind kind, int32_t op1, int32_t op2, const std::wstring& value) {
    RuleCondition condition;
    condition.kind = kind;
    condition.op1 = op1;
    condition.op2 = op2;
    condition.value = value;
    return condition;
}

// The example model: one folder with the rule Photos and its two conditions.
RuleStore ExampleModel() {
    RuleStore store;
    // The order is path, enabled, recursive, whereas a folder line in the file puts the two flags
    // first and the path last.
    store.folders.push_back({L"D:/Inbox", true, true});
    Rule rule = MakeRule(L"D:/Inbox", L"Photos", L"Sort camera files");
    rule.active = true;
    rule.actionType = ActionType::MoveOrRename;
    rule.actionTarget = L"D:/Photos";
    rule.conflictPolicy = ConflictPolicy::AppendNumeration;
    rule.createDestination = true;
    rule.excludeReadOnly = rule.excludeHidden = rule.excludeSystem = true;
    rule.triggerMode = TriggerMode::All;
    RuleCondition extension = MakeCondition(ConditionKind::Extension, 0, 2, L"jpg,png");
    // An Extension condition still carries both units, and the file stores them: its line reads
    // 4|0|2|2|3|jpg,png, where the last two numbers are MB and Days.
    extension.sizeUnit = SizeUnit::MB;
    extension.timeUnit = TimeUnit::Days;
    RuleCondition size = MakeCondition(ConditionKind::Size, 0, 2, L"1.5");
    size.sizeUnit = SizeUnit::MB;
    size.timeUnit = TimeUnit::Days;
    rule.conditions = {extension, size};
    store.rules[L"D:/Inbox"].push_back(rule);
    return store;
}

// A rule line has thirteen fields: active, name, description, action type, target, skip recycle
// bin, conflict policy, create destination, exclude read-only, hidden and system, trigger mode,
// and the number of condition lines that follow. A condition line is indented and has six: kind,
// op1, op2, size unit, time unit, value. A blank line closes a section.
const char kExampleFile[] =
    "# Sortwell version=1.0\r\n"
    "[Folders]\r\n"
    "1|1|D:/Inbox\r\n"
    "\r\n"
    "[Rules:D:/Inbox]\r\n"
    "1|Photos|Sort camera files|0|D:/Photos|0|2|1|1|1|1|0|2\r\n"
    "  4|0|2|2|3|jpg,png\r\n"
    "  2|0|2|2|3|1.5\r\n"
    "\r\n";

// EscapeField has to turn plain into escaped, and UnescapeField has to turn it back. The test of
// incomplete escapes uses the pair differently: the stored text is in plain and the expected
// reading in escaped.
struct EscapeCase {
    const wchar_t* plain;
    const wchar_t* escaped;
};

}  // namespace

// Failures show a model as the rules file it would be written as.
static void PrintTo(const RuleStore& store, std::ostream* os) {
    // SaveRulesFile writes the process-wide model, so the store to print is swapped in for the
    // call and the previous one put back afterwards. gtest finds this function through the type of
    // its argument, which is why it stands outside the anonymous namespace.
    RuleStore saved = GetRuleStore();
    GetRuleStore() = store;
    test::TempFolder dir;
    SaveRulesFile(dir.Path(L"print.rlz"));
    GetRuleStore() = saved;
    *os << "\n" << test::ReadBytes(dir.Path(L"print.rlz"));
}

TEST(EscapeField, EscapesSeparatorBackslashLineFeedAndWideCharacters) {
    const EscapeCase cases[] = {
        {L"", L""},
        {L"plain text", L"plain text"},
        {L"a|b", L"a\\pb"},
        {L"two\nlines", L"two\\nlines"},
        {L"C:\\x", L"C:\\\\x"},
        {L"cr\rstays", L"cr\rstays"},
        {L"caf\u00E9 \u00FF", L"caf\u00E9 \u00FF"},  // one byte each: unchanged
        {L"\u0416", L"\\u0416"},                     // Cyrillic
        {L"\u7167\u7247", L"\\u7167\\u7247"},        // Chinese
        {L"\U0001F600", L"\\ud83d\\ude00"},          // a surrogate pair, unit by unit
        {L"\u0100", L"\\u0100"},                     // the first unit above U+00FF
        {L"C:\\\u0424\u043E\u0442\u043E|\n", L"C:\\\\\\u0424\\u043e\\u0442\\u043e\\p\\n"},
    };
    // Both directions are checked, so an entry also proves that its escaped form can be read back
    // without loss.
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(EscapeField(c.plain), std::wstring(c.escaped))
            << testing::PrintToString(std::wstring(c.plain));
        EXPECT_EQ(UnescapeField(c.escaped), std::wstring(c.plain))
            << testing::PrintToString(std::wstring(c.escaped));
    }
}

TEST(UnescapeField, LeavesUnknownAndIncompleteEscapesAlone) {
    const EscapeCase cases[] = {
        // {stored, read}
        {L"\\x", L"\\x"},
        {L"end\\", L"end\\"},
        {L"\\", L"\\"},
        {L"\\\\p", L"\\p"},  // a doubled backslash, then a plain p
        {L"\\\\\\p", L"\\|"},
        {L"\\r", L"\\r"},
        {L"\\u00e9", L"\\u00e9"},  // not above U+00FF: such a character is stored as itself
        {L"\\u041", L"\\u041"},    // three digits
        {L"\\u041g", L"\\u041g"},
        {L"\\U0416", L"\\U0416"},
        {L"\\u041A", L"\u041A"},  // upper-case digits are read too
        {L"\\u04160", L"\u04160"},
        // An old file never doubled-up a "\u": its "\\u0416" is a backslash followed by u0416. Decoding
        // "\u" in a second pass after the others would have turned it into a Cyrillic letter.
        {L"\\\\u0416", L"\\u0416"},
        {L"C:\\\\users\\\\u0416x", L"C:\\users\\u0416x"},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(UnescapeField(c.plain), std::wstring(c.escaped))
            << testing::PrintToString(std::wstring(c.plain));
}

// The first text looks like an escape already. Its backslash is doubled when written, so the
// reader consumes the pair and leaves u0416 alone instead of decoding it.
TEST(EscapeField, RoundTripsAwkwardTexts) {
    const wchar_t* texts[] = {
        L"\\u0416",  // a user's literal backslash-u text must come back as typed
        L"\\\\server\\share\\",
        L"|||",
        L"\n\n",
        L"\\p\\n",
        L"mixed \u0416 \\u \U0001F600 | \n \r end\\",
        L"\xD83D",  // a lone surrogate survives too
    };
    for (const wchar_t* text : texts) {
        std::wstring escaped = EscapeField(text);
        // A raw separator would split the field and a raw line feed would end the line. A unit
        // above 0xFF could not be written as a single byte.
        EXPECT_EQ(escaped.find(L'|'), std::wstring::npos);
        EXPECT_EQ(escaped.find(L'\n'), std::wstring::npos);
        for (wchar_t c : escaped)
            EXPECT_LE((unsigned)c, 0xFFu);
        EXPECT_EQ(UnescapeField(escaped), std::wstring(text)) << testing::PrintToString(std::wstring(text));
    }
}

// Pins the details a round trip cannot see, such as CRLF line ends, the two blanks before a
// condition, the order of the sections and the blank line after each.
TEST_F(RulesFile, WritesTheExampleFileByteForByte) {
    SetModel(ExampleModel());
    std::wstring path = dir.Path(L"rules.rlz");
    ASSERT_TRUE(SaveRulesFile(path));
    EXPECT_EQ(test::ReadBytes(path), kExampleFile);
}

TEST_F(RulesFile, ReadsTheExampleFile) {
    EXPECT_EQ(LoadText(kExampleFile), ExampleModel());
}

TEST_F(RulesFile, RoundTripKeepsEveryFieldIncludingEscapesAndEmptyValues) {
    RuleStore store;
    store.folders.push_back({L"C:\\x", true, false});
    store.folders.push_back({L"\\\\server\\share|odd\\", false, true});
    // A folder with an empty path is a valid entry for the file and must come back in its place in
    // the list.
    store.folders.push_back({L"", false, false});
    Rule first = MakeRule(L"C:\\x", L"a|b", L"two\nlines");
    first.active = true;
    first.actionType = ActionType::MoveToZip;
    first.actionTarget = L"C:\\archive\\${NAME}_old.zip";
    first.skipRecycleBin = true;
    first.conflictPolicy = ConflictPolicy::AppendRandom;
    first.excludeHidden = true;
    first.triggerMode = TriggerMode::Any;
    first.conditions.push_back(MakeCondition(ConditionKind::Name, 1, 0, L"^IMG_\\d+\\.jpg$"));
    first.conditions.push_back(MakeCondition(ConditionKind::Contains, 2, 1, L""));
    RuleCondition date = MakeCondition(ConditionKind::Date, 1, 2, L"30");
    date.timeUnit = TimeUnit::Years;
    first.conditions.push_back(date);
    Rule second = MakeRule(L"C:\\x", L"", L"only a description");
    // The description is set as the name from the start, because a rule saved without a name comes
    // back with one and would not equal the original.
    second.name = L"only a description";  // what the reader makes of an empty name
    second.actionType = ActionType::Delete;
    second.conditions.push_back(MakeCondition(ConditionKind::Extension, 1, 0, L"tmp, .BAK"));
    store.rules[L"C:\\x"] = {first, second};
    store.rules[L"\\\\server\\share|odd\\"] = {};
    Rule trailing = MakeRule(L"\\\\server\\share|odd\\", L"trailing cr\r", L"ends with a backslash\\");
    // The value is the last field, so the line ends in two carriage returns and a line feed. The
    // reader may remove only one of them, or the value would lose its own.
    trailing.conditions.push_back(MakeCondition(ConditionKind::Name, 0, 0, L"ends\r"));
    store.rules[L"\\\\server\\share|odd\\"].push_back(trailing);

    std::string bytes;
    EXPECT_EQ(SaveAndLoad(store, &bytes), store);
    // The checks on the bytes catch an error that writer and reader share, which the round trip
    // alone would hide. In the section header, doubled backslashes and \p show that paths are
    // escaped there as well.
    EXPECT_NE(bytes.find("1|a\\pb|two\\nlines|1|"), std::string::npos);
    EXPECT_NE(bytes.find("1|0|C:\\\\x\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[Rules:\\\\\\\\server\\\\share\\podd\\\\]\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("  3|2|1|0|0|\r\n"), std::string::npos);  // an empty value ends the line
}

// The numbers are kept as they are and not replaced by a default, so loading and saving a file
// does not lose values this program has no name for. INT_MIN and INT_MAX are the ends of what the
// reader can hold.
TEST_F(RulesFile, OutOfRangeValuesAreStoredUnchanged) {
    RuleStore store;
    Rule rule = MakeRule(L"D:\\In", L"odd");
    rule.actionType = (ActionType)7;
    rule.conflictPolicy = (ConflictPolicy)-3;
    rule.triggerMode = (TriggerMode)INT_MAX;
    RuleCondition condition = MakeCondition((ConditionKind)17, -1, 2, L"x");
    condition.sizeUnit = (SizeUnit)99;
    condition.timeUnit = (TimeUnit)INT_MIN;
    rule.conditions.push_back(condition);
    store.rules[L"D:\\In"].push_back(rule);
    EXPECT_EQ(SaveAndLoad(store), store);
}

TEST_F(RulesFile, WideCharactersRoundTripInPathsNamesAndValues) {
    const std::wstring cyrillic =
        L"C:\\\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B\\\u0424\u043E\u0442\u043E";
    const std::wstring chinese = L"D:\\\u6587\u6863\\\u7167\u7247";
    RuleStore store;
    store.folders.push_back({cyrillic, true, true});
    store.folders.push_back({chinese, true, false});
    Rule russian = MakeRule(cyrillic, L"\u0424\u043E\u0442\u043E\u0433\u0440\u0430\u0444\u0438\u0438",
                            L"\u0421\u043E\u0440\u0442\u0438\u0440\u043E\u0432\u043A\u0430\n\U0001F4F7");
    russian.actionTarget = cyrillic + L"\\\u0410\u0440\u0445\u0438\u0432";
    russian.conditions.push_back(MakeCondition(ConditionKind::Name, 0, 0, L"*\u0444\u043E\u0442\u043E*"));
    Rule han = MakeRule(chinese, L"\u7167\u7247\u6574\u7406", L"\U00020BB7 \u2603");
    han.conditions.push_back(MakeCondition(ConditionKind::Extension, 0, 0, L"jpg,\u56FE"));
    store.rules[cyrillic].push_back(russian);
    store.rules[chinese].push_back(han);

    std::string bytes;
    EXPECT_EQ(SaveAndLoad(store, &bytes), store);
    // None of the texts contains a question mark, so one in the file would come from a conversion
    // that could not represent a character.
    EXPECT_EQ(bytes.find('?'), std::string::npos) << "a character was replaced";
    EXPECT_NE(bytes.find("1|1|C:\\\\\\u0414\\u043e"), std::string::npos);
    // The file holds the Chinese name as ASCII escapes, so its reading does not depend on a code
    // page.
    EXPECT_NE(bytes.find("\\u7167\\u7247"), std::string::npos);
    EXPECT_NE(bytes.find("\\ud83d\\udcf7"), std::string::npos);
}

TEST_F(RulesFile, OldSingleByteFileWithBackslashUReadsAsBefore) {
    // A folder literally named "u0416x" under C:\users, written by a writer without "\u" escapes.
    RuleStore store = LoadText(
        "# Sortwell version=1.0\r\n[Folders]\r\n1|0|C:\\\\users\\\\u0416x\r\n\r\n"
        "[Rules:C:\\\\users\\\\u0416x]\r\n1|caf\xE9\\\\u00ff|d|0||0|0|0|0|0|0|0|0\r\n\r\n");
    ASSERT_EQ(store.folders.size(), 1u);
    EXPECT_EQ(store.folders[0].path, L"C:\\users\\u0416x");
    // Indexing the map with a missing key would insert an empty list. Counting first turns a
    // misread section header into a clean failure before element 0 is used.
    ASSERT_EQ(store.rules.count(L"C:\\users\\u0416x"), 1u);
    EXPECT_EQ(store.rules[L"C:\\users\\u0416x"][0].name, L"caf\u00E9\\u00ff");
}

// The fallback happens while reading and copies the text: the description keeps its value next to
// the name. The folder path comes from the section header with its doubled backslash decoded.
TEST_F(RulesFile, EmptyNameIsReadAsTheDescription) {
    RuleStore store = LoadText("[Rules:D:\\\\Logs]\r\n1||Archive old logs|2||0|0|0|0|0|0|0|0\r\n");
    ASSERT_EQ(store.rules[L"D:\\Logs"].size(), 1u);
    EXPECT_EQ(store.rules[L"D:\\Logs"][0].name, L"Archive old logs");
    EXPECT_EQ(store.rules[L"D:\\Logs"][0].description, L"Archive old logs");
    EXPECT_EQ(store.rules[L"D:\\Logs"][0].folderPath, L"D:\\Logs");
}

TEST_F(RulesFile, RuleWithoutNameAndDescriptionIsNeitherWrittenNorKept) {
    RuleStore store;
    Rule nameless = MakeRule(L"D:\\In", L"", L"");
    nameless.conditions.push_back(MakeCondition(ConditionKind::Name, 0, 0, L"*"));
    // The nameless rule stands between two others, so the test also shows that leaving it out
    // neither drops its neighbours nor hands them its condition.
    store.rules[L"D:\\In"] = {MakeRule(L"D:\\In", L"keep"), nameless, MakeRule(L"D:\\In", L"also")};
    std::string bytes;
    RuleStore read = SaveAndLoad(store, &bytes);
    EXPECT_EQ(bytes.find("  0|0|0|0|0|*"), std::string::npos);
    ASSERT_EQ(read.rules[L"D:\\In"].size(), 2u);
    EXPECT_EQ(read.rules[L"D:\\In"][0].name, L"keep");
    EXPECT_EQ(read.rules[L"D:\\In"][1].name, L"also");
    EXPECT_TRUE(read.rules[L"D:\\In"][1].conditions.empty());

    // In a file, its condition lines find no rule to attach to.
    RuleStore loaded =
        LoadText("[Rules:D:]\r\n1|keep||0||0|0|0|0|0|0|0|0\r\n1|||0||0|0|0|0|0|0|0|1\r\n  0|0|0|0|0|*\r\n");
    // The rule "keep" has a condition count of 0, so the line that follows the discarded rule is
    // dropped instead of being added to it.
    ASSERT_EQ(loaded.rules[L"D:"].size(), 1u);
    EXPECT_TRUE(loaded.rules[L"D:"][0].conditions.empty());
}

// The limit applies on reading, so a longer name in a file is shortened in the model. Lists and
// name checks see only the first 50 characters.
TEST_F(RulesFile, LongNameIsCutToFiftyCharacters) {
    std::string sixty(60, 'n');
    RuleStore store = LoadText("[Rules:D:]\r\n1|" + sixty + "|d|0||0|0|0|0|0|0|0|0\r\n");
    EXPECT_EQ(store.rules[L"D:"][0].name, std::wstring(50, L'n'));
    // A long description standing in for the name is cut the same way, the description itself is not.
    store = LoadText("[Rules:D:]\r\n1||" + sixty + "|0||0|0|0|0|0|0|0|0\r\n");
    EXPECT_EQ(store.rules[L"D:"][0].name, std::wstring(50, L'n'));
    EXPECT_EQ(store.rules[L"D:"][0].description, std::wstring(60, L'n'));
}

TEST_F(RulesFile, CutNameDoesNotSplitASurrogatePair) {
    // 49 letters and then an emoji: cutting at 50 units would leave half of the pair behind.
    std::string name(49, 'n');
    // The limit counts decoded characters, not the bytes in the file. The two escapes take twelve
    // bytes but only two units, number 50 and 51, so the cut falls between them and the reader
    // gives up unit 50 as well.
    name += "\\ud83d\\ude00tail";
    RuleStore store = LoadText("[Rules:D:]\r\n1|" + name + "|d|0||0|0|0|0|0|0|0|0\r\n");
    EXPECT_EQ(store.rules[L"D:"][0].name, std::wstring(49, L'n'));
}

// A line with twelve of the thirteen fields does not count as a rule, so the earlier rule stays
// current. The rule "first" expects two conditions and takes a and b, c exceeds its count, and d
// belongs to a rule that expects none.
TEST_F(RulesFile, ShortRuleLineIsSkippedAndConditionsGoToTheRuleStillExpectingThem) {
    RuleStore store = LoadText(
        "[Rules:D:]\r\n"
        "1|first||0||0|0|0|0|0|0|0|2\r\n"
        "  0|0|0|0|0|a\r\n"
        "1|twelve fields||0||0|0|0|0|0|0|0\r\n"  // skipped: first still expects one condition
        "  0|0|0|0|0|b\r\n"
        "  0|0|0|0|0|c\r\n"  // first's count is used up
        "1|second||0||0|0|0|0|0|0|0|0\r\n"
        "  0|0|0|0|0|d\r\n");  // second expects none
    ASSERT_EQ(store.rules[L"D:"].size(), 2u);
    const Rule& first = store.rules[L"D:"][0];
    ASSERT_EQ(first.conditions.size(), 2u);
    EXPECT_EQ(first.conditions[0].value, L"a");
    EXPECT_EQ(first.conditions[1].value, L"b");
    EXPECT_TRUE(store.rules[L"D:"][1].conditions.empty());
}

TEST_F(RulesFile, ConditionCountLimitsTheConditionLines) {
    struct CountCase {
        const char* count;
        size_t expected;
    };
    // The count is an upper limit, not a promise: with three lines present, 9 gives 3, while -1
    // and the unreadable x give 0. The text " 2junk" is read as 2, like other number fields.
    const CountCase cases[] = {{"0", 0}, {"-1", 0}, {"1", 1}, {"3", 3}, {"9", 3}, {"x", 0}, {" 2junk", 2}};
    for (const CountCase& c : cases) {
        RuleStore store = LoadText(std::string("[Rules:D:]\r\n1|r||0||0|0|0|0|0|0|0|") + c.count +
                                   "\r\n  0|0|0|0|0|a\r\n  0|0|0|0|0|b\r\n\t0|0|0|0|0|c\r\n");
        ASSERT_EQ(store.rules[L"D:"].size(), 1u) << c.count;
        EXPECT_EQ(store.rules[L"D:"][0].conditions.size(), c.expected) << "count field: " << c.count;
    }
}

// The first condition line has five fields and is dropped, yet the count of 1 is still open for
// the next. That one has seven: the sixth is the value and the rest is ignored, since a separator
// inside a value would have been written as \p.
TEST_F(RulesFile, ShortConditionLineIsSkippedWithoutUsingTheCount) {
    RuleStore store =
        LoadText("[Rules:D:]\r\n1|r||0||0|0|0|0|0|0|0|1\r\n  0|0|0|0|0\r\n  1|1|2|0|3|2024-03-05|extra\r\n");
    ASSERT_EQ(store.rules[L"D:"][0].conditions.size(), 1u);
    const RuleCondition& condition = store.rules[L"D:"][0].conditions[0];
    EXPECT_EQ(condition.kind, ConditionKind::Date);
    EXPECT_EQ(condition.op2, 2);
    EXPECT_EQ(condition.timeUnit, TimeUnit::Days);
    EXPECT_EQ(condition.value, L"2024-03-05");
}

// Only a recognised header changes the section, and headers are case-sensitive. [Settings] and
// [rules:...] are both passed over, so all three rules end up under D:\A.
TEST_F(RulesFile, UnknownBracketedLineDoesNotEndTheRulesSection) {
    RuleStore store = LoadText(
        "[Rules:D:\\\\A]\r\n1|one||0||0|0|0|0|0|0|0|0\r\n[Settings]\r\n1|two||0||0|0|0|0|0|0|0|0\r\n"
        "[rules:D:\\\\B]\r\n1|three||0||0|0|0|0|0|0|0|0\r\n");
    ASSERT_EQ(store.rules.size(), 1u);
    ASSERT_EQ(store.rules[L"D:\\A"].size(), 3u);
    EXPECT_EQ(store.rules[L"D:\\A"][2].name, L"three");
}

TEST_F(RulesFile, FolderLinesAreReadTolerantly) {
    // In the first line the path sits where the recursive flag belongs. It is not "1", so the flag
    // is false, and the missing third field leaves the path empty. Seven lines give six entries,
    // because the line with a single field is dropped.
    RuleStore store = LoadText(
        "[Folders]\r\n"
        "1|C:/x\r\n"          // two fields: enabled, not recursive, empty path
        "1\r\n"               // one field: skipped
        "true|1|D:\\\\t\r\n"  // only "1" is true
        " 1|1|E:\r\n"         // leading blanks are removed before splitting
        "1| 1|F:\r\n"         // a blank before 1 makes it false
        "0|1|G:\\\\a|extra\r\n"
        "1|1|G:\\\\a\r\n");  // duplicates are not detected
    std::vector<FolderEntry> expected{
        {L"", true, false},   {L"D:\\t", false, true}, {L"E:", true, true},
        {L"F:", true, false}, {L"G:\\a", false, true}, {L"G:\\a", true, true},
    };
    EXPECT_EQ(store.folders, expected);
}

TEST_F(RulesFile, FlagsAreTrueOnlyWhenExactlyOne) {
    const char* flags[] = {"1", "0", "true", " 1", "1 ", "01", "", "2"};
    for (const char* flag : flags) {
        // The flag text goes into three of the thirteen fields while excludeReadOnly stays 0, so a
        // mix-up of neighbouring columns would show. None of the three is at the start of the
        // line, so the blank in " 1" is not trimmed away.
        RuleStore store = LoadText(std::string("[Rules:D:]\r\n1|r||0||") + flag + "|0|" + flag + "|0|0|" +
                                   flag + "|0|0\r\n");
        ASSERT_EQ(store.rules[L"D:"].size(), 1u) << flag;
        bool expected = std::string(flag) == "1";
        EXPECT_EQ(store.rules[L"D:"][0].skipRecycleBin, expected) << "flag: '" << flag << "'";
        EXPECT_EQ(store.rules[L"D:"][0].createDestination, expected) << "flag: '" << flag << "'";
        EXPECT_EQ(store.rules[L"D:"][0].excludeSystem, expected) << "flag: '" << flag << "'";
        EXPECT_FALSE(store.rules[L"D:"][0].excludeReadOnly);
    }
}

TEST_F(RulesFile, NumbersTakeLeadingDigitsAndSaturate) {
    struct NumberCase {
        const char* field;
        int32_t value;
    };
    // Reading skips leading blanks, takes an optional sign and the digits, and stops at the first
    // other character. Without digits the result is 0. Numbers beyond 32 bits stop at the limit:
    // 2147483648 gives INT_MAX and does not wrap round to a negative value.
    const NumberCase cases[] = {
        {"2", 2},
        {"-7", -7},
        {"+5", 5},
        {"  3", 3},
        {"\t4x", 4},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"007", 7},
        {"1.9", 1},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    for (const NumberCase& c : cases) {
        // One text is tried in five places. The kind starts its line, where blanks are trimmed
        // anyway, while op1 follows a separator, so there the number reader itself has to skip
        // them.
        RuleStore store =
            LoadText(std::string("[Rules:D:]\r\n1|r||") + c.field + "||0|" + c.field + "|0|0|0|0|" + c.field +
                     "|1\r\n  " + c.field + "|" + c.field + "|0|0|0|v\r\n");
        ASSERT_EQ(store.rules[L"D:"].size(), 1u) << c.field;
        const Rule& rule = store.rules[L"D:"][0];
        EXPECT_EQ((int32_t)rule.actionType, c.value) << "field: '" << c.field << "'";
        EXPECT_EQ((int32_t)rule.conflictPolicy, c.value) << "field: '" << c.field << "'";
        EXPECT_EQ((int32_t)rule.triggerMode, c.value) << "field: '" << c.field << "'";
        ASSERT_EQ(rule.conditions.size(), 1u) << c.field;
        EXPECT_EQ((int32_t)rule.conditions[0].kind, c.value) << "field: '" << c.field << "'";
        EXPECT_EQ(rule.conditions[0].op1, c.value) << "field: '" << c.field << "'";
    }
}

// A rules section needs no matching folder line. Such rules stay in the model and are written
// again, so a save does not lose them.
TEST_F(RulesFile, RulesWithoutFolderListAreKeptAndWrittenBack) {
    RuleStore store = LoadText("# no folders here\r\n[Rules:D:\\\\Ghost]\r\n1|kept||0||0|0|0|0|0|0|0|0\r\n");
    EXPECT_TRUE(store.folders.empty());
    ASSERT_EQ(store.rules[L"D:\\Ghost"].size(), 1u);
    EXPECT_EQ(SaveAndLoad(store), store);
}

TEST_F(RulesFile, SectionsAreWrittenInKeyOrderNotFolderOrder) {
    RuleStore store;
    // The list order differs from the key order on purpose: C sorts before D, and D before d, so
    // the sections come out as C:\empty, D:\a, d:\b although the folder list starts with d:\b.
    store.folders = {{L"d:\\b", true, false}, {L"D:\\a", true, false}, {L"C:\\empty", true, false}};
    store.rules[L"d:\\b"].push_back(MakeRule(L"d:\\b", L"rb"));
    store.rules[L"D:\\a"].push_back(MakeRule(L"D:\\a", L"ra"));
    // Indexing alone creates the entry, which gives a section header without rules.
    store.rules[L"C:\\empty"];
    std::string bytes;
    RuleStore read = SaveAndLoad(store, &bytes);
    // An empty section is written, but reading it creates no entry: only a rule does.
    store.rules.erase(L"C:\\empty");
    EXPECT_EQ(read, store);
    size_t empty = bytes.find("[Rules:C:\\\\empty]\r\n\r\n");
    size_t a = bytes.find("[Rules:D:\\\\a]");
    size_t b = bytes.find("[Rules:d:\\\\b]");
    ASSERT_NE(empty, std::string::npos);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(empty, a);
    EXPECT_LT(a, b);
    EXPECT_LT(bytes.find("1|0|d:\\\\b"), bytes.find("1|0|D:\\\\a"));  // folder lines keep the list order
}

// A line needs a section to mean anything, and a condition also needs a rule before it. The orphan
// condition is inside a rules section but comes before the first rule, so it is dropped and not
// kept for the rule "real".
TEST_F(RulesFile, SkipsCommentsBlankLinesAndDataOutsideSections) {
    RuleStore store = LoadText(
        "1|0|Z:\\\\before any section\r\n"
        "  \t \r\n"
        "\r\n"
        "[Folders]\r\n"
        "   # an indented comment\r\n"
        "1|0|A:\r\n"
        "[Rules:A:]\r\n"
        "  0|0|0|0|0|orphan condition\r\n"
        "#1|commented||0||0|0|0|0|0|0|0|0\r\n"
        "1|real||0||0|0|0|0|0|0|0|0\r\n");
    EXPECT_EQ(store.folders, (std::vector<FolderEntry>{{L"A:", true, false}}));
    ASSERT_EQ(store.rules.size(), 1u);
    ASSERT_EQ(store.rules[L"A:"].size(), 1u);
    EXPECT_EQ(store.rules[L"A:"][0].name, L"real");
    EXPECT_TRUE(store.rules[L"A:"][0].conditions.empty());
}

TEST_F(RulesFile, AcceptsLoneLineFeedsAndKeepsLoneCarriageReturns) {
    // Lines are split at the line feed, and one carriage return directly before it is removed. The
    // one inside the name stays, and of the two after v one is left.
    RuleStore store =
        LoadText("[Folders]\n1|0|A:\n[Rules:A:]\n1|r\rx|d|0||0|0|0|0|0|0|0|1\n  0|0|0|0|0|v\r\r\n");
    EXPECT_EQ(store.folders.size(), 1u);
    ASSERT_EQ(store.rules[L"A:"].size(), 1u);
    EXPECT_EQ(store.rules[L"A:"][0].name, L"r\rx");
    EXPECT_EQ(store.rules[L"A:"][0].conditions[0].value, L"v\r");
}

TEST_F(RulesFile, Utf8FileIsReadByteByByteAndItsMarkOnlySpoilsTheHeader) {
    // The file format is one byte per character, so the two UTF-8 bytes of an accented letter
    // become two characters, U+00C3 and U+00A9. The bytes before the header line stop it from
    // being a comment, but outside a section it is ignored, so nothing else is lost.
    RuleStore store = LoadText(
        "\xEF\xBB\xBF# Sortwell version=1.0\r\n[Folders]\r\n1|0|C:\\\\Caf\xC3\xA9\r\n\r\n"
        "[Rules:C:\\\\Caf\xC3\xA9]\r\n1|\xE6\x96\x87|d|0||0|0|0|0|0|0|0|0\r\n");
    ASSERT_EQ(store.folders.size(), 1u);
    EXPECT_EQ(store.folders[0].path, L"C:\\Caf\u00C3\u00A9");
    ASSERT_EQ(store.rules[L"C:\\Caf\u00C3\u00A9"].size(), 1u);
    EXPECT_EQ(store.rules[L"C:\\Caf\u00C3\u00A9"][0].name, L"\u00E6\u0096\u0087");

    // The mark in front of the section line makes that line neither a comment nor a section.
    store = LoadText("\xEF\xBB\xBF[Folders]\r\n1|0|A:\r\n");
    EXPECT_TRUE(store.folders.empty());
}

TEST_F(RulesFile, LoadingAMissingFileLeavesTheModelUntouched) {
    // The model is filled beforehand, because an empty one could not show whether a failed load
    // had cleared it.
    RuleStore before = ExampleModel();
    SetModel(before);
    EXPECT_FALSE(LoadRulesFile(dir.Path(L"missing.rlz")));
    EXPECT_FALSE(LoadRulesFile(dir.Path(L"no\\such\\folder\\rules.rlz")));
    EXPECT_FALSE(LoadRulesFile(dir.root));  // a folder is not a rules file
    EXPECT_EQ(Model(), before);
}

// Loading does not merge: folders and rules of the old model are gone even if the file has no
// rules section. An empty file is a successful load and gives an empty model.
TEST_F(RulesFile, LoadingReplacesTheWholeModel) {
    SetModel(ExampleModel());
    RuleStore store = LoadText("[Folders]\r\n1|0|Other\r\n");
    EXPECT_EQ(store.folders, (std::vector<FolderEntry>{{L"Other", true, false}}));
    EXPECT_TRUE(store.rules.empty());
    store = LoadText("");
    EXPECT_EQ(store, RuleStore{});
}

TEST_F(RulesFile, FailedSaveReturnsFalseAndKeepsTheOldFile) {
    SetModel(ExampleModel());
    // Target is a folder, or its parent folder does not exist.
    ASSERT_TRUE(test::MakeFolder(dir.Path(L"folder.rlz")));
    EXPECT_FALSE(SaveRulesFile(dir.Path(L"folder.rlz")));
    EXPECT_FALSE(SaveRulesFile(dir.Path(L"missing\\rules.rlz")));
    EXPECT_FALSE(test::Exists(dir.Path(L"missing")));

    // Target held open by another program that does not allow it to be replaced.
    std::wstring path = dir.Path(L"rules.rlz");
    ASSERT_TRUE(test::WriteBytes(path, "old content"));
    // The handle shares reading only, not writing or deleting, so Windows refuses both to
    // overwrite the file and to put another one in its place while it is open.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(SaveRulesFile(path));
    // Closed before the content is checked, and early enough for the last save in this test to
    // succeed.
    CloseHandle(h);
    EXPECT_EQ(test::ReadBytes(path), "old content");

    // No temporary sibling is left behind by any of the failures.
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(dir.Path(L"*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // The file system gives no fixed order for a directory listing, so the names are sorted before
    // they are compared. A leftover temporary file would appear as a third name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"folder.rlz", L"rules.rlz"}));

    // Once the other program lets go, the save goes through.
    EXPECT_TRUE(SaveRulesFile(path));
    EXPECT_EQ(test::ReadBytes(path), kExampleFile);
}

// Here the path is wide, not the content: Cyrillic and Chinese together fit no single ANSI code
// page, so the file has to be opened through the wide API.
TEST_F(RulesFile, SaveToANonAsciiFolder) {
    std::wstring folder = dir.Path(L"\u041F\u0440\u0430\u0432\u0438\u043B\u0430 \u89C4\u5219");
    ASSERT_TRUE(test::MakeFolder(folder));
    SetModel(ExampleModel());
    ASSERT_TRUE(SaveRulesFile(folder + L"\\rules.rlz"));
    SetModel(RuleStore{});
    ASSERT_TRUE(LoadRulesFile(folder + L"\\rules.rlz"));
    EXPECT_EQ(Model(), ExampleModel());
}

TEST_F(RulesFile, SaveRulesWritesTheDataFolderFile) {
    // A portable marker puts the data folder into our temporary "program folder".
    std::wstring exeFolder = dir.Path(L"app") + L"\\";
    ASSERT_TRUE(test::WriteBytes(exeFolder + L"portable.mode", ""));
    SetExeDirectoryOverrideForTests(exeFolder);
    SetModel(ExampleModel());
    bool saved = SaveRules();
    std::wstring rulesPath = GetRulesFilePath();
    // Set back before the first assertion on the results, because a failing ASSERT leaves the test
    // at once and would skip this call. The path is fetched earlier, while the override is still
    // in effect.
    SetExeDirectoryOverrideForTests(L"");
    ASSERT_TRUE(saved);
    EXPECT_EQ(rulesPath, exeFolder + L"rules.rlz");
    EXPECT_EQ(test::ReadBytes(rulesPath), kExampleFile);
}

TEST_F(RulesFile, LargeModelRoundTrips) {
    RuleStore store;
    for (int f = 0; f < 50; ++f) {
        std::wstring path = L"D:\\Folder " + std::to_wstring(f);
        store.folders.push_back({path, f % 2 == 0, f % 3 == 0});
        for (int r = 0; r < 40; ++r) {
            // The description holds a separator, a backslash and a line feed, so escaping is
            // exercised in all 2000 rules, each with two conditions.
            Rule rule = MakeRule(path, L"rule " + std::to_wstring(r), L"about | \\ \n " + std::to_wstring(r));
            rule.conditions.push_back(MakeCondition(ConditionKind::Name, 0, 0, L"*." + std::to_wstring(r)));
            rule.conditions.push_back(MakeCondition(ConditionKind::Size, r % 2, 0, L"1.5"));
            store.rules[path].push_back(rule);
        }
    }
    EXPECT_EQ(SaveAndLoad(store), store);
}

TEST_F(RulesFile, DamagedFileLoadsAndSurvivesASaveUnchanged) {
    // Bytes of every kind, weighted towards the ones the format gives a meaning to.
    const char alphabet[] = "|||\\\\\\\r\n\n  \t[]#pnu0123456789abcdefRules:Folders\xE9\xFF";
    // A fixed seed with unsigned arithmetic, which wraps in a defined way, gives the same bytes on
    // every run, so a failing round can be repeated.
    unsigned seed = 12345;
    size_t folders = 0, rulesRead = 0, conditions = 0;
    for (int round = 0; round < 20; ++round) {
        std::string bytes;
        for (int i = 0; i < 20000; ++i) {
            seed = seed * 1103515245u + 12345u;
            unsigned pick = (seed >> 16) % 100;
            // About one step in ten adds a whole header or line start. Purely random characters
            // would seldom form a valid section, and the reader would drop nearly everything.
            if (pick < 3)
                bytes += "\r\n[Rules:X]\r\n";
            else if (pick < 6)
                bytes += "\r\n1|n|d|0||0|0|0|0|0|0|0|3\r\n";
            else if (pick < 9)
                bytes += "\r\n  1|2|3|4|5|";
            else if (pick < 10)
                bytes += "\r\n[Folders]\r\n";
            else
                bytes += alphabet[(seed >> 8) % (sizeof(alphabet) - 1)];
        }
        // The damaged bytes only have to load. From then on the model must be stable: what the
        // reader accepted has to survive a save and a second load unchanged.
        RuleStore first = LoadText(bytes);
        for (const auto& [key, rules] : first.rules) {
            for (const Rule& rule : rules) {
                ++rulesRead;
                conditions += rule.conditions.size();
                // These rules hold for whatever the input was: a rule carries the path of its
                // section, has a name, and that name is within the 50 character limit.
                EXPECT_EQ(rule.folderPath, key);
                EXPECT_FALSE(rule.name.empty());
                EXPECT_LE(rule.name.size(), 50u);
            }
        }
        folders += first.folders.size();
        EXPECT_EQ(SaveAndLoad(first), first) << "round " << round;
    }
    // The damage still leaves plenty that reads as folders, rules and conditions.
    EXPECT_GT(folders, 0u);
    // Without these lower bounds, a reader that dropped all its input would pass the test with
    // empty models.
    EXPECT_GT(rulesRead, 100u);
    EXPECT_GT(conditions, 100u);
}

TEST_F(RulesFile, ReadersNeverSeeAHalfLoadedModel) {
    // Two files whose models differ everywhere; a reader holding ModelLock must see one or the other.
    std::wstring a = dir.Path(L"a.rlz"), b = dir.Path(L"b.rlz");
    RuleStore modelA, modelB;
    for (int i = 0; i < 200; ++i) {
        std::wstring pathA = L"A:\\" + std::to_wstring(i), pathB = L"B:\\" + std::to_wstring(i);
        modelA.folders.push_back({pathA, true, false});
        modelA.rules[pathA].push_back(MakeRule(pathA, L"a"));
        modelB.folders.push_back({pathB, false, true});
        modelB.rules[pathB] = {MakeRule(pathB, L"b"), MakeRule(pathB, L"b2")};
    }
    SetModel(modelA);
    ASSERT_TRUE(SaveRulesFile(a));
    // The model is already modelB when the reader thread starts, so even its first copy must equal
    // one of the two.
    SetModel(modelB);
    ASSERT_TRUE(SaveRulesFile(b));

    std::atomic<bool> stop{false};
    // The thread only counts mismatches, and the test thread checks the total after the join, when
    // the number can no longer change.
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            RuleStore seen = Model();
            if (!(seen == modelA || seen == modelB))
                ++torn;
        }
    });
    // Files a and b alternate, so after the first pass each load replaces the whole model. A load
    // that cleared the model and filled it step by step without holding ModelLock could show the
    // reader a mixture.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(LoadRulesFile(i % 2 ? a : b));
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

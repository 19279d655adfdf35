/*
 * Checks the rule model: the numbers behind its enums, the functions that fold and compare paths
 * and names, the Rule record, and the lookups in the process-wide store. The enum numbers are
 * tested at compile time, so a wrong one stops the build before a test can run. Text functions and
 * records are tested on local values. The lookup tests use a fixture that empties the store under
 * ModelLock and fills it through AddFolder and AddRule. The order of those calls matters, because
 * the index given to IsFolderPathTaken and IsRuleNameTaken counts entries in insertion order.
 */
#include <gtest/gtest.h>

#include "core/RuleModel.h"

// The numbers are what the rules and settings files store; changing one breaks every saved file.
static_assert((int)ConditionKind::Name == 0 && (int)ConditionKind::Date == 1 &&
              (int)ConditionKind::Size == 2 && (int)ConditionKind::Contains == 3 &&
              (int)ConditionKind::Extension == 4);
// These checks pin the listed enumerators only. A new one appended with the next number still
// compiles, while one inserted in the middle would shift the later numbers and stop the build
// here.
static_assert((int)NameMatch::Is == 0 && (int)NameMatch::Regex == 1);
static_assert((int)ExtensionMatch::AnyOf == 0 && (int)ExtensionMatch::NoneOf == 1);
static_assert((int)DateField::Created == 0 && (int)DateField::Modified == 1);
static_assert((int)DateComparison::Before == 0 && (int)DateComparison::After == 1 &&
              (int)DateComparison::OlderThan == 2 && (int)DateComparison::NewerThan == 3);
static_assert((int)TimeUnit::Seconds == 0 && (int)TimeUnit::Minutes == 1 && (int)TimeUnit::Hours == 2 &&
              (int)TimeUnit::Days == 3 && (int)TimeUnit::Weeks == 4 && (int)TimeUnit::Months == 5 &&
              (int)TimeUnit::Years == 6);
static_assert((int)SizeComparison::LargerThan == 0 && (int)SizeComparison::SmallerThan == 1);
static_assert((int)SizeUnit::Bytes == 0 && (int)SizeUnit::KB == 1 && (int)SizeUnit::MB == 2 &&
              (int)SizeUnit::GB == 3);
static_assert((int)ContainsPosition::Beginning == 0 && (int)ContainsPosition::End == 1 &&
              (int)ContainsPosition::Anywhere == 2);
static_assert((int)ContainsMode::Text == 0 && (int)ContainsMode::Hex == 1);
static_assert((int)TriggerMode::All == 0 && (int)TriggerMode::Any == 1);
static_assert((int)ActionType::MoveOrRename == 0 && (int)ActionType::MoveToZip == 1 &&
              (int)ActionType::Delete == 2);
static_assert((int)ConflictPolicy::Ignore == 0 && (int)ConflictPolicy::Overwrite == 1 &&
              (int)ConflictPolicy::AppendNumeration == 2 && (int)ConflictPolicy::AppendTimestamp == 3 &&
              (int)ConflictPolicy::AppendRandom == 4);
static_assert((int)AppMode::Stopped == 0 && (int)AppMode::Simulation == 1 && (int)AppMode::Running == 2);

namespace {

// Every test starts and ends with an empty process-wide model.
class RuleModel : public ::testing::Test {
  protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // Assigning a fresh RuleStore drops folders and rules together, and the guard holds ModelLock
    // until the assignment is done.
    static void Clear() {
        std::lock_guard<std::mutex> lock(ModelLock());
        GetRuleStore() = RuleStore{};
    }
    // Appends without looking for a clash, so a test can store whatever path it needs, including
    // an empty one.
    static void AddFolder(const std::wstring& path) {
        FolderEntry folder;
        folder.path = path;
        folder.enabled = true;
        GetRuleStore().folders.push_back(folder);
    }
    static void AddRule(const std::wstring& folderPath, const std::wstring& name,
                        const std::wstring& description) {
        Rule rule;
        rule.folderPath = folderPath;
        rule.name = name;
        rule.description = description;
        // The map key is the path exactly as given, and operator[] creates the list on the first
        // rule for it. Two spellings of one folder would therefore end up in two lists.
        GetRuleStore().rules[folderPath].push_back(rule);
    }
};

struct KeyCase {
    const wchar_t* path;
    const wchar_t* key;
};

}  // namespace

TEST(MakeFolderKey, NormalisesOnlySeparatorsTrailingSeparatorsAndAsciiCase) {
    // Trailing separators go only while more than three characters are left. That keeps the root
    // "C:\" whole, and it is also why four slashes come out as three backslashes, while
    // "C:/Users/Me//" loses both of its trailing ones.
    const KeyCase cases[] = {
        {L"C:\\", L"c:\\"},
        {L"C:/", L"c:\\"},
        {L"C:/Users/Me//", L"c:\\users\\me"},
        {L"C:\\Data\\\\", L"c:\\data"},
        {L"c:/DATA/", L"c:\\data"},
        {L"\\\\server\\share\\", L"\\\\server\\share"},
        {L"", L""},
        {L"C:", L"c:"},
        {L"\\", L"\\"},
        {L"////", L"\\\\\\"},
        {L"C:\\Data\\.", L"c:\\data\\."},            // no "." removal
        {L"C:\\a\\..\\b", L"c:\\a\\..\\b"},          // no ".." resolution
        {L"\\\\?\\C:\\Long\\", L"\\\\?\\c:\\long"},  // no long-path prefix handling
        {L"C:\\\u00C4RGER", L"c:\\\u00C4rger"},      // only A to Z fold
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(MakeFolderKey(c.path), std::wstring(c.key))
            << "path: " << testing::PrintToString(std::wstring(c.path));
}

// Capital and small forms outside A to Z give different keys, so two such spellings count as two
// folders here even where the file system treats them as one.
TEST(MakeFolderKey, NonAsciiCapitalsKeepTheirCase) {
    EXPECT_NE(MakeFolderKey(L"C:\\\u00C4RGER"), MakeFolderKey(L"C:\\\u00E4rger"));
    EXPECT_NE(MakeFolderKey(L"C:\\\u0416"), MakeFolderKey(L"C:\\\u0436"));
}

TEST(MakeFolderKey, SameFolderSpelledDifferentlyGivesOneKey) {
    EXPECT_EQ(MakeFolderKey(L"C:\\Data"), MakeFolderKey(L"c:/DATA/"));
    EXPECT_NE(MakeFolderKey(L"C:\\Data"), MakeFolderKey(L"C:\\Data\\."));
}

TEST(LowerAscii, FoldsOnlyAToZ) {
    // The characters @ [ ` { sit directly before and after the ranges A to Z and a to z, so a
    // range that is off by one would change one of them.
    EXPECT_EQ(LowerAscii(L"ABCxyz@[`{09"), L"abcxyz@[`{09");
    EXPECT_EQ(LowerAscii(L"CAF\u00C9 \u0416\u03A9"), L"caf\u00C9 \u0416\u03A9");
    EXPECT_EQ(LowerAscii(L""), L"");
}

// The name wins when both texts are set, the description stands in for an empty name, and a rule
// with neither has an empty display name.
TEST(RuleDisplayName, IsNameElseDescription) {
    Rule rule;
    rule.description = L"Sort photos";
    EXPECT_EQ(RuleDisplayName(rule), L"Sort photos");
    rule.name = L"Photos";
    EXPECT_EQ(RuleDisplayName(rule), L"Photos");
    EXPECT_EQ(RuleDisplayName(Rule{}), L"");
}

// Zero is a real choice for the enums: a default rule is a MoveOrRename with the Ignore policy and
// the All trigger, and a default condition is of kind Name.
TEST(RuleRecord, DefaultRuleHasEveryFieldEmptyZeroOrFalse) {
    Rule rule;
    EXPECT_FALSE(rule.active);
    EXPECT_TRUE(rule.folderPath.empty() && rule.name.empty() && rule.description.empty() &&
                rule.actionTarget.empty());
    EXPECT_EQ((int)rule.actionType, 0);
    EXPECT_EQ((int)rule.conflictPolicy, 0);
    EXPECT_EQ((int)rule.triggerMode, 0);
    EXPECT_FALSE(rule.skipRecycleBin || rule.createDestination || rule.excludeReadOnly ||
                 rule.excludeHidden || rule.excludeSystem);
    EXPECT_TRUE(rule.conditions.empty());
    RuleCondition condition;
    EXPECT_EQ((int)condition.kind, 0);
    EXPECT_EQ(condition.op1, 0);
    EXPECT_EQ(condition.op2, 0);
    EXPECT_EQ((int)condition.sizeUnit, 0);
    EXPECT_EQ((int)condition.timeUnit, 0);
}

// The copy is changed and the original checked, which would fail if the two shared their condition
// list. The number 9 lies outside the named action types and has to come through the copy as it
// is.
TEST(RuleRecord, CopyIsDeepAndKeepsOutOfRangeValues) {
    Rule original;
    original.name = L"Logs";
    original.actionType = (ActionType)9;  // as a hand-edited file may carry
    RuleCondition condition;
    condition.kind = ConditionKind::Name;
    condition.op2 = 2;  // unused by Name, kept anyway
    condition.value = L"*.log";
    original.conditions.push_back(condition);

    Rule copy = original;
    copy.conditions[0].value = L"*.txt";
    copy.name = L"Other";
    EXPECT_EQ(original.conditions[0].value, L"*.log");
    EXPECT_EQ(original.name, L"Logs");
    EXPECT_EQ((int)copy.actionType, 9);
    EXPECT_EQ(copy.conditions[0].op2, 2);
}

// The second argument is the index of a folder to leave out of the comparison, and -1 leaves out
// none. With index 1 only E:/Downloads/ is skipped, so "d:\in" still clashes with folder 0.
TEST_F(RuleModel, FolderPathTakenComparesFolderKeys) {
    AddFolder(L"D:\\In");
    AddFolder(L"E:/Downloads/");
    EXPECT_TRUE(IsFolderPathTaken(L"d:\\in\\", -1));
    EXPECT_TRUE(IsFolderPathTaken(L"D:/IN", -1));
    EXPECT_TRUE(IsFolderPathTaken(L"e:\\downloads", -1));
    EXPECT_FALSE(IsFolderPathTaken(L"D:\\In2", -1));
    EXPECT_FALSE(IsFolderPathTaken(L"D:\\In\\.", -1));
    // The folder being edited does not clash with itself.
    EXPECT_FALSE(IsFolderPathTaken(L"d:\\in", 0));
    EXPECT_TRUE(IsFolderPathTaken(L"d:\\in", 1));
}

// The stored folder has the same empty path, so a plain comparison of keys would report a clash.
TEST_F(RuleModel, EmptyPathIsNeverTaken) {
    AddFolder(L"");
    EXPECT_FALSE(IsFolderPathTaken(L"", -1));
}

// The first rule has no name, so its description is what clashes. The whole text has to match: a
// trailing blank or a mere beginning such as "Sort" is a different name.
TEST_F(RuleModel, RuleNameClashFoldsAsciiCaseAndUsesDisplayName) {
    AddRule(L"D:\\In", L"", L"Sort photos");
    AddRule(L"D:\\In", L"Invoices", L"");
    EXPECT_TRUE(IsRuleNameTaken(L"D:\\In", L"sort PHOTOS", -1));
    EXPECT_TRUE(IsRuleNameTaken(L"D:\\In", L"INVOICES", -1));
    EXPECT_FALSE(IsRuleNameTaken(L"D:\\In", L"sort photos ", -1));
    EXPECT_FALSE(IsRuleNameTaken(L"D:\\In", L"Sort", -1));
    // The rule being edited may keep its own name.
    EXPECT_FALSE(IsRuleNameTaken(L"D:\\In", L"Sort Photos", 0));
    EXPECT_TRUE(IsRuleNameTaken(L"D:\\In", L"Sort Photos", 1));
}

// In the second check the letters URNAL fold to "urnal" while the first letter is already
// identical, so only the ASCII part needs folding for the clash.
TEST_F(RuleModel, RuleNameClashDoesNotFoldNonAsciiLetters) {
    AddRule(L"D:\\In", L"\u0416urnal", L"");
    EXPECT_FALSE(IsRuleNameTaken(L"D:\\In", L"\u0436urnal", -1));
    EXPECT_TRUE(IsRuleNameTaken(L"D:\\In", L"\u0416URNAL", -1));
}

// Unlike the folder check, finding rules does no key folding: other case or a trailing backslash
// finds nothing. Callers have to pass the path just as it was stored.
TEST_F(RuleModel, RuleLookupUsesTheExactPath) {
    AddRule(L"D:\\In", L"A", L"");
    ASSERT_NE(FindFolderRules(L"D:\\In"), nullptr);
    EXPECT_EQ(FindFolderRules(L"D:\\In")->size(), 1u);
    EXPECT_EQ(FindFolderRules(L"d:\\in"), nullptr);
    EXPECT_EQ(FindFolderRules(L"D:\\In\\"), nullptr);
    EXPECT_FALSE(IsRuleNameTaken(L"d:\\in", L"A", -1));
    EXPECT_FALSE(IsRuleNameTaken(L"D:\\Other", L"A", -1));
}

// By code unit, D (0x44) comes before d (0x64), and b (0x62) before U+00E9. The rules file writes
// its sections in this order, so another comparison would reorder saved files.
TEST_F(RuleModel, RulesMapOrdersKeysByCodeUnit) {
    AddRule(L"d:\\a", L"x", L"");
    AddRule(L"D:\\b", L"x", L"");
    AddRule(L"D:\\", L"x", L"");
    AddRule(L"D:\\\u00E9", L"x", L"");
    std::vector<std::wstring> keys;
    for (const auto& entry : GetRuleStore().rules)
        keys.push_back(entry.first);
    // Upper case sorts before lower case, a shorter common prefix first, non-ASCII last.
    std::vector<std::wstring> expected{L"D:\\", L"D:\\b", L"D:\\\u00E9", L"d:\\a"};
    EXPECT_EQ(keys, expected);
}

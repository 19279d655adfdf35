// Rules and outcomes in words: what a preview line says for every kind of destination and conflict
// against real files (and that saying it changed nothing), what the rule list's third column says,
// and the condition summary of its tooltip.

#include "ui/RuleWords.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES
#include "miniz.h"

#include "engine/ActionPlan.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"
#include "support/TreeSnapshot.h"

namespace {

// The search resumes behind the inserted value, so a value that itself contains the gap is not
// replaced again. With "{root}\Out" and "C:\T", six characters at 0 are replaced and the search
// goes on at 4. The gap must not be empty, because an empty one is found at every position and the
// loop would never end.
std::wstring ReplaceAll(std::wstring text, const std::wstring& gap, const std::wstring& value) {
    for (size_t at = text.find(gap); at != std::wstring::npos; at = text.find(gap, at + value.size()))
        text.replace(at, gap.size(), value);
    return text;
}

// Writes a real archive whose entries each hold the single byte x, as only the entry names matter
// to the outcome lines. Returns true only if every step worked.
bool WriteArchive(const std::wstring& path, const std::vector<std::string>& names) {
    mz_zip_archive writer{};
    if (!mz_zip_writer_init_file(&writer, test::Utf8(path).c_str(), 0))
        return false;
    bool ok = true;
    // Once an entry fails, the && skips the remaining ones. The last two arguments are the data
    // size and the compression level.
    for (const std::string& name : names)
        ok = ok && mz_zip_writer_add_mem(&writer, name.c_str(), "x", 1, 6);
    // Finalizing writes the central directory, without which the file could not be opened as an
    // archive.
    ok = ok && mz_zip_writer_finalize_archive(&writer);
    // The end call stands first so that it runs even when ok is already false; the other way
    // round, && would skip it and leave the file open.
    return mz_zip_writer_end(&writer) && ok;
}

// "{stamp}" in expected stands for the local time as the timestamp policy writes it.
bool MatchesWithStamp(const std::wstring& text, const std::wstring& expected) {
    const size_t gap = expected.find(L"{stamp}");
    // Without a stamp the texts must be equal, so this function can serve every row of the table.
    // Only the first {stamp} is treated as a gap.
    if (gap == std::wstring::npos)
        return text == expected;
    const std::wstring prefix = expected.substr(0, gap);
    // 7 is the length of "{stamp}".
    const std::wstring suffix = expected.substr(gap + 7);
    // The stamp is 15 characters: eight digits, an underscore and six digits. The total length is
    // tested first, which guarantees that the prefix and suffix fit into the text without
    // overlapping and that the subtraction cannot wrap below zero.
    if (text.size() != prefix.size() + 15 + suffix.size() || text.compare(0, prefix.size(), prefix) != 0 ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::wstring stamp = text.substr(prefix.size(), 15);
    // Checks the form and not the time, because the clock moves on between planning and comparing.
    // In 'a_20240131_235959.txt' the character at index 8 of the stamp is the underscore and the
    // others are digits.
    for (size_t i = 0; i < stamp.size(); ++i)
        if (i == 8 ? stamp[i] != L'_' : !iswdigit(stamp[i]))
            return false;
    return true;
}

// Fields not set here keep the defaults of Rule. Permanent deletion has no parameter, so cases
// that need it set skipRecycleBin themselves.
Rule ActionRule(ActionType type, const std::wstring& target, ConflictPolicy policy, bool create = false) {
    Rule rule;
    rule.active = true;
    rule.name = L"r";
    rule.actionType = type;
    rule.actionTarget = target;
    rule.conflictPolicy = policy;
    rule.createDestination = create;
    return rule;
}

// op1 and op2 are plain numbers because their meaning changes with the kind: for an Extension row
// op1 1 negates the test, for a Date row it picks the modified date, and for a Contains row op2 1
// means bytes instead of text.
RuleCondition Condition(ConditionKind kind, int op1, int op2, const std::wstring& value,
                        SizeUnit size = SizeUnit::Bytes, TimeUnit time = TimeUnit::Days) {
    RuleCondition condition;
    condition.kind = kind;
    condition.op1 = op1;
    condition.op2 = op2;
    condition.sizeUnit = size;
    condition.timeUnit = time;
    condition.value = value;
    return condition;
}

}  // namespace

// Each line against a fresh tree: Inbox\a.txt is the file, Out an existing folder. {root} stands
// for the tree's root. Working a line out must leave the tree exactly as it was.
TEST(OutcomeText, SaysWhatTheActionWouldDoAgainstWhatExistsNow) {
    using Setup = std::function<void(test::TempFolder&)>;
    const Setup none = [](test::TempFolder&) {};
    // The names are captured by value, since the returned setup runs long after this call and its
    // argument are gone.
    auto existing = [](std::vector<std::wstring> files) {
        return Setup([files](test::TempFolder& t) {
            for (const std::wstring& file : files)
                test::WriteBytes(t.Path(file), "old");
        });
    };
    // The archive is always Out\logs.zip, which the zip cases that use this setup name as their
    // target.
    auto archive = [](std::vector<std::string> names) {
        return Setup([names](test::TempFolder& t) { WriteArchive(t.Path(L"Out\\logs.zip"), names); });
    };
    const Setup readOnly = [](test::TempFolder& t) {
        SetFileAttributesW(t.Path(L"Inbox\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    };
    using AT = ActionType;
    using CP = ConflictPolicy;
    struct Case {
        const char* name;
        Rule rule;
        Setup setup;
        // May hold {root}, which is filled in once the tree exists, and {stamp}, which is matched
        // by form.
        std::wstring expected;
    };
    const Case cases[] = {
        {"into an existing folder", ActionRule(AT::MoveOrRename, L"{root}\\Out", CP::Ignore), none,
         L"Move to {root}\\Out\\"},
        {"relative template folder, created",
         ActionRule(AT::MoveOrRename, L"..\\Sorted\\${EXTENSION}\\", CP::Ignore, true), none,
         L"Move to {root}\\Sorted\\txt\\ (creates the folder)"},
        {"missing folder, not created", ActionRule(AT::MoveOrRename, L"{root}\\Missing\\", CP::Ignore), none,
         L"Fails: Destination folder does not exist: {root}\\Missing\\"},
        {"rename in place", ActionRule(AT::MoveOrRename, L"${NAME}_old.${EXTENSION}", CP::Ignore), none,
         L"Rename to 'a_old.txt'"},
        {"move with a new name", ActionRule(AT::MoveOrRename, L"{root}\\Out\\b.txt", CP::Ignore), none,
         L"Move to {root}\\Out\\b.txt"},
        {"ignore: exists", ActionRule(AT::MoveOrRename, L"{root}\\Out", CP::Ignore),
         existing({L"Out\\a.txt"}), L"Skipped: {root}\\Out\\a.txt exists"},
        {"overwrite", ActionRule(AT::MoveOrRename, L"{root}\\Out", CP::Overwrite), existing({L"Out\\a.txt"}),
         L"Move to {root}\\Out\\a.txt, replacing the file there"},
        {"numeration", ActionRule(AT::MoveOrRename, L"{root}\\Out", CP::AppendNumeration),
         existing({L"Out\\a.txt", L"Out\\a (1).txt"}), L"Move to {root}\\Out\\ as 'a (2).txt'"},
        {"timestamp", ActionRule(AT::MoveOrRename, L"{root}\\Out", CP::AppendTimestamp),
         existing({L"Out\\a.txt"}), L"Move to {root}\\Out\\ as 'a_{stamp}.txt'"},
        {"random", ActionRule(AT::MoveOrRename, L"{root}\\Out", CP::AppendRandom), existing({L"Out\\a.txt"}),
         L"Move to {root}\\Out\\ as 'a_????.txt'"},
        {"its own folder, numeration", ActionRule(AT::MoveOrRename, L".", CP::AppendNumeration), none,
         L"Rename to 'a (1).txt'"},
        {"its own folder, ignore", ActionRule(AT::MoveOrRename, L".", CP::Ignore), none,
         L"Skipped: {root}\\Inbox\\a.txt exists"},
        {"trailing separator on a file", ActionRule(AT::MoveOrRename, L"{root}\\Out\\x\\", CP::Ignore),
         existing({L"Out\\x"}),
         L"Fails: Destination path must be an existing folder when it ends with a slash: {root}\\Out\\x\\"},
        {"zip: new archive", ActionRule(AT::MoveToZip, L"{root}\\Out\\logs.zip", CP::Ignore), none,
         L"Into {root}\\Out\\logs.zip as a.txt (new archive)"},
        {"zip: into a folder", ActionRule(AT::MoveToZip, L"{root}\\Out", CP::Ignore), none,
         L"Into {root}\\Out\\a.txt.zip as a.txt (new archive)"},
        {"zip: new archive, folder created",
         ActionRule(AT::MoveToZip, L"{root}\\New\\logs.zip", CP::Ignore, true), none,
         L"Into {root}\\New\\logs.zip as a.txt (new archive) (creates the folder)"},
        {"zip: ignore, entry exists in another case",
         ActionRule(AT::MoveToZip, L"{root}\\Out\\logs.zip", CP::Ignore), archive({"A.TXT"}),
         L"Skipped: {root}\\Out\\logs.zip already holds a.txt"},
        {"zip: numeration", ActionRule(AT::MoveToZip, L"{root}\\Out\\logs.zip", CP::AppendNumeration),
         archive({"a.txt", "a (1).txt"}), L"Into {root}\\Out\\logs.zip as a (2).txt"},
        {"zip: overwrite", ActionRule(AT::MoveToZip, L"{root}\\Out\\logs.zip", CP::Overwrite),
         archive({"a.txt"}), L"Into {root}\\Out\\logs.zip as a.txt, replacing the entry"},
        {"zip: random", ActionRule(AT::MoveToZip, L"{root}\\Out\\logs.zip", CP::AppendRandom),
         archive({"a.txt"}), L"Into {root}\\Out\\logs.zip as a_????.txt"},
        {"zip: not an archive", ActionRule(AT::MoveToZip, L"{root}\\Out\\logs.zip", CP::Ignore),
         existing({L"Out\\logs.zip"}), L"Fails: Failed to open existing zip archive."},
        {"zip: read-only file", ActionRule(AT::MoveToZip, L"{root}\\Out\\logs.zip", CP::Ignore), readOnly,
         L"Fails: Read-only file is not moved into the zip archive: {root}\\Inbox\\a.txt"},
        {"to the Recycle Bin", ActionRule(AT::Delete, L"", CP::Ignore), none, L"To the Recycle Bin"},
        {"permanently",
         [] {
             // A lambda called on the spot, because ActionRule cannot set skipRecycleBin and the
             // table needs a finished rule.
             Rule rule = ActionRule(AT::Delete, L"", CP::Ignore);
             rule.skipRecycleBin = true;
             return rule;
         }(),
         none, L"Delete permanently"},
    };
    for (const Case& c : cases) {
        test::TempFolder tree;
        test::WriteBytes(tree.Path(L"Inbox\\a.txt"), "content");
        test::MakeFolder(tree.Path(L"Out"));
        // Runs after Inbox\a.txt and Out exist, since a setup may change the attributes of the one
        // or write into the other.
        c.setup(tree);
        // The table is const and its targets hold {root}, so a copy is filled in for this tree.
        Rule rule = c.rule;
        rule.actionTarget = ReplaceAll(rule.actionTarget, L"{root}", tree.root);
        // Taken after the setup and before the planning, so any difference found later comes from
        // working out the line.
        const std::vector<test::EntryState> before = test::SnapshotTree(tree.root);

        // A context remembers the names earlier files were bound for, so each case needs its own
        // to start with nothing taken.
        PlanContext context;
        const std::wstring source = tree.Path(L"Inbox\\a.txt");
        const std::wstring text = DescribeOutcome(PlanRuleAction(rule, source, context), source);

        const std::wstring expected = ReplaceAll(c.expected, L"{root}", tree.root);
        EXPECT_TRUE(MatchesWithStamp(text, expected))
            << c.name << "\n  got:      " << test::Utf8(text) << "\n  expected: " << test::Utf8(expected);
        EXPECT_EQ(test::DescribeTreeChanges(before, test::SnapshotTree(tree.root)), L"") << c.name;
        // Windows does not delete a read-only file with an ordinary delete call, so the attribute
        // set by the readOnly case is cleared before the tree is given up. This has to follow the
        // comparison, because it changes the tree itself.
        SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// A scan acts on files one after another: the second file bound for a name finds it taken.
TEST(OutcomeText, FilesOfOnePreviewBoundForOneNameAreToldApart) {
    // Two files are called a.txt and two b.log, each pair in different folders, so each pair
    // collides once it is bound for one destination. Out starts empty: every clash comes from the
    // preview itself and not from the disk.
    test::TempFolder tree;
    test::WriteBytes(tree.Path(L"Inbox\\a.txt"), "1");
    test::WriteBytes(tree.Path(L"Inbox\\sub\\a.txt"), "2");
    test::WriteBytes(tree.Path(L"Inbox\\logs\\b.log"), "3");
    test::WriteBytes(tree.Path(L"Inbox\\b.log"), "4");
    test::MakeFolder(tree.Path(L"Out"));
    struct Case {
        ConflictPolicy policy;
        ActionType type;
        std::wstring target;
        std::wstring first, second, third, fourth;
    };
    // The first file of a pair gets the plain name and the second meets the conflict policy. For
    // the zip, only the first of the four lines says "new archive"; after that the planned archive
    // counts as present, though nothing has been written.
    const Case cases[] = {
        {ConflictPolicy::AppendNumeration, ActionType::MoveOrRename, tree.Path(L"Out"),
         L"Move to {root}\\Out\\", L"Move to {root}\\Out\\ as 'a (1).txt'", L"Move to {root}\\Out\\",
         L"Move to {root}\\Out\\ as 'b (1).log'"},
        {ConflictPolicy::Ignore, ActionType::MoveOrRename, tree.Path(L"Out"), L"Move to {root}\\Out\\",
         L"Skipped: {root}\\Out\\a.txt exists", L"Move to {root}\\Out\\",
         L"Skipped: {root}\\Out\\b.log exists"},
        {ConflictPolicy::AppendNumeration, ActionType::MoveToZip, tree.Path(L"Out\\all.zip"),
         L"Into {root}\\Out\\all.zip as a.txt (new archive)", L"Into {root}\\Out\\all.zip as a (1).txt",
         L"Into {root}\\Out\\all.zip as b.log", L"Into {root}\\Out\\all.zip as b (1).log"},
    };
    for (const Case& c : cases) {
        Rule rule = ActionRule(c.type, c.target, c.policy);
        // Shared by the four files of a case, which is what lets a later file see the names taken
        // before it. With a context per file, all of them would be told the name is free.
        PlanContext context;
        std::vector<std::wstring> texts;
        // The order decides who keeps the name: Inbox\logs\b.log comes before Inbox\b.log, so it
        // is the file in the upper folder that becomes 'b (1).log'.
        for (const wchar_t* file :
             {L"Inbox\\a.txt", L"Inbox\\sub\\a.txt", L"Inbox\\logs\\b.log", L"Inbox\\b.log"})
            texts.push_back(DescribeOutcome(PlanRuleAction(rule, tree.Path(file), context), tree.Path(file)));
        const std::vector<std::wstring> expected = {
            ReplaceAll(c.first, L"{root}", tree.root), ReplaceAll(c.second, L"{root}", tree.root),
            ReplaceAll(c.third, L"{root}", tree.root), ReplaceAll(c.fourth, L"{root}", tree.root)};
        EXPECT_EQ(texts, expected) << int(c.policy) << " " << int(c.type);
    }
    // The zip case planned four entries, yet the archive must not exist, as planning writes
    // nothing.
    EXPECT_FALSE(test::Exists(tree.Path(L"Out\\all.zip")));
}

TEST(RuleWords, TheThirdColumnSaysWhatTheRuleDoes) {
    struct Case {
        Rule rule;
        const wchar_t* text;
    };
    Rule permanent = ActionRule(ActionType::Delete, L"", ConflictPolicy::Ignore);
    permanent.skipRecycleBin = true;
    // The target is shown as written: templates stay unfilled, relative paths stay relative and
    // slashes are not changed. A target without any separator is a new name, so it reads "Rename
    // to", while one with a separator of either kind reads "Move to". A blank target gets its own
    // words instead of an empty end.
    const Case cases[] = {
        {ActionRule(ActionType::MoveOrRename, L"Documents\\Invoices\\", ConflictPolicy::Ignore),
         L"Move to Documents\\Invoices\\"},
        {ActionRule(ActionType::MoveOrRename, L"D:/Sorted/${EXTENSION}", ConflictPolicy::Ignore),
         L"Move to D:/Sorted/${EXTENSION}"},
        {ActionRule(ActionType::MoveOrRename, L"${NAME}_old.${EXTENSION}", ConflictPolicy::Ignore),
         L"Rename to ${NAME}_old.${EXTENSION}"},
        {ActionRule(ActionType::MoveOrRename, L"  ", ConflictPolicy::Ignore), L"Move (no destination)"},
        {ActionRule(ActionType::MoveToZip, L"Archive\\logs.zip", ConflictPolicy::Ignore),
         L"Into Archive\\logs.zip"},
        {ActionRule(ActionType::Delete, L"", ConflictPolicy::Ignore), L"To the Recycle Bin"},
        {permanent, L"Delete permanently"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeRuleAction(c.rule), c.text);
}

TEST(RuleWords, TheTooltipSumsUpTheConditions) {
    using K = ConditionKind;
    struct Case {
        std::vector<RuleCondition> conditions;
        TriggerMode trigger;
        const wchar_t* text;
    };
    // Extension lists are split at commas, trimmed and freed of empty entries, so "png, jpg,,webp"
    // counts as three and reads "is one of", while a single one reads "is". An empty size reads as
    // 0, an empty date as "(no date)". "Any of:" appears only with more than one condition, since
    // with one the trigger mode makes no difference.
    const Case cases[] = {
        {{}, TriggerMode::All, L"Every file"},
        {{Condition(K::Extension, 0, 0, L"pdf"), Condition(K::Name, 0, 0, L"*invoice*")},
         TriggerMode::All,
         L"Extension is pdf; Name matches *invoice*"},
        {{Condition(K::Extension, 0, 0, L"png, jpg,,webp")},
         TriggerMode::All,
         L"Extension is one of png, jpg, webp"},
        {{Condition(K::Extension, 1, 0, L"exe")}, TriggerMode::All, L"Extension is not exe"},
        {{Condition(K::Extension, 1, 0, L"exe,msi")}, TriggerMode::All, L"Extension is none of exe, msi"},
        {{Condition(K::Name, 1, 0, L"IMG_\\d+")},
         TriggerMode::All,
         L"Name matches the regular expression IMG_\\d+"},
        {{Condition(K::Date, 0, 0, L"2024-01-31")}, TriggerMode::All, L"Created before 2024-01-31"},
        {{Condition(K::Date, 1, 1, L"")}, TriggerMode::All, L"Modified after (no date)"},
        {{Condition(K::Date, 1, 2, L"30")}, TriggerMode::All, L"Modified more than 30 days ago"},
        {{Condition(K::Date, 0, 3, L"2", SizeUnit::Bytes, TimeUnit::Hours)},
         TriggerMode::All,
         L"Created less than 2 hours ago"},
        {{Condition(K::Size, 0, 0, L"1.5", SizeUnit::MB)}, TriggerMode::All, L"Size larger than 1.5 MB"},
        {{Condition(K::Size, 1, 0, L"", SizeUnit::KB)}, TriggerMode::All, L"Size smaller than 0 KB"},
        {{Condition(K::Contains, 0, 0, L"PK")},
         TriggerMode::All,
         L"Contains the text \"PK\" at the beginning"},
        {{Condition(K::Contains, 2, 1, L"50 4B")}, TriggerMode::All, L"Contains the bytes 50 4B anywhere"},
        {{Condition(K::Extension, 0, 0, L"pdf"), Condition(K::Size, 0, 0, L"10", SizeUnit::KB)},
         TriggerMode::Any,
         L"Any of: Extension is pdf; Size larger than 10 KB"},
        {{Condition(K::Extension, 0, 0, L"pdf")}, TriggerMode::Any, L"Extension is pdf"},
    };
    for (const Case& c : cases) {
        Rule rule;
        rule.conditions = c.conditions;
        rule.triggerMode = c.trigger;
        EXPECT_EQ(SummarizeConditions(rule), c.text);
        // Without exclusions the tooltip is the summary alone, with no trailing line break.
        EXPECT_EQ(RuleTooltipText(rule), c.text) << "no exclusions, no second line";
    }
    Rule rule;
    rule.conditions = {Condition(K::Extension, 0, 0, L"pdf")};
    // Two of the three exclusions are set; the second line must list just these and leave out the
    // hidden files.
    rule.excludeReadOnly = rule.excludeSystem = true;
    EXPECT_EQ(RuleTooltipText(rule), L"Extension is pdf\nExclude files: Read only, System");
}

TEST(RuleWords, GapsAreFilledOnceAndUnknownGapsStay) {
    // The gap names of a text, not of the values put in: a path holding braces stays as it is.
    EXPECT_EQ(TranslateWith(L"preview.outcome.move_as", {{L"folder", L"D:\\{name}\\"}, {L"name", L"a.txt"}}),
              L"Move to D:\\{name}\\ as 'a.txt'");
    // A gap with no value stays visible in the text instead of vanishing, so a forgotten value is
    // easy to notice.
    EXPECT_EQ(TranslateWith(L"preview.outcome.move_as", {{L"name", L"a.txt"}}),
              L"Move to {folder} as 'a.txt'");
}

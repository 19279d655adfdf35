// The rule editor's OK checks as plain functions: the path helpers, and the one error list with its
// order, row numbers and marks, on a real model and real folders.

#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>

#include "core/RuleModel.h"
#include "support/TestFiles.h"
#include "ui/RuleValidation.h"

namespace {

// A component is reserved when the part before its first dot, less trailing spaces, is a device
// name in any letter case. So "Aux.tar.gz" and "prn. . " match, while "console" does not: merely
// beginning with CON is not enough.
TEST(RuleValidationPaths, ReservedDeviceNames) {
    struct Case {
        const wchar_t* component;
        bool reserved;
    };
    // COM1 and lpt9 mark the ends of the port range. The number is a single plain digit, so com0,
    // lpt10, a bare com and COM with a superscript one are ordinary names. In ".con" nothing
    // stands before the first dot, so no device name is found.
    const Case cases[] = {
        {L"CON", true},     {L"con", true},         {L"nul.txt", true},   {L"Aux.tar.gz", true},
        {L"prn. . ", true}, {L"COM1", true},        {L"lpt9", true},      {L"conin$", true},
        {L"CONOUT$", true}, {L"com0", false},       {L"console", false},  {L"lpt10", false},
        {L"com", false},    {L"x", false},          {L"", false},         {L"nul_", false},
        {L"COM¹", false},   {L".con", false},
    };
    // The rows share one source line, so the component is streamed to tell which of them failed.
    for (const Case& c : cases)
        EXPECT_EQ(IsReservedDeviceName(c.component), c.reserved) << c.component;
}

// One reserved component is enough to mark the whole path, at whatever depth it stands and with
// either kind of slash around it.
TEST(RuleValidationPaths, ReservedNameAnywhereInThePath) {
    struct Case {
        const wchar_t* path;
        bool reserved;
    };
    // The first two components of a network path are the server and the share, not files or
    // folders, so con in \\server\con\x and both names in //con/aux pass, while nul after the
    // share is caught. A drive prefix does not hide what follows it: AUX is found in
    // D:relative\AUX. Outer spaces are ignored, and an empty component from a doubled or trailing
    // separator is not a name.
    const Case cases[] = {
        {L"C:\\x\\CON\\y", true},       {L"C:\\Data\\con\\x", true},   {L"C:\\Data\\console", false},
        {L"C:\\Data\\com0", false},     {L"\\\\server\\con\\x", false}, {L"\\\\server\\share\\nul", true},
        {L"//con/aux", false},          {L"nul.txt", true},            {L"sub/LPT3.log", true},
        {L"  C:\\a\\prn  ", true},      {L"C:", false},                {L"", false},
        {L"C:\\a\\\\b\\", false},       {L"D:relative\\AUX", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasReservedDeviceName(c.path), c.reserved) << c.path;
}

TEST(RuleValidationPaths, PathFormat) {
    struct Case {
        const wchar_t* path;
        bool valid;
    };
    // A colon is valid only as the second character, after a drive letter: "1:\x" fails for its
    // digit, ":x" because nothing stands before the colon, and "C:\a:b" for its second colon.
    // Blank text is invalid, yet spaces around a real path are tolerated. The characters $, { and
    // } are legal, so a template passes before its gaps are filled.
    const Case cases[] = {
        {L"C:\\Data\\x", true}, {L"relative\\x.zip", true}, {L"\\\\server\\share\\x", true},
        {L"a|b", false},        {L"C:\\a:b", false},        {L":x", false},
        {L"1:\\x", false},      {L"C:\\a*", false},         {L"a?b", false},
        {L"a<b", false},        {L"a>b", false},            {L"a\"b", false},
        {L"", false},           {L"   ", false},            {L" D:\\Archive\\ ", true},
        {L"${NAME}_suffix.${EXTENSION}", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidPathFormat(c.path), c.valid) << c.path;
}

// The same text is used as the folder entry, as folderPath of the seeded rules, as the key into
// store.rules and as the target of Check. If one of them differed, the uniqueness cases would no
// longer meet the seeded rules.
constexpr wchar_t kFolder[] = L"C:\\Data";

// The name check compares against the process-wide rule store, so the fixture seeds that store
// before a test and empties it afterwards. Tests start from a valid input and change one thing,
// which ties a reported error to that change.
class RuleValidation : public ::testing::Test {
protected:
    void SetUp() override {
        // The lock covers the seeding only and is released when SetUp returns, so the test body
        // runs without holding the model lock.
        std::lock_guard<std::mutex> lock(ModelLock());
        RuleStore& store = GetRuleStore();
        // Assigning a new store first drops whatever an earlier test in the same process left
        // behind.
        store = RuleStore{};
        store.folders.push_back(FolderEntry{kFolder, true, false});
        Rule photos;
        photos.folderPath = kFolder;
        photos.name = L"Photos";
        Rule unnamed;
        unnamed.folderPath = kFolder;
        unnamed.description = L"Described only";
        // The order matters: NameChecks passes 0 for Photos and 1 for the unnamed rule as
        // editIndex.
        store.rules[kFolder] = {photos, unnamed};
    }
    // Leaves an empty store, so tests outside this fixture do not find the two seeded rules.
    void TearDown() override {
        std::lock_guard<std::mutex> lock(ModelLock());
        GetRuleStore() = RuleStore{};
    }

    // A valid Delete rule to start every case from.
    static RuleEditorInput Valid() {
        // Delete needs no destination, the name clashes with neither seeded rule and the single
        // condition is acceptable, so this input on its own yields no error.
        RuleEditorInput input;
        input.name = L"New rule";
        input.actionType = ActionType::Delete;
        // This is row 1 of the editor; a condition pushed after it becomes row 2, which the row
        // number tests count on. The two numbers are op1 and op2, whose meaning depends on the
        // condition kind.
        input.conditions.push_back(RuleCondition{ConditionKind::Name, 0, 0, SizeUnit::MB, TimeUnit::Days, L"*.*"});
        return input;
    }
    // Passes the destination on untouched, spaces included, because trimming is part of what the
    // checks are tested for.
    static RuleEditorInput Move(const std::wstring& destination, bool create = false) {
        RuleEditorInput input = Valid();
        input.actionType = ActionType::MoveOrRename;
        input.destination = destination;
        input.createDestination = create;
        return input;
    }
    static RuleEditorInput Zip(const std::wstring& destination, bool create = false) {
        RuleEditorInput input = Move(destination, create);
        // Only the action type differs from Move, so the same destination can be compared under
        // both sets of rules.
        input.actionType = ActionType::MoveToZip;
        return input;
    }
    // Checks against kFolder. With isEdit the rule is also said to come from kFolder, so editIndex
    // points into the list being compared; a new rule has no origin folder and uses -1.
    static RuleValidationResult Check(const RuleEditorInput& input, bool isEdit = false, int editIndex = -1) {
        return ValidateRuleInput(input, RuleEditTarget{kFolder, isEdit, editIndex, isEdit ? kFolder : L""});
    }
};

// Names are compared after trimming and without regard to case, so "  PHOTOS " clashes with
// Photos.
TEST_F(RuleValidation, NameChecks) {
    struct Case {
        const wchar_t* name;
        bool isEdit;
        int editIndex;
        const wchar_t* errors;
    };
    // These two strings sit on either side of the limit: 50 characters pass and 51 fail. They are
    // named variables because the table keeps only their c_str() pointers, which must stay valid
    // until the loop ends.
    const std::wstring fifty(50, L'n');
    const std::wstring fiftyOne(51, L'n');
    const Case cases[] = {
        {L"", false, -1, L"- Name cannot be empty.\n"},
        {L"   \t ", false, -1, L"- Name cannot be empty.\n"},
        {fiftyOne.c_str(), false, -1, L"- Name cannot be longer than 50 characters.\n"},
        {fifty.c_str(), false, -1, L""},
        {L"photos", false, -1, L"- Rule name must be unique within the selected folder.\n"},
        {L"  PHOTOS ", false, -1, L"- Rule name must be unique within the selected folder.\n"},
        // Editing Photos itself and keeping its name is no clash; editing the other rule is.
        {L"Photos", true, 0, L""},
        {L"Photos", true, 1, L"- Rule name must be unique within the selected folder.\n"},
        // A rule without a name is shown (and compared) by its description.
        {L"described ONLY", false, -1, L"- Rule name must be unique within the selected folder.\n"},
        {L"Photos 2", false, -1, L""},
    };
    for (const Case& c : cases) {
        RuleEditorInput input = Valid();
        input.name = c.name;
        const RuleValidationResult result = Check(input, c.isEdit, c.editIndex);
        EXPECT_EQ(result.errors, c.errors) << c.name;
        // The name is the only thing wrong in these cases, so its mark must be set exactly when an
        // error text is expected, and the destination must stay unmarked.
        EXPECT_EQ(result.nameInvalid, !std::wstring(c.errors).empty()) << c.name;
        EXPECT_FALSE(result.targetInvalid);
    }
}

// The index of an edited rule belongs to the folder it came from. Index 0 with the name Photos is
// accepted in NameChecks, but here it means the first rule of another folder, so Photos in kFolder
// still counts as a clash.
TEST_F(RuleValidation, EditedRuleMovedToAnotherFolderSkipsNothing) {
    RuleEditorInput input = Valid();
    input.name = L"Photos";
    // Calls the validator directly because Check gives kFolder as the origin of an edited rule.
    const RuleValidationResult result =
        ValidateRuleInput(input, RuleEditTarget{kFolder, true, 0, L"C:\\Elsewhere"});
    EXPECT_EQ(result.errors, L"- Rule name must be unique within the selected folder.\n");
}

// Runs against a real temporary folder holding the folder Archive and the file file.txt. NoSuch
// must stay absent throughout: later rows still expect it to be missing after earlier ones were
// accepted with the create option, so validating may not create it.
TEST_F(RuleValidation, DestinationChecksOnRealFolders) {
    test::TempFolder temp;
    const std::wstring root = temp.Path();
    ASSERT_TRUE(test::MakeFolder(temp.Path(L"Archive")));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"file.txt"), "x"));

    // The folder and zip texts differ so that the message names the field the user sees; an input
    // must get the wording of its own action type.
    const std::wstring folderEmpty = L"- Move to folder path cannot be empty.\n";
    const std::wstring zipEmpty = L"- Move to zip path cannot be empty.\n";
    const std::wstring folderFormat = L"- Move to folder path format is invalid.\n";
    const std::wstring zipFormat = L"- Move to zip path format is invalid.\n";
    const std::wstring folderReserved =
        L"- Move to folder path contains a Windows reserved device name (for example CON, PRN, AUX, NUL, "
        L"COM1-LPT9).\n";
    const std::wstring zipReserved =
        L"- Move to zip path contains a Windows reserved device name (for example CON, PRN, AUX, NUL, "
        L"COM1-LPT9).\n";
    const std::wstring folderMissing = L"- Move to folder path does not exist (or check 'Create if doesn't exist').\n";
    const std::wstring zipMissing = L"- Move to zip path does not exist (or check 'Create if doesn't exist').\n";
    // This text is shared: a zip destination that names a file as a folder gets the same wording
    // as a move.
    const std::wstring notDir = L"- Move to folder path must point to an existing folder.\n";

    struct Case {
        RuleEditorInput input;
        std::wstring errors;
        std::wstring committed;  // the destination taken when valid
    };
    // Here the field shows its cue text and the flag says so. The next row but one after the blank
    // ones passes the same text without the flag, and a move treats both as empty.
    RuleEditorInput placeholderShown = Move(kDestinationPlaceholder);
    placeholderShown.placeholderShown = true;
    // For a move without a trailing separator the last part may be a new file name, so
    // NoSuch\new.txt passes without its folder existing. Zip is stricter and needs the folder part
    // of NoSuch\a.zip to exist or to be creatable. Accepted destinations lose their outer spaces
    // but keep a trailing separator, which marks them as folders.
    const Case cases[] = {
        {Move(L""), folderEmpty, L""},
        {Move(L"   "), folderEmpty, L""},
        {placeholderShown, folderEmpty, L""},
        {Move(kDestinationPlaceholder), folderEmpty, L"" /* typed by hand: still counted as empty */},
        {Zip(L""), zipEmpty, L""},
        // For Zip the cue text is an ordinary (relative) name.
        {Zip(kDestinationPlaceholder), L"", kDestinationPlaceholder},
        {Move(L"a|b"), folderFormat, L""},
        {Move(L"C:\\a:b"), folderFormat, L""},
        {Move(L":x"), folderFormat, L""},
        {Zip(L"C:\\x?.zip"), zipFormat, L""},
        {Move(L"C:\\x\\CON\\y"), folderReserved, L""},
        {Zip(L"nul.txt"), zipReserved, L""},
        {Move(L"C:\\Data\\console"), L"", L"C:\\Data\\console"},
        {Move(L"\\\\server\\con\\x"), L"", L"\\\\server\\con\\x"},
        // Relative destinations are resolved per file later: no file-system check now.
        {Move(L"sorted\\"), L"", L"sorted\\"},
        {Zip(L"archive.zip"), L"", L"archive.zip"},
        {Move(L"  ${NAME}\\done.${EXTENSION} "), L"", L"${NAME}\\done.${EXTENSION}"},
        // Absolute destinations.
        {Move(root + L"\\Archive\\"), L"", root + L"\\Archive\\"},
        {Move(root + L"\\Archive"), L"", root + L"\\Archive"},
        {Move(root + L"\\NoSuch\\"), folderMissing, L""},
        {Move(root + L"\\NoSuch\\", true), L"", root + L"\\NoSuch\\"},
        {Move(root + L"\\NoSuch\\new.txt"), L"", root + L"\\NoSuch\\new.txt"},
        {Move(root + L"\\file.txt"), L"", root + L"\\file.txt"},
        // An existing file named as a folder (a trailing separator). Before, its attributes could not
        // be read that way, so it was reported missing, and with "Create if doesn't exist" it was
        // accepted although no folder can ever be made there.
        {Move(root + L"\\file.txt\\"), notDir, L""},
        {Move(root + L"\\file.txt\\", true), notDir, L""},
        {Move(root + L"\\file.txt/", true), notDir, L""},
        {Move(root + L"\\file.txt\\\\"), notDir, L""},
        {Zip(root + L"\\file.txt\\"), notDir, L""},
        {Zip(root + L"\\file.txt\\", true), notDir, L""},
        {Zip(root + L"\\NoSuch\\"), zipMissing, L""},
        {Zip(root + L"\\NoSuch\\a.zip"), zipMissing, L""},
        {Zip(root + L"\\NoSuch\\a.zip", true), L"", root + L"\\NoSuch\\a.zip"},
        {Zip(root + L"\\Archive\\a.zip"), L"", root + L"\\Archive\\a.zip"},
        // The zip's folder part is a file: no create option can help.
        {Zip(root + L"\\file.txt\\a.zip", true), zipMissing, L""},
        {Zip(root + L"\\Archive\\"), L"", root + L"\\Archive\\"},
        {Move(root + L"\\file.txt\\x"), L"", root + L"\\file.txt\\x"},
    };
    for (const Case& c : cases) {
        const RuleValidationResult result = Check(c.input);
        EXPECT_EQ(result.errors, c.errors) << c.input.destination;
        EXPECT_EQ(result.targetInvalid, !c.errors.empty()) << c.input.destination;
        EXPECT_FALSE(result.nameInvalid);
        // The destination is compared only for accepted input, since a rejected one has no value
        // to commit.
        if (c.errors.empty()) {
            EXPECT_EQ(result.destination, c.committed) << c.input.destination;
        }
    }
    // Delete has no destination at all.
    RuleEditorInput deletion = Move(L"a|b");
    // The text a|b gives a format error for a move, so an empty error list shows that Delete
    // ignores whatever is left in the destination field.
    deletion.actionType = ActionType::Delete;
    EXPECT_EQ(Check(deletion).errors, L"");
}

TEST_F(RuleValidation, ContainsAndExtensionRowsWithRowNumbers) {
    // These helpers put the mode where the kind expects it: Contains and Date carry it in op2, a
    // Name row carries its match type in op1. The units are fillers except for the date count,
    // where the unit belongs to the value.
    auto contains = [](ContainsMode mode, const std::wstring& value) {
        return RuleCondition{ConditionKind::Contains, 0, int32_t(mode), SizeUnit::Bytes, TimeUnit::Seconds, value};
    };
    auto extension = [](const std::wstring& value) {
        return RuleCondition{ConditionKind::Extension, 0, 0, SizeUnit::Bytes, TimeUnit::Seconds, value};
    };
    auto nameRegex = [](const std::wstring& value) {
        return RuleCondition{ConditionKind::Name, int32_t(NameMatch::Regex), 0, SizeUnit::Bytes, TimeUnit::Seconds,
                             value};
    };
    auto dateCount = [](const std::wstring& value) {
        return RuleCondition{ConditionKind::Date, 1, int32_t(DateComparison::OlderThan), SizeUnit::Bytes,
                             TimeUnit::Days, value};
    };
    struct Case {
        RuleCondition condition;
        // Holds the bare message; the loop adds the leading dash and the row suffix.
        const wchar_t* message;  // for the condition in row 2; null when accepted
    };
    // The hex characters are checked before the length: "4A 4B" has five characters but is
    // reported for its space, while "4a4" has only valid digits and is reported as odd. Extensions
    // may have outer spaces and a leading dot, but an empty entry or an inner dot is rejected. A
    // date count may be empty yet not partly numeric, and a Date row holding a calendar date is
    // not held to digits.
    const Case cases[] = {
        {contains(ContainsMode::Text, L""), L"Contains (text) value cannot be empty"},
        {contains(ContainsMode::Text, L"  "), L"Contains (text) value cannot be empty"},
        {contains(ContainsMode::Text, L" a b "), nullptr},
        {contains(ContainsMode::Text, L"zz"), nullptr},
        {contains(ContainsMode::Hex, L""), L"Contains (hex sequence) value cannot be empty"},
        {contains(ContainsMode::Hex, L"4A 4B"), L"Contains (hex sequence) must use only 0-9 and A-F characters"},
        {contains(ContainsMode::Hex, L"0x4A"), L"Contains (hex sequence) must use only 0-9 and A-F characters"},
        {contains(ContainsMode::Hex, L"4a4"), L"Contains (hex sequence) must have an even number of characters"},
        {contains(ContainsMode::Hex, L"ff"), nullptr},
        {contains(ContainsMode::Hex, L"DEADbeef"), nullptr},
        {extension(L"png,jpg,webp"), nullptr},
        {extension(L" .PNG , jpg"), nullptr},
        {extension(L""), L"Extension list must be a comma-separated list of valid extensions (for example: "
                         L"png,jpg,webp)."},
        {extension(L"png,,jpg"), L"Extension list must be a comma-separated list of valid extensions (for "
                                 L"example: png,jpg,webp)."},
        {extension(L"tar.gz"), L"Extension list must be a comma-separated list of valid extensions (for "
                               L"example: png,jpg,webp)."},
        // Other kinds are never checked: an emptied number field commits as it is.
        {RuleCondition{ConditionKind::Size, 0, 0, SizeUnit::KB, TimeUnit::Seconds, L""}, nullptr},
        {RuleCondition{ConditionKind::Date, 1, 2, SizeUnit::Bytes, TimeUnit::Days, L""}, nullptr},
        {RuleCondition{ConditionKind::Name, 1, 0, SizeUnit::Bytes, TimeUnit::Seconds, L""}, nullptr},
        // Before, a regular expression that does not compile was saved, and a rule that can never act
        // was kept without a word. A wildcard pattern is not a regular expression.
        {nameRegex(L"(["), L"Name pattern is not a valid regular expression"},
        {nameRegex(L"a{2,1}"), L"Name pattern is not a valid regular expression"},
        {nameRegex(L"photo_[0-9]+[.]jpg"), nullptr},
        {nameRegex(L"(a+)+$"), nullptr},
        {RuleCondition{ConditionKind::Name, 0, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"(["}, nullptr},
        // Before, a loaded count that was not all digits was shown as 1 and saved so, silently.
        {dateCount(L"12abc"), L"Date (older than / newer than) value must be a whole number"},
        {dateCount(L"-5"), L"Date (older than / newer than) value must be a whole number"},
        {dateCount(L" 12"), L"Date (older than / newer than) value must be a whole number"},
        {dateCount(L"1.5"), L"Date (older than / newer than) value must be a whole number"},
        {dateCount(L"30"), nullptr},
        {RuleCondition{ConditionKind::Date, 0, 1, SizeUnit::Bytes, TimeUnit::Seconds, L"2024-05-06"}, nullptr},
        // A Size row is read as a decimal number by the matcher: a loaded 1.5 stays as it is.
        {RuleCondition{ConditionKind::Size, 0, 0, SizeUnit::MB, TimeUnit::Seconds, L"1.5"}, nullptr},
    };
    for (const Case& c : cases) {
        RuleEditorInput input = Valid();
        // Valid already holds an accepted row, so the tested condition lands in row 2. This proves
        // that the number is the position in the editor, counted from 1, and not the count of
        // errors.
        input.conditions.push_back(c.condition);
        const RuleValidationResult result = Check(input);
        const std::wstring expected = c.message ? std::wstring(L"- ") + c.message + L" (row 2).\n" : L"";
        EXPECT_EQ(result.errors, expected) << c.condition.value;
        // There is one mark per condition in row order, and the accepted first row must stay
        // unmarked.
        EXPECT_EQ(result.rowInvalid, (std::vector<bool>{false, c.message != nullptr})) << c.condition.value;
    }
}

// All problems are reported in one pass instead of stopping at the first, so the user can mend
// them together.
TEST_F(RuleValidation, EveryProblemInOneListInStepOrder) {
    RuleEditorInput input = Move(L"a|b");
    input.name = L" ";
    // Assigning the list replaces the row from Valid, so these are rows 1 to 5. Row 2 is the only
    // good one. Row 3 is in hex mode, where "abc" has valid digits but an odd length, and row 4 is
    // a count, which "x" is not.
    input.conditions = {
        RuleCondition{ConditionKind::Extension, 0, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"bad ext"},
        RuleCondition{ConditionKind::Name, 0, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"*.txt"},
        RuleCondition{ConditionKind::Contains, 2, 1, SizeUnit::Bytes, TimeUnit::Seconds, L"abc"},
        RuleCondition{ConditionKind::Date, 0, 3, SizeUnit::Bytes, TimeUnit::Hours, L"x"},
        RuleCondition{ConditionKind::Name, 1, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"(["},
    };
    const RuleValidationResult result = Check(input);
    // Contains rows come before Extension rows, whatever their row numbers; then the name patterns
    // and the date counts.
    EXPECT_EQ(result.errors,
              L"- Name cannot be empty.\n"
              L"- Move to folder path format is invalid.\n"
              L"- Contains (hex sequence) must have an even number of characters (row 3).\n"
              L"- Extension list must be a comma-separated list of valid extensions (for example: png,jpg,webp). "
              L"(row 1).\n"
              L"- Name pattern is not a valid regular expression (row 5).\n"
              L"- Date (older than / newer than) value must be a whole number (row 4).\n");
    EXPECT_TRUE(result.nameInvalid);
    EXPECT_TRUE(result.targetInvalid);
    // The marks follow the rows while the messages follow the checks: the messages name rows 3, 1,
    // 5 and 4, yet only the second mark is false.
    EXPECT_EQ(result.rowInvalid, (std::vector<bool>{true, false, true, true, true}));
}

// Gives the fields values that are easy to tell apart, so a field that is dropped or swapped
// during the commit shows up.
TEST_F(RuleValidation, CommitWritesEveryFieldOfTheInput) {
    RuleEditorInput input = Zip(L"  archive.zip ");
    input.name = L"  Zip logs ";
    input.description = L"\tOld logs\r\n";
    input.skipRecycleBin = true;
    input.createDestination = true;
    // excludeHidden is left off between two flags that are on, so mixing up the three exclusions
    // would be noticed below.
    input.excludeReadOnly = true;
    input.excludeSystem = true;
    input.conflictPolicy = ConflictPolicy::AppendTimestamp;
    input.triggerMode = TriggerMode::Any;
    // The leading space is deliberate: name, description and destination are trimmed on commit,
    // but a condition value must arrive as it was entered.
    input.conditions = {RuleCondition{ConditionKind::Size, 1, 0, SizeUnit::GB, TimeUnit::Seconds, L" 12"}};
    const RuleValidationResult result = Check(input);
    // The result is handed on to the commit, so the test stops here if the input was not accepted.
    ASSERT_TRUE(result.Valid()) << result.errors;

    Rule added;
    added.folderPath = kFolder;
    // The false says that this is a new rule, which is what makes it start active. The folder path
    // was set by the test beforehand and must survive.
    CommitRuleInput(input, result, false, added);
    EXPECT_TRUE(added.active) << "a new rule starts active";
    EXPECT_EQ(added.folderPath, kFolder);
    EXPECT_EQ(added.name, L"Zip logs");
    EXPECT_EQ(added.description, L"Old logs");
    EXPECT_EQ(added.actionType, ActionType::MoveToZip);
    EXPECT_EQ(added.actionTarget, L"archive.zip");
    EXPECT_TRUE(added.skipRecycleBin);
    EXPECT_TRUE(added.createDestination);
    EXPECT_TRUE(added.excludeReadOnly);
    EXPECT_FALSE(added.excludeHidden);
    EXPECT_TRUE(added.excludeSystem);
    EXPECT_EQ(added.conflictPolicy, ConflictPolicy::AppendTimestamp);
    EXPECT_EQ(added.triggerMode, TriggerMode::Any);
    EXPECT_EQ(added.conditions, input.conditions) << "values are committed untrimmed";

    Rule edited;
    // Both values differ from what a new rule would get: the inactive state must survive the edit,
    // while the old target must be cleared.
    edited.active = false;
    edited.actionTarget = L"old";
    input.actionType = ActionType::Delete;
    // The input is checked again because its action type changed; a result belongs to the input it
    // was made from. The destination text is still in the input, yet the Delete rule must end up
    // without a target.
    CommitRuleInput(input, Check(input), true, edited);
    EXPECT_FALSE(edited.active) << "editing keeps the active state";
    EXPECT_EQ(edited.actionTarget, L"") << "Delete has no target";
}

}  // namespace

/*
 * Exercises file moves on real temporary folders, from the helpers that split, expand and number
 * names up to ExecuteMoveAction. A move test writes its files, builds a QueuedAction with MoveOf,
 * runs it, then checks the result flags, the message and the files on disk. A move gives ok and
 * performed, a skip gives ok alone, and a failure gives neither. The conflict policy travels as a
 * plain number: 0 skips, 1 overwrites, 2 numbers the name, 3 adds a timestamp and 4 a random
 * suffix.
 */
#include "actions/MoveAction.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>

#include "actions/ConflictName.h"
#include "core/PathHelpers.h"
#include "engine/ActionQueue.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

// With the defaults a name clash is skipped (policy 0) and missing folders are not created, so
// tests name these only where they matter.
QueuedAction MoveOf(const std::wstring& path, const std::wstring& target, int policy = 0,
                    bool create = false) {
    QueuedAction action;
    action.path = path;
    action.actionType = 0;
    action.actionTarget = target;
    action.conflictPolicy = policy;
    action.createDestination = create;
    return action;
}

// Compares ranges directly, because iswxdigit would also accept lower-case a to f, which the
// suffix must not contain.
bool IsUpperHex(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
}

// --- name helpers ----------------------------------------------------------------------------------

TEST(MoveNameHelpers, SplitNameExtensionAtTheLastDot) {
    struct Case {
        const wchar_t* name;
        const wchar_t* stem;
        const wchar_t* extension;
        bool hasExtension;
    };
    // The split is at the last dot, but a dot in first place does not count: .profile is all stem,
    // while .a.b splits into .a and b. hasExtension separates a name with nothing after its dot
    // ("trailing.") from one without a dot ("README"), as both have an empty extension and only
    // the first must get its dot back.
    const Case cases[] = {
        {L"report.pdf", L"report", L"pdf", true},
        {L"archive.tar.gz", L"archive.tar", L"gz", true},
        {L"README", L"README", L"", false},
        {L".profile", L".profile", L"", false},
        {L"trailing.", L"trailing", L"", true},
        {L".a.b", L".a", L"b", true},
        {L"", L"", L"", false},
        {L"..", L".", L"", true},
    };
    for (const Case& c : cases) {
        NameParts parts = SplitNameExtension(c.name);
        EXPECT_EQ(c.stem, parts.stem) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(c.extension, parts.extension) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(c.hasExtension, parts.hasExtension) << testing::PrintToString(std::wstring(c.name));
    }
}

TEST(MoveNameHelpers, ExpandDestinationTemplateReplacesEveryPlaceholder) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* file;
        const wchar_t* expected;
    };
    // Placeholders match in exact case and braces; other text passes through unchanged. A file
    // without an extension puts an empty string in for ${EXTENSION}, but the pattern's own dot
    // stays, so README gives "README.".
    const Case cases[] = {
        {L"${NAME}_old.${EXTENSION}", L"a.txt", L"a_old.txt"},
        {L"D:\\${EXTENSION}\\${NAME}-${NAME}.${EXTENSION}", L"photo.JPG", L"D:\\JPG\\photo-photo.JPG"},
        {L"${NAME}.${EXTENSION}", L"README", L"README."},
        {L"${name}${Extension}$NAME{NAME}", L"a.b", L"${name}${Extension}$NAME{NAME}"},
        {L"Archive\\", L"a.txt", L"Archive\\"},
        {L"", L"a.txt", L""},
        // A stem that itself looks like a placeholder is inserted once and not expanded again.
        {L"${NAME}${NAME}", L"${NAME}.txt", L"${NAME}${NAME}"},
        {L"x${NAME}", L"${NAME}", L"x${NAME}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ExpandDestinationTemplate(c.pattern, c.file))
            << testing::PrintToString(std::wstring(c.pattern));
    }
}

TEST(MoveNameHelpers, NumberedNamesKeepTheExtension) {
    // The number goes in front of the last dot, so a.tar.gz becomes "a.tar (1).gz"; without an
    // extension it goes at the end. "trailing." keeps its dot because hasExtension is true there.
    EXPECT_EQ(L"report (3).pdf", MakeNumberedName(L"report.pdf", 3));
    EXPECT_EQ(L"README (3)", MakeNumberedName(L"README", 3));
    EXPECT_EQ(L"a.tar (1).gz", MakeNumberedName(L"a.tar.gz", 1));
    EXPECT_EQ(L".profile (12)", MakeNumberedName(L".profile", 12));
    EXPECT_EQ(L"trailing (2).", MakeNumberedName(L"trailing.", 2));
    EXPECT_EQ(L"x (9999).bin", MakeNumberedName(L"x.bin", 9999));
}

TEST(MoveNameHelpers, TimestampedNameUsesTheLocalTimeNow) {
    // The clock is read on both sides of the call, since the second may change in between. For a
    // call shorter than a second the stamp must equal one of the two readings.
    SYSTEMTIME before{};
    GetLocalTime(&before);
    std::wstring name = MakeTimestampedName(L"report.pdf");
    SYSTEMTIME after{};
    GetLocalTime(&after);
    // report_YYYYMMDD_HHMMSS.pdf
    ASSERT_EQ(std::wstring(L"report_").size() + 15 + 4, name.size()) << testing::PrintToString(name);
    EXPECT_EQ(0u, name.find(L"report_"));
    EXPECT_EQ(L".pdf", name.substr(name.size() - 4));
    // The prefix takes indexes 0 to 6 and the date 7 to 14, so the separator sits at 15 and the
    // time follows up to 21.
    EXPECT_EQ(L'_', name[7 + 8]);
    auto stampOf = [](const SYSTEMTIME& t) {
        wchar_t buffer[32];
        swprintf(buffer, 32, L"%04d%02d%02d_%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                 t.wSecond);
        return std::wstring(buffer);
    };
    std::wstring stamp = name.substr(7, 15);
    EXPECT_TRUE(stamp == stampOf(before) || stamp == stampOf(after)) << testing::PrintToString(stamp);
    // substr(0, 0) is empty, so this compares only the seven characters README_; the next line
    // checks that 15 more follow and nothing after them.
    EXPECT_EQ(L"README_" + stamp.substr(0, 0), MakeTimestampedName(L"README").substr(0, 7));
    EXPECT_EQ(std::wstring(L"README_").size() + 15, MakeTimestampedName(L"README").size());
}

TEST(MoveNameHelpers, RandomSuffixIsFourUpperCaseHexDigits) {
    for (const wchar_t* file : {L"report.pdf", L"README"}) {
        std::wstring name = MakeRandomSuffixName(file);
        NameParts original = SplitNameExtension(file);
        std::wstring expectedStart = original.stem + L"_";
        ASSERT_EQ(0u, name.find(expectedStart)) << testing::PrintToString(name);
        std::wstring digits = name.substr(expectedStart.size(), 4);
        ASSERT_EQ(4u, digits.size());
        for (wchar_t c : digits) {
            EXPECT_TRUE(IsUpperHex(c)) << testing::PrintToString(name);
        }
        std::wstring rest = name.substr(expectedStart.size() + 4);
        EXPECT_EQ(original.hasExtension ? L"." + original.extension : L"", rest);
    }
}

// --- the destination table --------------------------------------------------------------------------

// Each case starts from a folder holding "in\report.pdf" (and whatever `setup` adds), runs the move
// and checks where the file went, or the exact failure.
struct DestinationCase {
    const char* label;
    const wchar_t* target;  // relative targets are relative to "in"
    bool create;
    const wchar_t* existingFolder;  // made before the run (relative to the root), or null
    const wchar_t* existingFile;    // written before the run, or null
    bool ok;
    bool performed;
    const wchar_t* expectedFile;   // where the content must be afterwards (relative to root), or null
    // Null when the message must be empty, as after a successful move.
    const wchar_t* messagePrefix;  // the message starts with this, followed by `messagePath`
    const wchar_t* messagePath;    // relative to root; null for no path
};

class MoveDestinationTable : public testing::TestWithParam<DestinationCase> {};

TEST_P(MoveDestinationTable, FinalPathFollowsTheTargetState) {
    const DestinationCase& c = GetParam();
    test::TempFolder temp;
    // The source lies one level down, so targets that start with "..\" lead to siblings of "in"
    // below the same temporary root.
    std::wstring source = temp.Path(L"in\\report.pdf");
    ASSERT_TRUE(test::WriteBytes(source, "report"));
    if (c.existingFolder) {
        ASSERT_TRUE(test::MakeFolder(temp.Path(c.existingFolder)));
    }
    if (c.existingFile) {
        ASSERT_TRUE(test::WriteBytes(temp.Path(c.existingFile), "other"));
    }
    std::wstring target = c.target;
    // The table can write @ for a backslash, so <ROOT>@in becomes <ROOT>\in. This runs before the
    // root is put in, because an @ in the temporary path itself must stay as it is.
    for (wchar_t& ch : target) {
        if (ch == L'@') {
            ch = L'\\';
        }
    }
    // The temporary root is known only at run time, hence the marker. It counts only at the start
    // of the target, and 6 is its length: <ROOT>/out becomes the root followed by /out.
    if (target.find(L"<ROOT>") == 0) {
        target = temp.root + target.substr(6);
    }

    ActionResult result = ExecuteMoveAction(MoveOf(source, target, 0, c.create));

    EXPECT_EQ(c.ok, result.ok) << c.label << ": " << testing::PrintToString(result.message);
    EXPECT_EQ(c.performed, result.performed) << c.label;
    std::wstring expectedMessage;
    if (c.messagePrefix) {
        expectedMessage = c.messagePrefix;
        if (c.messagePath) {
            expectedMessage += temp.Path(c.messagePath);
        }
    }
    EXPECT_EQ(expectedMessage, result.message) << c.label;
    if (c.expectedFile) {
        EXPECT_EQ("report", test::ReadBytes(temp.Path(c.expectedFile))) << c.label;
        EXPECT_FALSE(test::Exists(source)) << c.label;
    } else {
        EXPECT_EQ("report", test::ReadBytes(source)) << c.label << ": the source must stay";
    }
}

// A target that ends in a slash, or names an existing folder, receives the source's file name; a
// slash after an existing file is refused, and other targets are themselves the new path. So
// "..\out\a\b/" ends in out\a\b\report.pdf, while "..\new\renamed.pdf" needs only the folder new.
// With creation off, the message shows the folder with its slash (in\Archive\), or the parent of a
// typed name (new). The file's own folder is a conflict, because the source already holds the name
// report.pdf there.
const DestinationCase kDestinationCases[] = {
    {"missing folder with slash, create on", L"Archive\\", true, nullptr, nullptr, true, true,
     L"in\\Archive\\report.pdf", nullptr, nullptr},
    {"missing nested folder with slash, create on", L"..\\out\\a\\b/", true, nullptr, nullptr, true, true,
     L"out\\a\\b\\report.pdf", nullptr, nullptr},
    {"missing folder with slash, create off", L"Archive\\", false, nullptr, nullptr, false, false, nullptr,
     L"Destination folder does not exist: ", L"in\\Archive\\"},
    {"missing name without slash renames in place", L"renamed.pdf", false, nullptr, nullptr, true, true,
     L"in\\renamed.pdf", nullptr, nullptr},
    {"missing name in a missing folder, create on", L"..\\new\\renamed.pdf", true, nullptr, nullptr, true,
     true, L"new\\renamed.pdf", nullptr, nullptr},
    {"missing name in a missing folder, create off", L"..\\new\\renamed.pdf", false, nullptr, nullptr, false,
     false, nullptr, L"Destination folder does not exist: ", L"new"},
    {"existing folder without slash", L"..\\out", false, L"out", nullptr, true, true, L"out\\report.pdf",
     nullptr, nullptr},
    {"existing folder with slash", L"..\\out\\", false, L"out", nullptr, true, true, L"out\\report.pdf",
     nullptr, nullptr},
    {"existing folder given absolute with forward slashes", L"<ROOT>/out", false, L"out", nullptr, true, true,
     L"out\\report.pdf", nullptr, nullptr},
    {"existing file with slash", L"..\\taken.txt\\", false, nullptr, L"taken.txt", false, false, nullptr,
     L"Destination path must be an existing folder when it ends with a slash: ", L"taken.txt\\"},
    {"existing file without slash conflicts (ignore)", L"..\\taken.txt", false, nullptr, L"taken.txt", true,
     false, nullptr, L"Target file already exists and conflict policy is ignore: ", L"taken.txt"},
    {"the file's own folder as a dot", L".", false, nullptr, nullptr, true, false, nullptr,
     L"Target file already exists and conflict policy is ignore: ", L"in\\report.pdf"},
    {"the file's own folder as an absolute path", L"<ROOT>@in", false, nullptr, nullptr, true, false, nullptr,
     L"Target file already exists and conflict policy is ignore: ", L"in\\report.pdf"},
    {"template renames in place", L"${NAME}_old.${EXTENSION}", false, nullptr, nullptr, true, true,
     L"in\\report_old.pdf", nullptr, nullptr},
    {"template with folder from the extension", L"..\\by-type\\${EXTENSION}\\", true, nullptr, nullptr, true,
     true, L"by-type\\pdf\\report.pdf", nullptr, nullptr},
    {"empty destination", L"", false, nullptr, nullptr, false, false, nullptr, L"Destination path is empty.",
     nullptr},
    {"a folder in place of the parent cannot be created", L"..\\blocker.txt\\sub\\x.pdf", true, nullptr,
     L"blocker.txt", false, false, nullptr, L"Failed to create destination folder: ", L"blocker.txt\\sub"},
};

// No name generator is given, so the runs are named by row index; the label streamed into the
// checks after the move tells which row failed.
INSTANTIATE_TEST_SUITE_P(Cases, MoveDestinationTable, testing::ValuesIn(kDestinationCases));

// --- conflict policies -----------------------------------------------------------------------------

TEST(MoveConflictPolicy, IgnoreLeavesBothFilesAlone) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\report.pdf"), "new"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"out\\report.pdf"), "old"));
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"in\\report.pdf"), temp.Path(L"out"), 0));
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.performed);
    EXPECT_EQ(L"Target file already exists and conflict policy is ignore: " + temp.Path(L"out\\report.pdf"),
              result.message);
    EXPECT_EQ("new", test::ReadBytes(temp.Path(L"in\\report.pdf")));
    EXPECT_EQ("old", test::ReadBytes(temp.Path(L"out\\report.pdf")));
}

TEST(MoveConflictPolicy, OverwriteReplacesTheTarget) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\report.pdf"), "new"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"out\\report.pdf"), "old"));
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"in\\report.pdf"), temp.Path(L"out\\"), 1));
    EXPECT_TRUE(result.ok) << testing::PrintToString(result.message);
    EXPECT_TRUE(result.performed);
    EXPECT_EQ(L"", result.message);
    EXPECT_FALSE(test::Exists(temp.Path(L"in\\report.pdf")));
    EXPECT_EQ("new", test::ReadBytes(temp.Path(L"out\\report.pdf")));
}

TEST(MoveConflictPolicy, OverwriteOfAnExplicitTargetFileWithAnotherName) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "new"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"b.txt"), "old"));
    // b.txt is taken relative to the source's folder, not the process's current one. It exists as
    // a file and has no slash, so it is the target itself rather than a folder to move into.
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"a.txt"), L"b.txt", 1));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ((std::vector<std::wstring>{L"b.txt"}), test::ListFolder(temp.root));
    EXPECT_EQ("new", test::ReadBytes(temp.Path(L"b.txt")));
}

// A file moved onto itself with overwrite must survive: a replacing move of a file by itself must
// never end with the file gone.
TEST(MoveConflictPolicy, OverwriteOntoItselfKeepsTheFile) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "content"));
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"a.txt"), L".", 1));
    EXPECT_TRUE(result.ok) << testing::PrintToString(result.message);
    // performed is not checked, so both a skip and a real replacement by itself meet this test as
    // long as the content and the listing stay the same.
    EXPECT_EQ("content", test::ReadBytes(temp.Path(L"a.txt")));
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt"}), test::ListFolder(temp.root));
}

TEST(MoveConflictPolicy, OverwriteOfALockedTargetFails) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\report.pdf"), "new"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"out\\report.pdf"), "old"));
    // Declared after temp, so it is destroyed first: the lock holds through the move and the
    // checks, and is released before the temporary folder is.
    test::LockedFile lock(temp.Path(L"out\\report.pdf"));
    ASSERT_TRUE(lock.locked());
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"in\\report.pdf"), temp.Path(L"out"), 1));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.performed);
    EXPECT_EQ(L"Failed to overwrite destination file: " + temp.Path(L"out\\report.pdf"), result.message);
    EXPECT_EQ("new", test::ReadBytes(temp.Path(L"in\\report.pdf")));
}

TEST(MoveConflictPolicy, NumerationTakesTheFirstFreeNumber) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\report.pdf"), "new"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"out\\report.pdf"), "old"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"out\\report (1).pdf"), "old1"));
    // report.pdf and "report (1).pdf" are both taken, so the search ends at 2; neither holder of a
    // taken name may change.
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"in\\report.pdf"), temp.Path(L"out"), 2));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ("new", test::ReadBytes(temp.Path(L"out\\report (2).pdf")));
    EXPECT_EQ("old", test::ReadBytes(temp.Path(L"out\\report.pdf")));
    EXPECT_EQ("old1", test::ReadBytes(temp.Path(L"out\\report (1).pdf")));
}

TEST(MoveConflictPolicy, NumerationInTheFilesOwnFolderGivesNumberOne) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "a"));
    // The target is the source's own path, so the name is taken by the file being moved. It is
    // renamed to "a (1).txt" rather than left alone, and a.txt is gone afterwards.
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"a.txt"), L".", 2));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ((std::vector<std::wstring>{L"a (1).txt"}), test::ListFolder(temp.root));
}

TEST(MoveConflictPolicy, NumerationBuildsOnTheTypedTargetName) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "a"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"b.log"), "b"));
    // The number is added to the typed name b.log and not to the source's name, so the moved a.txt
    // ends up with the extension log.
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"a.txt"), L"b.log", 2));
    EXPECT_TRUE(result.ok && result.performed);
    EXPECT_EQ((std::vector<std::wstring>{L"b (1).log", L"b.log"}), test::ListFolder(temp.root));
}

TEST(MoveConflictPolicy, ATakenFolderNameCountsAsAConflict) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\data"), "file"));
    ASSERT_TRUE(test::MakeFolder(temp.Path(L"out\\data")));
    // No file named data is in out, but the folder of that name blocks it all the same. The name
    // has no extension, so the number goes at the end.
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"in\\data"), temp.Path(L"out\\"), 2));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ("file", test::ReadBytes(temp.Path(L"out\\data (1)")));
}

TEST(MoveConflictPolicy, TimestampAndRandomNamesKeepTheExtension) {
    for (int policy : {3, 4}) {
        test::TempFolder temp;
        ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\report.pdf"), "new"));
        ASSERT_TRUE(test::WriteBytes(temp.Path(L"out\\report.pdf"), "old"));
        ActionResult result =
            ExecuteMoveAction(MoveOf(temp.Path(L"in\\report.pdf"), temp.Path(L"out"), policy));
        EXPECT_TRUE(result.ok && result.performed)
            << policy << ": " << testing::PrintToString(result.message);
        std::vector<std::wstring> names = test::ListFolder(temp.Path(L"out"));
        ASSERT_EQ(2u, names.size()) << policy;
        std::wstring moved = names[0] == L"report.pdf" ? names[1] : names[0];
        EXPECT_EQ(0u, moved.find(L"report_")) << testing::PrintToString(moved);
        EXPECT_EQ(L".pdf", moved.substr(moved.size() - 4));
        // Seven characters for report_ and four for .pdf, plus 15 for a timestamp or 4 for random
        // digits, give 26 and 15.
        EXPECT_EQ(policy == 3 ? 26u : 15u, moved.size()) << testing::PrintToString(moved);
        EXPECT_EQ("new", test::ReadBytes(temp.Path(L"out\\" + moved)));
        EXPECT_EQ("old", test::ReadBytes(temp.Path(L"out\\report.pdf")));
    }
}

TEST(MoveConflictPolicy, UnknownPolicyValueNeverTouchesTheExistingFile) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\report.pdf"), "new"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"out\\report.pdf"), "old"));
    // The policies used elsewhere in these tests run from 0 to 4; 7 lies outside and must behave
    // like a skip, since guessing at an overwrite would lose data.
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"in\\report.pdf"), temp.Path(L"out"), 7));
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.performed);
    EXPECT_EQ("old", test::ReadBytes(temp.Path(L"out\\report.pdf")));
    EXPECT_EQ("new", test::ReadBytes(temp.Path(L"in\\report.pdf")));
}

// --- source problems -------------------------------------------------------------------------------

TEST(MoveSource, VanishedSourceIsASkipNamingThePath) {
    test::TempFolder temp;
    std::wstring gone = temp.Path(L"gone.txt");
    // Creation is on and out is missing, so the test also fixes the order: the source has to be
    // checked before the destination folder is made.
    ActionResult result = ExecuteMoveAction(MoveOf(gone, temp.Path(L"out\\"), 0, true));
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.performed);
    EXPECT_EQ(L"Source path does not exist: " + gone, result.message);
    EXPECT_FALSE(test::Exists(temp.Path(L"out"))) << "nothing is created for a vanished file";
}

TEST(MoveSource, PathWithoutFileNameFails) {
    test::TempFolder temp;
    std::wstring folderWithSlash = temp.root + L"\\";
    // The folder exists, so this is not the skip for a vanished source; the path ends in a
    // separator and leaves no last part to use as a name.
    ActionResult result = ExecuteMoveAction(MoveOf(folderWithSlash, L"x"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(L"Could not determine source filename: " + folderWithSlash, result.message);
}

TEST(MoveSource, LockedSourceFailsAndStays) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\report.pdf"), "report"));
    ASSERT_TRUE(test::MakeFolder(temp.Path(L"out")));
    {
        // The inner block limits the lock, which must be gone before the file is read back and the
        // move is tried again.
        test::LockedFile lock(temp.Path(L"in\\report.pdf"));
        ASSERT_TRUE(lock.locked());
        ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"in\\report.pdf"), temp.Path(L"out")));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.performed);
        EXPECT_EQ(L"Failed to move file to destination: " + temp.Path(L"out\\report.pdf"), result.message);
    }
    EXPECT_EQ("report", test::ReadBytes(temp.Path(L"in\\report.pdf")));
    EXPECT_FALSE(test::Exists(temp.Path(L"out\\report.pdf")));
    // Once the lock is gone the retry succeeds.
    ActionResult retry = ExecuteMoveAction(MoveOf(temp.Path(L"in\\report.pdf"), temp.Path(L"out")));
    EXPECT_TRUE(retry.ok && retry.performed);
}

TEST(MoveSource, AttributesTravelWithTheFile) {
    const DWORD kinds[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
    for (DWORD attribute : kinds) {
        test::TempFolder temp;
        std::wstring source = temp.Path(L"in\\a.txt");
        ASSERT_TRUE(test::WriteBytes(source, "a"));
        ASSERT_TRUE(SetFileAttributesW(source.c_str(), attribute));
        ActionResult result = ExecuteMoveAction(MoveOf(source, temp.Path(L"out\\"), 0, true));
        EXPECT_TRUE(result.ok && result.performed)
            << attribute << ": " << testing::PrintToString(result.message);
        std::wstring moved = temp.Path(L"out\\a.txt");
        EXPECT_EQ("a", test::ReadBytes(moved)) << attribute;
        DWORD after = GetFileAttributesW(moved.c_str());
        // Only the bits that were set are compared, because the file system may report others,
        // such as the archive bit.
        EXPECT_EQ(attribute, after & attribute) << attribute;
        EXPECT_FALSE(test::Exists(source)) << attribute;
        // Windows refuses to delete a read-only file, so the attributes are reset before temp is
        // cleaned up.
        SetFileAttributesW(moved.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(MoveSource, InvalidCharactersFromATemplateFailAtTheSystemCall) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"a.txt"), "a"));
    // The characters | and ? are not allowed in Windows file names. The template still expands to
    // a|?.txt, so the general move failure is reported and the source stays.
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"a.txt"), L"${NAME}|?.txt"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(L"Failed to move file to destination: " + temp.Path(L"a|?.txt"), result.message);
    EXPECT_EQ("a", test::ReadBytes(temp.Path(L"a.txt")));
}

// --- long paths and other volumes ------------------------------------------------------------------

TEST(MoveLongPaths, SourceAndDestinationOfThreeHundredCharacters) {
    test::TempFolder temp;
    std::wstring sourceFolder = test::DeepFolderPath(temp.Path(L"src"), 300);
    std::wstring destinationFolder = test::DeepFolderPath(temp.Path(L"dst"), 300);
    std::wstring source = sourceFolder + L"\\report.pdf";
    ASSERT_GE(source.size(), 300u);
    ASSERT_TRUE(test::WriteBytes(source, "deep"));

    ActionResult result = ExecuteMoveAction(MoveOf(source, destinationFolder + L"\\", 0, true));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ("deep", test::ReadBytes(destinationFolder + L"\\report.pdf"));
    EXPECT_FALSE(test::Exists(source));

    // Back again by a relative template with a conflict, numbered.
    ASSERT_TRUE(test::WriteBytes(source, "second"));
    // The template expands to report.pdf, which the first move left in this folder, so policy 2
    // has to number the long path to "report (1).pdf".
    std::wstring backTarget = destinationFolder + L"\\${NAME}.${EXTENSION}";
    result = ExecuteMoveAction(MoveOf(source, backTarget, 2));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ("second", test::ReadBytes(destinationFolder + L"\\report (1).pdf"));
}

TEST(MoveOtherVolume, FileIsCopiedToAnotherFileSystemAndTheSourceRemoved) {
    // /dev/shm is a different file system from the temporary folder, so the move must copy.
    std::wstring shm = test::FromUnixPath("/dev/shm");
    if (!test::Exists(shm)) {
        GTEST_SKIP() << "no /dev/shm on this machine";
    }
    test::TempFolder temp;
    // The process id and tick count keep this folder apart from those of other runs. It does not
    // exist yet, so the move has to create it.
    std::wstring destination = shm + L"\\sortwell-move-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(GetTickCount64());
    std::wstring source = temp.Path(L"big.bin");
    // The 17 extra bytes make the size an odd 3145745, so a copy in blocks has to handle a short
    // last one.
    std::string content(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        // 131 is odd, so the bytes go through all 256 values before repeating (0, 131, 6, 137 and
        // so on), and a stretch left as zeros would show.
        content[i] = static_cast<char>((i * 131) & 0xFF);
    }
    ASSERT_TRUE(test::WriteBytes(source, content));

    ActionResult result = ExecuteMoveAction(MoveOf(source, destination + L"\\", 0, true));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_TRUE(test::ReadBytes(destination + L"\\big.bin") == content);
    EXPECT_FALSE(test::Exists(source));

    // Overwrite across volumes copies over the existing file as well.
    ASSERT_TRUE(test::WriteBytes(source, "replacement"));
    // The folder exists by now, so no slash is needed for big.bin to be added to the target.
    result = ExecuteMoveAction(MoveOf(source, destination, 1));
    EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ("replacement", test::ReadBytes(destination + L"\\big.bin"));
    EXPECT_FALSE(test::Exists(source));
    test::RemoveTree(destination);
}

}  // namespace

namespace {

// Rebuilds the timestamped name for a chosen moment, in the same layout that MakeTimestampedName
// gives: 07:08:09 ends the stamp in _070809. localTime already holds local clock fields, so it is
// only split up and not shifted to another time zone.
std::wstring TimestampedNameAt(const std::wstring& name, const FILETIME& localTime) {
    SYSTEMTIME t{};
    FileTimeToSystemTime(&localTime, &t);
    wchar_t stamp[32];
    swprintf(stamp, 32, L"_%04d%02d%02d_%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond);
    NameParts parts = SplitNameExtension(name);
    return parts.stem + stamp + (parts.hasExtension ? L"." + parts.extension : L"");
}

// Timestamped names are not tested before the move; a clash must fail the move and never replace
// the file that holds the name.
TEST(MoveConflictPolicy, TimestampClashFailsWithoutReplacing) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"in\\report.pdf"), "new"));
    ASSERT_TRUE(test::WriteBytes(temp.Path(L"out\\report.pdf"), "old"));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The FILETIME form lets seconds be added as one number, so 59 seconds plus one carries into
    // the minute, hour or day by itself.
    FILETIME base{};
    SystemTimeToFileTime(&now, &base);
    std::vector<std::wstring> taken;
    // Names for the current second and the next four are taken, as the move may run a little later
    // than the clock reading.
    for (int second = 0; second < 5; ++second) {
        ULARGE_INTEGER value{};
        value.LowPart = base.dwLowDateTime;
        value.HighPart = base.dwHighDateTime;
        // FILETIME counts steps of 100 nanoseconds, so one second is 10,000,000 steps and the pass
        // with second = 3 adds 30,000,000.
        value.QuadPart += static_cast<ULONGLONG>(second) * 10000000ull;
        FILETIME at{value.LowPart, value.HighPart};
        taken.push_back(temp.Path(L"out\\" + TimestampedNameAt(L"report.pdf", at)));
        ASSERT_TRUE(test::WriteBytes(taken.back(), "taken"));
    }
    ActionResult result = ExecuteMoveAction(MoveOf(temp.Path(L"in\\report.pdf"), temp.Path(L"out"), 3));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.performed);
    // Only the start of the message is compared, because the second used in the name is not known
    // here.
    EXPECT_EQ(0u, result.message.find(L"Failed to move file to destination: " + temp.Path(L"out\\report_")))
        << testing::PrintToString(result.message);
    for (const std::wstring& path : taken) {
        EXPECT_EQ("taken", test::ReadBytes(path));
    }
    EXPECT_EQ("new", test::ReadBytes(temp.Path(L"in\\report.pdf")));
}

}  // namespace

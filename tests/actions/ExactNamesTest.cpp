// Names that end in a dot or a blank ("report.", "draft ") can be made by WSL, Cygwin or a network
// share. The classic Win32 path normalisation strips those characters, so a plain path "draft "
// names the file "draft" beside it. Before the long path form was used for every full path, a
// permanent delete of "draft " destroyed "draft", a move of "report." moved "report", a zip of
// "draft " stored the content of "draft", and the matching reads looked at the neighbour.
// Under Wine such files can only be made through the "\\?\" form, which is what these tests do.

#include <gtest/gtest.h>

#include <windows.h>

#include "actions/DeleteAction.h"
#include "actions/MoveAction.h"
#include "core/PathHelpers.h"
#include "actions/ZipAction.h"
#include "core/RuleMatching.h"
#include "core/RuleModel.h"
#include "core/TextFile.h"
#include "engine/ActionQueue.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

// The prefix makes Win32 take the rest literally, so the path must be absolute and use
// backslashes; slashes, "." and ".." would not be resolved. A share would need the UNC spelling
// checked in PathFormsKeepTrailingDotsAndBlanks.
std::wstring Exact(const std::wstring& path) {
    return L"\\\\?\\" + path;
}

// Creates the file or empties an existing one. WriteFile can report success after a short write,
// so true also needs the written count to equal the size.
bool WriteExact(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(Exact(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(h);
    return ok;
}

// Returns the whole content, or "<missing>" when the file cannot be opened for whatever reason, a
// lock included. An empty file gives an empty string, so the two results stay apart.
std::string ReadExact(const std::wstring& path) {
    std::string bytes;
    HANDLE h =
        CreateFileW(Exact(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    char buffer[4096];
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with zero bytes, so the count and not the return
    // value ends a normal read.
    while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(h);
    return bytes;
}

// A folder holding "report", "report.", "draft" and "draft " with distinct contents.
struct LookAlikes {
    // The member temp is constructed before this body runs, though it is declared below. EXPECT is
    // used because the ASSERT macros contain a return that a constructor cannot hold.
    LookAlikes() {
        EXPECT_TRUE(WriteExact(temp.Path(L"report"), "plain report"));
        EXPECT_TRUE(WriteExact(temp.Path(L"report."), "dotted report"));
        EXPECT_TRUE(WriteExact(temp.Path(L"draft"), "plain draft"));
        EXPECT_TRUE(WriteExact(temp.Path(L"draft "), "blank draft, much longer than the plain one"));
    }
    test::TempFolder temp;
};

QueuedAction ActionOf(int type, const std::wstring& path, const std::wstring& target = L"") {
    QueuedAction action;
    action.actionType = type;
    action.path = path;
    action.actionTarget = target;
    action.skipRecycleBin = true;
    action.createDestination = true;
    return action;
}

TEST(ExactNames, PermanentDeleteRemovesOnlyTheNamedFile) {
    LookAlikes files;
    for (const wchar_t* name : {L"draft ", L"report."}) {
        ActionResult result = ExecuteDeleteAction(ActionOf(2, files.temp.Path(name)));
        EXPECT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
        EXPECT_EQ("<missing>", ReadExact(files.temp.Path(name)));
    }
    // Had the blank or dot been dropped, these neighbours would be gone instead.
    EXPECT_EQ("plain draft", ReadExact(files.temp.Path(L"draft")));
    EXPECT_EQ("plain report", ReadExact(files.temp.Path(L"report")));
}

TEST(ExactNames, MoveCarriesTheNamedFileUnderItsExactName) {
    LookAlikes files;
    std::wstring destination = files.temp.Path(L"out\\");
    ActionResult result = ExecuteMoveAction(ActionOf(0, files.temp.Path(L"report."), destination));
    ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ("dotted report", ReadExact(files.temp.Path(L"out\\report.")));
    // Both spellings are checked in both folders: a lost dot would show up as out\report, or as
    // the wrong source missing.
    EXPECT_EQ("<missing>", ReadExact(files.temp.Path(L"out\\report")));
    EXPECT_EQ("plain report", ReadExact(files.temp.Path(L"report")));
    EXPECT_EQ("<missing>", ReadExact(files.temp.Path(L"report.")));
}

// A destination template that yields a name ending in a blank is made exactly as written.
TEST(ExactNames, TemplateYieldingTrailingBlankIsMadeAsWritten) {
    LookAlikes files;
    // The relative target starts from the source's folder. "draft " has no dot, so all of it,
    // blank included, replaces ${NAME} and the target becomes kept\draft with the blank at its
    // end.
    ActionResult result = ExecuteMoveAction(ActionOf(0, files.temp.Path(L"draft "), L"kept\\${NAME}"));
    ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    EXPECT_EQ("blank draft, much longer than the plain one", ReadExact(files.temp.Path(L"kept\\draft ")));
    EXPECT_EQ("<missing>", ReadExact(files.temp.Path(L"kept\\draft")));
    EXPECT_EQ("plain draft", ReadExact(files.temp.Path(L"draft")));
}

TEST(ExactNames, ZipStoresTheNamedFileAndDeletesOnlyIt) {
    LookAlikes files;
    std::wstring archive = files.temp.Path(L"all.zip");
    ActionResult result = ExecuteZipAction(ActionOf(1, files.temp.Path(L"draft "), archive));
    ASSERT_TRUE(result.ok && result.performed) << testing::PrintToString(result.message);
    std::vector<test::ZipEntry> entries;
    ASSERT_TRUE(test::ReadZipEntries(archive, entries));
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("draft ", entries[0].name);
    EXPECT_EQ("blank draft, much longer than the plain one", entries[0].content);
    EXPECT_EQ("<missing>", ReadExact(files.temp.Path(L"draft ")));
    EXPECT_EQ("plain draft", ReadExact(files.temp.Path(L"draft")));
}

TEST(ExactNames, MatchingReadsLookAtTheNamedFile) {
    LookAlikes files;
    Rule bySize;
    bySize.active = true;
    RuleCondition larger;
    larger.kind = ConditionKind::Size;
    larger.op1 = static_cast<int32_t>(SizeComparison::LargerThan);
    // The two contents have 43 and 11 characters, so a limit of 20 tells which file's size was
    // read.
    larger.value = L"20";
    bySize.conditions.push_back(larger);
    EXPECT_TRUE(RuleMatches(bySize, files.temp.Path(L"draft "), L"draft "));
    EXPECT_FALSE(RuleMatches(bySize, files.temp.Path(L"draft"), L"draft"));

    Rule byContent;
    byContent.active = true;
    RuleCondition contains;
    contains.kind = ConditionKind::Contains;
    contains.op1 = static_cast<int32_t>(ContainsPosition::Beginning);
    contains.value = L"dotted";
    byContent.conditions.push_back(contains);
    EXPECT_TRUE(RuleMatches(byContent, files.temp.Path(L"report."), L"report."));
    EXPECT_FALSE(RuleMatches(byContent, files.temp.Path(L"report"), L"report"));
}

TEST(ExactNames, StateFileReadsAndWritesKeepTheName) {
    LookAlikes files;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(files.temp.Path(L"report."), bytes));
    EXPECT_EQ("dotted report", bytes);
    // Both names are read back, because a write that lost the blank would succeed and yet change
    // the neighbour.
    ASSERT_TRUE(WriteFileAtomically(files.temp.Path(L"draft "), "rewritten"));
    EXPECT_EQ("rewritten", ReadExact(files.temp.Path(L"draft ")));
    EXPECT_EQ("plain draft", ReadExact(files.temp.Path(L"draft")));
}

TEST(ExactNames, PathFormsKeepTrailingDotsAndBlanks) {
    struct Case {
        const wchar_t* path;
        const wchar_t* base;
        const wchar_t* resolved;
    };
    // Dots and blanks at the end of a part stay, while ".." and slashes are still resolved: from
    // C:\in\sub, "..\out \x." drops sub and gives "C:\in\out \x.", and "D:/x//y./" becomes
    // "D:\x\y.\" with the doubled slash merged. On a share, ".." stops at \\server\share.
    const Case cases[] = {
        {L"draft ", L"C:\\in", L"C:\\in\\draft "},
        {L"C:\\a\\b.\\c.", L"", L"C:\\a\\b.\\c."},
        {L"..\\out \\x.", L"C:\\in\\sub", L"C:\\in\\out \\x."},
        {L"D:/x//y./", L"C:\\in", L"D:\\x\\y.\\"},
        {L"\\\\server\\share\\..\\..\\n ", L"", L"\\\\server\\share\\n "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.resolved, ResolvePath(c.path, c.base)) << testing::PrintToString(std::wstring(c.path));
    }
    EXPECT_EQ(L"\\\\?\\C:\\in\\draft ", ToLongPath(L"C:\\in\\draft "));
    EXPECT_EQ(L"\\\\?\\UNC\\srv\\share\\report.", ToLongPath(L"\\\\srv\\share\\report."));
    // A trailing dot or blank counts in a middle part as well as in the last one; parts that are
    // just "." or ".." do not count.
    EXPECT_TRUE(PathNeedsExactForm(L"C:\\a \\b"));
    EXPECT_TRUE(PathNeedsExactForm(L"C:\\a\\b."));
    EXPECT_FALSE(PathNeedsExactForm(L"C:\\a\\..\\b\\.\\c"));
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/ExtensionLists.h"

namespace {

struct ListCase {
    const wchar_t* text;
    std::vector<std::wstring> expected;  // empty: the list is invalid
};

}  // namespace

TEST(ExtensionList, ParsesValidListsAndRefusesInvalidOnes) {
    const ListCase cases[] = {
        {L"png,jpg,webp", {L"png", L"jpg", L"webp"}},
        {L".PNG , Jpg", {L"png", L"jpg"}},
        {L"\t png\r\n", {L"png"}},
        {L"png,PNG", {L"png", L"png"}},
        {L"mp4,3gp,7z,001", {L"mp4", L"3gp", L"7z", L"001"}},
        {L"jpg,caf\u00E9", {L"jpg", L"caf\u00E9"}},
        {L"CAF\u00C9", {L"caf\u00C9"}},  // only A to Z fold
        {L"\u0444\u043E\u0442\u043E,\u6587\u6863", {L"\u0444\u043E\u0442\u043E", L"\u6587\u6863"}},
        {L"png,,jpg", {}},
        {L"png,", {}},
        {L",png", {}},
        {L",", {}},
        {L"", {}},
        {L"   ", {}},
        {L"\t\r\n", {}},
        {L".", {}},
        {L"..png", {}},  // only one dot is removed
        {L"tar.gz", {}},
        {L"a+b", {}},
        {L"a_b", {}},
        {L"a-b", {}},
        {L"a b", {}},
        {L". png", {}},  // the piece is trimmed before its dot is removed, not after
        {L"png;jpg", {}},
        {L"png,*", {}},
        // Classified by code point: superscripts, Roman numerals and other numbers used to pass as
        // digits or letters, and a letter outside the BMP was refused unit by unit.
        {L"mp\u00B3", {}},
        {L"x\u00B2", {}},
        {L"\u217B", {}},
        {L"\u2160,png", {}},
        {L"\u00BD", {}},
        {L"\U0001D400", {L"\U0001D400"}},
        {L"a\U0001D41Ab,\u0663\u0664", {L"a\U0001D41Ab", L"\u0663\u0664"}},  // Arabic-Indic digits
        {L"a\xD835", {}},                                                  // a lone surrogate
        {L"\xDC00" L"a", {}},
    };
    for (const ListCase& c : cases) {
        std::vector<std::wstring> parsed{L"left over"};
        bool valid = ParseExtensionList(c.text, parsed);
        EXPECT_EQ(valid, !c.expected.empty()) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(parsed, c.expected) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(IsValidExtensionList(c.text), valid) << testing::PrintToString(std::wstring(c.text));
        // Matching reads the list in place; it must give the parsed list's answers.
        std::vector<std::wstring> probes = {
            L"", L"png", L"jpg", L"gz", L"caf\u00E9", L"xyz", std::wstring(32, L'a')};
        probes.insert(probes.end(), c.expected.begin(), c.expected.end());
        for (const std::wstring& probe : probes) {
            bool found = true;
            EXPECT_EQ(ExtensionListHolds(c.text, probe, found), valid)
                << testing::PrintToString(std::wstring(c.text));
            const bool listed = std::find(c.expected.begin(), c.expected.end(), probe) != c.expected.end();
            EXPECT_EQ(found, valid && listed)
                << testing::PrintToString(std::wstring(c.text)) << " " << testing::PrintToString(probe);
        }
    }
}

TEST(ExtensionList, ExtensionLengthLimitIsThirtyTwo) {
    EXPECT_TRUE(IsValidExtensionList(std::wstring(32, L'a')));
    EXPECT_FALSE(IsValidExtensionList(std::wstring(33, L'a')));
    EXPECT_TRUE(IsValidExtensionList(L"." + std::wstring(32, L'A')));  // the dot does not count
    EXPECT_FALSE(IsValidExtensionList(L"png," + std::wstring(33, L'a')));
    // The limit counts characters: 32 letters outside the BMP take 64 UTF-16 units.
    std::wstring wide;
    for (int i = 0; i < 32; ++i)
        wide += L"\U0001D400";
    EXPECT_TRUE(IsValidExtensionList(wide));
    EXPECT_FALSE(IsValidExtensionList(wide + L"a"));
}

TEST(ExtensionCategories, BuiltInListIsInOrderAndEveryListIsValid) {
    const std::vector<ExtensionCategory>& builtIn = BuiltInCategories();
    std::vector<std::wstring> names;
    for (const ExtensionCategory& category : builtIn) {
        names.push_back(category.name);
        EXPECT_TRUE(IsValidExtensionList(category.extensions)) << testing::PrintToString(category.name);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"images", L"videos", L"audio", L"documents", L"archives",
                                                L"code", L"executables", L"fonts"}));
    EXPECT_EQ(builtIn[0].extensions, L"png,jpg,jpeg,webp,gif,bmp,tif,tiff,svg,ico,heic,avif");
    EXPECT_EQ(builtIn[5].extensions, L"c,cpp,h,hpp,py,js,ts,java,cs,rb,go,php,html,css,json,xml,yml,yaml,md");
    EXPECT_EQ(builtIn[7].extensions, L"ttf,otf,woff,woff2,eot");
}

TEST(ExtensionCategories, WorkingListStartsBuiltInIsReplacedWholeAndResets) {
    ResetWorkingCategories();
    std::vector<ExtensionCategory> working = GetWorkingCategories();
    ASSERT_EQ(working.size(), BuiltInCategories().size());
    EXPECT_EQ(working[2].name, L"audio");

    std::vector<ExtensionCategory> mine{{L"raw photos", L"cr2,nef"}, {L"books", L"epub,mobi"}};
    SetWorkingCategories(mine);
    working = GetWorkingCategories();
    ASSERT_EQ(working.size(), 2u);
    EXPECT_EQ(working[1].name, L"books");
    EXPECT_EQ(working[1].extensions, L"epub,mobi");
    // The built-in list is constant whatever happens to the working list.
    EXPECT_EQ(BuiltInCategories().size(), 8u);

    // A copy handed out earlier is not changed by a later replacement.
    SetWorkingCategories({});
    EXPECT_TRUE(GetWorkingCategories().empty());
    EXPECT_EQ(working.size(), 2u);

    ResetWorkingCategories();
    EXPECT_EQ(GetWorkingCategories().size(), 8u);
    EXPECT_EQ(GetWorkingCategories()[0].name, L"images");
}

TEST(ExtensionCategories, WorkingListCanBeReadWhileAnotherThreadReplacesIt) {
    // Settings may be saved from a worker thread while the user confirms the categories dialog.
    std::vector<ExtensionCategory> a{{L"a", L"x"}}, b{{L"b", L"y"}, {L"c", L"z"}};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            SetWorkingCategories(i % 2 ? a : b);
    });
    for (int i = 0; i < 2000; ++i) {
        std::vector<ExtensionCategory> seen = GetWorkingCategories();
        bool isA = seen.size() == 1 && seen[0].name == L"a";
        bool isB = seen.size() == 2 && seen[1].extensions == L"z";
        bool isBuiltIn = seen.size() == 8;
        ASSERT_TRUE(isA || isB || isBuiltIn);
    }
    writer.join();
    ResetWorkingCategories();
}

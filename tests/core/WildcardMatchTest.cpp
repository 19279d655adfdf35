#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/WildcardMatch.h"

namespace {

struct WildcardCase {
    const wchar_t* pattern;
    const wchar_t* text;
    bool expected;
};

const WildcardCase kWildcardCases[] = {
    // A star, a dot and a star needs a dot somewhere in the name.
    {L"*.*", L"README", false},
    {L"*.*", L"archive.tar.gz", true},
    {L"*.*", L"archive.", true},
    {L"*.*", L".gitignore", true},
    {L"IMG_????.JPG", L"img_0042.jpg", true},
    {L"IMG_????.JPG", L"img_042.jpg", false},
    {L"IMG_????.JPG", L"img_00042.jpg", false},
    // A run of stars at the very end needs at least one character; a single star does not.
    {L"a**", L"a", false},
    {L"a**", L"ab", true},
    {L"a***", L"abc", true},
    {L"a*", L"a", true},
    {L"**", L"", false},
    {L"**", L"x", true},
    {L"*", L"", true},
    {L"", L"", true},
    {L"", L"a", false},
    {L"a", L"", false},
    {L"?", L"", false},
    {L"?", L"x", true},
    {L"*?", L"", false},
    {L"*?", L"x", true},
    {L"?*", L"x", true},
    // Stars in the middle may match nothing.
    {L"a*b", L"ab", true},
    {L"a**b", L"ab", true},
    {L"a*b", L"a", false},
    {L"*a*", L"a", true},
    {L"a*b*c", L"aXbYc", true},
    {L"a*b*c", L"aXbYcZ", false},
    {L"*.txt", L"notes.txt.bak", false},
    {L"*.txt", L"notes.txt", true},
    {L"*.tar.gz", L"backup.2024.tar.gz", true},
    {L"*x*x", L"axbxcx", true},
    {L"*ab", L"aab", true},
    {L"*aab", L"aaab", true},
    // Only A to Z fold; everything else compares exactly.
    {L"REPORT.PDF", L"report.pdf", true},
    {L"report.pdf", L"REPORT.PDF", true},
    {L"\u00C4rger.txt", L"\u00E4rger.txt", false},
    {L"\u0416.txt", L"\u0436.txt", false},
    {L"caf\u00E9", L"CAF\u00E9", true},
    // Brackets and backslashes are plain characters: there is no escape and no character class.
    {L"[abc].txt", L"[abc].txt", true},
    {L"[abc].txt", L"a.txt", false},
    {L"a\\*", L"a\\xyz", true},
    {L"a\\*", L"a*", false},
};

TEST(WildcardMatch, FollowsTheTableOfCases) {
    for (const WildcardCase& c : kWildcardCases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.expected)
            << "pattern '" << testing::PrintToString(std::wstring(c.pattern)) << "' text '"
            << testing::PrintToString(std::wstring(c.text)) << "'";
    }
}

// The definition of the pattern language, step by step and exponential: after a star the rest of
// the pattern is tried at the current character and at every following one up to the last, but
// never at the very end of the text.
bool ReferenceMatch(const std::wstring& p, size_t pi, const std::wstring& t, size_t ti) {
    auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; };
    while (true) {
        if (pi == p.size())
            return ti == t.size();
        wchar_t c = p[pi++];
        if (c == L'*') {
            if (pi == p.size())
                return true;
            if (ti == t.size())
                return false;
            for (size_t start = ti; start < t.size(); ++start) {
                if (ReferenceMatch(p, pi, t, start))
                    return true;
            }
            return false;
        }
        if (ti == t.size())
            return false;
        if (c != L'?' && fold(c) != fold(t[ti]))
            return false;
        ++ti;
    }
}

TEST(WildcardMatch, AgreesWithTheStepByStepDefinitionOnRandomPatterns) {
    std::mt19937 random(20240305);
    const std::wstring patternAlphabet = L"aAb*?.";
    const std::wstring textAlphabet = L"aAbB.";
    for (int round = 0; round < 20000; ++round) {
        std::wstring pattern;
        std::wstring text;
        const int patternLength = static_cast<int>(random() % 8);
        const int textLength = static_cast<int>(random() % 8);
        for (int i = 0; i < patternLength; ++i)
            pattern += patternAlphabet[random() % patternAlphabet.size()];
        for (int i = 0; i < textLength; ++i)
            text += textAlphabet[random() % textAlphabet.size()];
        ASSERT_EQ(WildcardMatch(pattern, text), ReferenceMatch(pattern, 0, text, 0))
            << "pattern '" << testing::PrintToString(pattern) << "' text '" << testing::PrintToString(text)
            << "'";
    }
}

// Many stars against a long name that almost matches used to be the classic way to make a naive
// recursive matcher take exponential time; this must finish at once.
TEST(WildcardMatch, ManyStarsOnALongNameFinish) {
    const std::wstring text(5000, L'a');
    std::wstring pattern;
    for (int i = 0; i < 40; ++i)
        pattern += L"*a";
    EXPECT_FALSE(WildcardMatch(pattern + L"*b", text));
    EXPECT_TRUE(WildcardMatch(pattern + L"*", text + L"b"));
    EXPECT_TRUE(WildcardMatch(pattern + L"*b", text + L"b"));
    EXPECT_FALSE(WildcardMatch(pattern + L"**", std::wstring(40, L'a')));
    EXPECT_TRUE(WildcardMatch(pattern + L"**", std::wstring(41, L'a')));
}

}  // namespace

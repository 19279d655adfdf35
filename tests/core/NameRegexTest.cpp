#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/NameRegex.h"

namespace {

std::string Show(const std::wstring& text) {
    return testing::PrintToString(text);
}

const char* OutcomeName(RegexOutcome outcome) {
    switch (outcome) {
        case RegexOutcome::Match:
            return "Match";
        case RegexOutcome::NoMatch:
            return "NoMatch";
        case RegexOutcome::BadPattern:
            return "BadPattern";
        case RegexOutcome::TooComplex:
            return "TooComplex";
    }
    return "?";
}

struct RegexCase {
    const wchar_t* pattern;
    const wchar_t* text;
    bool expected;
};

const RegexCase kMatchCases[] = {
    // Full match, not a search.
    {L"photo_[0-9]+[.]jpg", L"PHOTO_12.JPG", true},
    {L"photo_[0-9]+[.]jpg", L"my_photo_12.jpg", false},
    {L"photo", L"photo.jpg", false},
    {L".*photo.*", L"my_photo_12.jpg", true},
    {L".*", L"", true},
    {L"", L"", true},
    {L"", L"a", false},
    // Alternation: any alternative that covers the whole name will do, not just the first that fits.
    {L"a|ab", L"ab", true},
    {L"(a|ab)(c|bcd)", L"abcd", true},
    {L"jpg|png", L"png", true},
    {L"report-(draft|final)\\.docx", L"Report-FINAL.docx", true},
    {L"report-(draft|final)\\.docx", L"report-old.docx", false},
    // Dot, classes and the class escapes.
    {L"a.c", L"abc", true},
    {L"a.c", L"a\nc", false},
    {L"[abc]+", L"cabbage", false},
    {L"[abc]+", L"CAB", true},
    {L"[^abc]+", L"xyz", true},
    {L"[^abc]+", L"xAz", false},
    {L"[a-f0-9]{8}", L"DEADbeef", true},
    {L"[a-f0-9]{8}", L"deadbeeg", false},
    {L"\\d+", L"2024", true},
    {L"\\d+", L"20a4", false},
    {L"\\D+", L"abc", true},
    {L"\\w+", L"file_name_01", true},
    {L"\\w+", L"file-name", false},
    {L"\\W", L"-", true},
    {L"a\\sb", L"a b", true},
    {L"a\\sb", L"a\u00A0b", true},
    {L"a\\Sb", L"a b", false},
    {L"[\\d_]+", L"12_34", true},
    {L"[\\w.-]+", L"my-file.tar.gz", true},
    {L"[\\d-z]+", L"1-z", true},
    {L"[a-]+", L"a-a", true},
    {L"[-a]+", L"-a-", true},
    {L"[]a", L"a", false},
    {L"[^]*", L"anything at all", true},
    {L"[.]", L"x", false},
    {L"x[\\]]y", L"x]y", true},
    {L"a]b", L"a]b", true},
    {L"a}b", L"a}b", true},
    {L"a{b", L"a{b", true},
    {L"a{,2}", L"a{,2}", true},
    // Quantifiers, greedy and lazy: for a full match both give the same answer.
    {L"a*", L"", true},
    {L"a*", L"aaaa", true},
    {L"a+", L"", false},
    {L"colou?r", L"color", true},
    {L"colou?r", L"colour", true},
    {L"colou?r", L"colouur", false},
    {L"a{3}", L"aaa", true},
    {L"a{3}", L"aa", false},
    {L"a{2,}", L"aaaaa", true},
    {L"a{2,}", L"a", false},
    {L"a{2,3}", L"aaaa", false},
    {L"a{2,3}", L"aaa", true},
    {L"a{0}", L"", true},
    {L"a*?b", L"aaab", true},
    {L"a+?", L"aaa", true},
    {L"a??", L"a", true},
    {L"a{2,3}?", L"aaa", true},
    {L"(?:ab)+", L"ababab", true},
    {L"(?:ab)+", L"ababa", false},
    // Anchors are redundant at the ends and impossible elsewhere.
    {L"^abc$", L"abc", true},
    {L"a^b", L"ab", false},
    {L"a$b", L"ab", false},
    {L"\\bword\\b.*", L"word.txt", true},
    {L".*\\Bord.*", L"word.txt", true},
    {L".*\\bord.*", L"word.txt", false},
    // Escapes of single characters.
    {L"a\\.b", L"a.b", true},
    {L"a\\.b", L"axb", false},
    {L"\\x41\\u0042", L"ab", true},
    {L"a\\tb", L"a\tb", true},
    {L"\\(1\\)", L"(1)", true},
    {L"C\\+\\+", L"c++", true},
    {L"\\/\\-\\_", L"/-_", true},
    // Backreferences compare folded text; one to a group that did not take part matches nothing.
    {L"(a+)-\\1", L"aa-AA", true},
    {L"(a+)-\\1", L"aa-a", false},
    {L"(x)?y\\1", L"y", true},
    // Every iteration of a quantifier starts with the captures inside it undefined, so a group that
    // took part in an earlier iteration but not in the last one refers to nothing. The machine used
    // to keep the earlier capture, which matched "aba" here and refused "ab".
    {L"(?:(a)|b)+\\1", L"ab", true},
    {L"(?:(a)|b)+\\1", L"aba", false},
    {L"(?:(a)|b)*\\1", L"abb", true},
    {L"(?:(a)|b){2}\\1", L"aba", false},
    {L"(?:(a)|b)?\\1", L"aa", true},
    {L"(?:(a)|b){1,3}-\\1", L"bab-", true},
    {L"(?:(a)|b){1,3}-\\1", L"bab-a", false},
    {L"(?:(a)|b){1,3}-\\1", L"bba-a", true},
    {L"(?:(a)|(b))+\\1\\2", L"abb", true},
    // Lookaheads look without consuming and never backtrack into.
    {L"(?=.*\\d).*", L"report7.pdf", true},
    {L"(?=.*\\d).*", L"report.pdf", false},
    {L"(?!tmp).*", L"tmpfile", false},
    {L"(?!tmp).*", L"file", true},
    {L"(?=(a+))a*b\\1", L"baaabac", false},
    {L"(?=(a+))a*b\\1", L"aaabaaa", true},
    // Loops whose body can match nothing end instead of spinning.
    {L"(a*)*", L"aaa", true},
    {L"(a*)*", L"b", false},
    {L"(a*)+b", L"aab", true},
    {L"(|a)*x", L"aax", true},
    {L"(a?)*?b", L"aab", true},
    {L"(?:)*", L"", true},
    // Past its minimum a counted loop takes no empty iterations either: one would capture "" for
    // the backreference, which made all three of these match before.
    {L"(a?){1,2}\\1", L"a", false},
    {L"(a?){1,2}\\1", L"aa", true},
    {L"(\\S?){1,2}\\1", L"c", false},
    {L"(\\ba*){0,2}\\1", L"a", false},
    {L"(a?){2,3}-\\1", L"a-", true},
};

TEST(NameRegex, MatchesWholeNamesCaseInsensitively) {
    for (const RegexCase& c : kMatchCases) {
        const RegexOutcome outcome = NameRegexFullMatch(c.pattern, c.text);
        EXPECT_EQ(outcome, c.expected ? RegexOutcome::Match : RegexOutcome::NoMatch)
            << "pattern " << Show(c.pattern) << " text " << Show(c.text) << " gave " << OutcomeName(outcome);
    }
}

const RegexCase kFoldingCases[] = {
    // A to Z fold.
    {L"README\\.MD", L"readme.md", true},
    {L"[A-Z]+", L"abc", true},
    {L"[a-z]+", L"ABC", true},
    {L"[^a-z]", L"Q", false},
    // U+0080 to U+00FF are compared as they are.
    {L"\u00C9t\u00E9", L"\u00E9t\u00E9", false},
    {L"\u00C9t\u00E9", L"\u00C9T\u00C9", false},
    {L"\u00C9t\u00E9", L"\u00C9T\u00E9", true},
    {L"[\u00C0-\u00DE]", L"\u00E9", false},
    // From U+0100 upwards the system's lower-case mapping folds.
    {L"\u0100", L"\u0101", true},
    {L"\u0101", L"\u0100", true},
    {L"\u0416\u0443\u043A", L"\u0436\u0423\u041A", true},
    {L"[\u0410-\u042F]+", L"\u0436\u0443\u043A", true},
    {L"[\u0430-\u044F]+", L"\u0416\u0423\u041A", true},
    {L"[^\u0430-\u044F]", L"\u0416", false},
    {L"\u03A3\u03B9", L"\u03C3\u0399", true},
    {L"(\u0416)\\1", L"\u0416\u0436", true},
};

TEST(NameRegex, FoldsOnlyTheCharactersItShould) {
    for (const RegexCase& c : kFoldingCases) {
        const RegexOutcome outcome = NameRegexFullMatch(c.pattern, c.text);
        EXPECT_EQ(outcome, c.expected ? RegexOutcome::Match : RegexOutcome::NoMatch)
            << "pattern " << Show(c.pattern) << " text " << Show(c.text) << " gave " << OutcomeName(outcome);
    }
}

const wchar_t* const kBadPatterns[] = {
    L"(\\[",  L"(",   L")",     L"a)",     L"(a",   L"[a",     L"[a-",        L"[z-a]",
    L"*",     L"+a",  L"?",     L"a**",    L"a+*",  L"{2}",    L"a{3,2}",     L"\\",
    L"a\\",   L"\\q", L"\\xZZ", L"\\u12",  L"\\1",  L"(a)\\2", L"(?<name>a)", L"(?<=a)b",
    L"(?i)a", L"^*",  L"\\b+",  L"(?=a)*", L"\\c1", L"[\\q]",  L"\\00",       L"a{99999999}",
};

TEST(NameRegex, RefusesPatternsThatDoNotCompile) {
    for (const wchar_t* pattern : kBadPatterns) {
        std::wstring error;
        EXPECT_FALSE(IsValidNameRegex(pattern, &error)) << Show(pattern);
        EXPECT_FALSE(error.empty()) << Show(pattern);
        EXPECT_EQ(NameRegexFullMatch(pattern, L"a"), RegexOutcome::BadPattern) << Show(pattern);
        EXPECT_EQ(NameRegexFullMatch(pattern, pattern), RegexOutcome::BadPattern) << Show(pattern);
    }
}

TEST(NameRegex, RefusesPatternsTooLargeOrDeepToCompile) {
    // A counted repeat of a counted repeat multiplies out; the compiled form would be enormous.
    EXPECT_FALSE(IsValidNameRegex(L"((a{1000}){1000}){1000}"));
    // Deep nesting must be refused before it can exhaust the stack of the parser.
    EXPECT_FALSE(IsValidNameRegex(std::wstring(5000, L'(') + L"a" + std::wstring(5000, L')')));
    EXPECT_EQ(NameRegexFullMatch(std::wstring(100000, L'('), L"a"), RegexOutcome::BadPattern);
    // Moderate nesting and counts are fine.
    EXPECT_EQ(NameRegexFullMatch(std::wstring(100, L'(') + L"a" + std::wstring(100, L')'), L"A"),
              RegexOutcome::Match);
    EXPECT_EQ(NameRegexFullMatch(L"a{1000}", std::wstring(1000, L'a')), RegexOutcome::Match);
}

// (a+)+$ against a long run of a's that ends in something else takes exponential time in a plain
// backtracking engine: this used to be the way one careless rule could hang a scan or the window.
TEST(NameRegex, ExponentialPatternsRunOutOfBudgetInsteadOfHanging) {
    const std::wstring almost = std::wstring(40, L'a') + L"!";
    // As long as a file name may be.
    const std::wstring longest = std::wstring(251, L'a') + L".txt";
    const wchar_t* const hostile[] = {L"(a+)+$",    L"(a|a)*b", L"(a|aa)+$",
                                      L"(.*a){20}", L"(a*)*b",  L"((a+)+)+b"};
    for (const std::wstring& name : {almost, longest}) {
        for (const wchar_t* pattern : hostile) {
            const RegexOutcome outcome = NameRegexFullMatch(pattern, name);
            EXPECT_NE(outcome, RegexOutcome::Match)
                << Show(pattern) << " on " << name.size() << " characters";
            EXPECT_NE(outcome, RegexOutcome::BadPattern) << Show(pattern);
        }
        EXPECT_EQ(NameRegexFullMatch(L"(a+)+$", name), RegexOutcome::TooComplex) << name.size();
        EXPECT_EQ(NameRegexFullMatch(L"(a|aa)+$", name), RegexOutcome::TooComplex) << name.size();
    }
    // The same patterns still answer where the answer comes quickly.
    EXPECT_EQ(NameRegexFullMatch(L"(a+)+$", std::wstring(40, L'a')), RegexOutcome::Match);
    EXPECT_EQ(NameRegexFullMatch(L"(a|a)*b", L"aaab"), RegexOutcome::Match);
}

TEST(NameRegex, TheStepLimitIsTheCallersBudget) {
    const std::wstring name = L"holiday_2024_beach.jpg";
    const auto program = CompileNameRegex(L"holiday_\\d+_.*\\.jpg");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(RunNameRegex(*program, name, 5), RegexOutcome::TooComplex);
    EXPECT_EQ(RunNameRegex(*program, name, 100000), RegexOutcome::Match);
    EXPECT_EQ(RunNameRegex(*program, name), RegexOutcome::Match);
}

// Names far longer than any file system allows must neither overflow the stack (the machine keeps
// its choice points on the heap) nor fail ordinary patterns.
TEST(NameRegex, VeryLongNamesWork) {
    const std::wstring longName = std::wstring(100000, L'x') + L".log";
    EXPECT_EQ(NameRegexFullMatch(L".*\\.log", longName), RegexOutcome::Match);
    EXPECT_EQ(NameRegexFullMatch(L"x*\\.log", longName), RegexOutcome::Match);
    EXPECT_EQ(NameRegexFullMatch(L"(x)*\\.log", longName), RegexOutcome::Match);
    EXPECT_EQ(NameRegexFullMatch(L".*\\.txt", longName), RegexOutcome::NoMatch);
}

// An independent ECMAScript engine as the judge on patterns where both must agree: plain ASCII,
// no backreferences, no lookaheads.
TEST(NameRegex, AgreesWithTheStandardLibraryOnRandomPatterns) {
    std::mt19937 random(7);
    const wchar_t* const atoms[] = {L"a",     L"b",   L"A",   L".", L"[ab]", L"[^a]",
                                    L"[a-c]", L"\\d", L"\\w", L"1", L"-"};
    const wchar_t* const quantifiers[] = {L"",    L"",      L"",   L"*",  L"+",   L"?",
                                          L"{2}", L"{1,2}", L"*?", L"+?", L"{0,}"};
    // Groups get bounded quantifiers only: the judge backtracks exponentially on unbounded loops
    // over groups that can match nothing, which would make this test take minutes.
    const wchar_t* const groupQuantifiers[] = {L"", L"", L"?", L"??", L"{2}", L"{1,2}", L"{0,2}"};
    std::function<std::wstring(int)> build = [&](int depth) {
        std::wstring out;
        const int terms = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < terms; ++i) {
            if (depth < 2 && random() % 4 == 0) {
                std::wstring group = (random() % 2 ? L"(" : L"(?:") + build(depth + 1);
                if (random() % 2)
                    group += L"|" + build(depth + 1);
                out += group + L")" + groupQuantifiers[random() % std::size(groupQuantifiers)];
            } else {
                out += std::wstring(atoms[random() % std::size(atoms)]) +
                       quantifiers[random() % std::size(quantifiers)];
            }
        }
        return out;
    };
    const std::wstring textAlphabet = L"abAB1-c";
    for (int round = 0; round < 3000; ++round) {
        const std::wstring pattern = build(0);
        const std::wregex judge(pattern, std::regex_constants::ECMAScript | std::regex_constants::icase);
        for (int t = 0; t < 8; ++t) {
            std::wstring text;
            const int length = static_cast<int>(random() % 7);
            for (int i = 0; i < length; ++i)
                text += textAlphabet[random() % textAlphabet.size()];
            const bool expected = std::regex_match(text, judge);
            const RegexOutcome outcome = NameRegexFullMatch(pattern, text);
            ASSERT_EQ(outcome, expected ? RegexOutcome::Match : RegexOutcome::NoMatch)
                << "pattern " << Show(pattern) << " text " << Show(text);
        }
    }
}

// Scans run on a worker thread while change handling matches on the window's thread; the pattern
// cache they share must give every thread the right answer, also while it is being emptied.
TEST(NameRegex, ConcurrentCallsShareTheCacheSafely) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 2000; ++i) {
                // More distinct patterns than the cache holds, so it is cleared now and then.
                const int n = (i * 7 + t) % 600;
                const std::wstring pattern = L"file_" + std::to_wstring(n) + L"\\.(txt|log)";
                const std::wstring hit = L"FILE_" + std::to_wstring(n) + L".log";
                const std::wstring miss = L"file_" + std::to_wstring(n + 1) + L".txt";
                if (NameRegexFullMatch(pattern, hit) != RegexOutcome::Match)
                    ++wrong;
                if (NameRegexFullMatch(pattern, miss) != RegexOutcome::NoMatch)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(NameRegex, ACompiledProgramCanBeReusedForManyNames) {
    std::wstring error;
    const auto program = CompileNameRegex(L"IMG_\\d{4}\\.(jpe?g|png)", &error);
    ASSERT_NE(program, nullptr) << Show(error);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(RunNameRegex(*program, L"img_0042.JPG"), RegexOutcome::Match);
    EXPECT_EQ(RunNameRegex(*program, L"IMG_0042.jpeg"), RegexOutcome::Match);
    EXPECT_EQ(RunNameRegex(*program, L"IMG_042.png"), RegexOutcome::NoMatch);
    EXPECT_EQ(RunNameRegex(*program, L"IMG_0042.png.bak"), RegexOutcome::NoMatch);
}

}  // namespace

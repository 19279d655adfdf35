#pragma once
// The parts of the name-pattern engine that its three stages share: character predicates and case
// folding, character classes, the syntax tree the parser builds (NameRegexSyntax.cpp), the program
// the compiler emits from it (NameRegexCompiler.cpp) and the machine runs (NameRegexMachine.cpp).
// Only those files and NameRegex.cpp include this header.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace name_regex {

// ---------------------------------------------------------------------------------------------
// Characters and case folding

// A to Z fold to a to z, U+0080 to U+00FF stay, everything above folds by the system's lower case.
wchar_t FoldChar(wchar_t c);
// Every (fold, character) pair whose character folds to something else, sorted by fold.
const std::vector<std::pair<wchar_t, wchar_t>>& FoldPreimages();
bool IsLineTerminator(wchar_t c);
bool IsWordChar(wchar_t c);
bool IsDigitChar(wchar_t c);
bool IsSpaceChar(wchar_t c);  // ECMAScript WhiteSpace and LineTerminator

// ---------------------------------------------------------------------------------------------
// Character classes

enum ClassSet : unsigned {
    kSetDigit = 1,
    kSetNotDigit = 2,
    kSetSpace = 4,
    kSetNotSpace = 8,
    kSetWord = 16,
    kSetNotWord = 32,
};

struct CharClass {
    std::vector<std::pair<wchar_t, wchar_t>> ranges;
    unsigned sets = 0;
    bool negated = false;
    std::bitset<256> small;  // final answer (fold families and negation applied) for U+0000..U+00FF

    bool RawContains(wchar_t c) const {
        if ((sets & kSetDigit) && IsDigitChar(c))
            return true;
        if ((sets & kSetNotDigit) && !IsDigitChar(c))
            return true;
        if ((sets & kSetSpace) && IsSpaceChar(c))
            return true;
        if ((sets & kSetNotSpace) && !IsSpaceChar(c))
            return true;
        if ((sets & kSetWord) && IsWordChar(c))
            return true;
        if ((sets & kSetNotWord) && !IsWordChar(c))
            return true;
        for (const auto& r : ranges) {
            if (c >= r.first && c <= r.second)
                return true;
        }
        return false;
    }

    bool FamilyContains(wchar_t c) const {
        if (RawContains(c))
            return true;
        wchar_t f = FoldChar(c);
        if (f != c && RawContains(f))
            return true;
        const auto& pre = FoldPreimages();
        auto it = std::lower_bound(pre.begin(), pre.end(), std::make_pair(f, wchar_t(0)));
        for (; it != pre.end() && it->first == f; ++it) {
            if (it->second != c && RawContains(it->second))
                return true;
        }
        return false;
    }

    void Finish() {
        for (unsigned u = 0; u < 256; ++u) {
            small[u] = FamilyContains(static_cast<wchar_t>(u)) != negated;
        }
    }

    bool Matches(wchar_t c) const {
        if (c < 256)
            return small[c];
        return FamilyContains(c) != negated;
    }
};

// ---------------------------------------------------------------------------------------------
// Syntax tree

enum class NodeType {
    Empty,
    Char,
    Any,
    Class,
    Seq,
    Alt,
    Group,
    Repeat,
    Begin,
    End,
    WordB,
    NotWordB,
    LookPos,
    LookNeg,
    Backref
};

struct Node {
    NodeType type = NodeType::Empty;
    wchar_t ch = 0;
    int index = 0;  // class index, capture group number or backreference number (Group: 0 = none)
    int minCount = 0;
    int maxCount = 0;  // -1: no upper bound
    bool greedy = true;
    std::vector<std::unique_ptr<Node>> kids;
};

using NodePtr = std::unique_ptr<Node>;

inline NodePtr MakeNode(NodeType type) {
    NodePtr n = std::make_unique<Node>();
    n->type = type;
    return n;
}

inline constexpr int kMaxNesting = 200;
inline constexpr int kMaxCount = 100000;
inline constexpr size_t kMaxProgramSize = 50000;

// ---------------------------------------------------------------------------------------------
// Program

enum class Op : uint8_t {
    Char,
    Any,
    Class,
    Split,  // continue at x, remember y
    Jmp,
    Save,   // slots[x] = position
    Check,  // fail when slots[x] == position (an empty loop iteration)
    Clear,  // slots[x] .. slots[y - 1] = -1 (the captures of a repeated body, before each iteration)
    Begin,
    End,
    WordB,
    NotWordB,
    Backref,  // group x
    LookPos,  // body at pc + 1, continue at x
    LookNeg,
    LookEnd,
    Match,
};

struct Inst {
    Op op = Op::Match;
    wchar_t ch = 0;
    int32_t x = 0;
    int32_t y = 0;
};

}  // namespace name_regex

struct NameRegexProgram {
    std::vector<name_regex::Inst> code;
    std::vector<name_regex::CharClass> classes;
    int32_t slotCount = 0;  // 2 per capture group (group 0 unused), then the progress registers
};

namespace name_regex {

// The tree of a pattern with its classes and number of capture groups; root is null (with an
// English reason in error) when the pattern is not valid.
struct ParsedPattern {
    NodePtr root;
    std::vector<CharClass> classes;
    int groupCount = 0;
    std::wstring error;
};
ParsedPattern ParsePattern(const std::wstring& pattern);

// Emits the program of a parsed tree into prog (code and slot count); false when it is too large.
bool CompilePattern(const Node& root, int groupCount, NameRegexProgram& prog);

}  // namespace name_regex

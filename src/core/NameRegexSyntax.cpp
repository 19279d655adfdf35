/*
 * Checks a pattern and turns it into a tree, and supplies the folding and character tests used in
 * parsing and matching. ParsePattern drives one Parser from left to right: alternatives hold
 * terms, terms hold atoms with an optional quantifier, and groups and lookaheads lead back to
 * ParseDisjunction one level deeper. The methods share the read position, the group counter and
 * the list of classes that tree nodes refer to by index. A null node or false means failure and
 * travels straight up, with the reason already in error. Backreferences are checked last, once the
 * number of groups is known.
 */
#include "core/NameRegexInternal.h"

// The parser: recursive descent over the ECMAScript grammar into the tree of NameRegexInternal.h;
// and the character predicates and case folding that the whole engine shares.

#include <windows.h>

#include <algorithm>

#include "core/TextFile.h"

namespace name_regex {

// ---------------------------------------------------------------------------------------------
// Case folding

namespace {

// Built on the first call and then shared; one entry for each 16-bit value lets FoldChar index it
// directly.
const std::vector<wchar_t>& SystemLowerTable() {
    static const std::vector<wchar_t> table = [] {
        std::vector<wchar_t> t(0x10000);
        // CharLowerBuffW converts in place, so the table starts as the identity. Entries left out
        // of the calls below keep their own value.
        for (size_t i = 0; i < t.size(); ++i) {
            t[i] = static_cast<wchar_t>(i);
        }
        // Surrogate halves are not characters; leave them out of the system call.
        CharLowerBuffW(&t[0x100], 0xD800 - 0x100);
        CharLowerBuffW(&t[0xE000], 0x10000 - 0xE000);
        return t;
    }();
    return table;
}

}  // namespace

wchar_t FoldChar(wchar_t c) {
    if (c < 0x80) {
        return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    }
    // Left unfolded, so U+00C9 and U+00E9 do not match each other, although the same letters
    // without accents do.
    if (c < 0x100) {
        return c;
    }
    return SystemLowerTable()[c];
}

// Every (fold, character) pair where the character folds to something other than itself, sorted
// by fold: the other members of a character's fold family.
const std::vector<std::pair<wchar_t, wchar_t>>& FoldPreimages() {
    // The order is by fold, then by character, so a lower_bound on (fold, 0) in CharClass finds
    // the start of a family. For example, A gives the pair (a, A).
    static const std::vector<std::pair<wchar_t, wchar_t>> pairs = [] {
        std::vector<std::pair<wchar_t, wchar_t>> p;
        // The counter is wider than wchar_t: a 16-bit one would wrap from 0xFFFF to 0 and the loop
        // would not end.
        for (unsigned u = 0; u < 0x10000; ++u) {
            wchar_t c = static_cast<wchar_t>(u);
            wchar_t f = FoldChar(c);
            if (f != c) {
                p.emplace_back(f, c);
            }
        }
        std::sort(p.begin(), p.end());
        return p;
    }();
    return pairs;
}

bool IsLineTerminator(wchar_t c) {
    return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029;
}

// ASCII only, which also decides \b: in "café" there is a word boundary between f and é.
bool IsWordChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_';
}

bool IsDigitChar(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// ECMAScript WhiteSpace and LineTerminator.
bool IsSpaceChar(wchar_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

// ---------------------------------------------------------------------------------------------
// Parser

namespace {

// Refers to the pattern without copying it. Methods leave pos after what they consumed;
// IsQuantifierStart and the range test in ParseClass are the places that move it back.
struct Parser {
    const std::wstring& p;
    size_t pos = 0;
    int groupCount = 0;
    // Highest group number used by a backreference. It can't be checked on the spot, since \1(a)
    // names a group that opens later.
    int maxBackref = 0;
    std::wstring error;
    std::vector<CharClass> classes;

    explicit Parser(const std::wstring& pattern) : p(pattern) {}

    bool AtEnd() const { return pos >= p.size(); }
    // Past the end this gives 0, the same as a real U+0000 in the pattern, so callers use AtEnd
    // where the difference matters.
    wchar_t Peek(size_t ahead = 0) const { return pos + ahead < p.size() ? p[pos + ahead] : 0; }

    bool Fail(const wchar_t* why) {
        // The first reason is kept. The false result lets a bool method fail with "return
        // Fail(...)".
        if (error.empty()) {
            error = why;
        }
        return false;
    }

    NodePtr ParseDisjunction(int depth) {
        // Depth is 0 for the whole pattern and grows by one per group or lookahead. The limit
        // bounds the recursion here and in the later walks over the tree.
        if (depth > kMaxNesting) {
            Fail(L"Groups are nested too deeply.");
            return nullptr;
        }
        NodePtr first = ParseAlternative(depth);
        if (!first)
            return nullptr;
        if (Peek() != L'|' || AtEnd())
            return first;
        NodePtr alt = MakeNode(NodeType::Alt);
        alt->kids.push_back(std::move(first));
        while (!AtEnd() && Peek() == L'|') {
            ++pos;
            NodePtr next = ParseAlternative(depth);
            if (!next)
                return nullptr;
            alt->kids.push_back(std::move(next));
        }
        return alt;
    }

    // Stops before a | or ) and leaves it to the caller. With no terms, as in () or the middle of
    // a||b, the result is an empty Seq, which matches the empty string.
    NodePtr ParseAlternative(int depth) {
        NodePtr seq = MakeNode(NodeType::Seq);
        while (!AtEnd() && Peek() != L'|' && Peek() != L')') {
            NodePtr term = ParseTerm(depth);
            if (!term)
                return nullptr;
            seq->kids.push_back(std::move(term));
        }
        // At depth 0 no group is open that this bracket could close.
        if (!AtEnd() && Peek() == L')' && depth == 0) {
            Fail(L"Unmatched ) in the pattern.");
            return nullptr;
        }
        return seq;
    }

    // "{n}", "{n,}" or "{n,m}" at pos; advances past it only when it is one.
    bool TryParseBraces(int& minCount, int& maxCount) {
        // Expects pos on the "{". It reads with its own index, so a failed attempt leaves pos and
        // both counts untouched.
        size_t i = pos + 1;
        auto readNumber = [&](int& out) {
            size_t start = i;
            long long v = 0;
            while (i < p.size() && p[i] >= L'0' && p[i] <= L'9') {
                // The cap keeps v * 10 from overflowing while the remaining digits are still
                // consumed. {99999999999} comes out as INT32_MAX, which ParseTerm then refuses as
                // too large.
                v = std::min<long long>(v * 10 + (p[i] - L'0'), 1LL << 40);
                ++i;
            }
            out = static_cast<int>(std::min<long long>(v, INT32_MAX));
            // At least one digit is required, so {,5} is not a quantifier and its "{" is read as a
            // plain character.
            return i > start;
        };
        int lo = 0;
        int hi = 0;
        if (!readNumber(lo))
            return false;
        if (i < p.size() && p[i] == L'}') {
            hi = lo;
        } else if (i < p.size() && p[i] == L',') {
            ++i;
            if (i < p.size() && p[i] == L'}') {
                hi = -1;
            } else if (!readNumber(hi) || i >= p.size() || p[i] != L'}') {
                return false;
            }
        } else {
            return false;
        }
        pos = i + 1;
        minCount = lo;
        maxCount = hi;
        return true;
    }

    bool IsQuantifierStart() {
        wchar_t c = Peek();
        if (c == L'*' || c == L'+' || c == L'?')
            return true;
        if (c == L'{') {
            // This is only a test, so pos goes back even on success; ParseTerm reads the braces
            // again for their values.
            size_t save = pos;
            int a = 0;
            int b = 0;
            bool isQuantifier = TryParseBraces(a, b);
            pos = save;
            return isQuantifier;
        }
        return false;
    }

    NodePtr ParseTerm(int depth) {
        wchar_t c = Peek();
        // Assertions: not quantifiable.
        if (c == L'^' || c == L'$') {
            // Returns without looking for a quantifier. In ^* the star therefore starts the next
            // term, where ParseAtom reports that there is nothing to repeat.
            ++pos;
            return MakeNode(c == L'^' ? NodeType::Begin : NodeType::End);
        }
        // Has to come before ParseAtom, whose escape code refuses b and B as unknown letters.
        if (c == L'\\' && (Peek(1) == L'b' || Peek(1) == L'B')) {
            NodeType t = Peek(1) == L'b' ? NodeType::WordB : NodeType::NotWordB;
            pos += 2;
            return MakeNode(t);
        }
        if (c == L'(' && Peek(1) == L'?' && (Peek(2) == L'=' || Peek(2) == L'!')) {
            NodePtr look = MakeNode(Peek(2) == L'=' ? NodeType::LookPos : NodeType::LookNeg);
            pos += 3;
            NodePtr inner = ParseDisjunction(depth + 1);
            if (!inner)
                return nullptr;
            if (Peek() != L')' || AtEnd()) {
                Fail(L"Unmatched ( in the pattern.");
                return nullptr;
            }
            ++pos;
            look->kids.push_back(std::move(inner));
            return look;
        }
        NodePtr atom = ParseAtom(depth);
        if (!atom)
            return nullptr;
        // Without a quantifier the atom goes up as it is, with no Repeat around it.
        if (AtEnd() || !IsQuantifierStart())
            return atom;

        NodePtr rep = MakeNode(NodeType::Repeat);
        wchar_t q = Peek();
        if (q == L'*') {
            rep->minCount = 0;
            rep->maxCount = -1;
            ++pos;
        } else if (q == L'+') {
            rep->minCount = 1;
            rep->maxCount = -1;
            ++pos;
        } else if (q == L'?') {
            rep->minCount = 0;
            rep->maxCount = 1;
            ++pos;
        } else {
            // The result can be ignored: IsQuantifierStart has just parsed the same braces
            // successfully.
            TryParseBraces(rep->minCount, rep->maxCount);
            // -1 stands for no upper bound and is excluded first; otherwise {2,} would count as
            // out of order because -1 < 2.
            if (rep->maxCount != -1 && rep->maxCount < rep->minCount) {
                Fail(L"Numbers out of order in a {} quantifier.");
                return nullptr;
            }
            // The compiler loops once per counted copy of the body. This bounds that loop even for
            // a body that emits no instructions, such as (?:), which the program size limit would
            // not stop.
            if (rep->minCount > kMaxCount || rep->maxCount > kMaxCount) {
                Fail(L"Repeat count too large.");
                return nullptr;
            }
        }
        if (!AtEnd() && Peek() == L'?') {
            rep->greedy = false;
            ++pos;
        }
        rep->kids.push_back(std::move(atom));
        return rep;
    }

    // The character is stored unfolded; the compiler folds it when it emits the instruction.
    NodePtr CharNode(wchar_t ch) {
        NodePtr n = MakeNode(NodeType::Char);
        n->ch = ch;
        return n;
    }

    NodePtr ClassNode(CharClass cls) {
        // Finish computes the answers for U+0000 to U+00FF from the ranges, sets and negation, so
        // these must be complete by now. Later changes would not reach that table.
        cls.Finish();
        classes.push_back(std::move(cls));
        NodePtr n = MakeNode(NodeType::Class);
        n->index = static_cast<int>(classes.size() - 1);
        return n;
    }

    NodePtr ParseAtom(int depth) {
        wchar_t c = Peek();
        switch (c) {
            case L'.':
                ++pos;
                return MakeNode(NodeType::Any);
            case L'*':
            case L'+':
            case L'?':
                Fail(L"Nothing to repeat before a quantifier.");
                return nullptr;
            case L'{':
                // A "{" that starts no valid count is a plain character: a{x} matches that text
                // literally, while {2} at the start of a term is an error.
                if (IsQuantifierStart()) {
                    Fail(L"Nothing to repeat before a quantifier.");
                    return nullptr;
                }
                ++pos;
                return CharNode(c);
            case L'(': {
                ++pos;
                NodePtr group = MakeNode(NodeType::Group);
                if (Peek() == L'?') {
                    if (Peek(1) != L':') {
                        Fail(L"Unsupported group syntax after (?.");
                        return nullptr;
                    }
                    pos += 2;
                    group->index = 0;
                } else {
                    // Numbered at the opening bracket, before the inside is parsed: in ((a)b) the
                    // outer group is 1 and the inner 2. The groups inside a subtree thus have
                    // consecutive numbers, which the compiler needs to clear them as one range.
                    group->index = ++groupCount;
                }
                NodePtr inner = ParseDisjunction(depth + 1);
                if (!inner)
                    return nullptr;
                if (AtEnd() || Peek() != L')') {
                    Fail(L"Unmatched ( in the pattern.");
                    return nullptr;
                }
                ++pos;
                group->kids.push_back(std::move(inner));
                return group;
            }
            case L'[':
                return ParseClass();
            case L'\\':
                return ParseAtomEscape();
            // ParseAlternative stops at | and ), so neither arrives here. A lone ] or } does and
            // stands for itself.
            default:
                ++pos;
                return CharNode(c);
        }
    }

    // pos is just after the backslash. Reads a single-character escape (\n, \x41, \u00e9, \., ...)
    // into out. Letters without a meaning are refused so that typos surface as a bad pattern.
    bool ParseCharacterEscape(wchar_t& out) {
        if (AtEnd())
            return Fail(L"The pattern ends with a backslash.");
        wchar_t c = p[pos++];
        switch (c) {
            case L'f':
                out = L'\f';
                return true;
            case L'n':
                out = L'\n';
                return true;
            case L'r':
                out = L'\r';
                return true;
            case L't':
                out = L'\t';
                return true;
            case L'v':
                out = L'\v';
                return true;
            case L'0':
                // \0 is U+0000 only when no digit follows, so \01 is refused and not read as two
                // characters.
                if (Peek() >= L'0' && Peek() <= L'9' && !AtEnd())
                    return Fail(L"Octal escapes are not supported.");
                out = 0;
                return true;
            case L'c': {
                wchar_t l = Peek();
                if (AtEnd() || !((l >= L'a' && l <= L'z') || (l >= L'A' && l <= L'Z'))) {
                    return Fail(L"\\c must be followed by a letter.");
                }
                ++pos;
                // The remainder gives the control character for either case: J is 74 and j is 106,
                // and both leave 10, the line feed.
                out = static_cast<wchar_t>(l % 32);
                return true;
            }
            case L'x':
            case L'u': {
                int digits = c == L'x' ? 2 : 4;
                unsigned v = 0;
                for (int i = 0; i < digits; ++i) {
                    int h = AtEnd() ? -1 : HexDigitValue(Peek());
                    if (h < 0)
                        return Fail(L"Bad \\x or \\u escape.");
                    // For \x41 this goes 4, then 4 * 16 + 1 = 65, which is A. Four digits give at
                    // most 0xFFFF.
                    v = v * 16 + static_cast<unsigned>(h);
                    ++pos;
                }
                out = static_cast<wchar_t>(v);
                return true;
            }
            default:
                // Digits 1 to 9 get here only from inside a class, since ParseAtomEscape has
                // already taken them as backreferences; [\1] is therefore refused.
                if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'1' && c <= L'9')) {
                    return Fail(L"Unknown escape in the pattern.");
                }
                out = c;
                return true;
        }
    }

    // \d \D \s \S \w \W: the set bit, or 0 when the escape at pos is not one of them.
    unsigned PeekSetEscape() const {
        // Does not advance; a caller that gets a nonzero bit skips the letter itself.
        switch (Peek()) {
            case L'd':
                return kSetDigit;
            case L'D':
                return kSetNotDigit;
            case L's':
                return kSetSpace;
            case L'S':
                return kSetNotSpace;
            case L'w':
                return kSetWord;
            case L'W':
                return kSetNotWord;
            default:
                return 0;
        }
    }

    NodePtr ParseAtomEscape() {
        ++pos;  // the backslash
        if (AtEnd()) {
            Fail(L"The pattern ends with a backslash.");
            return nullptr;
        }
        if (unsigned set = PeekSetEscape()) {
            ++pos;
            CharClass cls;
            cls.sets = set;
            return ClassNode(std::move(cls));
        }
        wchar_t c = Peek();
        if (c >= L'1' && c <= L'9') {
            // Takes all the digits, so \10 means group 10 and not group 1 followed by a 0. The cap
            // avoids overflow, and ParsePattern refuses numbers beyond the group count.
            long long n = 0;
            while (!AtEnd() && Peek() >= L'0' && Peek() <= L'9') {
                n = std::min<long long>(n * 10 + (Peek() - L'0'), 1000000);
                ++pos;
            }
            NodePtr ref = MakeNode(NodeType::Backref);
            ref->index = static_cast<int>(n);
            maxBackref = std::max(maxBackref, ref->index);
            return ref;
        }
        wchar_t ch = 0;
        if (!ParseCharacterEscape(ch))
            return nullptr;
        return CharNode(ch);
    }

    // One class atom at pos: a character (isChar) or a set escape (sets).
    bool ParseClassAtom(wchar_t& ch, unsigned& sets, bool& isChar) {
        isChar = true;
        sets = 0;
        if (Peek() != L'\\') {
            // Both calls in ParseClass are made with at least one character left, so the index is
            // in range.
            ch = p[pos++];
            return true;
        }
        ++pos;
        if (AtEnd())
            return Fail(L"Unterminated [ class in the pattern.");
        if (unsigned set = PeekSetEscape()) {
            ++pos;
            sets = set;
            isChar = false;
            return true;
        }
        // Inside a class \b is the backspace character U+0008, not a word boundary.
        if (Peek() == L'b') {
            ++pos;
            ch = L'\b';
            return true;
        }
        if (Peek() == L'-') {
            ++pos;
            ch = L'-';
            return true;
        }
        return ParseCharacterEscape(ch);
    }

    NodePtr ParseClass() {
        ++pos;  // [
        CharClass cls;
        if (!AtEnd() && Peek() == L'^') {
            cls.negated = true;
            ++pos;
        }
        for (;;) {
            if (AtEnd()) {
                Fail(L"Unterminated [ class in the pattern.");
                return nullptr;
            }
            // Tested before an atom is read, so a ] directly after the opening ends the class: []
            // matches no character, and [^] matches any, line ends included.
            if (Peek() == L']') {
                ++pos;
                break;
            }
            wchar_t lo = 0;
            unsigned loSets = 0;
            bool loIsChar = true;
            if (!ParseClassAtom(lo, loSets, loIsChar))
                return nullptr;
            // A range needs "-" followed by something other than the closing bracket.
            if (!AtEnd() && Peek() == L'-' && pos + 1 < p.size() && p[pos + 1] != L']') {
                // Remembers the "-" because the other end must be parsed before it is known
                // whether this is a range. For [\d-z] the loop then takes \d, "-" and z one by
                // one.
                size_t save = pos;
                ++pos;
                wchar_t hi = 0;
                unsigned hiSets = 0;
                bool hiIsChar = true;
                if (!ParseClassAtom(hi, hiSets, hiIsChar))
                    return nullptr;
                if (loIsChar && hiIsChar) {
                    // Compares the characters as written, without folding: [a-Z] is refused
                    // because a is 97 and Z is 90.
                    if (hi < lo) {
                        Fail(L"Range out of order in a [ class.");
                        return nullptr;
                    }
                    cls.ranges.emplace_back(lo, hi);
                    continue;
                }
                // A set escape at either end (as in [\d-z]) makes the "-" a plain character.
                pos = save;
            }
            if (loIsChar) {
                // A single character is stored as a range of length one, so matching has only
                // ranges and sets to look at.
                cls.ranges.emplace_back(lo, lo);
            } else {
                cls.sets |= loSets;
            }
        }
        return ClassNode(std::move(cls));
    }
};

}  // namespace

ParsedPattern ParsePattern(const std::wstring& pattern) {
    Parser parser(pattern);
    ParsedPattern parsed;
    parsed.root = parser.ParseDisjunction(0);
    if (parsed.root && !parser.AtEnd()) {
        parser.Fail(L"Unmatched ) in the pattern.");
        parsed.root.reset();
    }
    // The whole pattern has been read, so groupCount is final and includes groups that open after
    // the reference.
    if (parsed.root && parser.maxBackref > parser.groupCount) {
        parser.Fail(L"Backreference to a group the pattern does not have.");
        parsed.root.reset();
    }
    // A failed result carries only the reason; the classes and the group count keep their
    // defaults.
    if (!parsed.root) {
        parsed.error = parser.error;
        return parsed;
    }
    // Moved over in the order they were added, so the indices in the Class nodes stay valid.
    parsed.classes = std::move(parser.classes);
    parsed.groupCount = parser.groupCount;
    return parsed;
}

}  // namespace name_regex

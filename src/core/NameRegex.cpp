#include "core/NameRegex.h"

#include "core/TextFile.h"

// How this works
//
// A pattern is parsed (recursive descent over the ECMAScript grammar) into a small tree, and the
// tree is compiled into a flat program for a backtracking machine in the style of re1: Char, Any
// and Class consume one character, Split tries its first branch and remembers the second, Save
// records a capture boundary, assertions test the position, and Match succeeds only at the end
// of the text, which gives full-match semantics for free (the machine keeps backtracking until an
// alternative consumes the whole name).
//
// The machine keeps its choice points on a heap vector instead of the C++ stack, so a long name
// cannot overflow the stack, and it counts every instruction it executes. When the count passes
// the caller's budget, the run stops with TooComplex: exponential patterns such as (a+)+$ cost a
// bounded few milliseconds instead of hanging a scan. Lookaheads run as nested machines on the
// same vector; their nesting is bounded by the pattern's, which the parser limits.
//
// Loops whose body can match the empty string carry a progress register: an iteration past the
// loop's minimum that ends where it began fails, as ECMAScript requires, so (a*)* cannot spin
// forever and (a?){0,3} cannot pad itself with empty iterations. Each iteration of a repeated body
// that holds capture groups first clears them, again as ECMAScript requires: in (?:(a)|b)+\1
// against "ab" the last iteration took b, so \1 refers to nothing.
//
// Case-insensitivity compares folded characters. The text is folded once per run; characters of
// the pattern are folded at compile time. A class matches a character when any character of the
// same fold family (the character, its fold, and everything that folds to the same) is in the
// class; the family lookup is precomputed for the first 256 characters of each class.

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Case folding

const std::vector<wchar_t>& SystemLowerTable() {
    static const std::vector<wchar_t> table = [] {
        std::vector<wchar_t> t(0x10000);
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

wchar_t FoldChar(wchar_t c) {
    if (c < 0x80) {
        return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    }
    if (c < 0x100) {
        return c;
    }
    return SystemLowerTable()[c];
}

// Every (fold, character) pair where the character folds to something other than itself, sorted
// by fold: the other members of a character's fold family.
const std::vector<std::pair<wchar_t, wchar_t>>& FoldPreimages() {
    static const std::vector<std::pair<wchar_t, wchar_t>> pairs = [] {
        std::vector<std::pair<wchar_t, wchar_t>> p;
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

NodePtr MakeNode(NodeType type) {
    NodePtr n = std::make_unique<Node>();
    n->type = type;
    return n;
}

constexpr int kMaxNesting = 200;
constexpr int kMaxCount = 100000;
constexpr size_t kMaxProgramSize = 50000;

struct Parser {
    const std::wstring& p;
    size_t pos = 0;
    int groupCount = 0;
    int maxBackref = 0;
    std::wstring error;
    std::vector<CharClass> classes;

    explicit Parser(const std::wstring& pattern) : p(pattern) {}

    bool AtEnd() const { return pos >= p.size(); }
    wchar_t Peek(size_t ahead = 0) const { return pos + ahead < p.size() ? p[pos + ahead] : 0; }

    bool Fail(const wchar_t* why) {
        if (error.empty()) {
            error = why;
        }
        return false;
    }

    NodePtr ParseDisjunction(int depth) {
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

    NodePtr ParseAlternative(int depth) {
        NodePtr seq = MakeNode(NodeType::Seq);
        while (!AtEnd() && Peek() != L'|' && Peek() != L')') {
            NodePtr term = ParseTerm(depth);
            if (!term)
                return nullptr;
            seq->kids.push_back(std::move(term));
        }
        if (!AtEnd() && Peek() == L')' && depth == 0) {
            Fail(L"Unmatched ) in the pattern.");
            return nullptr;
        }
        return seq;
    }

    // "{n}", "{n,}" or "{n,m}" at pos; advances past it only when it is one.
    bool TryParseBraces(int& minCount, int& maxCount) {
        size_t i = pos + 1;
        auto readNumber = [&](int& out) {
            size_t start = i;
            long long v = 0;
            while (i < p.size() && p[i] >= L'0' && p[i] <= L'9') {
                v = std::min<long long>(v * 10 + (p[i] - L'0'), 1LL << 40);
                ++i;
            }
            out = static_cast<int>(std::min<long long>(v, INT32_MAX));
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
            ++pos;
            return MakeNode(c == L'^' ? NodeType::Begin : NodeType::End);
        }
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
            TryParseBraces(rep->minCount, rep->maxCount);
            if (rep->maxCount != -1 && rep->maxCount < rep->minCount) {
                Fail(L"Numbers out of order in a {} quantifier.");
                return nullptr;
            }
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

    NodePtr CharNode(wchar_t ch) {
        NodePtr n = MakeNode(NodeType::Char);
        n->ch = ch;
        return n;
    }

    NodePtr ClassNode(CharClass cls) {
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
                    v = v * 16 + static_cast<unsigned>(h);
                    ++pos;
                }
                out = static_cast<wchar_t>(v);
                return true;
            }
            default:
                if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'1' && c <= L'9')) {
                    return Fail(L"Unknown escape in the pattern.");
                }
                out = c;
                return true;
        }
    }

    // \d \D \s \S \w \W: the set bit, or 0 when the escape at pos is not one of them.
    unsigned PeekSetEscape() const {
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
                size_t save = pos;
                ++pos;
                wchar_t hi = 0;
                unsigned hiSets = 0;
                bool hiIsChar = true;
                if (!ParseClassAtom(hi, hiSets, hiIsChar))
                    return nullptr;
                if (loIsChar && hiIsChar) {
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
                cls.ranges.emplace_back(lo, lo);
            } else {
                cls.sets |= loSets;
            }
        }
        return ClassNode(std::move(cls));
    }
};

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

// The capture groups inside a subtree, which the parser numbered consecutively: first..last, or
// last < first when there are none.
void CaptureRange(const Node& n, int& first, int& last) {
    if (n.type == NodeType::Group && n.index > 0) {
        first = std::min(first, n.index);
        last = std::max(last, n.index);
    }
    for (const auto& k : n.kids)
        CaptureRange(*k, first, last);
}

bool Nullable(const Node& n) {
    switch (n.type) {
        case NodeType::Char:
        case NodeType::Any:
        case NodeType::Class:
            return false;
        case NodeType::Seq:
            for (const auto& k : n.kids) {
                if (!Nullable(*k))
                    return false;
            }
            return true;
        case NodeType::Alt:
            for (const auto& k : n.kids) {
                if (Nullable(*k))
                    return true;
            }
            return false;
        case NodeType::Group:
            return Nullable(*n.kids[0]);
        case NodeType::Repeat:
            return n.minCount == 0 || Nullable(*n.kids[0]);
        default:
            return true;  // assertions, lookaheads, empty, backreferences
    }
}

}  // namespace

struct NameRegexProgram {
    std::vector<Inst> code;
    std::vector<CharClass> classes;
    int32_t slotCount = 0;  // 2 per capture group (group 0 unused), then the progress registers
};

namespace {

struct Compiler {
    NameRegexProgram& prog;
    int32_t nextRegister;
    bool tooLarge = false;

    Compiler(NameRegexProgram& program, int groupCount) : prog(program), nextRegister(2 * (groupCount + 1)) {}

    int32_t Pc() const { return static_cast<int32_t>(prog.code.size()); }

    int32_t Emit(Op op, int32_t x = 0, int32_t y = 0, wchar_t ch = 0) {
        if (prog.code.size() >= kMaxProgramSize) {
            tooLarge = true;
            return Pc() - 1;
        }
        Inst in;
        in.op = op;
        in.x = x;
        in.y = y;
        in.ch = ch;
        prog.code.push_back(in);
        return Pc() - 1;
    }

    // Split preferring `first`; a lazy quantifier prefers the exit instead.
    void SetSplit(int32_t at, int32_t body, int32_t exit, bool greedy) {
        if (tooLarge)
            return;
        prog.code[at].x = greedy ? body : exit;
        prog.code[at].y = greedy ? exit : body;
    }

    void Compile(const Node& n) {
        if (tooLarge)
            return;
        switch (n.type) {
            case NodeType::Empty:
                break;
            case NodeType::Char:
                Emit(Op::Char, 0, 0, FoldChar(n.ch));
                break;
            case NodeType::Any:
                Emit(Op::Any);
                break;
            case NodeType::Class:
                Emit(Op::Class, n.index);
                break;
            case NodeType::Seq:
                for (const auto& k : n.kids)
                    Compile(*k);
                break;
            case NodeType::Alt: {
                std::vector<int32_t> jumps;
                for (size_t i = 0; i < n.kids.size(); ++i) {
                    if (i + 1 < n.kids.size()) {
                        int32_t split = Emit(Op::Split);
                        Compile(*n.kids[i]);
                        jumps.push_back(Emit(Op::Jmp));
                        SetSplit(split, split + 1, Pc(), true);
                    } else {
                        Compile(*n.kids[i]);
                    }
                }
                if (tooLarge)
                    return;
                for (int32_t j : jumps)
                    prog.code[j].x = Pc();
                break;
            }
            case NodeType::Group:
                if (n.index > 0)
                    Emit(Op::Save, 2 * n.index);
                Compile(*n.kids[0]);
                if (n.index > 0)
                    Emit(Op::Save, 2 * n.index + 1);
                break;
            case NodeType::Begin:
                Emit(Op::Begin);
                break;
            case NodeType::End:
                Emit(Op::End);
                break;
            case NodeType::WordB:
                Emit(Op::WordB);
                break;
            case NodeType::NotWordB:
                Emit(Op::NotWordB);
                break;
            case NodeType::Backref:
                Emit(Op::Backref, n.index);
                break;
            case NodeType::LookPos:
            case NodeType::LookNeg: {
                int32_t look = Emit(n.type == NodeType::LookPos ? Op::LookPos : Op::LookNeg);
                Compile(*n.kids[0]);
                Emit(Op::LookEnd);
                if (!tooLarge)
                    prog.code[look].x = Pc();
                break;
            }
            case NodeType::Repeat:
                CompileRepeat(n);
                break;
        }
    }

    // One iteration of a repeated body: its captures start undefined each time.
    void CompileIteration(const Node& body, int firstCapture, int lastCapture) {
        if (firstCapture <= lastCapture)
            Emit(Op::Clear, 2 * firstCapture, 2 * lastCapture + 2);
        Compile(body);
    }

    void CompileRepeat(const Node& n) {
        const Node& body = *n.kids[0];
        int firstCapture = INT32_MAX;
        int lastCapture = 0;
        CaptureRange(body, firstCapture, lastCapture);
        for (int i = 0; i < n.minCount && !tooLarge; ++i)
            CompileIteration(body, firstCapture, lastCapture);
        if (n.maxCount == -1) {
            // L: Split body, exit; body: [Save r] [Clear] body [Check r]; Jmp L; exit:
            bool guard = Nullable(body);
            int32_t reg = guard ? nextRegister++ : 0;
            int32_t split = Emit(Op::Split);
            if (guard)
                Emit(Op::Save, reg);
            CompileIteration(body, firstCapture, lastCapture);
            if (guard)
                Emit(Op::Check, reg);
            Emit(Op::Jmp, split);
            SetSplit(split, split + 1, Pc(), n.greedy);
            return;
        }
        // Each optional copy may be skipped; skipping one skips the rest. Past the minimum an
        // iteration must make progress here too: in (\S?){1,2}\1 against "c" a second, empty
        // iteration may not come along to capture "" for \1.
        const bool guard = Nullable(body);
        const int32_t reg = guard && n.maxCount > n.minCount ? nextRegister++ : 0;
        std::vector<int32_t> splits;
        for (int i = n.minCount; i < n.maxCount && !tooLarge; ++i) {
            splits.push_back(Emit(Op::Split));
            if (guard)
                Emit(Op::Save, reg);
            CompileIteration(body, firstCapture, lastCapture);
            if (guard)
                Emit(Op::Check, reg);
        }
        for (int32_t s : splits)
            SetSplit(s, s + 1, Pc(), n.greedy);
    }
};

struct Machine {
    const NameRegexProgram& prog;
    const std::wstring& text;
    std::vector<wchar_t> folded;
    int32_t n = 0;
    uint32_t steps = 0;
    uint32_t limit = 0;
    bool exhausted = false;
    std::vector<int32_t> slots;
    struct Entry {
        int32_t pc;   // >= 0: resume here; < 0: restore slot -pc - 1
        int32_t val;  // position, or the slot's old value
    };
    std::vector<Entry> stack;

    Machine(const NameRegexProgram& program, const std::wstring& t, uint32_t stepLimit)
        : prog(program), text(t), limit(stepLimit) {
        n = static_cast<int32_t>(t.size());
        folded.resize(t.size());
        for (size_t i = 0; i < t.size(); ++i)
            folded[i] = FoldChar(t[i]);
        slots.assign(static_cast<size_t>(prog.slotCount), -1);
        stack.reserve(64);
    }

    bool WordAt(int32_t pos) const { return pos >= 0 && pos < n && IsWordChar(text[pos]); }

    void SetSlot(int32_t slot, int32_t value) {
        stack.push_back({-slot - 1, slots[slot]});
        slots[slot] = value;
    }

    // Runs from pc at pos until Match (top level) or LookEnd (a lookahead body). A successful
    // lookahead drops its own choice points: ECMAScript lookaheads never backtrack into.
    bool Run(int32_t pc, int32_t pos) {
        const size_t base = stack.size();
        for (;;) {
            if (++steps > limit) {
                exhausted = true;
                return false;
            }
            const Inst& in = prog.code[pc];
            bool ok = true;
            switch (in.op) {
                case Op::Char:
                    if (pos < n && folded[pos] == in.ch) {
                        ++pos;
                        ++pc;
                    } else {
                        ok = false;
                    }
                    break;
                case Op::Any:
                    if (pos < n && !IsLineTerminator(text[pos])) {
                        ++pos;
                        ++pc;
                    } else {
                        ok = false;
                    }
                    break;
                case Op::Class:
                    if (pos < n && prog.classes[in.x].Matches(text[pos])) {
                        ++pos;
                        ++pc;
                    } else {
                        ok = false;
                    }
                    break;
                case Op::Split:
                    stack.push_back({in.y, pos});
                    pc = in.x;
                    break;
                case Op::Jmp:
                    pc = in.x;
                    break;
                case Op::Save:
                    SetSlot(in.x, pos);
                    ++pc;
                    break;
                case Op::Check:
                    ok = slots[in.x] != pos;
                    ++pc;
                    break;
                case Op::Clear:
                    for (int32_t slot = in.x; slot < in.y; ++slot) {
                        if (slots[slot] != -1)
                            SetSlot(slot, -1);
                    }
                    ++pc;
                    break;
                case Op::Begin:
                    ok = pos == 0;
                    ++pc;
                    break;
                case Op::End:
                    ok = pos == n;
                    ++pc;
                    break;
                case Op::WordB:
                case Op::NotWordB: {
                    bool boundary = WordAt(pos - 1) != WordAt(pos);
                    ok = boundary == (in.op == Op::WordB);
                    ++pc;
                    break;
                }
                case Op::Backref: {
                    int32_t s = slots[2 * in.x];
                    int32_t e = slots[2 * in.x + 1];
                    if (s >= 0 && e >= s) {
                        int32_t len = e - s;
                        ok = pos + len <= n &&
                             std::equal(folded.begin() + s, folded.begin() + e, folded.begin() + pos);
                        if (ok)
                            pos += len;
                    }
                    ++pc;
                    break;
                }
                case Op::LookPos:
                case Op::LookNeg: {
                    std::vector<int32_t> before = slots;
                    bool found = Run(pc + 1, pos);
                    if (exhausted)
                        return false;
                    if (in.op == Op::LookPos) {
                        ok = found;
                        if (found) {
                            // Keep the captures it made, undoable when we backtrack past it.
                            for (size_t i = 0; i < slots.size(); ++i) {
                                if (slots[i] != before[i]) {
                                    stack.push_back({-static_cast<int32_t>(i) - 1, before[i]});
                                }
                            }
                        }
                    } else {
                        ok = !found;
                        slots = std::move(before);
                    }
                    pc = in.x;
                    break;
                }
                case Op::LookEnd:
                    stack.resize(base);
                    return true;
                case Op::Match:
                    if (pos == n)
                        return true;
                    ok = false;
                    break;
            }
            if (ok)
                continue;
            for (;;) {
                if (stack.size() == base)
                    return false;
                Entry e = stack.back();
                stack.pop_back();
                if (e.pc < 0) {
                    slots[-e.pc - 1] = e.val;
                } else {
                    pc = e.pc;
                    pos = e.val;
                    break;
                }
            }
        }
    }
};

constexpr size_t kCacheCapacity = 256;

struct CachedPattern {
    std::shared_ptr<const NameRegexProgram> program;  // nullptr when the pattern is bad
    std::wstring error;
};

std::mutex gCacheLock;
std::unordered_map<std::wstring, CachedPattern> gCache;

CachedPattern LookUpOrCompile(const std::wstring& pattern) {
    {
        std::lock_guard<std::mutex> lock(gCacheLock);
        auto it = gCache.find(pattern);
        if (it != gCache.end())
            return it->second;
    }
    // Compile outside the lock; two threads compiling the same text at once is harmless.
    CachedPattern entry;
    entry.program = CompileNameRegex(pattern, &entry.error);
    std::lock_guard<std::mutex> lock(gCacheLock);
    if (gCache.size() >= kCacheCapacity)
        gCache.clear();
    gCache.emplace(pattern, entry);
    return entry;
}

}  // namespace

std::shared_ptr<const NameRegexProgram> CompileNameRegex(const std::wstring& pattern, std::wstring* error) {
    Parser parser(pattern);
    NodePtr root = parser.ParseDisjunction(0);
    if (root && !parser.AtEnd()) {
        parser.Fail(L"Unmatched ) in the pattern.");
        root.reset();
    }
    if (root && parser.maxBackref > parser.groupCount) {
        parser.Fail(L"Backreference to a group the pattern does not have.");
        root.reset();
    }
    if (!root) {
        if (error)
            *error = parser.error;
        return nullptr;
    }
    auto prog = std::make_shared<NameRegexProgram>();
    prog->classes = std::move(parser.classes);
    Compiler compiler(*prog, parser.groupCount);
    compiler.Compile(*root);
    compiler.Emit(Op::Match);
    if (compiler.tooLarge) {
        if (error)
            *error = L"The pattern is too large.";
        return nullptr;
    }
    prog->slotCount = compiler.nextRegister;
    if (error)
        error->clear();
    return prog;
}

RegexOutcome RunNameRegex(const NameRegexProgram& program, const std::wstring& text, uint32_t stepLimit) {
    if (text.size() > 0x3FFFFFFF)
        return RegexOutcome::TooComplex;
    Machine m(program, text, stepLimit);
    bool matched = m.Run(0, 0);
    if (m.exhausted)
        return RegexOutcome::TooComplex;
    return matched ? RegexOutcome::Match : RegexOutcome::NoMatch;
}

RegexOutcome NameRegexFullMatch(const std::wstring& pattern, const std::wstring& text, uint32_t stepLimit) {
    CachedPattern entry = LookUpOrCompile(pattern);
    if (!entry.program)
        return RegexOutcome::BadPattern;
    return RunNameRegex(*entry.program, text, stepLimit);
}

bool IsValidNameRegex(const std::wstring& pattern, std::wstring* error) {
    return CompileNameRegex(pattern, error) != nullptr;
}

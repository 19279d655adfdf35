#include "core/NameRegexInternal.h"

// The compiler: turns the parsed tree into the flat program of the backtracking machine (see the
// opening block of NameRegex.cpp for the instructions and the rules of loops and captures).

#include <algorithm>

namespace name_regex {

namespace {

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

}  // namespace

bool CompilePattern(const Node& root, int groupCount, NameRegexProgram& prog) {
    Compiler compiler(prog, groupCount);
    compiler.Compile(root);
    compiler.Emit(Op::Match);
    if (compiler.tooLarge)
        return false;
    prog.slotCount = compiler.nextRegister;
    return true;
}

}  // namespace name_regex

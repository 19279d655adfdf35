/*
 * Decides whether a whole name matches a compiled pattern within a step budget. RunNameRegex
 * builds one Machine per call and starts Run at instruction 0 and position 0. Run follows a single
 * path forward; when an instruction fails it pops the shared stack, which holds both places to
 * resume and old slot values to put back, so the captures fit the position resumed. A lookahead is
 * a nested Run on the same slots, stack and step counter. Running out of steps sets exhausted,
 * which has to be tested before the result of Run is used.
 */
#include "core/NameRegexInternal.h"

// The machine: runs a compiled program against a whole name, backtracking through choice points kept
// on a heap vector and counting every instruction against the caller's budget.

#include "core/NameRegex.h"

#include <algorithm>

namespace name_regex {

namespace {

// Holds references to the program and the text, so both must outlive it. Only lookaheads recurse,
// so the depth of the C++ stack follows their nesting and not the length of the name.
struct Machine {
    const NameRegexProgram& prog;
    const std::wstring& text;
    // Char and Backref compare folded text, and the compiler folds the operand of Char the same
    // way; Any, Class and the word tests read the raw text.
    std::vector<wchar_t> folded;
    int32_t n = 0;
    uint32_t steps = 0;
    uint32_t limit = 0;
    bool exhausted = false;
    std::vector<int32_t> slots;
    struct Entry {
        // The shift by one tells slot 0 from pc 0: slot 0 is stored as -1, slot 3 as -4.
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
        // The old value goes on the stack before the write, so popping in reverse order also
        // undoes several writes to one slot.
        stack.push_back({-slot - 1, slots[slot]});
        slots[slot] = value;
    }

    // Runs from pc at pos until Match (top level) or LookEnd (a lookahead body). A successful
    // lookahead drops its own choice points: ECMAScript lookaheads never backtrack into.
    bool Run(int32_t pc, int32_t pos) {
        // Entries below base belong to the enclosing Run. Stopping there keeps a failing lookahead
        // body from resuming a choice point outside itself.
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
                    // A group that is unset or still open matches the empty string: in (a\1) slot
                    // 3 is still -1 when \1 runs, so ok stays true and pos does not move.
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
                    // LookEnd drops the undo entries of a successful body, so this copy is then
                    // the only record of the old slots. A failed body has already unwound to base
                    // and restored them itself.
                    std::vector<int32_t> before = slots;
                    bool found = Run(pc + 1, pos);
                    // Run also returns false when the budget ends; without this test a negative
                    // lookahead would take that for success.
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
                    // Stopping short of the end of the name is a failure: a|ab against "ab"
                    // arrives here at position 1, backtracks and takes the second branch.
                    if (pos == n)
                        return true;
                    ok = false;
                    break;
            }
            if (ok)
                continue;
            // Applies undo entries until a choice point turns up; reaching base first means this
            // Run has no path left.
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

}  // namespace

}  // namespace name_regex

RegexOutcome RunNameRegex(const NameRegexProgram& program, const std::wstring& text, uint32_t stepLimit) {
    // Keeps pos + len of a backreference within int32_t: each is at most 0x3FFFFFFF, so the sum is
    // at most 0x7FFFFFFE.
    if (text.size() > 0x3FFFFFFF)
        return RegexOutcome::TooComplex;
    name_regex::Machine m(program, text, stepLimit);
    bool matched = m.Run(0, 0);
    // Tested first, because Run returns false both for no match and for a spent budget.
    if (m.exhausted)
        return RegexOutcome::TooComplex;
    return matched ? RegexOutcome::Match : RegexOutcome::NoMatch;
}

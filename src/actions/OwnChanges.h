#pragma once
// The paths the program's own actions have just produced or touched: a file moved or renamed to, an
// archive (and its temporary sibling) written, a destination folder made, a file put back after a
// failed delete. Change handling, the watchers' catch-up passes and scans ask here before a rule
// acts on an item, so that a rule does not feed on its own result: a destination inside the watched
// folder would otherwise match the same rule for ever ("a (1) (1) (1).txt", "a.txt.zip.zip",
// "sub\sub\sub\a.txt").
//
// Feeding on itself means one thing: a rule acting again on a file that it already handed on. So a
// produced path carries its rule chain, the rules that have handed the file on one after the other
// (the action that ran last at the end), and only those rules leave it alone. A file that an action
// brings into another monitored folder, or into the reach of another rule of the same folder, is new
// there and goes on as that rule says; the rule chain grows by one rule at each step. Two folders
// whose rules send a file to each other therefore stop after each rule acted once (A to B, B back to
// A, and there it stays), and no chain grows beyond kMaxRuleChain steps.
//
// Some changes are no arrival for any rule (NoteOwnNonArrival): a file put back where it was after a
// failed action, a destination folder made on the way, and the program's working files beside their
// final names, recognised by their endings ".swtmp" (temporaries of moves and archives) and
// ".swkeep" (the second name a Recycle Bin delete keeps) and ".swcase" (the passing name of a rename
// that changes only letter case). A result whose action has no known rule
// chain (an action read back from the queue file at start) counts the same, as before rule chains.
//
// The actions note a path just before the file-system operation that makes it, so the watch event
// it causes always finds it noted. The rule chain of the action running on a thread is set by
// dispatch with RunningRuleChain. Any thread; one lock, held briefly.

#include <string>
#include <vector>

struct Rule;

// Rules in the form of RuleIdentity, in the order they acted.
using RuleChain = std::vector<std::wstring>;

// A rule as a rule chain names it: its folder's key, its name, its action type and its target.
std::wstring RuleIdentity(const Rule& rule);

// The longest rule chain that is handed on further.
constexpr size_t kMaxRuleChain = 32;

// How long a watch event for a produced path counts as the program's own.
constexpr unsigned long long kOwnChangeEventWindowMs = 10000;

// Notes path as produced now (64-bit tick count) by the action that runs on this thread, with that
// action's rule chain (empty outside any RunningRuleChain). A working file (".swtmp", ".swkeep",
// ".swcase") is noted as no arrival at all.
void NoteOwnChange(const std::wstring& path);

// Notes path as no arrival for any rule: a file the program puts back where it was (a failed
// action's rollback), a folder it makes for a destination, a working file of its own.
void NoteOwnNonArrival(const std::wstring& path);

// While this object lives, NoteOwnChange on this thread notes chain as the producer. Dispatch holds
// one around every action. The chain must outlive the object.
struct RunningRuleChain {
    explicit RunningRuleChain(const RuleChain& chain);
    ~RunningRuleChain();
    RunningRuleChain(const RunningRuleChain&) = delete;
    RunningRuleChain& operator=(const RunningRuleChain&) = delete;
    const RuleChain* previous = nullptr;
};

// What the program's own changes mean for one rule that matched path, counting only notes made at
// or after tick notedSince.
struct OwnChangeVerdict {
    bool ignore = false;  // the rule must not act: it would feed on its own result
    RuleChain chain;      // otherwise the rule chain the rule's action continues (empty: none)
};
OwnChangeVerdict JudgeOwnChange(const std::wstring& path, const Rule& rule, unsigned long long notedSince);

// The first tick whose notes a watch event at tick now still counts (kOwnChangeEventWindowMs).
unsigned long long OwnChangeEventWindowStart(unsigned long long now);

// The tick at which path was last noted, or 0 when it never was (or has been forgotten). Paths are
// compared without a long-path prefix, with "/" as "\", without trailing separators, A-Z folded.
unsigned long long OwnChangeTick(const std::wstring& path);

// Forgets everything (tests).
void ResetOwnChangesForTesting();

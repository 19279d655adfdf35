#include "core/NameRegex.h"

#include "core/NameRegexInternal.h"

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
//
// The stages live in their own files: NameRegexSyntax.cpp (characters, folding, parser),
// NameRegexCompiler.cpp (tree to program), NameRegexMachine.cpp (the machine); this file keeps
// the public entry points and the cache of compiled patterns.

#include <mutex>
#include <unordered_map>

namespace {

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
    name_regex::ParsedPattern parsed = name_regex::ParsePattern(pattern);
    if (!parsed.root) {
        if (error)
            *error = parsed.error;
        return nullptr;
    }
    auto prog = std::make_shared<NameRegexProgram>();
    prog->classes = std::move(parsed.classes);
    if (!name_regex::CompilePattern(*parsed.root, parsed.groupCount, *prog)) {
        if (error)
            *error = L"The pattern is too large.";
        return nullptr;
    }
    if (error)
        error->clear();
    return prog;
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

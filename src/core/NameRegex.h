#pragma once
// Regular expressions of Name conditions: ECMAScript syntax, case-insensitive, matched against the
// whole file name. The engine is our own small backtracking machine with a step budget, so that a
// pattern such as (a+)+$ on a long name ends with "too complex" instead of hanging a scan or the
// user-interface thread. Nothing here throws; a bad pattern or an exhausted budget is no match.
//
// Case-insensitive means: A to Z fold to a to z, characters from U+0100 upwards fold by the
// system's lower-case mapping, and U+0080 to U+00FF are compared as they are.

#include <cstdint>
#include <memory>
#include <string>

enum class RegexOutcome {
    Match,       // the pattern matches the whole text
    NoMatch,     // it does not
    BadPattern,  // the pattern does not compile
    TooComplex,  // matching ran out of its step budget (the answer is unknown: treat as no match)
};

// Work allowed for one match: one step per instruction the engine executes. Ordinary name patterns
// need a few thousand; the budget costs a few milliseconds at most when a pattern exhausts it.
constexpr uint32_t kRegexStepLimit = 1000000;

// A compiled pattern; immutable, so one instance may be used by several threads at once.
struct NameRegexProgram;

// Compiles the pattern; nullptr with an English reason when it is not valid ECMAScript syntax (or
// too large to compile).
std::shared_ptr<const NameRegexProgram> CompileNameRegex(const std::wstring& pattern,
                                                         std::wstring* error = nullptr);

// Runs a compiled pattern against the whole text.
RegexOutcome RunNameRegex(const NameRegexProgram& program, const std::wstring& text,
                          uint32_t stepLimit = kRegexStepLimit);

// Compile (through a small thread-safe cache keyed by the pattern text) and run.
RegexOutcome NameRegexFullMatch(const std::wstring& pattern, const std::wstring& text,
                                uint32_t stepLimit = kRegexStepLimit);

// True when the pattern compiles.
bool IsValidNameRegex(const std::wstring& pattern, std::wstring* error = nullptr);

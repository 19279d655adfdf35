#pragma once
// What the conflict policy makes of a name that is already taken at the target: the one decision
// shared by the move (names in a folder) and the zip action (entries in an archive), with the
// three name forms it builds.

#include <cstdint>
#include <functional>
#include <string>

#include "core/RuleModel.h"

// How the action goes on after the policy has spoken.
enum class ConflictOutcome {
    Skip,     // leave the existing item alone: ignore, and any value the editor never writes
    Replace,  // write over it: overwrite
    Rename,   // write under name instead (when name is empty, every numbered name was taken)
};

struct ConflictResolution {
    ConflictOutcome outcome = ConflictOutcome::Skip;
    // For Rename: the name to use. Empty when numbering found "name (1)" to "name (9999)" all taken;
    // the action then keeps the taken name.
    std::wstring name;
};

// Resolves the taken name by policy. exists says whether a candidate is taken; only numbering asks,
// from 1 up, and takes the first free number. The timestamp and random forms are never checked.
ConflictResolution ResolveConflictName(const std::wstring& name, ConflictPolicy policy,
                                       const std::function<bool(const std::wstring&)>& exists);

// report.pdf, 3 -> report (3).pdf; README, 3 -> README (3)
std::wstring MakeNumberedName(const std::wstring& name, int n);
// report.pdf -> report_20240506_070809.pdf (local time now)
std::wstring MakeTimestampedName(const std::wstring& name);
// report.pdf -> report_3FA9.pdf (a fresh 16-bit value on every call)
std::wstring MakeRandomSuffixName(const std::wstring& name);

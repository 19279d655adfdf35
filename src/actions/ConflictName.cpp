/*
 * Turns a taken name and a policy into an outcome and, for renames, a new name, without touching a
 * file itself: the target is looked at only through the caller's exists callback. The three name
 * forms share one helper that puts a suffix between stem and extension.
 */
#include "actions/ConflictName.h"

#include <windows.h>

#include <cwchar>

#include "actions/MoveAction.h"

namespace {

constexpr int kMaxNumberedAttempts = 9999;

std::wstring WithSuffix(const std::wstring& name, const std::wstring& suffix) {
    NameParts parts = SplitNameExtension(name);
    std::wstring result = parts.stem + suffix;
    // The flag decides about the dot, so a name without an extension gains no trailing one.
    if (parts.hasExtension) {
        result += L'.';
        result += parts.extension;
    }
    return result;
}

}  // namespace

ConflictResolution ResolveConflictName(const std::wstring& name, ConflictPolicy policy,
                                       const std::function<bool(const std::wstring&)>& exists) {
    ConflictResolution resolution;
    switch (policy) {
        case ConflictPolicy::Overwrite:
            resolution.outcome = ConflictOutcome::Replace;
            return resolution;
        case ConflictPolicy::AppendNumeration:
            resolution.outcome = ConflictOutcome::Rename;
            // Gaps are filled: with "a (1).txt" and "a (3).txt" taken, n = 2 wins. Each candidate
            // costs one exists call.
            for (int n = 1; n <= kMaxNumberedAttempts; ++n) {
                std::wstring candidate = MakeNumberedName(name, n);
                if (!exists(candidate)) {
                    resolution.name = std::move(candidate);
                    break;
                }
            }
            return resolution;
        case ConflictPolicy::AppendTimestamp:
            resolution.outcome = ConflictOutcome::Rename;
            resolution.name = MakeTimestampedName(name);
            return resolution;
        case ConflictPolicy::AppendRandom:
            resolution.outcome = ConflictOutcome::Rename;
            resolution.name = MakeRandomSuffixName(name);
            return resolution;
        case ConflictPolicy::Ignore:
            break;
    }
    return resolution;  // Skip
}

std::wstring MakeNumberedName(const std::wstring& name, int n) {
    return WithSuffix(name, L" (" + std::to_wstring(n) + L")");
}

std::wstring MakeTimestampedName(const std::wstring& name) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[32] = {};
    // The stamp takes 16 characters plus the terminator, and its resolution is one second.
    swprintf(stamp, 32, L"_%04d%02d%02d_%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    return WithSuffix(name, stamp);
}

std::wstring MakeRandomSuffixName(const std::wstring& name) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // The process id stays the same between calls; the tick count and performance counter bring
    // the variation.
    DWORD mixed = GetCurrentProcessId() ^ GetTickCount() ^ static_cast<DWORD>(counter.LowPart);
    wchar_t suffix[16] = {};
    // The mask keeps the value within four hex digits, zero-padded: 0x1A2B002A gives _002A.
    swprintf(suffix, 16, L"_%04X", static_cast<unsigned>(mixed & 0xFFFF));
    return WithSuffix(name, suffix);
}

#pragma once
// What a folder tree holds, read back for comparison: every file and folder below a root with its
// attributes, size, times and content. Two snapshots compare equal when nothing was created,
// removed, renamed, written or touched.

#include <windows.h>

#include <string>
#include <vector>

namespace test {

struct EntryState {
    std::wstring path;  // below the root
    DWORD attributes = 0;
    unsigned long long size = 0;
    unsigned long long created = 0;
    unsigned long long written = 0;
    std::string content;  // files only

    bool operator==(const EntryState&) const = default;
};

// Every entry below root (depth first, sorted by path).
std::vector<EntryState> SnapshotTree(const std::wstring& root);

// A readable line per difference between two snapshots (empty when they are equal).
std::wstring DescribeTreeChanges(const std::vector<EntryState>& before, const std::vector<EntryState>& after);

}  // namespace test

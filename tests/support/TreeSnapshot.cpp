/*
 * Records a folder tree as a flat list of entries and reports how two such lists differ. Walk
 * descends recursively and adds each entry under its path relative to the root, and SnapshotTree
 * then sorts the list. The sorting makes two snapshots comparable element by element, since the
 * file system promises no order. DescribeTreeChanges matches entries by path and does not depend
 * on the order.
 */
#include "support/TreeSnapshot.h"

#include <algorithm>

#include "support/TestFiles.h"

namespace test {

namespace {

unsigned long long Ticks(const FILETIME& time) {
    // Joins the two 32-bit halves into one number: high 1 and low 5 give 4294967301.
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void Walk(const std::wstring& root, const std::wstring& relative, std::vector<EntryState>& entries) {
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    // A folder that cannot be listed adds no entries, so a missing root gives an empty snapshot.
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        EntryState entry;
        entry.path = relative.empty() ? name : relative + L"\\" + name;
        entry.attributes = data.dwFileAttributes;
        entry.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        // The last access time is left out, because reading the contents for a snapshot can itself
        // change it.
        entry.created = Ticks(data.ftCreationTime);
        entry.written = Ticks(data.ftLastWriteTime);
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!isFolder)
            entry.content = ReadBytes(root + L"\\" + entry.path);
        // The folder's own entry is added before its children, so an empty folder appears too.
        entries.push_back(entry);
        if (isFolder)
            Walk(root, entry.path, entries);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

}  // namespace

std::vector<EntryState> SnapshotTree(const std::wstring& root) {
    std::vector<EntryState> entries;
    Walk(root, L"", entries);
    std::sort(entries.begin(), entries.end(),
              [](const EntryState& a, const EntryState& b) { return a.path < b.path; });
    return entries;
}

std::wstring DescribeTreeChanges(const std::vector<EntryState>& before,
                                 const std::vector<EntryState>& after) {
    std::wstring text;
    // This pass finds removed and altered entries and the next one finds additions. With a and b
    // before, and an altered b and a new c after, the text says a is gone, b changed and c is new.
    // A renamed file shows up as one gone and one new line.
    for (const EntryState& entry : before) {
        auto found = std::find_if(after.begin(), after.end(),
                                  [&](const EntryState& e) { return e.path == entry.path; });
        if (found == after.end())
            text += L"gone: " + entry.path + L"\n";
        else if (!(*found == entry))
            text += L"changed: " + entry.path + L"\n";
    }
    for (const EntryState& entry : after) {
        auto found = std::find_if(before.begin(), before.end(),
                                  [&](const EntryState& e) { return e.path == entry.path; });
        if (found == before.end())
            text += L"new: " + entry.path + L"\n";
    }
    return text;
}

}  // namespace test

#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/FolderWatcher.h"

namespace {

// A ReadDirectoryChangesW result built by hand: records laid out as the system lays them out, each
// starting on a DWORD boundary, the last with a next-entry offset of 0.
struct RecordLayout {
    DWORD action;
    std::wstring name;
};

constexpr DWORD kHeader = offsetof(FILE_NOTIFY_INFORMATION, FileName);

DWORD RecordSize(const std::wstring& name) {
    DWORD size = kHeader + static_cast<DWORD>(name.size() * sizeof(WCHAR));
    return (size + 3) & ~DWORD(3);
}

std::vector<BYTE> MakeBuffer(const std::vector<RecordLayout>& layouts) {
    std::vector<BYTE> bytes;
    for (size_t i = 0; i < layouts.size(); ++i) {
        const DWORD size = RecordSize(layouts[i].name);
        const size_t at = bytes.size();
        bytes.resize(at + size, 0);
        FILE_NOTIFY_INFORMATION fields{};
        fields.NextEntryOffset = i + 1 < layouts.size() ? size : 0;
        fields.Action = layouts[i].action;
        fields.FileNameLength = static_cast<DWORD>(layouts[i].name.size() * sizeof(WCHAR));
        std::memcpy(bytes.data() + at, &fields, kHeader);
        std::memcpy(bytes.data() + at + kHeader, layouts[i].name.data(), fields.FileNameLength);
    }
    return bytes;
}

void SetNextOffset(std::vector<BYTE>& bytes, size_t recordStart, DWORD next) {
    std::memcpy(bytes.data() + recordStart + offsetof(FILE_NOTIFY_INFORMATION, NextEntryOffset), &next,
                sizeof(next));
}

std::vector<std::wstring> Names(const std::vector<WatchRecord>& records) {
    std::vector<std::wstring> names;
    for (const WatchRecord& r : records)
        names.push_back(std::to_wstring(r.action) + L":" + r.name);
    return names;
}

TEST(DecodeWatchBuffer, ReadsEveryRecordInOrder) {
    std::vector<BYTE> bytes = MakeBuffer({{FILE_ACTION_ADDED, L"a.txt"},
                                          {FILE_ACTION_RENAMED_OLD_NAME, L"b.txt"},
                                          {FILE_ACTION_RENAMED_NEW_NAME, L"sub\\c d.txt"},
                                          {FILE_ACTION_REMOVED, L""}});
    EXPECT_EQ(Names(DecodeWatchBuffer(bytes.data(), static_cast<unsigned long>(bytes.size()))),
              (std::vector<std::wstring>{L"1:a.txt", L"4:b.txt", L"5:sub\\c d.txt", L"2:"}));
}

// A damaged or cut result must end the list where the data ends: never read past it, never loop.
TEST(DecodeWatchBuffer, StopsAtCutAndDamagedRecords) {
    const std::vector<RecordLayout> three = {{FILE_ACTION_ADDED, L"first.txt"},
                                           {FILE_ACTION_MODIFIED, L"second.txt"},
                                           {FILE_ACTION_ADDED, L"third"}};
    const DWORD first = RecordSize(three[0].name);
    const DWORD second = RecordSize(three[1].name);
    struct Case {
        const char* what;
        size_t keepBytes;       // the result's length handed to the decoder
        long patchRecord = -1;  // byte offset of a record whose next offset is replaced
        DWORD patchedNext = 0;
        std::vector<std::wstring> expected;
    };
    const std::vector<Case> cases = {
        {"no data", 0, -1, 0, {}},
        {"less than a header", kHeader - 1, -1, 0, {}},
        {"a name cut short", first + kHeader + 4, -1, 0, {L"1:first.txt"}},
        {"a header cut short", first + second + 2, -1, 0, {L"1:first.txt", L"3:second.txt"}},
        {"an offset beyond the data", SIZE_MAX, 0, 0x10000, {L"1:first.txt"}},
        {"an offset that wraps around",
         SIZE_MAX,
         static_cast<long>(first),
         0xFFFFFFF8u,
         {L"1:first.txt", L"3:second.txt"}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = MakeBuffer(three);
        if (c.patchRecord >= 0)
            SetNextOffset(bytes, static_cast<size_t>(c.patchRecord), c.patchedNext);
        const size_t length = c.keepBytes == SIZE_MAX ? bytes.size() : c.keepBytes;
        // The decoder is given a copy of exactly that many bytes, so a read past them would be a
        // read past the allocation.
        std::vector<BYTE> data(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(Names(DecodeWatchBuffer(data.data(), static_cast<unsigned long>(data.size()))), c.expected)
            << c.what;
    }
}

// An offset one byte into the next record reads the fields by copy, not through a misaligned
// pointer, and still ends inside the data.
TEST(DecodeWatchBuffer, AnUnalignedOffsetIsReadSafely) {
    std::vector<BYTE> bytes =
        MakeBuffer({{FILE_ACTION_ADDED, L"first.txt"}, {FILE_ACTION_ADDED, L"second.txt"}});
    SetNextOffset(bytes, 0, RecordSize(L"first.txt") + 1);
    std::vector<WatchRecord> records =
        DecodeWatchBuffer(bytes.data(), static_cast<unsigned long>(bytes.size()));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().name, L"first.txt");
    EXPECT_LE(records.size(), 2u);
}

}  // namespace

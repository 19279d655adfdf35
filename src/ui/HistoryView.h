#pragma once
// What the History tab shows, as plain functions of the records, so tests and the bench call them
// without a window: the search texts, the filter, the texts of a row and where a file is now.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "actions/ActionHistory.h"
#include "actions/HistoryRecord.h"

// The records as the tab holds them, with what the filter compares precomputed once per record:
// the folded search texts (paths, entry and rule) back to back in one buffer, so a keystroke scans
// contiguous memory, and each record's monitored folder as a number.
struct HistoryModel {
    HistoryEntries records;              // oldest first, as the history holds them
    std::wstring haystack;               // the search texts, each ended by a line feed
    std::vector<std::uint32_t> offsets;  // record i's text starts at offsets[i]; one more at the end
    std::unordered_map<std::uint32_t, std::wstring> replaced;  // texts of records changed since
    std::vector<std::uint8_t> isReplaced;                      // per record: its text is in replaced
    std::vector<std::uint32_t> folderIds;                      // per record, an index into folderKeys
    std::vector<std::wstring> folderKeys;  // MakeFolderKey of each distinct monitored folder
    std::vector<std::wstring> folders;     // the distinct monitored folders, sorted, for the choice
};

// The folded search text of a record in the model.
std::wstring_view HistorySearchText(const HistoryModel& model, std::uint32_t index);

// Brings the model up to the history's latest records: texts are computed only for records that are
// new or were replaced (a state change). Records never move, so an index keeps its record.
void UpdateHistoryModel(HistoryModel& model, HistoryEntries latest);

// Case folding for the search: A-Z and the Latin-1 capitals to lower case.
std::wstring FoldForSearch(const std::wstring& text);

// The rows to show, newest first, as indices into model.records: records whose search text holds
// the folded query (empty: all) and whose folder is folderKey (empty: all). When narrowFrom is
// given it must be the result for a query that the new one extends (same folder), and only those
// rows are looked at again.
std::vector<std::uint32_t> FilterHistory(const HistoryModel& model, const std::wstring& query,
                                         const std::wstring& folderKey,
                                         const std::vector<std::uint32_t>* narrowFrom = nullptr);

// The five columns of a row.
enum class HistoryColumn { Time, Rule, File, WhatHappened, WhereNow };
constexpr int kHistoryColumnCount = 5;
std::wstring HistoryCellText(const HistoryRecord& record, HistoryColumn column);

// The local time of a record as "2024-05-06 07:08:09".
std::wstring FormatHistoryTime(std::uint64_t timeMs);

// "Moved", "Renamed" (same folder), "Moved into archive", ... and, once undone, "; " and the undo
// state ("Undone; kept in place").
std::wstring WhatHappenedText(const HistoryRecord& record);

// The file the record's file is now (selected when its folder is opened): the destination of a
// move, the archive of a zip move, the restored file after an undo; empty when it is nowhere the
// program can show (the Recycle Bin, deleted).
std::wstring HistoryCurrentPath(const HistoryRecord& record);

// The path "Copy path" puts on the clipboard: where the file is now, else where it was.
std::wstring HistoryCopyPath(const HistoryRecord& record);

// The ids of the records to undo among the chosen rows, in their order (newest first), leaving
// out what cannot be undone.
std::vector<std::uint64_t> UndoableIds(const HistoryModel& model, const std::vector<std::uint32_t>& rows);

// "12 of 340 entries".
std::wstring HistoryCountText(std::size_t shown, std::size_t total);

/*
 * Turns history records into what a list shows: the rows that match a search, and the text of each
 * cell. UpdateHistoryModel has to run first: it builds the folded text buffer, its offsets and the
 * folder numbers, which FilterHistory reads to answer a query with row indices. Those indices lead
 * back into the model's records, for the cell texts and for the ids to undo. Filtering depends on
 * the per-record arrays keeping the same length and order as the records.
 */
#include "ui/HistoryView.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <cwchar>
#include <string_view>

#include "base/Localization.h"
#include "core/PathHelpers.h"
#include "core/RuleModel.h"

namespace {

// The record's searchable text, folded, appended to out: its paths, entry and rule, each ended by a
// line feed (never typed into the search box, so no match runs across two parts).
void AppendSearchText(const HistoryRecord& r, std::wstring& out) {
    // Folding starts at this position, so texts already in the buffer are not gone over again for
    // each new record.
    const std::size_t start = out.size();
    for (const std::wstring* part : {&r.source, &r.destination, &r.entryName, &r.restoredPath, &r.rule}) {
        // An empty part adds no line feed either, so a record with all its parts empty has a text
        // of length zero and two equal offsets.
        if (part->empty())
            continue;
        out += *part;
        out += L'\n';
    }
    for (std::size_t i = start; i < out.size(); ++i) {
        wchar_t& c = out[i];
        // The ranges must match those in FoldForSearch, or a folded query would miss stored text.
        // Adding 32 turns A (65) into a (97) and 0xC0 into 0xE0; 0xD7 is left out because it is
        // the multiplication sign, not a letter.
        if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<wchar_t>(c + 32);
    }
}

const wchar_t* OutcomeKey(const HistoryRecord& r) {
    switch (r.outcome) {
        case HistoryOutcome::Moved:
            // Folder keys are compared, not the folder texts, so two spellings with one key count
            // as the same folder and the move is shown as a rename.
            return MakeFolderKey(SplitPath(r.source).folder) == MakeFolderKey(SplitPath(r.destination).folder)
                       ? L"history.outcome.renamed"
                       : L"history.outcome.moved";
        case HistoryOutcome::Zipped:
            return L"history.outcome.zipped";
        case HistoryOutcome::Recycled:
            return L"history.outcome.recycled";
        case HistoryOutcome::DeletedPermanently:
            return L"history.outcome.deleted";
    }
    return L"history.outcome.moved";
}

// Null means there is no state to add; WhatHappenedText then leaves out the separator too.
const wchar_t* StateKey(UndoState state) {
    switch (state) {
        case UndoState::Undoing:
            return L"history.state.undoing";
        case UndoState::Undone:
            return L"history.state.undone";
        case UndoState::Released:
            return L"history.state.released";
        case UndoState::None:
            break;
    }
    return nullptr;
}

}  // namespace

// Each character maps to one character, so the length stays the same. Letters beyond Latin-1 are
// not folded and match by exact case.
std::wstring FoldForSearch(const std::wstring& text) {
    std::wstring folded = text;
    for (wchar_t& c : folded) {
        if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<wchar_t>(c + 32);
    }
    return folded;
}

void UpdateHistoryModel(HistoryModel& model, HistoryEntries latest) {
    const std::size_t known = std::min(model.records.size(), latest.size());
    // After the reset the model holds no records, so this test fails in the nested call and the
    // recursion ends there.
    if (latest.size() < model.records.size()) {  // a new history (tests): start again
        model = HistoryModel{};
        return UpdateHistoryModel(model, std::move(latest));
    }
    // Records whose object was replaced (a state change): their texts go aside.
    for (std::size_t i = 0; i < known; ++i) {
        // A change counts when it arrives as a new object; the fields themselves are not compared.
        if (model.records[i] == latest[i])
            continue;
        std::wstring text;
        AppendSearchText(*latest[i], text);
        // The old text stays in haystack, since taking it out would shift every later offset. The
        // mark in isReplaced sends readers here instead, and a further change of the same record
        // overwrites this entry.
        model.replaced[static_cast<std::uint32_t>(i)] = std::move(text);
        model.isReplaced[i] = 1;
    }
    // New records: their texts appended, their folders numbered.
    std::unordered_map<std::wstring, std::uint32_t> idOfFolder;
    const std::size_t foldersBefore = model.folderKeys.size();
    // The leading 0 gives offsets one element more than there are records: texts of 10 and 15
    // characters give 0, 10, 25.
    if (model.offsets.empty())
        model.offsets.push_back(0);
    for (std::size_t i = known; i < latest.size(); ++i) {
        const HistoryRecord& r = *latest[i];
        AppendSearchText(r, model.haystack);
        model.offsets.push_back(static_cast<std::uint32_t>(model.haystack.size()));
        // Many records share a folder, so the cache by raw spelling saves making the key and
        // searching folderKeys again within this call.
        auto cached = idOfFolder.find(r.folder);
        if (cached == idOfFolder.end()) {
            const std::wstring key = MakeFolderKey(r.folder);
            auto existing = std::find(model.folderKeys.begin(), model.folderKeys.end(), key);
            const std::uint32_t id = static_cast<std::uint32_t>(existing - model.folderKeys.begin());
            if (existing == model.folderKeys.end()) {
                // A key's position is its number, stored in folderIds, so folderKeys must keep its
                // order and may only grow at the end. An empty folder gets a number as well but is
                // not offered as a choice.
                model.folderKeys.push_back(key);
                if (!r.folder.empty())
                    model.folders.push_back(r.folder);
            }
            cached = idOfFolder.emplace(r.folder, id).first;
        }
        model.folderIds.push_back(cached->second);
        model.isReplaced.push_back(0);
    }
    // The old records are needed by the loops above, so they are given up last.
    model.records = std::move(latest);
    if (model.folderKeys.size() != foldersBefore)
        std::sort(
            model.folders.begin(), model.folders.end(),
            [](const std::wstring& a, const std::wstring& b) { return MakeFolderKey(a) < MakeFolderKey(b); });
}

std::wstring_view HistorySearchText(const HistoryModel& model, std::uint32_t index) {
    // The index must be below the record count, as it is not checked here. The returned view
    // points into the model and must not be kept across an update.
    if (model.isReplaced[index])
        return model.replaced.find(index)->second;
    return std::wstring_view(model.haystack)
        .substr(model.offsets[index], model.offsets[index + 1] - model.offsets[index]);
}

std::vector<std::uint32_t> FilterHistory(const HistoryModel& model, const std::wstring& query,
                                         const std::wstring& folderKey,
                                         const std::vector<std::uint32_t>* narrowFrom) {
    const std::wstring folded = FoldForSearch(query);
    // The folder as its number; a folder no record has shows nothing.
    std::uint32_t folderId = 0;
    if (!folderKey.empty()) {
        auto found = std::find(model.folderKeys.begin(), model.folderKeys.end(), folderKey);
        if (found == model.folderKeys.end())
            return {};
        folderId = static_cast<std::uint32_t>(found - model.folderKeys.begin());
    }
    auto keeps = [&](std::uint32_t i) {
        // The number comparison comes first because it is far cheaper than a text search.
        if (!folderKey.empty() && model.folderIds[i] != folderId)
            return false;
        return folded.empty() || HistorySearchText(model, i).find(folded) != std::wstring_view::npos;
    };
    std::vector<std::uint32_t> rows;
    // Rows are taken in the order given, so a newest-first list stays newest first without
    // sorting.
    if (narrowFrom) {
        for (std::uint32_t i : *narrowFrom)
            if (i < model.records.size() && keeps(i))
                rows.push_back(i);
        return rows;
    }
    if (!folded.empty()) {
        // One pass over the whole buffer: each hit names its record, and the search goes on after that
        // record's text. Records whose text was replaced are tested on their own.
        const std::wstring_view hay(model.haystack);
        std::size_t record = 0;
        for (std::size_t at = hay.find(folded); at != std::wstring_view::npos;) {
            // The last offset not above the hit marks its record. With offsets 0, 10, 25 a hit at
            // 12 finds 25 at index 2, less 1 gives record 1; a hit at exactly 10 also gives 1.
            // Hits only move forward, so the search can begin at the previous record.
            record = std::size_t(std::upper_bound(model.offsets.begin() + record, model.offsets.end(), at) -
                                 model.offsets.begin()) -
                     1;
            if (record >= model.records.size())
                break;
            if (!model.isReplaced[record] && (folderKey.empty() || model.folderIds[record] == folderId))
                rows.push_back(static_cast<std::uint32_t>(record));
            // Jumping to the next record's start keeps a record with several hits from being
            // listed twice.
            at = hay.find(folded, model.offsets[record + 1]);
        }
        // The pass above skipped these records, since haystack still holds their old texts, so no
        // index is added twice.
        for (const auto& [index, text] : model.replaced)
            if (keeps(index))
                rows.push_back(index);
        // The buffer pass yields oldest first and the map has no set order; higher indices are
        // newer.
        std::sort(rows.begin(), rows.end(), std::greater<std::uint32_t>());
        return rows;
    }
    rows.reserve(model.records.size());
    for (std::size_t i = model.records.size(); i-- > 0;)
        if (keeps(static_cast<std::uint32_t>(i)))
            rows.push_back(static_cast<std::uint32_t>(i));
    return rows;
}

std::wstring FormatHistoryTime(std::uint64_t timeMs) {
    // FILETIME counts 100-nanosecond steps from 1601, so timeMs is taken as milliseconds from that
    // same start: 1000 becomes 10,000,000 steps, one second.
    const std::uint64_t ticks = timeMs * 10000;
    FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    FILETIME local{};
    SYSTEMTIME t{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t))
        return std::wstring();
    wchar_t text[32];
    swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond);
    return text;
}

std::wstring WhatHappenedText(const HistoryRecord& record) {
    std::wstring text = Translate(OutcomeKey(record));
    if (const wchar_t* state = StateKey(record.undoState))
        text += L"; " + Translate(state);
    return text;
}

std::wstring HistoryCurrentPath(const HistoryRecord& record) {
    // An undo state without a restored path falls through, so the outcome still decides what is
    // shown.
    if (record.undoState != UndoState::None && !record.restoredPath.empty())
        return record.restoredPath;
    switch (record.outcome) {
        case HistoryOutcome::Moved:
        case HistoryOutcome::Zipped:
            return record.destination;
        case HistoryOutcome::Recycled:
        case HistoryOutcome::DeletedPermanently:
            break;
    }
    return std::wstring();
}

std::wstring HistoryCopyPath(const HistoryRecord& record) {
    std::wstring now = HistoryCurrentPath(record);
    return now.empty() ? record.source : now;
}

std::wstring HistoryCellText(const HistoryRecord& record, HistoryColumn column) {
    switch (column) {
        case HistoryColumn::Time:
            return FormatHistoryTime(record.timeMs);
        case HistoryColumn::Rule:
            return record.rule;
        case HistoryColumn::File:
            return SplitPath(record.source).name;
        case HistoryColumn::WhatHappened:
            return WhatHappenedText(record);
        case HistoryColumn::WhereNow:
            // Once an undo state is set, these special texts no longer apply and the cell follows
            // HistoryCurrentPath, which may be empty.
            if (record.undoState == UndoState::None) {
                // The cell names the entry inside the archive, whereas HistoryCurrentPath gives
                // the archive alone, a file that can be selected in its folder.
                if (record.outcome == HistoryOutcome::Zipped)
                    return JoinPath(record.destination, record.entryName);
                if (record.outcome == HistoryOutcome::Recycled)
                    return Translate(L"history.where.recycle_bin");
                if (record.outcome == HistoryOutcome::DeletedPermanently)
                    return Translate(L"history.where.deleted");
            }
            return HistoryCurrentPath(record);
    }
    return std::wstring();
}

std::vector<std::uint64_t> UndoableIds(const HistoryModel& model, const std::vector<std::uint32_t>& rows) {
    std::vector<std::uint64_t> ids;
    // Rows beyond the records are skipped. Ids are returned because they identify a record without
    // the model.
    for (std::uint32_t row : rows)
        if (row < model.records.size() && IsUndoable(*model.records[row]))
            ids.push_back(model.records[row]->id);
    return ids;
}

std::wstring HistoryCountText(std::size_t shown, std::size_t total) {
    // No spaces are added here, so the translated parts have to bring their own.
    return std::to_wstring(shown) + Translate(L"history.count_of") + std::to_wstring(total) +
           Translate(L"history.count_suffix");
}

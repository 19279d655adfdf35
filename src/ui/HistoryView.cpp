#include "ui/HistoryView.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string_view>

#include "base/Localization.h"
#include "core/PathHelpers.h"
#include "core/RuleModel.h"

namespace {

std::wstring SearchTextOf(const HistoryRecord& r) {
    std::wstring text = SplitPath(r.source).name;
    for (const std::wstring* part : {&r.source, &r.destination, &r.entryName, &r.restoredPath, &r.rule}) {
        if (part->empty())
            continue;
        text += L'\n';  // never typed into the search box, so no match runs across two parts
        text += *part;
    }
    return FoldForSearch(text);
}

const wchar_t* OutcomeKey(const HistoryRecord& r) {
    switch (r.outcome) {
        case HistoryOutcome::Moved:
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
    model.searchTexts.resize(latest.size());
    model.folderKeys.resize(latest.size());
    bool foldersChanged = latest.size() != model.records.size();
    for (std::size_t i = 0; i < latest.size(); ++i) {
        if (i < known && model.records[i] == latest[i])
            continue;
        model.searchTexts[i] = SearchTextOf(*latest[i]);
        model.folderKeys[i] = MakeFolderKey(latest[i]->folder);
        foldersChanged = true;
    }
    model.records = std::move(latest);
    if (!foldersChanged)
        return;
    std::vector<std::wstring> folders;
    std::vector<std::wstring> seen;
    for (std::size_t i = 0; i < model.records.size(); ++i) {
        const std::wstring& key = model.folderKeys[i];
        if (model.records[i]->folder.empty() || std::binary_search(seen.begin(), seen.end(), key))
            continue;
        seen.insert(std::upper_bound(seen.begin(), seen.end(), key), key);
        folders.push_back(model.records[i]->folder);
    }
    std::sort(folders.begin(), folders.end(),
              [](const std::wstring& a, const std::wstring& b) { return MakeFolderKey(a) < MakeFolderKey(b); });
    model.folders = std::move(folders);
}

std::vector<std::uint32_t> FilterHistory(const HistoryModel& model, const std::wstring& query,
                                         const std::wstring& folderKey, const std::vector<std::uint32_t>* narrowFrom) {
    const std::wstring folded = FoldForSearch(query);
    auto keeps = [&](std::uint32_t i) {
        if (!folderKey.empty() && model.folderKeys[i] != folderKey)
            return false;
        return folded.empty() || std::wstring_view(model.searchTexts[i]).find(folded) != std::wstring_view::npos;
    };
    std::vector<std::uint32_t> rows;
    if (narrowFrom) {
        for (std::uint32_t i : *narrowFrom)
            if (i < model.records.size() && keeps(i))
                rows.push_back(i);
        return rows;
    }
    rows.reserve(model.records.size());
    for (std::size_t i = model.records.size(); i-- > 0;)
        if (keeps(static_cast<std::uint32_t>(i)))
            rows.push_back(static_cast<std::uint32_t>(i));
    return rows;
}

std::wstring FormatHistoryTime(std::uint64_t timeMs) {
    const std::uint64_t ticks = timeMs * 10000;
    FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    FILETIME local{};
    SYSTEMTIME t{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t))
        return std::wstring();
    wchar_t text[32];
    swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

std::wstring WhatHappenedText(const HistoryRecord& record) {
    std::wstring text = Translate(OutcomeKey(record));
    if (const wchar_t* state = StateKey(record.undoState))
        text += L"; " + Translate(state);
    return text;
}

std::wstring HistoryCurrentPath(const HistoryRecord& record) {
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
            if (record.undoState == UndoState::None) {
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
    for (std::uint32_t row : rows)
        if (row < model.records.size() && IsUndoable(*model.records[row]))
            ids.push_back(model.records[row]->id);
    return ids;
}

std::wstring HistoryCountText(std::size_t shown, std::size_t total) {
    return std::to_wstring(shown) + Translate(L"history.count_of") + std::to_wstring(total) +
           Translate(L"history.count_suffix");
}

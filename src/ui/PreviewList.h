#pragma once
// The list both previews show: the rows are built from a preview result by plain functions (tests
// call them without a window) and shown by a virtual report list that draws group headings in bold,
// permanent deletions in red and files another rule takes first in grey. Plus the layout both
// preview windows share and the position of a window beside another.

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/RuleModel.h"
#include "engine/Preview.h"
#include "ui/MainLayout.h"

// Child ids of both preview windows.
constexpr int kPreviewSummaryId = 10;
constexpr int kPreviewListId = 11;
constexpr int kPreviewHelpId = 12;
constexpr int kPreviewCloseId = 13;
constexpr int kPreviewRunId = 14;
constexpr int kPreviewRefreshId = 15;

enum class PreviewRowKind { Group, File };

struct PreviewRow {
    PreviewRowKind kind = PreviewRowKind::File;
    std::wstring file;     // the file below the folder; a group's heading
    std::wstring outcome;  // what would happen; a group's action
    bool danger = false;   // a permanent deletion
    bool muted = false;    // taken first by another rule, or skipped
    std::size_t item = 0;  // File rows: index into the result's items

    bool operator==(const PreviewRow&) const = default;
};

// The file's path below folder ("sub\a.txt"); the whole path when it is not below it.
std::wstring PathBelowFolder(const std::wstring& path, const std::wstring& folder);

// A rule's preview: one row per listed file, in the order a scan meets them.
std::vector<PreviewRow> BuildRulePreviewRows(const PreviewResult& result, const std::vector<Rule>& rules,
                                             const std::wstring& folder);
// A folder's preview: per rule with matches, in rule order, a heading with its count and action,
// then its listed files.
std::vector<PreviewRow> BuildFolderPreviewRows(const PreviewResult& result, const std::vector<Rule>& rules,
                                               const std::wstring& folder);

// The line above the list: counts, what is not listed, why there is no preview.
std::wstring PreviewSummaryText(const PreviewResult& result, bool rulePreview, bool ruleSwitchedOff);

// The virtual list (child of parent, with id) and its rows.
HWND CreatePreviewList(HWND parent, int id, HFONT font);
void SetPreviewListRows(HWND list, std::vector<PreviewRow> rows);
const std::vector<PreviewRow>& GetPreviewListRows(HWND list);
// The parent's WM_NOTIFY for the list (texts and colours); false when the notification is not the
// list's.
bool OnPreviewListNotify(NMHDR* header, LRESULT& answer);
// Sets the two columns' widths for the list's client width.
void FitPreviewListColumns(HWND list);

// A tooltip of window (topmost, shown while the window is inactive too) for each control with the
// text of its key; null when it cannot be made.
struct PreviewTool {
    HWND control;
    const wchar_t* key;
};
HWND CreatePreviewTooltip(HWND window, const std::vector<PreviewTool>& tools);

// Both windows: a summary line on top, the list, a row of buttons at the bottom.
struct PreviewWindowLayout {
    LayoutRect summary, list, help, run, refresh, close;
};
PreviewWindowLayout ComputePreviewWindowLayout(int clientWidth, int clientHeight, int runWidth,
                                               int refreshWidth, int closeWidth);

// Where a window of width x height goes beside another's rectangle, inside workArea: to its right,
// else to its left, else below, else above. When no side has room for the full size, the side that
// holds the largest window of at least minWidth x minHeight, made as large as that side allows; when
// none holds even that, at the work area's right edge over the other.
RECT BesideRect(const RECT& other, const RECT& workArea, int width, int height, int minWidth, int minHeight);

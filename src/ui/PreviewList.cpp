/*
 * Turns a preview result into display rows, shows them in an owner-data list view, and works out
 * the geometry the preview windows need. Rows are built first by functions that touch no window,
 * then handed to the list, which keeps them in a record reached through a window property. The
 * control holds no text itself: painting comes back as notifications that the parent must pass to
 * OnPreviewListNotify, which reads the same record. A subclass procedure frees that record when
 * the list window dies, so callers free nothing but the window.
 */
#include "ui/PreviewList.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "base/Localization.h"
#include "core/PathHelpers.h"
#include "ui/RuleWords.h"

// The list is virtual (LVS_OWNERDATA): it asks for each visible cell's text, so showing 500 rows
// costs one message, and the rows live in a record the list owns, freed with it.

namespace {

// SetWindowSubclass identifies a subclass by procedure and id together, so removal has to use this
// same value with ListProc.
constexpr UINT_PTR kSubclassId = 0x5057;  // "PW"
constexpr COLORREF kDangerColour = RGB(200, 0, 0);

// One record per list, allocated in CreatePreviewList. The vector cleans up after itself, but bold
// is a bare GDI handle, so whoever deletes the record must delete the font first.
struct ListState {
    std::vector<PreviewRow> rows;
    HFONT bold = nullptr;
};

// Lets GetPreviewListRows return a reference even when the window has no record.
const std::vector<PreviewRow> kNoRows;

// The record is found through a window property (the subclass frees it with the list).
constexpr wchar_t kStateProp[] = L"Sortwell.PreviewRows";

// Gives null for a null handle and for a window without the property, which is how the functions
// below ignore windows that are not a preview list.
ListState* StateOf(HWND list) {
    return list ? static_cast<ListState*>(GetPropW(list, kStateProp)) : nullptr;
}

// The record arrives as the subclass reference data, the same pointer the window property holds.
LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    // WM_NCDESTROY is the last message a window receives, so no later paint or notification can
    // need the rows.
    if (message == WM_NCDESTROY) {
        auto* state = reinterpret_cast<ListState*>(data);
        // The property goes before the record is deleted, so StateOf cannot hand out a pointer to
        // freed memory.
        RemovePropW(list, kStateProp);
        if (state && state->bold)
            DeleteObject(state->bold);
        delete state;
        RemoveWindowSubclass(list, ListProc, kSubclassId);
    }
    // WM_NCDESTROY is passed on as well, because the list view has its own cleanup to do.
    return DefSubclassProc(list, message, wParam, lParam);
}

std::wstring Count(std::size_t n) {
    return std::to_wstring(n);
}

// Builds the row for one item. The item's index is stored because a row's position differs from it
// as soon as group headings are mixed in.
PreviewRow FileRow(const PreviewResult& result, std::size_t index, const std::vector<Rule>& rules,
                   const std::wstring& folder) {
    const PreviewItem& item = result.items[index];
    PreviewRow row;
    row.item = index;
    row.file = PathBelowFolder(item.path, folder);
    // A negative takenBy means no other rule took the file. The sign is tested before the cast,
    // since -1 as a size_t would be a huge number; an index past the rules falls through to the
    // item's own outcome.
    if (item.takenBy >= 0 && std::size_t(item.takenBy) < rules.size()) {
        row.outcome = TranslateWith(L"preview.outcome.taken_first",
                                    {{L"rule", RuleDisplayName(rules[std::size_t(item.takenBy)])}});
        row.muted = true;
        // Returning here leaves danger false: this rule's own action is not shown for a file that
        // another rule takes.
        return row;
    }
    row.outcome = DescribeOutcome(item.outcome, item.path);
    row.danger = item.outcome.action == PlannedAction::DeletePermanently;
    row.muted = item.outcome.conflict == PlannedConflict::Skip;
    return row;
}

}  // namespace

// With folder "C:\data\" the base becomes "C:\data", so "C:\data\sub\a.txt" gives "sub\a.txt". The
// folder itself has nothing below it and comes back whole.
std::wstring PathBelowFolder(const std::wstring& path, const std::wstring& folder) {
    std::wstring base = folder;
    while (!base.empty() && EndsWithSeparator(base))
        base.pop_back();
    // The character after the base must be a separator; otherwise "C:\database\x.txt" would count
    // as lying below "C:\data". The length test comes first so that this index exists.
    if (base.empty() || path.size() <= base.size() + 1 || !IsPathSeparator(path[base.size()]))
        return path;
    // Both sides go through LowerAscii for the comparison only; the returned tail keeps the path's
    // own spelling.
    if (LowerAscii(path.substr(0, base.size())) != LowerAscii(base))
        return path;
    return path.substr(base.size() + 1);
}

// Row i describes item i here, because no headings are inserted.
std::vector<PreviewRow> BuildRulePreviewRows(const PreviewResult& result, const std::vector<Rule>& rules,
                                             const std::wstring& folder) {
    std::vector<PreviewRow> rows;
    rows.reserve(result.items.size());
    for (std::size_t i = 0; i < result.items.size(); ++i)
        rows.push_back(FileRow(result, i, rules, folder));
    return rows;
}

std::vector<PreviewRow> BuildFolderPreviewRows(const PreviewResult& result, const std::vector<Rule>& rules,
                                               const std::wstring& folder) {
    std::vector<PreviewRow> rows;
    // The shorter of the two vectors sets the limit, so a result with fewer counters than there
    // are rules is not read past its end.
    for (std::size_t r = 0; r < rules.size() && r < result.matchedByRule.size(); ++r) {
        if (result.matchedByRule[r] == 0)
            continue;
        PreviewRow heading;
        heading.kind = PreviewRowKind::Group;
        // The count comes from matchedByRule and not from the rows added below, so it can be
        // larger than the number of files listed under the heading.
        heading.file = TranslateWith(L"preview.group", {{L"rule", RuleDisplayName(rules[r])},
                                                        {L"count", Count(result.matchedByRule[r])}});
        heading.outcome = DescribeRuleAction(rules[r]);
        // A delete that goes through the recycle bin is not marked; only one that skips it is.
        heading.danger = rules[r].actionType == ActionType::Delete && rules[r].skipRecycleBin;
        rows.push_back(heading);
        // The items are scanned once per rule with matches, which groups them by rule while
        // keeping their order inside each group.
        for (std::size_t i = 0; i < result.items.size(); ++i)
            if (result.items[i].rule == int(r))
                rows.push_back(FileRow(result, i, rules, folder));
    }
    return rows;
}

std::wstring PreviewSummaryText(const PreviewResult& result, bool rulePreview, bool ruleSwitchedOff) {
    // A stopped preview shows only its error; the counts are left out.
    if (!result.stoppedBy.empty())
        return TranslateWith(L"preview.stopped", {{L"error", result.stoppedBy}});
    // The later sentences are appended with no separator, so each translated text has to bring its
    // own leading space.
    std::wstring text = TranslateWith(
        L"preview.summary", {{L"examined", Count(result.examined)}, {L"matched", Count(result.matched)}});
    if (rulePreview && result.takenFirst > 0)
        text += TranslateWith(L"preview.summary.taken_first", {{L"count", Count(result.takenFirst)}});
    if (result.NotShown() > 0)
        text += TranslateWith(L"preview.summary.more",
                              {{L"shown", Count(result.items.size())}, {L"rest", Count(result.NotShown())}});
    if (rulePreview && ruleSwitchedOff)
        text += Translate(L"preview.inactive");
    return text;
}

// Returns null with nothing left behind when a step it checks fails. The 10 x 10 size is a
// placeholder until the parent lays the list out.
HWND CreatePreviewList(HWND parent, int id, HFONT font) {
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA |
                                    LVS_SHOWSELALWAYS | LVS_SINGLESEL,
                                0, 0, 10, 10, parent, reinterpret_cast<HMENU>(INT_PTR(id)),
                                GetModuleHandleW(nullptr), nullptr);
    if (!list)
        return nullptr;
    if (font)
        SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const std::wstring headings[2] = {Translate(L"preview.column.file"),
                                      Translate(L"preview.column.outcome")};
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        // The message takes a non-const pointer, but inserting a column only reads and copies the
        // text, so headings need not outlive this function.
        column.pszText = const_cast<wchar_t*>(headings[i].c_str());
        // A starting width only; FitPreviewListColumns sets the real one.
        column.cx = 200;
        column.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
    }
    auto state = std::make_unique<ListState>();
    LOGFONTW face{};
    // The bold face copies the list's font and changes nothing but the weight. Without a font it
    // stays null, and headings are drawn in the list's normal font.
    if (font && GetObjectW(font, sizeof(face), &face)) {
        face.lfWeight = FW_BOLD;
        state->bold = CreateFontIndirectW(&face);
    }
    // Both links are needed: the property to find the record, the subclass to free it. If either
    // fails, the property is removed and the font deleted by hand, while the unique_ptr still owns
    // the record and frees it on return.
    if (!SetPropW(list, kStateProp, state.get()) ||
        !SetWindowSubclass(list, ListProc, kSubclassId, reinterpret_cast<DWORD_PTR>(state.get()))) {
        RemovePropW(list, kStateProp);
        if (state->bold)
            DeleteObject(state->bold);
        DestroyWindow(list);
        return nullptr;
    }
    // From here ListProc owns the record.
    state.release();
    return list;
}

void SetPreviewListRows(HWND list, std::vector<PreviewRow> rows) {
    ListState* state = StateOf(list);
    if (!state)
        return;
    // The rows are replaced before the count is announced, so any text the list then asks for
    // comes from the new rows.
    state->rows = std::move(rows);
    SendMessageW(list, LVM_SETITEMCOUNT, WPARAM(state->rows.size()), 0);
    // The new rows may be as many as the old ones with different texts, so everything is
    // repainted.
    InvalidateRect(list, nullptr, TRUE);
}

// The reference is into the list's record: the next SetPreviewListRows changes what it shows, and
// destroying the list ends it.
const std::vector<PreviewRow>& GetPreviewListRows(HWND list) {
    ListState* state = StateOf(list);
    return state ? state->rows : kNoRows;
}

// The sender is recognised by its record, not by its child id. The answer is written only when the
// function returns true, and stays 0 for notifications without special handling.
bool OnPreviewListNotify(NMHDR* header, LRESULT& answer) {
    ListState* state = header ? StateOf(header->hwndFrom) : nullptr;
    if (!state)
        return false;
    answer = 0;
    if (header->code == LVN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
        const int index = info->item.iItem;
        if ((info->item.mask & LVIF_TEXT) && index >= 0 && std::size_t(index) < state->rows.size() &&
            info->item.pszText && info->item.cchTextMax > 0) {
            const PreviewRow& row = state->rows[std::size_t(index)];
            const std::wstring& text = info->item.iSubItem == 0 ? row.file : row.outcome;
            // One place is kept for the terminator, which copy does not write: with a buffer of
            // 260, a text of 300 characters is cut to 259 and the zero goes to index 259.
            const std::size_t n = std::min(text.size(), std::size_t(info->item.cchTextMax - 1));
            text.copy(info->item.pszText, n);
            info->item.pszText[n] = L'\0';
        }
        return true;
    }
    if (header->code == NM_CUSTOMDRAW) {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        switch (draw->nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
                // Custom draw goes down in steps: this answer asks for a call per row, and the
                // next one for a call per cell. Without both, the cell stage below would not be
                // reached.
                answer = CDRF_NOTIFYITEMDRAW;
                return true;
            case CDDS_ITEMPREPAINT:
                answer = CDRF_NOTIFYSUBITEMDRAW;
                return true;
            case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
                const std::size_t index = std::size_t(draw->nmcd.dwItemSpec);
                // A row beyond the record gets the default drawing, since answer is still 0.
                if (index >= state->rows.size())
                    return true;
                const PreviewRow& row = state->rows[index];
                const bool selected = (draw->nmcd.uItemState & CDIS_SELECTED) != 0;
                // The font stays selected for the cells after: every cell sets its own.
                HFONT font = row.kind == PreviewRowKind::Group && state->bold
                                 ? state->bold
                                 : reinterpret_cast<HFONT>(SendMessageW(header->hwndFrom, WM_GETFONT, 0, 0));
                if (font)
                    SelectObject(draw->nmcd.hdc, font);
                // A heading turns red across both cells, a file only in its outcome. Danger is
                // tested before muted, so an unselected file with both flags has a red outcome and
                // a grey name.
                const bool outcomeCell = draw->iSubItem == 1 || row.kind == PreviewRowKind::Group;
                if (!selected && outcomeCell && row.danger)
                    draw->clrText = kDangerColour;
                else if (!selected && row.muted)
                    draw->clrText = GetSysColor(COLOR_GRAYTEXT);
                else
                    draw->clrText = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
                // Tells the control that the font in the device context was changed, so it
                // measures and draws with the new one.
                answer = CDRF_NEWFONT;
                return true;
            }
            default:
                return true;
        }
    }
    return true;
}

// The file column gets two fifths: a client width of 504 leaves 500, split into 200 and 300. The
// client area excludes a vertical scroll bar, so the result depends on whether the rows already
// need one.
void FitPreviewListColumns(HWND list) {
    RECT client{};
    if (!list || !GetClientRect(list, &client))
        return;
    const int width = std::max(int(client.right - client.left) - 4, 100);
    const int file = std::max(width * 2 / 5, 60);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, file);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, std::max(width - file, 60));
}

// Controls with a null handle are skipped, so a window can pass its whole table even if it lacks
// some buttons.
HWND CreatePreviewTooltip(HWND window, const std::vector<PreviewTool>& tools) {
    HWND tooltip = CreateWindowExW(
        WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!tooltip)
        return nullptr;
    // Setting a maximum width also makes the tooltip wrap long texts instead of showing one line.
    SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, 400);
    for (const PreviewTool& tool : tools) {
        if (!tool.control)
            continue;
        std::wstring text = Translate(tool.key);
        TTTOOLINFOW info{};
        // The V2 size leaves out the structure's last field, which older common controls do not
        // accept.
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        // The id is a control's handle, and the tooltip subclasses that control to see its mouse
        // messages, so the window need not relay them.
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = window;
        info.uId = reinterpret_cast<UINT_PTR>(tool.control);
        info.lpszText = text.data();
        SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    return tooltip;
}

// For 600 x 400 the buttons sit at y = 400 - 10 - 25 = 365, and the list is 365 - 10 - 48 = 307
// high. The lower bounds keep sizes positive in a tiny window.
PreviewWindowLayout ComputePreviewWindowLayout(int w, int h, int runWidth, int refreshWidth, int closeWidth) {
    PreviewWindowLayout l;
    constexpr int kMargin = 10;
    constexpr int kButtonHeight = 25;
    l.summary = {kMargin, 8, std::max(w - 2 * kMargin, 50), 36};
    const int buttonsY = std::max(h - kMargin - kButtonHeight, 100);
    l.list = {kMargin, 48, std::max(w - 2 * kMargin, 50), std::max(buttonsY - 10 - 48, 50)};
    l.help = {kMargin, buttonsY, 24, kButtonHeight};
    int x = kMargin + 24 + kMargin;
    // A width of 0 means the window has no such button: its rectangle keeps the default, and the
    // next button moves into its place.
    if (runWidth > 0) {
        l.run = {x, buttonsY, runWidth, kButtonHeight};
        x += runWidth + kMargin;
    }
    if (refreshWidth > 0)
        l.refresh = {x, buttonsY, refreshWidth, kButtonHeight};
    l.close = {std::max(w - kMargin - closeWidth, x), buttonsY, closeWidth, kButtonHeight};
    return l;
}

RECT BesideRect(const RECT& other, const RECT& work, int width, int height, int minWidth, int minHeight) {
    struct Side {
        LONG room;        // free pixels on that side
        bool horizontal;  // right or left: the room limits the width
        bool after;       // right or below
    };
    // The order is the preference: the first pass takes the first side that fits, and the second
    // keeps the earlier side when areas are equal.
    const Side sides[] = {
        {work.right - other.right, true, true},
        {other.left - work.left, true, false},
        {work.bottom - other.bottom, false, true},
        {other.top - work.top, false, false},
    };
    // Puts the window flush against the chosen side and slides it along the other axis to stay in
    // the work area. With a work area from 0 to 1040, a height of 600 and other.top at 700, the
    // top becomes 440. The inner max keeps clamp's upper bound from falling below its lower one
    // when the window is larger than the work area.
    auto place = [&](const Side& side, LONG w, LONG h) {
        RECT r{};
        if (side.horizontal) {
            r.left = side.after ? other.right : other.left - w;
            r.top = std::clamp<LONG>(other.top, work.top, std::max<LONG>(work.bottom - h, work.top));
        } else {
            r.top = side.after ? other.bottom : other.top - h;
            r.left = std::clamp<LONG>(other.left, work.left, std::max<LONG>(work.right - w, work.left));
        }
        r.right = r.left + w;
        r.bottom = r.top + h;
        return r;
    };
    for (const Side& side : sides)
        if (side.room >= (side.horizontal ? width : height))
            return place(side, width, height);
    // No side has full room, so the size is cut in the limited direction only. For 800 x 600, 500
    // free pixels on the right give 300000 and 300 below give 240000, so the right wins if both
    // meet the minimum.
    const Side* best = nullptr;
    long long bestArea = 0;
    for (const Side& side : sides) {
        const LONG w = side.horizontal ? side.room : width;
        const LONG h = side.horizontal ? height : side.room;
        const long long area = (long long)w * h;
        if (w >= minWidth && h >= minHeight && area > bestArea) {
            best = &side;
            bestArea = area;
        }
    }
    if (best)
        return place(*best, best->horizontal ? best->room : width, best->horizontal ? height : best->room);
    // Last resort: full size, aligned to the right edge, or to the left edge when the window is
    // wider than the work area.
    RECT r{};
    r.left = std::max<LONG>(work.right - width, work.left);
    r.top = std::clamp<LONG>(other.top, work.top, std::max<LONG>(work.bottom - height, work.top));
    r.right = r.left + width;
    r.bottom = r.top + height;
    return r;
}

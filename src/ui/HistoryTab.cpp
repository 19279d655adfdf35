/*
 * Builds and runs the history page: its controls, their layout, the two filters, and the commands
 * that undo, open a folder or copy a path. The state sits in file-level variables without a lock,
 * so the code belongs to the main window's thread. CreateHistoryTab comes first and
 * ForgetHistoryTab last. In between, a search, a folder choice and a refresh all end in ShowRows,
 * which replaces gRows and then calls UpdateButtons. gRows holds positions in gModel.records, so a
 * changed model needs a new filter pass before its rows are used.
 */
#include "ui/HistoryTab.h"

// How the tab works: the list is virtual (LVS_OWNERDATA). The tab keeps a HistoryModel (shared
// pointers to the history's records plus their precomputed search texts) and gRows, the indices
// the filter lets through, newest first; the list only knows the row count and asks for the texts
// of the rows it paints. A keystroke in the search box filters the model again, only among the
// rows of the last filter when the new text extends the last one.
//
// The history posts MSG_HISTORY_CHANGED for new records and state changes (one unacknowledged post
// at a time); while the tab shows, that becomes a refresh held to a bounded rate (ThrottledRefresh);
// while it is hidden the tab only notes that it is stale. Undo hands the selected records' ids to
// the undo worker (engine/UndoWorker.h), whose MSG_UNDO_PROGRESS moves the progress bar.

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>

#include "actions/ActionHistory.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/StatusLines.h"
#include "core/PathHelpers.h"
#include "core/RuleModel.h"
#include "engine/UndoWorker.h"
#include "ui/AddressDialog.h"
#include "ui/ButtonFit.h"
#include "ui/ControlIds.h"
#include "ui/DisplayRefresh.h"
#include "ui/HistoryView.h"

namespace {

// Must stay unique among the timers of the main window, because OnHistoryTimer recognises its
// ticks by this id alone.
constexpr UINT_PTR TIMER_HISTORY_REFRESH = 60004;

// Borrowed handles: the windows are children of the main window and are destroyed with it. A
// handle is null before creation, after ForgetHistoryTab or when its creation failed, hence the
// null tests in the helpers.
struct HistoryControls {
    HWND help = nullptr;
    HWND searchLabel = nullptr;
    HWND search = nullptr;
    HWND folderLabel = nullptr;
    HWND folder = nullptr;
    HWND list = nullptr;
    HWND undo = nullptr;
    HWND openFolder = nullptr;
    HWND progress = nullptr;
    HWND cancel = nullptr;
    HWND count = nullptr;
};

HistoryControls gC;
HWND gMain = nullptr;
HistoryModel gModel;
// One position in gModel.records per list row, valid only for the model it was filtered from.
std::vector<std::uint32_t> gRows;
std::wstring gQuery;                       // folded, as last filtered
std::wstring gFolderKey;                   // the folder choice, "" for all
std::vector<std::wstring> gFolderChoices;  // parallel to the choice's entries after the first
bool gVisible = false;
// Starts true so that the first showing of the tab loads the history.
bool gStale = true;
std::function<bool(const std::wstring&)> gOpenFolderOverride;

// Declared ahead because gRefresh stores its address.
void RefreshNow(HWND);
ThrottledRefresh gRefresh{TIMER_HISTORY_REFRESH, 250, RefreshNow};

struct ColumnSpec {
    HistoryColumn column;
    const wchar_t* key;
    int width;
};
// Row i describes list column i: FillCell uses the sub-item number as an index here, so this order
// is also the display order. The last width is only a start value, which LayoutHistoryTab
// replaces.
const ColumnSpec kColumns[kHistoryColumnCount] = {
    {HistoryColumn::Time, L"history.column.time", 130},
    {HistoryColumn::Rule, L"history.column.rule", 120},
    {HistoryColumn::File, L"history.column.file", 160},
    {HistoryColumn::WhatHappened, L"history.column.what", 250},
    {HistoryColumn::WhereNow, L"history.column.where", 320},
};

// The control starts hidden unless the style says otherwise, at a dummy size that LayoutHistoryTab
// corrects. For a child window the menu argument carries the control id, which WM_COMMAND later
// reports.
HWND Child(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id, HFONT font,
           DWORD exStyle = 0) {
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | style, 0, 0, 10, 10, parent,
                                   reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (control && font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void Place(HWND control, const LayoutRect& r) {
    if (control)
        MoveWindow(control, r.x, r.y, r.w, r.h, TRUE);
}

void Show(HWND control, bool visible) {
    if (control)
        ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}

// Width in pixels of the caption's first 255 characters at most, measured in the control's own
// font; 0 without a control or a device context.
int TextWidth(HWND control) {
    if (!control)
        return 0;
    wchar_t text[256] = {};
    GetWindowTextW(control, text, 256);
    HDC dc = GetDC(control);
    if (!dc)
        return 0;
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text, int(wcslen(text)), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

// Wine's virtual list answers LVM_GETNEXTITEM by walking every row, so the cheap count is asked first.
bool HasSelection() {
    return gC.list && SendMessageW(gC.list, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
}

// Translates the selected list rows, from top to bottom, into positions in gModel.records.
// LVM_GETNEXTITEM searches after the given row, so -1 begins at row 0 and each hit serves as the
// next start.
std::vector<std::uint32_t> SelectedRows() {
    std::vector<std::uint32_t> rows;
    if (!HasSelection())
        return rows;
    int row = -1;
    while ((row = int(SendMessageW(gC.list, LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED))) >= 0)
        if (std::size_t(row) < gRows.size())
            rows.push_back(gRows[row]);
    return rows;
}

// Picks the record for the commands that act on one file: the focused row if it is also selected,
// otherwise the topmost selected one. The pointer is borrowed from gModel, so do not keep it
// across a refresh.
const HistoryRecord* FocusedRecord() {
    if (!HasSelection())
        return nullptr;
    int row = int(SendMessageW(gC.list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED | LVNI_SELECTED));
    if (row < 0)
        row = int(SendMessageW(gC.list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (row < 0 || std::size_t(row) >= gRows.size())
        return nullptr;
    return gModel.records[gRows[row]].get();
}

// Row -1 addresses all rows at once. A real state change makes the list send LVN_ITEMCHANGED, so
// UpdateButtons runs before this returns.
void SelectRow(int row, bool selected) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    SendMessageW(gC.list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

// Derives the button states, the progress controls and the count text from the selection, the
// model and the undo worker. One undoable record is enough to enable Undo, because UndoSelection
// picks out the undoable ids itself.
void UpdateButtons() {
    const UndoProgress progress = ReadUndoProgress();
    bool undoable = false;
    for (std::uint32_t row : SelectedRows())
        if (IsUndoable(*gModel.records[row])) {
            undoable = true;
            break;
        }
    const HistoryRecord* focused = FocusedRecord();
    if (gC.undo)
        EnableWindow(gC.undo, undoable && !progress.running);
    if (gC.openFolder)
        EnableWindow(gC.openFolder, focused && !HistoryCurrentPath(*focused).empty());
    Show(gC.progress, gVisible && progress.running);
    Show(gC.cancel, gVisible && progress.running);
    if (gC.cancel)
        EnableWindow(gC.cancel, progress.running);
    if (gC.count)
        SetWindowTextW(gC.count, HistoryCountText(gRows.size(), gModel.records.size()).c_str());
}

// Shows the filter's rows. The selection does not survive a filter change (its rows are others now).
void ShowRows(std::vector<std::uint32_t> rows) {
    // Replaced before the list is touched: clearing the selection below notifies UpdateButtons,
    // which already looks its rows up in gRows.
    gRows = std::move(rows);
    if (gC.list) {
        if (SendMessageW(gC.list, LVM_GETSELECTEDCOUNT, 0, 0) > 0)
            SelectRow(-1, false);
        // LVSICF_NOSCROLL keeps the scroll position when the count changes. The repaint after it
        // is needed because the same row number may now stand for another record.
        SendMessageW(gC.list, LVM_SETITEMCOUNT, WPARAM(gRows.size()), LVSICF_NOSCROLL);
        InvalidateRect(gC.list, nullptr, FALSE);
    }
    UpdateButtons();
}

// Rebuilds the choice from the model and finds the chosen folder again by key, since its position
// may have moved. If the folder is gone, gFolderKey becomes empty, so a filter pass has to come
// after this call, not before. CB_SETCURSEL sends no CBN_SELCHANGE, so the refill starts no
// filtering itself.
void FillFolderChoice() {
    if (!gC.folder)
        return;
    gFolderChoices = gModel.folders;
    SendMessageW(gC.folder, CB_RESETCONTENT, 0, 0);
    SendMessageW(gC.folder, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Translate(L"history.all_folders").c_str()));
    // Entry 0 stands for all folders, so folder i sits at entry i + 1.
    int selected = 0;
    for (std::size_t i = 0; i < gFolderChoices.size(); ++i) {
        SendMessageW(gC.folder, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(gFolderChoices[i].c_str()));
        if (!gFolderKey.empty() && MakeFolderKey(gFolderChoices[i]) == gFolderKey)
            selected = int(i) + 1;
    }
    if (selected == 0)
        gFolderKey.clear();
    SendMessageW(gC.folder, CB_SETCURSEL, WPARAM(selected), 0);
}

// Brings the model up to the history and filters again, keeping the selected records selected.
void RefreshNow(HWND) {
    gStale = false;
    // Ids carry the selection over because row numbers shift: one new record on top moves row 0 to
    // row 1. They are read before the model changes, while gRows still fits it.
    std::vector<std::uint64_t> selectedIds;
    for (std::uint32_t row : SelectedRows())
        selectedIds.push_back(gModel.records[row]->id);
    const std::vector<std::wstring> foldersBefore = gModel.folders;
    UpdateHistoryModel(gModel, CopyHistory());
    if (gModel.folders != foldersBefore)
        FillFolderChoice();
    // Runs after the choice was refilled, which may have cleared gFolderKey.
    ShowRows(FilterHistory(gModel, gQuery, gFolderKey));
    if (selectedIds.empty() || !gC.list)
        return;
    // Sorted for the binary search, which spares comparing each row with each selected id.
    std::sort(selectedIds.begin(), selectedIds.end());
    for (std::size_t row = 0; row < gRows.size(); ++row)
        if (std::binary_search(selectedIds.begin(), selectedIds.end(), gModel.records[gRows[row]]->id))
            SelectRow(int(row), true);
    UpdateButtons();
}

// Filters again when the folded text differs from the last one. Going from "rep" to "report"
// narrows, so only gRows is searched; going back to "rep" does not, so the whole model is. Reusing
// gRows is valid because it was filtered with the same folder key.
void OnSearchChanged() {
    wchar_t text[512] = {};
    // The buffer limits the search to the first 511 characters.
    GetWindowTextW(gC.search, text, int(std::size(text)));
    const std::wstring query = FoldForSearch(text);
    if (query == gQuery)
        return;
    // A longer text that holds the last one matches only among the last matches.
    const bool narrows = !gQuery.empty() && query.find(gQuery) != std::wstring::npos;
    std::vector<std::uint32_t> rows = FilterHistory(gModel, query, gFolderKey, narrows ? &gRows : nullptr);
    gQuery = query;
    ShowRows(std::move(rows));
}

void OnFolderChanged() {
    const LRESULT index = SendMessageW(gC.folder, CB_GETCURSEL, 0, 0);
    // Entry n belongs to gFolderChoices[n - 1]. Entry 0 and CB_ERR (-1) both give the empty key.
    gFolderKey = index > 0 && std::size_t(index) <= gFolderChoices.size()
                     ? MakeFolderKey(gFolderChoices[index - 1])
                     : std::wstring();
    ShowRows(FilterHistory(gModel, gQuery, gFolderKey));
}

// Opens the parent folder with the file selected. With a child count of zero, the shell call takes
// the item list itself as the object to select; it needs COM initialised on this thread.
bool OpenFolderWithSelection(const std::wstring& file) {
    if (gOpenFolderOverride)
        return gOpenFolderOverride(file);
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(file.c_str());
    if (!item)
        return false;
    const bool opened = SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
    ILFree(item);
    return opened;
}

void OpenFocusedFolder() {
    const HistoryRecord* record = FocusedRecord();
    if (!record)
        return;
    const std::wstring file = HistoryCurrentPath(*record);
    // Checked in this order, so the shell is asked only about a file that exists. With an empty
    // current path the message names the record's source, so the user still sees which file was
    // meant.
    if (file.empty() || !PathExists(file) || !OpenFolderWithSelection(file))
        ShowStatusText(Translate(L"status.history.not_found_prefix") +
                       (file.empty() ? record->source : file));
}

void CopyFocusedPath(HWND mainWindow) {
    const HistoryRecord* record = FocusedRecord();
    if (!record)
        return;
    const std::wstring path = HistoryCopyPath(*record);
    // The status line reports the copy only when the clipboard took the text.
    if (CopyTextToClipboard(mainWindow, path))
        ShowStatusText(Translate(L"status.history.path_copied_prefix") + path);
}

void UndoSelection() {
    // Ctrl+Z arrives here without passing the disabled Undo button, so a running batch has to be
    // detected again.
    if (ReadUndoProgress().running) {
        ShowStatusText(Translate(L"status.undo.busy"));
        return;
    }
    std::vector<std::uint64_t> ids = UndoableIds(gModel, SelectedRows());
    // A selection without undoable records and a batch that does not start give the same message.
    if (ids.empty() || !StartUndoBatch(ids)) {
        ShowStatusText(Translate(L"status.undo.nothing"));
        return;
    }
    // Sets the bar to 0 of the batch's size at once, without waiting for the first progress
    // message.
    if (gC.progress) {
        SendMessageW(gC.progress, PBM_SETRANGE32, 0, LPARAM(ids.size()));
        SendMessageW(gC.progress, PBM_SETPOS, 0, 0);
    }
    UpdateButtons();
}

// Answers the list's request for a cell by copying into the buffer the list supplies. A request
// outside the rows or columns is left unanswered.
void FillCell(NMLVDISPINFOW* info) {
    const int row = info->item.iItem;
    if (!(info->item.mask & LVIF_TEXT) || row < 0 || std::size_t(row) >= gRows.size() ||
        !info->item.pszText || info->item.cchTextMax <= 0 || info->item.iSubItem < 0 ||
        info->item.iSubItem >= kHistoryColumnCount)
        return;
    const std::wstring text =
        HistoryCellText(*gModel.records[gRows[row]], kColumns[info->item.iSubItem].column);
    // cchTextMax counts the terminator: with 260, at most 259 characters are copied and the rest
    // of a longer text is cut off.
    const std::size_t room = std::size_t(info->item.cchTextMax) - 1;
    const std::size_t length = std::min(room, text.size());
    wmemcpy(info->item.pszText, text.c_str(), length);
    info->item.pszText[length] = L'\0';
}

}  // namespace

// Builds the controls with placeholder captions and sizes; ApplyHistoryTexts and LayoutHistoryTab
// supply the real ones. The order of creation sets the sibling order that Tab navigation follows.
// The model is not loaded here but on the first showing.
void CreateHistoryTab(HWND mainWindow, HFONT font) {
    gMain = mainWindow;
    gC.help = Child(mainWindow, L"BUTTON", L"?", WS_TABSTOP | BS_PUSHBUTTON, ID_HELP_HISTORY, font);
    gC.searchLabel = Child(mainWindow, L"STATIC", L"Search:", SS_LEFT | SS_CENTERIMAGE | SS_NOTIFY,
                           ID_HISTORY_SEARCH_LABEL, font);
    gC.search =
        Child(mainWindow, L"EDIT", L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, ID_HISTORY_SEARCH, font);
    gC.folderLabel = Child(mainWindow, L"STATIC", L"Folder:", SS_LEFT | SS_CENTERIMAGE | SS_NOTIFY,
                           ID_HISTORY_FOLDER_LABEL, font);
    gC.folder = Child(mainWindow, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL,
                      ID_HISTORY_FOLDER, font);
    // LVS_SHOWSELALWAYS keeps the selection visible while the focus is in the search box or on a
    // button.
    gC.list =
        Child(mainWindow, WC_LISTVIEWW, L"",
              WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, ID_HISTORY_LIST, font);
    if (gC.list) {
        const DWORD ex = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
        SendMessageW(gC.list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
        for (int i = 0; i < kHistoryColumnCount; ++i) {
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            // A named string, because pszText wants a writable pointer that lives through the
            // call.
            std::wstring text = Translate(kColumns[i].key);
            column.pszText = text.data();
            column.cx = kColumns[i].width;
            column.iSubItem = i;
            SendMessageW(gC.list, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
        }
    }
    gC.undo = Child(mainWindow, L"BUTTON", L"Undo", WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, ID_HISTORY_UNDO,
                    font);
    gC.openFolder = Child(mainWindow, L"BUTTON", L"Open folder", WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED,
                          ID_HISTORY_OPEN_FOLDER, font);
    gC.progress = Child(mainWindow, PROGRESS_CLASSW, L"", PBS_SMOOTH, ID_HISTORY_PROGRESS, font);
    gC.cancel = Child(mainWindow, L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, ID_HISTORY_CANCEL, font);
    gC.count = Child(mainWindow, L"STATIC", L"", SS_RIGHT | SS_CENTERIMAGE, ID_HISTORY_STATUS, font);
    gVisible = false;
    gStale = true;
    FillFolderChoice();
}

// Drops handles and state without destroying any window. The pending refresh is cancelled first,
// while gMain is still known. The override set by SetOpenFolderForTests is kept.
void ForgetHistoryTab() {
    if (gMain)
        CancelRefresh(gMain, gRefresh);
    gC = HistoryControls{};
    gMain = nullptr;
    gModel = HistoryModel{};
    gRows.clear();
    gQuery.clear();
    gFolderKey.clear();
    gFolderChoices.clear();
    gVisible = false;
    gStale = true;
}

// gVisible is set before the refresh because UpdateButtons reads it. The progress bar and Cancel
// are left out of the loop, as UpdateButtons shows them only during an undo. Calling this again
// for a tab already showing does not reload the history.
void ShowHistoryTabControls(bool visible, bool helpHidden) {
    const bool becameVisible = visible && !gVisible;
    gVisible = visible;
    for (HWND control :
         {gC.searchLabel, gC.search, gC.folderLabel, gC.folder, gC.list, gC.undo, gC.openFolder, gC.count})
        Show(control, visible);
    Show(gC.help, visible && !helpHidden);
    if (becameVisible && gStale)
        RefreshNow(gMain);
    UpdateButtons();
}

// Works from the edges inwards: the folder choice is anchored right and the search box fills the
// gap. Without help, a width of 800 and labels of 60 give left 10, right 790 and searchX 76. The
// choice is then (790 - 76) / 2 - 60 = 297 wide at x 493, its label starts at 427, and the search
// box is 427 - 12 - 76 = 339 wide.
HistoryLayout ComputeHistoryLayout(const HistoryLayoutInput& in) {
    HistoryLayout out;
    const int W = std::max(in.clientWidth, 200);
    const int top = kTabContentTop + 5;
    const int left = in.helpShown ? kListLeft : 10;
    const int right = W - 10;
    out.help = {5, top, 24, 24};
    out.searchLabel = {left, top, in.searchLabelWidth, 24};
    const int searchX = left + in.searchLabelWidth + 6;
    // The search box takes what the folder choice leaves, the choice between 160 and 320 pixels.
    const int folderWidth = std::clamp((right - searchX) / 2 - in.folderLabelWidth, 160, 320);
    const int folderX = right - folderWidth;
    const int folderLabelX = folderX - 6 - in.folderLabelWidth;
    out.search = {searchX, top + 1, std::max(folderLabelX - 12 - searchX, 80), 22};
    out.folderLabel = {folderLabelX, top, in.folderLabelWidth, 24};
    // For a combo box the height includes the opened list, so 300 is not the height of the closed
    // control.
    out.folder = {folderX, top, folderWidth, 300};
    // The floor keeps the list usable in a very low window: buttonsY is then top + 84, which
    // leaves the list 48 pixels.
    const int bottom = std::max(in.contentHeight, top + 120);
    const int buttonsY = bottom - 36;
    out.list = {left, top + 30, std::max(right - left, 100), std::max(buttonsY - 6 - (top + 30), 40)};
    out.undo = {left, buttonsY, in.undoWidth, 30};
    out.openFolder = {left + in.undoWidth + 6, buttonsY, in.openFolderWidth, 30};
    const int progressX = out.openFolder.x + in.openFolderWidth + 12;
    out.cancel = {right - in.cancelWidth, buttonsY, in.cancelWidth, 30};
    out.progress = {progressX, buttonsY + 5, std::max(out.cancel.x - 8 - progressX, 40), 20};
    // Ends at the right margin and is at most 260 wide; in a narrow window it starts at progressX
    // instead, so it stays clear of the Open folder button.
    out.count = {std::max(progressX, right - 260), buttonsY, std::min(260, right - progressX), 30};
    return out;
}

// Measures the captions as they are now, so it has to run again after ApplyHistoryTexts changes
// them.
void LayoutHistoryTab(int clientWidth, int contentHeight, bool helpShown) {
    if (!gC.list)
        return;
    HistoryLayoutInput in;
    in.clientWidth = clientWidth;
    in.contentHeight = contentHeight;
    in.helpShown = helpShown;
    in.searchLabelWidth = std::max(TextWidth(gC.searchLabel) + 4, 40);
    in.folderLabelWidth = std::max(TextWidth(gC.folderLabel) + 4, 40);
    in.undoWidth = MeasureButtonWidth(gC.undo, 90, 200);
    in.openFolderWidth = MeasureButtonWidth(gC.openFolder, 110, 240);
    in.cancelWidth = MeasureButtonWidth(gC.cancel, 90, 200);
    const HistoryLayout out = ComputeHistoryLayout(in);
    Place(gC.help, out.help);
    Place(gC.searchLabel, out.searchLabel);
    Place(gC.search, out.search);
    Place(gC.folderLabel, out.folderLabel);
    Place(gC.folder, out.folder);
    Place(gC.list, out.list);
    Place(gC.undo, out.undo);
    Place(gC.openFolder, out.openFolder);
    Place(gC.progress, out.progress);
    Place(gC.cancel, out.cancel);
    Place(gC.count, out.count);
    // The last column takes the rest of the list's width.
    RECT client{};
    GetClientRect(gC.list, &client);
    // Uses the current widths, so columns the user resized are respected. With the starting
    // widths, 130 + 120 + 160 + 250 = 660, and a client width of 1000 leaves 340 for the last
    // column; it never gets less than 150.
    int others = 0;
    for (int i = 0; i + 1 < kHistoryColumnCount; ++i)
        others += int(SendMessageW(gC.list, LVM_GETCOLUMNWIDTH, WPARAM(i), 0));
    SendMessageW(gC.list, LVM_SETCOLUMNWIDTH, WPARAM(kHistoryColumnCount - 1),
                 LPARAM(std::max<int>(client.right - others, 150)));
}

// Run this after a language change. The folder choice is refilled because its first entry is
// translated; the chosen folder is found again by its key.
void ApplyHistoryTexts() {
    const struct {
        HWND control;
        const wchar_t* key;
    } captions[] = {{gC.searchLabel, L"history.search"},
                    {gC.folderLabel, L"history.folder"},
                    {gC.undo, L"history.undo"},
                    {gC.openFolder, L"history.open_folder"},
                    {gC.cancel, L"history.cancel"}};
    for (const auto& caption : captions)
        if (caption.control)
            SetWindowTextW(caption.control, Translate(caption.key).c_str());
    if (gC.help)
        SetWindowTextW(gC.help, L"?");
    if (gC.list) {
        for (int i = 0; i < kHistoryColumnCount; ++i) {
            std::wstring text = Translate(kColumns[i].key);
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT;
            column.pszText = text.data();
            SendMessageW(gC.list, LVM_SETCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
        }
        // The list stores no cell texts, so a repaint makes it ask FillCell for them again.
        InvalidateRect(gC.list, nullptr, FALSE);
    }
    FillFolderChoice();
    UpdateButtons();
}

// The result counts only when this returns true; false leaves the notification to other handlers.
bool OnHistoryNotify(HWND mainWindow, NMHDR* header, LRESULT& result) {
    if (!header || !gC.list || header->hwndFrom != gC.list)
        return false;
    result = 0;
    switch (header->code) {
        case LVN_GETDISPINFOW:
            FillCell(reinterpret_cast<NMLVDISPINFOW*>(header));
            return true;
        case LVN_ITEMCHANGED:
        // A virtual list reports a range selection, such as Shift+click, with LVN_ODSTATECHANGED
        // instead of one LVN_ITEMCHANGED per row, so both have to update the buttons.
        case LVN_ODSTATECHANGED:
            UpdateButtons();
            return true;
        case NM_DBLCLK:
        case NM_RETURN:
            OpenFocusedFolder();
            return true;
        case LVN_KEYDOWN: {
            const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
            // GetKeyState sets the high bit of its short result while the key is down, hence the
            // test for a negative value.
            const bool control = GetKeyState(VK_CONTROL) < 0;
            if (control && key->wVKey == 'Z')
                UndoSelection();
            else if (control && key->wVKey == 'C')
                CopyFocusedPath(mainWindow);
            return true;
        }
        default:
            return false;
    }
}

// Button clicks (BN_CLICKED) and menu choices both come with code 0, so they share their cases.
// Other notifications from these ids are claimed but cause no action.
bool OnHistoryCommand(HWND mainWindow, int id, int code) {
    switch (id) {
        case ID_HISTORY_SEARCH:
            if (code == EN_CHANGE)
                OnSearchChanged();
            return true;
        case ID_HISTORY_FOLDER:
            if (code == CBN_SELCHANGE)
                OnFolderChanged();
            return true;
        case ID_HISTORY_UNDO:
        case ID_HISTORY_MENU_UNDO:
            if (code == 0)
                UndoSelection();
            return true;
        case ID_HISTORY_OPEN_FOLDER:
        case ID_HISTORY_MENU_OPEN_FOLDER:
            if (code == 0)
                OpenFocusedFolder();
            return true;
        case ID_HISTORY_MENU_COPY_PATH:
            if (code == 0)
                CopyFocusedPath(mainWindow);
            return true;
        case ID_HISTORY_CANCEL:
            if (code == 0)
                RequestUndoCancel();
            return true;
        default:
            return false;
    }
}

bool OnHistoryContextMenu(HWND mainWindow, HWND source, LPARAM position) {
    if (!gC.list || source != gC.list)
        return false;
    // Screen coordinates are negative on a monitor left of or above the primary one; the casts to
    // short keep the sign.
    POINT at{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    if (position == LPARAM(-1)) {  // from the keyboard: beside the focused row
        // The left member carries the LVIR_BOUNDS request in and is overwritten with the row's
        // bounds. Without a focused row, the list's client area is used instead.
        RECT row{LVIR_BOUNDS};
        const int focused = int(SendMessageW(gC.list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
        if (focused < 0 ||
            !SendMessageW(gC.list, LVM_GETITEMRECT, WPARAM(focused), reinterpret_cast<LPARAM>(&row)))
            GetClientRect(gC.list, &row);
        at = {row.left + 20, row.bottom};
        ClientToScreen(gC.list, &at);
    }
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return true;
    const HistoryRecord* focused = FocusedRecord();
    // Reuses the Undo button's state, which UpdateButtons keeps in step with the selection and the
    // worker.
    const bool undoable = IsWindowEnabled(gC.undo) != FALSE;
    AppendMenuW(menu, MF_STRING | (undoable ? 0 : MF_GRAYED), ID_HISTORY_MENU_UNDO,
                Translate(L"history.undo").c_str());
    AppendMenuW(menu, MF_STRING | (focused && !HistoryCurrentPath(*focused).empty() ? 0 : MF_GRAYED),
                ID_HISTORY_MENU_OPEN_FOLDER, Translate(L"history.open_folder").c_str());
    AppendMenuW(menu, MF_STRING | (focused ? 0 : MF_GRAYED), ID_HISTORY_MENU_COPY_PATH,
                Translate(L"history.copy_path").c_str());
    // The menu's owner has to be in the foreground, or the menu may stay open when the user clicks
    // elsewhere.
    SetForegroundWindow(mainWindow);
    // TPM_RETURNCMD returns the chosen id, or 0 when the menu is dismissed, instead of sending
    // WM_COMMAND. Messages still run while the menu is open and may refresh the model, so the
    // focused pointer is not used after this; the command looks its record up again.
    const int chosen =
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, mainWindow, nullptr);
    DestroyMenu(menu);
    if (chosen != 0)
        OnHistoryCommand(mainWindow, chosen, 0);
    return true;
}

// Acknowledges for a hidden tab too, since the history holds back further posts until then. A
// hidden tab catches up in ShowHistoryTabControls.
void OnHistoryChanged(HWND mainWindow) {
    AcknowledgeHistoryChange();
    if (gVisible)
        RequestRefresh(mainWindow, gRefresh);
    else
        gStale = true;
}

bool OnHistoryTimer(HWND mainWindow, UINT_PTR timer) {
    if (timer != gRefresh.timer)
        return false;
    OnRefreshTimer(mainWindow, gRefresh);
    return true;
}

void OnUndoProgress(HWND mainWindow) {
    // Acknowledged before the read, so progress made after the read can be posted again and is not
    // missed.
    AcknowledgeUndoProgress();
    const UndoProgress progress = ReadUndoProgress();
    if (gC.progress) {
        // The upper bound is at least 1, which avoids an empty range of 0 to 0 when the total is
        // 0.
        SendMessageW(gC.progress, PBM_SETRANGE32, 0, LPARAM(std::max<std::size_t>(progress.total, 1)));
        SendMessageW(gC.progress, PBM_SETPOS, WPARAM(progress.done), 0);
    }
    (void)mainWindow;
    // Once the worker no longer runs, this hides the bar and Cancel and enables Undo again if the
    // selection allows it.
    UpdateButtons();
}

HWND GetHistoryListWindow() {
    return gC.list;
}

// Returns a copy, so a later filter pass does not change what the caller holds.
std::vector<std::uint32_t> HistoryRowsShown() {
    return gRows;
}

std::uint64_t HistoryRowId(int row) {
    return row >= 0 && std::size_t(row) < gRows.size() ? gModel.records[gRows[row]]->id : 0;
}

void SetOpenFolderForTests(std::function<bool(const std::wstring& file)> open) {
    gOpenFolderOverride = std::move(open);
}

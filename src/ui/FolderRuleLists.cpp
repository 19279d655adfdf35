/*
 * Connects the main window's folder list and rule list to the rule store: notifications and button
 * commands are checked against the current selection, change the store, then rebuild rows and
 * button states. Row numbers double as vector positions, so a selected row indexes the folders or
 * the selected folder's rules directly. Rules are looked up by folder path, so the rule list means
 * something only while a folder is selected. Refilling a list drops its selection, so a row must
 * be selected again before button states are computed from it. While a scan runs, the run button
 * matching its kind becomes the abort button.
 */
#include "ui/FolderRuleLists.h"

#include <windowsx.h>
#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/Owners.h"
#include "base/AppMessages.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/StatusLines.h"
#include "core/RuleModel.h"
#include "base/StateSaves.h"
#include "core/RulesFile.h"
#include "engine/FolderScan.h"
#include "engine/FolderWatcher.h"
#include "ui/ButtonFit.h"
#include "ui/ControlIds.h"
#include "ui/ListCommands.h"
#include "ui/ListSelection.h"
#include "ui/OwnedWindow.h"
#include "ui/FolderPreviewWindow.h"
#include "ui/MainWindow.h"
#include "ui/RuleEditorHandoff.h"
#include "ui/RuleListTips.h"
#include "ui/RuleWords.h"
#include "ui/TranslatedMessage.h"

// The lists show the model; they never hold state of their own. Every command changes the model
// under ModelLock, writes the rules file, logs one detailed line and refills what it changed.
// Refilling a list raises change notifications of its own; the filling flags make the
// notification handlers ignore them, so a refill never looks like a user toggling a check box.

namespace {

// Plain flags are enough because the list sends its change notifications synchronously, inside the
// SendMessageW calls made between setting and clearing them.
bool gFolderListFilling = false;
bool gRuleListFilling = false;
// Start folder for the folder picker. It is set before the duplicate check, so a refused path is
// remembered too.
std::wstring gLastBrowsedFolder;
// Start folder for the rules file dialogs. It is updated before the load or save is attempted, so
// a failed attempt moves it as well.
std::wstring gLastRulesFileFolder;

// List-view check boxes are state images counted from one. Zero means no image, so it must be read
// neither as unchecked nor as checked.
constexpr int kStateUnchecked = 1;
constexpr int kStateChecked = 2;

HWND MainWindow() {
    return GetMainWindowHandle();
}

// Gives null while there is no main window or no such control, and callers skip the control in
// that case.
HWND Control(int id) {
    HWND main = MainWindow();
    return main ? GetDlgItem(main, id) : nullptr;
}

RuleStore& Store() {
    return GetRuleStore();
}

int FolderCount() {
    return int(Store().folders.size());
}

// Callers edit the rules through this pointer, so it must not be used after the folder's entry is
// erased or moved. Null means a bad index or a folder without an entry, which is normal:
// OnRemoveRule erases an entry once its last rule is gone.
std::vector<Rule>* SelectedFolderRules(int folder) {
    if (!IsValidIndex(folder, FolderCount()))
        return nullptr;
    return FindFolderRules(Store().folders[size_t(folder)].path);
}

// A missing entry counts as zero rules. Inactive rules are counted like active ones.
int RuleCountOf(int folder) {
    std::vector<Rule>* rules = SelectedFolderRules(folder);
    return rules ? int(rules->size()) : 0;
}

// Call sites leave their ModelLock scope before calling this, so they never hold the lock while
// the file is written.
void SaveAndLog(const std::wstring& line) {
    SaveRules();
    LogDetailed(line);
}

int FirstSelectedRow(HWND list) {
    if (!list)
        return -1;
    // Starting at -1 makes the search include row 0. The control answers -1 when nothing is
    // selected, the same value as for a missing list.
    return int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

void SetRowSelected(HWND list, int row, bool focus) {
    if (!list || row < 0)
        return;
    LVITEMW item{};
    // The mask limits the change to selection and focus; the check box lives in other state bits
    // and stays as it is.
    item.stateMask = LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0);
    item.state = item.stateMask;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    // FALSE means a partly visible row is not good enough, so the list scrolls until the whole row
    // shows.
    SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
}

void SetRowCheck(HWND list, int row, bool checked) {
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    // The macro shifts the image number up by 12 bits: checked is 2 and becomes 0x2000, unchecked
    // is 1 and becomes 0x1000. With only these bits in the mask, the selection is untouched.
    item.state = INDEXTOSTATEIMAGEMASK(checked ? kStateChecked : kStateUnchecked);
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

void SetCellText(HWND list, int row, int column, const std::wstring& text) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

// Returns the index the control gave the row, or -1 on failure. The text stays empty because
// column 0 only carries the check box; the visible columns are filled afterwards.
int InsertRow(HWND list, int row) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(L"");
    return int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void DisableRuleButtons() {
    for (int id : {ID_EDIT_RULE, ID_REMOVE_RULE, ID_RUN_RULE})
        EnableMainControl(id, false);
}

// Rules tab after the folder list became empty.
void DisableEverythingForNoFolder() {
    if (HWND rules = GetRuleListWindow())
        SendMessageW(rules, LVM_DELETEALLITEMS, 0, 0);
    for (int id : {ID_ADD_RULE, ID_CHANGE_FOLDER, ID_COPY_RULE, ID_EDIT_RULE, ID_REMOVE_RULE,
                   ID_RUN_ALL_FOLDERS, ID_RUN_RULE, ID_RUN_FOLDER_RULES})
        EnableMainControl(id, false);
}

// Anything but OK counts as a refusal, so closing the box changes nothing.
bool AskOkCancel(HWND owner, const wchar_t* textKey, const wchar_t* titleKey) {
    return ShowTranslatedMessage(owner, textKey, titleKey, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

void ShowDuplicateFolderMessage(HWND owner) {
    ShowTranslatedMessage(owner, L"dialog.folder.duplicate", L"dialog.folder.duplicate_title",
                          MB_OK | MB_ICONWARNING);
}

// Both indexes must already be valid, since the vector does not check them.
void SwapFolders(int a, int b) {
    std::lock_guard<std::mutex> lock(ModelLock());
    std::swap(Store().folders[size_t(a)], Store().folders[size_t(b)]);
}

void MoveFolder(int delta) {
    const int s = SelectedFolderIndex();
    const int target = s + delta;
    // Both ends need the check. With nothing selected s is -1, and a move down gives target 0,
    // which looks valid by itself; moving row 0 up gives target -1.
    if (!IsValidIndex(s, FolderCount()) || !IsValidIndex(target, FolderCount()))
        return;
    // Copied before the swap, because afterwards position s holds the neighbouring folder.
    const std::wstring path = Store().folders[size_t(s)].path;
    SwapFolders(s, target);
    SaveAndLog(L"Folder reordered: path='" + path + L"' moved=" + (delta < 0 ? L"up" : L"down"));
    FillFolderList();
    // The refill removed the selection. Selecting the target row lets the selection follow the
    // moved folder, so repeated clicks keep moving the same one.
    SelectFolderRow(target);
    UpdateFolderMoveButtons();
}

void MoveRule(int delta) {
    const int s = SelectedFolderIndex();
    std::vector<Rule>* rules = SelectedFolderRules(s);
    if (!rules)
        return;
    const int r = SelectedRuleIndex();
    const int target = r + delta;
    const int count = int(rules->size());
    if (!IsValidIndex(r, count) || !IsValidIndex(target, count))
        return;
    // Folder path and description are copied first for the log line, since after the swap index r
    // refers to the other rule.
    const std::wstring folderPath = Store().folders[size_t(s)].path;
    const std::wstring description = (*rules)[size_t(r)].description;
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        std::swap((*rules)[size_t(r)], (*rules)[size_t(target)]);
    }
    SaveAndLog(L"Rule reordered: folder='" + folderPath + L"' description='" + description + L"' moved=" +
               (delta < 0 ? L"up" : L"down"));
    FillRuleList(folderPath);
    SelectRuleRow(target);
    UpdateRuleMoveButtons();
}

// One cell of the Name column: the display name, then the grey description preview.
void DrawRuleNameCell(NMLVCUSTOMDRAW* draw) {
    HWND list = draw->nmcd.hdr.hwndFrom;
    const int row = int(draw->nmcd.dwItemSpec);
    std::wstring primary;
    std::wstring description;
    const int folder = SelectedFolderIndex();
    // The model is read instead of the cell because the cell text holds only the display name, not
    // the description needed for the preview.
    if (std::vector<Rule>* rules = SelectedFolderRules(folder)) {
        if (IsValidIndex(row, int(rules->size()))) {
            primary = RuleDisplayName((*rules)[size_t(row)]);
            description = (*rules)[size_t(row)].description;
        }
    }
    // Reached when the row has no matching rule or its display name is empty. The text stored in
    // the list is used then, cut to 511 characters plus the terminator.
    if (primary.empty()) {
        wchar_t buffer[512] = {};
        LVITEMW item{};
        item.iSubItem = 1;
        item.pszText = buffer;
        item.cchTextMax = 512;
        SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        primary = buffer;
    }
    RECT cell{};
    // The rectangle is input as well as output for this message: top carries the column number and
    // left the kind of rectangle wanted. Both are overwritten by the answer.
    cell.top = 1;
    cell.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&cell));
    const RowColors colors = ListRowColors(IsDrawnRowSelected(draw), GetFocus() == list);
    HDC dc = draw->nmcd.hdc;
    UniqueBrush back(CreateSolidBrush(colors.back));
    // The whole cell is painted first because the caller suppresses default drawing, so nothing
    // else would clear the old text or the selection colour.
    FillRect(dc, &cell, back ? back.get() : GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    RECT text = cell;
    text.left = cell.left + 4;
    if (text.left < text.right) {
        SetTextColor(dc, colors.text);
        DrawTextW(dc, primary.c_str(), int(primary.size()), &text, flags);
    }
    const std::wstring preview = DescriptionPreview(description);
    if (!preview.empty()) {
        SIZE size{};
        GetTextExtentPoint32W(dc, primary.c_str(), int(primary.size()), &size);
        // The preview starts right after the measured name. With the cell at 100 and a name 80
        // pixels wide, the name starts at 104 and the preview at 104 + 80 + 6 = 190; it is left
        // out when that reaches the cell's right edge.
        text.left = text.left + size.cx + 6;
        if (text.left < text.right) {
            SetTextColor(dc, colors.preview);
            DrawTextW(dc, preview.c_str(), int(preview.size()), &text, flags);
        }
    }
}

// An empty result can mean that the dialog was cancelled or that it could not be created. The
// dialogCreated flag tells these apart, so that BrowseForFolder falls back to the old dialog only
// in the second case.
std::wstring BrowseWithItemDialog(HWND owner, const std::wstring& title, bool& dialogCreated) {
    dialogCreated = false;
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(
            CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))) ||
        !dialog)
        return L"";
    dialogCreated = true;
    std::wstring result;
    DWORD options = 0;
    dialog->GetOptions(&options);
    // The default options are kept and extended. FOS_FORCEFILESYSTEM restricts the choice to items
    // with a file system path, which is what GetDisplayName asks for below.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    dialog->SetTitle(title.c_str());
    if (!gLastBrowsedFolder.empty()) {
        IShellItem* start = nullptr;
        // When the remembered folder can no longer be resolved, this fails and the dialog simply
        // opens at its own default place.
        if (SUCCEEDED(
                SHCreateItemFromParsingName(gLastBrowsedFolder.c_str(), nullptr, IID_PPV_ARGS(&start))) &&
            start) {
            dialog->SetFolder(start);
            start->Release();
        }
    }
    if (SUCCEEDED(dialog->Show(owner))) {
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->GetResult(&item)) && item) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
                // The shell allocated this string, so it is copied into the result and then
                // released with CoTaskMemFree.
                result = path;
                CoTaskMemFree(path);
            }
            item->Release();
        }
    }
    dialog->Release();
    return result;
}

int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
    // The selection can be set only once the dialog reports that it is initialized. TRUE says that
    // data is a path string and not an item ID list.
    if (message == BFFM_INITIALIZED && data)
        SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

std::wstring BrowseWithOldDialog(HWND owner, const std::wstring& title) {
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallback;
    // Only the pointer is passed, so gLastBrowsedFolder must stay unchanged until the dialog
    // closes. Zero makes BrowseCallback leave the selection alone.
    info.lParam = gLastBrowsedFolder.empty() ? 0 : reinterpret_cast<LPARAM>(gLastBrowsedFolder.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen)
        return L"";
    std::wstring result;
    wchar_t path[MAX_PATH * 4] = {};
    // The Ex variant is told the buffer size, so paths longer than MAX_PATH fit, here up to 1040
    // characters with the terminator. A failed conversion leaves the result empty, just like a
    // cancelled dialog.
    if (SHGetPathFromIDListEx(chosen, path, DWORD(std::size(path)), GPFIDL_DEFAULT))
        result = path;
    CoTaskMemFree(chosen);
    return result;
}

// Shared by both file dialogs: "RLZ files" and "All files", 32768-character name buffer.
bool RunRulesFileDialog(HWND owner, bool save, std::wstring& chosen) {
    // The filter is a list of label and pattern pairs that must end with two null characters: the
    // last written one and the one the compiler appends to the literal.
    static const wchar_t kFilter[] = L"RLZ files (*.rlz)\0*.rlz\0All files (*.*)\0*.*\0";
    // The dialog reads this buffer as the initial file name, so it has to start with a null
    // character for the name field to be empty.
    std::vector<wchar_t> buffer(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = DWORD(buffer.size());
    ofn.lpstrDefExt = L"rlz";
    ofn.lpstrInitialDir = gLastRulesFileFolder.empty() ? nullptr : gLastRulesFileFolder.c_str();
    BOOL ok = FALSE;
    if (save) {
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
        ok = GetSaveFileNameW(&ofn);
    } else {
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        ok = GetOpenFileNameW(&ofn);
    }
    // Cancel and a dialog error are treated alike: nothing is shown and chosen keeps its old
    // value.
    if (!ok)
        return false;
    chosen = buffer.data();
    return !chosen.empty();
}

void RememberRulesFileFolder(const std::wstring& path) {
    const std::wstring folder = FolderPartOf(path);
    // A path without a folder part keeps the folder remembered earlier.
    if (!folder.empty())
        gLastRulesFileFolder = folder;
}

void ErrorBox(HWND owner, const wchar_t* textKey) {
    ShowTranslatedMessage(owner, textKey, L"app.title", MB_OK | MB_ICONERROR);
}

// Opens one of the tool windows that keep the main window disabled while they are open; the main
// window is disabled only once the window exists and given back whenever it goes away.
HWND OpenRuleDialog(HWND owner, const wchar_t* className, const std::wstring& title, int width, int height) {
    OwnedWindowSpec request;
    request.className = className;
    request.title = title;
    request.width = width;
    request.height = height;
    request.style = WS_OVERLAPPEDWINDOW;
    request.exStyle = 0;
    return OpenOwnedWindow(owner, request);
}

void LogOpenFailure(const wchar_t* dialog, DWORD error) {
    LogDetailed(std::wstring(L"Failed to open ") + dialog + L" dialog: GetLastError=" + std::to_wstring(error));
}

}  // namespace

bool IsFolderListFilling() {
    return gFolderListFilling;
}

bool IsRuleListFilling() {
    return gRuleListFilling;
}

// Walks the folders instead of the stored rule entries, so rules kept under a path that no folder
// uses do not count. Disabled folders and inactive rules do count.
bool AnyFolderHasRules() {
    for (const FolderEntry& folder : Store().folders) {
        const std::vector<Rule>* rules = FindFolderRules(folder.path);
        if (rules && !rules->empty())
            return true;
    }
    return false;
}

void EnableMainControl(int id, bool enabled) {
    if (HWND control = Control(id))
        EnableWindow(control, enabled ? TRUE : FALSE);
}

int SelectedFolderIndex() {
    return FirstSelectedRow(GetFolderListWindow());
}

int SelectedRuleIndex() {
    return FirstSelectedRow(GetRuleListWindow());
}

// Rebuilds all rows from the store and leaves nothing selected; callers that need a selection must
// set it afterwards.
void FillFolderList() {
    HWND list = GetFolderListWindow();
    if (!list)
        return;
    // Without the flag, setting the check boxes below would reach SetFolderEnabledFromList, which
    // would save the rules and restart the watchers for the rows being filled in.
    gFolderListFilling = true;
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    int row = 0;
    for (const FolderEntry& folder : Store().folders) {
        const int inserted = InsertRow(list, row);
        if (inserted >= 0) {
            SetRowCheck(list, inserted, folder.enabled);
            SetCellText(list, inserted, 1, folder.path);
            // OnFolderListNotify treats a click in this column as a request to toggle the value.
            SetCellText(list, inserted, 2, folder.recursive ? L"Yes" : L"No");
        }
        ++row;
    }
    gFolderListFilling = false;
}

// An empty path, or one without a rule entry, leaves the list empty. The selection is lost in any
// case, so rule buttons must be disabled or recomputed afterwards.
void FillRuleList(const std::wstring& folderPath) {
    HWND list = GetRuleListWindow();
    if (!list)
        return;
    gRuleListFilling = true;
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    if (!folderPath.empty()) {
        if (const std::vector<Rule>* rules = FindFolderRules(folderPath)) {
            int row = 0;
            for (const Rule& rule : *rules) {
                const int inserted = InsertRow(list, row);
                if (inserted >= 0) {
                    SetRowCheck(list, inserted, rule.active);
                    SetCellText(list, inserted, 1, RuleDisplayName(rule));
                    SetCellText(list, inserted, kRuleActionColumn, DescribeRuleAction(rule));
                }
                ++row;
            }
        }
    }
    gRuleListFilling = false;
}

void SelectFolderRow(int index) {
    HWND list = GetFolderListWindow();
    // Checked against the model and not the list, because the row is meant to stand for an
    // existing folder.
    if (!list || !IsValidIndex(index, FolderCount()))
        return;
    SetRowSelected(list, index, true);
}

void SelectRuleRow(int index) {
    SetRowSelected(GetRuleListWindow(), index, true);
}

// Completes a full rebuild of the folder list, after a folder was removed or a file loaded:
// selects a row, fills the rules and sets the buttons to match. An index outside the folders does
// nothing, so an empty store has to go through DisableEverythingForNoFolder instead.
void SelectFolderAfterRefill(int index) {
    if (!IsValidIndex(index, FolderCount()))
        return;
    SelectFolderRow(index);
    FillRuleList(Store().folders[size_t(index)].path);
    for (int id : {ID_ADD_RULE, ID_CHANGE_FOLDER, ID_COPY_RULE})
        EnableMainControl(id, true);
    // The rule list was just refilled and has no selected row for these buttons to act on.
    DisableRuleButtons();
    const bool stopped = IsStoppedMode();
    EnableMainControl(ID_RUN_ALL_FOLDERS, !stopped && AnyFolderHasRules());
    EnableMainControl(ID_RUN_FOLDER_RULES, !stopped && RuleCountOf(index) > 0);
}

// Brings the rule list and buttons in line with the folder row selected now, or clears them when
// there is none. The folder run button is set from the rule count alone; OnFolderListNotify calls
// RefreshRunButtons afterwards to apply stopped mode and a running scan.
void RefreshFolderSelection() {
    const int s = SelectedFolderIndex();
    if (IsValidIndex(s, FolderCount())) {
        FillRuleList(Store().folders[size_t(s)].path);
        EnableMainControl(ID_ADD_RULE, true);
        EnableMainControl(ID_CHANGE_FOLDER, true);
        EnableMainControl(ID_COPY_RULE, true);
        DisableRuleButtons();
        EnableMainControl(ID_RUN_FOLDER_RULES, RuleCountOf(s) > 0);
    } else {
        if (HWND rules = GetRuleListWindow())
            SendMessageW(rules, LVM_DELETEALLITEMS, 0, 0);
        for (int id : {ID_ADD_RULE, ID_CHANGE_FOLDER, ID_COPY_RULE, ID_EDIT_RULE, ID_REMOVE_RULE, ID_RUN_RULE,
                       ID_RUN_FOLDER_RULES})
            EnableMainControl(id, false);
    }
    UpdateFolderMoveButtons();
    UpdateRuleMoveButtons();
}

void UpdateRunButtonStates() {
    ListButtonFacts facts;
    facts.folderCount = FolderCount();
    facts.selectedFolder = SelectedFolderIndex();
    // Uses the folder index stored on the line before, so the order of these two matters. With no
    // folder selected the index is -1 and the count is zero.
    facts.selectedFolderRuleCount = RuleCountOf(facts.selectedFolder);
    facts.selectedRule = SelectedRuleIndex();
    facts.anyFolderHasRules = AnyFolderHasRules();
    facts.stoppedMode = IsStoppedMode();
    ListButtonStates states;
    DecideRunButtonStates(facts, states);
    EnableMainControl(ID_RUN_ALL_FOLDERS, states.runAllFolders);
    EnableMainControl(ID_RUN_FOLDER_RULES, states.runFolderRules);
    EnableMainControl(ID_RUN_RULE, states.runRule);
}

// Sets captions and enabled states from scratch, so it has to run when a scan starts and again
// when it ends. The normal captions are written first; that is what removes the abort caption once
// no scan is running.
void RefreshRunButtons() {
    const std::wstring runAll = Translate(L"btn.run_all");
    for (int id : {ID_RUN_ALL_FOLDERS, ID_RUN_FOLDER_RULES})
        if (HWND button = Control(id))
            SetWindowTextW(button, WrapButtonCaption(button, runAll).c_str());
    if (HWND button = Control(ID_RUN_RULE))
        SetWindowTextW(button, Translate(L"btn.run").c_str());
    EnableMainControl(ID_PREVIEW_FOLDER, FolderPreviewAvailable(SelectedFolderIndex()));
    if (!IsScanRunning()) {
        UpdateRunButtonStates();
        return;
    }
    // Everything is switched off first and only the button belonging to the running scan is given
    // back, as the abort button. If RunButtonOfScan names none of the three, they all stay
    // disabled.
    for (int id : {ID_RUN_ALL_FOLDERS, ID_RUN_RULE, ID_RUN_FOLDER_RULES})
        EnableMainControl(id, false);
    const int source = RunButtonOfScan(GetRunningScanKind());
    if (source == ID_RUN_ALL_FOLDERS || source == ID_RUN_RULE || source == ID_RUN_FOLDER_RULES) {
        if (HWND button = Control(source)) {
            SetWindowTextW(button, Translate(L"btn.abort").c_str());
            EnableWindow(button, TRUE);
        }
    }
}

void UpdateFolderMoveButtons() {
    const int s = SelectedFolderIndex();
    EnableMainControl(ID_FOLDER_UP, FolderUpEnabled(s, FolderCount()));
    EnableMainControl(ID_FOLDER_DOWN, FolderDownEnabled(s, FolderCount()));
}

void UpdateRuleMoveButtons() {
    const int s = SelectedFolderIndex();
    const bool folderValid = IsValidIndex(s, FolderCount());
    const int c = SelectedRuleIndex();
    // The move buttons depend on the rule's position among the folder's rules: the first cannot go
    // up and the last cannot go down.
    const int b = RuleCountOf(s);
    EnableMainControl(ID_RULE_UP, RuleUpEnabled(folderValid, c, b));
    EnableMainControl(ID_RULE_DOWN, RuleDownEnabled(folderValid, c, b));
}

// Stores a check box change that the list already shows, so no refill is needed. The path is
// copied under the lock for the log line, and the watchers are restarted to work from the new
// flag.
void SetFolderEnabledFromList(int index, bool enabled) {
    if (!IsValidIndex(index, FolderCount()))
        return;
    std::wstring path;
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        FolderEntry& folder = Store().folders[size_t(index)];
        folder.enabled = enabled;
        path = folder.path;
    }
    SaveAndLog(L"Folder updated: path='" + path + L"' enabled=" + BoolText(enabled));
    RestartWatchers(MainWindow());
}

void ToggleFolderRecursive(HWND mainWindow, int index) {
    if (!IsValidIndex(index, FolderCount()))
        return;
    // Only switching subfolders on is confirmed, with No as the default button; switching them off
    // happens at once.
    if (!Store().folders[size_t(index)].recursive &&
        ShowTranslatedMessage(mainWindow, L"dialog.folder.recursive_confirm",
                              L"dialog.folder.recursive_confirm.title",
                              MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    // The question ran a message loop: the folder may be gone.
    if (!IsValidIndex(index, FolderCount()))
        return;
    std::wstring path;
    bool recursive = false;
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        FolderEntry& folder = Store().folders[size_t(index)];
        folder.recursive = !folder.recursive;
        path = folder.path;
        recursive = folder.recursive;
    }
    SaveAndLog(L"Folder updated: path='" + path + L"' recursive=" + BoolText(recursive));
    RestartWatchers(mainWindow);
    // The new Yes or No appears through a full refill, which drops the selection. The click
    // handler selects the row again afterwards.
    FillFolderList();
}

// Turns list events into model changes: a check box change enables or disables the folder, a
// selection change refreshes the rule list, and a click on the subfolder column toggles it.
LRESULT OnFolderListNotify(HWND mainWindow, NMHDR* header) {
    HWND list = GetFolderListWindow();
    if (header->code == NM_CUSTOMDRAW)
        return DrawListSelection(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    if (header->code == LVN_ITEMCHANGED) {
        auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        // The control may report item -1 for a change to all rows at once; the index check rejects
        // that as well.
        if (!gFolderListFilling && IsValidIndex(change->iItem, FolderCount()) &&
            (change->uChanged & LVIF_STATE)) {
            // The check box image number sits in state bits 12 to 15. Ticking a box goes from
            // 0x1000 to 0x2000, so old is 1, new is 2 and the folder is enabled. Equal numbers
            // mean that only selection or focus changed.
            const UINT oldImage = (change->uOldState & LVIS_STATEIMAGEMASK) >> 12;
            const UINT newImage = (change->uNewState & LVIS_STATEIMAGEMASK) >> 12;
            if (oldImage != newImage && (newImage == kStateUnchecked || newImage == kStateChecked))
                SetFolderEnabledFromList(change->iItem, newImage == kStateChecked);
            // Exclusive or leaves the selected bit set only if it changed. Moving the selection
            // raises one notification for the row losing it and one for the row gaining it, and
            // the later refresh sees the final state.
            if ((change->uOldState ^ change->uNewState) & LVIS_SELECTED) {
                RefreshFolderSelection();
                RefreshRunButtons();
            }
        }
        UpdateFolderMoveButtons();
        return 0;
    }
    if (header->code == NM_CLICK) {
        auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
        if (click->iItem < 0 || !list)
            return 0;
        LVHITTESTINFO hit{};
        hit.pt = click->ptAction;
        // The hit test finds the row and column under the mouse position. If it finds none, the
        // values delivered with the click are used instead.
        int row = int(SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        int column = hit.iSubItem;
        if (row < 0 || hit.iItem < 0) {
            row = click->iItem;
            column = click->iSubItem;
        } else {
            row = hit.iItem;
        }
        if (!IsValidIndex(row, FolderCount()))
            return 0;
        // This must come before the selection below, because the toggle may refill the list and
        // remove the selection. Answering No still leaves the clicked row selected.
        if (column == 2)
            ToggleFolderRecursive(mainWindow, row);
        SelectFolderRow(row);
        RefreshFolderSelection();
        RefreshRunButtons();
        return 0;
    }
    return 0;
}

LRESULT OnRuleListNotify(HWND mainWindow, NMHDR* header) {
    if (header->code == LVN_ITEMCHANGED) {
        auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        if (change->iItem < 0)
            return 0;
        // Only the model update is skipped during a refill; the button updates below still run.
        if (!gRuleListFilling) {
            const int s = SelectedFolderIndex();
            std::vector<Rule>* rules = SelectedFolderRules(s);
            const UINT oldImage = (change->uOldState & LVIS_STATEIMAGEMASK) >> 12;
            const UINT newImage = (change->uNewState & LVIS_STATEIMAGEMASK) >> 12;
            // The row must still match a rule in the model and its check box must really have
            // changed. Selection and focus changes end here without saving anything.
            if (rules && IsValidIndex(change->iItem, int(rules->size())) && (change->uChanged & LVIF_STATE) &&
                oldImage != newImage && (newImage == kStateUnchecked || newImage == kStateChecked)) {
                const bool active = newImage == kStateChecked;
                std::wstring description;
                {
                    std::lock_guard<std::mutex> lock(ModelLock());
                    Rule& rule = (*rules)[size_t(change->iItem)];
                    rule.active = active;
                    // Copied under the lock so that the log line below does not need the rule
                    // again.
                    description = rule.description;
                }
                SaveAndLog(L"Rule updated: folder='" + Store().folders[size_t(s)].path + L"' description='" +
                           description + L"' enabled=" + BoolText(active));
            }
        }
        // Rule buttons need a selection in both lists. RefreshRunButtons comes last because it may
        // override the run button set here, for a running scan or stopped mode.
        const bool both = SelectedFolderIndex() >= 0 && SelectedRuleIndex() >= 0;
        for (int id : {ID_EDIT_RULE, ID_REMOVE_RULE, ID_RUN_RULE})
            EnableMainControl(id, both);
        UpdateRuleMoveButtons();
        RefreshRunButtons();
        return 0;
    }
    if (header->code == NM_CUSTOMDRAW) {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && draw->iSubItem == 1) {
            DrawRuleNameCell(draw);
            // Tells the control not to draw its own text over the finished cell.
            return CDRF_SKIPDEFAULT;
        }
        // This runs before the red colour is applied, so the colour set below is the last one the
        // control sees. Selected rows are left out and keep their selection colours.
        const LRESULT answer = DrawListSelection(draw);
        // A permanent deletion reads in red, as in the previews.
        if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) &&
            draw->iSubItem == kRuleActionColumn && !IsDrawnRowSelected(draw) &&
            RuleRowDeletesPermanently(int(draw->nmcd.dwItemSpec)))
            draw->clrText = RGB(200, 0, 0);
        return answer;
    }
    return 0;
}

void OnFolderUp() {
    MoveFolder(-1);
}

void OnFolderDown() {
    MoveFolder(+1);
}

void OnRuleUp() {
    MoveRule(-1);
}

void OnRuleDown() {
    MoveRule(+1);
}

std::wstring GetLastBrowsedFolder() {
    return gLastBrowsedFolder;
}

void SetLastBrowsedFolder(const std::wstring& folder) {
    gLastBrowsedFolder = folder;
}

std::wstring GetLastRulesFileFolder() {
    return gLastRulesFileFolder;
}

void SetLastRulesFileFolder(const std::wstring& folder) {
    gLastRulesFileFolder = folder;
}

std::wstring BrowseForFolder(HWND owner, const std::wstring& title) {
    bool created = false;
    std::wstring path = BrowseWithItemDialog(owner, title, created);
    // Only a dialog that could not be created leads to the old one. After a cancel the user is not
    // asked a second time.
    if (!created)
        path = BrowseWithOldDialog(owner, title);
    return path;
}

// Returns true only when a folder was really added; an empty or already listed path leaves the
// model unchanged.
bool AddFolderPath(HWND mainWindow, const std::wstring& path) {
    if (path.empty())
        return false;
    gLastBrowsedFolder = path;
    // The second argument is the index of a folder being changed, as in ChangeFolderPath. A new
    // folder has none, hence -1.
    if (IsFolderPathTaken(path, -1)) {
        ShowDuplicateFolderMessage(mainWindow);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        FolderEntry folder;
        folder.path = path;
        folder.enabled = true;
        folder.recursive = false;
        Store().folders.push_back(folder);
    }
    SaveAndLog(L"Folder added: path='" + path + L"' recursive=false enabled=true");
    RestartWatchers(mainWindow);
    FillFolderList();
    // The new folder was appended, so it is the last row: with three folders before, the count is
    // now 4 and its index is 3.
    SelectFolderRow(FolderCount() - 1);
    RefreshFolderSelection();
    return true;
}

void OnAddFolder(HWND mainWindow) {
    const std::wstring path = BrowseForFolder(mainWindow, Translate(L"dialog.folder.select"));
    if (!path.empty())
        AddFolderPath(mainWindow, path);
}

// Removes the selected folder together with its rules, after a confirmation. On cancel the row and
// the keyboard focus are restored and the model stays as it was.
void OnRemoveFolder(HWND mainWindow) {
    const int s = SelectedFolderIndex();
    if (!IsValidIndex(s, FolderCount()))
        return;
    HWND list = GetFolderListWindow();
    if (!AskOkCancel(mainWindow, L"dialog.folder.remove_confirm", L"dialog.folder.remove_title")) {
        SelectFolderRow(s);
        if (list) {
            SetFocus(list);
            InvalidateRect(list, nullptr, TRUE);
        }
        UpdateFolderMoveButtons();
        return;
    }
    // The index was taken before the question, whose message loop may have let the folder list
    // change, so it is checked again.
    if (!IsValidIndex(s, FolderCount()))
        return;
    std::wstring path;
    size_t removedRules = 0;
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        RuleStore& store = Store();
        // Copied first, because the path is the key for the rule entry and is still needed for the
        // log after the folder is erased.
        path = store.folders[size_t(s)].path;
        auto entry = store.rules.find(path);
        if (entry != store.rules.end()) {
            removedRules = entry->second.size();
            store.rules.erase(entry);
        }
        store.folders.erase(store.folders.begin() + s);
    }
    SaveAndLog(L"Folder removed: path='" + path + L"' removedRules=" + std::to_wstring(removedRules));
    RestartWatchers(mainWindow);
    FillFolderList();
    const int count = FolderCount();
    if (count == 0)
        DisableEverythingForNoFolder();
    else
        SelectFolderAfterRefill(std::min(s, count - 1));
    UpdateFolderMoveButtons();
    UpdateRuleMoveButtons();
}

// Gives a folder a new path and takes its rules along. Returns false without touching the model
// for a bad index, an empty path, a path taken by another folder, or one that means the same
// folder as before.
bool ChangeFolderPath(HWND mainWindow, int s, const std::wstring& newPath) {
    if (!IsValidIndex(s, FolderCount()) || newPath.empty())
        return false;
    gLastBrowsedFolder = newPath;
    if (IsFolderPathTaken(newPath, s)) {
        ShowDuplicateFolderMessage(mainWindow);
        return false;
    }
    const std::wstring oldPath = Store().folders[size_t(s)].path;
    // Compared by key and not by text, so two spellings with the same key count as no change.
    if (MakeFolderKey(newPath) == MakeFolderKey(oldPath))
        return false;
    {
        std::lock_guard<std::mutex> lock(ModelLock());
        RuleStore& store = Store();
        auto entry = store.rules.find(oldPath);
        if (entry != store.rules.end()) {
            // The rules are copied out because erasing the entry destroys them.
            std::vector<Rule> moved = entry->second;
            store.rules.erase(entry);
            // Each rule stores its folder path itself, so changing only the key of the entry would
            // leave the rules pointing at the old folder.
            for (Rule& rule : moved)
                rule.folderPath = newPath;
            // A hidden entry already stored under the new spelling would otherwise be overwritten
            // silently; keep its rules after the moved ones.
            std::vector<Rule>& target = store.rules[newPath];
            for (Rule& rule : target)
                moved.push_back(rule);
            target = std::move(moved);
        }
        // Stands outside the rule handling so that a folder without any rules gets its new path
        // too.
        store.folders[size_t(s)].path = newPath;
    }
    SaveAndLog(L"Folder changed: oldPath='" + oldPath + L"' newPath='" + newPath + L"'");
    RestartWatchers(mainWindow);
    FillFolderList();
    SelectFolderRow(s);
    FillRuleList(newPath);
    DisableRuleButtons();
    EnableMainControl(ID_COPY_RULE, true);
    UpdateFolderMoveButtons();
    UpdateRuleMoveButtons();
    return true;
}

void OnChangeFolder(HWND mainWindow) {
    const int s = SelectedFolderIndex();
    if (!IsValidIndex(s, FolderCount()))
        return;
    const std::wstring path = BrowseForFolder(mainWindow, Translate(L"dialog.folder.select_new"));
    // The index was read before the browse dialog opened; ChangeFolderPath checks it again.
    if (!path.empty())
        ChangeFolderPath(mainWindow, s, path);
}

void OnRemoveRule(HWND mainWindow) {
    const int s = SelectedFolderIndex();
    const int r = SelectedRuleIndex();
    // Only a missing selection is caught here. Whether r still names a rule is checked after the
    // question, against the rules as they are then.
    if (!IsValidIndex(s, FolderCount()) || r < 0)
        return;
    HWND list = GetRuleListWindow();
    if (!AskOkCancel(mainWindow, L"dialog.rule.remove_confirm", L"dialog.rule.remove_title")) {
        SelectRuleRow(r);
        if (list) {
            SetFocus(list);
            InvalidateRect(list, nullptr, TRUE);
        }
        UpdateRuleMoveButtons();
        return;
    }
    if (!IsValidIndex(s, FolderCount()))
        return;
    const std::wstring folderPath = Store().folders[size_t(s)].path;
    std::vector<Rule>* rules = FindFolderRules(folderPath);
    if (rules && IsValidIndex(r, int(rules->size()))) {
        std::wstring description;
        {
            std::lock_guard<std::mutex> lock(ModelLock());
            description = (*rules)[size_t(r)].description;
            rules->erase(rules->begin() + r);
            // An emptied entry is dropped, which leaves the rules pointer dangling. The code below
            // therefore looks the folder up again by path or index.
            if (rules->empty())
                Store().rules.erase(folderPath);
        }
        SaveAndLog(L"Rule removed: folder='" + folderPath + L"' description='" + description + L"'");
    }
    // Runs even when nothing was removed, so the list matches the model if the rule had already
    // gone while the question was open.
    FillRuleList(folderPath);
    DisableRuleButtons();
    EnableMainControl(ID_RUN_FOLDER_RULES, !IsStoppedMode() && RuleCountOf(s) > 0);
    UpdateRuleMoveButtons();
}

// Finds a folder in three steps: the selected row, then the row with keyboard focus, which can
// exist without a selection, then the first folder. Only an empty folder list or a missing
// selection result ends in the log line.
void OnAddRule(HWND mainWindow) {
    HWND list = GetFolderListWindow();
    int folder = SelectedFolderIndex();
    if (folder < 0 && list)
        folder = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
    if (!IsValidIndex(folder, FolderCount()) && FolderCount() > 0) {
        folder = 0;
        SelectFolderRow(0);
    }
    if (!IsValidIndex(folder, FolderCount())) {
        LogDetailed(L"Add Rule clicked, but no folder selection is available.");
        return;
    }
    // The folder is handed over before the window is created, so it is in place when the editor
    // starts. That is why a failed open has to clear it again.
    BeginAddRule(Store().folders[size_t(folder)].path);
    HWND editor = OpenRuleDialog(mainWindow, L"RuleDialogClass", Translate(L"dlg.rule.title.add"), 980, 430);
    if (!editor) {
        // The error code is read before logging, since later calls could overwrite it.
        LogOpenFailure(L"Add Rule", GetLastError());
        ResetPendingRuleEdit();
        return;
    }
    SetRuleEditorWindow(editor);
}

void OnEditRule(HWND mainWindow) {
    const int s = SelectedFolderIndex();
    const int r = SelectedRuleIndex();
    // The rule index is passed on even when it is -1; a false answer from BeginEditRule ends the
    // command before any window opens.
    if (!IsValidIndex(s, FolderCount()) || !BeginEditRule(Store().folders[size_t(s)].path, r))
        return;
    HWND editor = OpenRuleDialog(mainWindow, L"RuleDialogClass", Translate(L"dlg.rule.title.edit"), 980, 430);
    if (!editor) {
        ResetPendingRuleEdit();  // Edit discards without a word, unlike Add
        return;
    }
    SetRuleEditorWindow(editor);
}

void OnCopyRule(HWND mainWindow) {
    const int s = SelectedFolderIndex();
    if (!IsValidIndex(s, FolderCount()))
        return;
    HWND open = GetCopyRuleDialogWindow();
    // Only one copy dialog may be open. IsWindow also covers a remembered handle whose window is
    // already gone, which must not block a new one.
    if (open && IsWindow(open))
        return;
    SetCopyTargetFolder(Store().folders[size_t(s)].path);
    HWND dialog = OpenRuleDialog(mainWindow, L"CopyRuleDialogClass", Translate(L"dlg.copy.title"), 420, 200);
    if (!dialog) {
        LogOpenFailure(L"Copy Rule", GetLastError());
        // Clears the target set before the attempt, so no folder stays pending without a dialog.
        SetCopyTargetFolder(L"");
        SetCopyRuleDialogWindow(nullptr);
        return;
    }
    SetCopyRuleDialogWindow(dialog);
    SetFocus(dialog);
}

// One decision covers what a click means: ignore, abort the running scan, tell the user that
// manual runs are off, or start. Only the last goes on to the selection, and without a valid
// folder or rule nothing starts.
void OnRunButton(HWND mainWindow, int button) {
    switch (DecideRunClick(button, IsScanRunning(), RunButtonOfScan(GetRunningScanKind()), IsStoppedMode())) {
        case RunClick::Ignore:
            return;
        case RunClick::Abort:
            RequestScanAbort();
            return;
        case RunClick::StoppedNotice:
            PostUiStatus(Translate(L"status.manual_runs_disabled"));
            return;
        case RunClick::Start:
            break;
    }
    const int s = SelectedFolderIndex();
    if (button == ID_RUN_ALL_FOLDERS) {
        StartRunAllScan();
    } else if (button == ID_RUN_RULE) {
        const int r = SelectedRuleIndex();
        std::vector<Rule>* rules = SelectedFolderRules(s);
        if (rules && IsValidIndex(r, int(rules->size()))) {
            // Folder and rule are copied so the values passed to the scan do not refer into the
            // store, where list commands may move or erase them.
            const FolderEntry folder = Store().folders[size_t(s)];
            const Rule rule = (*rules)[size_t(r)];
            StartSingleRuleScan(folder.path, rule, folder.recursive);
        }
    } else if (button == ID_RUN_FOLDER_RULES) {
        std::vector<Rule>* rules = SelectedFolderRules(s);
        if (rules) {
            const FolderEntry folder = Store().folders[size_t(s)];
            // The complete rule list of the folder is handed over, inactive rules included.
            const std::vector<Rule> copy = *rules;
            StartFolderScan(folder, copy);
        }
    }
}

bool SaveRulesToChosenFile(HWND mainWindow, const std::wstring& path) {
    RememberRulesFileFolder(path);
    if (SaveRulesFile(path)) {
        ShowStatusText(Translate(L"status.rules.saved_to_file"));
        return true;
    }
    ErrorBox(mainWindow, L"dialog.file.save_failed");
    return false;
}

void OnSaveRulesToFile(HWND mainWindow) {
    std::wstring path;
    if (RunRulesFileDialog(mainWindow, true, path))
        SaveRulesToChosenFile(mainWindow, path);
}

// Loads the chosen file into the model, then rebuilds everything that shows it. A failed load
// returns before any save or refill.
bool LoadRulesFromChosenFile(HWND mainWindow, const std::wstring& path) {
    RememberRulesFileFolder(path);
    if (!LoadRulesFile(path)) {
        ErrorBox(mainWindow, L"dialog.file.load_failed");
        return false;
    }
    // Writes the loaded rules to the program's own rules file, so they are not held only in
    // memory.
    SaveRules();
    FillFolderList();
    if (FolderCount() == 0)
        DisableEverythingForNoFolder();
    else
        SelectFolderAfterRefill(0);
    UpdateFolderMoveButtons();
    UpdateRuleMoveButtons();
    RestartWatchers(mainWindow);
    ShowStatusText(Translate(L"status.rules.loaded_from_file"));
    return true;
}

void OnLoadRulesFromFile(HWND mainWindow) {
    bool anything = !Store().folders.empty();
    // Rules can be stored under a path that no folder lists, so the entries are searched as well.
    // The replace question is skipped only when there are neither folders nor rules to lose.
    for (const auto& entry : Store().rules)
        anything = anything || !entry.second.empty();
    if (anything && ShowTranslatedMessage(mainWindow, L"dialog.file.load_replace_confirm", L"app.title",
                                          MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    std::wstring path;
    if (RunRulesFileDialog(mainWindow, false, path))
        LoadRulesFromChosenFile(mainWindow, path);
}

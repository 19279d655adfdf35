/*
 * Collects the client size, the stored split, a few settings and the measured caption widths into
 * one input, lets ComputeMainLayout turn it into rectangles, and moves the controls to them. The
 * split position links the two halves: the mouse handlers change it and send WM_SIZE, while the
 * layout pass reads it and stores back the value that came out. A separate flag opens the header
 * refusal while code sets column widths. This state belongs to the process rather than to a
 * window, so ResetLayoutState has to run before a new window's first layout.
 */
#include "ui/MainWindowState.h"

#include <commctrl.h>
#include <windowsx.h>

#include <initializer_list>

#include "base/Settings.h"
#include "ui/ButtonFit.h"
#include "ui/ControlIds.h"
#include "ui/HistoryTab.h"
#include "ui/MainLayout.h"
#include "ui/MainWindow.h"
#include "ui/SettingsPage.h"
#include "ui/TipsTab.h"

// Applies ComputeMainLayout to the real controls on every WM_SIZE, and drags the boundary between
// the two lists. Hidden controls are placed too, so a tab switch needs nothing but a relayout.

namespace {

// In client coordinates of the main window; kSplitUnplaced until a layout pass or SetSplitX
// supplies a position.
int gSplitX = kSplitUnplaced;
bool gSplitDragging = false;
// True only while SetColumnWidths is sending, which is how FixedColumnsProc tells the program's
// own changes from the user's.
bool gColumnsUpdating = false;

void Place(HWND control, const LayoutRect& r) {
    if (control)
        MoveWindow(control, r.x, r.y, r.w, r.h, TRUE);
}

void PlaceId(HWND hwnd, int id, const LayoutRect& r) {
    Place(GetDlgItem(hwnd, id), r);
}

// The client width leaves out a vertical scroll bar, so columns sized from it do not run
// underneath one. A missing control counts as 0.
int ClientWidth(HWND control) {
    RECT rc{};
    if (!control || !GetClientRect(control, &rc))
        return 0;
    return rc.right - rc.left;
}

// The buttons whose width follows their translated caption: measured into the layout input, then
// given the font that fits the width the layout left them.
struct FittedButton {
    int id;
    int minimum;
    // Member pointers let one loop serve all the buttons: for ID_EDIT_RULE, in.*width is
    // in.editRuleWidth and out.*rect is out.editRule.
    int MainLayoutInput::*width;
    int MainLayoutInput::*compact;
    LayoutRect MainLayout::*rect;
};
constexpr FittedButton kFittedButtons[] = {
    {ID_CHANGE_FOLDER, kMinChangeFolderWidth, &MainLayoutInput::changeFolderWidth,
     &MainLayoutInput::changeFolderCompact, &MainLayout::changeFolder},
    {ID_RUN_ALL_FOLDERS, kMinRunAllFoldersWidth, &MainLayoutInput::runAllFoldersWidth,
     &MainLayoutInput::runAllFoldersCompact, &MainLayout::runAllFolders},
    {ID_EDIT_RULE, kMinEditRuleWidth, &MainLayoutInput::editRuleWidth, &MainLayoutInput::editRuleCompact,
     &MainLayout::editRule},
    {ID_COPY_RULE, kMinCopyRuleWidth, &MainLayoutInput::copyRuleWidth, &MainLayoutInput::copyRuleCompact,
     &MainLayout::copyRule},
    {ID_RUN_RULE, kMinRunRuleWidth, &MainLayoutInput::runRuleWidth, &MainLayoutInput::runRuleCompact,
     &MainLayout::runRule},
    {ID_RUN_FOLDER_RULES, kMinRunFolderRulesWidth, &MainLayoutInput::runFolderRulesWidth,
     &MainLayoutInput::runFolderRulesCompact, &MainLayout::runFolderRules},
    {ID_PREVIEW_FOLDER, kMinPreviewFolderWidth, &MainLayoutInput::previewFolderWidth,
     &MainLayoutInput::previewFolderCompact, &MainLayout::previewFolder},
};

// Sets the list's column widths in order, guarded so the header refusal lets them through.
void SetColumnWidths(HWND list, std::initializer_list<int> widths) {
    if (!list)
        return;
    // SendMessageW returns only after the header's notifications have been handled, so they all
    // arrive while the flag is set. Posted messages would arrive after it was cleared and be
    // refused.
    gColumnsUpdating = true;
    int column = 0;
    for (int width : widths)
        SendMessageW(list, LVM_SETCOLUMNWIDTH, WPARAM(column++), width);
    gColumnsUpdating = false;
}

// The header sends its notifications to its parent, the rule list, which acts on some of them itself
// (a double-click on a divider auto-sizes the column) before it forwards any to the main window. So
// the refusal sits on the list, in front of its own procedure.
LRESULT CALLBACK FixedColumnsProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_NOTIFY && lParam) {
        const auto* notify = reinterpret_cast<const NMHEADERW*>(lParam);
        HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        // WM_NOTIFY from other senders carries other structures, so pitem is read only once the
        // sender and the code show that this is a header item notification.
        if (header && notify->hdr.hwndFrom == header && IsHeaderItemNotification(notify->hdr.code)) {
            // HDITEMA and HDITEMW start with the same mask field.
            const bool changesWidth = notify->pitem && (notify->pitem->mask & HDI_WIDTH) != 0;
            // Returning here keeps the notification from the list's own procedure, and so from the
            // main window as well.
            if (RefusesRuleHeaderNotification(notify->hdr.code, notify->iItem, changesWidth, gColumnsUpdating))
                return TRUE;
        }
    }
    // The subclass has to come off before the window is gone; the message still travels on to the
    // list below. Procedure and id 1 must match those given to SetWindowSubclass.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(list, FixedColumnsProc, 1);
    return DefSubclassProc(list, message, wParam, lParam);
}

}  // namespace

bool InstallFixedRuleColumns(HWND ruleList) {
    return ruleList && SetWindowSubclass(ruleList, FixedColumnsProc, 1, 0) != FALSE;
}

int GetSplitX() {
    return gSplitX;
}

// Only stores the value; the controls move at the next layout pass.
void SetSplitX(int x) {
    gSplitX = x;
}

bool IsSplitDragging() {
    return gSplitDragging;
}

bool AreColumnsUpdating() {
    return gColumnsUpdating;
}

void ResetLayoutState() {
    gSplitX = kSplitUnplaced;
    gSplitDragging = false;
    gColumnsUpdating = false;
}

// Works from the list's present width, so the list must already have its new size.
void FitRuleColumns() {
    HWND list = MainControls().ruleList;
    const RuleColumns columns = RuleColumnWidths(ClientWidth(list));
    SetColumnWidths(list, {columns.active, columns.name, columns.action});
}

void LayoutMainWindow(HWND hwnd) {
    MainWindowControls& c = MainControls();
    RECT client{};
    GetClientRect(hwnd, &client);

    MainLayoutInput in;
    in.clientWidth = client.right - client.left;
    in.clientHeight = client.bottom - client.top;
    in.splitX = gSplitX;
    in.hideHelpButtons = GlobalSettings().hideHelpButtons;
    in.birthdayNear = IsBirthdayNear();
    const TipsTabContent tips = TipsTabContentFor(GetMakerIdentifiers());
    in.tipsLinkShown = tips.link;
    for (int i = 0; i < 4; ++i)
        in.tipsButtonShown[i] = tips.buttons[i];
    // Index -1 asks for the height of the selection field, not of a list entry. A field of 16
    // gives 22.
    if (c.modeSelector)
        in.modeSelectorFieldHeight = int(SendMessageW(c.modeSelector, CB_GETITEMHEIGHT, WPARAM(-1), 0)) + 6;
    for (const FittedButton& button : kFittedButtons) {
        HWND control = GetDlgItem(hwnd, button.id);
        in.*button.width = MeasureButtonWidth(control, button.minimum, kMaxFittedButtonWidth);
        in.*button.compact = MeasureCompactButtonWidth(control, button.minimum, kMaxFittedButtonWidth);
    }

    const MainLayout out = ComputeMainLayout(in);
    // Keeps the position actually used, so that the grip test matches what is on screen and the
    // next pass starts from it.
    gSplitX = out.splitX;

    Place(c.statusBar, out.statusBar);
    Place(c.tab, out.tabControl);
    PlaceId(hwnd, ID_FOLDER_UP, out.folderUp);
    PlaceId(hwnd, ID_FOLDER_DOWN, out.folderDown);
    PlaceId(hwnd, ID_HELP_FOLDER_LIST, out.folderListHelp);
    Place(c.folderList, out.folderList);
    // Must follow the move of the list, because the middle column is computed from its new client
    // width. The outer two stay at 50 and 80.
    SetColumnWidths(c.folderList, {50, FolderPathColumnWidth(ClientWidth(c.folderList)), 80});
    // With help hidden these buttons simply keep their previous rectangle.
    if (out.helpShown)
        PlaceId(hwnd, ID_HELP_FOLDER_BUTTONS, out.folderButtonsHelp);
    PlaceId(hwnd, ID_ADD_FOLDER, out.addFolder);
    PlaceId(hwnd, ID_REMOVE_FOLDER, out.removeFolder);
    PlaceId(hwnd, ID_CHANGE_FOLDER, out.changeFolder);
    PlaceId(hwnd, ID_RUN_ALL_FOLDERS, out.runAllFolders);

    Place(c.ruleList, out.ruleList);
    FitRuleColumns();
    PlaceId(hwnd, ID_RULE_UP, out.ruleUp);
    PlaceId(hwnd, ID_RULE_DOWN, out.ruleDown);
    PlaceId(hwnd, ID_HELP_RULE_LIST, out.ruleListHelp);
    if (out.helpShown)
        PlaceId(hwnd, ID_HELP_RULE_BUTTONS, out.ruleButtonsHelp);
    PlaceId(hwnd, ID_ADD_RULE, out.addRule);
    PlaceId(hwnd, ID_REMOVE_RULE, out.removeRule);
    PlaceId(hwnd, ID_EDIT_RULE, out.editRule);
    PlaceId(hwnd, ID_COPY_RULE, out.copyRule);
    PlaceId(hwnd, ID_RUN_RULE, out.runRule);
    PlaceId(hwnd, ID_RUN_FOLDER_RULES, out.runFolderRules);
    PlaceId(hwnd, ID_PREVIEW_FOLDER, out.previewFolder);

    // Comes last for these buttons because the caption is fitted to the width the layout granted,
    // which may differ from the measured one.
    for (const FittedButton& button : kFittedButtons)
        FitButtonCaption(GetDlgItem(hwnd, button.id), (out.*button.rect).w);

    Place(c.giftButton, out.giftButton);
    if (out.helpShown)
        PlaceId(hwnd, ID_HELP_APP_MODE, out.modeHelp);
    Place(c.modeLabel, out.modeLabel);
    Place(c.modeSelector, out.modeSelector);
    Place(c.modeIndicator, out.modeIndicator);

    LayoutSettingsPage(hwnd, in.clientWidth, out.contentHeight, CurrentTab(hwnd) == MainTab::Settings);
    LayoutHistoryTab(in.clientWidth, out.contentHeight, !in.hideHelpButtons);

    Place(c.logView, out.logView);
    Place(c.tipsPicture, out.tipsPicture);
    Place(c.tipsLink, out.tipsLink);
    Place(c.tipsMessage, out.tipsMessage);
    for (int i = 0; i < 4; ++i)
        Place(c.tipsButtons[i], out.tipsButtons[i]);

    // RDW_UPDATENOW paints before returning, so during a drag each step is visible before the next
    // move is handled.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// True means the cursor has been set here; false leaves the choice to the caller.
bool OnSplitterSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    MainWindowControls& c = MainControls();
    HWND over = reinterpret_cast<HWND>(wParam);
    if (c.tipsLink && over == c.tipsLink) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return true;
    }
    // Over a child control wParam names that child, so only the window's own bare client area gets
    // past this test.
    if (over != hwnd || LOWORD(lParam) != HTCLIENT || CurrentTab(hwnd) != MainTab::Rules)
        return false;
    // WM_SETCURSOR carries no position, so it is fetched in screen coordinates and converted to
    // match gSplitX.
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    if (!IsInSplitterGrip(pt.x, gSplitX))
        return false;
    SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
    return true;
}

void OnSplitterButtonDown(HWND hwnd, LPARAM lParam) {
    if (CurrentTab(hwnd) != MainTab::Rules || !IsInSplitterGrip(GET_X_LPARAM(lParam), gSplitX))
        return;
    gSplitDragging = true;
    // Keeps the moves and the button release coming here when the pointer leaves the window.
    SetCapture(hwnd);
}

void OnSplitterMouseMove(HWND hwnd, LPARAM lParam) {
    if (!gSplitDragging || GetCapture() != hwnd)
        return;
    if (CurrentTab(hwnd) != MainTab::Rules) {
        // Cleared first, since ReleaseCapture sends WM_CAPTURECHANGED before it returns.
        gSplitDragging = false;
        ReleaseCapture();
        return;
    }
    // With the capture held, the position is in client coordinates even outside the window.
    const int x = GET_X_LPARAM(lParam);
    RECT client{};
    GetClientRect(hwnd, &client);
    // A position out of range is ignored, not clamped: the split stays at the last accepted place.
    if (!IsAcceptedSplitX(x, client.right - client.left))
        return;
    gSplitX = x;
    // Sent, not posted, so the layout is finished on return. The zero size does not matter to
    // LayoutMainWindow, which reads the client rectangle itself.
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, 0);
}

void OnSplitterButtonUp(HWND hwnd) {
    // Without a drag, a capture taken for another purpose is left alone.
    if (!gSplitDragging)
        return;
    gSplitDragging = false;
    ReleaseCapture();
    (void)hwnd;
}

/*
 * Holds the main window's procedure and the state behind it: control handles, hooks, exit flags
 * and mode brushes. MainWindowProc decodes each message and passes it to a handler here or in
 * another part; what stays unhandled goes to DefWindowProcW. Closing runs from OnClose through
 * ExitNow to DestroyWindow, and OnDestroy then clears the handles, so anything that needs them
 * must come earlier. Log and status messages are not drawn at once but go through two throttled
 * refreshes driven by WM_TIMER. RegisterMainWindowClass has to succeed before CreateMainWindow can
 * work.
 */
#include "ui/MainWindow.h"

#include <commctrl.h>

#include <mutex>

#include "core/Owners.h"
#include "base/AppMessages.h"
#include "ui/KeyboardProcs.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "base/StatusLines.h"
#include "ui/Tray.h"
#include "base/WindowState.h"
#include "engine/ActionProcessor.h"
#include "engine/ChangeHandling.h"
#include "engine/FolderScan.h"
#include "ui/ButtonFit.h"
#include "ui/ControlIds.h"
#include "ui/DisplayRefresh.h"
#include "ui/FolderPreviewWindow.h"
#include "ui/FolderRuleLists.h"
#include "ui/HelpButtons.h"
#include "ui/HistoryTab.h"
#include "ui/MainLayout.h"
#include "ui/MainWindowState.h"
#include "ui/OwnedWindow.h"
#include "ui/RuleEditorHandoff.h"
#include "ui/RuleListTips.h"
#include "ui/SettingsCommands.h"
#include "ui/SettingsPage.h"
#include "ui/TranslatedMessage.h"

// The window procedure only decodes and delegates: commands go to the list, file, tray and
// settings handlers, worker messages to the handlers of the parts that sent them. Decisions live
// in plain functions elsewhere so tests can call them without a window.

namespace {

MainWindowControls gControls;
// The functions in here may be null; callers test each one before the call and otherwise do
// nothing.
MainWindowHooks gHooks;
MainWindowDestroyHandler gDestroyHandler = nullptr;
// Tells the next OnClose to skip both the close setting and the question; OnClose consumes it.
bool gExitRequested = false;
bool gCloseAfterScanPending = false;
UniqueBrush gModeBrushes[3];
HWND gAboutDialog = nullptr;
// The control that had the focus when the window was last deactivated.
HWND gFocusBeforeDeactivation = nullptr;

// The log view follows new lines only while the Log tab is current: otherwise the announcement
// stays unacknowledged, so that WriteLog posts nothing more until the tab is selected again.
void RefreshLogView(HWND hwnd) {
    if (gControls.logTabPresent && CurrentTab(hwnd) == MainTab::Log) {
        AcknowledgeLogUpdate();
        GetSessionLogText();
    }
}

void RefreshStatusBar(HWND) {
    HandleStatusPending();
}

// The message handlers only call RequestRefresh on these, and WM_TIMER passes the matching timer
// to OnRefreshTimer. OnDestroy cancels both.
ThrottledRefresh gLogRefresh{TIMER_LOG_REFRESH, 250, RefreshLogView};
ThrottledRefresh gStatusRefresh{TIMER_STATUS_REFRESH, 100, RefreshStatusBar};

const wchar_t* const kModeNameKeys[3] = {L"app.mode.stopped", L"app.mode.simulation", L"app.mode.running"};

// The stored mode as an index of the three-entry tables; a value out of range reads as Stopped.
int ClampMode(int mode) {
    const auto named = static_cast<AppMode>(mode);
    return named >= AppMode::Stopped && named <= AppMode::Running ? mode : int(AppMode::Stopped);
}

// Creates the brush on first use and keeps it, since the system does not free a brush returned
// from a WM_CTLCOLOR message. Without the cache each repaint would leak one.
HBRUSH ModeBrush(int mode) {
    mode = ClampMode(mode);
    if (!gModeBrushes[mode])
        gModeBrushes[mode].reset(CreateSolidBrush(ModeIndicatorColor(mode)));
    return gModeBrushes[mode].get();
}

// Takes the user's choice from the selector into the settings. An invalid selection or a declined
// question changes nothing and puts the selector back to the stored mode through SyncModeControls
// without saving.
void OnModeSelectorChanged(HWND hwnd) {
    HWND selector = gControls.modeSelector;
    if (!selector || gControls.modeSelectorUpdating)
        return;
    const LRESULT index = SendMessageW(selector, CB_GETCURSEL, 0, 0);
    // The mode comes from the item's data, not from its position, so the order of the entries does
    // not matter. CB_ERR is carried along so that the check below catches both failures.
    const LRESULT data = index == CB_ERR ? CB_ERR : SendMessageW(selector, CB_GETITEMDATA, WPARAM(index), 0);
    if (index == CB_ERR || data < LRESULT(AppMode::Stopped) || data > LRESULT(AppMode::Running)) {
        SyncModeControls(hwnd, false);
        return;
    }
    const int mode = int(data);
    // Choosing the current mode again must neither ask, save nor log.
    if (mode == ReadAppMode())
        return;
    // Only the switch to Running asks first. No is the default button, so pressing Enter by reflex
    // does not start it.
    if (static_cast<AppMode>(mode) == AppMode::Running &&
        ShowTranslatedMessage(hwnd, L"app.mode.confirm.message", L"app.mode.confirm.title",
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        SyncModeControls(hwnd, false);
        return;
    }
    {
        // The lock covers just the write and is released before SyncModeControls, which reads the
        // mode again and saves the settings.
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().appMode = mode;
    }
    SyncModeControls(hwnd, true);
    WriteLog(L"App mode changed to '" + Translate(ModeNameKey(mode)) + L"'.", LogLevel::Standard);
}

void OpenAboutDialog(HWND hwnd) {
    // The handle is not cleared when the dialog closes, so IsWindow decides whether it still names
    // a window. An open dialog comes to the front instead of a second one being made.
    if (gAboutDialog && IsWindow(gAboutDialog)) {
        SetForegroundWindow(gAboutDialog);
        return;
    }
    OwnedWindowSpec request;
    request.className = L"AboutDialogClass";
    request.title = L"About";
    request.width = 420;
    request.height = 420;
    gAboutDialog = OpenOwnedWindow(hwnd, request);
    if (!gAboutDialog)
        LogDetailed(L"Failed to open About dialog: GetLastError=" + std::to_wstring(GetLastError()));
}

// Exit without the close question and without saving the window state (File > Exit).
void ExitNow(HWND hwnd) {
    // DestroyWindow runs OnDestroy before it returns, so the control handles are already cleared
    // afterwards. Callers that want the window state saved have to do it before calling this.
    RemoveTrayIcon();
    DestroyWindow(hwnd);
}

void OnCommand(HWND hwnd, int id, int code, HWND control) {
    switch (id) {
        case ID_MENU_FILE_LOAD:
            OnLoadRulesFromFile(hwnd);
            return;
        case ID_MENU_FILE_SAVE:
            OnSaveRulesToFile(hwnd);
            return;
        case ID_MENU_FILE_MINIMIZE:
            MinimizeToTray(hwnd);
            return;
        case ID_MENU_FILE_EXIT:
            ExitNow(hwnd);
            return;
        case ID_MENU_HELP_ABOUT:
            OpenAboutDialog(hwnd);
            return;
        case ID_MENU_HELP_QUICKGUIDE:
            if (gHooks.openQuickGuide)
                gHooks.openQuickGuide(hwnd);
            return;
        case ID_MENU_HELP_CHECK_UPDATES:
            if (gHooks.startManualUpdateCheck)
                gHooks.startManualUpdateCheck(hwnd);
            return;
        case ID_TIPS_LINK:
            // A notification code of 0 is a plain click; others, such as a double-click, are
            // ignored.
            if (code == 0 && gHooks.openWebsite)
                gHooks.openWebsite(hwnd);
            return;
        case ID_FOLDER_UP:
            OnFolderUp();
            return;
        case ID_FOLDER_DOWN:
            OnFolderDown();
            return;
        case ID_ADD_FOLDER:
            OnAddFolder(hwnd);
            return;
        case ID_REMOVE_FOLDER:
            OnRemoveFolder(hwnd);
            return;
        case ID_CHANGE_FOLDER:
            OnChangeFolder(hwnd);
            return;
        case ID_ADD_RULE:
            OnAddRule(hwnd);
            return;
        case ID_REMOVE_RULE:
            OnRemoveRule(hwnd);
            return;
        case ID_EDIT_RULE:
            OnEditRule(hwnd);
            return;
        case ID_RULE_UP:
            OnRuleUp();
            return;
        case ID_RULE_DOWN:
            OnRuleDown();
            return;
        case ID_COPY_RULE:
            OnCopyRule(hwnd);
            return;
        case ID_PREVIEW_FOLDER:
            OpenFolderPreview(hwnd, SelectedFolderIndex());
            break;
        case ID_RUN_ALL_FOLDERS:
        case ID_RUN_RULE:
        case ID_RUN_FOLDER_RULES:
            OnRunButton(hwnd, id);
            return;
        case ID_MODE_SELECTOR:
            if (code == CBN_SELCHANGE)
                OnModeSelectorChanged(hwnd);
            return;
        default:
            break;
    }
    // Commands not settled by the switch are offered to the history tab first, then matched by id
    // ranges, which rely on the ids of each group being consecutive.
    if (OnHistoryCommand(hwnd, id, code))
        return;
    if ((id >= ID_HELP_FOLDER_LIST && id <= ID_HELP_APP_MODE) || id == ID_HELP_HISTORY ||
        (id >= ID_SETTINGS_HELP_FIRST && id <= ID_SETTINGS_HELP_LAST)) {
        ShowHelp(hwnd, id, code);
        return;
    }
    if ((id >= ID_TIPS_BTC && id <= ID_TIPS_BMC) || id == ID_GIFT_BUTTON) {
        if (gHooks.onTipsCommand)
            gHooks.onTipsCommand(hwnd, id, code);
        return;
    }
    if ((id >= ID_SETTINGS_FIRST && id <= ID_SETTINGS_LAST) || id == ID_SETTINGS_EXTRA ||
        id == ID_SET_HISTORY_DAYS) {
        OnSettingsCommand(hwnd, id, code, control);
    }
}

LRESULT OnNotify(HWND hwnd, NMHDR* header) {
    if (!header)
        return 0;
    if (OnRuleListTipNotify(header))
        return 0;
    // The second test keeps a null hwndFrom from matching a list that does not exist yet or any
    // more. The rule list and the tab strip are guarded the same way.
    if (header->hwndFrom == gControls.folderList && gControls.folderList)
        return OnFolderListNotify(hwnd, header);
    LRESULT historyResult = 0;
    if (OnHistoryNotify(hwnd, header, historyResult))
        return historyResult;
    if (header->hwndFrom == gControls.ruleList && gControls.ruleList)
        return OnRuleListNotify(hwnd, header);
    HWND ruleHeader = gControls.ruleList
                          ? reinterpret_cast<HWND>(SendMessageW(gControls.ruleList, LVM_GETHEADER, 0, 0))
                          : nullptr;
    // The code is tested before the cast because only these notifications carry an NMHEADERW; a
    // custom-draw one would be misread.
    if (ruleHeader && header->hwndFrom == ruleHeader && IsHeaderItemNotification(header->code)) {
        // The rule list's columns follow the list's width; the user cannot drag them. The list itself
        // refuses first (InstallFixedRuleColumns); this answers what it forwards.
        const auto* notify = reinterpret_cast<const NMHEADERW*>(header);
        // The item pointer may be null, and its cxy field counts only when HDI_WIDTH is in the
        // mask, so a change of text is not taken for a resize.
        const bool changesWidth = notify->pitem && (notify->pitem->mask & HDI_WIDTH) != 0;
        if (RefusesRuleHeaderNotification(header->code, notify->iItem, changesWidth, AreColumnsUpdating()))
            return TRUE;
        return 0;
    }
    // The strip changes only its own selection; the pages' controls are switched here, and the
    // WM_SIZE then lays them out for the new tab.
    if (header->hwndFrom == gControls.tab && gControls.tab && header->code == TCN_SELCHANGE) {
        ShowCurrentTabControls(hwnd, true);
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, 0);
    }
    return 0;
}

void OnHousekeepingTimer(HWND hwnd) {
    CheckActionProcessor(hwnd);
    if (gHooks.birthdayDayCheck)
        gHooks.birthdayDayCheck(hwnd);
    // Repeated on the timer because the birthday period can begin or end while the same tab stays
    // open, and no tab switch would then update the button.
    if (gControls.giftButton) {
        const bool show = CurrentTab(hwnd) == MainTab::Rules && IsBirthdayNear();
        ShowWindow(gControls.giftButton, show ? SW_SHOW : SW_HIDE);
    }
}

// The end of the startup scan, whether it ran or was refused (no folders, a folder that is not
// monitored or has no rules, a thread that could not start): a pending --close-after-scan closes
// the program either way, or a scheduled task would never end and keep the single-instance mutex.
void EndStartupScan(HWND hwnd) {
    if (!gCloseAfterScanPending)
        return;
    // Cleared first, so the close is requested once even if another scan ends before the window is
    // gone.
    gCloseAfterScanPending = false;
    WriteLog(L"--close-after-scan requested; startup scan completed, closing application.",
             LogLevel::Standard);
    // The flag makes OnClose exit without a question. WM_CLOSE is posted rather than sent, so the
    // current handler finishes before the window is destroyed.
    gExitRequested = true;
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

void OnScanFinished(HWND hwnd) {
    // Shows the completion text, clears the scan state and refreshes the run buttons.
    HandleScanFinishedMessage();
    EndStartupScan(hwnd);
}

void OnStartRunAllScan(HWND hwnd) {
    // A scan that did start ends through MSG_SCAN_FINISHED instead, so EndStartupScan is reached
    // either way.
    if (!StartRunAllScan())
        EndStartupScan(hwnd);
}

void OnStartFolderScan(HWND hwnd, std::wstring* path) {
    // An unattended run that closes afterwards shows no box that nobody would answer.
    const bool started = path != nullptr && StartFolderScanByPath(*path, !gCloseAfterScanPending);
    // This handler owns the string passed in lParam, so the sender must allocate it with new and
    // not touch it after posting.
    delete path;
    if (!started)
        EndStartupScan(hwnd);
}

void OnActivateInstance(HWND hwnd) {
    // A window that is hidden or in the tray needs the tray's own restore; one that is merely
    // minimised or covered is restored and brought to the front.
    if (!IsWindowVisible(hwnd) || IsInTray()) {
        RestoreFromTray(hwnd);
        return;
    }
    ShowWindow(hwnd, SW_RESTORE);
    SetForegroundWindow(hwnd);
}

// An exit request wins over the setting and is used up here, so that a later close is treated
// normally. Otherwise the setting picks the tray, an exit or a question, where Yes means the tray
// and No means exit.
void OnClose(HWND hwnd) {
    if (gExitRequested) {
        gExitRequested = false;
    } else {
        const auto behavior = static_cast<CloseBehavior>(GlobalSettings().closeBehavior);
        if (behavior == CloseBehavior::MinimizeToTray) {
            MinimizeToTray(hwnd);
            return;
        }
        if (behavior != CloseBehavior::Exit) {
            const int answer =
                ShowTranslatedMessage(hwnd, L"dialog.close.confirm.message", L"dialog.close.confirm.title",
                                      MB_YESNO | MB_ICONQUESTION);
            if (answer == IDYES) {
                MinimizeToTray(hwnd);
                return;
            }
            // Any other result, such as 0 when the box could not be shown, leaves the window open.
            if (answer != IDNO)
                return;
        }
    }
    // Has to come before ExitNow, while the window still exists to be measured.
    SaveWindowState(hwnd);
    ExitNow(hwnd);
}

// Logoff or shutdown of Windows: no question is asked (nobody may be there to answer it), and the
// whole shutdown runs before this returns, since the process may be ended right after: the running
// action finishes, pending queue writes land, the workers stop in their order.
void OnEndSession(HWND hwnd) {
    SaveWindowState(hwnd);
    ExitNow(hwnd);
}

// Picks text and background colours by control. The returned brush paints the area around the
// text, so it has to match the background colour set on the device context.
LRESULT OnCtlColorStatic(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control && control == gControls.tipsLink) {
        SetBkMode(dc, TRANSPARENT);
        // COLORREF holds blue, green, red from the high byte down, so this is red 0, green 102,
        // blue 204: a link blue. The null brush lets the parent's background show through.
        SetTextColor(dc, 0xCC6600);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    if (control && control == gControls.modeIndicator) {
        const int mode = ClampMode(ReadAppMode());
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, ModeIndicatorColor(mode));
        SetTextColor(dc, 0xFFFFFF);
        return reinterpret_cast<LRESULT>(ModeBrush(mode));
    }
    if (control && control == gControls.logView) {
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Keyboard users find the focus where they left it: remembered on deactivation, given back on
// activation (the first time, and whenever the control is gone or hidden, the folder list; off the
// Rules tab the tab strip). The default handling would put the focus on the frame, where arrows and
// Space do nothing.
// The control to focus when the remembered one cannot take it.
HWND FocusOnTabShown(HWND hwnd, HWND remembered) {
    // The first try accepts the remembered control or the fallback for the current tab; the second
    // try, with the tab strip, covers a folder list that cannot take the focus.
    HWND fallback = CurrentTab(hwnd) == MainTab::Rules ? gControls.folderList : gControls.tab;
    HWND target = FocusTargetOnActivate(hwnd, remembered, fallback);
    if (!target)
        target = FocusTargetOnActivate(hwnd, gControls.tab, nullptr);
    return target;
}

// Returns true when it has set the focus itself; MainWindowProc then skips DefWindowProcW, which
// would move it to the frame.
bool OnActivate(HWND hwnd, WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // A focus outside this window's children is not stored, so the last useful control stays
        // remembered.
        if (focus && IsChild(hwnd, focus))
            gFocusBeforeDeactivation = focus;
        return false;
    }
    if (HIWORD(wParam) != 0)
        return false;  // minimised: nothing to focus
    HWND target = FocusOnTabShown(hwnd, gFocusBeforeDeactivation);
    if (!target)
        return false;
    SetFocus(target);
    return true;
}

// The order matters. The timers stop first, then the registered handler runs while the control
// handles are still set, and only then are the other parts told to forget their windows and the
// handles cleared.
void OnDestroy(HWND hwnd) {
    CancelRefresh(hwnd, gLogRefresh);
    CancelRefresh(hwnd, gStatusRefresh);
    if (gDestroyHandler)
        gDestroyHandler(hwnd);
    ForgetHistoryTab();
    ForgetSettingsContainer();
    SetStatusBarHandle(nullptr);
    SetLogViewHandle(nullptr);
    SetRunButtonsRefresher(nullptr);
    SetScanNoticeFunction(nullptr);
    // From here on the getters return null, although the child windows themselves are destroyed
    // only after this message.
    gControls = MainWindowControls{};
    gAboutDialog = nullptr;
    gFocusBeforeDeactivation = nullptr;
}

}  // namespace

// For use after a change of visible controls: if the focused one was hidden, the focus moves to a
// control of the shown tab. A focus that is still usable stays where it is.
void KeepFocusOnTabShown(HWND hwnd) {
    if (!hwnd)
        return;
    HWND focus = GetFocus();
    if (focus && focus != hwnd && !IsChild(hwnd, focus))
        return;  // another window of the program has it
    if (HWND target = FocusOnTabShown(hwnd, focus); target && target != focus)
        SetFocus(target);
}

MainWindowControls& MainControls() {
    return gControls;
}

void SetMainWindowHooks(const MainWindowHooks& hooks) {
    gHooks = hooks;
}

const MainWindowHooks& GetMainWindowHooks() {
    return gHooks;
}

void SetMainWindowDestroyHandler(MainWindowDestroyHandler handler) {
    gDestroyHandler = handler;
}

bool IsBirthdayNear() {
    // Without the hook the answer is no, so the gift button stays hidden.
    return gHooks.isBirthdayNear && gHooks.isBirthdayNear();
}

const wchar_t* ModeNameKey(int appMode) {
    return kModeNameKeys[ClampMode(appMode)];
}

const wchar_t* ModeIndicatorKey(int appMode) {
    static const wchar_t* const kKeys[3] = {L"app.mode.indicator.stopped", L"app.mode.indicator.simulation",
                                            L"app.mode.indicator.running"};
    return kKeys[ClampMode(appMode)];
}

COLORREF ModeIndicatorColor(int appMode) {
    // In blue, green, red order from the high byte: 200 is a red, 0x008CC4 is red 196 with green
    // 140, an amber, and 0x009600 is a green. The entries follow the order of the modes, as
    // ClampMode's result is the index.
    static const COLORREF kColors[3] = {200, 0x008CC4, 0x009600};
    return kColors[ClampMode(appMode)];
}

bool IsStoppedMode() {
    return static_cast<AppMode>(ReadAppMode()) == AppMode::Stopped;
}

void SetExitRequested(bool requested) {
    gExitRequested = requested;
}

bool IsExitRequested() {
    return gExitRequested;
}

void SetCloseAfterScanPending(bool pending) {
    gCloseAfterScanPending = pending;
}

bool IsCloseAfterScanPending() {
    return gCloseAfterScanPending;
}

HWND GetStatusBarWindow() {
    return gControls.statusBar;
}
HWND GetLogViewWindow() {
    return gControls.logView;
}
HWND GetFolderListWindow() {
    return gControls.folderList;
}
HWND GetRuleListWindow() {
    return gControls.ruleList;
}
HWND GetTabControlWindow() {
    return gControls.tab;
}
HWND GetSettingsContainerWindow() {
    return gControls.settingsContainer;
}
HWND GetModeSelectorWindow() {
    return gControls.modeSelector;
}
HWND GetModeIndicatorWindow() {
    return gControls.modeIndicator;
}

// Frees what outlives a single window. Call it when no control paints with these brushes or fonts
// any more; ModeBrush would create a brush anew if asked later.
void FreeMainWindowResources() {
    for (UniqueBrush& brush : gModeBrushes)
        brush.reset();
    FreeButtonFonts();
    FreeUiFont();
}

// Finds the entry by its item data. A mode without an entry leaves the selection unchanged.
void SelectModeInSelector(int mode) {
    HWND selector = gControls.modeSelector;
    if (!selector)
        return;
    const int count = int(SendMessageW(selector, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (int(SendMessageW(selector, CB_GETITEMDATA, WPARAM(i), 0)) == mode) {
            // The old value is restored instead of false, so a caller that has already set the
            // flag keeps its protection.
            const bool wasUpdating = gControls.modeSelectorUpdating;
            gControls.modeSelectorUpdating = true;
            SendMessageW(selector, CB_SETCURSEL, WPARAM(i), 0);
            gControls.modeSelectorUpdating = wasUpdating;
            return;
        }
    }
}

void ShowModeIndicator(int mode) {
    if (gControls.modeIndicator) {
        SetWindowTextW(gControls.modeIndicator, Translate(ModeIndicatorKey(mode)).c_str());
        InvalidateRect(gControls.modeIndicator, nullptr, TRUE);
    }
}

// Brings the selector, indicator and run buttons in line with the stored mode, which is read anew
// instead of passed in. Callers that only undo a selection pass save = false, since nothing
// changed.
void SyncModeControls(HWND hwnd, bool save) {
    const int mode = ReadAppMode();
    SelectModeInSelector(mode);
    ShowModeIndicator(mode);
    RefreshRunButtons();
    if (hwnd && IsWindow(hwnd)) {
        // While a scan runs, the button states are left to the scan, whose end refreshes them.
        if (!IsScanRunning())
            UpdateRunButtonStates();
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (save)
        SaveSettings();
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // Returning -1 makes the creation fail, so CreateMainWindow returns null when the
            // controls could not be built.
            return BuildMainWindow(hwnd) ? 0 : -1;
        case WM_COMMAND:
            OnCommand(hwnd, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            // Done after each command, because commands can change the selection, the lists or the
            // mode on which the run buttons depend.
            RefreshRunButtons();
            return 0;
        case WM_NOTIFY:
            return OnNotify(hwnd, reinterpret_cast<NMHDR*>(lParam));
        case WM_CONTEXTMENU:
            if (OnFolderListContextMenu(hwnd, reinterpret_cast<HWND>(wParam), lParam) ||
                OnHistoryContextMenu(hwnd, reinterpret_cast<HWND>(wParam), lParam))
                return 0;
            break;
        case WM_SIZE:
            LayoutMainWindow(hwnd);
            return 0;
        case WM_ACTIVATE:
            if (OnActivate(hwnd, wParam))
                return 0;
            break;
        case WM_GETMINMAXINFO:
            // Narrower than this, the button rows cannot fit and the splitter would leave the window.
            if (auto* info = reinterpret_cast<MINMAXINFO*>(lParam)) {
                // The minimum applies to the outer size, frame included, so the client area is
                // somewhat smaller than 640 by 480.
                info->ptMinTrackSize.x = kMinWindowWidth;
                info->ptMinTrackSize.y = kMinWindowHeight;
            }
            return 0;
        case WM_VSCROLL:
            OnSettingsVScroll(hwnd, wParam, lParam);
            return 0;
        case WM_MOUSEWHEEL:
            OnSettingsMouseWheel(hwnd, wParam);
            return 0;
        case WM_SETCURSOR:
            if (OnSplitterSetCursor(hwnd, wParam, lParam))
                return TRUE;
            break;
        case WM_LBUTTONDOWN:
            OnSplitterButtonDown(hwnd, lParam);
            return 0;
        case WM_MOUSEMOVE:
            OnSplitterMouseMove(hwnd, lParam);
            return 0;
        case WM_LBUTTONUP:
            OnSplitterButtonUp(hwnd);
            return 0;
        case WM_EXITSIZEMOVE:
            // Saved once when the user finishes moving or resizing, not on each WM_SIZE along the
            // way.
            SaveWindowState(hwnd);
            return 0;
        case WM_CTLCOLORSTATIC:
            return OnCtlColorStatic(hwnd, message, wParam, lParam);
        case WM_TIMER:
            if (wParam == TIMER_HOUSEKEEPING) {
                OnHousekeepingTimer(hwnd);
                return 0;
            }
            if (wParam == TIMER_LOG_REFRESH) {
                OnRefreshTimer(hwnd, gLogRefresh);
                return 0;
            }
            if (wParam == TIMER_STATUS_REFRESH) {
                OnRefreshTimer(hwnd, gStatusRefresh);
                return 0;
            }
            // Timers with other ids are offered to the history tab, and unclaimed ones go to the
            // default handling.
            if (OnHistoryTimer(hwnd, wParam))
                return 0;
            break;
        case WM_CLOSE:
            OnClose(hwnd);
            return 0;
        case WM_DESTROY:
            OnDestroy(hwnd);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // A zero wParam means the shutdown was cancelled, so the program carries on.
            if (wParam)
                OnEndSession(hwnd);
            return 0;
        case MSG_RULE_EDITOR_CLOSED:
            ApplyPendingRuleEdit(hwnd);
            return 0;
        case MSG_FIT_RULE_COLUMNS:
            FitRuleColumns();
            return 0;
        case MSG_SCAN_FINISHED:
            OnScanFinished(hwnd);
            return 0;
        case MSG_START_RUN_ALL_SCAN:
            OnStartRunAllScan(hwnd);
            return 0;
        case MSG_START_FOLDER_SCAN:
            OnStartFolderScan(hwnd, reinterpret_cast<std::wstring*>(lParam));
            return 0;
        case MSG_STATUS_PENDING:
            RequestRefresh(hwnd, gStatusRefresh);
            return 0;
        case MSG_LOG_UPDATED:
            // On another tab the message is dropped without being acknowledged; selecting the Log
            // tab acknowledges it.
            if (gControls.logTabPresent && CurrentTab(hwnd) == MainTab::Log)
                RequestRefresh(hwnd, gLogRefresh);
            return 0;
        case MSG_TRAY_NOTIFY:
            HandleTrayNotify(hwnd, wParam, lParam);
            return 0;
        case MSG_WATCH_EVENT:
            HandleWatchEventMessage(lParam);
            return 0;
        case MSG_SHOW_STATUS:
            HandleShowStatus(lParam);
            return 0;
        case MSG_ACTIVATE_INSTANCE:
            OnActivateInstance(hwnd);
            return 0;
        case MSG_HISTORY_CHANGED:
            OnHistoryChanged(hwnd);
            return 0;
        case MSG_UNDO_PROGRESS:
            OnUndoProgress(hwnd);
            return 0;
        case MSG_UPDATE_CHECK_RESULT:
            if (gHooks.handleUpdateCheckResult)
                gHooks.handleUpdateCheckResult(hwnd, lParam);
            return 0;
        default:
            // This id is known only at run time, so it cannot be a case label. The test for 0
            // keeps an id that was never registered from matching WM_NULL.
            if (message != 0 && message == TaskbarCreatedMessage()) {
                HandleTaskbarCreated(hwnd);
                return 0;
            }
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = 0;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kMainIconId));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class background may be a system colour index plus one in place of a brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainWindowClassName;
    if (RegisterClassExW(&wc))
        return true;
    // A class left from an earlier registration counts as success, so calling this twice is
    // allowed.
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateMainWindow(HINSTANCE instance, int x, int y, int width, int height) {
    // A control parent: Tab walks into the settings container's controls as into the window's own.
    return CreateWindowExW(WS_EX_CONTROLPARENT, kMainWindowClassName, kMainWindowTitle, WS_OVERLAPPEDWINDOW, x, y, width,
                           height, nullptr, nullptr, instance, nullptr);
}

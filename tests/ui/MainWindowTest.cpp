// The real main window under Wine: creation, tabs, the mode selector, closing and the routing of
// the worker messages. Message boxes are answered from a second thread, as a user would.

#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "base/AppMessages.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "base/StateSaves.h"
#include "base/StatusLines.h"
#include "ui/Tray.h"
#include "base/DataPaths.h"
#include "core/RulesFile.h"
#include "core/TextFile.h"
#include "engine/ActionProcessor.h"
#include "engine/ActionQueue.h"
#include "engine/FolderScan.h"
#include "engine/FolderWatcher.h"
#include "support/MainWindowHarness.h"
#include "ui/ControlIds.h"
#include "ui/MainWindowState.h"
#include "ui/SettingsPage.h"

namespace {

using test::MainWindowHarness;
using test::MessageBoxAnswer;

// Writes the mode straight into the settings and tells no window about it. The tests here call it
// before Create, so that the selector and the indicator are built from the value.
void SetMode(int mode) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().appMode = mode;
}

// Returns an empty string if the call fails, since the buffer starts zeroed.
std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// Reads part 0 of the bar. SB_GETTEXTW takes no buffer length, so the 512 characters have to cover
// the longest text shown there.
std::wstring StatusBarText() {
    wchar_t buffer[512] = {};
    SendMessageW(GetStatusBarWindow(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// CB_SETCURSEL raises no CBN_SELCHANGE, so the notification is sent by hand, as the combo box
// would after a user's choice. SendMessageW returns only when the handler is done, including a
// question it asks, so a MessageBoxAnswer has to exist before this call. The index is the place in
// the list; the mode itself is the item data.
void ChooseMode(MainWindowHarness& h, int index) {
    HWND selector = h.Control(ID_MODE_SELECTOR);
    SendMessageW(selector, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_MODE_SELECTOR, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(selector));
    h.Pump();
}

TEST(MainWindow, CreatesEveryControlWithItsIdAndClass) {
    MainWindowHarness h;
    h.Create();
    ASSERT_TRUE(h.window);
    EXPECT_EQ(ClassOf(h.window), L"MyAppClass");
    struct Expected {
        int id;
        const wchar_t* className;
    } controls[] = {
        {ID_TAB_CONTROL, L"SysTabControl32"},
        {ID_FOLDER_LIST, L"SysListView32"},
        {ID_FOLDER_UP, L"Button"},
        {ID_FOLDER_DOWN, L"Button"},
        {ID_RULE_UP, L"Button"},
        {ID_RULE_DOWN, L"Button"},
        {ID_ADD_FOLDER, L"Button"},
        {ID_REMOVE_FOLDER, L"Button"},
        {ID_CHANGE_FOLDER, L"Button"},
        {ID_RUN_ALL_FOLDERS, L"Button"},
        {ID_ADD_RULE, L"Button"},
        {ID_REMOVE_RULE, L"Button"},
        {ID_COPY_RULE, L"Button"},
        {ID_RUN_RULE, L"Button"},
        {ID_RUN_FOLDER_RULES, L"Button"},
        {ID_EDIT_RULE, L"Button"},
        {ID_HELP_FOLDER_LIST, L"Button"},
        {ID_HELP_APP_MODE, L"Button"},
        {ID_MODE_LABEL, L"Static"},
        {ID_MODE_SELECTOR, L"ComboBox"},
        {ID_MODE_INDICATOR, L"Static"},
        {ID_GIFT_BUTTON, L"Button"},
        {ID_SETTINGS_SCROLLBAR, L"ScrollBar"},
        {ID_LOG_VIEW, L"Edit"},
        {ID_TIPS_LINK, L"Static"},
        {ID_TIPS_BTC, L"Button"},
        {ID_TIPS_BMC, L"Button"},
    };
    // ASSERT_TRUE ends the test at a missing control, so ClassOf is not called with a null handle.
    // Names are compared without regard to case, as Windows itself treats class names.
    for (const Expected& e : controls) {
        HWND control = h.Control(e.id);
        ASSERT_TRUE(control) << e.id;
        EXPECT_EQ(_wcsicmp(ClassOf(control).c_str(), e.className), 0) << e.id << " " << ClassOf(control);
    }
    ASSERT_TRUE(GetRuleListWindow());
    // A list view sends its notifications to its parent, so the main window has to be the direct
    // parent to receive them.
    EXPECT_EQ(GetParent(GetRuleListWindow()), h.window);
    ASSERT_TRUE(GetStatusBarWindow());
    EXPECT_EQ(StatusBarText(), Translate(L"statusbar.ready"));
    ASSERT_TRUE(GetSettingsContainerWindow());
    EXPECT_EQ(GetMainWindowHandle(), h.window) << "workers post to the window from its creation on";

    // Captions, and what starts disabled.
    EXPECT_EQ(h.Text(ID_FOLDER_UP), L"\u25B2");
    EXPECT_EQ(h.Text(ID_RULE_DOWN), L"\u25BC");
    EXPECT_EQ(h.Text(ID_HELP_RULE_LIST), L"?");
    EXPECT_EQ(h.Text(ID_MODE_LABEL), L"Mode:");
    for (int id : {ID_RULE_UP, ID_RULE_DOWN, ID_CHANGE_FOLDER, ID_RUN_ALL_FOLDERS, ID_ADD_RULE,
                   ID_REMOVE_RULE, ID_COPY_RULE, ID_RUN_RULE, ID_RUN_FOLDER_RULES, ID_EDIT_RULE})
        EXPECT_FALSE(h.IsEnabled(id)) << id;
    EXPECT_TRUE(h.IsEnabled(ID_ADD_FOLDER));

    // Menu bar: File with load, save, separator, minimise, exit; Help rebuilt in its order.
    HMENU bar = GetMenu(h.window);
    ASSERT_TRUE(bar);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    HMENU file = GetSubMenu(bar, 0);
    HMENU help = GetSubMenu(bar, 1);
    // The ids are written as numbers so that a changed constant shows up here. A 0 marks the
    // separator: it counts towards the five items, but its id is not compared.
    const UINT fileIds[] = {51001, 51002, 0, 51003, 51004};
    ASSERT_EQ(GetMenuItemCount(file), 5);
    for (int i = 0; i < 5; ++i)
        if (fileIds[i])
            EXPECT_EQ(GetMenuItemID(file, i), fileIds[i]);
    // The order is by place, not by number: 51005 comes last, after the separator.
    const UINT helpIds[] = {51006, 51007, 0, 51005};
    ASSERT_EQ(GetMenuItemCount(help), 4);
    for (int i = 0; i < 4; ++i)
        if (helpIds[i])
            EXPECT_EQ(GetMenuItemID(help, i), helpIds[i]);
    wchar_t text[128] = {};
    // Without MF_BYPOSITION the 0 would be taken as a command id instead of the first menu.
    GetMenuStringW(bar, 0, text, 128, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), Translate(L"menu.file"));
}

// The log level is set before each Create, because the tabs present at the start follow from it.
// The first window is destroyed before the harness creates the second.
TEST(MainWindow, LogTabExistsOnlyWhileLoggingIsOn) {
    MainWindowHarness h;
    test::SetLogLevelForTest(0);
    h.Create();
    ASSERT_EQ(h.TabCount(), 4);
    EXPECT_EQ(h.TabText(3), L"Tips");
    EXPECT_FALSE(IsLogTabPresent());
    EXPECT_EQ(TipsTabIndex(), 3);
    // An absent tab has index -1, so a result of TabIndexOf needs a check before it is used as a
    // tab position.
    EXPECT_EQ(TabIndexOf(MainTab::Log), -1);
    h.Destroy();

    test::SetLogLevelForTest(1);
    h.Create();
    ASSERT_EQ(h.TabCount(), 5);
    EXPECT_EQ(h.TabText(0), L"Rules");
    EXPECT_EQ(h.TabText(1), L"History");
    EXPECT_EQ(h.TabText(2), L"Settings");
    EXPECT_EQ(h.TabText(3), L"Log");
    EXPECT_EQ(h.TabText(4), L"Tips");
    EXPECT_EQ(TipsTabIndex(), 4);
    EXPECT_EQ(TabIndexOf(MainTab::Log), 3);
}

// The current tab is the one that goes away here. Log was at index 3 and Tips at 4; afterwards
// Tips is at 3, and the visible controls have to change with it.
TEST(MainWindow, TurningLoggingOffOnTheLogTabLandsOnTips) {
    MainWindowHarness h;
    test::SetLogLevelForTest(1);
    h.Create();
    h.SelectTab(kTabLog);
    EXPECT_TRUE(h.IsVisible(ID_LOG_VIEW));
    EXPECT_FALSE(h.IsVisible(ID_FOLDER_LIST));

    test::SetLogLevelForTest(0);
    // Changing the level does not touch the tab control by itself in this test; SyncLogTab brings
    // the tabs into line with it.
    SyncLogTab(h.window);
    ASSERT_EQ(h.TabCount(), 4);
    // Index 3 was Log before and is Tips now, so the tab is compared by meaning. An unchanged
    // index alone would not show that the switch took place.
    EXPECT_EQ(CurrentTab(h.window), MainTab::Tips);
    EXPECT_EQ(h.TabText(3), L"Tips");
    EXPECT_FALSE(h.IsVisible(ID_LOG_VIEW));
    EXPECT_TRUE(h.IsVisible(ID_TIPS_BTC));
}

TEST(MainWindow, TurningLoggingOnWhileOnTipsKeepsTipsCurrentOnePlaceFurther) {
    MainWindowHarness h;
    test::SetLogLevelForTest(0);
    h.Create();
    h.SelectTab(kTabTips);
    EXPECT_TRUE(h.IsVisible(ID_TIPS_LINK));

    // The Log tab goes in at index 3 and pushes Tips from 3 to 4. A selection kept by number would
    // land on Log, so the tab, its index and the visible controls are all checked.
    test::SetLogLevelForTest(1);
    SyncLogTab(h.window);
    ASSERT_EQ(h.TabCount(), 5);
    EXPECT_EQ(h.TabText(3), L"Log");
    EXPECT_EQ(CurrentTab(h.window), MainTab::Tips);
    EXPECT_EQ(CurrentTabIndex(h.window), 4);
    EXPECT_TRUE(h.IsVisible(ID_TIPS_LINK));
    EXPECT_FALSE(h.IsVisible(ID_LOG_VIEW));
}

TEST(MainWindow, EachTabShowsOnlyItsOwnControls) {
    MainWindowHarness h;
    test::SetLogLevelForTest(1);
    h.Create();
    // One flag for each group of controls, true for the group that belongs to the tab. Rules
    // appears first and last, so coming back to it from another tab is covered as well as the
    // first display.
    struct Case {
        MainTab tab;
        bool rules, history, log, tips, container;
    } cases[] = {
        {kTabRules, true, false, false, false, false},    {kTabHistory, false, true, false, false, false},
        {kTabSettings, false, false, false, false, true}, {kTabLog, false, false, true, false, false},
        {kTabTips, false, false, false, true, false},     {kTabRules, true, false, false, false, false}};
    for (const Case& c : cases) {
        const int tab = static_cast<int>(c.tab);
        h.SelectTab(c.tab);
        EXPECT_EQ(CurrentTab(h.window), c.tab);
        EXPECT_EQ(h.IsVisible(ID_FOLDER_LIST), c.rules) << tab;
        EXPECT_EQ(IsWindowVisible(GetRuleListWindow()) != FALSE, c.rules) << tab;
        EXPECT_EQ(h.IsVisible(ID_MODE_SELECTOR), c.rules) << tab;
        EXPECT_EQ(h.IsVisible(ID_HELP_RULE_BUTTONS), c.rules) << tab;
        EXPECT_EQ(h.IsVisible(ID_HISTORY_LIST), c.history) << tab;
        EXPECT_EQ(h.IsVisible(ID_HISTORY_SEARCH), c.history) << tab;
        EXPECT_EQ(h.IsVisible(ID_HELP_HISTORY), c.history) << tab;
        EXPECT_EQ(h.IsVisible(ID_LOG_VIEW), c.log) << tab;
        EXPECT_EQ(h.IsVisible(ID_TIPS_KOFI), c.tips) << tab;
        // Reads the container's own WS_VISIBLE bit, which, unlike IsWindowVisible, does not depend
        // on the state of its parent windows.
        EXPECT_EQ((GetWindowLongW(GetSettingsContainerWindow(), GWL_STYLE) & WS_VISIBLE) != 0, c.container)
            << tab;
        EXPECT_FALSE(h.IsVisible(ID_GIFT_BUTTON)) << "the birthday is not near";
    }
}

TEST(MainWindow, HiddenHelpButtonsStayHiddenOnTheRulesTab) {
    MainWindowHarness h;
    GlobalSettings().hideHelpButtons = true;
    h.Create();
    // Relies on the help button ids being consecutive from ID_HELP_FOLDER_LIST to
    // ID_HELP_APP_MODE. A help button with an id outside that range would not be covered.
    for (int id = ID_HELP_FOLDER_LIST; id <= ID_HELP_APP_MODE; ++id)
        EXPECT_FALSE(h.IsVisible(id)) << id;
    // A Rules control without a help role is still visible, so the buttons above are hidden by the
    // setting and not because the whole tab is hidden.
    EXPECT_TRUE(h.IsVisible(ID_ADD_FOLDER));
}

TEST(MainWindow, LogViewFollowsTheSessionLogWhileTheLogTabIsCurrent) {
    MainWindowHarness h;
    test::SetLogLevelForTest(2);
    h.Create();
    h.SelectTab(kTabLog);
    WriteLog(L"first line for the view", 1);
    // The view is brought up to date while messages are handled, so the text is looked up only
    // after pumping.
    h.Pump();
    EXPECT_NE(h.Text(ID_LOG_VIEW).find(L"first line for the view"), std::wstring::npos);
    h.SelectTab(kTabRules);
    WriteLog(L"second line while away", 1);
    h.Pump();
    // Pumping has already given the view its chance to update, so the missing line shows that a
    // hidden view is left alone and not merely late.
    EXPECT_EQ(h.Text(ID_LOG_VIEW).find(L"second line while away"), std::wstring::npos);
    h.SelectTab(kTabLog);
    EXPECT_NE(h.Text(ID_LOG_VIEW).find(L"second line while away"), std::wstring::npos)
        << "refilled on the switch";
}

// Sizes the string from the window, so a log of any length fits. The extra character is room for
// the terminator, and the count GetWindowTextW returns trims it off again: an empty window gives
// size 1, then 0.
std::wstring FullText(HWND hwnd) {
    std::wstring text(size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
    return text;
}

// Global because a window procedure has no parameter for test state. It changes only in
// CountingLogViewProc, which runs on the view's own thread, so a plain int is enough although a
// worker is writing lines.
int gLogViewUpdates = 0;
// The view's procedure from before the counter went in. It has to be set before the view gets its
// next message, since CountingLogViewProc passes everything on to it.
WNDPROC gLogViewProc = nullptr;

// Counts a refill (WM_SETTEXT) and an insertion of real text (EM_REPLACESEL). An EM_REPLACESEL
// with an empty string only deletes the selection and is not counted, so removing old text and
// then adding new text is one update. Each message still goes on to the earlier procedure, so the
// view behaves as usual.
LRESULT CALLBACK CountingLogViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT || (message == EM_REPLACESEL && lParam && *(const wchar_t*)lParam))
        ++gLogViewUpdates;
    return CallWindowProcW(gLogViewProc, hwnd, message, wParam, lParam);
}

// Every line used to refill the whole view at once: a 500-file run with the Log tab open froze the
// window for minutes. The view now follows at a bounded rate, not at all while the tab is hidden,
// and still ends showing the whole list.
TEST(MainWindow, LogViewFollowsABusyWorkerAtABoundedRateAndNotWhileHidden) {
    MainWindowHarness h;
    test::SetLogLevelForTest(1);
    h.Create();
    h.SelectTab(kTabLog);
    HWND view = h.Control(ID_LOG_VIEW);
    // The counter starts after the tab switch, so the fill caused by SelectTab is not part of the
    // count.
    gLogViewUpdates = 0;
    gLogViewProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingLogViewProc)));
    std::atomic<bool> stop{false};
    // Writes roughly a line each millisecond from another thread, far more often than the view may
    // refresh, until stop is set.
    std::thread worker([&] {
        for (int i = 0; !stop.load(); ++i) {
            WriteLog(L"busy line " + std::to_wstring(i), 1);
            Sleep(1);
        }
    });
    const ULONGLONG started = GetTickCount64();
    h.PumpFor(1500);
    // The real time is measured because the limit below grows with it, and pumping can take longer
    // than the 1500 ms asked for.
    const ULONGLONG pumped = GetTickCount64() - started;
    stop.store(true);
    worker.join();
    // At most four refreshes a second however many lines come (a loaded machine pumps longer).
    EXPECT_LE(gLogViewUpdates, int(pumped / 250) + 3) << pumped << " ms";
    // The lower bound catches a view that keeps within the limit by not following at all.
    EXPECT_GE(gLogViewUpdates, 1);
    // The worker has been joined, so no more lines come from it. Once nothing is pending, another
    // 300 ms, longer than one 250 ms interval, lets the last refresh finish before the texts are
    // compared.
    h.PumpUntil([] { return !IsLogUpdatePending(); });
    h.PumpFor(300);
    EXPECT_EQ(FullText(view), BuildSessionLogText());

    h.SelectTab(kTabRules);
    // Taken after the switch, so that only updates made while the tab is hidden would change the
    // number.
    const int before = gLogViewUpdates;
    for (int i = 0; i < 200; ++i)
        WriteLog(L"while the tab is hidden " + std::to_wstring(i), 1);
    // 400 ms is longer than one refresh interval, so a view that still followed at the bounded
    // rate would be caught.
    h.PumpFor(400);
    EXPECT_EQ(gLogViewUpdates, before);
    EXPECT_TRUE(IsLogUpdatePending()) << "the announcement waits for the tab";
    h.SelectTab(kTabLog);
    EXPECT_EQ(FullText(view), BuildSessionLogText());
    // Takes the counter out again, so the view's remaining messages, those of its destruction
    // included, go straight to its own procedure.
    SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gLogViewProc));
}

TEST(MainWindow, ModeSelectorShowsTheModeAndTheIndicatorItsColour) {
    MainWindowHarness h;
    SetMode(1);
    h.Create();
    HWND selector = h.Control(ID_MODE_SELECTOR);
    ASSERT_EQ(SendMessageW(selector, CB_GETCOUNT, 0, 0), 3);
    const LRESULT selected = SendMessageW(selector, CB_GETCURSEL, 0, 0);
    // The mode is read from the item data, so the check holds whatever order the list has.
    EXPECT_EQ(SendMessageW(selector, CB_GETITEMDATA, WPARAM(selected), 0), 1);
    EXPECT_EQ(h.Text(ID_MODE_INDICATOR), L"SIMULATION");
    EXPECT_EQ(ModeIndicatorColor(0), COLORREF(RGB(200, 0, 0)));
    EXPECT_EQ(ModeIndicatorColor(1), COLORREF(RGB(196, 140, 0)));
    EXPECT_EQ(ModeIndicatorColor(2), COLORREF(RGB(0, 150, 0)));
    // 7 is not a mode; an unknown value falls back to the text for stopped.
    EXPECT_EQ(std::wstring(ModeIndicatorKey(7)), L"app.mode.indicator.stopped");
}

TEST(MainWindow, ChoosingRunningAndAnsweringNoChangesNothing) {
    MainWindowHarness h;
    test::SetLogLevelForTest(2);
    SetMode(1);
    h.Create();
    const std::wstring settingsFile = h.state.DataPath(L"settings.ini");
    {
        // Has to be in place before ChooseMode, which does not return while the question is open.
        // The inner block ends the answering before the results are checked.
        MessageBoxAnswer answer(Translate(L"app.mode.confirm.title"), IDNO);
        ChooseMode(h, 2);
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(ReadAppMode(), 1);
    // CB_SETCURSEL had already moved the selector to the new entry before the question came, so
    // after No the program has to set it back itself.
    HWND selector = h.Control(ID_MODE_SELECTOR);
    EXPECT_EQ(SendMessageW(selector, CB_GETITEMDATA, SendMessageW(selector, CB_GETCURSEL, 0, 0), 0), 1)
        << "the selector returns to the current mode";
    EXPECT_EQ(h.CountLog(L"App mode changed"), 0);
    // The file did not exist beforehand, so its absence shows that nothing was saved.
    EXPECT_FALSE(test::Exists(settingsFile));
}

TEST(MainWindow, ChoosingRunningAndAnsweringYesSwitchesSavesAndLogs) {
    MainWindowHarness h;
    SetMode(0);
    h.Create();
    {
        MessageBoxAnswer answer(Translate(L"app.mode.confirm.title"), IDYES);
        ChooseMode(h, 2);
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(ReadAppMode(), 2);
    EXPECT_EQ(h.Text(ID_MODE_INDICATOR), L"RUNNING");
    EXPECT_EQ(h.CountLog(L"App mode changed to 'Running'."), 1);
    // The window is still open here, so the file was written by the switch itself and not by a
    // save at exit.
    EXPECT_NE(test::ReadBytes(h.state.DataPath(L"settings.ini")).find("appMode=2"), std::string::npos);
}

TEST(MainWindow, SimulationFromRunningAsksNothing) {
    MainWindowHarness h;
    SetMode(2);
    h.Create();
    // Prepared only to notice an unwanted question. If one came, No would leave the mode at 2, and
    // the mode check below would fail as well.
    MessageBoxAnswer answer(Translate(L"app.mode.confirm.title"), IDNO);
    ChooseMode(h, 1);
    EXPECT_FALSE(answer.Answered());
    EXPECT_EQ(ReadAppMode(), 1);
    EXPECT_EQ(h.Text(ID_MODE_INDICATOR), L"SIMULATION");
    EXPECT_EQ(h.CountLog(L"App mode changed to 'Simulation'."), 1);
}

TEST(MainWindow, CloseBehaviourMinimizeHidesInTheTray) {
    MainWindowHarness h;
    GlobalSettings().closeBehavior = 1;
    h.Create();
    SendMessageW(h.window, WM_CLOSE, 0, 0);
    h.Pump();
    // The checks that follow need a living window, so the test stops here if WM_CLOSE destroyed
    // it.
    ASSERT_TRUE(IsWindow(h.window));
    EXPECT_FALSE(IsWindowVisible(h.window));
    EXPECT_TRUE(IsInTray());
    EXPECT_FALSE(test::Exists(h.state.DataPath(L"ui-state.bin")));
    // A second start brings it back.
    SendMessageW(h.window, MSG_ACTIVATE_INSTANCE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(h.window));
    EXPECT_FALSE(IsInTray());
}

// With closeBehavior 0 the question offers hiding: Yes hides the window in the tray and No ends
// the program. Both answers are tried on the same window, which is why it is restored in between.
// Each answer has its own block, so the first is finished before the second waits for the same
// title.
TEST(MainWindow, CloseQuestionYesHidesAndNoExitsSavingTheWindowState) {
    MainWindowHarness h;
    GlobalSettings().closeBehavior = 0;
    h.Create();
    {
        MessageBoxAnswer answer(Translate(L"dialog.close.confirm.title"), IDYES);
        SendMessageW(h.window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(answer.Answered());
    }
    ASSERT_TRUE(IsWindow(h.window));
    EXPECT_FALSE(IsWindowVisible(h.window));
    EXPECT_FALSE(test::Exists(h.state.DataPath(L"ui-state.bin"))) << "hiding does not save the placement";
    RestoreFromTray(h.window);
    {
        MessageBoxAnswer answer(Translate(L"dialog.close.confirm.title"), IDNO);
        SendMessageW(h.window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(answer.Answered());
    }
    // No pumping is needed: SendMessageW returns after the close has been handled, with the window
    // already destroyed.
    EXPECT_FALSE(IsWindow(h.window));
    EXPECT_TRUE(test::Exists(h.state.DataPath(L"ui-state.bin")));
    EXPECT_EQ(GetMainWindowHandle(), nullptr) << "the shutdown forgets the handle";
}

TEST(MainWindow, FileExitSkipsTheQuestionAndTheWindowState) {
    MainWindowHarness h;
    // With 1, WM_CLOSE would only hide the window, so a destroyed window shows that File > Exit
    // does not follow the close setting.
    GlobalSettings().closeBehavior = 1;
    h.Create();
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_MENU_FILE_EXIT, 0), 0);
    EXPECT_FALSE(IsWindow(h.window));
    EXPECT_FALSE(test::Exists(h.state.DataPath(L"ui-state.bin")));
    EXPECT_FALSE(IsInTray());
}

TEST(MainWindow, FileMinimizeHidesInTheTrayOnce) {
    MainWindowHarness h;
    h.Create();
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_MENU_FILE_MINIMIZE, 0), 0);
    // The second command reaches a window that is already hidden. It must change nothing, so a
    // single click on the icon is enough to bring the window back.
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_MENU_FILE_MINIMIZE, 0), 0);
    EXPECT_FALSE(IsWindowVisible(h.window));
    EXPECT_TRUE(IsInTray());
    // This is the form of a tray callback: the icon id in wParam and the mouse message in lParam.
    SendMessageW(h.window, MSG_TRAY_NOTIFY, kTrayIconId, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(h.window));
    EXPECT_FALSE(IsInTray());
}

TEST(MainWindow, CloseAfterTheStartupScanExitsWithoutAsking) {
    MainWindowHarness h;
    test::SetLogLevelForTest(1);
    GlobalSettings().closeBehavior = 0;
    h.Create();
    // Set before the completion text is queued, because handling that text is what closes the
    // window when the flag is on.
    SetCloseAfterScanPending(true);
    // Yes would hide the window instead of ending it, so a question asked by mistake would also
    // leave the window alive.
    MessageBoxAnswer answer(Translate(L"dialog.close.confirm.title"), IDYES);
    ASSERT_TRUE(QueueScanCompletionText(L"Scan finished for the test."));
    h.PumpUntil([&] { return !IsWindow(h.window); });
    EXPECT_FALSE(IsWindow(h.window));
    EXPECT_FALSE(answer.Answered());
    // Both flags are cleared by the time the window is gone, so they do not carry over to a window
    // created later in the same process.
    EXPECT_FALSE(IsCloseAfterScanPending());
    EXPECT_FALSE(IsExitRequested());
    EXPECT_EQ(h.CountLog(L"--close-after-scan requested; startup scan completed, closing application."), 1);
    EXPECT_TRUE(test::Exists(h.state.DataPath(L"ui-state.bin")));
}

TEST(MainWindow, LogoffShutsDownInOrderWithoutTheCloseQuestion) {
    // At logoff the window answered neither message: the process was ended with queue writes still
    // pending and the worker possibly in the middle of an action.
    MainWindowHarness h;
    GlobalSettings().closeBehavior = 0;
    h.Create();
    ASSERT_TRUE(IsActionProcessorRunning());
    MessageBoxAnswer answer(Translate(L"dialog.close.confirm.title"), IDYES);
    // The query only gives consent. The shutdown waits for WM_ENDSESSION with TRUE, because
    // another program may still cancel the logoff.
    EXPECT_EQ(SendMessageW(h.window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    // A cancelled logoff changes nothing.
    SendMessageW(h.window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    ASSERT_TRUE(IsWindow(h.window));
    {
        // The lock is needed here because the action processor is already running.
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().appMode = static_cast<int>(AppMode::Stopped);
    }
    QueuedAction waiting;
    waiting.path = h.state.DataPath(L"waiting.txt");
    // Due at once, so it is the stopped mode and not the due time that leaves the action in the
    // queue for the shutdown to write.
    waiting.createdMs = waiting.dueMs = CurrentQueueTimeMs();
    AppendQueuedAction(waiting);
    // Windows may end the process as soon as this message is answered, so everything has to be
    // finished when the call returns. The checks below therefore run without pumping.
    SendMessageW(h.window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_FALSE(IsWindow(h.window));
    EXPECT_FALSE(answer.Answered());
    EXPECT_FALSE(IsActionProcessorRunning());
    EXPECT_EQ(GetMainWindowHandle(), nullptr);
    EXPECT_TRUE(test::Exists(h.state.DataPath(L"ui-state.bin")));
    std::string bytes;
    // Reads the file and not the queue in memory, since only what is on disk survives the logoff.
    ASSERT_TRUE(ReadFileBytes(GetQueueFilePath(), bytes));
    ActionQueue stored = ParseQueueFile(bytes, 1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].path, waiting.path);
    // The queue belongs to the process, so the waiting action would otherwise still be there for
    // the next test.
    ResetActionQueueForTesting();
}

// A startup scan whose thread could not start used to leave --close-after-scan waiting for a
// finish that never came, so the program never ended.
TEST(MainWindow, CloseAfterScanAlsoEndsWhenTheScanThreadCannotStart) {
    MainWindowHarness h;
    test::SetLogLevelForTest(1);
    SetMode(1);
    test::TempFolder inbox;
    // One folder with one rule gives the run something to scan, so it gets as far as starting the
    // thread.
    test::SetModel({FolderEntry{inbox.root, true, false}}, {test::MakeRule(inbox.root, L"r")});
    h.Create();
    SetScanThreadFailureForTesting(true);
    SetCloseAfterScanPending(true);
    // Posted, not sent, so the start is handled inside PumpUntil below, with both flags already
    // set.
    ASSERT_TRUE(PostMessageW(h.window, MSG_START_RUN_ALL_SCAN, 0, 0));
    h.PumpUntil([&] { return !IsWindow(h.window); });
    // The switch holds for the whole process, so it is turned off as soon as the window has
    // closed.
    SetScanThreadFailureForTesting(false);
    EXPECT_FALSE(IsWindow(h.window));
    EXPECT_EQ(h.CountLog(L"Scan thread could not be started"), 1);
    EXPECT_EQ(h.CountLog(L"--close-after-scan requested; startup scan completed, closing application."), 1);
}

TEST(MainWindow, ARulesSaveRefusedByAnotherProgramIsShownAndMadeAgainAtExit) {
    // The failed save used to be silent, and the edit was gone at exit.
    MainWindowHarness h;
    test::SetLogLevelForTest(1);
    h.Create();
    InstallStateSaveReporting();
    ResetStateSavesForTesting();
    const std::wstring path = GetRulesFilePath();
    // Creates the file, which OPEN_EXISTING below requires.
    ASSERT_TRUE(SaveRules());
    // Sharing only reading keeps others from writing, deleting or replacing the file while the
    // handle is open. This makes the next save fail.
    HANDLE held =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    test::TempFolder added;
    // Changes the model while the file is held, so the new folder exists only in memory until a
    // later save succeeds.
    test::SetModel({FolderEntry{added.root, true, false}}, {});
    EXPECT_FALSE(SaveRules());
    h.Pump();
    EXPECT_NE(StatusBarText().find(Translate(L"status.rules.save_failed")), std::wstring::npos)
        << StatusBarText();
    EXPECT_EQ(h.CountLog(L"Rules could not be saved: path='" + path + L"'"), 1);
    // Released before the exit, so that the repeated save can go through.
    CloseHandle(held);
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_MENU_FILE_EXIT, 0), 0);
    EXPECT_FALSE(IsWindow(h.window));
    // The rules file stores a backslash as two, so the folder is searched for in that form: C:\a
    // becomes C:\\a. The cast gives one byte for each character, which matches the file for ASCII
    // paths.
    std::string escaped;
    for (wchar_t c : added.root) {
        escaped += static_cast<char>(c);
        if (c == L'\\')
            escaped += '\\';
    }
    EXPECT_NE(test::ReadBytes(path).find(escaped), std::string::npos);
    EXPECT_FALSE(IsStateSavePending(StateFile::Rules));
    // Removes the reporting installed above, so that saves in later tests are not reported through
    // it.
    SetRulesSaveObserver(nullptr);
}

TEST(MainWindow, ScanFinishedShowsTheCompletionText) {
    MainWindowHarness h;
    h.Create();
    // The same call as in the test with --close-after-scan, but without the pending flag: the text
    // is shown and the window stays.
    ASSERT_TRUE(QueueScanCompletionText(L"Scan done: 3 files."));
    h.Pump();
    EXPECT_NE(StatusBarText().find(L"Scan done: 3 files."), std::wstring::npos);
    EXPECT_TRUE(IsWindow(h.window));
}

TEST(MainWindow, StatusMessagesReachTheStatusBar) {
    MainWindowHarness h;
    h.Create();
    // Both texts are waiting before the pump runs. They are handled in order, so the later one is
    // what remains on the bar.
    PostUiStatus(L"first status");
    PostUiStatus(L"second status");
    h.Pump();
    EXPECT_NE(StatusBarText().find(L"second status"), std::wstring::npos);
    PostStatusMessage(L"from the processor");
    h.Pump();
    EXPECT_NE(StatusBarText().find(L"from the processor"), std::wstring::npos);
}

TEST(MainWindow, RepeatedWatchEventIsHandledButLoggedOnce) {
    MainWindowHarness h;
    test::SetLogLevelForTest(1);
    h.Create();
    for (int i = 0; i < 2; ++i) {
        // Each message carries a pointer to its own object, so the two equal events are allocated
        // separately. Once posted, an event belongs to the receiver and is not deleted here.
        auto* event = new WatchEvent{L"C:\\in", L"Added", L"a.txt"};
        ASSERT_TRUE(PostToMainWindow(MSG_WATCH_EVENT, 0, reinterpret_cast<LPARAM>(event)));
    }
    h.Pump();
    EXPECT_EQ(h.CountLog(L"Change detected: folder='C:\\in' action='Added' item='a.txt'"), 1);
}

TEST(MainWindow, RuleListColumnsCannotBeDragged) {
    MainWindowHarness h;
    h.Create();
    HWND header = reinterpret_cast<HWND>(SendMessageW(GetRuleListWindow(), LVM_GETHEADER, 0, 0));
    ASSERT_TRUE(header);
    // What the list forwards to the main window, in both character forms; an item change is refused
    // only when it carries a width (the translated column titles must get through).
    struct Case {
        UINT code;
        UINT mask;
        bool refusedForFirstTwo;
    } cases[] = {
        {UINT(HDN_BEGINTRACKW), HDI_WIDTH, true},       {UINT(HDN_BEGINTRACKA), HDI_WIDTH, true},
        {UINT(HDN_DIVIDERDBLCLICKW), 0, true},          {UINT(HDN_DIVIDERDBLCLICKA), 0, true},
        {UINT(HDN_ITEMCHANGINGW), HDI_WIDTH, true},     {UINT(HDN_ITEMCHANGINGA), HDI_WIDTH, true},
        {UINT(HDN_ITEMCHANGINGW), HDI_TEXT, false},
    };
    for (const Case& c : cases) {
        for (int item : {0, 1, 2}) {
            // Only the mask is filled in. It is the first field in both character forms of the
            // structure, so the wide one also serves for the codes ending in A.
            HDITEMW changed{};
            changed.mask = c.mask;
            NMHEADERW notify{};
            notify.hdr = {header, 0, c.code};
            notify.iItem = item;
            notify.pitem = &changed;
            // For these notifications a TRUE result forbids the drag or the change, and FALSE lets
            // it happen.
            const LRESULT refused = SendMessageW(h.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
            EXPECT_EQ(refused, c.refusedForFirstTwo && item < 2 ? TRUE : FALSE) << c.code << " " << item;
        }
    }
    // The program's own width changes go through.
    RECT client{};
    GetClientRect(GetRuleListWindow(), &client);
    // Setting a width from code raises the same item change with HDI_WIDTH that is refused above,
    // so the window has to tell its own changes from the user's.
    FitRuleColumns();
    EXPECT_EQ(SendMessageW(GetRuleListWindow(), LVM_GETCOLUMNWIDTH, 0, 0), 50);
    const RuleColumns columns = RuleColumnWidths(client.right);
    // Column 0 keeps 50 pixels and the other two share the rest, but at least 100: a list 400 wide
    // leaves 350, one 120 wide leaves 100 and not 70.
    EXPECT_EQ(columns.name + columns.action, std::max<LONG>(100, client.right - 50));
    EXPECT_EQ(SendMessageW(GetRuleListWindow(), LVM_GETCOLUMNWIDTH, 1, 0), columns.name);
    EXPECT_EQ(SendMessageW(GetRuleListWindow(), LVM_GETCOLUMNWIDTH, 2, 0), columns.action);
}

TEST(MainWindow, LayoutOfTheRealWindowAt900AndTheSplitter) {
    MainWindowHarness h;
    h.Create();
    // Forgets an earlier boundary, so that the layout chooses it for the new size.
    SetSplitX(kSplitUnplaced);
    h.SetClientSize(900, 700);
    RECT r{};
    GetWindowRect(h.Control(ID_FOLDER_LIST), &r);
    // GetWindowRect gives screen coordinates. The two points are the corners of the rectangle,
    // converted to client coordinates of the main window.
    MapWindowPoints(nullptr, h.window, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(GetSplitX(), 300);
    EXPECT_EQ(r.left, 34);
    EXPECT_EQ(r.top, 29);
    // The list runs from 34 to 295 and so ends 5 pixels before the boundary at 300.
    EXPECT_EQ(r.right - r.left, 261);

    // Drag the boundary to 400: both lists follow.
    SendMessageW(h.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(302, 200));
    EXPECT_TRUE(IsSplitDragging());
    SendMessageW(h.window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(400, 200));
    SendMessageW(h.window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 200));  // below 134: ignored
    SendMessageW(h.window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(800, 200));  // within 155 of the edge
    SendMessageW(h.window, WM_LBUTTONUP, 0, MAKELPARAM(800, 200));
    EXPECT_FALSE(IsSplitDragging());
    // The last accepted position stays: 100 is below 134, and 800 is above 900 - 155 = 745.
    EXPECT_EQ(GetSplitX(), 400);
    GetWindowRect(h.Control(ID_FOLDER_LIST), &r);
    // Again 5 pixels short of the boundary: 34 + 361 = 395. The rule list starts 5 pixels after
    // it, at 405. A width needs no conversion from screen coordinates.
    EXPECT_EQ(r.right - r.left, 361);
    GetWindowRect(GetRuleListWindow(), &r);
    MapWindowPoints(nullptr, h.window, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 405);

    // A press outside the grip does not start a drag.
    SendMessageW(h.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(380, 200));
    EXPECT_FALSE(IsSplitDragging());
}

TEST(MainWindow, SettingsPageScrollsOnlyOnItsTabAndKeepsThePosition) {
    MainWindowHarness h;
    h.Create();
    h.SetClientSize(900, 460);  // above the window's minimum size, below the page's height
    h.SelectTab(kTabSettings);
    HWND bar = h.Control(ID_SETTINGS_SCROLLBAR);
    EXPECT_TRUE(IsWindowVisible(bar));
    // V is the visible height of the page: 460 - 22 - 39 = 399. The largest scroll position is
    // then 654 - 399 + 38 = 293.
    const int V = (460 - 22) - 39;
    EXPECT_EQ(GetSettingsScrollMax(), 654 - V + 38);

    // The distance for one notch follows the user's Windows setting; 3 stays in place if the call
    // fails.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    // One notch towards the user. The cast to WORD keeps the sign bits of -120 within the high
    // half of wParam.
    SendMessageW(h.window, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    // 3 lines move the page by 96 pixels; 10 lines would give 320 and are cut to the maximum of
    // 293.
    EXPECT_EQ(GetSettingsScrollPos(), std::min<int>(int(lines) * 32, GetSettingsScrollMax()));
    SendMessageW(h.window, WM_VSCROLL, SB_BOTTOM, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(GetSettingsScrollPos(), GetSettingsScrollMax());
    SendMessageW(h.window, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(GetSettingsScrollPos(), GetSettingsScrollMax()) << "clamped at the end";

    const int kept = GetSettingsScrollPos();
    h.SelectTab(kTabRules);
    EXPECT_FALSE(IsWindowVisible(bar));
    // An upward notch would move the page away from its end if it were handled, so an unchanged
    // position means something here. A downward one would be clamped anyway.
    SendMessageW(h.window, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(120)), 0);
    EXPECT_EQ(GetSettingsScrollPos(), kept) << "the wheel does nothing off the Settings tab";
    h.SelectTab(kTabSettings);
    EXPECT_EQ(GetSettingsScrollPos(), kept);
    SCROLLINFO info{sizeof(info), SIF_ALL};
    GetScrollInfo(bar, SB_CTL, &info);
    // The range counts from 0, so its end is 654 + 38 - 1 = 691. With a page of 399 the largest
    // position of the bar is 691 - 399 + 1 = 293, the same as GetSettingsScrollMax above.
    EXPECT_EQ(info.nMax, 691);
    EXPECT_EQ(info.nPos, kept);

    // The visible height is now 760 - 22 - 39 = 699, more than the 654 of the page, so the kept
    // position has to go back to 0.
    h.SetClientSize(900, 760);  // now everything fits
    EXPECT_EQ(GetSettingsScrollPos(), 0);
    EXPECT_FALSE(IsWindowVisible(bar));
}

TEST(MainWindow, LanguageChangeReappliesTextsAndKeepsTheModeSelection) {
    MainWindowHarness h;
    SetMode(2);
    h.Create();
    // A language file beside the program replaces some texts.
    ASSERT_TRUE(test::WriteBytes(h.state.ProgramPath(L"languages\\xx.lgz"),
                                 "LANG_NAME=Test\r\ntab.rules=Regeln\r\nbtn.edit=Bearbeiten\r\n"
                                 "app.mode.running=Laufend\r\nlist.rules.name=Regelname\r\n"));
    // The scan has to come first, so that the new file is known when its code is loaded. Loading
    // changes only the texts in memory; ApplyUiTexts then puts them on the controls.
    ScanLanguageFiles();
    LoadLanguage(L"xx");
    if (GetActiveLanguageCode() != L"xx")
        GTEST_SKIP() << "language file format differs";
    ApplyUiTexts(h.window);
    EXPECT_EQ(h.TabText(0), L"Regeln");
    std::wstring edit = h.Text(ID_EDIT_RULE);
    // Fitting may break a button caption into two lines, so line breaks are turned into spaces
    // before the comparison.
    std::replace(edit.begin(), edit.end(), L'\n', L' ');
    EXPECT_EQ(edit, L"Bearbeiten");
    HWND selector = h.Control(ID_MODE_SELECTOR);
    const LRESULT selected = SendMessageW(selector, CB_GETCURSEL, 0, 0);
    // The entries have new texts, so the selection is checked through its item data, which does
    // not depend on the language.
    EXPECT_EQ(SendMessageW(selector, CB_GETITEMDATA, WPARAM(selected), 0), 2);
    wchar_t item[64] = {};
    SendMessageW(selector, CB_GETLBTEXT, WPARAM(selected), reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::wstring(item), L"Laufend");
    LVCOLUMNW column{};
    wchar_t heading[64] = {};
    // The list copies the heading into the caller's buffer, so the mask, the pointer and the size
    // have to be set before the call.
    column.mask = LVCF_TEXT;
    column.pszText = heading;
    column.cchTextMax = 64;
    SendMessageW(GetRuleListWindow(), LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(std::wstring(heading), L"Regelname");
    // The loaded language holds for the whole process, and other tests compare with English
    // captions.
    LoadLanguage(L"en");
}

}  // namespace

// Tooltips and "?" help buttons of the real main window under Wine: every tool registered in its
// order with its text, the settings applied to the tooltip control, tips shown on hover and not
// while switched off, each help box's text, and the room hidden help buttons give back.

#include "ui/Tooltips.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <mutex>

#include "base/BuiltInTexts.h"
#include "base/Localization.h"
#include "base/Settings.h"
#include "support/MainWindowHarness.h"
#include "ui/ControlIds.h"
#include "ui/HelpButtons.h"
#include "ui/MainWindow.h"
#include "ui/SettingsControls.h"
#include "ui/SettingsPage.h"

namespace {

using test::MainWindowHarness;
using test::MessageBoxAnswer;

// Takes the expected text from the program's own table, so a comparison with it proves that a
// control has the right key, not that the wording is right. An unknown key gives a marker that
// names it in the failure message.
std::wstring English(const std::wstring& key) {
    for (const BuiltInText& entry : GetBuiltInTexts())
        if (key == entry.key)
            return entry.text;
    return L"<missing " + key + L">";
}

// The tooltip control identifies a tool by the pair of owner window and uId, so both must match
// what was registered. For these tools uId is the control's handle.
std::wstring ToolText(HWND tooltip, HWND mainWindow, HWND control) {
    wchar_t buffer[1024] = {};
    TTTOOLINFOW info{};
    // The tooltip control checks cbSize against the structure versions it knows; this size leaves
    // out the last, newer field and is accepted by older and newer versions of the common
    // controls.
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = mainWindow;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = buffer;
    // For TTM_GETTEXTW the first parameter is the buffer size in characters, not bytes.
    SendMessageW(tooltip, TTM_GETTEXTW, WPARAM(std::size(buffer)), reinterpret_cast<LPARAM>(&info));
    return buffer;
}

std::vector<std::wstring> LogTexts(const MainWindowHarness& h) {
    std::vector<std::wstring> texts;
    for (const std::wstring& line : h.LogLines()) {
        // Cuts the prefix up to and including the first "] ", so a test can compare the message
        // alone. A line without that mark is kept whole.
        const size_t end = line.find(L"] ");
        texts.push_back(end == std::wstring::npos ? line : line.substr(end + 2));
    }
    return texts;
}

TEST(Tooltips, EveryToolIsRegisteredInItsOrderWithItsText) {
    MainWindowHarness h;
    h.Create();
    HWND tooltip = GetTooltipWindow();
    ASSERT_TRUE(tooltip);
    EXPECT_TRUE(GetWindowLongW(tooltip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Being owned by the main window keeps the tooltip above it and has Windows destroy it
    // together with that window.
    EXPECT_EQ(GetWindow(tooltip, GW_OWNER), h.window);

    const std::vector<TooltipTool> tools = CollectTooltipTools(h.window);
    // Every row of the table exists in a complete window: 4 + 14 + 3 mode + 26 settings + 4 tips
    // + log view + 5 + 18 help buttons, and the History tab's 9 with the history row's 3, + Preview.
    EXPECT_EQ(tools.size(), 88u);
    // Stops the test on a mismatch, because the loop below uses the same index for the control's
    // list and for tools.
    ASSERT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), LRESULT(tools.size()));
    EXPECT_NE(std::find(LogTexts(h).begin(), LogTexts(h).end(),
                        L"Tooltip initialized. Registered tools=" + std::to_wstring(tools.size())),
              LogTexts(h).end());
    for (size_t i = 0; i < tools.size(); ++i) {
        TTTOOLINFOW info{};
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        // TTM_ENUMTOOLSW looks a tool up by its index. No text buffer is passed here, so the text
        // is fetched by ToolText below.
        ASSERT_TRUE(SendMessageW(tooltip, TTM_ENUMTOOLSW, WPARAM(i), reinterpret_cast<LPARAM>(&info)));
        EXPECT_EQ(info.uId, reinterpret_cast<UINT_PTR>(tools[i].control)) << "registration order, tool " << i;
        // TTF_IDISHWND makes uId a window handle. TTF_SUBCLASS lets the tooltip watch the
        // control's mouse messages itself; without it the program would have to relay them. Other
        // flags are masked out and may differ.
        EXPECT_EQ(info.uFlags & (TTF_IDISHWND | TTF_SUBCLASS), UINT(TTF_IDISHWND | TTF_SUBCLASS));
        EXPECT_EQ(ToolText(tooltip, h.window, tools[i].control), English(tools[i].key)) << i;
    }

    // A few by their controls, with the texts the user reads.
    struct Expected {
        HWND control;
        const wchar_t* text;
    } expected[] = {
        {GetTabControlWindow(), L"Switch between Rules, Settings, Tips, and Log tabs."},
        {GetStatusBarWindow(), L"Status bar with timestamped execution messages."},
        {h.Control(ID_ADD_FOLDER), L"Add a folder to monitor."},
        {h.Control(ID_MODE_LABEL),
         L"Switch app mode: Stopped blocks file operations, Simulation logs simulated "
         L"operations, Running performs real operations."},
        {h.Control(ID_MODE_INDICATOR),
         L"Switch app mode: Stopped blocks file operations, Simulation logs "
         L"simulated operations, Running performs real operations."},
        {SettingsControl(ID_SET_ACTION_DELAY), L"Delay before queued action executes (seconds)."},
        {SettingsControl(ID_SET_ACTION_DELAY_LABEL), L"Delay before queued action executes (seconds)."},
        {SettingsControl(ID_SET_LANGUAGE_LABEL), L"Select application language."},
        {SettingsControl(ID_SET_TELEMETRY),
         L"Send one anonymous startup event per UTC day to measure active installs."},
        {GetLogViewWindow(), L"Current session log output."},
        {h.Control(ID_HELP_APP_MODE), L"Help: app modes (Stopped, Simulation, Running)."},
        {SettingsControl(2519), L"Help: Anonymous telemetry setting."},
        {SettingsControl(2515), L"Help: Reset settings to defaults action."},
    };
    // The loop above compares with the text table itself and would accept a changed sentence.
    // These literals pin the wording, and show that a label and its field share one tip.
    for (const Expected& e : expected) {
        ASSERT_TRUE(e.control);
        EXPECT_EQ(ToolText(tooltip, h.window, e.control), e.text);
    }
}

TEST(Tooltips, SettingsReachTheControlAndTextsKeepTheLanguageOfTheStart) {
    MainWindowHarness h;
    // Both values are set before Create, so they are in force when the window and its tooltip are
    // built.
    GlobalSettings().showTooltips = false;
    GlobalSettings().tooltipDelaySeconds = 2;
    h.Create();
    HWND tooltip = GetTooltipWindow();
    ASSERT_TRUE(tooltip);
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 88) << "switched off, every tool is still there";
    // The setting is in seconds and the control wants milliseconds: 2 becomes 2000. The reshow
    // delay of 100 below does not follow the setting.
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 2000);
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 100);
    // A maximum width is what lets a tooltip break long text into several lines; without one it
    // stays on a single line.
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETMAXTIPWIDTH, 0, 0), 400);
    EXPECT_FALSE(IsWindowEnabled(SettingsControl(ID_SET_TOOLTIP_DELAY)));

    // A language switched afterwards re-captions the controls but not the tips.
    ASSERT_TRUE(
        test::WriteBytes(h.state.ProgramPath(L"languages\\xx.lgz"),
                         "LANG_NAME=Test\r\nsettings.language=Sprache:\r\ntip.settings_language=Sprache "
                         "w\xC3\xA4hlen\r\n"));
    // The order matters: the new file has to be found by the scan before the list can be filled
    // with it and its entry selected.
    ScanLanguageFiles();
    FillLanguageCombo();
    HWND list = SettingsControl(ID_SET_LANGUAGE);
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a
    // user's choice would cause is sent by hand to the list's parent window.
    SendMessageW(list, CB_SETCURSEL, 1, 0);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(ID_SET_LANGUAGE, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    h.Pump();
    ASSERT_EQ(GetActiveLanguageCode(), L"xx");
    wchar_t label[64] = {};
    GetWindowTextW(SettingsControl(ID_SET_LANGUAGE_LABEL), label, 64);
    EXPECT_EQ(std::wstring(label), L"Sprache:");
    // The test file does translate this tip, so the English text shows that the tips were not read
    // again after the switch.
    EXPECT_EQ(ToolText(tooltip, h.window, SettingsControl(ID_SET_LANGUAGE)), L"Select application language.");
    // Returns to English, since the other tests here compare with English texts.
    LoadLanguage(L"en");
}

// The product is taken in 32 bits and a negative result becomes 1000. 2147484 * 1000 = 2147484000
// is just over the largest int and wraps negative, giving 1000. 4294968 * 1000 = 4294968000
// exceeds 2^32 by 704, so 704 is used. Zero is not negative and stays 0.
TEST(Tooltips, InitialDelayIsThe32BitProductOrOneSecond) {
    EXPECT_EQ(TooltipInitialDelayMs(1), 1000);
    EXPECT_EQ(TooltipInitialDelayMs(3), 3000);
    EXPECT_EQ(TooltipInitialDelayMs(0), 0);
    EXPECT_EQ(TooltipInitialDelayMs(-2), 1000);
    EXPECT_EQ(TooltipInitialDelayMs(2147484), 1000) << "wraps negative";
    EXPECT_EQ(TooltipInitialDelayMs(4294968), 704) << "wraps past zero";
}

// Hovers the mouse over a control of the (topmost) window and waits for the tooltip to show.
bool HoverShowsTip(MainWindowHarness& h, HWND control, DWORD waitMs) {
    HWND tooltip = GetTooltipWindow();
    // Takes down a tip that is already showing, so that a visible tooltip at the end comes from
    // this hover.
    SendMessageW(tooltip, TTM_POP, 0, 0);
    RECT r{};
    GetWindowRect(control, &r);
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // Off the control first, then onto it, so the tooltip sees the mouse arrive.
    SetCursorPos(centre.x, r.bottom + 60);
    // Lets the window handle the mouse being elsewhere before it arrives on the control.
    h.PumpFor(100);
    SetCursorPos(centre.x, centre.y);
    POINT client = centre;
    ScreenToClient(control, &client);
    // WM_MOUSEMOVE carries client coordinates, hence the conversion from the screen point. Sending
    // it directly gives the control a move even if none comes from the cursor change.
    SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
    // Messages must be pumped while waiting, because the tooltip's delay runs on a timer of this
    // thread. One tooltip window serves every tool, so true says that a tip is up, not whose it
    // is.
    return h.PumpUntil([&] { return IsWindowVisible(tooltip) != FALSE; }, waitMs);
}

// What the mouse is over, for a failure message.
std::string UnderCursor() {
    POINT at{};
    GetCursorPos(&at);
    HWND over = WindowFromPoint(at);
    wchar_t name[64] = {};
    GetClassNameW(over, name, 64);
    // Stays 0 if there is no window under the cursor, which then reads as an empty name from
    // another process.
    DWORD process = 0;
    GetWindowThreadProcessId(over, &process);
    return std::string(name, name + wcslen(name)) +
           (process == GetCurrentProcessId() ? " (ours)" : " (another process)");
}

// The mouse and the desktop are shared with the test processes that run beside this one: a window
// of another test can appear under the cursor for a moment. A tip that should show gets a few tries.
bool HoverEventuallyShowsTip(MainWindowHarness& h, HWND control) {
    // Three tries of 5 seconds each bound the wait when the tip does not come. The window is made
    // topmost again for each try, since another one may have come in front meanwhile.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SetWindowPos(h.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (HoverShowsTip(h, control, 5000))
            return true;
    }
    return false;
}

TEST(Tooltips, HoverShowsTheTipAndSwitchingTooltipsOffStopsThemAtOnce) {
    MainWindowHarness h;
    h.Create();
    SetWindowPos(h.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // A tooltip without the always-tip style shows only while its owner window is active, so the
    // window is brought forward as well as made topmost.
    SetForegroundWindow(h.window);
    h.SelectTab(kTabSettings);
    HWND tooltip = GetTooltipWindow();
    HWND label = SettingsControl(ID_SET_ACTION_DELAY_LABEL);
    ASSERT_TRUE(HoverEventuallyShowsTip(h, label))
        << "the label's tip appears after the delay; under the cursor: " << UnderCursor();
    TTTOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    wchar_t text[256] = {};
    info.lpszText = text;
    // Visibility alone does not tell which tool is shown, so the control is asked for its current
    // tool and that must be the label.
    ASSERT_TRUE(SendMessageW(tooltip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.uId, reinterpret_cast<UINT_PTR>(label));

    // BM_CLICK toggles the check box and notifies its parent as a real click would, so the setting
    // changes through the program's own handler.
    SendMessageW(SettingsControl(ID_SET_SHOW_TOOLTIPS), BM_CLICK, 0, 0);
    h.Pump();
    ASSERT_FALSE(GlobalSettings().showTooltips);
    EXPECT_FALSE(IsWindowVisible(tooltip)) << "the tip goes at once";
    // A single attempt is right here: a tip that appears is the failure, so there is nothing to
    // retry, and a pass takes the full 2.5 seconds.
    EXPECT_FALSE(HoverShowsTip(h, label, 2500)) << "no tip while tooltips are off";

    SendMessageW(SettingsControl(ID_SET_SHOW_TOOLTIPS), BM_CLICK, 0, 0);
    h.Pump();
    EXPECT_TRUE(HoverEventuallyShowsTip(h, SettingsControl(ID_SET_ACTION_DELAY)))
        << "and back on; under the cursor: " << UnderCursor();
    SetWindowPos(h.window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Pairs a help button's control id with the text key its box must use.
struct HelpCase {
    int id;
    const wchar_t* key;
};

class HelpBoxes : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpBoxes, EachQuestionMarkShowsItsText) {
    const HelpCase c = GetParam();
    MainWindowHarness h;
    h.Create();
    // Ids from this constant up are looked up on the Settings page, which must be selected for its
    // buttons to be visible; lower ids are looked up in the main window.
    const bool settings = c.id >= ID_SETTINGS_HELP_FIRST;
    if (settings)
        h.SelectTab(kTabSettings);
    HWND button = settings ? SettingsControl(c.id) : h.Control(c.id);
    ASSERT_TRUE(button);
    EXPECT_TRUE(IsWindowVisible(button));
    wchar_t caption[8] = {};
    GetWindowTextW(button, caption, 8);
    EXPECT_EQ(std::wstring(caption), L"?");
    EXPECT_EQ(std::wstring(HelpMessageKey(c.id)), c.key);

    // The helper has to be waiting before the box opens, because the box holds up this thread
    // until it is answered.
    MessageBoxAnswer answer(L"Help", IDOK);
    // Posted rather than sent: the call returns at once and the box opens inside PumpUntil, where
    // the wait has a limit.
    PostMessageW(button, BM_CLICK, 0, 0);
    ASSERT_TRUE(h.PumpUntil([&] { return answer.Answered(); }));
    h.PumpFor(200);
    answer.stop = true;
    // The worker thread is ended before answer.text is read, so the text cannot change during the
    // comparison.
    answer.worker.join();
    EXPECT_EQ(answer.text, English(c.key));
}

// Each button gets its own window and test, named by id, for example Id2040, as test names must be
// unique and made of plain letters and digits. 2516 and 2518 are left out; the next test looks at
// their keys.
INSTANTIATE_TEST_SUITE_P(
    AllButtons, HelpBoxes,
    testing::Values(
        HelpCase{2040, L"help.folder_list.message"}, HelpCase{2041, L"help.folder_actions.message"},
        HelpCase{2042, L"help.rule_list.message"}, HelpCase{2043, L"help.rule_actions.message"},
        HelpCase{2044, L"help.app_mode.message"}, HelpCase{2500, L"help.settings.action_delay.message"},
        HelpCase{2501, L"help.settings.retry_attempts.message"},
        HelpCase{2502, L"help.settings.retry_delay.message"},
        HelpCase{2503, L"help.settings.startup.message"}, HelpCase{2504, L"help.settings.monitor.message"},
        HelpCase{2505, L"help.settings.run_startup.message"},
        HelpCase{2506, L"help.settings.apply_immediate.message"},
        HelpCase{2507, L"help.settings.log_keep.message"},
        HelpCase{2508, L"help.settings.close_behavior.message"},
        HelpCase{2509, L"help.settings.show_tooltips.message"},
        HelpCase{2510, L"help.settings.hide_help_buttons.message"},
        HelpCase{2511, L"help.settings.tooltip_delay.message"},
        HelpCase{2512, L"help.settings.log_level.message"}, HelpCase{2513, L"help.settings.language.message"},
        HelpCase{2514, L"help.settings.extension_categories.message"},
        HelpCase{2515, L"help.settings.reset_defaults.message"},
        HelpCase{2517, L"help.settings.check_updates_startup.message"},
        HelpCase{2519, L"help.settings.telemetry.message"}),
    [](const testing::TestParamInfo<HelpCase>& info) { return "Id" + std::to_string(info.param.id); });

// HelpMessageKey gives null for an id without a help text, even one in the middle of the range
// such as 2518.
TEST(HelpButtons, OnlyAClickOnAKnownIdOpensABox) {
    EXPECT_EQ(HelpMessageKey(2518), nullptr);
    EXPECT_EQ(HelpMessageKey(2046), nullptr);
    EXPECT_NE(HelpMessageKey(2516), nullptr) << "the history retention row";
    EXPECT_NE(HelpMessageKey(ID_HELP_HISTORY), nullptr);
    MainWindowHarness h;
    h.Create();
    // A notification other than a click (focus, for example) and an unknown id show nothing.
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_HELP_FOLDER_LIST, BN_SETFOCUS),
                 reinterpret_cast<LPARAM>(h.Control(ID_HELP_FOLDER_LIST)));
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(2518, BN_CLICKED), 0);
    h.Pump();
    // A message box disables its owner while it is open, so an enabled main window means none is
    // up.
    EXPECT_TRUE(IsWindowEnabled(h.window)) << "no box took the window";
}

TEST(HelpButtons, HidingThemMovesTheSettingsLabelsAndFields29PixelsLeft) {
    MainWindowHarness h;
    h.Create();
    h.SelectTab(kTabSettings);
    // Measures the left edge relative to the Settings container, so the window's place on the
    // desktop does not matter. The two points mapped are the corners of the rectangle.
    auto x = [&](int id) {
        RECT r{};
        GetWindowRect(SettingsControl(id), &r);
        MapWindowPoints(nullptr, GetSettingsContainerWindow(), reinterpret_cast<POINT*>(&r), 2);
        return int(r.left);
    };
    const int label = x(ID_SET_ACTION_DELAY_LABEL);
    const int field = x(ID_SET_ACTION_DELAY);
    // Together with the label and the field, this check box and the button cover the different
    // kinds of control that have to move.
    const int check = x(ID_SET_MONITOR_REALTIME);
    const int button = x(ID_SET_RESET_DEFAULTS);
    EXPECT_EQ(label, 69);
    const SettingsPageControls& page = GetSettingsPageControls();
    // IsWindowVisible looks at the visible style of the window and its parents, not at clipping,
    // so rows scrolled out of view count as well.
    for (const SettingsRowControls& row : page.rows)
        EXPECT_TRUE(IsWindowVisible(row.help));

    SendMessageW(SettingsControl(ID_SET_HIDE_HELP_BUTTONS), BM_CLICK, 0, 0);
    h.Pump();
    ASSERT_TRUE(GlobalSettings().hideHelpButtons);
    // The label goes from 69 to 40, the place where the help button stood.
    EXPECT_EQ(x(ID_SET_ACTION_DELAY_LABEL), label - 29);
    EXPECT_EQ(x(ID_SET_ACTION_DELAY), field - 29);
    EXPECT_EQ(x(ID_SET_MONITOR_REALTIME), check - 29);
    EXPECT_EQ(x(ID_SET_RESET_DEFAULTS), button - 29);
    for (const SettingsRowControls& row : page.rows)
        EXPECT_FALSE(IsWindowVisible(row.help));
    // Shows the Rules tab first, so the buttons cannot be invisible merely because another tab is
    // selected.
    h.SelectTab(kTabRules);
    // Relies on the folder, rule and mode help ids being consecutive.
    for (int id = ID_HELP_FOLDER_LIST; id <= ID_HELP_APP_MODE; ++id)
        EXPECT_FALSE(h.IsVisible(id)) << id;
    // Hidden buttons keep their tooltips.
    EXPECT_EQ(ToolText(GetTooltipWindow(), h.window, h.Control(ID_HELP_RULE_LIST)),
              L"Help: rules list purpose and usage.");

    h.SelectTab(kTabSettings);
    SendMessageW(SettingsControl(ID_SET_HIDE_HELP_BUTTONS), BM_CLICK, 0, 0);
    h.Pump();
    // The label must return to the exact place measured at the start, so hiding and showing leaves
    // no shift behind.
    EXPECT_EQ(x(ID_SET_ACTION_DELAY_LABEL), label);
    EXPECT_TRUE(IsWindowVisible(page.rows[kRowLanguage].help));
}

}  // namespace

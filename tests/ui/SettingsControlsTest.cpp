// The Settings tab's controls in the real main window under Wine: each change is stored, written
// to settings.ini and logged, and its side effect happens (watchers, Log tab, language, reset,
// autostart). Message boxes are answered from a second thread, as a user would.

#include "ui/SettingsControls.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <mutex>

#include "base/BuiltInTexts.h"
#include "base/DataPaths.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "engine/ActionQueue.h"
#include "engine/FolderWatcher.h"
#include "support/MainWindowHarness.h"
#include "support/TriggerHarness.h"
#include "ui/ControlIds.h"
#include "ui/MainWindow.h"
#include "ui/SettingsCommands.h"
#include "ui/SettingsPage.h"
#include "ui/Tooltips.h"

namespace {

using test::MainWindowHarness;
using test::MessageBoxAnswer;

// The handle is looked up again at each call, so the tests pass ids around and need not keep
// handles of their own.
HWND S(int id) {
    return SettingsControl(id);
}

// Reads at most 511 characters plus the terminator. A null control gives an empty string, so a
// missing control shows up as a text mismatch.
std::wstring TextOf(HWND control) {
    wchar_t buffer[512] = {};
    if (control)
        GetWindowTextW(control, buffer, 512);
    return buffer;
}

// The log texts without their time stamps, oldest first.
std::vector<std::wstring> LogTexts(const MainWindowHarness& h) {
    std::vector<std::wstring> texts;
    for (const std::wstring& line : h.LogLines()) {
        // The cut is made just past the first "] ", so "[x] Settings reset" becomes "Settings
        // reset" and a later "] " inside the text stays. A line without that mark is kept whole.
        const size_t end = line.find(L"] ");
        texts.push_back(end == std::wstring::npos ? line : line.substr(end + 2));
    }
    return texts;
}

// rfind() with position 0 is a prefix test. It lets through both "Settings changed: ..." and
// "Settings reset to defaults.", oldest first. The tests therefore take back() as the newest line
// and compare size() before and after a step to see whether that step logged anything.
std::vector<std::wstring> SettingsLines(const MainWindowHarness& h) {
    std::vector<std::wstring> lines;
    for (const std::wstring& text : LogTexts(h))
        if (text.rfind(L"Settings", 0) == 0)
            lines.push_back(text);
    return lines;
}

// Read from disk at each call, so it shows what was saved and not merely what GlobalSettings()
// holds in memory.
std::string SettingsFile(const MainWindowHarness& h) {
    return test::ReadBytes(h.state.DataPath(L"settings.ini"));
}

bool FileHas(const MainWindowHarness& h, const std::string& line) {
    // The line break on both sides makes this a whole-line match: "closeBehavior=2" is not found
    // in "closeBehavior=20", nor a key as the tail of a longer key. A line at the very start of
    // the file has no break before it and would not count.
    return SettingsFile(h).find("\r\n" + line + "\r\n") != std::string::npos;
}

// Each wide character is cut down to one char, which keeps ASCII readable and garbles the rest.
// That is enough for the failure messages it is used in; do not compare its results.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Setting the text of a single-line edit sends EN_CHANGE to the parent as typing does, but once
// for the whole text. To see the steps in between, send WM_CHAR for each character instead, as the
// typing test does.
void SetText(MainWindowHarness& h, int id, const std::wstring& text) {
    SetWindowTextW(S(id), text.c_str());
    h.Pump();
}

// BM_CLICK toggles an automatic check box and has BN_CLICKED handled before SendMessageW returns.
// A click that opens a message box would hold the caller here until the box closes, so those tests
// post BM_CLICK instead.
void ClickBox(MainWindowHarness& h, int id) {
    SendMessageW(S(id), BM_CLICK, 0, 0);
    h.Pump();
}

// Asks the box itself, not the stored setting, so a test can compare the two.
bool Checked(int id) {
    return SendMessageW(S(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// CB_SETCURSEL moves the selection without telling the parent. The CBN_SELCHANGE that a user's
// choice would cause is therefore sent by hand; without it no handler would run and the setting
// would stay as it was.
void Choose(MainWindowHarness& h, int id, int index) {
    HWND list = S(id);
    SendMessageW(list, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    h.Pump();
}

// CB_GETLBTEXT is given no buffer size, so an entry has to fit into 255 characters. An index
// outside the list leaves the buffer empty.
std::wstring ListText(int id, int index) {
    wchar_t buffer[256] = {};
    SendMessageW(S(id), CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// Reads the built-in table directly, so the result does not depend on the language that is active.
// An unknown key gives an empty string.
std::wstring English(const wchar_t* key) {
    for (const BuiltInText& entry : GetBuiltInTexts())
        if (std::wstring(entry.key) == key)
            return entry.text;
    return L"";
}

void SetLevel(int level) {
    test::SetLogLevelForTest(level);
}

// A window on the Settings tab with detailed logging, so every "Settings changed" line is kept.
struct SettingsWindow {
    // The harness member is already constructed when this body runs, so its fixture is in place
    // before the level and the autostart flag are overridden. Both are set before Create(), so
    // that the window is built from these values.
    explicit SettingsWindow(int level = 2) {
        SetLevel(level);
        // What the loader leaves in portable mode, the fixture's mode.
        GlobalSettings().startWithWindows = false;
        h.Create();
        h.SelectTab(kTabSettings);
    }
    MainWindowHarness h;
};

// Checks the page as it first appears, before any input. The numbers in the table are the starting
// values that later tests build on, such as 10 for the action delay and 30 for the kept logs.
TEST(SettingsControls, EveryRowHasItsControlCaptionAndInitialValue) {
    SettingsWindow w;
    struct Row {
        int id;
        const wchar_t* className;
        // Empty for the lists, which skips the text comparison; their entries or selections are
        // checked after the loop.
        std::wstring text;
    } rows[] = {
        {ID_SET_ACTION_DELAY_LABEL, L"Static", L"Action Delay (seconds):"},
        {ID_SET_ACTION_DELAY, L"Edit", L"10"},
        {ID_SET_RETRY_ATTEMPTS, L"Edit", L"5"},
        {ID_SET_RETRY_DELAY, L"Edit", L"600"},
        {ID_SET_START_WITH_WINDOWS, L"Button",
         L"Start automatically with Windows (disabled in portable version)"},
        {ID_SET_MONITOR_REALTIME, L"Button", L"Monitor filesystem in realtime"},
        {ID_SET_RUN_AT_STARTUP, L"Button", L"Run all active rules at startup"},
        {ID_SET_CHECK_UPDATES, L"Button", L"Check for updates on startup"},
        {ID_SET_APPLY_IMMEDIATE, L"Button",
         L"Apply matching actions immediately during startup/manual scans"},
        {ID_SET_TELEMETRY, L"Button", L"Send anonymous usage statistics"},
        {ID_SET_CLOSE_BEHAVIOR_LABEL, L"Static", L"Close behavior:"},
        {ID_SET_CLOSE_BEHAVIOR, L"ComboBox", L""},
        {ID_SET_KEEP_LOGS, L"Edit", L"30"},
        {ID_SET_LOG_LEVEL, L"ComboBox", L""},
        {ID_SET_LANGUAGE_LABEL, L"Static", L"Language:"},
        {ID_SET_LANGUAGE, L"ComboBox", L""},
        {ID_SET_SHOW_TOOLTIPS, L"Button", L"Show tooltips"},
        {ID_SET_HIDE_HELP_BUTTONS, L"Button", L"Hide help buttons"},
        {ID_SET_TOOLTIP_DELAY, L"Edit", L"1"},
        {ID_SET_EXTENSION_CATEGORIES, L"Button", L"Edit extension categories"},
        {ID_SET_RESET_DEFAULTS, L"Button", L"Reset settings to defaults"},
        {ID_SET_GROUP_AUTOMATION, L"Button", L"Automation and Startup"},
        {ID_SET_GROUP_LOGGING, L"Button", L"Logging"},
        {ID_SET_GROUP_INTERFACE, L"Button", L"Interface"},
    };
    for (const Row& row : rows) {
        HWND control = S(row.id);
        // Asserted, because the checks below need a real handle. The id in the message tells which
        // row failed.
        ASSERT_TRUE(control) << row.id;
        // The parent matters to the helpers too: Choose() and the hand-made notifications send
        // WM_COMMAND to GetParent() of the control.
        EXPECT_EQ(GetParent(control), GetSettingsContainerWindow()) << row.id;
        wchar_t className[32] = {};
        GetClassNameW(control, className, 32);
        // Window class names are not case sensitive, so "Static" and "STATIC" have to count as
        // equal.
        EXPECT_EQ(_wcsicmp(className, row.className), 0) << row.id << " " << className;
        if (!row.text.empty())
            EXPECT_EQ(TextOf(control), row.text) << row.id;
        EXPECT_TRUE(IsWindowVisible(control)) << row.id;
    }
    // Portable mode: the autostart box is off and cannot be used.
    EXPECT_FALSE(IsWindowEnabled(S(ID_SET_START_WITH_WINDOWS)));
    EXPECT_FALSE(Checked(ID_SET_START_WITH_WINDOWS));
    EXPECT_TRUE(Checked(ID_SET_MONITOR_REALTIME));
    EXPECT_FALSE(Checked(ID_SET_TELEMETRY)) << "not asked yet (-1) shows unticked";
    EXPECT_FALSE(Checked(ID_SET_HIDE_HELP_BUTTONS));
    EXPECT_EQ(ListText(ID_SET_CLOSE_BEHAVIOR, 1), L"minimize to tray");
    EXPECT_EQ(SendMessageW(S(ID_SET_CLOSE_BEHAVIOR), CB_GETCURSEL, 0, 0), 0);
    // The list index equals the level number: 2 is the level that SettingsWindow sets by default.
    EXPECT_EQ(SendMessageW(S(ID_SET_LOG_LEVEL), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(ListText(ID_SET_LANGUAGE, 0), L"English");
    // Check boxes and push buttons are tab stops, edits and lists are not.
    for (int id : {ID_SET_MONITOR_REALTIME, ID_SET_RESET_DEFAULTS, ID_SET_EXTENSION_CATEGORIES})
        EXPECT_TRUE(GetWindowLongW(S(id), GWL_STYLE) & WS_TABSTOP) << id;
    for (int id : {ID_SET_ACTION_DELAY, ID_SET_LOG_LEVEL})
        EXPECT_FALSE(GetWindowLongW(S(id), GWL_STYLE) & WS_TABSTOP) << id;
}

// One text put into an edit. The steps of a case build on each other: stored is the value that has
// to hold after this step, whether the step changed it or left the earlier one alone.
struct NumericStep {
    const wchar_t* text;
    int stored;             // the setting afterwards
    const wchar_t* logged;  // the line written, or null
};

struct NumericCase {
    int id;
    const char* key;
    // A pointer to member, so that one loop can read a different setting for each case through
    // GlobalSettings().*field.
    int AppSettings::*field;
    std::vector<NumericStep> steps;
};

// The steps sit at the ends of each range. For the action delay 0 and 86401 are refused and 86400
// is taken; for the retry attempts 0 and 101 are refused, 1 and 100 are taken. "99999999999"
// converts to INT_MAX, which is above 86400, so the stored 86400 stays. Entering 600 where 600 is
// already stored logs nothing, since nothing changes.
TEST(SettingsControls, NumericEditsFollowEveryChangeAndIgnoreWhatIsOutOfRange) {
    const NumericCase cases[] = {
        {ID_SET_ACTION_DELAY,
         "actionDelaySeconds",
         &AppSettings::actionDelaySeconds,
         {{L"", 10, nullptr},
          {L"0", 10, nullptr},
          {L"86401", 10, nullptr},
          {L"-5", 10, nullptr},
          {L"7x", 10, nullptr},
          {L"86400", 86400, L"Settings changed: actionDelaySeconds=86400"},
          {L"99999999999", 86400, nullptr}}},
        {ID_SET_RETRY_ATTEMPTS,
         "actionRetryAttempts",
         &AppSettings::actionRetryAttempts,
         {{L"100", 100, L"Settings changed: actionRetryAttempts=100"},
          {L"101", 100, nullptr},
          {L"0", 100, nullptr},
          {L"1", 1, L"Settings changed: actionRetryAttempts=1"}}},
        {ID_SET_RETRY_DELAY,
         "actionRetryDelaySeconds",
         &AppSettings::actionRetryDelaySeconds,
         {{L"600", 600, nullptr}, {L" 45", 45, L"Settings changed: actionRetryDelaySeconds=45"}}},
        {ID_SET_KEEP_LOGS,
         "sessionLogsToKeep",
         &AppSettings::sessionLogsToKeep,
         {{L"", 30, nullptr}, {L"0", 0, L"Settings changed: sessionLogsToKeep=0"}, {L"-1", 0, nullptr}}},
        {ID_SET_TOOLTIP_DELAY,
         "tooltipDelaySeconds",
         &AppSettings::tooltipDelaySeconds,
         {{L"0", 1, nullptr}, {L"3", 3, L"Settings changed: tooltipDelaySeconds=3"}}},
    };
    SettingsWindow w;
    MainWindowHarness& h = w.h;
    for (const NumericCase& c : cases) {
        for (const NumericStep& step : c.steps) {
            // Counted before the edit, so that any growth belongs to this step alone.
            const size_t before = SettingsLines(h).size();
            SetText(h, c.id, step.text);
            SCOPED_TRACE(std::string(c.key) + " <- '" + Narrow(step.text) + "'");
            EXPECT_EQ(GlobalSettings().*c.field, step.stored);
            // A refused text is not corrected in the edit. After "7x" the edit shows "7x" while
            // the setting is still 10.
            EXPECT_EQ(TextOf(S(c.id)), step.text) << "the edit keeps what was typed";
            const std::vector<std::wstring> lines = SettingsLines(h);
            if (step.logged) {
                // Asserted, because back() on the next line needs a list that is not empty.
                // Exactly one more line also shows that a single change is not logged twice.
                ASSERT_EQ(lines.size(), before + 1);
                EXPECT_EQ(lines.back(), step.logged);
            } else {
                EXPECT_EQ(lines.size(), before);
            }
            if (step.logged)
                EXPECT_TRUE(FileHas(h, std::string(c.key) + "=" + std::to_string(step.stored)))
                    << SettingsFile(h);
        }
    }
    // The tooltip delay reaches the tooltip control at once.
    ASSERT_TRUE(GetTooltipWindow());
    // The setting is in seconds and the control answers in milliseconds: the last case above left
    // 3, hence 3000. Reordering the cases does not matter, but the tooltip case has to end on 3.
    EXPECT_EQ(SendMessageW(GetTooltipWindow(), TTM_GETDELAYTIME, TTDT_INITIAL, 0), 3000);
}

// Sends single characters, so that the setting is seen to follow each keystroke. Emptying the edit
// and typing 0 leave the stored 10, then '2' stores 2 and '5' makes the text "25" and stores 25.
TEST(SettingsControls, TypingTwentyFiveStoresTwoThenTwentyFive) {
    SettingsWindow w;
    MainWindowHarness& h = w.h;
    HWND edit = S(ID_SET_ACTION_DELAY);
    SetText(h, ID_SET_ACTION_DELAY, L"");
    SendMessageW(edit, WM_CHAR, L'0', 0);
    h.Pump();
    EXPECT_EQ(GlobalSettings().actionDelaySeconds, 10) << "0 is below the range";
    // Clears the 0 from the step before; otherwise the digits would be added to a text that
    // already holds it.
    SetText(h, ID_SET_ACTION_DELAY, L"");
    for (wchar_t ch : std::wstring(L"25"))
        SendMessageW(edit, WM_CHAR, ch, 0);
    h.Pump();
    EXPECT_EQ(TextOf(edit), L"25");
    EXPECT_EQ(GlobalSettings().actionDelaySeconds, 25);
    // The whole list is compared, not just its end, which also proves that the emptied edit and
    // the 0 wrote no line.
    EXPECT_EQ(SettingsLines(h), (std::vector<std::wstring>{L"Settings changed: actionDelaySeconds=2",
                                                           L"Settings changed: actionDelaySeconds=25"}));
    EXPECT_TRUE(FileHas(h, "actionDelaySeconds=25"));
}

// Holds boxes whose setting is a plain bool. Telemetry is an int with a third state and has its
// own test, as do realtime monitoring and autostart, whose side effects need more setup.
struct CheckCase {
    int id;
    const char* key;
    bool AppSettings::*field;
};

TEST(SettingsControls, CheckBoxesStoreSaveAndLogOnlyRealChanges) {
    const CheckCase cases[] = {
        {ID_SET_RUN_AT_STARTUP, "runAllActiveRulesAtStartup", &AppSettings::runAllActiveRulesAtStartup},
        {ID_SET_APPLY_IMMEDIATE, "applyActionsImmediatelyForScans",
         &AppSettings::applyActionsImmediatelyForScans},
        {ID_SET_CHECK_UPDATES, "checkUpdatesOnStartup", &AppSettings::checkUpdatesOnStartup},
        {ID_SET_SHOW_TOOLTIPS, "showTooltips", &AppSettings::showTooltips},
        {ID_SET_HIDE_HELP_BUTTONS, "hideHelpButtons", &AppSettings::hideHelpButtons},
    };
    SettingsWindow w;
    MainWindowHarness& h = w.h;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.key);
        const bool start = GlobalSettings().*c.field;
        // Two clicks per box, away from the starting value and back. Both directions are covered
        // whatever the default is, and the setting ends where it began, so one case does not
        // disturb the next.
        for (bool expected : {!start, start}) {
            ClickBox(h, c.id);
            EXPECT_EQ(Checked(c.id), expected);
            EXPECT_EQ(GlobalSettings().*c.field, expected);
            EXPECT_TRUE(FileHas(h, std::string(c.key) + (expected ? "=1" : "=0")));
            // The file writes a bool as 1 or 0 while the log writes true or false. The key is
            // widened character by character, which is correct for these ASCII names.
            const std::wstring line = L"Settings changed: " + std::wstring(c.key, c.key + strlen(c.key)) +
                                      L"=" + (expected ? L"true" : L"false");
            EXPECT_EQ(SettingsLines(h).back(), line);
        }
        // The program setting the box to what it already is (a click that changes nothing) logs
        // nothing.
        const size_t before = SettingsLines(h).size();
        // Sends the notification without a click, so the box keeps its state. The handler then
        // finds the box equal to the stored setting and has nothing to record.
        SendMessageW(GetParent(S(c.id)), WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(S(c.id)));
        h.Pump();
        EXPECT_EQ(SettingsLines(h).size(), before);
    }
}

TEST(SettingsControls, ShowTooltipsSwitchesTheDelayEditAndTheTooltipControl) {
    SettingsWindow w;
    MainWindowHarness& h = w.h;
    // Tooltips have to be on at the start. If they were off, the first click would switch them on
    // and the checks below would be the wrong way round.
    ASSERT_TRUE(IsWindowEnabled(S(ID_SET_TOOLTIP_DELAY)));
    ClickBox(h, ID_SET_SHOW_TOOLTIPS);
    EXPECT_FALSE(GlobalSettings().showTooltips);
    EXPECT_FALSE(IsWindowEnabled(S(ID_SET_TOOLTIP_DELAY)));
    ClickBox(h, ID_SET_SHOW_TOOLTIPS);
    EXPECT_TRUE(IsWindowEnabled(S(ID_SET_TOOLTIP_DELAY)));
}

TEST(SettingsControls, TelemetryStoresOneOrZeroInPlaceOfNotAsked) {
    SettingsWindow w;
    MainWindowHarness& h = w.h;
    // The setting has three states: -1 for not asked, 0 for no and 1 for yes. The box shows -1 as
    // unticked, so the first click goes straight to 1, and the second goes to 0, not back to -1.
    ASSERT_EQ(GlobalSettings().telemetryEnabled, -1);
    ClickBox(h, ID_SET_TELEMETRY);
    EXPECT_EQ(GlobalSettings().telemetryEnabled, 1);
    EXPECT_TRUE(FileHas(h, "telemetryEnabled=1"));
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: telemetryEnabled=true");
    ClickBox(h, ID_SET_TELEMETRY);
    EXPECT_EQ(GlobalSettings().telemetryEnabled, 0);
    EXPECT_TRUE(FileHas(h, "telemetryEnabled=0"));
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: telemetryEnabled=false");
}

TEST(SettingsControls, CloseBehaviourListStoresTheIndexAndLogsItsEnglishName) {
    SettingsWindow w;
    MainWindowHarness& h = w.h;
    // The list starts on entry 0, so this is a real change. The file gets the index 2 and the log
    // gets the entry's name.
    Choose(h, ID_SET_CLOSE_BEHAVIOR, 2);
    EXPECT_EQ(GlobalSettings().closeBehavior, 2);
    EXPECT_TRUE(FileHas(h, "closeBehavior=2"));
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: closeBehavior=exit");
    Choose(h, ID_SET_CLOSE_BEHAVIOR, 1);
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: closeBehavior=minimize to tray");
    const size_t before = SettingsLines(h).size();
    Choose(h, ID_SET_CLOSE_BEHAVIOR, 1);
    EXPECT_EQ(SettingsLines(h).size(), before) << "the same entry again changes nothing";
}

TEST(SettingsControls, LogLevelLinesAreWrittenWhileDetailedLoggingIsOnAndTheLogTabFollows) {
    // Starts at standard instead of the default detailed, so that the first choice below is the
    // switch to detailed.
    SettingsWindow w(1);
    MainWindowHarness& h = w.h;
    ASSERT_EQ(h.TabCount(), 5);
    // standard -> detailed: the line comes after the switch (at standard it would not be kept).
    Choose(h, ID_SET_LOG_LEVEL, 2);
    EXPECT_EQ(ReadLogLevel(), 2);
    EXPECT_TRUE(FileHas(h, "logLevel=2"));
    // Comparing the whole list shows that nothing starting with "Settings" was logged before this
    // switch either.
    EXPECT_EQ(SettingsLines(h), (std::vector<std::wstring>{L"Settings changed: logLevel=detailed"}));
    // detailed -> standard: written before, while detailed logging still keeps it.
    Choose(h, ID_SET_LOG_LEVEL, 1);
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: logLevel=standard");
    // standard -> none and back: no line at all.
    Choose(h, ID_SET_LOG_LEVEL, 0);
    EXPECT_EQ(h.TabCount(), 4) << "the Log tab goes with logging";
    Choose(h, ID_SET_LOG_LEVEL, 1);
    EXPECT_EQ(h.TabCount(), 5);
    EXPECT_EQ(h.TabText(kTabLog), L"Log");
    // Still the two lines from standard to detailed and back: the two switches between standard
    // and none added nothing.
    EXPECT_EQ(SettingsLines(h).size(), 2u);
    // detailed -> none from the Log tab: the line is the last one of the session, then the tab goes
    // and the Tips tab that takes its place is current.
    Choose(h, ID_SET_LOG_LEVEL, 2);
    // The Log tab has to be the current one here, so that its removal forces another tab to become
    // current.
    h.SelectTab(kTabLog);
    Choose(h, ID_SET_LOG_LEVEL, 0);
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: logLevel=none");
    // Checked against the complete log and not just the Settings lines, so that a line of any
    // other kind written after the switch would be noticed.
    EXPECT_EQ(LogTexts(h).back(), L"Settings changed: logLevel=none");
    EXPECT_EQ(h.TabCount(), 4);
    EXPECT_EQ(CurrentTab(h.window), MainTab::Tips);
    // With the Log tab gone four tabs are left, and Tips has moved up to the last index, 3.
    EXPECT_EQ(h.TabText(3), L"Tips");
    EXPECT_TRUE(FileHas(h, "logLevel=0"));
}

TEST(SettingsControls, RealtimeMonitoringOffStopsTheWatchersAndOnRestartsThem) {
    test::TempFolder watched;
    // The action queue is shared by the whole test program. An entry left over from another test
    // would make dropUntilQueued() succeed without any watcher at work.
    ResetActionQueueForTesting();
    MainWindowHarness h;
    // The folder and its rule for .txt files have to be in the model before Create(), so that the
    // window starts up with one folder to watch.
    test::SetModel({test::Folder(watched.root)},
                   std::map<std::wstring, std::vector<Rule>>{
                       {watched.root,
                        {test::MoveRule(watched.root, L"texts", watched.root + L"\\out\\",
                                        {test::ExtensionIs(L"txt")})}}});
    test::SetAppMode(AppMode::Simulation);
    SetLevel(2);
    h.Create();
    h.SelectTab(kTabSettings);
    ASSERT_EQ(ActiveWatcherCount(), 1u);
    // Proof that watching works before it is switched off.
    int probe = 0;
    // Writes a new file about every 300 ms until something is queued, for at most 15 seconds, so
    // that success does not hang on one single file. The counter gives each file a fresh name
    // (before0.txt, before1.txt and so on) and runs on into the second use, so each write creates
    // a file and does not rewrite an old one.
    auto dropUntilQueued = [&](const std::wstring& stem) {
        return h.PumpUntil(
            [&] {
                const std::wstring path = watched.root + L"\\" + stem + std::to_wstring(probe++) + L".txt";
                test::WriteBytes(path, "x");
                h.PumpFor(300);
                return !test::QueuedPaths().empty();
            },
            15000);
    };
    ASSERT_TRUE(dropUntilQueued(L"before"));

    ClickBox(h, ID_SET_MONITOR_REALTIME);
    EXPECT_EQ(ActiveWatcherCount(), 0u);
    EXPECT_TRUE(FileHas(h, "monitorFilesystemRealtime=0"));
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: monitorFilesystemRealtime=false");
    // Throws away what the files above queued, so that an entry found after the next write could
    // come from that write alone.
    ResetActionQueueForTesting();
    test::WriteBytes(watched.root + L"\\while-off.txt", "x");
    // An absence cannot be waited for, so a fixed time is given: 1500 ms is five times the pause
    // between two tries in dropUntilQueued().
    h.PumpFor(1500);
    EXPECT_TRUE(test::QueuedPaths().empty()) << "nothing watches the folder";

    ClickBox(h, ID_SET_MONITOR_REALTIME);
    EXPECT_EQ(ActiveWatcherCount(), 1u);
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: monitorFilesystemRealtime=true");
    EXPECT_TRUE(dropUntilQueued(L"after"));
    // The window is taken down first, then the queue and the model are emptied. Both are global
    // and would otherwise carry this test's folder, rule and files into the next test.
    h.Destroy();
    ResetActionQueueForTesting();
    test::SetModel(std::vector<FolderEntry>{}, std::map<std::wstring, std::vector<Rule>>{});
}

// Copies the shipped German file beside the test program into the fixture's program folder.
void InstallGerman(MainWindowHarness& h) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir = exe;
    // Keeps the path up to and including the last separator: "C:\\t\\a.exe" gives "C:\\t\\".
    // Without any separator npos + 1 wraps to 0, the folder is empty and the path below is a
    // relative one.
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1);
    const std::string german = test::ReadBytes(dir + L"languages\\de.lgz");
    ASSERT_FALSE(german.empty()) << "languages\\de.lgz beside the test program";
    ASSERT_TRUE(test::WriteBytes(h.state.ProgramPath(L"languages\\de.lgz"), german));
    // Scans again now that the file is there. The tests call this helper before Create(), so that
    // the language list is filled with German in it.
    ScanLanguageFiles();
}

// The position of a code in LanguageComboCodes() is also its index in the language list. An
// unknown code gives the size of the list, one past the last entry, which callers have to check
// for.
int IndexOfCode(const std::wstring& code) {
    const std::vector<std::wstring>& codes = LanguageComboCodes();
    return int(std::find(codes.begin(), codes.end(), code) - codes.begin());
}

TEST(SettingsControls, LanguageSwitchRecaptionsEveryControlAndLogsEvenWhenUnchanged) {
    MainWindowHarness h;
    SetLevel(2);
    InstallGerman(h);
    h.Create();
    h.SelectTab(kTabSettings);
    // Moves away from entry 0, so that the later check that the selection stays cannot pass merely
    // because a refilled list went back to its first entry.
    Choose(h, ID_SET_CLOSE_BEHAVIOR, 1);
    const int de = IndexOfCode(L"de");
    // Stops here if the German file was not picked up, since IndexOfCode() would then have
    // returned an index past the end.
    ASSERT_LT(de, int(LanguageComboCodes().size()));
    EXPECT_EQ(ListText(ID_SET_LANGUAGE, de), L"Deutsch");

    Choose(h, ID_SET_LANGUAGE, de);
    EXPECT_EQ(GlobalSettings().languageCode, L"de");
    EXPECT_EQ(GetActiveLanguageCode(), L"de");
    EXPECT_TRUE(FileHas(h, "languageCode=de"));
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: languageCode=de");
    const struct {
        int id;
        const wchar_t* key;
    } captions[] = {
        {ID_SET_ACTION_DELAY_LABEL, L"settings.action_delay"},
        {ID_SET_RETRY_ATTEMPTS_LABEL, L"settings.retry_attempts"},
        {ID_SET_MONITOR_REALTIME, L"settings.monitor_realtime"},
        {ID_SET_TELEMETRY, L"settings.telemetry_enabled"},
        {ID_SET_LANGUAGE_LABEL, L"settings.language"},
        {ID_SET_HIDE_HELP_BUTTONS, L"settings.hide_help_buttons"},
        {ID_SET_RESET_DEFAULTS, L"settings.reset_defaults"},
        {ID_SET_EXTENSION_CATEGORIES, L"settings.extension_categories"},
        {ID_SET_GROUP_LOGGING, L"settings.section.logging"},
    };
    for (const auto& c : captions) {
        std::wstring text = TextOf(S(c.id));
        // A caption on a control may be broken over lines with '\n'. Turning the breaks back into
        // spaces makes it comparable with the translated text.
        std::replace(text.begin(), text.end(), L'\n', L' ');
        EXPECT_EQ(text, Translate(c.key)) << c.id;
        // Guards the check above: if a key had no German text and fell back to English, the
        // control and Translate() would still agree.
        EXPECT_NE(Translate(c.key), English(c.key)) << "German differs from English: " << c.id;
    }
    // Literal texts, independent of Translate(), so a mistake shared by the control and the lookup
    // would show. The umlaut also checks that the file's characters are decoded correctly.
    EXPECT_EQ(TextOf(S(ID_SET_ACTION_DELAY_LABEL)), L"Aktionsverz\u00F6gerung (Sekunden):");
    EXPECT_EQ(TextOf(S(ID_SET_START_WITH_WINDOWS)),
              L"Automatisch mit Windows starten (in der portablen Version deaktiviert)");
    EXPECT_EQ(ListText(ID_SET_CLOSE_BEHAVIOR, 0), L"nachfragen");
    EXPECT_EQ(SendMessageW(S(ID_SET_CLOSE_BEHAVIOR), CB_GETCURSEL, 0, 0), 1) << "the selection stays";
    EXPECT_EQ(ListText(ID_SET_LOG_LEVEL, 2), L"ausf\u00FChrlich");
    // English is listed under its name in the active language, so entry 0 changes from "English"
    // to "Englisch". The German entry was "Deutsch" even while English was active.
    EXPECT_EQ(ListText(ID_SET_LANGUAGE, 0), L"Englisch");
    EXPECT_EQ(SendMessageW(S(ID_SET_LANGUAGE), CB_GETCURSEL, 0, 0), de);
    EXPECT_EQ(h.TabText(kTabSettings), Translate(L"tab.settings"));

    // The same language again: texts applied once more, and the line is written anyway.
    Choose(h, ID_SET_LANGUAGE, de);
    EXPECT_EQ(SettingsLines(h).size(), 3u);  // closeBehavior, languageCode twice
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: languageCode=de");

    Choose(h, ID_SET_LANGUAGE, 0);
    EXPECT_EQ(GetActiveLanguageCode(), L"en");
    EXPECT_EQ(TextOf(S(ID_SET_ACTION_DELAY_LABEL)), L"Action Delay (seconds):");
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: languageCode=en");
}

// A fresh device context starts with the system font, so the control's own font has to be selected
// before measuring or the width would be that of another font. The old font is put back before the
// context is released.
int TextWidth(HWND control) {
    std::wstring text = TextOf(control);
    HDC dc = GetDC(control);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

TEST(SettingsControls, GermanCaptionsFitAt1024And650Wide) {
    MainWindowHarness h;
    InstallGerman(h);
    {
        // The lock covers just the write. The braces release it before ApplyLanguageSetting()
        // runs, because std::mutex is not recursive and a callee locking it again must not find it
        // held.
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings().languageCode = L"de";
    }
    // Applied before Create(), so that the window is built with German captions and not
    // recaptioned later.
    ApplyLanguageSetting();
    h.Create();
    h.SelectTab(kTabSettings);
    // Wide first and then narrow in the same window, so the second pass also checks that the
    // layout follows a resize.
    for (int width : {1024, 650}) {
        h.SetClientSize(width, 700);
        const SettingsPageControls& page = GetSettingsPageControls();
        for (int row = 0; row < kSettingsRowCount; ++row) {
            for (HWND control : {page.rows[row].label, page.rows[row].value}) {
                // A row may lack a label or a value control, in which case there is nothing to
                // measure.
                if (!control)
                    continue;
                wchar_t className[32] = {};
                GetClassNameW(control, className, 32);
                const LONG style = GetWindowLongW(control, GWL_STYLE);
                RECT r{};
                GetClientRect(control, &r);
                // A static label may use the full client width, which is why its branch below is
                // empty. A check box loses the space for its box. Edits, lists and other buttons
                // are skipped, as their text is no caption that has to fit here.
                int room = r.right;
                if (_wcsicmp(className, L"Static") == 0) {
                } else if (_wcsicmp(className, L"Button") == 0 && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
                    room -= 20;  // the box and its gap
                } else {
                    continue;
                }
                EXPECT_LE(TextWidth(control), room)
                    << width << " wide, row " << row << ": " << Narrow(TextOf(control));
            }
        }
        // The two push buttons: the fitted font keeps the caption inside.
        for (int id : {ID_SET_RESET_DEFAULTS, ID_SET_EXTENSION_CATEGORIES}) {
            RECT r{};
            GetClientRect(S(id), &r);
            // Leaves 8 pixels in all for the button's edges: on a client area 200 pixels wide the
            // caption may take 192.
            EXPECT_LE(TextWidth(S(id)), r.right - 8) << width << " " << id;
        }
    }
    // The active language is global, so English is put back for the tests that follow.
    LoadLanguage(L"en");
}

// These two are globals because RecordingAutostart() is a plain function and cannot carry state.
// AutostartSeam resets both at the start of each test that uses them.
bool gAutostartResult = true;
std::vector<bool> gAutostartCalls;
// Notes the requested value and reports the prepared result, so the tests can play success or
// refusal without a real registration.
bool RecordingAutostart(bool enable) {
    gAutostartCalls.push_back(enable);
    return gAutostartResult;
}

// Puts the recording function in place for one scope. The destructor takes it out again even when
// a failed ASSERT leaves the test early, so it does not leak into later tests.
struct AutostartSeam {
    explicit AutostartSeam(bool result) {
        gAutostartResult = result;
        gAutostartCalls.clear();
        SetAutostartSetterForTesting(RecordingAutostart);
    }
    ~AutostartSeam() { SetAutostartSetterForTesting(nullptr); }
};

TEST(SettingsControls, StartWithWindowsRegistersAndLogs) {
    MainWindowHarness h;
    // The harness brings a portable fixture of its own. This second one, created after it,
    // switches to the installed mode, in which the box can be used; settings.ini is therefore read
    // through installed and not through h.state.
    test::AppStateFixture installed(true);
    SetLevel(2);
    AutostartSeam seam(true);
    h.Create();
    h.SelectTab(kTabSettings);
    ASSERT_TRUE(IsWindowEnabled(S(ID_SET_START_WITH_WINDOWS)));
    EXPECT_EQ(TextOf(S(ID_SET_START_WITH_WINDOWS)), L"Start automatically with Windows");
    // The box starts ticked here, so the click switches autostart off and the expected request is
    // false.
    ASSERT_TRUE(Checked(ID_SET_START_WITH_WINDOWS));
    ClickBox(h, ID_SET_START_WITH_WINDOWS);
    // Comparing the complete list also checks that one click makes exactly one request.
    EXPECT_EQ(gAutostartCalls, std::vector<bool>{false});
    EXPECT_FALSE(GlobalSettings().startWithWindows);
    EXPECT_TRUE(test::ReadBytes(installed.DataPath(L"settings.ini")).find("\r\nstartWithWindows=0\r\n") !=
                std::string::npos);
    EXPECT_EQ(SettingsLines(h).back(), L"Settings changed: startWithWindows=false");
    // Locals are destroyed in reverse order, so the seam and the installed fixture would go before
    // the harness. Destroying the window here makes sure it does not outlive them.
    h.Destroy();
}

// The registry refusing the change: the box goes back, the setting stays and the error is shown.
TEST(SettingsControls, StartWithWindowsFailureRevertsTheBoxAndShowsTheError) {
    MainWindowHarness h;
    test::AppStateFixture installed(true);
    SetLevel(2);
    AutostartSeam seam(false);
    h.Create();
    h.SelectTab(kTabSettings);
    ASSERT_TRUE(Checked(ID_SET_START_WITH_WINDOWS));
    // The answering thread has to be started before the click, so that it is ready when the
    // message box appears.
    MessageBoxAnswer answer(L"Settings Error", IDOK);
    // Posted and not sent, so this call returns at once. The click is then handled inside
    // PumpUntil(), where the message box runs its own loop until the other thread answers it.
    PostMessageW(S(ID_SET_START_WITH_WINDOWS), BM_CLICK, 0, 0);
    ASSERT_TRUE(h.PumpUntil([&] { return answer.Answered() && !gAutostartCalls.empty(); }));
    h.PumpFor(200);
    // The worker is told to stop and then joined before answer.text is read, so the thread is
    // finished with it by then.
    answer.stop = true;
    answer.worker.join();
    EXPECT_EQ(answer.text, L"Failed to update Windows startup registration.");
    EXPECT_EQ(gAutostartCalls, std::vector<bool>{false});
    EXPECT_TRUE(Checked(ID_SET_START_WITH_WINDOWS)) << "the box shows the setting again";
    EXPECT_TRUE(GlobalSettings().startWithWindows);
    // A refused change leaves no trace in the log either.
    EXPECT_TRUE(SettingsLines(h).empty());
    h.Destroy();
}

TEST(SettingsControls, PortableModeNeverRegistersAutostart) {
    SettingsWindow w;
    MainWindowHarness& h = w.h;
    // This setter would report success if it were called, so the empty call list below shows that
    // it was not reached at all, not that it refused.
    AutostartSeam seam(true);
    HWND box = S(ID_SET_START_WITH_WINDOWS);
    // The disabled box cannot be clicked; a notification that arrives anyway unticks it.
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(ID_SET_START_WITH_WINDOWS, BN_CLICKED),
                 reinterpret_cast<LPARAM>(box));
    h.Pump();
    EXPECT_FALSE(Checked(ID_SET_START_WITH_WINDOWS));
    EXPECT_TRUE(gAutostartCalls.empty());
    EXPECT_FALSE(GlobalSettings().startWithWindows);
    EXPECT_TRUE(SettingsLines(h).empty());
}

TEST(SettingsControls, ResetAsksThenRestoresTheDefaultsAndRefreshesEveryControl) {
    MainWindowHarness h;
    SetLevel(2);
    // A shipped defaults file is what the reset reads.
    ASSERT_TRUE(test::WriteBytes(h.state.ProgramPath(L"defaults.ini"),
                                 "[Settings]\r\nactionDelaySeconds=42\r\nlogLevel=2\r\n"));
    h.Create();
    h.SelectTab(kTabSettings);
    // Each input here moves a setting away from the value that the checks after the reset expect,
    // for example 9 attempts against 5 and 3 logs against 30. A value the reset failed to restore
    // would therefore be noticed.
    SetText(h, ID_SET_RETRY_ATTEMPTS, L"9");
    SetText(h, ID_SET_KEEP_LOGS, L"3");
    ClickBox(h, ID_SET_HIDE_HELP_BUTTONS);
    ClickBox(h, ID_SET_SHOW_TOOLTIPS);
    ClickBox(h, ID_SET_TELEMETRY);
    Choose(h, ID_SET_CLOSE_BEHAVIOR, 2);
    // Needed for the wait below: the reset is recognised by the attempts going from 9 to 5, which
    // would be true at once if the 9 had never been stored.
    ASSERT_EQ(GlobalSettings().actionRetryAttempts, 9);

    {
        // The scope ends this answering thread before the next one starts. Both wait for the same
        // title, so a leftover one could answer No to the second question.
        MessageBoxAnswer no(L"Reset Settings", IDNO);
        PostMessageW(S(ID_SET_RESET_DEFAULTS), BM_CLICK, 0, 0);
        ASSERT_TRUE(h.PumpUntil([&] { return no.Answered(); }));
        // The answer is given before the click handler has finished. Pumping a little longer gives
        // a wrong reset the time to happen before the settings are checked.
        h.PumpFor(300);
        EXPECT_EQ(no.text, L"Reset all settings to default values?");
    }
    EXPECT_EQ(GlobalSettings().actionRetryAttempts, 9) << "No keeps everything";

    {
        MessageBoxAnswer yes(L"Reset Settings", IDYES);
        PostMessageW(S(ID_SET_RESET_DEFAULTS), BM_CLICK, 0, 0);
        // Waits for the effect as well as the answer, because the reset comes after the box has
        // closed.
        ASSERT_TRUE(h.PumpUntil([&] { return yes.Answered() && GlobalSettings().actionRetryAttempts == 5; }));
        h.PumpFor(300);
    }
    const AppSettings& s = GlobalSettings();
    // The file gives 42 where the starting value is 10, which proves that defaults.ini was read.
    // The settings it does not mention fall back to the built-in defaults, such as 5 attempts and
    // 30 logs.
    EXPECT_EQ(s.actionDelaySeconds, 42) << "from defaults.ini";
    EXPECT_EQ(s.sessionLogsToKeep, 30);
    EXPECT_FALSE(s.hideHelpButtons);
    EXPECT_TRUE(s.showTooltips);
    EXPECT_EQ(s.closeBehavior, 0);
    EXPECT_EQ(s.telemetryEnabled, 1) << "the consent survives a reset";
    // From here on the controls are compared and not the settings: they have to show the restored
    // values without the page being opened again.
    EXPECT_EQ(TextOf(S(ID_SET_ACTION_DELAY)), L"42");
    EXPECT_EQ(TextOf(S(ID_SET_RETRY_ATTEMPTS)), L"5");
    EXPECT_EQ(TextOf(S(ID_SET_KEEP_LOGS)), L"30");
    EXPECT_FALSE(Checked(ID_SET_HIDE_HELP_BUTTONS));
    EXPECT_TRUE(Checked(ID_SET_SHOW_TOOLTIPS));
    EXPECT_TRUE(IsWindowEnabled(S(ID_SET_TOOLTIP_DELAY)));
    EXPECT_TRUE(Checked(ID_SET_TELEMETRY));
    EXPECT_EQ(SendMessageW(S(ID_SET_CLOSE_BEHAVIOR), CB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(IsWindowVisible(S(2500))) << "help buttons back";
    EXPECT_TRUE(FileHas(h, "actionDelaySeconds=42"));
    EXPECT_TRUE(FileHas(h, "telemetryEnabled=1"));
    // Being the last line matters: filling the edits with the restored values must not add
    // "Settings changed" lines after it.
    EXPECT_EQ(LogTexts(h).back(), L"Settings reset to defaults.");
}

// Calls the check behind the numeric edits directly. A leading space or plus sign is taken,
// anything after the digits is refused, and so is the current value. A number too large for int
// becomes INT_MAX and is accepted if the range reaches that far.
TEST(SettingsControls, AcceptNumericTextTakesOnlyWholeNumbersInRangeThatChange) {
    struct Case {
        const wchar_t* text;
        int minimum, maximum, current;
        bool accepted;
        // Compared just for accepted texts; the 0 in the refused cases has no meaning.
        int value;
    } cases[] = {
        {L"25", 1, 86400, 10, true, 25},
        {L"", 1, 86400, 10, false, 0},
        {L"10", 1, 86400, 10, false, 0},
        {L"0", 1, 86400, 10, false, 0},
        {L"+7", 1, 86400, 10, true, 7},
        {L" 7", 1, 86400, 10, true, 7},
        {L"7 ", 1, 86400, 10, false, 0},
        {L"7a", 1, 86400, 10, false, 0},
        {L"-3", 0, INT_MAX, 30, false, 0},
        {L"0", 0, INT_MAX, 30, true, 0},
        {L"99999999999", 0, INT_MAX, 30, true, INT_MAX},
    };
    for (const Case& c : cases) {
        int value = -99;
        EXPECT_EQ(AcceptNumericText(c.text, c.minimum, c.maximum, c.current, value), c.accepted)
            << Narrow(c.text);
        if (c.accepted)
            EXPECT_EQ(value, c.value) << Narrow(c.text);
    }
    // Only the first 31 characters are read: a tail beyond them does not exist for the conversion.
    int value = 0;
    // 29 zeros and "12" make exactly 31 characters, so "xyz" is cut off before the conversion.
    // What is left reads as 12, which lies within 0 to 100 and differs from the current 5.
    EXPECT_TRUE(AcceptNumericText(std::wstring(29, L'0') + L"12xyz", 0, 100, 5, value));
    EXPECT_EQ(value, 12);
}

}  // namespace

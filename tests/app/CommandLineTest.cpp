/*
 * Checks with two tables how command-line arguments become options, and how those options, the app
 * mode and a stored setting decide the startup scan. The parse rows go through
 * ParseCommandLineArgs as plain vectors, while the scan rows fill CommandLineOptions directly, so
 * a parser error cannot disturb the scan results. Just one test reads the arguments of the running
 * process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Startup.h"

namespace {

// Rows fill these fields by position, and neighbouring bools swap without a compile error, so a
// new or moved field means going through each row.
struct ParseCase {
    const char* name;
    std::vector<std::wstring> args;
    bool runAllRules;
    std::wstring runAllRulesFor;
    bool closeAfterScan;
    bool resetSettings;
};

// An option counts with "--" or "/" in front, in upper or lower case; a single dash or the bare
// word leaves the defaults.
const ParseCase kParseCases[] = {
    {"nothing", {}, false, L"", false, false},
    {"dash and slash forms",
     {L"--run-all-rules", L"/close-after-scan", L"/RESET-SETTINGS"},
     true,
     L"",
     true,
     true},
    {"case-insensitive", {L"--Run-All-Rules"}, true, L"", false, false},
    {"folder follows the option",
     {L"--run-all-rules-for", L"C:\\In box"},
     false,
     L"C:\\In box",
     false,
     false},
    // The next argument is the folder even when it looks like an option.
    {"folder that looks like an option",
     {L"--run-all-rules-for", L"--close-after-scan"},
     false,
     L"--close-after-scan",
     false,
     false},
    {"folder option last is ignored",
     {L"--close-after-scan", L"--run-all-rules-for"},
     false,
     L"",
     true,
     false},
    {"last folder wins",
     {L"/run-all-rules-for", L"A", L"--run-all-rules-for", L"B"},
     false,
     L"B",
     false,
     false},
    {"unknown arguments ignored",
     {L"--frobnicate", L"x", L"-run-all-rules", L"run-all-rules"},
     false,
     L"",
     false,
     false},
    {"minimized is not stored", {L"--minimized"}, false, L"", false, false},
};

}  // namespace

// EXPECT lets the remaining rows run after a mismatch, and the trace tells which row failed.
TEST(CommandLine, ParsesOptionsAsTheTableSays) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        CommandLineOptions o = ParseCommandLineArgs(c.args);
        EXPECT_EQ(o.runAllRules, c.runAllRules);
        EXPECT_EQ(o.runAllRulesFor, c.runAllRulesFor);
        EXPECT_EQ(o.closeAfterScan, c.closeAfterScan);
        EXPECT_EQ(o.resetSettings, c.resetSettings);
    }
}

// The last list holds near misses: the word without a prefix, and a prefixed word one letter
// short.
TEST(CommandLine, FindsMinimizedAnywhereInEitherForm) {
    EXPECT_TRUE(HasMinimizedArgument({L"x", L"/MINIMIZED"}));
    EXPECT_TRUE(HasMinimizedArgument({L"--minimized"}));
    EXPECT_FALSE(HasMinimizedArgument({L"minimized", L"--minimize"}));
}

// The arguments depend on how the test program was started, so no fixed list can be compared. With
// no arguments the loop checks nothing.
TEST(CommandLine, SplitsTheProcessCommandLineWithoutTheProgramName) {
    std::vector<std::wstring> args;
    ASSERT_TRUE(GetProcessArguments(args));
    for (const std::wstring& arg : args)
        EXPECT_EQ(arg.find(L"app_tests"), std::wstring::npos);
}

namespace {

using Scan = StartupScanDecision::Scan;

struct ScanCase {
    const char* name;
    CommandLineOptions options;
    int appMode;
    bool runAllAtStartup;
    Scan scan;
    bool logSkipped;
    bool closeAfterScanPending;
    bool closeNow;
};

// The folder must not be null, since it is assigned to a string; L"" stands for no folder. Fields
// not set here keep their defaults.
CommandLineOptions Options(bool runAll, const wchar_t* folder, bool closeAfter) {
    CommandLineOptions o;
    o.runAllRules = runAll;
    o.runAllRulesFor = folder;
    o.closeAfterScan = closeAfter;
    return o;
}

// The run-all option beats the folder, which beats the setting. With run-all and close-after-scan,
// mode 2 scans and leaves the close pending; mode 0 has no scan to wait for, so it closes now.
const ScanCase kScanCases[] = {
    {"nothing asked", Options(false, L"", false), 2, false, Scan::None, false, false, false},
    {"setting alone runs all", Options(false, L"", false), 1, true, Scan::RunAll, false, false, false},
    {"folder option", Options(false, L"D:\\In", false), 2, false, Scan::Folder, false, false, false},
    // Both given: all active folders are scanned, not the single folder.
    {"run-all beats folder", Options(true, L"D:\\In", false), 2, false, Scan::RunAll, false, false, false},
    {"folder beats the setting", Options(false, L"D:\\In", false), 2, true, Scan::Folder, false, false,
     false},
    {"close after a scheduled scan", Options(true, L"", true), 2, false, Scan::RunAll, false, true, false},
    {"close with nothing scheduled closes now", Options(false, L"", true), 2, false, Scan::None, false, false,
     true},
    {"stopped skips and logs", Options(true, L"", false), 0, false, Scan::None, true, false, false},
    {"stopped with the setting logs too", Options(false, L"", false), 0, true, Scan::None, true, false,
     false},
    {"stopped with nothing asked logs nothing", Options(false, L"", false), 0, false, Scan::None, false,
     false, false},
    // Stopped with close-after-scan: both the skip and the immediate close.
    {"stopped with close-after-scan", Options(true, L"", true), 0, false, Scan::None, true, false, true},
};

}  // namespace

TEST(StartupScan, DecidesAsTheOptionsModeAndSettingSay) {
    for (const ScanCase& c : kScanCases) {
        SCOPED_TRACE(c.name);
        StartupScanDecision d = DecideStartupScan(c.options, c.appMode, c.runAllAtStartup);
        EXPECT_EQ(d.scan, c.scan);
        EXPECT_EQ(d.logSkipped, c.logSkipped);
        EXPECT_EQ(d.closeAfterScanPending, c.closeAfterScanPending);
        EXPECT_EQ(d.closeNow, c.closeNow);
        // Other rows may carry a folder that is not scanned, as in "run-all beats folder", so the
        // decision's folder is compared for folder scans alone.
        if (c.scan == Scan::Folder)
            EXPECT_EQ(d.folder, c.options.runAllRulesFor);
    }
}

/*
 * Checks how the settings record and the extension categories are saved to settings.ini, loaded
 * back, reset and parsed. The live record is one global value guarded by SettingsLock, so the
 * helpers here copy or change it under that lock, and tests compare whole records with
 * SameSettings. Loading lays the file's valid keys over the live values, while a missing file
 * leads to the shipped defaults.ini or, without that, to the built-in defaults. Tests of a round
 * trip save, clear the live state with ResetAppSettings and then load, so the values can come only
 * from the file. The fixture decides between portable and installed mode, which affects
 * startWithWindows.
 */
#include "base/Settings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <functional>
#include <thread>

#include "base/DataPaths.h"
#include "core/ExtensionLists.h"
#include "support/AppStateFixture.h"
#include "support/TestFiles.h"

using test::AppStateFixture;

namespace {

// Returns a copy made while the lock is held, so a test can compare fields without racing a thread
// that changes them.
AppSettings Live() {
    std::lock_guard<std::mutex> lock(SettingsLock());
    return GlobalSettings();
}

// Runs the change with the lock held. The change must not call Live or SetLive, because a
// std::mutex cannot be locked twice by one thread.
void SetLive(const std::function<void(AppSettings&)>& change) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    change(GlobalSettings());
}

// Builds the expected category section as one "name=extensions" line each. The cast to char fits
// only characters that the file stores as one byte.
std::string BuiltInCategoryLines() {
    std::string out;
    for (const ExtensionCategory& c : BuiltInCategories()) {
        for (wchar_t ch : c.name + L"=" + c.extensions)
            out += (char)ch;
        out += "\r\n";
    }
    return out;
}

// Spelled out as text and not derived from AppSettings, so a changed default, a renamed key or a
// different order makes the test fail. It ends with the category header; BuiltInCategoryLines
// supplies what follows.
const char kDefaultSettingsLines[] =
    "[Settings]\r\n"
    "actionDelaySeconds=10\r\n"
    "actionRetryAttempts=5\r\n"
    "actionRetryDelaySeconds=600\r\n"
    "monitorFilesystemRealtime=1\r\n"
    "runAllActiveRulesAtStartup=1\r\n"
    "applyActionsImmediatelyForScans=1\r\n"
    "startWithWindows=1\r\n"
    "closeBehavior=0\r\n"
    "sessionLogsToKeep=30\r\n"
    "showTooltips=1\r\n"
    "hideHelpButtons=0\r\n"
    "tooltipDelaySeconds=1\r\n"
    "logLevel=1\r\n"
    "appMode=0\r\n"
    "lastBirthdayPromptYear=0\r\n"
    "languageCode=en\r\n"
    "showQuickGuidePromptAtStartup=1\r\n"
    "checkUpdatesOnStartup=1\r\n"
    "telemetryEnabled=-1\r\n"
    "telemetryInstallId=\r\n"
    "telemetryLastSentUtcDay=\r\n"
    "ignoreUpdateUpToVersion=\r\n"
    "historyDays=90\r\n"
    "\r\n"
    "[ExtensionCategories]\r\n";

// Compares field by field, covering each key in kDefaultSettingsLines. A new setting has to be
// added here and in UnusualSettings, or the tests would not notice that it gets lost.
bool SameSettings(const AppSettings& a, const AppSettings& b) {
    return a.actionDelaySeconds == b.actionDelaySeconds && a.actionRetryAttempts == b.actionRetryAttempts &&
           a.actionRetryDelaySeconds == b.actionRetryDelaySeconds &&
           a.monitorFilesystemRealtime == b.monitorFilesystemRealtime &&
           a.runAllActiveRulesAtStartup == b.runAllActiveRulesAtStartup &&
           a.applyActionsImmediatelyForScans == b.applyActionsImmediatelyForScans &&
           a.startWithWindows == b.startWithWindows && a.closeBehavior == b.closeBehavior &&
           a.sessionLogsToKeep == b.sessionLogsToKeep && a.showTooltips == b.showTooltips &&
           a.hideHelpButtons == b.hideHelpButtons && a.tooltipDelaySeconds == b.tooltipDelaySeconds &&
           a.logLevel == b.logLevel && a.appMode == b.appMode &&
           a.lastBirthdayPromptYear == b.lastBirthdayPromptYear && a.languageCode == b.languageCode &&
           a.showQuickGuidePromptAtStartup == b.showQuickGuidePromptAtStartup &&
           a.checkUpdatesOnStartup == b.checkUpdatesOnStartup && a.telemetryEnabled == b.telemetryEnabled &&
           a.telemetryInstallId == b.telemetryInstallId &&
           a.telemetryLastSentUtcDay == b.telemetryLastSentUtcDay &&
           a.ignoreUpdateUpToVersion == b.ignoreUpdateUpToVersion && a.historyDays == b.historyDays;
}

// Order, case and spacing all count: the extension text is compared as written, not as a parsed
// list.
bool SameCategories(const std::vector<ExtensionCategory>& a, const std::vector<ExtensionCategory>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].extensions != b[i].extensions)
            return false;
    }
    return true;
}

// The built-in defaults as a portable-mode load leaves them.
AppSettings PortableDefaults() {
    AppSettings s;
    // The built-in default is on, as the "startWithWindows=1" in kDefaultSettingsLines shows; a
    // portable load turns it off.
    s.startWithWindows = false;
    return s;
}

// Every field away from its default, so a field that is not written or not read shows up.
AppSettings UnusualSettings() {
    AppSettings s;
    // The values must also be ones that loading accepts, or the round trip would fail for another
    // reason. Zero retry attempts is kept, for example, while -1 would come back as 5, and a
    // closeBehavior of 3 would come back as 0.
    s.actionDelaySeconds = 42;
    s.actionRetryAttempts = 0;
    s.actionRetryDelaySeconds = 7;
    s.monitorFilesystemRealtime = false;
    s.runAllActiveRulesAtStartup = false;
    s.applyActionsImmediatelyForScans = false;
    s.startWithWindows = false;  // portable mode forces it off anyway
    s.closeBehavior = 2;
    s.sessionLogsToKeep = 0;
    s.showTooltips = false;
    s.hideHelpButtons = true;
    s.tooltipDelaySeconds = 9;
    s.logLevel = 2;
    s.appMode = 1;
    s.lastBirthdayPromptYear = 2025;
    s.languageCode = L"de";
    s.showQuickGuidePromptAtStartup = false;
    s.checkUpdatesOnStartup = false;
    s.telemetryEnabled = 1;
    s.telemetryInstallId = L"3f2a9c1e-0000-4000-8000-123456789abc";
    s.telemetryLastSentUtcDay = L"2024-01-05";
    s.ignoreUpdateUpToVersion = L"2.5.1";
    s.historyDays = 0;
    return s;
}

}  // namespace

TEST(SettingsFile, DefaultsAreWrittenInFileOrderWithCrLf) {
    AppStateFixture app;
    // Saving writes the live value as it is, so startWithWindows appears as 1 even in portable
    // mode; it is loading that forces it off.
    ASSERT_TRUE(SaveSettings());
    std::string expected = std::string(kDefaultSettingsLines) + BuiltInCategoryLines();
    EXPECT_EQ(test::ReadBytes(app.DataPath(L"settings.ini")), expected);
}

TEST(SettingsFile, EveryFieldAndTheCategoriesSurviveASaveAndLoad) {
    AppStateFixture app;
    AppSettings unusual = UnusualSettings();
    // The space, dot and capitals in ", .PNG" must come back unchanged, since the text is stored
    // as the user typed it.
    std::vector<ExtensionCategory> categories = {{L"photos", L"jpg, .PNG"}, {L"raw", L"cr2,nef"}};
    SetLive([&](AppSettings& s) { s = unusual; });
    SetWorkingCategories(categories);
    ASSERT_TRUE(SaveSettings());

    // Needed because a load keeps the live value of any key the file lacks. Without the reset, a
    // key that was never written would still compare equal.
    test::ResetAppSettings();
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(SameSettings(Live(), unusual));
    EXPECT_TRUE(SameCategories(GetWorkingCategories(), categories));
}

TEST(SettingsFile, CharactersAboveLatin1SurviveAndTheFileStaysOneBytePerCharacter) {
    AppStateFixture app;
    SetLive([](AppSettings& s) {
        // One character from each side of the limit: U+0416 is above 0xFF and is written as an
        // escape, U+00E9 is below it and stays the single byte E9.
        s.ignoreUpdateUpToVersion = L"v\u0416\u00e9";
        s.languageCode = L"\u4e2d";
    });
    std::vector<ExtensionCategory> categories = {
        {L"\u0424\u043e\u0442\u043e caf\u00e9", L"jpg,\u0444\u043e\u0442"}};
    SetWorkingCategories(categories);
    ASSERT_TRUE(SaveSettings());

    std::string bytes = test::ReadBytes(app.DataPath(L"settings.ini"));
    EXPECT_NE(bytes.find("ignoreUpdateUpToVersion=v\\u0416\xe9\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("languageCode=\\u4e2d\r\n"), std::string::npos);
    // A question mark is what a lossy conversion would leave in place of a character.
    EXPECT_EQ(bytes.find('?'), std::string::npos);

    test::ResetAppSettings();
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(Live().ignoreUpdateUpToVersion, L"v\u0416\u00e9");
    EXPECT_EQ(Live().languageCode, L"\u4e2d");
    EXPECT_TRUE(SameCategories(GetWorkingCategories(), categories));
}

TEST(SettingsFile, Latin1BytesReadAsTheirOwnCharacters) {
    AppStateFixture app;
    // The literal is split after the FC byte because a hex escape takes in all hex digits that
    // follow, and the "c" of "cher" is one.
    test::WriteBytes(app.DataPath(L"settings.ini"),
                     "[Settings]\r\nignoreUpdateUpToVersion=caf\xe9\r\n[ExtensionCategories]\r\nd\xfc"
                     "cher=pdf\r\n");
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(Live().ignoreUpdateUpToVersion, L"caf\u00e9");
    ASSERT_EQ(GetWorkingCategories().size(), 1u);
    EXPECT_EQ(GetWorkingCategories()[0].name, L"d\u00fccher");
}

// One line in a "[Settings]" file and what the loaded record must then hold.
struct LoadCase {
    // SectionsAndLinesAreReadTolerantly puts the content of a whole file here instead of one line.
    const char* line;
    std::function<bool(const AppSettings&)> holds;
};

TEST(SettingsFile, ValuesAreClampedAndParsedOnLoad) {
    // An out-of-range number falls back to the default and not to the nearest limit: logLevel=7
    // gives 1, not 2, and actionDelaySeconds=0 gives 10. Numbers too large for an int are first
    // cut to INT_MAX or INT_MIN and then checked, so 99999999999 is kept as INT_MAX, while the
    // huge negative year becomes 0. Switches are on for any nonzero number: -3 and " 12abc" count
    // as on, "yes" reads as 0 and is off. Keys are case-sensitive.
    const LoadCase cases[] = {
        {"logLevel=7", [](const AppSettings& s) { return s.logLevel == 1; }},
        {"logLevel=-1", [](const AppSettings& s) { return s.logLevel == 1; }},
        {"logLevel=2", [](const AppSettings& s) { return s.logLevel == 2; }},
        {"logLevel=0", [](const AppSettings& s) { return s.logLevel == 0; }},
        {"appMode=-1", [](const AppSettings& s) { return s.appMode == 0; }},
        {"appMode=3", [](const AppSettings& s) { return s.appMode == 0; }},
        {"appMode=2", [](const AppSettings& s) { return s.appMode == 2; }},
        {"closeBehavior=3", [](const AppSettings& s) { return s.closeBehavior == 0; }},
        {"closeBehavior=1", [](const AppSettings& s) { return s.closeBehavior == 1; }},
        {"actionRetryAttempts=0", [](const AppSettings& s) { return s.actionRetryAttempts == 0; }},
        {"actionRetryAttempts=-1", [](const AppSettings& s) { return s.actionRetryAttempts == 5; }},
        {"actionDelaySeconds=0", [](const AppSettings& s) { return s.actionDelaySeconds == 10; }},
        {"actionDelaySeconds=1", [](const AppSettings& s) { return s.actionDelaySeconds == 1; }},
        {"actionRetryDelaySeconds=0", [](const AppSettings& s) { return s.actionRetryDelaySeconds == 600; }},
        {"sessionLogsToKeep=0", [](const AppSettings& s) { return s.sessionLogsToKeep == 0; }},
        {"sessionLogsToKeep=-4", [](const AppSettings& s) { return s.sessionLogsToKeep == 30; }},
        {"tooltipDelaySeconds=0", [](const AppSettings& s) { return s.tooltipDelaySeconds == 1; }},
        {"lastBirthdayPromptYear=-2024", [](const AppSettings& s) { return s.lastBirthdayPromptYear == 0; }},
        {"telemetryEnabled=2", [](const AppSettings& s) { return s.telemetryEnabled == -1; }},
        {"historyDays=-1", [](const AppSettings& s) { return s.historyDays == 90; }},
        {"historyDays=0", [](const AppSettings& s) { return s.historyDays == 0; }},
        {"historyDays=4000", [](const AppSettings& s) { return s.historyDays == 4000; }},
        {"telemetryEnabled=-2", [](const AppSettings& s) { return s.telemetryEnabled == -1; }},
        {"telemetryEnabled=0", [](const AppSettings& s) { return s.telemetryEnabled == 0; }},
        {"telemetryLastSentUtcDay=2024-1-05",
         [](const AppSettings& s) { return s.telemetryLastSentUtcDay.empty(); }},
        {"telemetryLastSentUtcDay=2024-01-05",
         [](const AppSettings& s) { return s.telemetryLastSentUtcDay == L"2024-01-05"; }},
        {"telemetryLastSentUtcDay=2024/01/05",
         [](const AppSettings& s) { return s.telemetryLastSentUtcDay.empty(); }},
        {"monitorFilesystemRealtime=yes", [](const AppSettings& s) { return !s.monitorFilesystemRealtime; }},
        {"runAllActiveRulesAtStartup= 12abc",
         [](const AppSettings& s) { return s.runAllActiveRulesAtStartup; }},
        {"hideHelpButtons=-3", [](const AppSettings& s) { return s.hideHelpButtons; }},
        {"languageCode=", [](const AppSettings& s) { return s.languageCode == L"en"; }},
        {"languageCode=  fr \t", [](const AppSettings& s) { return s.languageCode == L"fr"; }},
        {"  actionDelaySeconds = 25  ", [](const AppSettings& s) { return s.actionDelaySeconds == 25; }},
        {"actionDelaySeconds=99999999999",
         [](const AppSettings& s) { return s.actionDelaySeconds == INT_MAX; }},
        {"lastBirthdayPromptYear=-99999999999",
         [](const AppSettings& s) { return s.lastBirthdayPromptYear == 0; }},
        {"ActionDelaySeconds=25", [](const AppSettings& s) { return s.actionDelaySeconds == 10; }},
        {"actionDelaySeconds", [](const AppSettings& s) { return s.actionDelaySeconds == 10; }},
        {"unknownKey=5", [](const AppSettings& s) { return SameSettings(s, PortableDefaults()); }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh state for each case, as values loaded by one case would otherwise carry over
        // into the next.
        AppStateFixture app;
        test::WriteBytes(app.DataPath(L"settings.ini"), std::string("[Settings]\r\n") + c.line + "\r\n");
        ASSERT_TRUE(LoadSettings());
        EXPECT_TRUE(c.holds(Live()));
    }
}

TEST(SettingsFile, SectionsAndLinesAreReadTolerantly) {
    // The fixture starts with a delay of 10, so an expected 10 means that the line was not taken
    // as a setting, and 33 means that it was. The last case also ends without a line break, and
    // its final line must still be read.
    const LoadCase cases[] = {
        // A key written before any section header is a setting.
        {"actionDelaySeconds=33\r\n", [](const AppSettings& s) { return s.actionDelaySeconds == 33; }},
        // A trailing blank after "]" keeps the line from being a header: the lines after it stay in the
        // section before it.
        {"[Other]\r\n[Settings] \r\nactionDelaySeconds=33\r\n",
         [](const AppSettings& s) { return s.actionDelaySeconds == 10; }},
        {"[Settings]\r\n[Other] \r\nactionDelaySeconds=33\r\n",
         [](const AppSettings& s) { return s.actionDelaySeconds == 33; }},
        // Leading blanks before a header are removed.
        {"[Other]\r\n \t[Settings]\r\nactionDelaySeconds=33\r\n",
         [](const AppSettings& s) { return s.actionDelaySeconds == 33; }},
        // Section names are case-sensitive.
        {"[settings]\r\nactionDelaySeconds=33\r\n",
         [](const AppSettings& s) { return s.actionDelaySeconds == 10; }},
        // The last of two values wins.
        {"actionDelaySeconds=33\r\nactionDelaySeconds=44\r\n",
         [](const AppSettings& s) { return s.actionDelaySeconds == 44; }},
        // LF alone ends lines too.
        {"[Settings]\nactionDelaySeconds=33\nlogLevel=2\n",
         [](const AppSettings& s) { return s.actionDelaySeconds == 33 && s.logLevel == 2; }},
        // The value is everything after the first "=".
        {"ignoreUpdateUpToVersion=a=b\r\n",
         [](const AppSettings& s) { return s.ignoreUpdateUpToVersion == L"a=b"; }},
        // Garbage lines are skipped.
        {"\x01\x02garbage\r\n=5\r\n[\r\nlogLevel=2", [](const AppSettings& s) { return s.logLevel == 2; }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.line);
        AppStateFixture app;
        test::WriteBytes(app.DataPath(L"settings.ini"), c.line);
        ASSERT_TRUE(LoadSettings());
        EXPECT_TRUE(c.holds(Live()));
    }
}

TEST(SettingsFile, KeysMissingFromTheFileKeepTheirValue) {
    AppStateFixture app;
    // Loading changes only what the file names: the two values set here stay, and logLevel alone
    // comes from the file.
    SetLive([](AppSettings& s) {
        s.actionDelaySeconds = 77;
        s.languageCode = L"de";
    });
    test::WriteBytes(app.DataPath(L"settings.ini"), "[Settings]\r\nlogLevel=2\r\n");
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(Live().actionDelaySeconds, 77);
    EXPECT_EQ(Live().languageCode, L"de");
    EXPECT_EQ(Live().logLevel, 2);
}

TEST(SettingsFile, AnEmptyFileGivesTheBuiltInDefaultsAndCategories) {
    AppStateFixture app;
    // Categories do not follow the rule for settings keys. A file without any category line brings
    // back the built-in list and does not keep the live one.
    SetWorkingCategories({{L"x", L"y"}});
    test::WriteBytes(app.DataPath(L"settings.ini"), "");
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(SameSettings(Live(), PortableDefaults()));
    EXPECT_TRUE(SameCategories(GetWorkingCategories(), BuiltInCategories()));
}

// A category section and the list it must produce. An empty list stands for the built-in one,
// because a section without a valid line has that result.
struct CategoryCase {
    const char* section;
    std::vector<ExtensionCategory> expected;  // empty: the built-in list
};

TEST(SettingsFile, CategoryLinesReplaceTheBuiltInListOnlyWhenOneIsValid) {
    // The first case has no valid line: an empty item between commas, an empty name, an extension
    // with a dot inside and a line without "=". In the second, one good line is enough to replace
    // the built-in list, and the bad one is skipped. Blanks around name and value are trimmed, but
    // blanks, dots and capitals inside the value stay. Two lines with the same name both remain.
    const CategoryCase cases[] = {
        {"[ExtensionCategories]\r\nbad=png,,jpg\r\n=png\r\nalso bad=tar.gz\r\nnoequals\r\n", {}},
        {"[ExtensionCategories]\r\nbad=png,,jpg\r\nmine= png, .JPG \r\n", {{L"mine", L"png, .JPG"}}},
        {"[ExtensionCategories]\r\na=png\r\na=jpg\r\n", {{L"a", L"png"}, {L"a", L"jpg"}}},
        {"[extensioncategories]\r\na=png\r\n", {}},
        {"[ExtensionCategories]\r\n  spaced name  =  gif  \r\n", {{L"spaced name", L"gif"}}},
    };
    for (const CategoryCase& c : cases) {
        SCOPED_TRACE(c.section);
        AppStateFixture app;
        test::WriteBytes(app.DataPath(L"settings.ini"), c.section);
        ASSERT_TRUE(LoadSettings());
        EXPECT_TRUE(
            SameCategories(GetWorkingCategories(), c.expected.empty() ? BuiltInCategories() : c.expected));
    }
}

TEST(SettingsFile, StartWithWindowsIsForcedOffOnlyInPortableMode) {
    {
        // A fixture without an argument runs in portable mode, one built with true in installed
        // mode. The same file must give a different result in each.
        AppStateFixture portable;
        test::WriteBytes(portable.DataPath(L"settings.ini"), "[Settings]\r\nstartWithWindows=1\r\n");
        ASSERT_TRUE(LoadSettings());
        EXPECT_FALSE(Live().startWithWindows);
    }
    {
        AppStateFixture installed(true);
        // Checks the premise first, so that a wrong mode or path is not mistaken for a loading
        // error.
        ASSERT_FALSE(IsPortableMode());
        ASSERT_EQ(GetSettingsFilePath(), installed.DataPath(L"settings.ini"));
        test::WriteBytes(installed.DataPath(L"settings.ini"), "[Settings]\r\nstartWithWindows=1\r\n");
        ASSERT_TRUE(LoadSettings());
        EXPECT_TRUE(Live().startWithWindows);
    }
}

TEST(SettingsFile, AMissingFileIsCopiedFromTheShippedDefaults) {
    AppStateFixture app(true);
    const std::string defaults =
        "[Settings]\r\nactionDelaySeconds=21\r\nlanguageCode=de\r\n\r\n"
        "[ExtensionCategories]\r\nshipped=png\r\n";
    test::WriteBytes(app.ProgramPath(L"defaults.ini"), defaults);
    // A single call does both steps: it creates settings.ini as an exact copy of the defaults and
    // then loads it.
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(test::ReadBytes(app.DataPath(L"settings.ini")), defaults);
    EXPECT_EQ(Live().actionDelaySeconds, 21);
    EXPECT_EQ(Live().languageCode, L"de");
    EXPECT_TRUE(SameCategories(GetWorkingCategories(), {{L"shipped", L"png"}}));
}

TEST(SettingsFile, WithoutAnyFileTheBuiltInDefaultsApplyAndNothingIsWritten) {
    AppStateFixture app(true);
    // Values that must disappear. Without any file the whole record is replaced, whereas a file
    // that merely lacks a key leaves that key alone.
    SetLive([](AppSettings& s) {
        s.actionDelaySeconds = 99;
        s.telemetryInstallId = L"old";
    });
    SetWorkingCategories({{L"x", L"y"}});
    ASSERT_TRUE(LoadSettings());
    // Compared with a plain AppSettings, since in installed mode startWithWindows keeps its
    // default of on.
    EXPECT_TRUE(SameSettings(Live(), AppSettings{}));
    EXPECT_TRUE(SameCategories(GetWorkingCategories(), BuiltInCategories()));
    EXPECT_FALSE(test::Exists(app.DataPath(L"settings.ini")));
}

TEST(SettingsFile, CopyDefaultsCopiesByteForByte) {
    AppStateFixture app(true);
    EXPECT_FALSE(CopyDefaultsToSettings());  // no defaults file
    test::MakeFolder(app.ProgramPath(L"defaults.ini"));
    EXPECT_FALSE(CopyDefaultsToSettings());  // a folder of that name is no defaults file
    test::RemoveTree(app.ProgramPath(L"defaults.ini"));

    // The explicit length is needed because of the zero byte; built from the literal alone, the
    // string would end there. The mix of LF, CR LF and high bytes would reveal a copy made in text
    // mode or through a conversion.
    std::string bytes("[Settings]\nlogLevel=2\r\n\xff\x00\x80 tail", 28);
    test::WriteBytes(app.ProgramPath(L"defaults.ini"), bytes);
    // The old content is longer than the new, so a copy that overwrote without truncating would
    // leave a visible tail.
    test::WriteBytes(app.DataPath(L"settings.ini"), "older and longer content that must go away entirely");
    ASSERT_TRUE(CopyDefaultsToSettings());
    EXPECT_EQ(test::ReadBytes(app.DataPath(L"settings.ini")), bytes);
}

// A settings file that another program holds open without sharing used to be treated like a missing
// one: the shipped defaults were copied over it and the user's settings were gone.
TEST(SettingsFile, AnUnreadableSettingsFileIsNotReplacedByTheDefaults) {
    AppStateFixture app(true);
    const std::string mine = "[Settings]\r\nactionDelaySeconds=55\r\n";
    test::WriteBytes(app.DataPath(L"settings.ini"), mine);
    test::WriteBytes(app.ProgramPath(L"defaults.ini"), "[Settings]\r\nactionDelaySeconds=21\r\n");
    // A share mode of 0 makes every other attempt to open the file fail until this handle is
    // closed.
    HANDLE lock = CreateFileW(app.DataPath(L"settings.ini").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // Loading still reports success. The delay of 10 shows that the built-in value applies:
    // neither the user's 55 nor the shipped 21 was taken.
    EXPECT_TRUE(LoadSettings());
    EXPECT_EQ(Live().actionDelaySeconds, 10);
    // Closed before the file is read back, since the lock would keep the test out as well.
    CloseHandle(lock);
    EXPECT_EQ(test::ReadBytes(app.DataPath(L"settings.ini")), mine);
}

TEST(SettingsFile, AFailedSaveLeavesThePreviousFileIntact) {
    AppStateFixture app;
    const std::string previous = "[Settings]\r\nactionDelaySeconds=55\r\n";
    test::WriteBytes(app.DataPath(L"settings.ini"), previous);
    // Held open without delete sharing, the file cannot be replaced.
    HANDLE lock = CreateFileW(app.DataPath(L"settings.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    SetLive([](AppSettings& s) { s.actionDelaySeconds = 66; });
    EXPECT_FALSE(SaveSettings());
    CloseHandle(lock);
    EXPECT_EQ(test::ReadBytes(app.DataPath(L"settings.ini")), previous);

    // Nothing is left beside it either.
    WIN32_FIND_DATAW data;
    // The wildcard also finds a temporary file named after settings.ini, so a count of 1 means
    // that only the settings file itself is there.
    HANDLE find = FindFirstFileW(app.DataPath(L"settings.ini*").c_str(), &data);
    // The loop below uses the data before asking for the next entry, so the first search has to
    // have succeeded.
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int count = 0;
    do {
        ++count;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    EXPECT_EQ(count, 1);
}

TEST(SettingsFile, ConcurrentSavesNeverMixAndTheLastValuesWin) {
    AppStateFixture app;
    // Were it left at its default of on, the portable load at the end would turn it off and the
    // comparison with the written record would fail.
    SetLive([](AppSettings& s) { s.startWithWindows = false; });  // what a portable load gives
    std::thread telemetry([] {
        for (int i = 0; i < 40; ++i) {
            {
                // The inner block releases the lock before SaveSettings, so saves from the two
                // threads can overlap, which is the situation under test.
                std::lock_guard<std::mutex> lock(SettingsLock());
                // 10 + i % 10 runs from 10 to 19, so the day has two digits each time and passes
                // the check for day stamps on load.
                GlobalSettings().telemetryLastSentUtcDay = L"2024-01-" + std::to_wstring(10 + i % 10);
            }
            SaveSettings();
        }
    });
    for (int i = 0; i < 40; ++i) {
        SetLive([&](AppSettings& s) { s.actionDelaySeconds = 100 + i; });
        SaveSettings();
    }
    telemetry.join();
    // The one save whose result matters. It runs after the join, so it writes the final values of
    // both threads: a delay of 139 and a day ending in 19.
    ASSERT_TRUE(SaveSettings());
    AppSettings written = Live();

    test::ResetAppSettings();
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(SameSettings(Live(), written));
    std::string bytes = test::ReadBytes(app.DataPath(L"settings.ini"));
    // The header must stand at the very start and nowhere else; two saves mixed into one file
    // could leave a second one or displace the first.
    EXPECT_EQ(bytes.rfind("[Settings]\r\n", 0), 0u);
    EXPECT_EQ(bytes.find("[Settings]", 1), std::string::npos);
}

TEST(SettingsReset, DefaultsFileIsUsedAndTelemetryIsKept) {
    AppStateFixture app;
    AppSettings unusual = UnusualSettings();
    SetLive([&](AppSettings& s) { s = unusual; });
    SetWorkingCategories({{L"mine", L"png"}});
    // The shipped file carries telemetry values on purpose. The delay of 21 must be taken over,
    // but the user's own telemetry choice, install id and last sent day must win over the file.
    test::WriteBytes(
        app.ProgramPath(L"defaults.ini"),
        "[Settings]\r\nactionDelaySeconds=21\r\ntelemetryEnabled=0\r\ntelemetryInstallId=shipped\r\n");
    ASSERT_TRUE(ResetSettingsToDefaults());

    AppSettings now = Live();
    EXPECT_EQ(now.actionDelaySeconds, 21);
    EXPECT_EQ(now.telemetryEnabled, unusual.telemetryEnabled);
    EXPECT_EQ(now.telemetryInstallId, unusual.telemetryInstallId);
    EXPECT_EQ(now.telemetryLastSentUtcDay, unusual.telemetryLastSentUtcDay);
    // The defaults file has no category section: the built-in list comes back.
    EXPECT_TRUE(SameCategories(GetWorkingCategories(), BuiltInCategories()));

    // What was saved is what is live.
    test::ResetAppSettings();
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(SameSettings(Live(), now));
}

// A defaults file that leaves out a key used to leave that key at the user's value, so the reset did
// not reset it.
TEST(SettingsReset, KeysMissingFromTheDefaultsFileGoBackToTheBuiltInDefaults) {
    AppStateFixture app;
    // Sets logLevel, appMode, languageCode and sessionLogsToKeep to values other than their
    // defaults, so the checks below fail if the reset simply laid the file over the live record as
    // a load does.
    SetLive([](AppSettings& s) { s = UnusualSettings(); });
    test::WriteBytes(app.ProgramPath(L"defaults.ini"), "[Settings]\r\nactionDelaySeconds=21\r\n");
    ASSERT_TRUE(ResetSettingsToDefaults());
    AppSettings now = Live();
    EXPECT_EQ(now.actionDelaySeconds, 21);
    EXPECT_EQ(now.logLevel, 1);
    EXPECT_EQ(now.appMode, 0);
    EXPECT_EQ(now.languageCode, L"en");
    EXPECT_EQ(now.sessionLogsToKeep, 30);
}

TEST(SettingsReset, WithoutDefaultsFileTheBuiltInDefaultsAndCategoriesReturn) {
    AppStateFixture app;
    AppSettings unusual = UnusualSettings();
    SetLive([&](AppSettings& s) { s = unusual; });
    SetWorkingCategories({{L"mine", L"png"}});
    ASSERT_TRUE(ResetSettingsToDefaults());

    // A reset in portable mode turns startWithWindows off just as a load does. Only the three
    // telemetry fields are carried over from the old record.
    AppSettings expected = PortableDefaults();
    expected.telemetryEnabled = unusual.telemetryEnabled;
    expected.telemetryInstallId = unusual.telemetryInstallId;
    expected.telemetryLastSentUtcDay = unusual.telemetryLastSentUtcDay;
    EXPECT_TRUE(SameSettings(Live(), expected));
    EXPECT_TRUE(SameCategories(GetWorkingCategories(), BuiltInCategories()));
    // Checks the saved file as well as memory. The id is plain ASCII, so copying it character by
    // character gives the bytes that were written.
    EXPECT_NE(test::ReadBytes(app.DataPath(L"settings.ini"))
                  .find("telemetryInstallId=" +
                        std::string(unusual.telemetryInstallId.begin(), unusual.telemetryInstallId.end())),
              std::string::npos);
}

TEST(SettingsReset, AFailedSaveIsReported) {
    AppStateFixture app;
    test::WriteBytes(app.DataPath(L"settings.ini"), "[Settings]\r\n");
    // The handle allows reading but not replacing the file, so the save inside the reset fails,
    // and the reset must pass that on as false.
    HANDLE lock = CreateFileW(app.DataPath(L"settings.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ResetSettingsToDefaults());
    CloseHandle(lock);
}

struct IntegerCase {
    const wchar_t* text;
    std::int32_t value;
};

TEST(SettingsParsing, IntegersReadLikeTheCLibrary) {
    // Leading white space is skipped, including vertical tab and form feed, then at most one sign
    // may come directly before the digits. Reading stops at the first other character, so "1.9"
    // gives 1 and "- 5" gives 0. No digits also means 0, so the caller cannot tell a bad text from
    // a real zero. Values past either end stay at the limit: 2147483648 becomes INT_MAX and does
    // not wrap to a negative number.
    const IntegerCase cases[] = {
        {L"", 0},
        {L"abc", 0},
        {L"yes", 0},
        {L"12abc", 12},
        {L" 12abc", 12},
        {L"\v\f 7", 7},
        {L"-5", -5},
        {L"+7", 7},
        {L"- 5", 0},
        {L"--5", 0},
        {L"2147483647", INT_MAX},
        {L"2147483648", INT_MAX},
        {L"99999999999999999999999", INT_MAX},
        {L"-2147483648", INT_MIN},
        {L"-2147483649", INT_MIN},
        {L"-99999999999999999999999", INT_MIN},
        {L"007", 7},
        {L"1.9", 1},
        {L"\u0661", 0},  // Arabic-Indic digit one: not a decimal digit for strtol
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "text '" << c.text << "'");
        EXPECT_EQ(ParseSettingsInteger(c.text), c.value);
    }
}

TEST(SettingsParsing, DayStampsNeedTheExactForm) {
    // Only the form is checked: ten characters with four, two and two digits joined by hyphens.
    // The calendar is not consulted, so all zeros pass, while one missing digit or a trailing
    // blank fails.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"2024-01-05", true},   {L"0000-00-00", true},   {L"2024-1-05", false},  {L"2024-01-5", false},
        {L"2024-01-050", false}, {L"2024/01/05", false},  {L"20240105xx", false}, {L"", false},
        {L"2024-0a-05", false},  {L"2024-01-05 ", false},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(testing::Message() << "stamp '" << text << "'");
        EXPECT_EQ(IsUtcDayStamp(text), valid);
    }
}

TEST(SettingsParsing, CloseBehaviorTexts) {
    EXPECT_EQ(CloseBehaviorText(0), L"ask");
    EXPECT_EQ(CloseBehaviorText(1), L"minimize to tray");
    EXPECT_EQ(CloseBehaviorText(2), L"exit");
    // An unknown number gets the same text as 0, in line with loading, which turns an invalid
    // closeBehavior into 0.
    EXPECT_EQ(CloseBehaviorText(9), L"ask");
}

TEST(SettingsLocking, LockedReadersSeeTheLiveValues) {
    AppStateFixture app;
    // Both values differ from the defaults of 0 and 1, so a reader that returned a default would
    // be noticed. The readers are called after SetLive has released the lock.
    SetLive([](AppSettings& s) {
        s.appMode = 2;
        s.logLevel = 0;
    });
    EXPECT_EQ(ReadAppMode(), 2);
    EXPECT_EQ(ReadLogLevel(), 0);
}

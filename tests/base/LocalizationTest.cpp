/*
 * Checks how language files are read, listed and selected, and how a text is looked up once a
 * language is active. A file is parsed into a name and a table; a scan of the languages folder
 * builds the list of codes; loading a listed code parses its file again and makes its table the
 * active one, with the built-in English texts behind it. List and active language are
 * process-wide, so tests scan before they load and the fixtures return to English afterwards.
 * Further tests cover the stored language setting, readers on other threads, and the German file
 * beside the exe, which is compared with the built-in texts key by key.
 */
#include "base/Localization.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "base/BuiltInTexts.h"
#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "support/AppStateFixture.h"
#include "support/TestFiles.h"

namespace {

// Converts in two calls, one to learn the byte count and one to fill the string. The explicit
// length keeps a terminator out of the result.
std::string Utf8(const std::wstring& text) {
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return std::string();
    int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string bytes((size_t)needed, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), bytes.data(), needed, nullptr, nullptr);
    return bytes;
}

const std::string kBom = "\xEF\xBB\xBF";

// Takes the expected English from the built-in table, so rewording a built-in text does not break
// these tests. An unknown key gives an empty string, unlike Translate, which gives back the key.
std::wstring English(const std::wstring& key) {
    for (const BuiltInText& entry : GetBuiltInTexts())
        if (key == entry.key)
            return entry.text;
    return std::wstring();
}

// Matches part of a line, so whatever else the log puts around the message does not matter.
bool LogHas(const std::wstring& fragment) {
    for (const std::wstring& line : GetSessionLogLines())
        if (line.find(fragment) != std::wstring::npos)
            return true;
    return false;
}

// The returned pointer refers into the given list, so it is valid just as long as that list lives
// and stays unchanged; null means the code is not listed. The comparison is exact, so pass the
// code in lower case.
const LanguageInfo* FindLanguage(const std::vector<LanguageInfo>& list, const std::wstring& code) {
    for (const LanguageInfo& info : list)
        if (info.code == code)
            return &info;
    return nullptr;
}

// Each test gets its own program folder (portable, so settings and logs stay inside it too), detailed
// logging, and leaves English active with an empty language list behind.
class LocalizationTest : public ::testing::Test {
  protected:
    // The log lines that several tests look for depend on this level.
    void SetUp() override { test::SetLogLevelForTest(2); }
    // Runs before the member app is destroyed, so the program folder can still be used for the
    // scan that empties the list.
    void TearDown() override {
        LoadLanguage(L"en");
        ScanLanguageFolder(app.ProgramPath(L"no-languages\\"));
    }

    std::wstring LanguagesFolder() const { return app.ProgramPath(L"languages\\"); }
    // Uses EXPECT instead of ASSERT because a fatal gtest assertion can stand only in a function
    // returning void; a failed write is reported and the test goes on.
    std::wstring WriteLanguage(const std::wstring& name, const std::string& bytes) const {
        std::wstring path = LanguagesFolder() + name;
        EXPECT_TRUE(test::WriteBytes(path, bytes));
        return path;
    }
    // Writes beside the languages folder, not into it, so a scan does not pick the file up.
    std::wstring WriteFile(const std::wstring& name, const std::string& bytes) const {
        std::wstring path = app.ProgramPath(name);
        EXPECT_TRUE(test::WriteBytes(path, bytes));
        return path;
    }

    test::AppStateFixture app;
};

// --- reading one file ----------------------------------------------------------------------------

TEST_F(LocalizationTest, ParsesLinesAsTheFormatDescribes) {
    struct Case {
        const char* what;
        std::string content;
        std::map<std::wstring, std::wstring> entries;
        std::wstring name;
    };
    // Blanks are removed around the key and before the value but not after it: "key = value" gives
    // key and value, while "pad=value " keeps its last blank. A backslash followed by n in the
    // file is two characters that become one line feed; other backslash pairs, such as the one
    // before t in the path case, stay as they are.
    const std::vector<Case> cases = {
        {"blank after = and before = dropped", "key = value", {{L"key", L"value"}}, L""},
        {"tabs around = dropped", "key\t=\t value", {{L"key", L"value"}}, L""},
        {"indented comment", "  # comment=1", {}, L""},
        {"semicolon comment", "; comment=1", {}, L""},
        {"hash inside a key is no comment", "a#b=1", {{L"a#b", L"1"}}, L""},
        {"indented entry", "\t  indented=yes", {{L"indented", L"yes"}}, L""},
        {"line without = skipped", "no equals sign here\nok=1", {{L"ok", L"1"}}, L""},
        {"empty key skipped", "=orphan", {}, L""},
        {"only the first = splits", "eq=a=b", {{L"eq", L"a=b"}}, L""},
        {"backslash n is a line break",
         "multi=Line one\\nLine two",
         {{L"multi", L"Line one\nLine two"}},
         L""},
        {"other backslashes stay", "path=C:\\Ziel\\Ordner\\t", {{L"path", L"C:\\Ziel\\Ordner\\t"}}, L""},
        {"later duplicate wins", "dup=first\ndup=second", {{L"dup", L"second"}}, L""},
        {"trailing blanks of a value stay", "trail=value  ", {{L"trail", L"value  "}}, L""},
        {"CR LF line ends leave no CR",
         "crlf=value\r\nnext=2\r\n",
         {{L"crlf", L"value"}, {L"next", L"2"}},
         L""},
        {"CR dropped, blank before it kept", "pad=value \r\n", {{L"pad", L"value "}}, L""},
        {"keys are case-sensitive", "Key=1\nkey=2", {{L"Key", L"1"}, {L"key", L"2"}}, L""},
        {"empty value is an entry", "empty=", {{L"empty", L""}}, L""},
        {"blank lines skipped", "\n\n   \n\t\nx=1\n", {{L"x", L"1"}}, L""},
        {"byte-order mark dropped", kBom + "first=1", {{L"first", L"1"}}, L""},
        {"U+FEFF at a line start dropped",
         "x=1\n" + kBom + "second=2",
         {{L"x", L"1"}, {L"second", L"2"}},
         L""},
        {"LANG_NAME is the name, not an entry", "LANG_NAME=Deutsch\nk=v", {{L"k", L"v"}}, L"Deutsch"},
        {"empty LANG_NAME sets no name", "LANG_NAME=\nk=v", {{L"k", L"v"}}, L""},
        {"lower-case lang_name is an entry", "lang_name=x", {{L"lang_name", L"x"}}, L""},
        {"UTF-8 decoded",
         Utf8(L"umlaut=\u00C4nderung \u2192 \u041F"),
         {{L"umlaut", L"\u00C4nderung \u2192 \u041F"}},
         L""},
    };
    for (const Case& c : cases) {
        std::wstring path = WriteFile(L"case.lgz", c.content);
        // Both outputs start with old content, so a parse that merely added to them would fail the
        // comparisons: success has to replace the table and also reset the name when the file has
        // none.
        std::wstring name = L"stale";
        LanguageTable table = {{L"stale", L"stale"}};
        ASSERT_TRUE(ParseLanguageFile(path, &name, &table)) << c.what;
        EXPECT_EQ(table, (LanguageTable(c.entries.begin(), c.entries.end()))) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
    }
}

TEST_F(LocalizationTest, InvalidUtf8BecomesReplacementCharacters) {
    std::wstring path = WriteFile(L"bad.lgz", "bad=\xFF\xFEok\ngood=1");
    LanguageTable table;
    ASSERT_TRUE(ParseLanguageFile(path, nullptr, &table));
    ASSERT_EQ(table.count(L"bad"), 1u);
    std::wstring value = table[L"bad"];
    // Checks just the two ends of the value, because how many replacement characters the bad bytes
    // turn into is left open. The next line of the file must still be read normally.
    EXPECT_EQ(value.front(), L'\xFFFD');
    EXPECT_EQ(value.substr(value.size() - 2), L"ok");
    EXPECT_EQ(table[L"good"], L"1");
}

TEST_F(LocalizationTest, MissingFileFailsAndLeavesTheCallersDataAlone) {
    std::wstring name = L"kept";
    LanguageTable table = {{L"kept", L"kept"}};
    // The opposite of a successful parse: on failure neither output is cleared, so a caller keeps
    // what it had.
    EXPECT_FALSE(ParseLanguageFile(app.ProgramPath(L"nowhere.lgz"), &name, &table));
    EXPECT_EQ(name, L"kept");
    EXPECT_EQ(table.size(), 1u);
}

TEST_F(LocalizationTest, EmptyFileReadsAsNothingWhileBomAloneCannotBeDecoded) {
    std::wstring name = L"stale";
    LanguageTable table = {{L"stale", L"stale"}};
    // An empty file counts as read and clears the old content, whereas the three bytes of a lone
    // mark make the parse fail. A caller therefore cannot treat the two alike.
    EXPECT_TRUE(ParseLanguageFile(WriteFile(L"empty.lgz", ""), &name, &table));
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(table.empty());

    EXPECT_FALSE(ParseLanguageFile(WriteFile(L"bom.lgz", kBom), &name, &table));
}

TEST_F(LocalizationTest, NameAndTableAreOptional) {
    std::wstring path = WriteFile(L"both.lgz", "LANG_NAME=Deutsch\nk=v");
    // With both outputs null the call still reports whether the file can be read.
    EXPECT_TRUE(ParseLanguageFile(path, nullptr, nullptr));
    std::wstring name;
    EXPECT_TRUE(ParseLanguageFile(path, &name, nullptr));
    EXPECT_EQ(name, L"Deutsch");
    LanguageTable table;
    EXPECT_TRUE(ParseLanguageFile(path, nullptr, &table));
    // One entry, as LANG_NAME goes to the name even when the caller did not ask for it.
    EXPECT_EQ(table.size(), 1u);
}

TEST_F(LocalizationTest, FileOpenWithoutSharingCannotBeRead) {
    std::wstring path = WriteFile(L"locked.lgz", "k=v");
    // Share mode 0 makes other attempts to open the file fail until this handle is closed. The
    // second parse then succeeds, which shows that the lock was the cause and not the content.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LanguageTable table;
    EXPECT_FALSE(ParseLanguageFile(path, nullptr, &table));
    CloseHandle(h);
    EXPECT_TRUE(ParseLanguageFile(path, nullptr, &table));
}

TEST_F(LocalizationTest, VeryLongValueIsReadWhole) {
    // That is 1048576 characters. The short entry behind it shows that parsing goes on at the
    // right place after a line of this length.
    std::string value(1 << 20, 'x');
    std::wstring path = WriteFile(L"long.lgz", "long=" + value + "\nafter=1");
    LanguageTable table;
    ASSERT_TRUE(ParseLanguageFile(path, nullptr, &table));
    EXPECT_EQ(table[L"long"].size(), value.size());
    EXPECT_EQ(table[L"after"], L"1");
}

// The decoder takes an int length, so a file of 2 GiB or more cannot be decoded; it must be refused
// up front instead of being read into memory or decoded with a wrapped length.
TEST_F(LocalizationTest, FileTooLargeToDecodeIsRefused) {
    std::wstring path = WriteLanguage(L"huge.lgz", "LANG_NAME=Huge\n");
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    // The result is ignored, since a file system without sparse files just uses more space; the
    // test depends on the size alone.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored,
                    nullptr);  // Windows: keep it cheap
    LARGE_INTEGER size;
    // 2147483664 bytes, 17 more than the largest int. Cast to a 32-bit int it would turn into
    // -2147483632.
    size.QuadPart = (1LL << 31) + 16;
    ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
    // Extends the file to the position set above without writing the bytes in between.
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);

    std::wstring name = L"kept";
    EXPECT_FALSE(ParseLanguageFile(path, &name, nullptr));
    EXPECT_EQ(name, L"kept");
    // The scan reads names through the same files, so the refused one must also stay out of the
    // list, although it starts with a valid LANG_NAME line.
    ScanLanguageFiles();
    EXPECT_TRUE(GetAvailableLanguages().empty());
    DeleteFileW(path.c_str());
}

// --- the list of languages -----------------------------------------------------------------------

TEST_F(LocalizationTest, ScanListsLanguageFilesByLowerCaseCode) {
    WriteLanguage(L"DE.lgz", Utf8(L"LANG_NAME=Deutsch\nk=v"));
    WriteLanguage(L"fr.lgz", "k=v");                                 // no LANG_NAME: shown by its code
    WriteLanguage(L"pt.br.lgz", "LANG_NAME=Portugu\xC3\xAAs\nk=v");  // code up to the last dot
    WriteLanguage(L"en.lgz", "LANG_NAME=Not English\nk=v");          // English is always built in
    WriteLanguage(L"broken.lgz", kBom);                              // cannot be decoded: left out
    WriteLanguage(L"notes.txt", "LANG_NAME=Text\nk=v");
    // A Windows search for *.lgz can return this file as well, because its short 8.3 name ends in
    // LGZ. The extension has to be compared again, or the file could turn up as a language.
    WriteLanguage(L"de.lgzold", "LANG_NAME=Old\nk=v");
    // A folder with a matching name must be passed over as well. Of the eight entries made here,
    // three are listed.
    ASSERT_TRUE(test::MakeFolder(LanguagesFolder() + L"folder.lgz"));

    ScanLanguageFiles();
    std::vector<LanguageInfo> list = GetAvailableLanguages();
    // Collected in a set because the order of the list is not part of the check. A set would hide
    // a duplicate, but the count=3 in the log line below would not.
    std::set<std::wstring> codes;
    for (const LanguageInfo& info : list)
        codes.insert(info.code);
    EXPECT_EQ(codes, (std::set<std::wstring>{L"de", L"fr", L"pt.br"}));

    ASSERT_NE(FindLanguage(list, L"de"), nullptr);
    EXPECT_EQ(FindLanguage(list, L"de")->displayName, L"Deutsch");
    // The file was written as DE.lgz while its code is de, so the paths are compared without
    // regard to case.
    EXPECT_EQ(LowerAscii(FindLanguage(list, L"de")->filePath), LowerAscii(LanguagesFolder() + L"de.lgz"));
    EXPECT_EQ(FindLanguage(list, L"fr")->displayName, L"fr");
    EXPECT_EQ(FindLanguage(list, L"pt.br")->displayName, L"Portugu\u00EAs");
    EXPECT_TRUE(LogHas(L"Localization metadata loaded: count=3 directory='" + LanguagesFolder() + L"'"));
}

TEST_F(LocalizationTest, MissingLanguagesFolderIsCreatedAndOffersOnlyEnglish) {
    // Makes sure that the folder found after the scan was made by the scan and not by the fixture.
    ASSERT_FALSE(test::Exists(LanguagesFolder()));
    ScanLanguageFiles();
    EXPECT_TRUE(test::Exists(LanguagesFolder()));
    EXPECT_TRUE(GetAvailableLanguages().empty());
    // Nothing matched the pattern, so there is nothing to report.
    EXPECT_FALSE(LogHas(L"Localization metadata loaded"));
}

TEST_F(LocalizationTest, RescanReplacesTheList) {
    WriteLanguage(L"de.lgz", "k=v");
    ScanLanguageFiles();
    EXPECT_EQ(GetAvailableLanguages().size(), 1u);
    // The second scan must start from an empty list; merging into the old one would keep offering
    // a file that is gone.
    DeleteFileW((LanguagesFolder() + L"de.lgz").c_str());
    ScanLanguageFiles();
    EXPECT_TRUE(GetAvailableLanguages().empty());
}

// --- switching language --------------------------------------------------------------------------

TEST_F(LocalizationTest, LoadedLanguageAnswersAndEnglishFillsTheGaps) {
    WriteLanguage(L"de.lgz", Utf8(L"LANG_NAME=Deutsch\n"
                                  L"tab.rules=Regeln\n"
                                  L"tab.settings=\n"  // empty: English shows
                                  L"custom.only=Nur hier\n"
                                  L"app.mode.confirm.message=Zeile eins\\nZeile zwei\n"));
    ScanLanguageFiles();
    // The code is given in upper case on purpose: it has to find the listed de and be reported in
    // lower case.
    LoadLanguage(L"DE");

    EXPECT_EQ(GetActiveLanguageCode(), L"de");
    // The lookups below follow one order: a non-empty text of the active language, then the
    // built-in English, then the key itself.
    EXPECT_EQ(Translate(L"tab.rules"), L"Regeln");
    EXPECT_EQ(Translate(L"tab.settings"), English(L"tab.settings"));
    EXPECT_EQ(Translate(L"tab.log"), English(L"tab.log"));  // not in the file
    EXPECT_EQ(Translate(L"custom.only"), L"Nur hier");
    EXPECT_EQ(Translate(L"app.mode.confirm.message"), L"Zeile eins\nZeile zwei");
    EXPECT_EQ(Translate(L"no.such.key"), L"no.such.key");
    EXPECT_EQ(Translate(L""), L"");
    // Four entries: the empty tab.settings is counted although English shows for it, and LANG_NAME
    // is not.
    EXPECT_TRUE(LogHas(L"Localization active language loaded: code='de' entries=4 file='" +
                       LanguagesFolder() + L"de.lgz'"));

    LoadLanguage(L"en");
    EXPECT_EQ(GetActiveLanguageCode(), L"en");
    EXPECT_EQ(Translate(L"tab.rules"), English(L"tab.rules"));
    // This key exists only in the German file, so getting the key back shows that the German table
    // is no longer consulted.
    EXPECT_EQ(Translate(L"custom.only"), L"custom.only");
    EXPECT_TRUE(LogHas(L"Localization active language set to default (en)."));
}

TEST_F(LocalizationTest, SwitchingBackAndForthAtRunTime) {
    WriteLanguage(L"de.lgz", "tab.rules=Regeln");
    WriteLanguage(L"fr.lgz", "tab.rules=R\xC3\xA8gles");
    ScanLanguageFiles();
    // The steps build on each other. The empty code follows English, but xx follows German, so an
    // unknown code must actively return to English rather than leave the previous language in
    // place.
    const struct {
        const wchar_t* code;
        std::wstring text;
    } steps[] = {{L"de", L"Regeln"},           {L"fr", L"R\u00E8gles"}, {L"en", English(L"tab.rules")},
                 {L"", English(L"tab.rules")}, {L"de", L"Regeln"},      {L"xx", English(L"tab.rules")}};
    for (const auto& step : steps) {
        LoadLanguage(step.code);
        EXPECT_EQ(Translate(L"tab.rules"), step.text) << std::wstring(step.code).c_str();
    }
}

TEST_F(LocalizationTest, UnlistedCodeFallsBackToEnglish) {
    WriteLanguage(L"de.lgz", "tab.rules=Regeln");
    ScanLanguageFiles();
    // German is made active first; otherwise English afterwards would prove nothing about the
    // fallback.
    LoadLanguage(L"de");
    LoadLanguage(L"xx");
    EXPECT_EQ(GetActiveLanguageCode(), L"en");
    EXPECT_EQ(Translate(L"tab.rules"), English(L"tab.rules"));
    EXPECT_TRUE(LogHas(L"Localization fallback to default (en). Requested language unavailable: 'xx'"));
}

TEST_F(LocalizationTest, NameOnlyFileIsListedButCannotBeSelected) {
    std::wstring path = WriteLanguage(L"de.lgz", "LANG_NAME=Deutsch\n");
    ScanLanguageFiles();
    // Listing needs just a readable file, while loading also needs at least one entry. A file with
    // nothing but a name therefore appears in the list and fails when chosen.
    ASSERT_NE(FindLanguage(GetAvailableLanguages(), L"de"), nullptr);
    EXPECT_EQ(FindLanguage(GetAvailableLanguages(), L"de")->displayName, L"Deutsch");

    LoadLanguage(L"de");
    EXPECT_EQ(GetActiveLanguageCode(), L"en");
    // Two lines are expected, the first with the reason and the file, the second with the fallback
    // that follows from it.
    EXPECT_TRUE(LogHas(L"Localization language file parse failed or empty: code='de' file='" + path + L"'"));
    EXPECT_TRUE(LogHas(L"Localization fallback to default (en). Requested language unavailable: 'de'"));
}

TEST_F(LocalizationTest, FileThatVanishesAfterTheScanFallsBackWithoutTouchingTheSetting) {
    std::wstring path = WriteLanguage(L"de.lgz", "tab.rules=Regeln");
    ScanLanguageFiles();
    // Deleted after the scan, so the code is still listed when the setting is applied and the
    // failure comes at load time.
    ASSERT_TRUE(DeleteFileW(path.c_str()));

    GlobalSettings().languageCode = L"de";
    ApplyLanguageSetting();
    EXPECT_EQ(GetActiveLanguageCode(), L"en");
    // The user's choice survives: only the active language falls back, and with no settings file
    // written the next start can try German again. A code that is not listed is treated
    // differently, as the test for a missing language shows.
    EXPECT_EQ(GlobalSettings().languageCode, L"de");
    EXPECT_FALSE(test::Exists(app.DataPath(L"settings.ini")));
}

// --- the languageCode setting --------------------------------------------------------------------

TEST_F(LocalizationTest, LanguageSettingIsLowerCasedAndApplied) {
    WriteLanguage(L"DE.lgz", "tab.rules=Regeln");
    ScanLanguageFiles();
    // Both spellings must end as de in the setting itself, not just in the active language.
    for (const wchar_t* stored : {L"de", L"DE"}) {
        GlobalSettings().languageCode = stored;
        ApplyLanguageSetting();
        EXPECT_EQ(GlobalSettings().languageCode, L"de");
        EXPECT_EQ(GetActiveLanguageCode(), L"de");
        EXPECT_EQ(Translate(L"tab.rules"), L"Regeln");
    }
    // A listed language is simply applied; nothing needs saving.
    EXPECT_FALSE(test::Exists(app.DataPath(L"settings.ini")));
}

TEST_F(LocalizationTest, EmptyOrEnglishSettingSelectsEnglishWithoutSaving) {
    // An empty setting and EN are both rewritten to en in memory; that alone is no reason to save.
    for (const wchar_t* stored : {L"", L"EN", L"en"}) {
        GlobalSettings().languageCode = stored;
        ApplyLanguageSetting();
        EXPECT_EQ(GlobalSettings().languageCode, L"en");
        EXPECT_EQ(GetActiveLanguageCode(), L"en");
    }
    EXPECT_FALSE(test::Exists(app.DataPath(L"settings.ini")));
}

TEST_F(LocalizationTest, SettingNamingAMissingLanguageIsResetToEnglishInTheFile) {
    // Scans an empty folder, so de is not listed. This, unlike a listed file that fails to load,
    // resets the setting and saves it.
    ScanLanguageFiles();
    GlobalSettings().languageCode = L"de";
    ApplyLanguageSetting();
    EXPECT_EQ(GlobalSettings().languageCode, L"en");
    EXPECT_EQ(GetActiveLanguageCode(), L"en");
    std::string saved = test::ReadBytes(app.DataPath(L"settings.ini"));
    // The line breaks on both sides make this match a whole line; without them a value such as end
    // would pass too.
    EXPECT_NE(saved.find("\r\nlanguageCode=en\r\n"), std::string::npos) << saved;
}

TEST_F(LocalizationTest, ApplyLanguageCodeReportsWhenTheCodeWasReset) {
    WriteLanguage(L"de.lgz", "tab.rules=Regeln");
    ScanLanguageFiles();
    // True is expected just for fr, a code that had to be given up. Lower-casing De or filling in
    // en for an empty code changes the string but is not reported as a reset.
    const struct {
        const wchar_t* given;
        const wchar_t* after;
        bool reset;
    } cases[] = {{L"De", L"de", false}, {L"", L"en", false}, {L"En", L"en", false}, {L"fr", L"en", true}};
    for (const auto& c : cases) {
        // The code is passed in and rewritten in place, so each case needs its own modifiable
        // copy.
        std::wstring code = c.given;
        EXPECT_EQ(ApplyLanguageCode(code), c.reset) << std::wstring(c.given).c_str();
        EXPECT_EQ(code, c.after) << std::wstring(c.given).c_str();
    }
}

// --- readers on other threads --------------------------------------------------------------------

// Workers build status texts while the user switches language: every text they get must be a whole
// text of one language or the other, never a torn or freed one.
TEST_F(LocalizationTest, ConcurrentReadersSeeWholeTextsWhileTheLanguageSwitches) {
    WriteLanguage(L"de.lgz", "tab.rules=Regeln\nstatus.action.failed_prefix=Aktion fehlgeschlagen: ");
    ScanLanguageFiles();
    // Read once before the threads start, so the readers share a constant and need no lock for it.
    const std::wstring english = English(L"status.action.failed_prefix");

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<long> bad{0};
    // From here to the joins nothing may leave the function early: destroying a thread that was
    // not joined ends the process. That is why this stretch has no ASSERT.
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::wstring text = Translate(L"status.action.failed_prefix");
                // Both accepted texts end in a blank, so a copy cut by a single character would be
                // counted as bad. Mismatches are just counted here and checked after the threads
                // have ended.
                if (text != english && text != L"Aktion fehlgeschlagen: ")
                    bad.fetch_add(1);
                reads.fetch_add(1);
            }
        });
    }
    // Keep switching until the readers have had plenty of turns, whatever the machine's speed.
    for (int round = 0; round < 200 || reads.load() < 2000; ++round)
        LoadLanguage(round % 2 == 0 ? L"de" : L"en");
    // Must come before the joins, because the readers loop until they see it. The loop above may
    // end on either language, and TearDown returns to English.
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// --- the German file shipped beside the program --------------------------------------------------

class ShippedGermanTest : public ::testing::Test {
  protected:
    // This fixture sets no program folder of its own; its tests work with the folder of the
    // running exe, so the active language is the state to put back.
    void TearDown() override { LoadLanguage(L"en"); }
    // GetExeDirectory ends with a separator, so the relative part is appended directly. The
    // languages folder has to lie beside the test exe.
    static std::wstring Path() { return GetExeDirectory() + L"languages\\de.lgz"; }

    // Counts matches that do not overlap by resuming behind the last one: in "a\nb\nc" it finds a
    // line feed at 1, resumes at 2, finds the next at 3 and returns 2. The searched text must not
    // be empty, or the position would not advance and the loop would not end.
    static size_t Count(const std::wstring& text, const std::wstring& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + what.size()))
            ++n;
        return n;
    }
};

TEST_F(ShippedGermanTest, TranslatesEveryBuiltInKey) {
    std::wstring name;
    LanguageTable table;
    ASSERT_TRUE(ParseLanguageFile(Path(), &name, &table))
        << "missing: " << std::string(Path().begin(), Path().end());
    EXPECT_EQ(name, L"Deutsch");

    // Remembers the built-in keys for the second loop. The first loop finds keys without a German
    // text, the second finds German keys the program does not know, such as a misspelled or
    // removed one.
    std::set<std::wstring> builtIn;
    for (const BuiltInText& entry : GetBuiltInTexts()) {
        builtIn.insert(entry.key);
        auto it = table.find(entry.key);
        // Stops the test on a missing key, because the next check reads through the iterator.
        ASSERT_NE(it, table.end()) << "no German text for "
                                   << std::string(entry.key, entry.key + wcslen(entry.key));
        EXPECT_FALSE(it->second.empty()) << std::string(entry.key, entry.key + wcslen(entry.key));
    }
    for (const auto& [key, value] : table)
        EXPECT_TRUE(builtIn.count(key)) << "unknown key in de.lgz: " << std::string(key.begin(), key.end());
}

// Callers glue prefixes and suffixes to paths and split help texts into lines; a translation must keep
// the line breaks, the placeholders and the blanks at the glued ends.
TEST_F(ShippedGermanTest, KeepsLineBreaksPlaceholdersAndGluedBlanks) {
    LanguageTable table;
    ASSERT_TRUE(ParseLanguageFile(Path(), nullptr, &table));
    for (const BuiltInText& entry : GetBuiltInTexts()) {
        std::wstring en = entry.text;
        std::wstring de = table[entry.key];
        std::string key(entry.key, entry.key + wcslen(entry.key));
        // These two texts may break their lines differently from the English, so two line breaks
        // are the minimum instead of an exact count. The continue skips the remaining comparisons
        // for them as well.
        if (key == "update.dialog.no_download_url" || key == "update.dialog.verify_failed") {
            EXPECT_GE(Count(de, L"\n"), 2u) << key;
            continue;
        }
        EXPECT_EQ(Count(de, L"\n"), Count(en, L"\n")) << key;
        EXPECT_EQ(Count(de, L"${NAME}"), Count(en, L"${NAME}")) << key;
        EXPECT_EQ(Count(de, L"${EXTENSION}"), Count(en, L"${EXTENSION}")) << key;
        // In Windows menu and button texts an ampersand marks the access key, so the translation
        // has to carry as many as the English.
        EXPECT_EQ(Count(de, L"&"), Count(en, L"&")) << key;
        // Compares two yes-or-no answers: both texts end in a blank or neither does. A lost blank
        // would join the text to whatever is appended to it.
        EXPECT_EQ(en.back() == L' ', de.back() == L' ') << key;
        EXPECT_EQ(de.find(L'\r'), std::wstring::npos) << key;
        if (en.front() == L' ') {
            // The file cannot start a value with a blank, so an invisible word joiner guards it.
            ASSERT_GE(de.size(), 2u) << key;
            // The parser drops blanks right after the equals sign, so a value " of 3" would be
            // read as "of 3". The joiner is not a blank to the parser, so trimming stops there and
            // the blank behind it survives.
            EXPECT_EQ(de.substr(0, 2), L"\u2060 ") << key;
        }
    }
}

TEST_F(ShippedGermanTest, IsOfferedAndSelectable) {
    // Loading accepts listed codes, so the scan has to come before LoadLanguage.
    ScanLanguageFiles();
    const LanguageInfo* german = FindLanguage(GetAvailableLanguages(), L"de");
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->displayName, L"Deutsch");
    LoadLanguage(L"de");
    EXPECT_EQ(GetActiveLanguageCode(), L"de");
    // These literals are tied to the wording in de.lgz and have to be changed together with it.
    // They show that real German texts arrive, which the English fallback would otherwise hide.
    EXPECT_EQ(Translate(L"tab.settings"), L"Einstellungen");
    EXPECT_EQ(Translate(L"dlg.rule.size_cond.larger"), L"gr\u00F6\u00DFer als");
    EXPECT_EQ(Translate(L"language.english"), L"Englisch");
}

}  // namespace

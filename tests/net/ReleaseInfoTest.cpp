// The release document, versions and the address checks: pure functions, tables of cases.

#include <gtest/gtest.h>

#include "net/OnlineConfig.h"
#include "net/ReleaseInfo.h"

namespace {

TEST(ParseReleaseInfo, ReadsTheFiveKeysWhateverTheLineEndsAndBlanks) {
    struct Case {
        const wchar_t* text;
        const wchar_t* latestVersion;
        const wchar_t* installer;
        const wchar_t* sha256;
    };
    const Case cases[] = {
        {L"latestVersion=2.0\ndownloadUrlInstaller=https://a/b\nsha256=ab", L"2.0", L"https://a/b", L"ab"},
        // CR LF reads like LF: one CR at the end of a line goes.
        {L"latestVersion=2.0\r\ndownloadUrlInstaller=https://a/b\r\nsha256=ab\r\n", L"2.0", L"https://a/b",
         L"ab"},
        // Blanks around "=" and before the key go; the value's trailing blank stays.
        {L"\n  \tlatestVersion = 2.0 \n\n", L"2.0 ", L"", L""},
        // A line without "=", unknown keys and wrong case are skipped; the last repeat wins.
        {L"garbage\nLatestVersion=9\nother=1\nlatestVersion=1.5\nlatestVersion=1.6", L"1.6", L"", L""},
        // The value is everything after the first "=".
        {L"downloadUrlInstaller=https://x/?a=b", L"", L"https://x/?a=b", L""},
        // Only one CR is removed; a value left with a CR holds a control character and is refused.
        {L"latestVersion=3\r\r\n", L"", L"", L""},
        {L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        ReleaseInfo info = ParseReleaseInfo(c.text);
        EXPECT_EQ(info.latestVersion, c.latestVersion) << c.text;
        EXPECT_EQ(info.downloadUrlInstaller, c.installer) << c.text;
        EXPECT_EQ(info.sha256, c.sha256) << c.text;
    }
    ReleaseInfo all = ParseReleaseInfo(
        L"latestVersion=2\ndownloadUrlPortable=https://p\ndownloadUrlInstaller=https://"
        L"i\nreleaseNotesUrl=https://n\n"
        L"sha256=00");
    EXPECT_EQ(all.downloadUrlPortable, L"https://p");
    EXPECT_EQ(all.releaseNotesUrl, L"https://n");
}

// A NUL in a value once made the installer "SortwellSetup_2.0.bat": the path check saw the whole
// text, the file call stopped at the NUL. A value with any control character is refused whole.
TEST(ParseReleaseInfo, RefusesEveryValueWithAControlCharacter) {
    using namespace std::string_literals;
    struct Case {
        std::wstring text;
        const wchar_t* latestVersion;
        const wchar_t* installer;
        std::vector<std::wstring> refused;
    };
    const Case cases[] = {
        {L"latestVersion=2.0.bat\0\ndownloadUrlInstaller=https://a/b"s,
         L"",
         L"https://a/b",
         {L"latestVersion"}},
        {L"latestVersion=2.0\ndownloadUrlInstaller=https://a/\0b.exe"s,
         L"2.0",
         L"",
         {L"downloadUrlInstaller"}},
        {L"latestVersion=2\t0", L"", L"", {L"latestVersion"}},
        {L"latestVersion=2.0\x7f", L"", L"", {L"latestVersion"}},
        {L"latestVersion=2.0\x85", L"", L"", {L"latestVersion"}},
        {L"latestVersion=2.0\x1b[0m", L"", L"", {L"latestVersion"}},
        // The last value of a key wins, also over a refusal, and a refused key is listed once.
        {L"latestVersion=\x01\nlatestVersion=2.1", L"2.1", L"", {}},
        {L"latestVersion=2.1\nlatestVersion=\x01\nlatestVersion=\x02", L"", L"", {L"latestVersion"}},
        // Unknown keys are ignored whatever they hold; characters from U+00A0 on are not controls.
        {L"other=\x01\nlatestVersion=2.0\u00e9", L"2.0\u00e9", L"", {}},
    };
    for (const Case& c : cases) {
        ReleaseInfo info = ParseReleaseInfo(c.text);
        EXPECT_EQ(info.latestVersion, c.latestVersion) << c.text.size();
        EXPECT_EQ(info.downloadUrlInstaller, c.installer) << c.text.size();
        EXPECT_EQ(info.refusedKeys, c.refused) << c.text.size();
    }
}

TEST(IsValidVersion, AcceptsOneToFourDottedNumbersOfAtMostNineDigits) {
    using namespace std::string_literals;
    struct Case {
        std::wstring text;
        bool valid;
    };
    const Case cases[] = {
        {L"2", true},           {L"1.0", true},      {L"1.10.3", true},      {L"2.0.1.7", true},
        {L"999999999.0", true}, {L"0", true},        {L"", false},           {L"2.0.1.7.1", false},
        {L"1234567890", false}, {L"2.0beta", false}, {L"2.0.1-beta", false}, {L"+2", false},
        {L"-1", false},         {L" 2", false},      {L"2 ", false},         {L"2.", false},
        {L".2", false},         {L"1..2", false},    {L"2.0.bat", false},    {L"2.0\0"s, false},
        {L"..", false},         {L"2\\..", false},   {L"\uff12", false},     {L"2,0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidVersion(c.text), c.valid) << c.text;
}

TEST(HasControlCharacter, FindsC0DelAndC1Characters) {
    using namespace std::string_literals;
    EXPECT_FALSE(HasControlCharacter(L""));
    EXPECT_FALSE(HasControlCharacter(L"https://x/ y\u00a0\u00e9~"));
    for (wchar_t c : {L'\0', L'\t', L'\r', L'\n', L'\x1f', L'\x7f', L'\x80', L'\x9f'})
        EXPECT_TRUE(HasControlCharacter(L"a"s + c + L"b")) << (int)c;
}

TEST(ParseVersion, ReadsPartsLikeTheCLibrary) {
    struct Case {
        const wchar_t* text;
        std::vector<long long> parts;
    };
    const Case cases[] = {
        {L"1.0", {1, 0}},   {L"1", {1}},           {L"1.", {1, 0}},      {L"", {0}},
        {L"2.0 ", {2, 0}},  {L"1.x.3", {1, 0, 3}}, {L"1..2", {1, 0, 2}}, {L" 7.12abc", {7, 12}},
        {L"-1.2", {-1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseVersion(c.text), c.parts) << c.text;
}

TEST(IsNewerVersion, ComparesPartByPartWithMissingPartsAsZero) {
    struct Case {
        const wchar_t* base;
        const wchar_t* candidate;
        bool newer;
    };
    const Case cases[] = {
        {L"1.0", L"1.0", false},
        {L"1.0", L"1", false},
        {L"1.0", L"1.0.0", false},
        {L"1.9", L"1.10", true},
        {L"1.10", L"1.9", false},
        {L"1.0", L"1.0.1", true},
        {L"2.1", L"2.1", false},
        {L"2.1", L"2.2", true},
        {L"1.0", L"0.9", false},
        {L"1.0", L"abc", false},
        // A candidate that is not a version of dotted numbers is never newer (these all were).
        {L"1.0", L"2.0beta", false},
        {L"1.0", L"+2", false},
        {L"1.0", L" 2", false},
        {L"1.0", L"2.0 ", false},
        {L"1.0", L"2.0.bat", false},
        // The base is read as it is: a skipped version stored as garbage hides nothing.
        {L"garbage", L"0.1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNewerVersion(c.base, c.candidate), c.newer) << c.base << L" -> " << c.candidate;
}

TEST(IsAllowedDownloadUrl, AcceptsOnlyHttpsToAListedHostWithoutUserInformation) {
    const std::vector<std::wstring> hosts = {L"sortwell.example", L"www.sortwell.example", L"github.com"};
    struct Case {
        const wchar_t* url;
        bool allowed;
    };
    const Case cases[] = {
        {L"https://sortwell.example/setup.exe", true},
        {L"HTTPS://WWW.Sortwell.Example/setup.exe", true},
        {L"https://github.com", true},
        // The port is ignored for the check (the download uses the program's own port).
        {L"https://sortwell.example:8443/setup.exe", true},
        {L"http://sortwell.example/setup.exe", false},
        {L"https://evil.example/setup.exe", false},
        {L"https://sortwell.example.evil.example/x", false},
        {L"https://evilsortwell.example/x", false},
        // User information before the host.
        {L"https://user@sortwell.example/x", false},
        {L"https://sortwell.example@evil.example/x", false},
        {L"https://user:pw@sortwell.example/x", false},
        {L"https://", false},
        {L"https:/", false},
        {L"https://:443/x", false},
        {L"ftp://sortwell.example/x", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAllowedDownloadUrl(c.url, hosts), c.allowed) << c.url;
}

TEST(IsAllowedDownloadUrl, TheBuildListHasSixHostsStartingWithTheUpdateHost) {
    const std::vector<std::wstring>& hosts = AllowedDownloadHosts();
    ASSERT_EQ(hosts.size(), 6u);
    EXPECT_EQ(hosts[0], UpdateHost());
    EXPECT_EQ(hosts[1], L"www." + UpdateHost());
    EXPECT_TRUE(IsAllowedDownloadUrl(L"https://" + UpdateHost() + L"/x"));
    EXPECT_TRUE(IsAllowedDownloadUrl(L"https://github.com/x"));
}

TEST(SplitHttpsUrl, SplitsHostAndPathAndDropsThePort) {
    struct Case {
        const wchar_t* url;
        bool ok;
        const wchar_t* host;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"https://Host.Example/a/b?c=d", true, L"Host.Example", L"/a/b?c=d"},
        {L"HTTPS://host.example", true, L"host.example", L"/"},
        {L"https://host.example:8443/file.exe", true, L"host.example", L"/file.exe"},
        {L"https://host.example:8443", true, L"host.example", L"/"},
        {L"http://host.example/x", false, L"", L""},
        {L"https://", false, L"", L""},
        {L"https:///path", false, L"", L""},
        {L"https://:1/x", false, L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring host = L"stale", path = L"stale";
        EXPECT_EQ(SplitHttpsUrl(c.url, host, path), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.url;
            EXPECT_EQ(path, c.path) << c.url;
        }
    }
}

TEST(OnlineConfig, TheUserAgentNamesTheProgramAndItsVersion) {
    EXPECT_EQ(UserAgent(), L"Sortwell/1.0");
    EXPECT_EQ(TelemetrySalt(), L"qz.usagestat.v2.pepr");
    EXPECT_EQ(UpdateHost(), L"localhost");  // the net tests' build
    EXPECT_TRUE(UpdatesConfigured());
    // As in a build that names no update host.
    SetUpdateHostUnsetForTests(true);
    EXPECT_EQ(UpdateHost(), L"");
    EXPECT_FALSE(UpdatesConfigured());
    SetUpdateHostUnsetForTests(false);
    EXPECT_TRUE(UpdatesConfigured());
}

}  // namespace

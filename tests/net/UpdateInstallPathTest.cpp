// The installer's place in the temporary folder, the digest check of a downloaded file, the
// progress percent and text, the layouts of the update and download dialogs: decisions taken before
// and around the download.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ui/DownloadDialogLayout.h"
#include "net/Sha256.h"
#include "ui/UpdateDialog.h"
#include "net/UpdateDownload.h"
#include "ui/UpdateOffer.h"
#include "support/TestFiles.h"

namespace {

TEST(InstallerPathFor, StaysInsideTheTemporaryFolderAndEndsInExe) {
    using namespace std::string_literals;
    const std::wstring temp = L"C:\\Users\\me\\Temp\\";
    struct Case {
        std::wstring version;
        bool ok;
    };
    const Case cases[] = {
        {L"2.0", true},
        {L"2.0.1.7", true},
        {L"..", false},
        {L"..\\..\\evil", false},
        {L"../evil", false},
        {L"2.0\\x", false},
        {L"2.0/x", false},
        {L"C:evil", false},
        {L"2..0", false},
        {L"\\\\server\\share", false},
        {L"2.0.1-beta", false},
        // The file call stops at a NUL: "SortwellSetup_2.0.bat" was written and started.
        {L"2.0.bat\0"s, false},
        {L"2.0\0.x"s, false},
        {L"2.0.bat", false},
        // The full-path step drops trailing dots and blanks.
        {L"2.0.", false},
        {L"2.0 ", false},
        {L"2.0\r\n", false},
    };
    for (const Case& c : cases) {
        std::wstring path = L"stale";
        EXPECT_EQ(InstallerPathFor(temp, c.version, path), c.ok) << c.version;
        if (c.ok) {
            EXPECT_EQ(path, temp + L"SortwellSetup_" + c.version + L".exe");
            EXPECT_EQ(path.substr(path.size() - 4), L".exe");
            EXPECT_EQ(path.find(L'\0'), std::wstring::npos);
        } else {
            EXPECT_TRUE(path.empty());
        }
    }
    std::wstring path;
    EXPECT_FALSE(InstallerPathFor(L"", L"2.0", path));
    EXPECT_FALSE(InstallerPathFor(L"C:\\Users\\me\0\\Temp\\"s, L"2.0", path));
    // The real temporary folder gives a path inside it.
    std::wstring real = UserTempFolder();
    ASSERT_FALSE(real.empty());
    ASSERT_TRUE(InstallerPathFor(real, L"2.0", path));
    EXPECT_EQ(path.rfind(real, 0), 0u);
}

TEST(WithWebsite, PutsTheAddressOnItsOwnLineOnlyWhenThereIsOne) {
    EXPECT_EQ(WithWebsite(L"Please visit the website.", L"https://w.example/x"),
              L"Please visit the website.\nhttps://w.example/x");
    EXPECT_EQ(WithWebsite(L"Please visit the website.", L""), L"Please visit the website.");
}

TEST(VerifyFileSha256, MatchesEitherCaseAndNeedsExactly64Digits) {
    test::TempFolder dir;
    std::wstring file = dir.Path(L"f.bin");
    ASSERT_TRUE(test::WriteBytes(file, "abc"));
    const std::wstring digest = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::wstring upper = digest;
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'f')
            c = (wchar_t)(c - L'a' + L'A');
    EXPECT_TRUE(VerifyFileSha256(file, digest));
    EXPECT_TRUE(VerifyFileSha256(file, upper));
    EXPECT_FALSE(VerifyFileSha256(file, digest.substr(0, 63)));
    EXPECT_FALSE(VerifyFileSha256(file, digest + L"0"));
    EXPECT_FALSE(VerifyFileSha256(file, L"ca7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_FALSE(VerifyFileSha256(dir.Path(L"missing.bin"), digest));
    // A file larger than one read piece hashes the same as in one go.
    std::string big(200000, 'x');
    ASSERT_TRUE(test::WriteBytes(file, big));
    EXPECT_EQ(FileSha256Hex(file), Sha256Hex(big));
}

TEST(DownloadPercent, IsZeroWithoutALengthAndNeverAboveHundred) {
    EXPECT_EQ(DownloadPercent(50, 0), 0);
    EXPECT_EQ(DownloadPercent(0, 200), 0);
    EXPECT_EQ(DownloadPercent(100, 200), 50);
    EXPECT_EQ(DownloadPercent(200, 200), 100);
    EXPECT_EQ(DownloadPercent(300, 200), 100);
}

TEST(FormatDownloadProgress, ShowsThePercentAndBothSizesInTheUnitOfTheTotal) {
    const DownloadProgressTexts en{L"{percent}% ({done} of {total})", L"{done} downloaded", L"."};
    const DownloadProgressTexts de{L"{percent} % ({done} von {total})", L"{done} heruntergeladen", L","};
    constexpr unsigned long long kb = 1024, mb = 1024 * 1024, gb = mb * 1024;
    struct Case {
        unsigned long long done, total;
        const DownloadProgressTexts* texts;
        const wchar_t* text;
    };
    const Case cases[] = {
        {mb * 12 / 10 + 1, mb * 34 / 10 + 1, &en, L"35% (1.2 MB of 3.4 MB)"},
        {mb * 12 / 10 + 1, mb * 34 / 10 + 1, &de, L"35 % (1,2 MB von 3,4 MB)"},
        {0, 3 * mb, &en, L"0% (0.0 MB of 3.0 MB)"},
        // Tenths are cut: the part never shows more than the whole before it is complete.
        {mb * 34 / 10, mb * 34 / 10 + 1, &en, L"99% (3.3 MB of 3.4 MB)"},
        {mb * 34 / 10 + 1, mb * 34 / 10 + 1, &en, L"100% (3.4 MB of 3.4 MB)"},
        // Below 1 MB in whole KB; from 1 GB in GB; more than announced shows the total.
        {100 * kb, 300 * kb, &en, L"33% (100 KB of 300 KB)"},
        {gb / 2, 2 * gb, &en, L"25% (0.5 GB of 2.0 GB)"},
        {5 * mb, 4 * mb, &en, L"100% (4.0 MB of 4.0 MB)"},
        {255 * mb + mb * 9 / 10 + 1, 256 * mb, &en, L"99% (255.9 MB of 256.0 MB)"},
        // Without a length only the amount so far, in its own unit.
        {mb * 12 / 10 + 1, 0, &en, L"1.2 MB downloaded"},
        {700 * kb, 0, &de, L"700 KB heruntergeladen"},
        {0, 0, &en, L"0 KB downloaded"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDownloadProgress(c.done, c.total, *c.texts), c.text) << c.done << " of " << c.total;
}

// The dialog was a fixed 360 x 110 window whose Cancel button (top 68, 26 high) reached below the
// client area of a window with a caption: its lower half was cut off at 96 DPI.
TEST(DownloadDialogLayout, EveryRowFitsItsMeasuredTextAndTheButtonIsInside) {
    const DownloadDialogMetrics cases[] = {
        {96, 13, 150, 170, 35},   // Wine's message font
        {96, 16, 160, 180, 40},   // Segoe UI 9 pt
        {144, 24, 240, 270, 60},  // 150 %
        {96, 16, 520, 200, 40},   // a long translated label
        {96, 16, 150, 170, 200},  // a long Cancel caption
    };
    for (const DownloadDialogMetrics& m : cases) {
        const DownloadDialogLayout l = ComputeDownloadDialogLayout(m);
        const RECT rows[] = {l.label, l.bar, l.progressText, l.cancel};
        for (const RECT& r : rows) {
            EXPECT_GE(r.left, 12 * m.dpi / 96) << m.lineHeight;
            EXPECT_LE(r.right, l.clientWidth - 12 * m.dpi / 96) << m.lineHeight;
        }
        for (int i = 0; i + 1 < 4; ++i)
            EXPECT_LE(rows[i].bottom, rows[i + 1].top) << i;
        EXPECT_EQ(l.label.top, 12 * m.dpi / 96);
        EXPECT_EQ(l.clientHeight, l.cancel.bottom + 12 * m.dpi / 96);
        EXPECT_GE(l.label.bottom - l.label.top, m.lineHeight);
        EXPECT_GE(l.progressText.bottom - l.progressText.top, m.lineHeight);
        EXPECT_GE(l.label.right - l.label.left, m.labelWidth);
        EXPECT_GE(l.progressText.right - l.progressText.left, m.progressWidth);
        EXPECT_GE(l.cancel.right - l.cancel.left, std::max(90 * m.dpi / 96, m.cancelWidth + 24 * m.dpi / 96));
        EXPECT_GE(l.cancel.bottom - l.cancel.top, std::max(26 * m.dpi / 96, m.lineHeight + 10 * m.dpi / 96));
        EXPECT_LE(std::abs(l.cancel.left - (l.clientWidth - l.cancel.right)), 1);  // centred
        EXPECT_GE(l.clientWidth, 344 * m.dpi / 96);
    }
}

TEST(UpdateDialogLayout, PlacesTheRowsTopToBottomAndCentresTheButtons) {
    UpdateDialogMetrics m;
    m.headlineHeight = 18;
    m.boldDescent = 4;
    m.versionHeight = 14;
    m.labelHeight = 16;
    m.notesTextHeight = 60;
    UpdateDialogLayout with = ComputeUpdateDialogLayout(m, true);
    EXPECT_EQ(with.clientWidth, 460);
    EXPECT_EQ(with.headline.left, 16);
    EXPECT_EQ(with.headline.right, 444);
    EXPECT_EQ(with.headline.top, 12);
    EXPECT_EQ(with.version.top, 12 + 18 - 4 + 20);
    EXPECT_EQ(with.notes.top, with.label.bottom + 4);
    EXPECT_EQ(with.notes.bottom - with.notes.top, 70);
    EXPECT_EQ(with.skip.bottom - with.skip.top, 22);
    EXPECT_EQ(with.mainButton.top, with.skip.top + 30);
    EXPECT_EQ(with.mainButton.right - with.mainButton.left, 160);
    EXPECT_EQ(with.notNowButton.left, with.mainButton.right + 10);
    EXPECT_EQ(with.notNowButton.right - with.notNowButton.left, 110);
    EXPECT_EQ(with.mainButton.left, 460 - with.notNowButton.right);  // centred pair
    EXPECT_EQ(with.clientHeight, with.mainButton.bottom + 16);

    UpdateDialogLayout without = ComputeUpdateDialogLayout(m, false);
    EXPECT_FALSE(without.hasNotes);
    EXPECT_LT(without.clientHeight, with.clientHeight);
    EXPECT_GT(without.skip.top, without.version.bottom);
}

TEST(UpdateDialogLayout, NotesBoxGrowsWithItsTextUpTo200) {
    EXPECT_EQ(UpdateNotesBoxHeight(0), 40);
    EXPECT_EQ(UpdateNotesBoxHeight(29), 40);
    EXPECT_EQ(UpdateNotesBoxHeight(31), 41);
    EXPECT_EQ(UpdateNotesBoxHeight(189), 199);
    EXPECT_EQ(UpdateNotesBoxHeight(190), 200);
    EXPECT_EQ(UpdateNotesBoxHeight(5000), 200);
}

TEST(NotesWithCrLf, TurnsLoneLineFeedsIntoCrLf) {
    EXPECT_EQ(NotesWithCrLf(L"a\nb\r\nc\n"), L"a\r\nb\r\nc\r\n");
    EXPECT_EQ(NotesWithCrLf(L"\n\n"), L"\r\n\r\n");
    EXPECT_EQ(NotesWithCrLf(L"plain"), L"plain");
}

}  // namespace

// The installer's place in the temporary folder, the digest check of a downloaded file, the
// progress percent, the update dialog's layout: decisions taken before and around the download.

#include <gtest/gtest.h>

#include "net/Sha256.h"
#include "ui/UpdateDialog.h"
#include "net/UpdateDownload.h"
#include "ui/UpdateOffer.h"
#include "support/TestFiles.h"

namespace {

TEST(InstallerPathFor, StaysInsideTheTemporaryFolder) {
    const std::wstring temp = L"C:\\Users\\me\\Temp\\";
    struct Case {
        const wchar_t* version;
        bool ok;
    };
    const Case cases[] = {
        {L"2.0", true},      {L"2.0.1-beta", true},
        {L"..", false},      {L"..\\..\\evil", false},
        {L"../evil", false}, {L"2.0\\x", false},
        {L"2.0/x", false},   {L"C:evil", false},
        {L"2..0", false},    {L"\\\\server\\share", false},
    };
    for (const Case& c : cases) {
        std::wstring path = L"stale";
        EXPECT_EQ(InstallerPathFor(temp, c.version, path), c.ok) << c.version;
        if (c.ok)
            EXPECT_EQ(path, temp + L"SortwellSetup_" + c.version + L".exe");
        else
            EXPECT_TRUE(path.empty());
    }
    std::wstring path;
    EXPECT_FALSE(InstallerPathFor(L"", L"2.0", path));
    // The real temporary folder gives a path inside it.
    std::wstring real = UserTempFolder();
    ASSERT_FALSE(real.empty());
    ASSERT_TRUE(InstallerPathFor(real, L"2.0", path));
    EXPECT_EQ(path.rfind(real, 0), 0u);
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

// The small windows around the main window, driven for real under Wine: the support-address dialog
// (QR code or its note, copy to the clipboard), About, Grumbo's birthday dialog (gift button, date
// change with an injected clock, "Give food" from the notification area), the quick-guide prompt
// and the pictures of the Tips tab. Message boxes are answered from a second thread, as a user would.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/DataPaths.h"
#include "base/Settings.h"
#include "base/UnattendedRun.h"
#include "ui/Tray.h"
#include "support/MainWindowHarness.h"
#include "support/TestFiles.h"
#include "ui/AboutDialog.h"
#include "ui/AddressDialog.h"
#include "ui/Birthday.h"
#include "ui/BirthdayDate.h"
#include "ui/ControlIds.h"
#include "ui/MainLayout.h"
#include "ui/MainWindow.h"
#include "ui/Pictures.h"
#include "ui/QuickGuide.h"
#include "ui/ShellOpen.h"
#include "ui/TipsTab.h"

namespace {

using test::MainWindowHarness;
using test::MessageBoxAnswer;

std::wstring TextOf(HWND hwnd) {
    wchar_t buffer[1024] = {};
    if (hwnd)
        GetWindowTextW(hwnd, buffer, 1024);
    return buffer;
}

// Top-level windows of this process with this class (visible or not).
std::vector<HWND> OwnWindowsOfClass(const wchar_t* cls) {
    struct Search {
        const wchar_t* cls;
        std::vector<HWND> found;
    } search{cls, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, 64);
            if (pid == GetCurrentProcessId() && lstrcmpW(name, s->cls) == 0 && IsWindowVisible(hwnd))
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    if (!OpenClipboard(owner))
        return L"<clipboard not opened>";
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data) {
        const wchar_t* chars = static_cast<const wchar_t*>(GlobalLock(data));
        if (chars)
            text = chars;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

BITMAP BitmapInfo(HBITMAP bitmap) {
    BITMAP info{};
    GetObjectW(bitmap, sizeof(info), &info);
    return info;
}

// The pictures are found beside the test exe (the build copies them to bin/), relative to the
// working directory the tests run in. A test that needs them missing moves the working directory
// into its own empty temporary folder.
struct WorkingDirectory {
    explicit WorkingDirectory(const std::wstring& folder) {
        GetCurrentDirectoryW(MAX_PATH, previous);
        SetCurrentDirectoryW(folder.c_str());
    }
    ~WorkingDirectory() { SetCurrentDirectoryW(previous); }
    wchar_t previous[MAX_PATH] = {};
};

class TipsWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartGdiplusForTests());
        RegisterTipsWindowClasses(GetModuleHandleW(nullptr));
        InstallTipsHooks();
        ResetDayChangeForTests();
        SetShellOpenForTests([this](HWND, const std::wstring& target) -> INT_PTR {
            opened.push_back(target);
            return shellResult;
        });
    }
    void TearDown() override {
        SetUnattendedRun(false);
        SetShellOpenForTests(nullptr);
        SetBirthdayClockForTests(nullptr);
        ResetDayChangeForTests();
    }
    void SetToday(LocalDate date) {
        today = date;
        SetBirthdayClockForTests([this] { return today; });
    }
    std::string SettingsFile(const MainWindowHarness& h) const {
        return test::ReadBytes(h.state.DataPath(L"settings.ini"));
    }

    std::vector<std::wstring> opened;
    INT_PTR shellResult = 42;
    LocalDate today;
};

TEST_F(TipsWindows, AddressDialogShowsTheAddressItsQrCodeAndCopiesToTheClipboard) {
    MainWindowHarness h;
    // The build draws the codes of its own addresses only; any picture stands in for the example
    // address's code beside the (test) program.
    ASSERT_TRUE(test::MakeFolder(h.state.ProgramPath(L"src")));
    ASSERT_TRUE(test::MakeFolder(h.state.ProgramPath(L"src\\images")));
    ASSERT_TRUE(CopyFileW(FindResourceFile(L"src\\images\\logo_grumbo.png").c_str(),
                          h.state.ProgramPath(L"src\\images\\addr_btc.png").c_str(), FALSE));
    h.Create();
    h.Click(ID_TIPS_BTC);
    HWND dialog = GetTipsAddressDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(TextOf(dialog), L"BTC Address");
    EXPECT_FALSE(IsWindowEnabled(h.window));
    EXPECT_EQ(TextOf(GetDlgItem(dialog, ID_ADDRESS_EDIT)), test::ExampleMakerIdentifiers().bitcoinAddress);
    EXPECT_TRUE(SendMessageW(GetDlgItem(dialog, ID_ADDRESS_QR), STM_GETIMAGE, IMAGE_BITMAP, 0) != 0);
    EXPECT_EQ(GetDlgItem(dialog, ID_ADDRESS_QR_MISSING), nullptr);
    HWND copy = GetDlgItem(dialog, ID_ADDRESS_COPY);
    EXPECT_TRUE(SendMessageW(copy, BM_GETIMAGE, IMAGE_BITMAP, 0) != 0);
    EXPECT_EQ(TextOf(copy), L"");

    // A second click only brings the open dialog forward.
    h.Click(ID_TIPS_BTC);
    EXPECT_EQ(GetTipsAddressDialog(), dialog);
    EXPECT_EQ(OwnWindowsOfClass(kTipsAddressDialogClass).size(), 1u);

    {
        MessageBoxAnswer answer(L"Address Copied", IDOK);
        SendMessageW(copy, BM_CLICK, 0, 0);
        h.PumpUntil([&] { return answer.Answered(); }, 5000);
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(answer.text, L"Address copied to clipboard.");
    }
    EXPECT_EQ(ClipboardText(h.window), test::ExampleMakerIdentifiers().bitcoinAddress);

    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    h.Pump();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(GetTipsAddressDialog(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(h.window));
}

TEST_F(TipsWindows, AddressDialogWithoutItsPicturesShowsTheNoteAndACopyCaption) {
    MainWindowHarness h;
    WorkingDirectory away(h.state.folder.root);
    h.Create();
    h.Click(ID_TIPS_ETH);
    HWND dialog = GetTipsAddressDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(TextOf(dialog), L"ETH Address");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, ID_ADDRESS_EDIT)), test::ExampleMakerIdentifiers().ethereumAddress);
    EXPECT_EQ(TextOf(GetDlgItem(dialog, ID_ADDRESS_QR_MISSING)), L"QR image not found:\nsrc\\images\\addr_eth.png");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, ID_ADDRESS_COPY)), L"Copy");
    // Closing from the frame gives the main window back as well.
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    h.Pump();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(h.window));
}

TEST_F(TipsWindows, AboutOpensOnceAndIsOnlyRaisedWhileOpen) {
    MainWindowHarness h;
    h.Create();
    h.Click(ID_MENU_HELP_ABOUT);
    HWND about = GetAboutDialog();
    ASSERT_TRUE(about);
    EXPECT_EQ(TextOf(about), L"About");
    EXPECT_FALSE(IsWindowEnabled(h.window));
    EXPECT_EQ(TextOf(GetDlgItem(about, ID_ABOUT_NAME)), L"Sortwell");
    EXPECT_EQ(TextOf(GetDlgItem(about, ID_ABOUT_VERSION)), std::wstring(L"Version ") + kProgramVersion);
    EXPECT_EQ(TextOf(GetDlgItem(about, ID_ABOUT_LINK)), test::ExampleMakerIdentifiers().website);

    h.Click(ID_MENU_HELP_ABOUT);
    EXPECT_EQ(GetAboutDialog(), about);
    EXPECT_EQ(OwnWindowsOfClass(kAboutDialogClass).size(), 1u);

    // A click on the link opens the website.
    SendMessageW(about, WM_COMMAND, MAKEWPARAM(ID_ABOUT_LINK, STN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(about, ID_ABOUT_LINK)));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], test::ExampleMakerIdentifiers().website);

    SendMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
    h.Pump();
    EXPECT_FALSE(IsWindow(about));
    EXPECT_TRUE(IsWindowEnabled(h.window));

    // Open again after closing: a new window.
    h.Click(ID_MENU_HELP_ABOUT);
    ASSERT_TRUE(GetAboutDialog());
    SendMessageW(GetAboutDialog(), WM_CLOSE, 0, 0);
    h.Pump();
    EXPECT_EQ(GetAboutDialog(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(h.window));
}

// A build without the maker's identifiers linked to https://www.example.com/sortwell and showed (and
// encoded as QR) the example addresses of the address-format standards: money sent there reaches
// nobody. Such a build now shows no link, no support button and no address dialog.
TEST_F(TipsWindows, ABuildWithoutTheMakersIdentifiersShowsNoLinkButtonOrAddressDialog) {
    MainWindowHarness h;
    SetMakerIdentifiers({});
    h.Create();
    h.SelectTab(TipsTabIndex());
    h.Pump();
    EXPECT_FALSE(h.IsVisible(ID_TIPS_LINK));
    for (int id : {ID_TIPS_BTC, ID_TIPS_ETH, ID_TIPS_KOFI, ID_TIPS_BMC})
        EXPECT_FALSE(h.IsVisible(id)) << id;
    // The commands themselves do nothing either.
    for (int id : {ID_TIPS_BTC, ID_TIPS_ETH, ID_TIPS_KOFI, ID_TIPS_BMC})
        h.Click(id);
    SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_TIPS_LINK, 0),
                 reinterpret_cast<LPARAM>(h.Control(ID_TIPS_LINK)));
    h.Pump();
    EXPECT_EQ(GetTipsAddressDialog(), nullptr);
    EXPECT_TRUE(OwnWindowsOfClass(kTipsAddressDialogClass).empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(OpenTipsAddressDialog(h.window, L"BTC Address", L"", L"src\\images\\addr_btc.png"), nullptr);
    EXPECT_TRUE(IsWindowEnabled(h.window));

    // About has no website link.
    h.Click(ID_MENU_HELP_ABOUT);
    HWND about = GetAboutDialog();
    ASSERT_TRUE(about);
    EXPECT_EQ(GetDlgItem(about, ID_ABOUT_LINK), nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(about, ID_ABOUT_VERSION)), std::wstring(L"Version ") + kProgramVersion);
    SendMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
    h.Pump();
    EXPECT_FALSE(IsWindow(about));
}

TEST_F(TipsWindows, OnlyTheConfiguredSupportButtonsShowOneUnderTheOther) {
    MainWindowHarness h;
    MakerIdentifiers some = test::ExampleMakerIdentifiers();
    some.bitcoinAddress.clear();
    some.buyMeACoffeePage.clear();
    SetMakerIdentifiers(some);
    h.Create();
    h.SelectTab(TipsTabIndex());
    h.Pump();
    EXPECT_TRUE(h.IsVisible(ID_TIPS_LINK));
    EXPECT_FALSE(h.IsVisible(ID_TIPS_BTC));
    EXPECT_TRUE(h.IsVisible(ID_TIPS_ETH));
    EXPECT_TRUE(h.IsVisible(ID_TIPS_KOFI));
    EXPECT_FALSE(h.IsVisible(ID_TIPS_BMC));
    auto top = [&](int id) {
        RECT r{};
        GetWindowRect(h.Control(id), &r);
        MapWindowPoints(nullptr, h.window, reinterpret_cast<POINT*>(&r), 2);
        return r.top;
    };
    const MainLayout full = ComputeMainLayout(MainLayoutInput{});
    EXPECT_EQ(top(ID_TIPS_ETH), full.tipsButtons[0].y);
    EXPECT_EQ(top(ID_TIPS_KOFI), full.tipsButtons[1].y);
    h.Click(ID_TIPS_KOFI);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], some.kofiPage);
}

TEST_F(TipsWindows, GiftButtonOpensTheSoonDialogWithoutRecordingTheYear) {
    SetToday({2026, 11, 10});
    MainWindowHarness h;
    h.Create();
    EXPECT_TRUE(h.IsVisible(ID_GIFT_BUTTON));
    h.Click(ID_GIFT_BUTTON);
    HWND dialog = GetBirthdayDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(TextOf(dialog), L"Sortwell");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, ID_BIRTHDAY_TEXT)), L"Grumbo birthday soon!\nWant give Grumbo gift?");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, ID_BIRTHDAY_GIVE_FOOD)), L"Give food");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, ID_BIRTHDAY_LEAVE)), L"Leave me alone");
    EXPECT_EQ(GlobalSettings().lastBirthdayPromptYear, 0);
    EXPECT_FALSE(IsWindowEnabled(h.window));
    // Only one at a time.
    EXPECT_FALSE(ShowBirthdayDialog(h.window, false));

    SendMessageW(GetDlgItem(dialog, ID_BIRTHDAY_LEAVE), BM_CLICK, 0, 0);
    h.Pump();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(h.window));
    EXPECT_EQ(CurrentTabIndex(h.window), 0);  // leaving Grumbo alone stays where the user was

    // It can be opened again during the week; on 7 November it is eight days away and stays shut.
    h.Click(ID_GIFT_BUTTON);
    ASSERT_TRUE(GetBirthdayDialog());
    SendMessageW(GetBirthdayDialog(), WM_CLOSE, 0, 0);
    h.Pump();
    SetToday({2026, 11, 7});
    h.Click(ID_GIFT_BUTTON);
    EXPECT_EQ(GetBirthdayDialog(), nullptr);
    // The housekeeping tick hides the button again.
    SendMessageW(h.window, WM_TIMER, 60001, 0);
    EXPECT_FALSE(h.IsVisible(ID_GIFT_BUTTON));
}

TEST_F(TipsWindows, DateChangeOntoTheBirthdayOpensTheDialogOncePerYear) {
    SetToday({2026, 11, 14});
    MainWindowHarness h;
    h.Create();
    CheckDayChange(h.window);  // the first tick only remembers the date
    EXPECT_EQ(GetBirthdayDialog(), nullptr);
    SetToday({2026, 11, 15});
    SendMessageW(h.window, WM_TIMER, 60001, 0);  // the housekeeping tick after midnight
    HWND dialog = GetBirthdayDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(TextOf(GetDlgItem(dialog, ID_BIRTHDAY_TEXT)), L"Today Grumbo birthday!\nWant give Grumbo gift?");
    EXPECT_EQ(GlobalSettings().lastBirthdayPromptYear, 2026);
    EXPECT_NE(SettingsFile(h).find("lastBirthdayPromptYear=2026"), std::string::npos);
    SendMessageW(GetDlgItem(dialog, ID_BIRTHDAY_LEAVE), BM_CLICK, 0, 0);
    h.Pump();

    // A restart on the same day (CheckBirthday at startup) shows nothing ...
    CheckBirthday(h.window);
    EXPECT_EQ(GetBirthdayDialog(), nullptr);
    // ... until the recorded year is changed back.
    GlobalSettings().lastBirthdayPromptYear = 2025;
    CheckBirthday(h.window);
    ASSERT_TRUE(GetBirthdayDialog());
    SendMessageW(GetBirthdayDialog(), WM_CLOSE, 0, 0);
    h.Pump();
    // Any other day: nothing.
    GlobalSettings().lastBirthdayPromptYear = 0;
    SetToday({2026, 11, 16});
    CheckBirthday(h.window);
    EXPECT_EQ(GetBirthdayDialog(), nullptr);
}

// An unattended run (--close-after-scan) on 15 November used to open the birthday dialog and record
// the year, so the user never saw it. It now leaves the dialog for the next start, at startup and at
// a date change during the run alike, and the next attended start still shows it.
TEST_F(TipsWindows, AnUnattendedRunLeavesTheBirthdayDialogForTheNextStart) {
    SetToday({2026, 11, 14});
    MainWindowHarness h;
    test::SetLogLevelForTest(2);
    h.Create();
    SetUnattendedRun(true);
    CheckDayChange(h.window);
    SetToday({2026, 11, 15});
    CheckBirthday(h.window);                     // at startup
    SendMessageW(h.window, WM_TIMER, 60001, 0);  // the housekeeping tick after midnight
    SetUnattendedRun(false);
    EXPECT_EQ(GetBirthdayDialog(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(h.window));
    EXPECT_EQ(GlobalSettings().lastBirthdayPromptYear, 0);
    EXPECT_EQ(h.CountLog(L"Question postponed: unattended run question='birthday'"), 2);

    CheckBirthday(h.window);  // the next start without --close-after-scan
    ASSERT_TRUE(GetBirthdayDialog());
    EXPECT_EQ(GlobalSettings().lastBirthdayPromptYear, 2026);
    SendMessageW(GetBirthdayDialog(), WM_CLOSE, 0, 0);
    h.Pump();
}

// The Tips tab moves with the Log tab: index 4 while logging is on, 3 without it.
struct GiveFoodCase {
    int logLevel;
    int tipsIndex;
};

class GiveFood : public TipsWindows, public ::testing::WithParamInterface<GiveFoodCase> {};

TEST_P(GiveFood, FromTheTrayBringsTheWindowBackOnTheTipsTab) {
    const GiveFoodCase c = GetParam();
    SetToday({2026, 11, 15});
    MainWindowHarness h;
    test::SetLogLevelForTest(c.logLevel);
    h.Create();
    ASSERT_EQ(TipsTabIndex(), c.tipsIndex);
    MinimizeToTray(h.window);
    h.Pump();
    ASSERT_FALSE(IsWindowVisible(h.window));
    // The dialog open over the hidden window, as after a start in the notification area.
    ASSERT_TRUE(ShowBirthdayDialog(h.window, false));
    HWND dialog = GetBirthdayDialog();
    SendMessageW(GetDlgItem(dialog, ID_BIRTHDAY_GIVE_FOOD), BM_CLICK, 0, 0);
    h.Pump();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowVisible(h.window));
    EXPECT_FALSE(IsInTray());
    EXPECT_TRUE(IsWindowEnabled(h.window));
    EXPECT_EQ(CurrentTabIndex(h.window), c.tipsIndex);
    EXPECT_TRUE(h.IsVisible(ID_TIPS_BTC));
    EXPECT_FALSE(h.IsVisible(ID_ADD_FOLDER));
}

INSTANTIATE_TEST_SUITE_P(LogTab, GiveFood, ::testing::Values(GiveFoodCase{1, 4}, GiveFoodCase{0, 3}));

// Answers the quick-guide prompt from another thread the way a user would: optionally ticks the
// box, then presses a button.
void AnswerPrompt(bool tick, int button, std::atomic<bool>* done) {
    const ULONGLONG start = GetTickCount64();
    HWND prompt = nullptr;
    while (!prompt && GetTickCount64() - start < 10000) {
        auto found = OwnWindowsOfClass(kQuickGuideStartupDialogClass);
        if (!found.empty())
            prompt = found[0];
        else
            Sleep(20);
    }
    if (prompt) {
        if (tick)
            SendMessageW(GetDlgItem(prompt, ID_QUICKGUIDE_DONT_SHOW), BM_CLICK, 0, 0);
        SendMessageW(GetDlgItem(prompt, button), BM_CLICK, 0, 0);
    }
    done->store(prompt != nullptr);
}

TEST_F(TipsWindows, QuickGuidePromptStoresDontShowAgainAndOpensOnlyWhenAsked) {
    MainWindowHarness h;
    h.Create();
    test::MakeFolder(h.state.ProgramPath(L"docs"));
    ASSERT_TRUE(test::WriteBytes(h.state.ProgramPath(L"docs\\quick-guide-en.pdf"), "%PDF-1.4\n"));

    {  // "Don't show this message again" + "Not now": stored, nothing opened.
        std::atomic<bool> done{false};
        std::thread user(AnswerPrompt, true, IDCANCEL, &done);
        OfferQuickGuideAtStartup(h.window);
        user.join();
        EXPECT_TRUE(done.load());
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(GlobalSettings().showQuickGuidePromptAtStartup);
        EXPECT_NE(SettingsFile(h).find("showQuickGuidePromptAtStartup=0"), std::string::npos);
        EXPECT_TRUE(IsWindowEnabled(h.window));
        EXPECT_EQ(GetQuickGuidePrompt(), nullptr);
    }
    // Switched off: the next start asks nothing.
    OfferQuickGuideAtStartup(h.window);
    EXPECT_TRUE(OwnWindowsOfClass(kQuickGuideStartupDialogClass).empty());

    {  // "Open Quick Guide" without the tick: the guide opens, the prompt stays on.
        GlobalSettings().showQuickGuidePromptAtStartup = true;
        std::atomic<bool> done{false};
        std::thread user(AnswerPrompt, false, IDOK, &done);
        OfferQuickGuideAtStartup(h.window);
        user.join();
        EXPECT_TRUE(done.load());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], h.state.ProgramPath(L"docs\\quick-guide-en.pdf"));
        EXPECT_TRUE(GlobalSettings().showQuickGuidePromptAtStartup);
        EXPECT_TRUE(IsWindowEnabled(h.window));
    }
}

TEST_F(TipsWindows, MissingQuickGuideGivesItsBoxFromTheMenuAndNoPromptAtStartup) {
    MainWindowHarness h;
    h.Create();
    OfferQuickGuideAtStartup(h.window);  // no PDF: returns at once
    EXPECT_TRUE(OwnWindowsOfClass(kQuickGuideStartupDialogClass).empty());
    MessageBoxAnswer answer(L"Quick Guide", IDOK);
    PostMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_MENU_HELP_QUICKGUIDE, 0), 0);
    h.PumpUntil([&] { return answer.Answered(); }, 5000);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(answer.text, L"The quick guide PDF could not be found.");
    EXPECT_TRUE(opened.empty());
}

TEST_F(TipsWindows, TipsTabPicturesAreShownAndMissingOnesOnlyHideTheirControls) {
    {
        MainWindowHarness h;
        h.Create();
        ASSERT_TRUE(GetTipsLogoBitmap());
        EXPECT_EQ(BitmapInfo(GetTipsLogoBitmap()).bmWidth, 112);
        EXPECT_EQ(BitmapInfo(GetTipsLogoBitmap()).bmHeight, 112);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(GetTipsButtonPicture(i));
            EXPECT_TRUE(GetWindowLongW(GetTipsButtonPicture(i), GWL_STYLE) & WS_VISIBLE) << i;
        }
        EXPECT_EQ(h.Text(ID_TIPS_LINK), test::ExampleMakerIdentifiers().website);
        // The Tips tab link opens the website.
        SendMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_TIPS_LINK, 0), reinterpret_cast<LPARAM>(h.Control(ID_TIPS_LINK)));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], test::ExampleMakerIdentifiers().website);
    }
    {
        MainWindowHarness h;
        WorkingDirectory away(h.state.folder.root);
        h.Create();
        EXPECT_EQ(GetTipsLogoBitmap(), nullptr);
        for (int i = 0; i < 5; ++i) {
            if (GetTipsButtonPicture(i)) {
                EXPECT_FALSE(GetWindowLongW(GetTipsButtonPicture(i), GWL_STYLE) & WS_VISIBLE) << i;
            }
        }
        h.SelectTab(TipsTabIndex());
        h.PumpFor(200);
        EXPECT_TRUE(OwnWindowsOfClass(L"#32770").empty());  // no error box
        EXPECT_TRUE(h.IsVisible(ID_TIPS_BTC));
    }
}

TEST_F(TipsWindows, SupportPageButtonsOpenTheirLinksAndAFailureSaysSo) {
    MainWindowHarness h;
    h.Create();
    h.Click(ID_TIPS_KOFI);
    h.Click(ID_TIPS_BMC);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], test::ExampleMakerIdentifiers().kofiPage);
    EXPECT_EQ(opened[1], test::ExampleMakerIdentifiers().buyMeACoffeePage);

    EXPECT_FALSE(OpenLink(h.window, L""));
    EXPECT_EQ(opened.size(), 2u);

    shellResult = 2;  // SE_ERR_FNF
    MessageBoxAnswer answer(L"Unable to open link", IDOK);
    PostMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_TIPS_KOFI, BN_CLICKED), 0);
    h.PumpUntil([&] { return answer.Answered(); }, 5000);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(answer.text, L"Could not open the payment page in your default browser.");
}

TEST_F(TipsWindows, LoadScaledPngMakesExactlyTheAskedSizeOnWhite) {
    const std::wstring logo = FindResourceFile(L"src\\images\\logo_grumbo.png");
    ASSERT_FALSE(logo.empty());
    const struct {
        int width, height;
    } sizes[] = {{112, 112}, {22, 22}, {300, 40}, {1, 1}};
    for (const auto& s : sizes) {
        UniqueBitmap bitmap = LoadScaledPng(logo, s.width, s.height);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(BitmapInfo(bitmap.get()).bmWidth, s.width);
        EXPECT_EQ(BitmapInfo(bitmap.get()).bmHeight, s.height);
    }
    // The logo's transparent corner comes out white.
    UniqueBitmap bitmap = LoadScaledPng(logo, 112, 112);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap.get());
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteDC(dc);

    EXPECT_EQ(LoadScaledPng(L"", 10, 10), nullptr);
    EXPECT_EQ(LoadScaledPng(logo, 10, 0), nullptr);
    EXPECT_EQ(LoadScaledPng(logo + L".missing", 10, 10), nullptr);
}

}  // namespace

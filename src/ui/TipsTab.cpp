/*
 * Fills the Tips tab with its pictures, fonts and link, and answers its buttons. InstallTipsHooks
 * connects these functions to the main window, which then calls them through its hooks. Addresses
 * and pages come from GetMakerIdentifiers; web links go through OpenLink, while the two coin
 * addresses open a dialog. The bitmaps and fonts are owned here and only lent to the controls, so
 * they must live as long as the controls that use them.
 */
#include "ui/TipsTab.h"

#include "core/Owners.h"
#include "base/DataPaths.h"
#include "base/Localization.h"
#include "ui/AboutDialog.h"
#include "ui/AddressDialog.h"
#include "ui/Birthday.h"
#include "ui/BirthdayDate.h"
#include "ui/ControlIds.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowState.h"
#include "ui/Pictures.h"
#include "ui/QuickGuide.h"
#include "ui/ShellOpen.h"
#include "ui/TranslatedMessage.h"

namespace {

// The four support buttons and the gift button, in this order, with their pictures.
struct ButtonPicture {
    // The path is relative and is resolved when the picture is loaded; size is the edge length in
    // pixels.
    const wchar_t* path;
    int size;
};
const ButtonPicture kButtonPictures[5] = {
    {L"src\\images\\logo_btc.png", 22},      {L"src\\images\\logo_eth.png", 22},
    {L"src\\images\\logo_kofi.png", 22},     {L"src\\images\\logo_buycoffee.png", 22},
    {L"src\\images\\grumbo_birthday.png", 26},
};
constexpr int kGiftButtonSize = 40;

UniqueBitmap gLogo;
UniqueFont gMessageFont;
UniqueFont gLinkFont;
// Both arrays share the index of kButtonPictures: 0 to 3 for the support buttons, 4 for the gift
// button.
HWND gPictureControls[5] = {};
UniqueBitmap gPictureBitmaps[5];

// Leaves *font unchanged when the system query fails, so the callers build the fallback instead.
bool SystemMessageFont(LOGFONTW* font) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return false;
    *font = metrics.lfMessageFont;
    return true;
}

LOGFONTW FallbackFont(int height, int weight, bool underline) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfUnderline = underline ? TRUE : FALSE;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    return font;
}

// Created on first use and kept, so applying the texts again reuses the same handle. The negative
// height asks for a character height of 28 rather than a cell height. If creation fails, the next
// call tries again.
HFONT MessageFont() {
    if (!gMessageFont) {
        LOGFONTW font{};
        if (SystemMessageFont(&font)) {
            font.lfHeight = -28;
            font.lfWeight = FW_BOLD;
        } else {
            font = FallbackFont(-28, FW_BOLD, false);
        }
        gMessageFont.reset(CreateFontIndirectW(&font));
    }
    return gMessageFont.get();
}

// Keeps the size and weight of the system message font and only adds the underline; the fixed size
// is used just for the fallback.
HFONT LinkFont() {
    if (!gLinkFont) {
        LOGFONTW font{};
        if (SystemMessageFont(&font))
            font.lfUnderline = TRUE;
        else
            font = FallbackFont(-16, FW_NORMAL, true);
        gLinkFont.reset(CreateFontIndirectW(&font));
    }
    return gLinkFont.get();
}

void OpenWebsite(HWND mainWindow) {
    OpenLink(mainWindow, GetMakerIdentifiers().website);
}

// Only clicks pass; other notifications of these buttons, such as focus changes, are dropped.
void OnTipsCommand(HWND mainWindow, int id, int code) {
    if (code == BN_CLICKED)
        HandleTipsCommand(mainWindow, id);
}

}  // namespace

bool OpenLink(HWND owner, const std::wstring& address) {
    if (address.empty())
        return false;
    if (ShellOpen(owner, address) > 32)
        return true;
    ShowTranslatedMessage(owner, L"tips.link_error.message", L"tips.link_error.title", MB_OK | MB_ICONERROR);
    return false;
}

void LoadTipsTabPictures(HWND mainWindow) {
    MainWindowControls& c = MainControls();
    gLogo.reset();
    if (c.tipsPicture) {
        gLogo = LoadScaledPng(FindResourceFile(L"src\\images\\logo_grumbo.png"), 112, 112);
        // The control does not take ownership of the bitmap; gLogo keeps it alive. A null bitmap
        // clears the picture.
        SendMessageW(c.tipsPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(gLogo.get()));
    }
    if (c.tipsMessage)
        SendMessageW(c.tipsMessage, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont()), TRUE);
    if (c.tipsLink) {
        SendMessageW(c.tipsLink, WM_SETFONT, reinterpret_cast<WPARAM>(LinkFont()), TRUE);
        SetWindowTextW(c.tipsLink, GetMakerIdentifiers().website.c_str());
    }
    LoadTipsButtonPictures(mainWindow);
}

void LoadTipsButtonPictures(HWND mainWindow) {
    MainWindowControls& c = MainControls();
    // Must follow the order of kButtonPictures, as one index selects the button, its picture and
    // its stored handles.
    HWND buttons[5] = {c.tipsButtons[0], c.tipsButtons[1], c.tipsButtons[2], c.tipsButtons[3], c.giftButton};
    for (int i = 0; i < 5; ++i) {
        const int size = kButtonPictures[i].size;
        // Grumbo sits in the middle of the square gift button; the marks stand left of the captions.
        const int x = i == 4 ? (kGiftButtonSize - size) / 2 : 12;
        // For the gift button this is (40 - 26) / 2 = 7 pixels on each side.
        const int y = i == 4 ? (kGiftButtonSize - size) / 2 : 9;
        SetImageInControl(buttons[i], &gPictureControls[i], &gPictureBitmaps[i], kButtonPictures[i].path, size, x, y);
    }
}

// The button flags follow the order of the support buttons, so a swapped line would show or hide
// the wrong one.
TipsTabContent TipsTabContentFor(const MakerIdentifiers& maker) {
    TipsTabContent content;
    content.link = !maker.website.empty();
    content.buttons[0] = !maker.bitcoinAddress.empty();
    content.buttons[1] = !maker.ethereumAddress.empty();
    content.buttons[2] = !maker.kofiPage.empty();
    content.buttons[3] = !maker.buyMeACoffeePage.empty();
    return content;
}

void HandleTipsCommand(HWND mainWindow, int id) {
    const MakerIdentifiers& maker = GetMakerIdentifiers();
    switch (id) {
        case ID_TIPS_BTC:
            OpenTipsAddressDialog(mainWindow, Translate(L"tips.modal.title.btc"), maker.bitcoinAddress,
                                  L"src\\images\\addr_btc.png");
            return;
        case ID_TIPS_ETH:
            OpenTipsAddressDialog(mainWindow, Translate(L"tips.modal.title.eth"), maker.ethereumAddress,
                                  L"src\\images\\addr_eth.png");
            return;
        case ID_TIPS_KOFI:
            OpenLink(mainWindow, maker.kofiPage);
            return;
        case ID_TIPS_BMC:
            OpenLink(mainWindow, maker.buyMeACoffeePage);
            return;
        case ID_GIFT_BUTTON:
            // The birthday may have moved out of range since the button was shown, so the days are
            // counted again at the click.
            if (DaysUntilBirthday() <= kBirthdaySoonDays)
                ShowBirthdayDialog(mainWindow, false);
            return;
        default:
            return;
    }
}

bool RegisterTipsWindowClasses(HINSTANCE instance) {
    bool ok = RegisterAboutDialogClass(instance);
    // The call stands before "&& ok" so that every class is registered even after an earlier one
    // failed; the result is true only when all four succeeded.
    ok = RegisterTipsAddressDialogClass(instance) && ok;
    ok = RegisterBirthdayDialogClass(instance) && ok;
    return RegisterQuickGuideStartupDialogClass(instance) && ok;
}

// The caller must provide room for three entries; the array size in the parameter is not enforced.
void GetOpenTipsWindows(HWND windows[3]) {
    windows[0] = GetAboutDialog();
    windows[1] = GetTipsAddressDialog();
    windows[2] = GetBirthdayDialog();
}

void InstallTipsHooks() {
    // Works on a copy: the six entries set below take effect only with the SetMainWindowHooks call
    // at the end.
    MainWindowHooks hooks = GetMainWindowHooks();
    hooks.loadTipsPictures = LoadTipsTabPictures;
    hooks.onTipsCommand = OnTipsCommand;
    hooks.isBirthdayNear = IsBirthdaySoon;
    hooks.birthdayDayCheck = CheckDayChange;
    hooks.openQuickGuide = OpenQuickGuide;
    hooks.openWebsite = OpenWebsite;
    SetMainWindowHooks(hooks);
}

// The handles end up empty, so the fonts and pictures can be created afresh if the tab is loaded
// again.
void FreeTipsResources() {
    gLogo.reset();
    for (int i = 0; i < 5; ++i) {
        gPictureBitmaps[i].reset();
        gPictureControls[i] = nullptr;  // destroyed with their buttons
    }
    gMessageFont.reset();
    gLinkFont.reset();
}

HBITMAP GetTipsLogoBitmap() {
    return gLogo.get();
}

// An index outside 0 to 4 gives null instead of reading past the array.
HWND GetTipsButtonPicture(int index) {
    return index >= 0 && index < 5 ? gPictureControls[index] : nullptr;
}

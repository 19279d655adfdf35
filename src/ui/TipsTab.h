#pragma once
// The Tips tab: Grumbo's logo, the message and the link to the maker's website, the four support
// buttons with their small marks, and the gift button of the Rules tab. Main thread only.

#include <windows.h>

#include <string>

#include "base/MakerIdentifiers.h"

// What the Tips tab offers in a build: the website link and the support buttons (BTC, ETH, Ko-fi,
// Buy Me a Coffee, in this order) whose address or page the build names. The shown buttons stand
// one under the other without gaps (MainLayout).
struct TipsTabContent {
    bool link = true;
    bool buttons[4] = {true, true, true, true};
};
TipsTabContent TipsTabContentFor(const MakerIdentifiers& maker);

// Opens a web address with the shell. An empty address does nothing (false); a failure shows the
// link-error box and gives false.
bool OpenLink(HWND owner, const std::wstring& address);

// The logo (112 x 112) and the fonts of the message and the link. Called at creation and whenever
// the texts are applied again.
void LoadTipsTabPictures(HWND mainWindow);
// The marks inside the four support buttons (22 x 22) and Grumbo in the gift button (26 x 26).
void LoadTipsButtonPictures(HWND mainWindow);

// Buttons 2025 to 2028 of the Tips tab and the gift button 2035. A button whose address or page the
// build does not name does nothing (it is not shown either).
void HandleTipsCommand(HWND mainWindow, int id);

// Registers the classes of the About, address, birthday and quick-guide windows.
bool RegisterTipsWindowClasses(HINSTANCE instance);

// The small windows of this group that take dialog navigation (Enter, Esc, Tab) from the main
// message loop; null entries for those not open.
void GetOpenTipsWindows(HWND windows[3]);

// Puts the Tips tab, birthday and quick-guide handlers into the main window's hooks (keeping the
// hooks others installed). The program does it before the main window is created.
void InstallTipsHooks();

// Frees the logo, the button pictures and the fonts (shutdown, after the window is gone).
void FreeTipsResources();

// What the tests read back: the logo bitmap and the picture control inside a Tips tab button
// (index 0..3) or the gift button (index 4); null when none.
HBITMAP GetTipsLogoBitmap();
HWND GetTipsButtonPicture(int index);

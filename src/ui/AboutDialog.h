#pragma once
// The About dialog, class "AboutDialogClass" (opened from Help > About by the main window): the
// program's icon, name, version, maker and a link to the maker's website (none when the build
// names no website).

#include <windows.h>

// The program's version as About shows it; the build passes the one version every place uses.
#ifndef SORTWELL_VERSION
#define SORTWELL_VERSION L"1.0"
#endif
constexpr const wchar_t* kProgramVersion = SORTWELL_VERSION;

constexpr wchar_t kAboutDialogClass[] = L"AboutDialogClass";
constexpr int ID_ABOUT_LINK = 2032;
constexpr int ID_ABOUT_ICON = 2051;
constexpr int ID_ABOUT_NAME = 2052;
constexpr int ID_ABOUT_VERSION = 2053;

// Button-face background and the main icon 101, as the other windows of the program.
bool RegisterAboutDialogClass(HINSTANCE instance);

// "Version " followed by the program's version.
const wchar_t* AboutVersionLine();

// The open About window, or null.
HWND GetAboutDialog();

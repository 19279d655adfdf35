#pragma once
// The controls of the Settings tab: created inside the settings container, captioned in the active
// language and set from AppSettings. What a change of each control does is in SettingsCommands.h;
// where the controls sit and how the page scrolls is in SettingsPage.h.

#include <windows.h>

#include <string>
#include <vector>

// Creates every row's label, value control and "?" button and the three group boxes as hidden
// children of the container, gives them their initial values and registers them with the page
// layout (SetSettingsPageControls).
void CreateSettingsControls(HWND mainWindow, HWND container);

// Captions of the group boxes, labels, check boxes and push buttons; the close-behaviour and
// log-level lists refilled in the active language with their selections kept; the language list
// rebuilt. Part of ApplyUiTexts.
void ApplySettingsTexts(HWND mainWindow);

// Rebuilds the language list: "en" as the English entry first, then every language file found, in
// its order; selects the entry of languageCode (entry 0 when none matches).
void FillLanguageCombo();
// The codes parallel to the language selector's entries.
const std::vector<std::wstring>& LanguageComboCodes();

// Sets every control from AppSettings (after a reset), then the mode controls, the language list,
// the tooltip settings and the Log tab.
void RefreshSettingsControls(HWND mainWindow);

// "Start automatically with Windows", with the portable note in parentheses in portable mode.
std::wstring StartWithWindowsCaption();

// A settings control by its id (a child of the settings container); null when absent.
HWND SettingsControl(int id);

#pragma once
// What a change of each Settings tab control does. There is no OK or Apply: every accepted change
// is stored, "settings.ini" is written, a "Settings changed: ..." line is logged and the parts of
// the program that depend on the setting are told (watchers, Log tab, tooltips, layout, language).

#include <windows.h>

#include <string>

// The command router's entry for the settings ids (2002..2039 and 2048): edits react to EN_CHANGE,
// check boxes and push buttons to BN_CLICKED, drop-down lists to CBN_SELCHANGE; everything else is
// ignored.
void OnSettingsCommand(HWND mainWindow, int id, int code, HWND control);

// The numeric edits' rule: the text (at most 31 characters are read) converted as a base-10 integer
// (leading blanks and a sign allowed, saturating at the 32-bit limits) is taken only when the text
// is not empty, the conversion used all of it, the value lies in minimum..maximum and differs from
// current.
bool AcceptNumericText(const std::wstring& text, int minimum, int maximum, int current, int& value);

// Tests replace the autostart registration (a Run key that cannot be written cannot be arranged in
// a shared Wine prefix). Null restores SetAutostart.
using AutostartSetter = bool (*)(bool enable);
void SetAutostartSetterForTesting(AutostartSetter setter);

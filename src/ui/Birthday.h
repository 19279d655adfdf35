#pragma once
// Grumbo's birthday dialog, class "BirthdayDialogClass": once a year on 15 November by itself (at
// startup or when the date changes while the program runs), and from the gift button of the Rules
// tab in the week before. Not modal: the main window is disabled while it is open, but the caller
// goes on. Main thread only.

#include <windows.h>

constexpr wchar_t kBirthdayDialogClass[] = L"BirthdayDialogClass";
constexpr int ID_BIRTHDAY_TEXT = 1001;
constexpr int ID_BIRTHDAY_GIVE_FOOD = 2033;
constexpr int ID_BIRTHDAY_LEAVE = 2034;

bool RegisterBirthdayDialogClass(HINSTANCE instance);

// At startup and on a change of date: on the birthday, when the dialog was not shown this year,
// brings the main window back (from the notification area or minimised) and shows the dialog,
// recording the year. An unattended run (app/UnattendedRun.h) only logs that it was left for later.
void CheckBirthday(HWND mainWindow);

// On every housekeeping tick: runs CheckBirthday when the local date differs from the one of the
// previous tick. The first tick only remembers the date.
void CheckDayChange(HWND mainWindow);

// Opens the dialog (false when there is no owner, it is already open or it cannot be created).
// With recordYear the current year is stored in lastBirthdayPromptYear and the settings are saved.
bool ShowBirthdayDialog(HWND owner, bool recordYear);

// The open dialog, or null.
HWND GetBirthdayDialog();

// Test seam: forgets the date remembered by CheckDayChange.
void ResetDayChangeForTests();

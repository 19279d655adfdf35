#pragma once
// The quick guide: opening its PDF (Help > Quick Guide) and the prompt offered at startup, class
// "QuickGuideStartupDialogClass", a small modal window with "Don't show this message again".

#include <windows.h>

constexpr wchar_t kQuickGuideStartupDialogClass[] = L"QuickGuideStartupDialogClass";
constexpr int ID_QUICKGUIDE_DONT_SHOW = 2516;
constexpr int ID_QUICKGUIDE_TEXT = 2517;

bool RegisterQuickGuideStartupDialogClass(HINSTANCE instance);

// Opens the guide of the active language (or the English one) with the shell, or says that it is
// missing.
void OpenQuickGuide(HWND owner);

// The startup prompt: nothing when it was switched off or no guide exists, and nothing but a log
// line in an unattended run (app/UnattendedRun.h). Runs its own message loop until the prompt is
// answered, then stores "don't show again" and opens the guide if asked.
void OfferQuickGuideAtStartup(HWND owner);

// Gives the main window back after a prompt: enabled, restored when minimised, active, in front,
// with the focus on its tab control.
void ActivateOwnerWindow(HWND window);

// The open prompt, or null.
HWND GetQuickGuidePrompt();

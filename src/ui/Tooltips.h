#pragma once
// The main window's one tooltip control. Every control that explains itself is registered once,
// with its text in the language active at that moment; the Settings tab switches the control on
// and off and sets its delay.

#include <windows.h>

#include <string>
#include <vector>

// Creates the tooltip control (once; topmost, always shown, owned by the main window) and registers
// every tool in its fixed order, then ApplyTooltipSettings. Call after every control exists.
void CreateTooltips(HWND mainWindow);

// Applies tooltipDelaySeconds (initial delay), a 100 ms reshow delay, a 400-pixel wrap width and
// showTooltips (activation) to the tooltip control. Nothing without one.
void ApplyTooltipSettings();

// The tooltip control (null before CreateTooltips or when its creation failed).
HWND GetTooltipWindow();

// The initial delay in milliseconds for a setting in seconds: the 32-bit product, 1000 when it is
// negative.
int TooltipInitialDelayMs(int seconds);

// One row of the tool table: the control and the key of its text, in registration order.
struct TooltipTool {
    HWND control;
    const wchar_t* key;
};
// The tools of the current main window in registration order (controls that do not exist are
// left out).
std::vector<TooltipTool> CollectTooltipTools(HWND mainWindow);

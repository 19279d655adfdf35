#pragma once
// Making translated captions fit their buttons: measured widths, font shrinking and caption
// wrapping. The base font and a cache of its sizes live for the process.

#include <windows.h>

#include <string>

// Text width of the control's caption with the base font at its own height, plus 16, clamped to
// minimum..maximum. A missing control yields the minimum.
int MeasureButtonWidth(HWND control, int minimum, int maximum);

// The narrowest width (clamped the same way) at which the caption still fits at the base font: on a
// multi-line button wrapped at its first space, else the same as MeasureButtonWidth.
int MeasureCompactButtonWidth(HWND control, int minimum, int maximum);

// Gives the control the largest cached font (from the base height down to 11) whose one-line
// caption fits into width - 16.
void FitButtonFont(HWND control, int width);

// The layout pass's fitting of a row button to the width it was given: the largest cached font (from
// the base height down to 8) at which the caption fits into width - 16, on one line or, on a
// multi-line button, wrapped at its first space (one line wins at equal size). Sets both.
void FitButtonCaption(HWND control, int width);

// The widest line of the control's caption in the control's own font (what is drawn).
int CaptionWidthWithFont(HWND control);

// The caption to set on a multi-line button: line feeds become spaces and, when the text is wider
// than the control's client width - 16, the first space becomes a line feed.
std::wstring WrapButtonCaption(HWND control, const std::wstring& text);

// The base font height in use (negative: character height), taken once from the first control.
int BaseFontHeight();

// The screen's vertical dots per inch (96 when it cannot be read), for fonts given in points.
int ScreenDpiY();

// Frees the cached fonts (shutdown).
void FreeButtonFonts();

#pragma once
// Making translated captions fit their buttons: measured widths, font shrinking and caption
// wrapping. The base font and a cache of its sizes live for the process.

#include <windows.h>

#include <string>

// Text width of the control's caption with the base font at its own height, plus 16, clamped to
// minimum..maximum. A missing control yields the minimum.
int MeasureButtonWidth(HWND control, int minimum, int maximum);

// Gives the control the largest cached font (from the base height down to 11) whose one-line
// caption fits into width - 16.
void FitButtonFont(HWND control, int width);

// The caption to set on a multi-line button: line feeds become spaces and, when the text is wider
// than the control's client width - 16, the first space becomes a line feed.
std::wstring WrapButtonCaption(HWND control, const std::wstring& text);

// The base font height in use (negative: character height), taken once from the first control.
int BaseFontHeight();

// Frees the cached fonts (shutdown).
void FreeButtonFonts();

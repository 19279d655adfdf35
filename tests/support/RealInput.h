#pragma once
// Real mouse and keyboard input (SendInput) for the tests of the input layer, which run alone: the
// input goes to whatever window is in front or under the cursor, as a user's would. Each call pumps
// the test thread's messages while the input is delivered.

#include <windows.h>

#include <functional>

namespace test {

// Pumps the calling thread's messages for ms milliseconds; filter (when given) sees each message
// first and takes it by returning true, as a message loop's filter does.
void PumpInput(DWORD ms, const std::function<bool(MSG&)>& filter = nullptr);

// Mouse, in screen coordinates.
void MouseMoveTo(POINT screen, const std::function<bool(MSG&)>& filter = nullptr);
void MouseDrag(POINT from, POINT to, const std::function<bool(MSG&)>& filter = nullptr);
void MouseClick(POINT screen, const std::function<bool(MSG&)>& filter = nullptr);
void MouseDoubleClick(POINT screen, const std::function<bool(MSG&)>& filter = nullptr);

// A key press and release, with Shift held around it when asked.
void PressKey(WORD vk, bool shift = false, const std::function<bool(MSG&)>& filter = nullptr);

// Brings a top-level window to the front and waits until it is the foreground window.
bool BringToFront(HWND window);

// The screen point of a client point of the window.
POINT ScreenPoint(HWND window, int clientX, int clientY);

}  // namespace test

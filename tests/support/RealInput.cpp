/*
 * Builds mouse and keyboard events, injects them with SendInput and then pumps the calling
 * thread's messages for a fixed time so that its windows can react. The mouse functions first move
 * the cursor to the target and let that settle before they press a button. The optional filter is
 * passed down to each pump, where it can take messages before they are dispatched. The pauses are
 * part of the behaviour: they give the system time to deliver the input before the next step.
 */
#include "support/RealInput.h"

namespace test {

namespace {

void Send(INPUT* inputs, UINT count) {
    SendInput(count, inputs, sizeof(INPUT));
}

INPUT MouseInput(DWORD flags, POINT screen) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // Absolute positions run from 0 to 65535 across the primary screen, and adding about half the
    // divisor rounds to the nearest unit. With a width of 1920, x = 0 gives 0, x = 960 gives 32785
    // and x = 1919 gives 65535.
    input.mi.dx = LONG((screen.x * 65535LL + width / 2) / (width - 1));
    input.mi.dy = LONG((screen.y * 65535LL + height / 2) / (height - 1));
    // Button events carry the position too, so a press lands on the point even if the cursor has
    // moved since.
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    return input;
}

INPUT KeyInput(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

}  // namespace

void PumpInput(DWORD ms, const std::function<bool(MSG&)>& filter) {
    const ULONGLONG start = GetTickCount64();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A quit message is dropped before the filter sees it, so the pump lasts its full
            // time.
            if (msg.message == WM_QUIT)
                continue;
            if (filter && filter(msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Sleeps until input arrives or 10 ms pass, which keeps the time check running when no
        // messages come.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount64() - start < ms);
}

void MouseMoveTo(POINT screen, const std::function<bool(MSG&)>& filter) {
    INPUT input = MouseInput(0, screen);
    Send(&input, 1);
    PumpInput(60, filter);
}

void MouseDrag(POINT from, POINT to, const std::function<bool(MSG&)>& filter) {
    MouseMoveTo(from, filter);
    INPUT down = MouseInput(MOUSEEVENTF_LEFTDOWN, from);
    Send(&down, 1);
    PumpInput(60, filter);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on to. From x = 100 to 180
        // the steps are 110, 120 and so on up to 180.
        POINT at{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        INPUT move = MouseInput(0, at);
        Send(&move, 1);
        // Pumping after each step keeps Windows from merging the moves into a single WM_MOUSEMOVE.
        PumpInput(30, filter);
    }
    INPUT up = MouseInput(MOUSEEVENTF_LEFTUP, to);
    Send(&up, 1);
    PumpInput(100, filter);
}

void MouseClick(POINT screen, const std::function<bool(MSG&)>& filter) {
    MouseMoveTo(screen, filter);
    INPUT clicks[2] = {MouseInput(MOUSEEVENTF_LEFTDOWN, screen), MouseInput(MOUSEEVENTF_LEFTUP, screen)};
    Send(clicks, 2);
    PumpInput(100, filter);
}

void MouseDoubleClick(POINT screen, const std::function<bool(MSG&)>& filter) {
    MouseMoveTo(screen, filter);
    INPUT clicks[4] = {MouseInput(MOUSEEVENTF_LEFTDOWN, screen), MouseInput(MOUSEEVENTF_LEFTUP, screen),
                       MouseInput(MOUSEEVENTF_LEFTDOWN, screen), MouseInput(MOUSEEVENTF_LEFTUP, screen)};
    // One SendInput call keeps the four events together, well within the double-click time.
    Send(clicks, 4);
    PumpInput(150, filter);
}

void PressKey(WORD vk, bool shift, const std::function<bool(MSG&)>& filter) {
    // Holds two events without Shift and four with it; Shift goes down first and comes up last.
    INPUT keys[4];
    UINT count = 0;
    if (shift)
        keys[count++] = KeyInput(VK_SHIFT, false);
    keys[count++] = KeyInput(vk, false);
    keys[count++] = KeyInput(vk, true);
    if (shift)
        keys[count++] = KeyInput(VK_SHIFT, true);
    Send(keys, count);
    PumpInput(80, filter);
}

bool BringToFront(HWND window) {
    // Windows may refuse a foreground request, so it is repeated up to 50 times with 20 ms of
    // pumping between, about one second in all.
    for (int attempt = 0; attempt < 50; ++attempt) {
        SetForegroundWindow(window);
        PumpInput(20);
        if (GetForegroundWindow() == window)
            return true;
    }
    return false;
}

POINT ScreenPoint(HWND window, int clientX, int clientY) {
    POINT point{clientX, clientY};
    ClientToScreen(window, &point);
    return point;
}

}  // namespace test

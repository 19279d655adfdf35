// The owned-window mechanism on its own, with a probe window: the owner is disabled while the window
// is open and enabled and brought to the front again on every way it closes. In the input layer
// because the foreground window is shared by every process on the desktop.

#include <windows.h>

#include <gtest/gtest.h>

#include "support/MainWindowHarness.h"
#include "ui/OwnedWindow.h"

namespace {

using test::MainWindowHarness;

// A minimal owned window that gives its owner back the way every dialog of the program does.
LRESULT CALLBACK ProbeWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            ReleaseOwnedWindow(hwnd);
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            OwnedWindowDestroyed(hwnd);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

TEST(OwnedDialogs, TheOwnerIsGivenBackOnEveryWayAWindowCloses) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ProbeWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Sortwell.OwnedProbe";
    RegisterClassExW(&wc);

    MainWindowHarness h;
    h.Create();
    ASSERT_TRUE(h.window);
    enum class Path { FrameClose, DestroyedDirectly };
    for (Path path : {Path::FrameClose, Path::DestroyedDirectly}) {
        SCOPED_TRACE(int(path));
        OwnedWindowSpec request;
        request.className = wc.lpszClassName;
        request.title = L"probe";
        request.width = 300;
        request.height = 200;
        HWND probe = OpenOwnedWindow(h.window, request);
        ASSERT_TRUE(probe);
        h.Pump();
        EXPECT_FALSE(IsWindowEnabled(h.window));
        EXPECT_EQ(GetWindow(probe, GW_OWNER), h.window);
        if (path == Path::FrameClose)
            SendMessageW(probe, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            DestroyWindow(probe);
        h.Pump();
        EXPECT_FALSE(IsWindow(probe));
        EXPECT_TRUE(IsWindowEnabled(h.window));
        EXPECT_EQ(GetForegroundWindow(), h.window) << "the main window is brought back to the front";
    }
}

}  // namespace

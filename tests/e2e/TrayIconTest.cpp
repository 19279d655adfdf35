// The notification-area icon against Wine's real shell tray. These run in the e2e exe because they
// share the desktop's one tray with the tests that start sortwell.exe.

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include "ui/Tray.h"

namespace {

struct TrayWindow : ::testing::Test {
    HWND parent = nullptr;
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SortwellTrayTestWindow";
        RegisterClassW(&wc);
        parent = CreateWindowExW(0, wc.lpszClassName, L"tray owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override {
        RemoveTrayIcon();
        DestroyWindow(parent);
    }
};

}  // namespace

TEST_F(TrayWindow, MinimizingToTrayTwiceAddsOneIconAndRestoringRemovesIt) {
    ShowWindow(parent, SW_SHOW);
    MinimizeToTray(parent);
    EXPECT_TRUE(IsInTray());
    EXPECT_FALSE(IsWindowVisible(parent));
    MinimizeToTray(parent);
    EXPECT_TRUE(IsInTray());
    // A second NIM_ADD for the same icon would fail; deleting once must leave none behind.
    RestoreFromTray(parent);
    EXPECT_FALSE(IsInTray());
    EXPECT_TRUE(IsWindowVisible(parent));
    NOTIFYICONDATAW probe{};
    probe.cbSize = sizeof(probe);
    probe.hWnd = parent;
    probe.uID = kTrayIconId;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &probe));
}

TEST_F(TrayWindow, LeftClickOnTheIconRestoresAndOtherIdsAreIgnored) {
    MinimizeToTray(parent);
    HandleTrayNotify(parent, 7, WM_LBUTTONUP);
    EXPECT_TRUE(IsInTray());
    HandleTrayNotify(parent, kTrayIconId, WM_MOUSEMOVE);
    EXPECT_TRUE(IsInTray());
    HandleTrayNotify(parent, kTrayIconId, WM_LBUTTONUP);
    EXPECT_FALSE(IsInTray());
    EXPECT_TRUE(IsWindowVisible(parent));
}

TEST_F(TrayWindow, ExplorerRestartAddsTheIconAgainOnlyWhileHidden) {
    HandleTaskbarCreated(parent);
    EXPECT_FALSE(IsInTray());
    MinimizeToTray(parent);
    HandleTaskbarCreated(parent);
    EXPECT_TRUE(IsInTray());
    RemoveTrayIcon();
    EXPECT_FALSE(IsInTray());
    EXPECT_NE(TaskbarCreatedMessage(), 0u);
}

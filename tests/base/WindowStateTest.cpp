/*
 * Checks how the main window's place on the screen is kept between runs. A fixed record of 32
 * bytes in ui-state.bin is decoded by LoadWindowState into a cache shared by the whole process,
 * and ComputeInitialWindowPlacement turns such a cache into the first position and size.
 * SaveWindowState takes its values from a window, or from the cache when it is given none. That
 * makes the order matter: a save without a window writes whatever the last load left in the cache.
 */
#include "base/WindowState.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>

#include "support/AppStateFixture.h"
#include "support/TestFiles.h"

using test::AppStateFixture;

namespace {

// Magic and version keep the defaults of UiStateRecord, so the result is a record the decoder
// accepts. Tests that need a damaged one change or cut these bytes afterwards.
std::string ValidRecordBytes(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                             std::int32_t hasRect, std::int32_t maximized) {
    UiStateRecord r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    r.hasRect = hasRect;
    r.maximized = maximized;
    return EncodeUiStateRecord(r);
}

UiStateRecord ReadRecord(const std::wstring& path) {
    UiStateRecord r{};
    // Clears the default magic, so that a caller who finds the right one knows it came from the
    // file.
    r.magic = 0;
    EXPECT_TRUE(DecodeUiStateRecord(test::ReadBytes(path), r));
    return r;
}

// A plain top-level window whose placement the tests set.
struct PlainWindow {
    PlainWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SortwellWindowStateTest";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, wc.lpszClassName, L"placement", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                               nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~PlainWindow() { DestroyWindow(hwnd); }
    // Sets the restored rectangle and the show state in one call. The current placement is read
    // first so that the fields not set here keep their values, and length must be filled in before
    // either call.
    void Place(RECT normal, UINT showCmd) {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof(wp);
        GetWindowPlacement(hwnd, &wp);
        wp.rcNormalPosition = normal;
        wp.showCmd = showCmd;
        SetWindowPlacement(hwnd, &wp);
    }
    HWND hwnd = nullptr;
};

}  // namespace

TEST(WindowStateRecord, IsThirtyTwoLittleEndianBytesStartingWithTheMagic) {
    // The values make byte order and sign visible: -8 is stored as f8 ff ff ff, 1000 (0x3e8) as e8
    // 03 00 00, and 0x01020304 with its lowest byte, 04, first.
    std::string bytes = ValidRecordBytes(-8, 20, 1000, 0x01020304, 1, 1);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes.substr(0, 4), "UWM1");
    // The explicit length is needed: without it the string would end at the first zero byte.
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(8, 4), std::string("\xf8\xff\xff\xff", 4));
    EXPECT_EQ(bytes.substr(12, 4), std::string("\x14\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(16, 4), std::string("\xe8\x03\x00\x00", 4));
    EXPECT_EQ(bytes.substr(20, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(bytes.substr(24, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(28, 4), std::string("\x01\x00\x00\x00", 4));

    UiStateRecord back;
    ASSERT_TRUE(DecodeUiStateRecord(bytes, back));
    EXPECT_EQ(back.left, -8);
    EXPECT_EQ(back.bottom, 0x01020304);
    // One byte short of a full record is refused.
    EXPECT_FALSE(DecodeUiStateRecord(bytes.substr(0, 31), back));
}

// One file content with the expected return value and cache. When writeFile is false, bytes is not
// used.
struct LoadCase {
    const char* what;
    bool writeFile;
    std::string bytes;
    bool result;
    bool hasRect;
    bool maximized;
};

TEST(WindowStateLoad, RestoresOnlyAValidRecord) {
    std::string version2 = ValidRecordBytes(10, 20, 900, 700, 1, 1);
    // Byte 4 is the lowest byte of the version, so this turns version 1 into version 2.
    version2[4] = 2;
    std::string badMagic = ValidRecordBytes(10, 20, 900, 700, 1, 1);
    badMagic[3] = '2';
    // A missing file counts as success with nothing restored, while a file that is present but not
    // valid counts as failure. Both leave the cache without a rectangle and not maximized.
    const LoadCase cases[] = {
        {"no file", false, "", true, false, false},
        {"empty file", true, "", false, false, false},
        {"31 bytes", true, ValidRecordBytes(10, 20, 900, 700, 1, 1).substr(0, 31), false, false, false},
        {"version 2", true, version2, false, false, false},
        {"wrong magic", true, badMagic, false, false, false},
        {"valid with rectangle", true, ValidRecordBytes(10, 20, 900, 700, 1, 0), true, true, false},
        {"valid maximized without rectangle", true, ValidRecordBytes(0, 0, 0, 0, 0, 1), true, false, true},
        {"any nonzero maximized counts", true, ValidRecordBytes(10, 20, 900, 700, 7, -3), true, true, true},
        {"longer file reads its first 32 bytes", true, ValidRecordBytes(10, 20, 900, 700, 1, 1) + "junk",
         true, true, true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        AppStateFixture app;
        // A stale cache must not survive a load that restores nothing.
        WindowStateCache stale;
        stale.hasRect = true;
        stale.rect = RECT{1, 2, 3, 4};
        stale.maximized = true;
        SetWindowStateCache(stale);
        if (c.writeFile)
            test::WriteBytes(app.DataPath(L"ui-state.bin"), c.bytes);
        EXPECT_EQ(LoadWindowState(), c.result);
        WindowStateCache cache = GetWindowStateCache();
        EXPECT_EQ(cache.hasRect, c.hasRect);
        EXPECT_EQ(cache.maximized, c.maximized);
        // Without a rectangle the cached coordinates have no meaning, so they are not compared.
        if (c.hasRect) {
            EXPECT_EQ(cache.rect.left, 10);
            EXPECT_EQ(cache.rect.top, 20);
            EXPECT_EQ(cache.rect.right, 900);
            EXPECT_EQ(cache.rect.bottom, 700);
        }
    }
}

// With no window to ask, the save must fall back on the loaded cache; otherwise it would replace a
// good position with zeros.
TEST(WindowStateSave, WithoutAWindowTheRestoredRectangleIsWrittenBack) {
    AppStateFixture app;
    test::WriteBytes(app.DataPath(L"ui-state.bin"), ValidRecordBytes(10, 20, 900, 700, 1, 1));
    ASSERT_TRUE(LoadWindowState());
    ASSERT_TRUE(SaveWindowState(nullptr));
    EXPECT_EQ(test::ReadBytes(app.DataPath(L"ui-state.bin")), ValidRecordBytes(10, 20, 900, 700, 1, 1));
}

TEST(WindowStateSave, WithNothingKnownZerosAreWrittenWithoutARectangle) {
    AppStateFixture app;
    // No file exists, so this load succeeds and leaves the cache empty, whatever was in it before.
    ASSERT_TRUE(LoadWindowState());
    ASSERT_TRUE(SaveWindowState(nullptr));
    EXPECT_EQ(test::ReadBytes(app.DataPath(L"ui-state.bin")), ValidRecordBytes(0, 0, 0, 0, 0, 0));
}

TEST(WindowStateSave, ADamagedFileIsOverwrittenByTheNextSave) {
    AppStateFixture app;
    // Seven bytes, too short for a record. The refused load must not block later saves, or the
    // file would stay damaged for good.
    test::WriteBytes(app.DataPath(L"ui-state.bin"), "garbage");
    EXPECT_FALSE(LoadWindowState());
    ASSERT_TRUE(SaveWindowState(nullptr));
    EXPECT_TRUE(LoadWindowState());
}

TEST(WindowStateSave, TheNormalRectangleAndTheMaximizedFlagComeFromTheWindow) {
    AppStateFixture app;
    PlainWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    const RECT normal{100, 120, 900, 720};

    window.Place(normal, SW_SHOWNORMAL);
    ASSERT_TRUE(SaveWindowState(window.hwnd));
    UiStateRecord r = ReadRecord(app.DataPath(L"ui-state.bin"));
    EXPECT_EQ(r.magic, kUiStateMagic);
    EXPECT_EQ(r.version, 1u);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right, 900);
    EXPECT_EQ(r.bottom, 720);
    EXPECT_EQ(r.hasRect, 1);
    EXPECT_EQ(r.maximized, 0);

    // Maximized: the normal rectangle is still the one written, not the screen-filling one.
    window.Place(normal, SW_SHOWMAXIMIZED);
    // Makes sure the window really is maximized, since the checks below would prove nothing
    // otherwise.
    ASSERT_TRUE(IsZoomed(window.hwnd));
    ASSERT_TRUE(SaveWindowState(window.hwnd));
    r = ReadRecord(app.DataPath(L"ui-state.bin"));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 900);
    EXPECT_EQ(r.maximized, 1);
    EXPECT_TRUE(GetWindowStateCache().maximized);

    // Minimized from maximized: the flag from before is kept.
    ShowWindow(window.hwnd, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window.hwnd));
    ASSERT_TRUE(SaveWindowState(window.hwnd));
    EXPECT_EQ(ReadRecord(app.DataPath(L"ui-state.bin")).maximized, 1);

    // Restored: the flag is cleared. (Restoring a window minimized from maximized first brings it back
    // maximized.)
    for (int i = 0; i < 3 && (IsIconic(window.hwnd) || IsZoomed(window.hwnd)); ++i)
        ShowWindow(window.hwnd, SW_RESTORE);
    // The loop above gives up after three tries, so a window that does not return to normal fails
    // here instead of hanging the test.
    ASSERT_FALSE(IsZoomed(window.hwnd));
    ASSERT_FALSE(IsIconic(window.hwnd));
    ASSERT_TRUE(SaveWindowState(window.hwnd));
    EXPECT_EQ(ReadRecord(app.DataPath(L"ui-state.bin")).maximized, 0);
    EXPECT_FALSE(GetWindowStateCache().maximized);
}

TEST(WindowStateSave, AFileThatCannotBeReplacedReportsFailure) {
    AppStateFixture app;
    test::WriteBytes(app.DataPath(L"ui-state.bin"), ValidRecordBytes(10, 20, 900, 700, 1, 0));
    // The handle shares reading but neither writing nor deleting, so the file can be neither
    // rewritten nor replaced while it is open.
    HANDLE lock = CreateFileW(app.DataPath(L"ui-state.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(SaveWindowState(nullptr));
    CloseHandle(lock);
    // A failed save leaves the earlier record whole.
    EXPECT_EQ(test::ReadBytes(app.DataPath(L"ui-state.bin")), ValidRecordBytes(10, 20, 900, 700, 1, 0));
}

// One cache content and whether the default size is expected for it. The maximized flag is both
// input and expected output.
struct PlacementCase {
    const char* what;
    bool hasRect;
    RECT rect;
    bool maximized;
    bool useDefault;
};

TEST(WindowStatePlacement, SmallOrAbsentRectanglesFallBackTo1024By768) {
    // The limits are 640 and 480, both included: 620 - (-20) = 640 and 510 - 30 = 480 pass, while
    // 529 - 50 = 479 is one too low. The inverted rectangle has a width of 100 - 900 = -800.
    // INT_MAX - INT_MIN does not fit in an int, so that width has to be worked out in a wider type
    // or tested before subtracting.
    const PlacementCase cases[] = {
        {"nothing restored", false, RECT{}, false, true},
        {"600 x 800 is too narrow", true, RECT{0, 0, 600, 800}, false, true},
        {"800 x 479 is too low", true, RECT{50, 50, 850, 529}, false, true},
        {"640 x 480 is enough", true, RECT{-20, 30, 620, 510}, false, false},
        {"off-screen positions are kept", true, RECT{5000, 4000, 6000, 5000}, true, false},
        {"inverted rectangle", true, RECT{900, 700, 100, 100}, false, true},
        {"a width beyond int range", true, RECT{INT_MIN, 0, INT_MAX, 600}, false, true},
        {"maximized without rectangle", false, RECT{}, true, true},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        WindowStateCache cache;
        cache.hasRect = c.hasRect;
        cache.rect = c.rect;
        cache.maximized = c.maximized;
        InitialWindowPlacement p = ComputeInitialWindowPlacement(cache);
        EXPECT_EQ(p.useDefaultPosition, c.useDefault);
        // The flag passes through even when the rectangle is rejected, so a window can open
        // maximized with the default size behind it.
        EXPECT_EQ(p.maximized, c.maximized);
        if (c.useDefault) {
            EXPECT_EQ(p.width, 1024);
            EXPECT_EQ(p.height, 768);
        } else {
            // The rectangle is used as it is, without moving it onto a screen: 5000, 4000 stays
            // 5000, 4000. The plain subtractions below cannot overflow, because the extreme
            // rectangle expects the default and never gets here.
            EXPECT_EQ(p.x, c.rect.left);
            EXPECT_EQ(p.y, c.rect.top);
            EXPECT_EQ(p.width, c.rect.right - c.rect.left);
            EXPECT_EQ(p.height, c.rect.bottom - c.rect.top);
        }
    }
}

/*
 * Tests that SetAutostart adds and removes the program's value in the current user's Run key, and
 * leaves it alone in portable mode. The fixture points the exe folder at a temporary one, and
 * ReadRunValue reads the registry directly to check the result. The key is the real one of the
 * account running the tests: TearDown deletes the value after each fixture test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "base/Autostart.h"
#include "base/DataPaths.h"
#include "support/TestFiles.h"

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Returns false and leaves data unchanged when the value can't be read. A type other than REG_SZ
// fails the test but still returns true, since EXPECT_EQ doesn't leave the function.
bool ReadRunValue(std::wstring& data) {
    wchar_t buffer[2048] = {};
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    LONG r = RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Sortwell", RRF_RT_ANY, &type, buffer, &size);
    if (r != ERROR_SUCCESS)
        return false;
    EXPECT_EQ(type, (DWORD)REG_SZ);
    data = buffer;
    return true;
}

// Each test starts outside portable mode: the exe folder is a fresh folder without the marker.
struct AutostartTest : ::testing::Test {
    test::TempFolder exeFolder;
    void SetUp() override { SetExeDirectoryOverrideForTests(exeFolder.Path() + L"\\"); }
    void TearDown() override {
        SetExeDirectoryOverrideForTests(L"");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Sortwell");
    }
};

}  // namespace

TEST_F(AutostartTest, EnablingWritesTheQuotedExePathWithMinimized) {
    ASSERT_TRUE(SetAutostart(true));
    std::wstring data;
    ASSERT_TRUE(ReadRunValue(data));
    // Spelled out by hand, so a format change made in AutostartCommandFor still fails here.
    EXPECT_EQ(data, L"\"" + GetExePath() + L"\" --minimized");
    EXPECT_EQ(data, AutostartCommandFor(GetExePath()));
}

TEST_F(AutostartTest, DisablingRemovesTheValueAndSucceedsWhenItIsAbsent) {
    ASSERT_TRUE(SetAutostart(true));
    EXPECT_TRUE(SetAutostart(false));
    std::wstring data;
    EXPECT_FALSE(ReadRunValue(data));
    EXPECT_TRUE(SetAutostart(false));
}

TEST_F(AutostartTest, PortableModeNeverTouchesTheRegistry) {
    ASSERT_TRUE(test::WriteBytes(exeFolder.Path(L"portable.mode"), ""));
    SetExeDirectoryOverrideForTests(exeFolder.Path() + L"\\");
    ASSERT_TRUE(IsPortableMode());
    EXPECT_FALSE(SetAutostart(true));
    std::wstring data;
    EXPECT_FALSE(ReadRunValue(data));
}

TEST(ExePath, NamesTheRunningExecutable) {
    std::wstring path = GetExePath();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find(L"base_tests.exe"), std::wstring::npos);
    EXPECT_TRUE(test::Exists(path));
}

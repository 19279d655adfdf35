/*
 * Exercises message filtering and replacement window procedures on real Win32 controls. A fixture
 * gives each test its own parent window, and the controls are created as its children, so
 * destroying the parent also destroys them. Messages are sent directly or handed to the filter as
 * a hand-filled MSG, so no message loop runs, and modifier keys are simulated through the thread's
 * key state. A procedure has to be installed before the message it should handle is sent.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "ui/KeyboardProcs.h"

namespace {

// Holds Ctrl (and optionally Alt) in this thread's key state for as long as it lives.
struct HeldKeys {
    BYTE saved[256];
    HeldKeys(bool ctrl, bool alt) {
        GetKeyboardState(saved);
        BYTE state[256];
        // Working on a copy leaves the other 254 entries as they were. The high bit, 0x80, is what
        // marks a key as down.
        memcpy(state, saved, sizeof(state));
        state[VK_CONTROL] = ctrl ? 0x80 : 0;
        state[VK_MENU] = alt ? 0x80 : 0;
        SetKeyboardState(state);
    }
    ~HeldKeys() { SetKeyboardState(saved); }
};

// Shared by the whole process, so a test must clear it before sending, or an earlier command could
// satisfy its check.
UINT gLastCommand = 0;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        gLastCommand = LOWORD(wParam);
        // DefWindowProcW answers WM_COMMAND with 0, so 42 shows that the reply came from here.
        return 42;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

struct WindowFixture : ::testing::Test {
    HWND parent = nullptr;
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SortwellKeyboardTestParent";
        // The class outlives the window, so in later tests of the same process this call fails and
        // the existing registration is used.
        RegisterClassW(&wc);
        parent = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override { DestroyWindow(parent); }

    HWND MakeEdit(DWORD style, const wchar_t* text) {
        return CreateWindowExW(0, L"EDIT", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 200, 40,
                               parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    }

    static bool AllSelected(HWND edit) {
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
        // The end position is one past the last selected character, hence equal to the length. An
        // empty field would also pass, so callers need text in it.
        return start == 0 && end == (DWORD)GetWindowTextLengthW(edit);
    }
};

}  // namespace

// Edit2 and MyEdit rule out prefix and substring matching for the plain class, and EDIT rules out
// a case-sensitive one.
TEST(SelectAllFilter, TakesEditAndRichEditClassesOnly) {
    struct Case {
        const wchar_t* className;
        bool taken;
    } cases[] = {{L"Edit", true},           {L"EDIT", true},    {L"RichEdit20W", true},
                 {L"RICHEDIT50W", true},    {L"Edit2", false},  {L"Button", false},
                 {L"SysListView32", false}, {L"MyEdit", false}, {L"", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsSelectAllTarget(c.className), c.taken);
    }
}

TEST_F(WindowFixture, MessageLoopFilterSelectsAllOnCtrlAButNotCtrlAltA) {
    HWND edit = MakeEdit(0, L"hello world");
    MSG msg{};
    msg.hwnd = edit;
    msg.message = WM_KEYDOWN;
    msg.wParam = 'A';
    SendMessageW(edit, EM_SETSEL, 0, 0);
    {
        // Windows reports AltGr as Ctrl+Alt, so this combination may be a typed character and must
        // not be swallowed.
        HeldKeys keys(true, true);
        EXPECT_FALSE(HandleSelectAllKey(msg));
    }
    {
        HeldKeys keys(true, false);
        EXPECT_TRUE(HandleSelectAllKey(msg));
    }
    EXPECT_TRUE(AllSelected(edit));
    HWND button =
        CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    msg.hwnd = button;
    HeldKeys keys(true, false);
    EXPECT_FALSE(HandleSelectAllKey(msg));
}

TEST_F(WindowFixture, LogViewProcedureSelectsAllEvenWithAlt) {
    HWND edit = MakeEdit(ES_READONLY | ES_MULTILINE, L"line one\r\nline two");
    ASSERT_TRUE(InstallSelectAllEditProc(edit));
    SendMessageW(edit, EM_SETSEL, 0, 0);
    HeldKeys keys(true, true);
    SendMessageW(edit, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(AllSelected(edit));
}

TEST_F(WindowFixture, DialogEditProcedureNeverLetsAMultiLineFieldWantTab) {
    HWND multi = MakeEdit(ES_MULTILINE | ES_WANTRETURN, L"notes");
    HWND single = MakeEdit(0, L"name");
    ASSERT_TRUE(InstallDialogEditProc(multi));
    ASSERT_TRUE(InstallDialogEditProc(single));
    EXPECT_EQ(SendMessageW(multi, WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB, 0);
    MSG tab{};
    tab.hwnd = multi;
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    // The MSG in lParam names the key being asked about. Either flag would make the dialog leave
    // Tab to the field instead of moving the focus.
    EXPECT_EQ(SendMessageW(multi, WM_GETDLGCODE, VK_TAB, (LPARAM)&tab) & (DLGC_WANTTAB | DLGC_WANTALLKEYS),
              0);
    // Other keys still reach the field as before.
    MSG enter = tab;
    enter.wParam = VK_RETURN;
    EXPECT_NE(SendMessageW(multi, WM_GETDLGCODE, VK_RETURN, (LPARAM)&enter) & DLGC_WANTALLKEYS, 0);
    // A tab typed into the field is not taken as text.
    SendMessageW(multi, WM_CHAR, L'\t', 0);
    wchar_t text[32] = {};
    GetWindowTextW(multi, text, 32);
    EXPECT_EQ(std::wstring(text).find(L'\t'), std::wstring::npos);
    SendMessageW(single, EM_SETSEL, 0, 0);
    HeldKeys keys(true, false);
    SendMessageW(single, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(AllSelected(single));
}

TEST_F(WindowFixture, ForwardCommandProcedureHandsCommandsToTheParent) {
    HWND container = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent,
                                     nullptr, nullptr, nullptr);
    ASSERT_TRUE(InstallForwardCommandProc(container));
    gLastCommand = 0;
    // The id travels in the low word, where RecordingProc reads it; 42 must also come back through
    // the container.
    EXPECT_EQ(SendMessageW(container, WM_COMMAND, MAKEWPARAM(1234, BN_CLICKED), 0), 42);
    EXPECT_EQ(gLastCommand, 1234u);
}

TEST_F(WindowFixture, SelectOnFocusFieldSelectsAllAfterAClick) {
    HWND edit = MakeEdit(0, L"https://example.com/tips");
    ASSERT_TRUE(InstallSelectOnFocusEditProc(edit));
    SendMessageW(edit, EM_SETSEL, 0, 0);
    SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(AllSelected(edit));
}

#include "support/AppStateFixture.h"

#include <commctrl.h>

#include "base/AppMessages.h"
#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "base/StatusLines.h"
#include "base/WindowState.h"
#include "core/ExtensionLists.h"

namespace test {

namespace {

const wchar_t kStandInClass[] = L"SortwellSettingsTestWindow";

void RegisterStandInClass() {
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kStandInClass;
    RegisterClassW(&wc);
    registered = true;
}

std::wstring WindowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    std::wstring text((size_t)length + 1, L'\0');
    // GetWindowTextLengthW may report more than the real length, so the final size comes from the
    // number of characters actually copied.
    int got = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize((size_t)(got < 0 ? 0 : got));
    return text;
}

}  // namespace

void ResetAppSettings() {
    {
        // The inner block releases the lock before the categories are reset, so
        // ResetWorkingCategories runs without SettingsLock held.
        std::lock_guard<std::mutex> lock(SettingsLock());
        GlobalSettings() = AppSettings();
    }
    ResetWorkingCategories();
}

void SetLogLevelForTest(int level) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    GlobalSettings().logLevel = level;
}

MakerIdentifiers ExampleMakerIdentifiers() {
    return {L"https://www.example.com/sortwell", L"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4",
            L"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", L"https://www.example.com/sortwell/ko-fi",
            L"https://www.example.com/sortwell/buy-me-a-coffee"};
}

// The initializer saves the current identifiers before the body replaces them; the destructor
// needs that copy to restore them.
AppStateFixture::AppStateFixture(bool installed) : previousMaker(GetMakerIdentifiers()) {
    SetMakerIdentifiers(ExampleMakerIdentifiers());
    std::wstring program = folder.root + L"\\";
    if (installed) {
        // Only appdata itself is created here. The Sortwell folder below it is named in dataFolder
        // but not made by this constructor.
        MakeFolder(folder.Path(L"appdata"));
        SetLocalAppDataOverrideForTests(folder.Path(L"appdata"));
        dataFolder = folder.Path(L"appdata\\Sortwell\\");
    } else {
        WriteBytes(folder.Path(L"portable.mode"), "");
        dataFolder = program;
    }
    SetExeDirectoryOverrideForTests(program);
    ResetAppSettings();
    ResetSessionLogForTesting();
    ClearStatusQueues();
    SetWindowStateCache(WindowStateCache());
}

// The folder member is destroyed after this body, so the overrides are lifted before the temporary
// folder object goes away.
AppStateFixture::~AppStateFixture() {
    ResetSessionLogForTesting();
    ClearStatusQueues();
    ResetAppSettings();
    SetExeDirectoryOverrideForTests(L"");
    SetLocalAppDataOverrideForTests(L"");
    SetMakerIdentifiers(previousMaker);
}

std::wstring AppStateFixture::DataPath(const std::wstring& relative) const {
    return dataFolder + relative;
}

std::wstring AppStateFixture::ProgramPath(const std::wstring& relative) const {
    return folder.root + L"\\" + relative;
}

StandInMainWindow::StandInMainWindow() {
    // The status bar class comes from the common controls library and the parent class from this
    // file; both must be registered before the windows are created.
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    RegisterStandInClass();
    window = CreateWindowExW(0, kStandInClass, L"stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    statusBar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                window, nullptr, GetModuleHandleW(nullptr), nullptr);
    logView =
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL, 0,
                        0, 400, 300, window, (HMENU)(INT_PTR)2020, GetModuleHandleW(nullptr), nullptr);
    SetMainWindowHandle(window);
    SetStatusBarHandle(statusBar);
    SetLogViewHandle(logView);
}

StandInMainWindow::~StandInMainWindow() {
    // The global handles are cleared before the queue is drained, so code that looks them up
    // afterwards no longer finds this window.
    SetMainWindowHandle(nullptr);
    SetStatusBarHandle(nullptr);
    SetLogViewHandle(nullptr);
    // A waiting MSG_SHOW_STATUS owns a heap string through lParam, which would leak if the message
    // were merely dropped. A test that calls TakeMessages itself takes over that duty.
    for (const MSG& msg : TakeMessages()) {
        if (msg.message == MSG_SHOW_STATUS)
            delete (std::wstring*)msg.lParam;
    }
    DestroyWindow(window);
}

std::vector<MSG> StandInMainWindow::TakeMessages() {
    std::vector<MSG> messages;
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        // Only messages from WM_USER upwards are returned. Lower ones, such as painting, are
        // dispatched so that the window and its children keep working.
        if (msg.message >= WM_USER)
            messages.push_back(msg);
        else
            DispatchMessageW(&msg);
    }
    return messages;
}

std::wstring StandInMainWindow::StatusText() const {
    // The low word holds the length and the high word the drawing type, so a result of 0x01000005
    // means five characters.
    LRESULT info = SendMessageW(statusBar, SB_GETTEXTLENGTHW, 0, 0);
    std::wstring text((size_t)LOWORD(info) + 1, L'\0');
    SendMessageW(statusBar, SB_GETTEXTW, 0, (LPARAM)text.data());
    text.resize(LOWORD(info));
    return text;
}

std::wstring StandInMainWindow::LogViewText() const {
    return WindowText(logView);
}

std::vector<std::wstring> SplitCrLf(const std::wstring& text) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        // The result has at least one part, and a trailing separator adds an empty one:
        // "a\r\nb\r\n" gives "a", "b" and "". A lone \n does not split.
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

// Byte version of the split above, with the same results for empty text and trailing separators.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

}  // namespace test

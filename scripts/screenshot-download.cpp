// Shows the real download progress dialog for scripts/screenshots.sh: DownloadWithProgress fetching
// a 3.4 MB file from the net tests' own HTTPS server (tests/net/HttpsTestServer.h, its throw-away CA
// trusted in the screenshot prefix), slowed down so that the dialog stays up. Once the bar is past a
// third it prints the dialog's rectangle on the screen ("x y w h"), then waits for the signal file
// to appear and presses Cancel, as a user would.
//
//   screenshot-download.exe <language code> <signal file>
//
// Built with the tests (tests/CMakeLists.txt), since it needs their server and their build of the
// online services aimed at localhost.

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <thread>

#include "base/Localization.h"
#include "net/HttpsTestServer.h"
#include "net/UpdateDownload.h"
#include "ui/DownloadDialog.h"
#include "ui/UpdateOffer.h"
#include "support/TestFiles.h"

namespace {

constexpr int kShownPercent = 35;
constexpr ULONGLONG kPatienceMs = 60000;

HWND OwnWindowOfClass(const wchar_t* className) {
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, className, nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(found, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(found))
            return found;
    }
    return nullptr;
}

// Waits until the dialog is up and past kShownPercent, reports where it is, waits for the signal
// and cancels. Polls: it is a screenshot helper, not a test.
void ShowThenCancel(const std::wstring& signal) {
    ULONGLONG start = GetTickCount64();
    HWND dialog = nullptr;
    while (!(dialog = OwnWindowOfClass(kDownloadDialogClass)) && GetTickCount64() - start < kPatienceMs)
        Sleep(50);
    if (!dialog) {
        std::fprintf(stderr, "screenshot-download: no progress dialog\n");
        return;
    }
    HWND bar = FindWindowExW(dialog, nullptr, PROGRESS_CLASSW, nullptr);
    while (IsWindow(dialog) && SendMessageW(bar, PBM_GETPOS, 0, 0) < kShownPercent &&
           GetTickCount64() - start < kPatienceMs)
        Sleep(50);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r{};
    GetWindowRect(dialog, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    std::fflush(stdout);
    while (IsWindow(dialog) && !test::Exists(signal) && GetTickCount64() - start < 2 * kPatienceMs)
        Sleep(50);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kDownloadCancelId, BN_CLICKED), 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshot-download.exe <language code> <signal file>\n");
        return 2;
    }
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    ScanLanguageFiles();
    LoadLanguage(argv[1]);

    nettest::HttpsTestServer server;
    if (!server.Started()) {
        std::fprintf(stderr, "screenshot-download: %s\n", server.Failure().c_str());
        return 1;
    }
    nettest::Route slow;
    slow.body = std::string(3565159, 'x');  // 3.4 MB
    slow.chunk = 65536;
    slow.chunkDelayMs = 250;
    server.SetRoute("/setup.exe", slow);

    WNDCLASSW owner{};
    owner.lpfnWndProc = DefWindowProcW;
    owner.hInstance = GetModuleHandleW(nullptr);
    owner.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    owner.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    owner.lpszClassName = L"ScreenshotDownloadOwner";
    RegisterClassW(&owner);
    HWND window = CreateWindowExW(0, owner.lpszClassName, L"Sortwell", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150,
                                  800, 560, nullptr, nullptr, owner.hInstance, nullptr);

    std::thread user(ShowThenCancel, std::wstring(argv[2]));
    std::wstring path = UserTempFolder() + L"SortwellSetup_2.0.exe";
    DownloadWithProgress(window, nettest::LocalUrl("/setup.exe"), path, L"2.0");
    user.join();
    DestroyWindow(window);
    return 0;
}

// Drives a running Sortwell window from outside for scripts/screenshots.sh, the way a user would:
// it sizes the window, picks a tab and a rule, waits until the window has painted, and prints the
// window's screen rectangle so that the script can cut the shot out of a picture of the screen.
//
//   screenshot-driver.exe show <width> <height> <tab: 0 Rules, 1 History, 2 Settings, 3 Log, 4 Tips> [rule
//   row] screenshot-driver.exe window <class> [command id] screenshot-driver.exe answer <class> <command id>
//   screenshot-driver.exe editor add|narrow|errors|zip|delete|cancel
//   screenshot-driver.exe copy open|cancel
//   screenshot-driver.exe preview editor|folder|close
//   screenshot-driver.exe close
//
// "editor add" opens the rule editor from Add Rule and fills it as a user adding a rule with one
// condition of each kind would (the destination left to its grey placeholder); the other editor
// steps change that open editor: the narrowest width, OK with errors (the shot covers the editor and
// its error box; the box is answered by the next step), the Zip and the Delete action, and Cancel.
// "copy open" opens the copy rule dialog for the selected folder.
// "preview editor" edits the selected rule and opens the editor's preview beside it (the shot covers
// both); "preview folder" opens the selected folder's preview; each waits until the preview has
// listed its files. "preview close" closes both.
//
// "window" waits for a visible top-level window of that class (a dialog of the program), first
// posting the command id to the main window when one is given (a menu item or a button), and
// prints the dialog's rectangle once it has painted. "answer" posts a command to such a dialog (a
// button of it) and waits until the dialog is gone.
//
// The tab is chosen with TCM_SETCURFOCUS: the tab control then sends its parent TCN_SELCHANGING
// and TCN_SELCHANGE from inside the program, exactly as for a click, so the program shows the new
// page through its own code path. Messages that carry a pointer (LVM_SETITEMSTATE, WM_NOTIFY)
// cannot cross processes by themselves; their records are written into the program's memory.
//
// Built by the script itself: x86_64-w64-mingw32-g++-posix -static -municode -mconsole ... -luser32

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "ui/RuleEditorIds.h"

namespace {

constexpr int kTabControlId = 2000;
constexpr int kFolderListId = 99;
constexpr int kAddRuleId = 5;
constexpr int kCopyRuleId = 17;
constexpr int kEditRuleId = 9;
constexpr int kPreviewFolderId = 18;  // ui/ControlIds.h
constexpr int kPreviewListId = 11;  // ui/PreviewList.h
constexpr int kEditorMinClientWidth = 640;  // ui/RuleEditorLayout.h
constexpr DWORD kFindLimitMs = 60000;
constexpr UINT kSyncTimeoutMs = 5000;

int Fail(const char* what) {
    std::fprintf(stderr, "screenshot-driver: %s (error %lu)\n", what, GetLastError());
    return 1;
}

HWND FindMainWindow() {
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < kFindLimitMs) {
        HWND window = FindWindowW(L"MyAppClass", nullptr);
        if (window && IsWindowVisible(window))
            return window;
        Sleep(200);
    }
    return nullptr;
}

// Waits until the window's thread has handled everything sent before.
void Sync(HWND window) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kSyncTimeoutMs, &result);
}

// Sends a message whose lParam points at a record, with the record copied into the target process
// and, for messages that fill it in, copied back.
LRESULT SendWithRecord(HWND target, UINT message, WPARAM wParam, void* record, size_t size) {
    DWORD processId = 0;
    GetWindowThreadProcessId(target, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, processId);
    if (!process)
        return 0;
    LRESULT result = 0;
    void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote) {
        if (WriteProcessMemory(process, remote, record, size, nullptr)) {
            result = SendMessageW(target, message, wParam, reinterpret_cast<LPARAM>(remote));
            ReadProcessMemory(process, remote, record, size, nullptr);
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return result;
}

// Tabs are chosen by identity, as the program itself finds them: each tab item carries it in its
// lParam (0 Rules, 1 History, 2 Settings, 3 Log, 4 Tips), and the Log tab comes and goes.
bool SelectTab(HWND window, int identity) {
    HWND tab = GetDlgItem(window, kTabControlId);
    if (!tab)
        return false;
    const int count = int(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i) {
        TCITEMW item{};
        item.mask = TCIF_PARAM;
        if (SendWithRecord(tab, TCM_GETITEMW, WPARAM(i), &item, sizeof(item)) && item.lParam == identity)
            index = i;
    }
    if (index < 0) {
        std::fprintf(stderr, "screenshot-driver: tab %d asked for, the window has no such tab\n", identity);
        return false;
    }
    SendMessageW(tab, TCM_SETCURFOCUS, WPARAM(index), 0);
    if (int(SendMessageW(tab, TCM_GETCURSEL, 0, 0)) != index) {
        // A tab control that only moved its focus: select and report the change as a click does.
        SendMessageW(tab, TCM_SETCURSEL, WPARAM(index), 0);
        NMHDR header{tab, UINT_PTR(kTabControlId), UINT(TCN_SELCHANGE)};
        SendWithRecord(window, WM_NOTIFY, WPARAM(kTabControlId), &header, sizeof(header));
    }
    return int(SendMessageW(tab, TCM_GETCURSEL, 0, 0)) == index;
}

// The rule list is the one list view of the window that is not the folder list.
HWND FindRuleList(HWND window) {
    HWND child = nullptr;
    while ((child = FindWindowExW(window, child, WC_LISTVIEWW, nullptr)) != nullptr)
        if (GetDlgCtrlID(child) != kFolderListId)
            return child;
    return nullptr;
}

// Clicks the rule's Name cell as the mouse would: the list takes the focus and selects the row
// itself, and the program hears about it through the list's own notifications.
void ClickRuleRow(HWND window, int row) {
    HWND list = FindRuleList(window);
    if (!list || row < 0 || row >= int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)))
        return;
    RECT cell{};
    cell.top = 1;  // the Name column
    cell.left = LVIR_BOUNDS;
    if (!SendWithRecord(list, LVM_GETSUBITEMRECT, WPARAM(row), &cell, sizeof(cell)))
        return;
    const LPARAM point = MAKELPARAM(cell.left + 20, (cell.top + cell.bottom) / 2);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(list, WM_LBUTTONUP, 0, point);
}

// The window that a user looks at is the active one, its title bar drawn in the active colour.
// Under Xvfb the window can already count as foreground and still have an inactive frame; moving
// the foreground away and back makes the system send it the activation messages again.
void Activate(HWND window) {
    SetForegroundWindow(GetDesktopWindow());
    Sync(window);
    SetForegroundWindow(window);
    Sync(window);
}

int Show(int width, int height, int tabIndex, int ruleRow) {
    HWND window = FindMainWindow();
    if (!window)
        return Fail("no visible window of class MyAppClass");
    if (IsZoomed(window) || IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetWindowPos(window, HWND_TOP, 0, 0, width, height, SWP_SHOWWINDOW);
    // The pointer rests in the screen's far corner, off every window, so that no tooltip shows.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    Activate(window);
    Sync(window);
    if (!SelectTab(window, tabIndex))
        return Fail("could not select the tab");
    if (ruleRow >= 0)
        ClickRuleRow(window, ruleRow);
    Sync(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    Sync(window);
    // The posted click and the painting come after the sent messages above: give them, and the X
    // server, time to show the result.
    Sleep(1500);
    Sync(window);
    RECT rect{};
    GetWindowRect(window, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}

HWND FindVisibleWindow(const wchar_t* className, DWORD limitMs) {
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < limitMs) {
        HWND window = FindWindowW(className, nullptr);
        if (window && IsWindowVisible(window))
            return window;
        Sleep(100);
    }
    return nullptr;
}

int ShowDialog(const wchar_t* className, int command) {
    if (command > 0) {
        HWND main = FindMainWindow();
        if (!main)
            return Fail("no visible window of class MyAppClass");
        // Posted: the command may open a modal loop in the program.
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    }
    HWND dialog = FindVisibleWindow(className, 20000);
    if (!dialog)
        return Fail("the dialog did not appear");
    Activate(dialog);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    Sync(dialog);
    Sleep(1500);
    Sync(dialog);
    RECT rect{};
    GetWindowRect(dialog, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}

// The process's first visible top-level window of a class, waited for.
HWND FindProgramWindow(HWND main, const wchar_t* className, DWORD limitMs) {
    DWORD program = 0;
    GetWindowThreadProcessId(main, &program);
    const ULONGLONG start = GetTickCount64();
    do {
        HWND found = nullptr;
        while ((found = FindWindowExW(nullptr, found, className, nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            if (owner == program && IsWindowVisible(found))
                return found;
        }
        Sleep(100);
    } while (GetTickCount64() - start < limitMs);
    return nullptr;
}

void Command(HWND window, int id, int code, HWND control) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

void Choose(HWND window, int id, int index) {
    HWND combo = GetDlgItem(window, id);
    SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
    Command(window, id, CBN_SELCHANGE, combo);
}

void Click(HWND window, int id) {
    Command(window, id, BN_CLICKED, GetDlgItem(window, id));
}

void SetText(HWND window, int id, const wchar_t* text) {
    SetWindowTextW(GetDlgItem(window, id), text);
}

// Kind selector positions: Name, Extension, Date, Size, Contains.
void FillNewRule(HWND editor) {
    SetText(editor, kEditorName, L"Camera pictures");
    SetText(editor, kEditorDescription, L"Photos from the phone, sorted by month");
    for (int i = 0; i < 4; ++i)
        Click(editor, kEditorAddCondition);
    Choose(editor, RowControlId(0, RowSlot::First), 0);
    SetText(editor, RowControlId(0, RowSlot::Text), L"IMG_*");
    Choose(editor, RowControlId(1, RowSlot::Kind), 1);
    SetText(editor, RowControlId(1, RowSlot::Text), L"jpg,jpeg,heic");
    Choose(editor, RowControlId(2, RowSlot::Kind), 2);
    Choose(editor, RowControlId(2, RowSlot::First), 1);
    SetText(editor, RowControlId(2, RowSlot::Number), L"30");
    Choose(editor, RowControlId(3, RowSlot::Kind), 3);
    SetText(editor, RowControlId(3, RowSlot::Number), L"2");
    Choose(editor, RowControlId(4, RowSlot::Kind), 4);
    Choose(editor, RowControlId(4, RowSlot::First), 2);
    SetText(editor, RowControlId(4, RowSlot::Text), L"Exif");
    Choose(editor, kEditorConflict, 2);
    SendMessageW(GetDlgItem(editor, kEditorCreateDestination), BM_SETCHECK, BST_CHECKED, 0);
    SetFocus(GetDlgItem(editor, kEditorName));
}

// Prints the rectangle that holds the window and, when given, its message box.
int PrintShot(HWND window, HWND box) {
    Sync(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    Sync(window);
    Sleep(1500);
    Sync(window);
    RECT rect{};
    GetWindowRect(window, &rect);
    if (box) {
        RECT boxRect{};
        GetWindowRect(box, &boxRect);
        UnionRect(&rect, &rect, &boxRect);
    }
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}

int AnswerDialog(const wchar_t* className, int command) {
    HWND dialog = FindVisibleWindow(className, 5000);
    if (!dialog)
        return Fail("no such dialog to answer");
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    const ULONGLONG start = GetTickCount64();
    while (IsWindow(dialog) && GetTickCount64() - start < 20000)
        Sleep(100);
    Sleep(500);
    return IsWindow(dialog) ? Fail("the dialog did not close") : 0;
}

int Editor(const std::wstring& step) {
    HWND main = FindMainWindow();
    if (!main)
        return Fail("no visible window of class MyAppClass");
    if (step == L"add") {
        Activate(main);
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(kAddRuleId, BN_CLICKED), 0);
    }
    HWND editor = FindProgramWindow(main, L"RuleDialogClass", step == L"add" ? 10000 : 1000);
    if (!editor)
        return Fail("no rule editor");
    // A box left from the errors step is answered first.
    if (HWND box = FindProgramWindow(main, L"#32770", 200)) {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        for (int i = 0; i < 50 && IsWindow(box); ++i)
            Sleep(100);
    }
    RECT outer{}, client{};
    GetWindowRect(editor, &outer);
    GetClientRect(editor, &client);
    const int frame = (outer.right - outer.left) - client.right;
    auto setWidth = [&](int width) {
        SetWindowPos(editor, nullptr, 0, 0, width, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
    };
    if (step == L"add") {
        SetWindowPos(editor, HWND_TOP, 60, 40, 980, outer.bottom - outer.top, SWP_SHOWWINDOW);
        FillNewRule(editor);
    } else if (step == L"narrow") {
        setWidth(kEditorMinClientWidth + frame);
    } else if (step == L"errors") {
        setWidth(980);
        SetText(editor, kEditorName, L"  ");
        Choose(editor, RowControlId(4, RowSlot::Second), 1);
        SetText(editor, RowControlId(4, RowSlot::Text), L"4A 4B");
        SetText(editor, RowControlId(1, RowSlot::Text), L"jpg;heic");
        PostMessageW(editor, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        HWND box = FindProgramWindow(main, L"#32770", 10000);
        if (!box)
            return Fail("no error box");
        return PrintShot(editor, box);
    } else if (step == L"zip") {
        SetText(editor, kEditorName, L"Camera pictures");
        SetText(editor, RowControlId(4, RowSlot::Text), L"4A4B");
        SetText(editor, RowControlId(1, RowSlot::Text), L"jpg,jpeg,heic");
        Choose(editor, kEditorAction, 1);
        SetText(editor, kEditorDestination, L"C:\\Users\\Anna\\Pictures\\Phone ${NAME}.zip");
    } else if (step == L"delete") {
        Choose(editor, kEditorAction, 2);
        SendMessageW(GetDlgItem(editor, kEditorSkipRecycle), BM_SETCHECK, BST_CHECKED, 0);
    } else if (step == L"cancel") {
        PostMessageW(editor, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        for (int i = 0; i < 50 && IsWindow(editor); ++i)
            Sleep(100);
        return IsWindow(editor) ? Fail("the editor did not close") : 0;
    } else {
        return Fail("unknown editor step");
    }
    return PrintShot(editor, nullptr);
}

int Copy(const std::wstring& step) {
    HWND main = FindMainWindow();
    if (!main)
        return Fail("no visible window of class MyAppClass");
    if (step == L"open") {
        Activate(main);
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(kCopyRuleId, BN_CLICKED), 0);
        HWND dialog = FindProgramWindow(main, L"CopyRuleDialogClass", 10000);
        if (!dialog)
            return Fail("no copy dialog");
        SetWindowPos(dialog, HWND_TOP, 300, 200, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        return PrintShot(dialog, nullptr);
    }
    HWND dialog = FindProgramWindow(main, L"CopyRuleDialogClass", 1000);
    if (dialog) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        for (int i = 0; i < 50 && IsWindow(dialog); ++i)
            Sleep(100);
    }
    return 0;
}

// Waits until a preview window lists files (the sample folder always has some to list).
bool WaitForPreview(HWND preview) {
    for (int i = 0; i < 300; ++i) {
        if (SendMessageW(GetDlgItem(preview, kPreviewListId), LVM_GETITEMCOUNT, 0, 0) > 0)
            return true;
        Sleep(100);
    }
    return false;
}

int Preview(const std::wstring& step) {
    HWND main = FindMainWindow();
    if (!main)
        return Fail("no visible window of class MyAppClass");
    if (step == L"editor") {
        Activate(main);
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(kEditRuleId, BN_CLICKED), 0);
        HWND editor = FindProgramWindow(main, L"RuleDialogClass", 10000);
        if (!editor)
            return Fail("no rule editor");
        RECT outer{};
        GetWindowRect(editor, &outer);
        SetWindowPos(editor, HWND_TOP, 20, 40, 980, outer.bottom - outer.top, SWP_SHOWWINDOW);
        PostMessageW(editor, WM_COMMAND, MAKEWPARAM(kEditorPreview, BN_CLICKED), 0);
        HWND preview = FindProgramWindow(main, L"RulePreviewClass", 10000);
        if (!preview || !WaitForPreview(preview))
            return Fail("the rule preview did not list its files");
        Sync(preview);
        return PrintShot(editor, preview);
    }
    if (step == L"folder") {
        Activate(main);
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(kPreviewFolderId, BN_CLICKED), 0);
        HWND preview = FindProgramWindow(main, L"FolderPreviewClass", 10000);
        if (!preview)
            return Fail("no folder preview");
        // Opened over the main window; a gap at the screen's top left shows it whole.
        SetWindowPos(preview, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        if (!WaitForPreview(preview))
            return Fail("the folder preview did not list its files");
        Activate(preview);
        return PrintShot(preview, nullptr);
    }
    if (step == L"close") {
        for (const wchar_t* name : {L"FolderPreviewClass", L"RuleDialogClass"})
            if (HWND window = FindProgramWindow(main, name, 500)) {
                PostMessageW(window, WM_CLOSE, 0, 0);
                for (int i = 0; i < 50 && IsWindow(window); ++i)
                    Sleep(100);
            }
        return 0;
    }
    return Fail("unknown preview step");
}

int Close() {
    HWND window = FindWindowW(L"MyAppClass", nullptr);
    if (!window)
        return 0;
    PostMessageW(window, WM_CLOSE, 0, 0);
    const ULONGLONG start = GetTickCount64();
    while (IsWindow(window) && GetTickCount64() - start < 20000)
        Sleep(100);
    return IsWindow(window) ? Fail("the window did not close") : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"show" && (argc == 5 || argc == 6))
        return Show(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), argc == 6 ? _wtoi(argv[5]) : -1);
    if (command == L"window" && (argc == 3 || argc == 4))
        return ShowDialog(argv[2], argc == 4 ? _wtoi(argv[3]) : 0);
    if (command == L"answer" && argc == 4)
        return AnswerDialog(argv[2], _wtoi(argv[3]));
    if (command == L"close" && argc == 2)
        return Close();
    if (command == L"editor" && argc == 3)
        return Editor(argv[2]);
    if (command == L"copy" && argc == 3)
        return Copy(argv[2]);
    if (command == L"preview" && argc == 3)
        return Preview(argv[2]);
    std::fprintf(stderr, "usage: screenshot-driver.exe show <width> <height> <tab> [rule row] | window <class> [command]"
                         " | answer <class> <command> | editor <step> | copy <step> | preview <step> | close\n");
    return 2;
}

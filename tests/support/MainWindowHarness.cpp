/*
 * Drives the real main window from a test and reads back what it shows, saves and logs. A test
 * fills the model, calls Create, then acts through messages sent to the window or its controls;
 * most of these actions pump the queue afterwards so that follow-up messages are handled before
 * the test checks anything. Window work stays on the test's thread, because messages for a window
 * are delivered to the thread that created it. Message boxes block that thread, so a separate
 * worker finds and answers them. Destruction runs the shutdown sequence and empties the queue for
 * the next test.
 */
#include "support/MainWindowHarness.h"

#include <commctrl.h>

#include <mutex>

#include <gtest/gtest.h>

#include "base/AppMessages.h"
#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "app/Startup.h"
#include "core/RulesFile.h"
#include "ui/ControlIds.h"
#include "ui/MainWindow.h"

namespace test {

namespace {

std::wstring WindowText(HWND hwnd) {
    // A control that does not exist reads as empty text. Longer texts are cut to 2047 characters.
    if (!hwnd)
        return L"";
    wchar_t buffer[2048] = {};
    GetWindowTextW(hwnd, buffer, 2048);
    return buffer;
}

}  // namespace

void SetModel(const std::vector<FolderEntry>& folders, const std::vector<Rule>& rules) {
    // Folders and rules are replaced under a single lock, so no other holder of ModelLock sees new
    // folders with old rules. Rules are grouped by folderPath and keep their given order within
    // each folder.
    std::lock_guard<std::mutex> lock(ModelLock());
    RuleStore& store = GetRuleStore();
    store.folders = folders;
    store.rules.clear();
    for (const Rule& rule : rules)
        store.rules[rule.folderPath].push_back(rule);
}

// The rule always gets the Delete action; a test that needs another changes actionType on the
// returned copy.
Rule MakeRule(const std::wstring& folder, const std::wstring& name, const std::wstring& description,
              bool active) {
    Rule rule;
    rule.folderPath = folder;
    rule.name = name;
    rule.description = description;
    rule.active = active;
    rule.actionType = ActionType::Delete;
    return rule;
}

MainWindowHarness::MainWindowHarness() {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&icc);
    // Every class the program registers, dialogs included, as startup does.
    RegisterWindowClasses(GetModuleHandleW(nullptr));
    // Installed before any window exists, so that destroying the main window runs the program's
    // shutdown sequence. The state member is already constructed here, so its redirected folders
    // are in place.
    SetMainWindowDestroyHandler(RunShutdownSequence);
    SetModel({}, {});
}

MainWindowHarness::~MainWindowHarness() {
    // The window goes first, so its shutdown still sees the test's model; only then is the model
    // emptied.
    Destroy();
    SetModel({}, {});
}

void MainWindowHarness::Create(int width, int height) {
    window = CreateMainWindow(GetModuleHandleW(nullptr), 0, 0, width, height);
    if (window) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    Pump();
}

void MainWindowHarness::SetClientSize(int width, int height) {
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // The frame, caption and menu take the difference between outer and client size. With 1024 x
    // 768 outside and 1008 x 709 inside, the extras are 16 and 59, so a client area of 800 x 600
    // needs 816 x 659.
    const int extraW = (outer.right - outer.left) - (client.right - client.left);
    const int extraH = (outer.bottom - outer.top) - (client.bottom - client.top);
    SetWindowPos(window, nullptr, 0, 0, width + extraW, height + extraH,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    // A menu bar that wraps changes the client height; correct once more.
    GetClientRect(window, &client);
    // The second pass adds whatever is still missing. If the client height came out as 580 instead
    // of 600 with an outer height of 659, the new outer height is 679.
    if (client.right != width || client.bottom != height) {
        GetWindowRect(window, &outer);
        SetWindowPos(window, nullptr, 0, 0, (outer.right - outer.left) + width - client.right,
                     (outer.bottom - outer.top) + height - client.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
    }
}

void MainWindowHarness::Destroy() {
    // A test may already have closed the window itself, which leaves a stale handle here.
    if (window && IsWindow(window))
        DestroyWindow(window);
    window = nullptr;
    // The shutdown posts WM_QUIT; take it and anything else that is left.
    MSG msg;
    // The null filter also takes thread messages that have no window, which WM_QUIT is. Left
    // behind, it would reach the next test's message loop.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_QUIT) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void MainWindowHarness::Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The condition is checked before any waiting and once more when time runs out. The wait ends
// early on a message, and after 20 ms at the latest, so a condition set by another thread without
// a message is noticed too. The limit is tested only between pumps, so a slow handler can exceed
// it.
bool MainWindowHarness::PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
    const ULONGLONG start = GetTickCount64();
    while (!done()) {
        if (GetTickCount64() - start > limitMs)
            return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
    }
    return true;
}

// Unlike PumpUntil, this runs for the full time; arriving messages are handled but do not end it.
void MainWindowHarness::PumpFor(DWORD ms) {
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < ms) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
    }
}

HWND MainWindowHarness::Control(int id) const {
    return window ? GetDlgItem(window, id) : nullptr;
}

void MainWindowHarness::Click(int id) {
    // The send returns only when the handler has finished. If the handler opens a modal box, this
    // call blocks until the box closes, so a MessageBoxAnswer has to exist beforehand. A disabled
    // button is not refused here; check IsEnabled separately.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)));
    Pump();
}

bool MainWindowHarness::IsEnabled(int id) const {
    HWND control = Control(id);
    return control && IsWindowEnabled(control);
}

bool MainWindowHarness::IsVisible(int id) const {
    HWND control = Control(id);
    // Reads the control's own style bit. IsWindowVisible would also require every parent to be
    // visible.
    return control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

std::wstring MainWindowHarness::Text(int id) const {
    return WindowText(Control(id));
}

int MainWindowHarness::RowCount(HWND list) {
    return int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

std::wstring MainWindowHarness::Cell(HWND list, int row, int column) {
    wchar_t buffer[1024] = {};
    LVITEMW item{};
    // The row travels in wParam and the column in iSubItem.
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

std::vector<std::wstring> MainWindowHarness::Column(HWND list, int column) {
    std::vector<std::wstring> texts;
    for (int row = 0; row < RowCount(list); ++row)
        texts.push_back(Cell(list, row, column));
    return texts;
}

bool MainWindowHarness::IsChecked(HWND list, int row) {
    const UINT state = UINT(SendMessageW(list, LVM_GETITEMSTATE, WPARAM(row), LVIS_STATEIMAGEMASK));
    // The check box is a state image whose index sits in bits 12 to 15: 1 is unticked, 2 is
    // ticked. A state of 0x2000 shifts down to 2. A row without a check box gives 0 and counts as
    // unticked.
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void MainWindowHarness::SetChecked(HWND list, int row, bool checked) {
    LVITEMW item{};
    // The mask limits the change to the state image bits, so selection and focus stay as they
    // were.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

void MainWindowHarness::SelectRow(HWND list, int row) {
    LVITEMW item{};
    // Only this row is changed explicitly; in a list that allows multiple selection, earlier rows
    // stay selected.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

int MainWindowHarness::SelectedRow(HWND list) {
    // Starting at -1 includes row 0 in the search. The result is the first selected row, or -1
    // when there is none.
    return int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

void MainWindowHarness::ClickCell(HWND list, int row, int column) {
    RECT cell{};
    // The rectangle carries input as well: top holds the column and left the wanted part, and the
    // reply overwrites both. For column 0, LVIR_BOUNDS covers the whole row, so the point lands in
    // the middle of the row.
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&cell));
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = UINT_PTR(GetDlgCtrlID(list));
    click.hdr.code = NM_CLICK;
    click.iItem = row;
    click.iSubItem = column;
    click.ptAction = {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    // The notification goes straight to the main window. The list receives no mouse input, so this
    // does not select the row by itself.
    SendMessageW(window, WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
    Pump();
}

void MainWindowHarness::SelectTab(int index) {
    HWND tab = Control(ID_TAB_CONTROL);
    // TCM_SETCURSEL does not send TCN_SELCHANGE, so the notification is built by hand. The
    // selection is set first because a handler that asks the tab control must find the new index.
    SendMessageW(tab, TCM_SETCURSEL, WPARAM(index), 0);
    NMHDR header{tab, UINT_PTR(ID_TAB_CONTROL), UINT(TCN_SELCHANGE)};
    SendMessageW(window, WM_NOTIFY, ID_TAB_CONTROL, reinterpret_cast<LPARAM>(&header));
    Pump();
}

void MainWindowHarness::SelectTab(MainTab identity) {
    const int index = TabIndexOf(identity);
    // A missing tab marks the test as failed but does not stop it.
    EXPECT_GE(index, 0) << "the tab is not there";
    SelectTab(index);
}

std::wstring MainWindowHarness::TabText(MainTab identity) const {
    return TabText(TabIndexOf(identity));
}

int MainWindowHarness::TabCount() const {
    return int(SendMessageW(Control(ID_TAB_CONTROL), TCM_GETITEMCOUNT, 0, 0));
}

std::wstring MainWindowHarness::TabText(int index) const {
    // The buffer starts zeroed, so an index without a tab gives empty text.
    wchar_t buffer[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 256;
    SendMessageW(Control(ID_TAB_CONTROL), TCM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

std::string MainWindowHarness::RulesFileText() const {
    // Reads the file afresh on each call, so it shows what has been saved rather than what the
    // model holds.
    return ReadBytes(GetRulesFilePath());
}

std::vector<std::wstring> MainWindowHarness::LogLines() const {
    std::vector<std::wstring> lines = GetSessionLogLines();
    return std::vector<std::wstring>(lines.rbegin(), lines.rend());
}

int MainWindowHarness::CountLog(const std::wstring& part) const {
    int count = 0;
    for (const std::wstring& line : GetSessionLogLines())
        if (line.find(part) != std::wstring::npos)
            ++count;
    return count;
}

namespace {

// Tests run side by side in one Wine desktop, so a box of the same title may belong to another
// test process: only this process's boxes count.
HWND FindOwnMessageBox(const std::wstring& title) {
    struct Search {
        const std::wstring* title;
        HWND found;
    } search{&title, nullptr};
    // The callback captures nothing, so the title and the result travel through param. Returning
    // FALSE ends the enumeration at the first match.
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process != GetCurrentProcessId())
                return TRUE;
            // A longer class name is cut to 15 characters, which still cannot equal the six of
            // "#32770".
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            if (std::wstring(className) != L"#32770")
                return TRUE;
            wchar_t caption[512] = {};
            GetWindowTextW(window, caption, 512);
            if (*s->title != caption)
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

MessageBoxAnswer::MessageBoxAnswer(const std::wstring& title, int button, DWORD limitMs) {
    // The title is copied into the worker because the caller's string may be gone before the box
    // appears. The thread starts in the body, after the members it uses have been initialized.
    worker = std::thread([this, title, button, limitMs] {
        const ULONGLONG start = GetTickCount64();
        while (!stop.load() && GetTickCount64() - start < limitMs) {
            HWND box = FindOwnMessageBox(title);
            // A box that was pressed and has gone since is done with; a test that joins the worker
            // to read the box's text should not wait out the whole limit.
            if (!box && answered.load())
                return;
            HWND pressed = box ? GetDlgItem(box, button) : nullptr;
            // The box is pressed only once it is visible and has the wanted button; until then the
            // loop looks again every 20 ms.
            if (box && pressed && IsWindowVisible(box)) {
                if (!answered.load()) {
                    HWND message = GetDlgItem(box, 0xFFFF);
                    wchar_t buffer[2048] = {};
                    // The box belongs to another thread that may be busy. The two-second limit
                    // keeps the worker from hanging, which would also hang the destructor's join.
                    if (message)
                        SendMessageTimeoutW(message, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer),
                                            SMTO_NORMAL, 2000, nullptr);
                    text = buffer;
                    // Set after text has been stored, so a test that sees Answered() return true
                    // reads the complete message. Repeated presses do not write it again.
                    answered = true;
                }
                // The button's own command, as its click sends it. Posted, and sent again while the
                // box is still up, because a box found during its creation may not act on the first
                // one and a busy machine must not leave it waiting for a press that never comes.
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(pressed));
                // Waits up to 25 x 20 ms, half a second, for the box to close before pressing
                // again.
                for (int i = 0; i < 25 && IsWindow(box); ++i)
                    Sleep(20);
                if (!IsWindow(box))
                    return;
                continue;
            }
            Sleep(20);
        }
    });
}

MessageBoxAnswer::~MessageBoxAnswer() {
    // Setting stop first ends the search before its limit. The join is required because the worker
    // writes to this object, and destroying a thread that is still joinable terminates the
    // program.
    stop = true;
    if (worker.joinable())
        worker.join();
}

}  // namespace test

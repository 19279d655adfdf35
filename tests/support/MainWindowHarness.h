#pragma once
// The real main window, created in the test process on a private portable data folder: the same
// window procedure, controls and handlers the program uses, pumped on the test's own thread. Plus
// a helper that answers a message box the way a user would, from a second thread.

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/RuleModel.h"
#include "ui/ControlIds.h"
#include "support/AppStateFixture.h"

namespace test {

struct MainWindowHarness {
    // The model and settings are whatever the test put in place before Create.
    MainWindowHarness();
    ~MainWindowHarness();
    MainWindowHarness(const MainWindowHarness&) = delete;
    MainWindowHarness& operator=(const MainWindowHarness&) = delete;

    // Creates and shows the main window with this outer size.
    void Create(int width = 1024, int height = 768);
    // Resizes the window so that its client area has this size (relayout included).
    void SetClientSize(int width, int height);
    // Destroys it (running the shutdown sequence) and delivers what is left in the queue.
    void Destroy();

    void Pump();
    bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000);
    void PumpFor(DWORD ms);

    HWND Control(int id) const;
    // Clicks a button as the button itself would report it (WM_COMMAND BN_CLICKED).
    void Click(int id);
    bool IsEnabled(int id) const;
    bool IsVisible(int id) const;
    std::wstring Text(int id) const;

    // List views.
    static int RowCount(HWND list);
    static std::wstring Cell(HWND list, int row, int column);
    static std::vector<std::wstring> Column(HWND list, int column);
    static bool IsChecked(HWND list, int row);
    // Ticks or unticks a row's check box (the list reports it like a click on the box).
    static void SetChecked(HWND list, int row, bool checked);
    static void SelectRow(HWND list, int row);
    static int SelectedRow(HWND list);
    // The NM_CLICK a mouse click in the centre of a cell produces.
    void ClickCell(HWND list, int row, int column);
    // Switches tabs as a click on the tab strip does (TCN_SELCHANGE), by index or by identity.
    void SelectTab(int index);
    void SelectTab(MainTab identity);
    int TabCount() const;
    std::wstring TabText(int index) const;
    std::wstring TabText(MainTab identity) const;

    // The rules file on disk, the session log (oldest first) and counts in it.
    std::string RulesFileText() const;
    std::vector<std::wstring> LogLines() const;
    int CountLog(const std::wstring& part) const;

    AppStateFixture state;
    HWND window = nullptr;
};

// Puts folders and rules into the model (replacing it) under ModelLock.
void SetModel(const std::vector<FolderEntry>& folders, const std::vector<Rule>& rules);
Rule MakeRule(const std::wstring& folder, const std::wstring& name, const std::wstring& description = L"",
              bool active = true);

// Watches for a message box (class "#32770") with this title and presses a button in it, as a user
// would. Waits at most limitMs, or until the object goes away.
struct MessageBoxAnswer {
    MessageBoxAnswer(const std::wstring& title, int button, DWORD limitMs = 10000);
    ~MessageBoxAnswer();
    MessageBoxAnswer(const MessageBoxAnswer&) = delete;
    MessageBoxAnswer& operator=(const MessageBoxAnswer&) = delete;

    bool Answered() const { return answered.load(); }
    // The box's message text (valid once answered).
    std::wstring text;
    std::atomic<bool> answered{false};
    std::atomic<bool> stop{false};
    std::thread worker;
};

}  // namespace test

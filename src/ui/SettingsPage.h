#pragma once
// The scrolling container of the Settings tab: its geometry for a given client size, the scroll
// state and the wheel and scroll-bar handling. The settings controls are created by the settings
// tab code, which hands their handles over with SetSettingsPageControls so the layout pass can
// place them.

#include <windows.h>

#include "ui/MainLayout.h"

constexpr int kSettingsLastRowTop = 654;
constexpr int kSettingsScrollRange = 691;  // 654 + 37
constexpr int kSettingsScrollStep = 32;

// Rows of the settings page, top to bottom.
enum SettingsRow {
    kRowActionDelay,
    kRowRetryAttempts,
    kRowRetryDelay,
    kRowStartWithWindows,
    kRowMonitorRealtime,
    kRowRunAtStartup,
    kRowCheckUpdates,
    kRowApplyImmediately,
    kRowTelemetry,
    kRowCloseBehavior,
    kRowKeepLogs,
    kRowHistoryDays,
    kRowLogLevel,
    kRowLanguage,
    kRowShowTooltips,
    kRowHideHelpButtons,
    kRowTooltipDelay,
    kRowEditCategories,
    kRowResetSettings,
    kSettingsRowCount
};

enum SettingsRowKind { kRowKindEdit, kRowKindCheck, kRowKindSelector, kRowKindButton };

struct SettingsRowInfo {
    int y;
    SettingsRowKind kind;
    int dropHeight;  // selectors only
};
const SettingsRowInfo& GetSettingsRowInfo(int row);

// Controls of one row: a help button, a label (edit and selector rows) and the value control (edit,
// check box, selector or button). Any may be null.
struct SettingsRowControls {
    HWND help = nullptr;
    HWND label = nullptr;
    HWND value = nullptr;
};

struct SettingsPageControls {
    HWND groupAutomation = nullptr;
    HWND groupLogging = nullptr;
    HWND groupInterface = nullptr;
    SettingsRowControls rows[kSettingsRowCount];
};

void SetSettingsPageControls(const SettingsPageControls& controls);
const SettingsPageControls& GetSettingsPageControls();

struct SettingsLayoutInput {
    int clientWidth = 0;
    int contentHeight = 0;  // max(client height - 22, 100)
    bool onSettingsTab = false;
    bool hideHelpButtons = false;
    int scrollPos = 0;           // stored position
    int scrollBarWidth = 17;     // system vertical scroll bar width
    int labelTextMax = 0;        // largest (label text width + 22) over the eight field labels
    int resetButtonWidth = 320;  // MeasureButtonWidth(reset, 320, max(W' - 60, 320))
};

struct SettingsLayout {
    int scrollMax = 0;
    int pageHeight = 0;
    int scrollPos = 0;  // clamped stored position
    int offset = 0;     // applied offset (0 off the Settings tab)
    bool scrollBarNeeded = false;
    bool resetWheel = false;
    bool helpShown = false;
    int innerWidth = 0;     // W' - 40
    int widthAfterBar = 0;  // W'
    LayoutRect scrollBar, container;
    LayoutRect groupAutomation, groupLogging, groupInterface;
    LayoutRect rowHelp[kSettingsRowCount], rowLabel[kSettingsRowCount], rowValue[kSettingsRowCount];
};

SettingsLayout ComputeSettingsLayout(const SettingsLayoutInput& input);

// Scroll state (main thread).
int GetSettingsScrollPos();
int GetSettingsScrollMax();
// Clamps, stores and relayouts the main window when changed; true when it changed.
bool SetSettingsScrollPos(int position);
// Records the result of a layout pass (maximum, page height, clamped position, wheel reset).
void StoreSettingsScrollState(const SettingsLayout& layout);

// New (unclamped) position for a scroll-bar code (SB_LINEUP ... SB_BOTTOM); false for codes that
// are ignored (SB_ENDSCROLL and above).
bool SettingsScrollTarget(int code, int position, int scrollMax, int pageHeight, int trackPos, int& target);
// Wheel handling: adds delta to the remainder and returns the new position. wheelLines is the
// system setting (WHEEL_PAGESCROLL for one page per notch).
int SettingsWheelTarget(int delta, int wheelLines, int position, int pageHeight, int& remainder);

// Creates the container (a clipping static, subclassed to forward WM_COMMAND to the main window)
// and its hidden scroll bar as children of the main window.
HWND CreateSettingsContainer(HWND mainWindow, HINSTANCE instance, HWND& scrollBar);
HWND SettingsContainer();
HWND SettingsScrollBar();
// Forgets the container, its scroll bar and the registered controls (the window was destroyed).
void ForgetSettingsContainer();

// Window message handlers of the main window for the page.
void OnSettingsVScroll(HWND mainWindow, WPARAM wParam, LPARAM lParam);
void OnSettingsMouseWheel(HWND mainWindow, WPARAM wParam);

// Applies the page geometry during the layout pass.
void LayoutSettingsPage(HWND mainWindow, int clientWidth, int contentHeight, bool onSettingsTab);

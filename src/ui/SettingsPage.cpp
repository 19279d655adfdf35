/*
 * Computes where the rows, group boxes and scroll bar of the page go and turns scroll input into a
 * new position. ComputeSettingsLayout does the arithmetic without touching a window;
 * LayoutSettingsPage feeds it measured widths and the stored position, saves the result and moves
 * the controls. The scroll-bar and wheel handlers work out an unclamped target and pass it to
 * SetSettingsScrollPos, which clamps and stores it and sends WM_SIZE so that a layout pass applies
 * it. The handles and scroll values are shared file state: the container must be created and the
 * controls registered before a pass can place anything.
 */
#include "ui/SettingsPage.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "ui/KeyboardProcs.h"
#include "base/Settings.h"
#include "ui/ButtonFit.h"
#include "ui/ControlIds.h"
#include "ui/MainWindow.h"

// How the page scrolls: the container is a fixed window the height of the tab's content; the
// settings controls inside it are simply placed at their row's y minus the scroll offset on every
// layout pass. The separate scroll bar beside the container only reports positions. Off the
// Settings tab nothing is offset, but the stored position survives so returning restores it.

namespace {

// Indexed by SettingsRow, so the entries must stay in the order of that enum. Each holds the row's
// top inside the unscrolled container, its kind and, for selectors, the window height, which for a
// drop-down box includes the opened list.
const SettingsRowInfo kRows[] = {
    {26, kRowKindEdit, 0},        {58, kRowKindEdit, 0},        {90, kRowKindEdit, 0},
    {122, kRowKindCheck, 0},      {152, kRowKindCheck, 0},      {182, kRowKindCheck, 0},
    {212, kRowKindCheck, 0},      {242, kRowKindCheck, 0},      {272, kRowKindCheck, 0},
    {302, kRowKindSelector, 300}, {366, kRowKindEdit, 0},       {396, kRowKindEdit, 0},
    {426, kRowKindSelector, 220}, {482, kRowKindSelector, 180}, {512, kRowKindCheck, 0},
    {542, kRowKindCheck, 0},      {572, kRowKindEdit, 0},       {606, kRowKindButton, 0},
    {654, kRowKindButton, 0},
};
// Catches a row added to the enum without an entry here, or the reverse. It compares counts only;
// two swapped entries would still compile.
static_assert(std::size(kRows) == kSettingsRowCount);

// The nine rows whose labels decide the label column's width.
const int kFieldLabelRows[] = {kRowActionDelay,  kRowRetryAttempts, kRowRetryDelay,
                               kRowKeepLogs,     kRowHistoryDays,   kRowCloseBehavior,
                               kRowTooltipDelay, kRowLogLevel,      kRowLanguage};

SettingsPageControls gControls;
int gScrollPos = 0;
// Maximum and page height come from the last layout pass and are 0 off the Settings tab, which is
// what makes both input handlers return early there.
int gScrollMax = 0;
int gPageHeight = 0;
// Signed part of a wheel notch not yet used, between -119 and 119 after a call that scrolls.
// Movement in the other direction cancels it.
int gWheelRemainder = 0;
HWND gContainer = nullptr;
HWND gScrollBar = nullptr;

void Place(HWND control, const LayoutRect& r) {
    if (control)
        MoveWindow(control, r.x, r.y, r.w, r.h, TRUE);
}

// Measures with the label's own font, since the device context starts with a default one. Text
// beyond 511 characters is cut off, and a missing label or device context counts as width 0.
int LabelTextWidth(HWND label) {
    if (!label)
        return 0;
    wchar_t text[512] = {};
    GetWindowTextW(label, text, int(std::size(text)));
    HDC dc = GetDC(label);
    if (!dc)
        return 0;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32W(dc, text, int(wcslen(text)), &size);
    // The previous font goes back before the context is released; the label's font must not stay
    // selected in it.
    if (old)
        SelectObject(dc, old);
    ReleaseDC(label, dc);
    return size.cx;
}

}  // namespace

// An index outside the table gives the nearest end: -1 reads row 0 and 19 reads row 18.
const SettingsRowInfo& GetSettingsRowInfo(int row) {
    return kRows[std::clamp(row, 0, kSettingsRowCount - 1)];
}

void SetSettingsPageControls(const SettingsPageControls& controls) {
    gControls = controls;
}

const SettingsPageControls& GetSettingsPageControls() {
    return gControls;
}

// Pure function of its input, so LayoutSettingsPage can call it twice in one pass. With a content
// height of 500 the page is 461 high and the scroll maximum is 654 - 461 + 38 = 231; from a page
// height of 692 on, nothing scrolls.
SettingsLayout ComputeSettingsLayout(const SettingsLayoutInput& in) {
    SettingsLayout out;
    const int W = in.clientWidth;
    const int V = std::max(in.contentHeight - 39, 0);
    const int sw = in.scrollBarWidth < 1 ? 17 : in.scrollBarWidth;

    if (in.onSettingsTab) {
        out.scrollMax = std::max(kSettingsLastRowTop - V + 38, 0);
        out.pageHeight = V;
        // A window made taller lowers the maximum, so a stored position can lie beyond it: 231
        // becomes 131 when the page grows from 461 to 561.
        out.scrollPos = std::clamp(in.scrollPos, 0, out.scrollMax);
        if (out.scrollMax == 0) {
            out.scrollPos = 0;
            out.resetWheel = true;
        } else {
            out.scrollBarNeeded = true;
        }
    } else {
        out.scrollPos = in.scrollPos;
        out.resetWheel = true;
    }
    out.offset = in.onSettingsTab ? out.scrollPos : 0;
    const int off = out.offset;

    out.scrollBar = {W - sw - 10, kTabContentTop, sw, V};
    // The container stops 5 pixels short of the bar. With a client width of 800 and a 17 pixel
    // bar, it is 768 wide and the bar starts at 773, leaving a 10 pixel margin on the right.
    out.container = {0, kTabContentTop, std::max(W - (out.scrollBarNeeded ? sw + 15 : 0), 100), V};
    const int wAfter = W - (out.scrollBarNeeded ? sw + 5 : 0);
    const int inner = wAfter - 40;
    out.widthAfterBar = wAfter;
    out.innerWidth = inner;

    const int labelMax = std::max(250, in.labelTextMax);
    // The label column gives way first when the window narrows, down to 180, and is never wider
    // than the longest label needs (or 250). An inner width of 738 gives 250; 400 gives 188.
    const int labelW = std::min(std::max(inner - 212, 180), labelMax);
    const bool help = in.onSettingsTab && !in.hideHelpButtons;
    out.helpShown = help;
    const int hx = help ? 29 : 0;
    const int labelX = help ? 69 : 40;
    // Keeps 10 pixels between label and field in both cases: a 250 wide label ends at 319 and the
    // field starts at 329 with help buttons, 290 and 300 without.
    const int fieldX = hx + labelW + 50;
    // Selectors shrink below 160 only when the label column leaves no room: an inner width of 380
    // gives a label of 180 and a selector of 150.
    const int comboW = inner < labelW + 210 ? std::max(inner - labelW - 50, 100) : 160;
    const int checkW = inner - labelX;

    out.groupAutomation = {30, 2 - off, wAfter - 60, 332};
    out.groupLogging = {30, 342 - off, wAfter - 60, 114};
    out.groupInterface = {30, 458 - off, wAfter - 60, 186};

    for (int row = 0; row < kSettingsRowCount; ++row) {
        const SettingsRowInfo& info = kRows[row];
        // Rows scrolled off the top get a negative y and are clipped by the container.
        const int y = info.y - off;
        out.rowHelp[row] = {40, y, 24, 24};
        out.rowLabel[row] = {labelX, y, labelW, 24};
        switch (info.kind) {
            case kRowKindEdit:
                out.rowValue[row] = {fieldX, y + 2, 100, 20};
                break;
            case kRowKindCheck:
                out.rowValue[row] = {labelX, y, checkW, 24};
                break;
            case kRowKindSelector:
                out.rowValue[row] = {fieldX, y, row == kRowLanguage ? std::max(comboW, 220) : comboW,
                                     info.dropHeight};
                break;
            case kRowKindButton:
                out.rowValue[row] = {labelX, y, in.resetButtonWidth, 28};
                break;
        }
    }
    return out;
}

int GetSettingsScrollPos() {
    return gScrollPos;
}

int GetSettingsScrollMax() {
    return gScrollMax;
}

void StoreSettingsScrollState(const SettingsLayout& layout) {
    gScrollMax = layout.scrollMax;
    gPageHeight = layout.pageHeight;
    gScrollPos = layout.scrollPos;
    if (layout.resetWheel)
        gWheelRemainder = 0;
}

bool SetSettingsScrollPos(int position) {
    // The limit is the one of the last layout pass, so the position always fits the geometry
    // currently shown.
    position = std::clamp(position, 0, std::max(gScrollMax, 0));
    if (position == gScrollPos)
        return false;
    // Stored before the message is sent, because the layout pass it triggers reads the position
    // from here. Without a container the value is only stored.
    gScrollPos = position;
    if (HWND main = gContainer ? GetParent(gContainer) : nullptr)
        SendMessageW(main, WM_SIZE, SIZE_RESTORED, 0);
    return true;
}

// Leaves target untouched when it returns false. The result may lie outside the range;
// SetSettingsScrollPos clamps it.
bool SettingsScrollTarget(int code, int position, int scrollMax, int pageHeight, int trackPos, int& target) {
    // A page step keeps one line step of the old view visible: a page height of 461 moves by 429.
    const int page = std::max(pageHeight - kSettingsScrollStep, kSettingsScrollStep);
    switch (code) {
        case SB_LINEUP:
            target = position - kSettingsScrollStep;
            return true;
        case SB_LINEDOWN:
            target = position + kSettingsScrollStep;
            return true;
        case SB_PAGEUP:
            target = position - page;
            return true;
        case SB_PAGEDOWN:
            target = position + page;
            return true;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            target = trackPos;
            return true;
        case SB_TOP:
            target = 0;
            return true;
        case SB_BOTTOM:
            target = scrollMax;
            return true;
        default:
            return false;
    }
}

// A positive delta moves the page up and lowers the position. The result is not clamped, and
// remainder must be the same variable from call to call for partial notches to add up.
int SettingsWheelTarget(int delta, int wheelLines, int position, int pageHeight, int& remainder) {
    int step = 0;
    // WHEEL_PAGESCROLL is the largest UINT and arrives here as -1, so it has to be tested before
    // the general case multiplies it.
    if (wheelLines == int(WHEEL_PAGESCROLL)) {
        step = pageHeight;
        if (step < 1)
            return position;
    } else if (wheelLines == 0) {
        return position;
    } else {
        step = wheelLines * kSettingsScrollStep;
        if (step < 1)
            step = kSettingsScrollStep;
    }
    remainder += delta;
    // Whole notches move the page; a fraction (high-resolution wheels) waits for the rest.
    while (remainder > 119) {
        remainder -= 120;
        position -= step;
    }
    // Same result as the loop above, by division: a remainder of -300 gives k = 180 / 120 + 1 = 2
    // steps down and leaves -60.
    if (remainder < -119) {
        const int k = (-remainder - 120) / 120 + 1;
        position += k * step;
        remainder = -((-remainder - 120) % 120);
    }
    return position;
}

HWND SettingsContainer() {
    return gContainer;
}

HWND SettingsScrollBar() {
    return gScrollBar;
}

// Size and place are placeholders until the first layout pass. Both windows start hidden; that
// pass shows the bar when it is needed but only moves the container.
HWND CreateSettingsContainer(HWND mainWindow, HINSTANCE instance, HWND& scrollBar) {
    scrollBar = CreateWindowExW(0, L"ScrollBar", L"", WS_CHILD | SBS_VERT, 0, 0, 17, 100, mainWindow,
                                reinterpret_cast<HMENU>(INT_PTR(ID_SETTINGS_SCROLLBAR)), instance, nullptr);
    HWND container = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                                     kTabContentTop, 100, 100, mainWindow, nullptr, instance, nullptr);
    // The settings controls live inside the container; their WM_COMMAND must reach the main
    // window's command router.
    if (container)
        InstallForwardCommandProc(container);
    gContainer = container;
    gScrollBar = scrollBar;
    // A new container starts at the top, whatever position an earlier one was left at.
    gScrollPos = 0;
    gScrollMax = 0;
    gPageHeight = 0;
    gWheelRemainder = 0;
    return container;
}

// Clearing the handles makes later layout passes skip these windows, as null entries are passed
// over.
void ForgetSettingsContainer() {
    gContainer = nullptr;
    gScrollBar = nullptr;
    gControls = SettingsPageControls{};
}

void OnSettingsVScroll(HWND mainWindow, WPARAM wParam, LPARAM lParam) {
    if (!gScrollBar || reinterpret_cast<HWND>(lParam) != gScrollBar || gScrollMax <= 0)
        return;
    if (CurrentTab(mainWindow) != MainTab::Settings)
        return;
    // The track position is read from the bar because the message itself carries only 16 bits of
    // it.
    SCROLLINFO info{sizeof(info), SIF_TRACKPOS};
    GetScrollInfo(gScrollBar, SB_CTL, &info);
    int target = 0;
    if (SettingsScrollTarget(LOWORD(wParam), gScrollPos, gScrollMax, gPageHeight, info.nTrackPos, target))
        SetSettingsScrollPos(target);
}

void OnSettingsMouseWheel(HWND mainWindow, WPARAM wParam) {
    if (CurrentTab(mainWindow) != MainTab::Settings || gScrollMax <= 0)
        return;
    UINT lines = 3;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
        lines = 3;
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    const int target = SettingsWheelTarget(delta, int(lines), gScrollPos, gPageHeight, gWheelRemainder);
    if (target != gScrollPos)
        SetSettingsScrollPos(target);
}

void LayoutSettingsPage(HWND mainWindow, int clientWidth, int contentHeight, bool onSettingsTab) {
    SettingsLayoutInput in;
    in.clientWidth = clientWidth;
    in.contentHeight = contentHeight;
    in.onSettingsTab = onSettingsTab;
    in.hideHelpButtons = GlobalSettings().hideHelpButtons;
    in.scrollPos = gScrollPos;
    in.scrollBarWidth = GetSystemMetrics(SM_CXVSCROLL);
    for (int row : kFieldLabelRows) {
        // Labels that do not exist are passed over; the 22 pixels are room added to the text
        // width.
        HWND label = gControls.rows[row].label;
        if (label)
            in.labelTextMax = std::max(in.labelTextMax, LabelTextWidth(label) + 22);
    }
    SettingsLayout layout = ComputeSettingsLayout(in);
    HWND reset = gControls.rows[kRowResetSettings].value;
    if (reset) {
        // The button's width limit needs the width left beside the bar, and the button's rectangle
        // needs that width, hence the second computation. Two are enough: the button width changes
        // nothing but the button rectangles.
        in.resetButtonWidth = MeasureButtonWidth(reset, 320, std::max(layout.widthAfterBar - 60, 320));
        layout = ComputeSettingsLayout(in);
    }
    StoreSettingsScrollState(layout);

    if (gScrollBar) {
        MoveWindow(gScrollBar, layout.scrollBar.x, layout.scrollBar.y, layout.scrollBar.w, layout.scrollBar.h,
                   TRUE);
        // A scroll bar stops at range - page + 1, so 691 - 461 + 1 = 231 equals the computed
        // maximum. Changing the last row's top means changing the range with it.
        SCROLLINFO info{sizeof(info),
                        SIF_RANGE | SIF_PAGE | SIF_POS,
                        0,
                        kSettingsScrollRange,
                        UINT(onSettingsTab ? layout.pageHeight : 0),
                        layout.offset,
                        0};
        SetScrollInfo(gScrollBar, SB_CTL, &info, TRUE);
        ShowWindow(gScrollBar, layout.scrollBarNeeded ? SW_SHOW : SW_HIDE);
    }
    Place(gContainer, layout.container);
    Place(gControls.groupAutomation, layout.groupAutomation);
    Place(gControls.groupLogging, layout.groupLogging);
    Place(gControls.groupInterface, layout.groupInterface);
    for (int row = 0; row < kSettingsRowCount; ++row) {
        const SettingsRowControls& c = gControls.rows[row];
        Place(c.label, layout.rowLabel[row]);
        Place(c.value, layout.rowValue[row]);
        if (c.help) {
            Place(c.help, layout.rowHelp[row]);
            ShowWindow(c.help, layout.helpShown ? SW_SHOW : SW_HIDE);
            // Group boxes are siblings drawn later; keep the help buttons above them.
            if (layout.helpShown)
                SetWindowPos(c.help, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    // Both buttons were laid out with this one width, so their captions are fitted to the same
    // value.
    for (int row : {kRowEditCategories, kRowResetSettings})
        if (HWND button = gControls.rows[row].value)
            FitButtonFont(button, in.resetButtonWidth);
}

/*
 * Shows the birthday window over the main window and carries the user's answer back to it. A date
 * check leads to opening the window, whose procedure keeps a heap record in GWLP_USERDATA from
 * WM_CREATE to WM_DESTROY. Both buttons end in DestroyWindow; the destroy step then enables the
 * owner again and, after a yes, switches it to the tips tab. The open window and the last seen
 * date are plain globals without a lock, so callers must stay on one thread.
 */
#include "ui/Birthday.h"

#include <commctrl.h>

#include <string>

#include "core/Owners.h"
#include "base/Localization.h"
#include "base/Settings.h"
#include "base/UnattendedRun.h"
#include "ui/Tray.h"
#include "ui/BirthdayDate.h"
#include "ui/MainWindow.h"
#include "ui/OwnedWindow.h"
#include "ui/Pictures.h"
#include "ui/ButtonFit.h"
#include "ui/QuickGuide.h"

namespace {

// Allocated in WM_CREATE and deleted in OnDestroy. The fonts are held here because WM_SETFONT
// lends a font to a control without handing over its ownership.
struct BirthdayState {
    std::wstring text;
    UniqueFont textFont;
    UniqueFont buttonFont;
    HWND pictures[2] = {};
    UniqueBitmap bitmaps[2];
    bool gaveFood = false;
};

HWND gBirthdayDialog = nullptr;
DayChangeTracker gDayTracker;

// Null before WM_CREATE has stored the record and again once OnDestroy has cleared it, so callers
// test the result.
BirthdayState* StateOf(HWND hwnd) {
    return reinterpret_cast<BirthdayState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

UniqueFont SegoeFont(int points, int weight) {
    // A negative height asks for character height in pixels. Multiplying before dividing keeps the
    // precision: 16 points at 96 dpi give -1536 / 72 = -21.
    return UniqueFont(CreateFontW(-points * ScreenDpiY() / 72, 0, 0, 0, weight, FALSE, FALSE, FALSE,
                                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                  DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
}

// Brings the main window back from wherever it is: the notification area, minimised or behind.
void BringMainWindowBack(HWND mainWindow) {
    // A minimised window still counts as visible, so it passes this test and needs the IsIconic
    // branch.
    if (IsInTray() || !IsWindowVisible(mainWindow)) {
        RestoreFromTray(mainWindow);
    } else if (IsIconic(mainWindow)) {
        ShowWindow(mainWindow, SW_RESTORE);
        ShowWindow(mainWindow, SW_SHOW);
        SetForegroundWindow(mainWindow);
    }
}

void ShowTipsTab(HWND mainWindow) {
    BringMainWindowBack(mainWindow);
    HWND tab = GetTabControlWindow();
    if (tab && IsTipsTabPresent()) {
        // TCM_SETCURSEL sends no TCN_SELCHANGE, so the controls of the new page have to be
        // switched by an explicit call.
        SendMessageW(tab, TCM_SETCURSEL, WPARAM(TipsTabIndex()), 0);
        ShowCurrentTabControls(mainWindow, false);
        SendMessageW(mainWindow, WM_SIZE, SIZE_RESTORED, 0);
    }
    SetForegroundWindow(mainWindow);
}

void OnCreate(HWND hwnd, BirthdayState* s) {
    const bool today = DaysUntilBirthday() == 0;
    // DrawTextW breaks at the line feed because OnDrawText does not pass DT_SINGLELINE.
    s->text = Translate(today ? L"birthday.prompt.line1" : L"birthday.soon.line1") + L"\n" +
              Translate(today ? L"birthday.prompt.line2" : L"birthday.soon.line2");
    s->textFont = SegoeFont(16, FW_BOLD);
    s->buttonFont = SegoeFont(11, FW_NORMAL);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The text is kept as the control's own text too (screen readers, tests); it is drawn by us.
    CreateWindowExW(0, L"STATIC", s->text.c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 30, 20, 420, 136, hwnd,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_BIRTHDAY_TEXT)), instance, nullptr);
    struct ButtonRow {
        int id;
        const wchar_t* key;
        int y;
        const wchar_t* picture;
    };
    // The row number also indexes pictures and bitmaps in the state, so those arrays must grow
    // with this one.
    const ButtonRow rows[2] = {
        {ID_BIRTHDAY_GIVE_FOOD, L"birthday.btn.give_food", 166, L"src\\images\\grumbo_happy.png"},
        {ID_BIRTHDAY_LEAVE, L"birthday.btn.leave_me_alone", 228, L"src\\images\\grumbo_sad.png"},
    };
    HWND first = nullptr;
    for (int i = 0; i < 2; ++i) {
        HWND button = CreateWindowExW(0, L"BUTTON", Translate(rows[i].key).c_str(),
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                      120, rows[i].y, 260, 48, hwnd,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(rows[i].id)), instance, nullptr);
        if (!button)
            continue;
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(s->buttonFont.get()), FALSE);
        // Vertically centred in the 48-pixel button.
        SetImageInControl(button, &s->pictures[i], &s->bitmaps[i], rows[i].picture, 24, 12, 12);
        if (i == 0)
            first = button;
    }
    if (first)
        SetFocus(first);
}

void OnDrawText(const BirthdayState* s, const DRAWITEMSTRUCT* item) {
    HDC dc = item->hDC;
    RECT area = item->rcItem;
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ previous = SelectObject(dc, s->textFont ? s->textFont.get() : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT measured = area;
    // DT_VCENTER works for single lines only, so this pass measures the wrapped height without
    // drawing and the second pass draws.
    DrawTextW(dc, s->text.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    const int textHeight = measured.bottom - measured.top;
    const int areaHeight = area.bottom - area.top;
    RECT target = area;
    // A text 64 high in the 136 high area starts (136 - 64) / 2 = 36 lower. One taller than the
    // area starts at its top edge.
    target.top += textHeight < areaHeight ? (areaHeight - textHeight) / 2 : 0;
    DrawTextW(dc, s->text.c_str(), -1, &target, DT_WORDBREAK | DT_CENTER);
    // The state's font must not stay selected in the DC, because it could not be deleted properly
    // with the state.
    SelectObject(dc, previous);
}

void Close(HWND hwnd) {
    ReleaseOwnedWindow(hwnd);
    // WM_DESTROY is handled inside this call, so the state is already deleted when it returns.
    DestroyWindow(hwnd);
}

void OnDestroy(HWND hwnd) {
    BirthdayState* s = StateOf(hwnd);
    // Cleared before the delete, so a message that still arrives finds null instead of a dangling
    // pointer. The answer is copied out for the same reason.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    HWND owner = GetWindow(hwnd, GW_OWNER);
    const bool gaveFood = s && s->gaveFood;
    delete s;
    if (gBirthdayDialog == hwnd)
        gBirthdayDialog = nullptr;
    OwnedWindowDestroyed(hwnd);
    if (!owner || !IsWindow(owner))
        return;
    // The owner has to accept input again before it is brought to the front.
    EnableWindow(owner, TRUE);
    // A yes brings the main window back even from the notification area. After a no, a hidden main
    // window stays hidden.
    if (gaveFood)
        ShowTipsTab(owner);
    else if (IsWindowVisible(owner))
        SetForegroundWindow(owner);
}

LRESULT CALLBACK BirthdayDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            auto* s = new BirthdayState;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
            OnCreate(hwnd, s);
            return 0;
        }
        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item && item->CtlID == ID_BIRTHDAY_TEXT && StateOf(hwnd)) {
                OnDrawText(StateOf(hwnd), item);
                return TRUE;
            }
            break;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                // IDOK and IDCANCEL are what IsDialogMessageW sends for Enter and Escape, so the
                // keyboard shares the paths of the two buttons.
                case ID_BIRTHDAY_GIVE_FOOD:
                case IDOK:
                    // Must be set before Close, which runs OnDestroy and reads the flag there.
                    if (StateOf(hwnd))
                        StateOf(hwnd)->gaveFood = true;
                    Close(hwnd);
                    return 0;
                case ID_BIRTHDAY_LEAVE:
                case IDCANCEL:
                    Close(hwnd);
                    return 0;
                default:
                    return 0;
            }
        case WM_CLOSE:
            Close(hwnd);
            return 0;
        case WM_DESTROY:
            OnDestroy(hwnd);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

bool RegisterBirthdayDialogClass(HINSTANCE instance) {
    return RegisterOwnedWindowClass(instance, kBirthdayDialogClass, BirthdayDialogProc, COLOR_WINDOW);
}

void CheckBirthday(HWND mainWindow) {
    const LocalDate today = TodayLocalDate();
    if (!ShouldPromptBirthday(today, GlobalSettings().lastBirthdayPromptYear))
        return;
    // The year is not recorded, so the next attended start on the day still shows the dialog.
    if (PostponeQuestionInUnattendedRun(L"birthday"))
        return;
    // Windows hides an owned window while its owner is minimised, so the owner is restored first.
    BringMainWindowBack(mainWindow);
    ShowBirthdayDialog(mainWindow, true);
}

void CheckDayChange(HWND mainWindow) {
    // Ticks on 14 November and then on 15 November give one true result. Later ticks that day
    // return false because Note has already stored the new date.
    if (gDayTracker.Note(TodayLocalDate()))
        CheckBirthday(mainWindow);
}

bool ShowBirthdayDialog(HWND owner, bool recordYear) {
    if (!owner || !IsWindow(owner) || (gBirthdayDialog && IsWindow(gBirthdayDialog)))
        return false;
    OwnedWindowSpec request;
    request.className = kBirthdayDialogClass;
    request.title = Translate(L"app.title");
    request.width = 500;
    request.height = 390;
    HWND dialog = OpenOwnedWindow(owner, request);
    if (!dialog) {
        ActivateOwnerWindow(owner);
        return false;
    }
    // WM_CREATE has already run inside OpenOwnedWindow, so the global is still null while the
    // controls are built.
    gBirthdayDialog = dialog;
    // The year is stored only once the window exists, so a failed opening leaves the prompt due
    // for the next check.
    if (recordYear) {
        GlobalSettings().lastBirthdayPromptYear = TodayLocalDate().year;
        SaveSettings();
    }
    return true;
}

HWND GetBirthdayDialog() {
    return gBirthdayDialog;
}

void ResetDayChangeForTests() {
    gDayTracker = DayChangeTracker{};
}

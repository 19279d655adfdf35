/*
 * Builds and runs one modal dialog per call: the texts are measured in the real fonts, a layout is
 * computed from their heights, and the window is opened at the matching size. Everything belonging
 * to one run sits in a DialogState on the stack of ShowUpdateAvailableDialog; the window procedure
 * gets its address through the create parameter and keeps it in GWLP_USERDATA. The two buttons and
 * the close command end in Finish, which stores the answer in that state before destroying the
 * window. The opening function reads it once the modal loop has returned.
 */
#include "ui/UpdateDialog.h"

#include <algorithm>

#include "core/Owners.h"
#include "base/Localization.h"
#include "ui/ModalLoop.h"
#include "ui/OwnedWindow.h"

namespace {

constexpr int kHeadlineTop = 12;
constexpr int kVersionGap = 20;
constexpr int kSectionGap = 12;
constexpr int kLabelGap = 4;
constexpr int kSkipHeight = 22;
constexpr int kButtonsBelowSkip = 30;
constexpr int kButtonHeight = 28;
constexpr int kMainButtonWidth = 160;
constexpr int kNotNowWidth = 110;
constexpr int kButtonGap = 10;
constexpr COLORREF kNotesText = RGB(70, 70, 70);

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;

// Set after the window has been opened and cleared in WM_DESTROY, so it is still null while the
// controls are being built.
HWND gDialog = nullptr;

// Must outlive the window, whose controls use these fonts and this brush without owning them. The
// false defaults of result and skip stand when the window cannot be opened or goes away without
// Finish.
struct DialogState {
    std::wstring headline, versionLine, notes;
    bool portable = false;
    UpdateDialogLayout layout;
    UniqueFont font;
    UniqueFont bold;
    UniqueBrush notesBrush;
    HWND notesBox = nullptr;
    bool result = false;
    bool skip = false;
};

RECT At(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}

// The system's message font and its bold variant (a negative height grows by a fifth).
void CreateDialogFonts(DialogState& state) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        font = metrics.lfMessageFont;
    else
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    state.font.reset(CreateFontIndirectW(&font));
    font.lfWeight = FW_BOLD;
    // A negative height is a character height in pixels: -12 becomes -72 / 5 = -14 after
    // truncation. Zero or positive heights stay as they are.
    if (font.lfHeight < 0)
        font.lfHeight = font.lfHeight * 6 / 5;
    state.bold.reset(CreateFontIndirectW(&font));
}

// DT_CALCRECT draws nothing; it only extends rect.bottom to fit the text wrapped at the given
// width. DT_NOPREFIX counts "&" as an ordinary character, matching the SS_NOPREFIX labels. The old
// font goes back because a font must not be deleted while it is selected.
int MeasureText(HDC dc, HFONT font, const std::wstring& text, int width) {
    HGDIOBJ old = SelectObject(dc, font);
    RECT rect{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), (int)text.size(), &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    return rect.bottom - rect.top;
}

// Uses the screen's device context, since the heights are needed before the window exists. The
// label is measured even without notes; the layout then ignores it.
UpdateDialogMetrics MeasureDialog(const DialogState& state) {
    UpdateDialogMetrics m;
    HDC dc = GetDC(nullptr);
    m.headlineHeight =
        std::max(16, MeasureText(dc, state.bold.get(), state.headline, kUpdateDialogTextWidth));
    m.labelHeight =
        std::max(16, MeasureText(dc, state.bold.get(), Translate(L"update.dialog.whats_new_label"),
                                 kUpdateDialogTextWidth));
    m.versionHeight =
        std::max(14, MeasureText(dc, state.font.get(), state.versionLine, kUpdateDialogTextWidth));
    if (!state.notes.empty())
        m.notesTextHeight = MeasureText(dc, state.font.get(), state.notes, kUpdateDialogNotesWrap);
    // The descent is the space below the baseline; the layout takes it out of the gap under the
    // headline.
    HGDIOBJ old = SelectObject(dc, state.bold.get());
    TEXTMETRICW tm{};
    if (GetTextMetricsW(dc, &tm))
        m.boldDescent = tm.tmDescent;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return m;
}

HWND AddControl(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, const RECT& r,
                int id, HFONT font, DWORD exStyle = 0) {
    HWND control = CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left,
                                   r.top, r.right - r.left, r.bottom - r.top, parent, (HMENU)(INT_PTR)id,
                                   GetModuleHandleW(nullptr), nullptr);
    // Without this the control would draw in the system font and its text would no longer fit the
    // measured height.
    if (control)
        SendMessageW(control, WM_SETFONT, (WPARAM)font, FALSE);
    return control;
}

// The creation order is also the tab order: notes, check box, main button, "Not now". The id -1
// marks controls that are not looked up by id.
void BuildControls(HWND hwnd, DialogState& state) {
    const UpdateDialogLayout& l = state.layout;
    AddControl(hwnd, L"STATIC", state.headline, SS_LEFT | SS_NOPREFIX, l.headline, -1, state.bold.get());
    AddControl(hwnd, L"STATIC", state.versionLine, SS_LEFT | SS_NOPREFIX, l.version, -1, state.font.get());
    if (l.hasNotes) {
        AddControl(hwnd, L"STATIC", Translate(L"update.dialog.whats_new_label"), SS_LEFT | SS_NOPREFIX,
                   l.label, -1, state.bold.get());
        state.notesBox = AddControl(hwnd, L"EDIT", state.notes,
                                    WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                    l.notes, -1, state.font.get(), WS_EX_CLIENTEDGE);
    }
    AddControl(hwnd, L"BUTTON", Translate(L"update.dialog.skip_checkbox"), WS_TABSTOP | BS_AUTOCHECKBOX,
               l.skip, kUpdateSkipCheckboxId, state.font.get());
    const wchar_t* mainKey =
        state.portable ? L"update.dialog.open_browser_button" : L"update.dialog.update_button";
    HWND mainButton = AddControl(hwnd, L"BUTTON", Translate(mainKey), WS_TABSTOP | BS_DEFPUSHBUTTON,
                                 l.mainButton, IDOK, state.font.get());
    AddControl(hwnd, L"BUTTON", Translate(L"update.dialog.not_now_button"), WS_TABSTOP | BS_PUSHBUTTON,
               l.notNowButton, IDCANCEL, state.font.get());
    // With notes, the keyboard can scroll them at once; without them the focus starts on the main
    // button.
    SetFocus(state.notesBox ? state.notesBox : mainButton);
}

// Both answers must be stored before DestroyWindow, because the check box disappears with its
// parent. Its state counts for every answer, so "Not now" with the box ticked still reports a
// skip.
void Finish(HWND hwnd, DialogState& state, bool result) {
    state.result = result;
    state.skip = IsDlgButtonChecked(hwnd, kUpdateSkipCheckboxId) == BST_CHECKED;
    ReleaseOwnedWindow(hwnd);
    DestroyWindow(hwnd);
}

LRESULT CALLBACK UpdateDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = (DialogState*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    switch (message) {
        case WM_CREATE: {
            state = (DialogState*)((CREATESTRUCTW*)lParam)->lpCreateParams;
            // Stored before the controls are built, since they can already send messages to this
            // window during their creation. Messages that arrive before WM_CREATE find a null
            // state and take the default path.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)state);
            BuildControls(hwnd, *state);
            return 0;
        }
        case WM_COMMAND:
            if (state && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
                Finish(hwnd, *state, LOWORD(wParam) == IDOK);
                return 0;
            }
            break;
        // Closing from the title bar gives the same answer as "Not now".
        case WM_CLOSE:
            if (state) {
                Finish(hwnd, *state, false);
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC: {
            HDC dc = (HDC)wParam;
            // A read-only edit control asks for its colours with WM_CTLCOLORSTATIC, not
            // WM_CTLCOLOREDIT, so the notes box has to be told apart from the labels by its
            // handle.
            if (state && (HWND)lParam == state->notesBox) {
                SetTextColor(dc, kNotesText);
                SetBkColor(dc, RGB(255, 255, 255));
                return (LRESULT)state->notesBrush.get();
            }
            SetBkMode(dc, TRANSPARENT);
            // A system colour brush belongs to Windows and needs no release. It matches the class
            // background, so the labels show no box around them.
            return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
        }
        case WM_DESTROY:
            OwnedWindowDestroyed(hwnd);
            if (gDialog == hwnd)
                gDialog = nullptr;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

// Text of 20 gives 40, 100 gives 110 and 189 gives 199; from 190 the box stops growing and the
// rest is reached by scrolling.
int UpdateNotesBoxHeight(int notesTextHeight) {
    if (notesTextHeight >= 190)
        return kUpdateDialogNotesMax;
    return std::max(40, notesTextHeight + 10);
}

// Walks y down the dialog, each part starting below the previous one. With heights of 16, 14 and
// 16 for headline, version and label, 100 for the notes and no descent, version starts at 48,
// label at 74, notes at 94, check box at 216 and buttons at 246, giving a client height of 290.
// Without notes the check box moves up to 74 and the height is 148.
UpdateDialogLayout ComputeUpdateDialogLayout(const UpdateDialogMetrics& m, bool hasNotes) {
    UpdateDialogLayout l;
    l.hasNotes = hasNotes;
    const int left = kUpdateDialogMargin;
    const int width = l.clientWidth - 2 * kUpdateDialogMargin;
    l.headline = At(left, kHeadlineTop, width, m.headlineHeight);
    // Subtracting the descent measures the gap from the baseline of the last headline line, not
    // from the bottom of its box.
    int y = kHeadlineTop + m.headlineHeight - m.boldDescent + kVersionGap;
    l.version = At(left, y, width, m.versionHeight);
    y += m.versionHeight + kSectionGap;
    if (hasNotes) {
        l.label = At(left, y, width, m.labelHeight);
        y += m.labelHeight + kLabelGap;
        int notesHeight = UpdateNotesBoxHeight(m.notesTextHeight);
        l.notes = At(left, y, width, notesHeight);
        y += notesHeight + kSectionGap;
    }
    l.skip = At(left, y, width, kSkipHeight);
    // Counted from the top of the check box: 30 less its height of 22 leaves 8 pixels between
    // them.
    int buttonsTop = y + kButtonsBelowSkip;
    // The buttons are centred as a pair: 160 + 10 + 110 = 280, so in a width of 460 they start at
    // 90 and 260.
    int pair = kMainButtonWidth + kButtonGap + kNotNowWidth;
    int buttonsLeft = (l.clientWidth - pair) / 2;
    l.mainButton = At(buttonsLeft, buttonsTop, kMainButtonWidth, kButtonHeight);
    l.notNowButton = At(buttonsLeft + kMainButtonWidth + kButtonGap, buttonsTop, kNotNowWidth, kButtonHeight);
    l.clientHeight = buttonsTop + kButtonHeight + kUpdateDialogMargin;
    return l;
}

// Looks back in the source, not in the output, so two LFs in a row become two full pairs. An
// existing CR LF passes unchanged, and so does a lone CR.
std::wstring NotesWithCrLf(const std::wstring& notes) {
    std::wstring out;
    out.reserve(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i] == L'\n' && (i == 0 || notes[i - 1] != L'\r'))
            out += L'\r';
        out += notes[i];
    }
    return out;
}

bool RegisterUpdateDialogClass(HINSTANCE instance) {
    return RegisterOwnedWindowClass(instance, kUpdateDialogClass, UpdateDialogProc, COLOR_BTNFACE);
}

HWND GetUpdateDialogWindow() {
    return gDialog;
}

bool ShowUpdateAvailableDialog(HWND owner, const std::wstring& headline, const std::wstring& versionLine,
                               const std::wstring& notes, bool portable, bool& skip) {
    skip = false;
    // Repeated on each call, so the dialog does not depend on an earlier registration.
    RegisterUpdateDialogClass(GetModuleHandleW(nullptr));
    DialogState state;
    state.headline = headline;
    state.versionLine = versionLine;
    state.notes = NotesWithCrLf(notes);
    state.portable = portable;
    CreateDialogFonts(state);
    state.notesBrush.reset(CreateSolidBrush(RGB(255, 255, 255)));
    state.layout = ComputeUpdateDialogLayout(MeasureDialog(state), !state.notes.empty());

    // The layout gives the client size; this adds caption and borders. The left and top edges
    // become negative, so the window size is the difference of the edges.
    RECT frame{0, 0, state.layout.clientWidth, state.layout.clientHeight};
    AdjustWindowRectEx(&frame, kDialogStyle, FALSE, kDialogExStyle);
    OwnedWindowSpec request;
    request.className = kUpdateDialogClass;
    request.title = Translate(L"update.dialog.available_title");
    request.width = frame.right - frame.left;
    request.height = frame.bottom - frame.top;
    request.style = kDialogStyle;
    request.exStyle = kDialogExStyle;
    request.createParam = &state;
    HWND dialog = OpenOwnedWindow(owner, request);
    if (dialog != nullptr) {
        gDialog = dialog;
        RunModalLoop(dialog);
    }
    // The window is gone by now, but state still holds what Finish stored.
    skip = state.skip;
    return dialog != nullptr && state.result;
}

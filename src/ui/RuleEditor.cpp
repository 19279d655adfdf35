/*
 * Builds and runs the window in which one rule is added or changed. The opener's choice arrives
 * through the pending rule edit: creation fills the controls from it, commands then change
 * controls and marks, and OK reads the controls back, validates them and either marks the faulty
 * fields or commits into the pending rule and closes. Cancel and the close box drop the pending
 * edit first. The window owns its state from creation until WM_DESTROY, so code that may have
 * closed the editor must not touch the state afterwards. The owner learns of the end by a posted
 * message.
 */
#include "ui/RuleEditor.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/Owners.h"
#include "core/PathHelpers.h"
#include "base/AppMessages.h"
#include "base/Localization.h"
#include "base/Settings.h"
#include "core/ExtensionLists.h"
#include "core/PathHelpers.h"
#include "ui/KeyboardProcs.h"
#include "ui/ButtonFit.h"
#include "ui/FolderRuleLists.h"
#include "ui/ListCommands.h"
#include "ui/OwnedWindow.h"
#include "ui/RuleEditorConditions.h"
#include "ui/RuleEditorHandoff.h"
#include "ui/RuleEditorIds.h"
#include "ui/RuleEditorLayout.h"
#include "ui/RuleEditorRows.h"
#include "ui/RuleEditorState.h"
#include "ui/RulePreview.h"
#include "ui/RuleValidation.h"
#include "ui/TranslatedMessage.h"

// How this works: the window keeps one EditorState (GWLP_USERDATA, ui/RuleEditorState.h) with its
// condition rows and marks; the rows themselves are ui/RuleEditorConditions.cpp. Every change that
// alters what is shown (a row added, removed or switched, the action changed, a resize) ends in
// LayOutRuleEditor, which places every control from ComputeRuleEditorLayout and decides what is
// visible; a row that has not moved is not placed again. The user's input stays in the controls;
// CollectInput reads them into a RuleEditorInput when OK is pressed. The window's height is fixed
// by its rows: the user can only change its width.

namespace {

// Posted at the end of OnCreate, so it is handled only after creation has returned and messages
// are being dispatched; the window then comes to the front with the name field focused.
constexpr UINT kMsgFocusName = WM_APP + 40;
constexpr COLORREF kInvalidColour = RGB(255, 200, 200);
// Shown in the folder line until the pending rule's folder replaces it.
constexpr wchar_t kExampleFolder[] = L"C:\\Users\\Anna\\Desktop";

struct HelpButton {
    int id;
    const wchar_t* tipKey;
    const wchar_t* messageKey;
};

// Ties each "?" button to the translation keys of its tooltip and its message. CreateTooltips,
// LayOutRuleEditor and ShowHelp all walk this table, so a new button needs an entry here as well
// as its creation in CreateControls and its rectangle in the layout.
constexpr HelpButton kHelpButtons[] = {
    {kEditorFolderHelp, L"tip.help.ruledlg.folder", L"help.ruledlg.folder.message"},
    {kEditorNameHelp, L"tip.help.ruledlg.name", L"help.ruledlg.name.message"},
    {kEditorDescriptionHelp, L"tip.help.ruledlg.description", L"help.ruledlg.description.message"},
    {kEditorExcludeHelp, L"tip.help.ruledlg.exclude", L"help.ruledlg.exclude.message"},
    {kEditorConditionsHelp, L"tip.help.ruledlg.conditions", L"help.ruledlg.conditions.message"},
    {kEditorActionHelp, L"tip.help.ruledlg.action", L"help.ruledlg.action.message"},
    {kEditorConflictHelp, L"tip.help.ruledlg.conflict", L"help.ruledlg.conflict.message"},
};

HWND Item(HWND hwnd, int id) {
    return GetDlgItem(hwnd, id);
}

// The 10 by 10 size at the origin is only provisional: LayOutRuleEditor gives the fixed controls
// their real place by id. The id travels in the menu parameter, which for a child window is its
// control id, and that is how Item finds it again.
HWND Child(HWND hwnd, const wchar_t* className, const std::wstring& text, DWORD style, int id, HFONT font,
           DWORD exStyle = 0) {
    HWND control = CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
                                   hwnd, reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    // Without a font the control keeps the system font, so a failed font creation costs looks but
    // not the control.
    if (control && font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

HWND Label(HWND hwnd, const wchar_t* key, int id, HFONT font) {
    // Centred on its 20-pixel line, level with the "?" button, the check boxes and the lists.
    return Child(hwnd, WC_STATICW, Translate(key), SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, id, font);
}

HWND CheckBox(HWND hwnd, const wchar_t* key, int id, HFONT font, bool checked) {
    // Plain check boxes: the editor decides on each click what the new state is.
    HWND box = Child(hwnd, WC_BUTTONW, Translate(key), WS_TABSTOP | BS_CHECKBOX, id, font);
    SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    return box;
}

// The keys must stand in the numeric order of the matching enum: the selection passed in is the
// enum's value, and the index is cast straight back to the enum when the editor is read.
HWND ComboOf(HWND hwnd, int id, HFONT font, std::initializer_list<const wchar_t*> keys, int selection) {
    HWND combo = Child(hwnd, WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, id, font);
    for (const wchar_t* key : keys)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate(key).c_str()));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selection), 0);
    return combo;
}

// Has no WS_TABSTOP, so Tab passes over the help buttons and goes from field to field.
HWND HelpButtonControl(HWND hwnd, int id, HFONT font) {
    return Child(hwnd, WC_BUTTONW, L"?", BS_PUSHBUTTON, id, font);
}

bool IsChecked(HWND hwnd, int id) {
    return SendMessageW(Item(hwnd, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetChecked(HWND hwnd, int id, bool checked) {
    SendMessageW(Item(hwnd, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The list index is the enum value. A negative index, as for a list without a selection, is raised
// to 0 and so counts as the first action.
ActionType SelectedAction(HWND hwnd) {
    return ActionType(std::max(ComboSelection(Item(hwnd, kEditorAction)), 0));
}

// Setting the text of a single-line edit field sends EN_CHANGE before SetWindowTextW returns. The
// flag is up for just that time, so OnCommand can tell the editor's own writes from typing and
// keeps placeholderShown and the invalid mark as they are.
void SetTextQuietly(EditorState& state, HWND control, const std::wstring& text) {
    state.settingText = true;
    SetWindowTextW(control, text.c_str());
    state.settingText = false;
}

int TextWidth(HWND control, const std::wstring& text) {
    if (!control || text.empty())
        return 0;
    // A fresh device context carries the system font, so the control's own font is selected for
    // the measurement, and the old one is put back before the context is released.
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

int CaptionWidth(HWND hwnd, int id) {
    HWND control = Item(hwnd, id);
    return TextWidth(control, ControlText(control));
}

// An id without a control is skipped, so a computed rectangle may belong to a control that does
// not exist.
void Place(HWND hwnd, int id, const LayoutRect& r) {
    if (HWND control = Item(hwnd, id))
        MoveWindow(control, r.x, r.y, r.w, r.h, TRUE);
}

// SW_SHOWNA makes the control visible without activating it, so a layout pass does not move the
// user's focus.
void ShowControl(HWND hwnd, int id, bool shown) {
    if (HWND control = Item(hwnd, id))
        ShowWindow(control, shown ? SW_SHOWNA : SW_HIDE);
}

bool HelpShown() {
    return !GlobalSettings().hideHelpButtons;
}

}  // namespace

// Null until OnCreate has attached the state and again once OnDestroy has detached it. Messages
// can arrive in both phases, which is why the handlers check the result.
EditorState* EditorStateOf(HWND editor) {
    return reinterpret_cast<EditorState*>(GetWindowLongPtrW(editor, GWLP_USERDATA));
}

// Works in a fixed order: measure the captions, compute all rectangles, move the controls, then
// settle visibility and the placeholder. It returns at once when no state is attached, as a
// WM_SIZE may come at such a time.
void LayOutRuleEditor(HWND hwnd) {
    EditorState* state = EditorStateOf(hwnd);
    if (!state)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    const ActionType action = SelectedAction(hwnd);
    RuleEditorLayoutInput in;
    in.clientWidth = client.right;
    in.clientHeight = client.bottom;
    in.rowCount = int(state->rows.size());
    in.helpShown = HelpShown();
    in.action = action;
    // Captions are measured afresh on each pass with the font in use, because their length depends
    // on the active language.
    in.folderLabelText = CaptionWidth(hwnd, kEditorFolderLabel);
    in.excludeLabelText = CaptionWidth(hwnd, kEditorExcludeLabel);
    const int boxes[3] = {kEditorExcludeReadOnly, kEditorExcludeHidden, kEditorExcludeSystem};
    for (int i = 0; i < 3; ++i)
        in.excludeBoxText[i] = CaptionWidth(hwnd, boxes[i]);
    in.triggerLabelText = CaptionWidth(hwnd, kEditorTriggerLabel);
    in.conflictLabelText = CaptionWidth(hwnd, kEditorConflictLabel);
    in.createDestinationText = CaptionWidth(hwnd, kEditorCreateDestination);
    in.skipRecycleText = CaptionWidth(hwnd, kEditorSkipRecycle);
    in.addConditionWidth = MeasureButtonWidth(Item(hwnd, kEditorAddCondition), 120, 260);
    in.okWidth = MeasureButtonWidth(Item(hwnd, kEditorOk), 70, 180);
    in.cancelWidth = MeasureButtonWidth(Item(hwnd, kEditorCancel), 70, 220);
    in.previewWidth = MeasureButtonWidth(Item(hwnd, kEditorPreview), 70, 180);
    const RuleEditorLayout l = ComputeRuleEditorLayout(in);

    // Pairs each fixed control with its rectangle in l, which outlives the loop below. A control
    // left out of this list would stay at its provisional 10 by 10 size in the corner.
    const std::pair<int, const LayoutRect*> placed[] = {
        {kEditorFolderHelp, &l.folderHelp},
        {kEditorFolderLabel, &l.folderLabel},
        {kEditorFolderPath, &l.folderPath},
        {kEditorNameHelp, &l.nameHelp},
        {kEditorNameLabel, &l.nameLabel},
        {kEditorName, &l.name},
        {kEditorDescriptionHelp, &l.descriptionHelp},
        {kEditorDescriptionLabel, &l.descriptionLabel},
        {kEditorDescription, &l.description},
        {kEditorExcludeHelp, &l.excludeHelp},
        {kEditorExcludeLabel, &l.excludeLabel},
        {kEditorExcludeReadOnly, &l.excludeBoxes[0]},
        {kEditorExcludeHidden, &l.excludeBoxes[1]},
        {kEditorExcludeSystem, &l.excludeBoxes[2]},
        {kEditorTriggerLabel, &l.triggerLabel},
        {kEditorTrigger, &l.trigger},
        {kEditorTriggerSuffix, &l.triggerSuffix},
        {kEditorConditionsHelp, &l.conditionsHelp},
        {kEditorConditionsLabel, &l.conditionsLabel},
        {kEditorAddCondition, &l.addCondition},
        {kEditorActionHelp, &l.actionHelp},
        {kEditorActionLabel, &l.actionLabel},
        {kEditorAction, &l.action},
        {kEditorDestination, &l.destination},
        {kEditorBrowse, &l.browse},
        {kEditorConflictHelp, &l.conflictHelp},
        {kEditorConflictLabel, &l.conflictLabel},
        {kEditorConflict, &l.conflict},
        {kEditorCreateDestination, &l.createDestination},
        {kEditorSkipRecycle, &l.skipRecycle},
        {kEditorOk, &l.ok},
        {kEditorCancel, &l.cancel},
        {kEditorPreview, &l.preview},
    };
    for (const auto& [id, rect] : placed)
        Place(hwnd, id, *rect);
    // Condition rows are not in the list above because their number varies; each is placed by its
    // index in state->rows, so the order of the vector is the order on screen.
    for (int i = 0; i < int(state->rows.size()); ++i)
        PlaceRowControls(state->rows[size_t(i)], i, client.right);
    FitButtonFont(Item(hwnd, kEditorAddCondition), l.addCondition.w);
    FitButtonFont(Item(hwnd, kEditorOk), l.ok.w);
    FitButtonFont(Item(hwnd, kEditorCancel), l.cancel.w);
    FitButtonFont(Item(hwnd, kEditorPreview), l.preview.w);

    const bool help = in.helpShown;
    const bool isDelete = action == ActionType::Delete;
    // Deleting has no target, so there is no name conflict to explain. With help switched on and
    // Delete selected, six of the seven buttons show; with any other action all seven do.
    for (const HelpButton& button : kHelpButtons)
        ShowControl(hwnd, button.id, help && !(button.id == kEditorConflictHelp && isDelete));
    for (int id : {kEditorDestination, kEditorBrowse, kEditorConflictLabel, kEditorConflict,
                   kEditorCreateDestination})
        ShowControl(hwnd, id, !isDelete);
    // Takes the opposite condition of the five controls above: the recycle bin choice matters only
    // for Delete, the target and conflict controls only for the other actions.
    ShowControl(hwnd, kEditorSkipRecycle, isDelete);

    // The grey placeholder of Move to / Rename; the field being typed into is left alone.
    HWND destination = Item(hwnd, kEditorDestination);
    // The placeholder exists twice: as the edit control's cue banner and as real text in the
    // field. Only the real text is tracked by placeholderShown, and it has to be, since reading
    // the field would otherwise return it as the user's entry.
    if (action == ActionType::MoveOrRename) {
        SendMessageW(destination, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(kDestinationPlaceholder));
        if (GetWindowTextLengthW(destination) == 0 && GetFocus() != destination) {
            SetTextQuietly(*state, destination, kDestinationPlaceholder);
            state->placeholderShown = true;
        }
    } else {
        SendMessageW(destination, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(L""));
        // Only text that the editor itself put there is removed; a target typed by the user
        // survives a layout pass.
        if (state->placeholderShown) {
            SetTextQuietly(*state, destination, L"");
            state->placeholderShown = false;
        }
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Sets the height for the current number of rows and makes sure a layout follows. Zero rows count
// as one: with 0 or 1 rows the height is kEditorHeight, with 3 rows it is kEditorHeight plus 2 *
// kEditorRowHeight. The state must already be attached.
void ResizeRuleEditorForRows(HWND hwnd) {
    EditorState* state = EditorStateOf(hwnd);
    RECT outer{};
    GetWindowRect(hwnd, &outer);
    state->fixedHeight = kEditorHeight + kEditorRowHeight * (std::max(int(state->rows.size()), 1) - 1);
    // An unchanged size brings no WM_SIZE, so the layout is called directly here. In the other
    // case SetWindowPos leads to WM_SIZE, whose handler does the layout.
    if (outer.bottom - outer.top == state->fixedHeight) {
        LayOutRuleEditor(hwnd);
        return;
    }
    // SWP_NOMOVE keeps the upper left corner, so the window grows and shrinks at its lower edge
    // while the width the user chose stays.
    SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, state->fixedHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

void CreateTooltips(HWND hwnd) {
    // The editor's own tooltip: topmost and shown while the editor is inactive too, with the
    // system's delays (the Settings tab's tooltip switch and delay are the main window's).
    HWND tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    if (!tooltip)
        return;
    SetWindowPos(tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (const HelpButton& button : kHelpButtons) {
        HWND control = Item(hwnd, button.id);
        if (!control)
            continue;
        std::wstring text = Translate(button.tipKey);
        TTTOOLINFOW tool{};
        // The V2 size leaves out the structure's last, reserved member. Older versions of the
        // common controls reject the full size, and the tool would then not be added.
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        // TTF_IDISHWND says that uId holds a window handle rather than a number; TTF_SUBCLASS lets
        // the tooltip watch the button's mouse messages itself, so the message loop need not relay
        // them.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = text.data();
        SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    AddRulePreviewTool(tooltip, hwnd, Item(hwnd, kEditorPreview));
}

// isEdit must be true only with a rule. A rule may also be present when adding; then just its
// folder is shown and the other fields take their starting values. Tab order follows the order of
// creation, so moving a block here changes how the keyboard travels through the window.
void CreateControls(HWND hwnd, EditorState& state, const Rule* rule, bool isEdit) {
    HFONT font = state.uiFont.get();
    // Adding starts from the usual choices; editing shows the rule.
    const bool excludeReadOnly = isEdit ? rule->excludeReadOnly : true;
    const bool excludeHidden = isEdit ? rule->excludeHidden : true;
    const bool excludeSystem = isEdit ? rule->excludeSystem : true;
    const int trigger = isEdit ? int(rule->triggerMode) : int(TriggerMode::All);
    const int action = isEdit ? int(rule->actionType) : int(ActionType::MoveOrRename);
    const int conflict = isEdit ? int(rule->conflictPolicy) : int(ConflictPolicy::Ignore);

    HelpButtonControl(hwnd, kEditorFolderHelp, font);
    Label(hwnd, L"dlg.rule.label.folder", kEditorFolderLabel, font);
    HWND folder = Child(hwnd, WC_STATICW, kExampleFolder, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS | SS_CENTERIMAGE,
                        kEditorFolderPath, state.boldFont.get());
    // Depends on the rule alone and not on isEdit, because a new rule already has the folder it is
    // meant for.
    if (rule)
        SetWindowTextW(folder, rule->folderPath.c_str());

    HelpButtonControl(hwnd, kEditorNameHelp, font);
    Label(hwnd, L"dlg.rule.label.name", kEditorNameLabel, font);
    HWND name = Child(hwnd, WC_EDITW, isEdit ? rule->name : L"", WS_TABSTOP | ES_AUTOHSCROLL, kEditorName, font,
                      WS_EX_CLIENTEDGE);
    // The limit applies to what the user types or pastes, not to text set by the program, so an
    // existing longer name is still shown in full.
    SendMessageW(name, EM_LIMITTEXT, kMaxRuleNameLength, 0);
    InstallDialogEditProc(name);

    HelpButtonControl(hwnd, kEditorDescriptionHelp, font);
    Label(hwnd, L"dlg.rule.label.description", kEditorDescriptionLabel, font);
    // ES_WANTRETURN makes Enter start a new line in this field instead of pressing the default
    // button, OK.
    HWND description = Child(hwnd, WC_EDITW, isEdit ? rule->description : L"",
                             WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                             kEditorDescription, font, WS_EX_CLIENTEDGE);
    InstallDialogEditProc(description);

    HelpButtonControl(hwnd, kEditorExcludeHelp, font);
    Label(hwnd, L"dlg.rule.label.exclude", kEditorExcludeLabel, font);
    CheckBox(hwnd, L"dlg.rule.exclude.read_only", kEditorExcludeReadOnly, font, excludeReadOnly);
    CheckBox(hwnd, L"dlg.rule.exclude.hidden", kEditorExcludeHidden, font, excludeHidden);
    CheckBox(hwnd, L"dlg.rule.exclude.system", kEditorExcludeSystem, font, excludeSystem);

    Label(hwnd, L"dlg.rule.trigger.prefix", kEditorTriggerLabel, font);
    ComboOf(hwnd, kEditorTrigger, font, {L"dlg.rule.trigger.all", L"dlg.rule.trigger.any"}, trigger);
    Label(hwnd, L"dlg.rule.trigger.suffix", kEditorTriggerSuffix, font);

    HelpButtonControl(hwnd, kEditorConditionsHelp, font);
    Label(hwnd, L"dlg.rule.label.conditions", kEditorConditionsLabel, font);
    // When adding, null is passed even if a pending rule exists, so the rows are not filled from
    // it.
    CreateConditionRows(hwnd, state, isEdit ? rule : nullptr);

    Child(hwnd, WC_BUTTONW, Translate(L"dlg.rule.btn.add_condition"), WS_TABSTOP | BS_PUSHBUTTON,
          kEditorAddCondition, font);

    HelpButtonControl(hwnd, kEditorActionHelp, font);
    Label(hwnd, L"dlg.rule.action.label", kEditorActionLabel, font);
    // The index in this list becomes the ActionType, both here and in SelectedAction, so an entry
    // may only be moved or inserted together with the enum.
    ComboOf(hwnd, kEditorAction, font,
            {L"dlg.rule.action.move_folder", L"dlg.rule.action.move_zip", L"dlg.rule.action.delete"}, action);
    HWND destination = Child(hwnd, WC_EDITW, isEdit ? rule->actionTarget : L"", WS_TABSTOP | ES_AUTOHSCROLL,
                             kEditorDestination, font, WS_EX_CLIENTEDGE);
    InstallDialogEditProc(destination);
    Child(hwnd, WC_BUTTONW, L"...", WS_TABSTOP | BS_PUSHBUTTON, kEditorBrowse, font);
    // isEdit is tested first, which keeps a null rule from being read; when adding, the box starts
    // unchecked and permanent deletion has to be chosen.
    CheckBox(hwnd, L"dlg.rule.action.skip_recycle", kEditorSkipRecycle, font, isEdit && rule->skipRecycleBin);
    HelpButtonControl(hwnd, kEditorConflictHelp, font);
    Label(hwnd, L"dlg.rule.conflict.label", kEditorConflictLabel, font);
    ComboOf(hwnd, kEditorConflict, font,
            {L"dlg.rule.conflict.ignore", L"dlg.rule.conflict.overwrite", L"dlg.rule.conflict.append_numeration",
             L"dlg.rule.conflict.append_timestamp", L"dlg.rule.conflict.append_random"},
            conflict);
    CheckBox(hwnd, L"dlg.rule.create_destination", kEditorCreateDestination, font,
             isEdit && rule->createDestination);

    Child(hwnd, WC_BUTTONW, Translate(L"dlg.common.ok"), WS_TABSTOP | BS_DEFPUSHBUTTON, kEditorOk, font);
    Child(hwnd, WC_BUTTONW, Translate(L"dlg.common.cancel"), WS_TABSTOP | BS_PUSHBUTTON, kEditorCancel, font);
    Child(hwnd, WC_BUTTONW, Translate(L"dlg.rule.btn.preview"), WS_TABSTOP | BS_PUSHBUTTON, kEditorPreview,
          font);
}

// Uses the font Windows is set to use for message boxes. On failure it returns null, and the
// controls then keep the system font.
UniqueFont CreateUiFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return UniqueFont(CreateFontIndirectW(&metrics.lfMessageFont));
    return nullptr;
}

bool OnCreate(HWND hwnd) {
    auto state = std::make_unique<EditorState>();
    // Remembered now because closing and destroying both need the owner, to enable it again and to
    // notify it.
    state->owner = GetWindow(hwnd, GW_OWNER);
    state->uiFont = CreateUiFont();
    state->boldFont = UniqueFont(CreateFontW(16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                             DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg"));
    // Kept in the state because WM_CTLCOLOREDIT hands the brush to Windows for painting without
    // giving up ownership; it has to live as long as the fields do.
    state->invalidBrush = UniqueBrush(CreateSolidBrush(kInvalidColour));
    EditorState& s = *state;
    // From here the window owns the state, and OnDestroy deletes it. This has to come before the
    // controls are created and laid out, since the layout and the notification handlers fetch the
    // state from the window.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.release()));

    const PendingRuleEdit& pending = GetPendingRuleEdit();
    const Rule* rule = pending.rule.get();
    CreateControls(hwnd, s, rule, rule && pending.isEdit);
    CreateTooltips(hwnd);
    // Follows CreateControls because the height comes from the number of rows and the layout
    // measures captions of controls that must exist.
    ResizeRuleEditorForRows(hwnd);
    StartBuildingRows(hwnd, s);
    PostMessageW(hwnd, kMsgFocusName, 0, 0);
    return true;
}

// Gives the main window back before the editor goes, so that it, not another program, comes to
// the front. An opener that disabled the owner by hand is covered too.
void GiveOwnerBack(HWND hwnd, HWND owner) {
    ReleaseOwnedWindow(hwnd);
    // This runs twice on a normal close, from CloseEditor and then from OnDestroy. The second time
    // the owner is already enabled, so it is not pulled to the front again.
    if (owner && IsWindow(owner) && !IsWindowEnabled(owner)) {
        EnableWindow(owner, TRUE);
        if (IsWindowVisible(owner))
            SetForegroundWindow(owner);
    }
}

// DestroyWindow runs OnDestroy before it returns, and that deletes the state; callers must not use
// a state pointer after this call.
void CloseEditor(HWND hwnd) {
    EditorState* state = EditorStateOf(hwnd);
    GiveOwnerBack(hwnd, state ? state->owner : nullptr);
    DestroyWindow(hwnd);
}

// Also covers destruction that did not go through CloseEditor, such as that of the owner, so it
// repeats the release of the owner. The owner's handle is copied first because it is still needed
// while the state is being taken down.
void OnDestroy(HWND hwnd) {
    EditorState* state = EditorStateOf(hwnd);
    HWND owner = state ? state->owner : nullptr;
    OwnedWindowDestroyed(hwnd);
    GiveOwnerBack(hwnd, owner);
    // The comparison keeps a different editor window on record if one has been registered in the
    // meantime.
    if (GetRuleEditorWindow() == hwnd)
        SetRuleEditorWindow(nullptr);
    // Posted rather than sent, so the owner handles it after this handler has finished and the
    // editor is no longer on record.
    if (owner && IsWindow(owner))
        PostMessageW(owner, MSG_RULE_EDITOR_CLOSED, 0, 0);
    // Cleared before the delete: children are destroyed after their parent's WM_DESTROY and may
    // still send notifications, and these must find null rather than a freed state.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete state;
}

// Reads the controls as they are, without judging them. If the placeholder is in the destination
// field, its text is copied too, and placeholderShown goes along to tell it from a real target.
RuleEditorInput CollectInput(HWND hwnd, const EditorState& state) {
    RuleEditorInput in;
    in.name = ControlText(Item(hwnd, kEditorName));
    in.description = ControlText(Item(hwnd, kEditorDescription));
    in.actionType = SelectedAction(hwnd);
    in.destination = ControlText(Item(hwnd, kEditorDestination));
    in.placeholderShown = state.placeholderShown;
    in.skipRecycleBin = IsChecked(hwnd, kEditorSkipRecycle);
    in.createDestination = IsChecked(hwnd, kEditorCreateDestination);
    in.excludeReadOnly = IsChecked(hwnd, kEditorExcludeReadOnly);
    in.excludeHidden = IsChecked(hwnd, kEditorExcludeHidden);
    in.excludeSystem = IsChecked(hwnd, kEditorExcludeSystem);
    in.conflictPolicy = ConflictPolicy(std::max(ComboSelection(Item(hwnd, kEditorConflict)), 0));
    in.triggerMode = TriggerMode(std::max(ComboSelection(Item(hwnd, kEditorTrigger)), 0));
    // One condition per row in the same order, so that a result for condition i can be marked on
    // row i.
    for (const ConditionRow& row : state.rows)
        in.conditions.push_back(RowCondition(row));
    return in;
}

// Called for a click on any id without a case of its own in OnCommand; an id that is not in the
// table shows nothing.
void ShowHelp(HWND hwnd, int id) {
    for (const HelpButton& button : kHelpButtons)
        if (button.id == id)
            ShowTranslatedMessage(hwnd, button.messageKey, L"help.title", MB_OK | MB_ICONINFORMATION);
}

void ToggleCheck(HWND hwnd, int id) {
    SetChecked(hwnd, id, !IsChecked(hwnd, id));
}

// Switching permanent deletion on needs a Yes, switching it off does not. BM_SETCHECK sends no
// BN_CLICKED, so setting the box here does not lead back into this function.
void OnSkipRecycleClicked(HWND hwnd) {
    if (IsChecked(hwnd, kEditorSkipRecycle)) {
        SetChecked(hwnd, kEditorSkipRecycle, false);
        return;
    }
    const int answer =
        ShowTranslatedMessage(hwnd, L"dlg.rule.warning.permanent_delete.message",
                                 L"dlg.rule.warning.permanent_delete.title", MB_YESNO | MB_ICONWARNING);
    if (answer == IDYES)
        SetChecked(hwnd, kEditorSkipRecycle, true);
}

// The target of one action makes no sense for another, a folder for an archive for example, so the
// field is emptied on a change. The layout then puts the placeholder back if the new action is
// Move to / Rename.
void OnActionChanged(HWND hwnd, EditorState& state) {
    SetTextQuietly(state, Item(hwnd, kEditorDestination), L"");
    state.placeholderShown = false;
    LayOutRuleEditor(hwnd);
}

void OnBrowse(HWND hwnd, EditorState& state) {
    HWND destination = Item(hwnd, kEditorDestination);
    std::wstring chosen;
    if (SelectedAction(hwnd) == ActionType::MoveOrRename) {
        // An empty result leaves both the field and the remembered folder as they were.
        chosen = BrowseForFolder(hwnd, Translate(L"dlg.rule.select_folder_title"));
        if (chosen.empty())
            return;
        SetLastBrowsedFolder(chosen);
    } else if (SelectedAction(hwnd) == ActionType::MoveToZip) {
        // The filter is a list of pairs closed by two null characters: the one written at the end
        // and the one the compiler adds to the literal.
        static const wchar_t kFilter[] = L"ZIP Files (*.zip)\0*.zip\0All Files\0*.*\0";
        // Room for the longest paths Windows accepts. The first character must be null, because
        // the dialog reads the buffer as the file name to start with.
        std::vector<wchar_t> buffer(32768, L'\0');
        // Title and starting folder are held in named strings because ofn keeps only pointers,
        // which must stay valid until the dialog closes.
        const std::wstring title = Translate(L"dlg.rule.select_zip_title");
        const std::wstring initial = GetLastRulesFileFolder();
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = hwnd;
        ofn.lpstrFilter = kFilter;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = DWORD(buffer.size());
        ofn.lpstrTitle = title.c_str();
        ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
        // The archive may be new: only its folder has to exist.
        ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
        if (!GetOpenFileNameW(&ofn))
            return;
        chosen = buffer.data();
        // Remembers the folder of the chosen file: for C:\Data\old.zip the last separator is at
        // index 7, so the first 7 characters, C:\Data, are stored. A separator at index 0 would
        // give an empty folder and is passed over.
        const size_t separator = FindLastSeparator(chosen);
        if (separator != std::wstring::npos && separator > 0)
            SetLastRulesFileFolder(chosen.substr(0, separator));
    } else {
        return;
    }
    state.placeholderShown = false;
    SetWindowTextW(destination, chosen.c_str());  // the user's choice: clears the field's mark
}

void OnCommand(HWND hwnd, int id, int code) {
    EditorState* state = EditorStateOf(hwnd);
    if (!state)
        return;
    int row = 0;
    RowSlot slot = RowSlot::Kind;
    // Row controls have computed ids and are sorted out before the fixed ones. The index is
    // checked against the present rows, so a notification for a row that is gone is dropped.
    if (DecodeRowControlId(id, row, slot)) {
        if (IsValidIndex(row, int(state->rows.size())))
            OnRowCommand(hwnd, *state, row, slot, code);
        return;
    }
    switch (id) {
        case kEditorOk:
            // On success this has closed the editor and freed the state, so nothing may follow but
            // the return.
            ValidateAndCommitRule(hwnd);
            return;
        case kEditorCancel:
            // Dropped before closing, so the owner finds no pending edit when the closing message
            // reaches it. OK leaves the pending rule in place with the new values.
            ResetPendingRuleEdit();
            CloseEditor(hwnd);
            return;
        case kEditorExcludeReadOnly:
        case kEditorExcludeHidden:
        case kEditorExcludeSystem:
        case kEditorCreateDestination:
            if (code == BN_CLICKED)
                ToggleCheck(hwnd, id);
            return;
        case kEditorSkipRecycle:
            if (code == BN_CLICKED)
                OnSkipRecycleClicked(hwnd);
            return;
        case kEditorAddCondition:
            if (code == BN_CLICKED)
                OnAddCondition(hwnd, *state);
            return;
        case kEditorAction:
            if (code == CBN_SELCHANGE)
                OnActionChanged(hwnd, *state);
            return;
        case kEditorBrowse:
            if (code == BN_CLICKED)
                OnBrowse(hwnd, *state);
            return;
        case kEditorPreview:
            if (code == BN_CLICKED)
                OpenRulePreview(hwnd);
            return;
        case kEditorName:
            // The first change takes the mark away without validating again; the repaint is asked
            // for only when there was a mark.
            if (code == EN_CHANGE && state->nameInvalid) {
                state->nameInvalid = false;
                InvalidateRect(Item(hwnd, kEditorName), nullptr, TRUE);
            }
            return;
        case kEditorDestination: {
            HWND destination = Item(hwnd, kEditorDestination);
            // Three notifications keep the placeholder in step: typing ends it, gaining the focus
            // removes it so the user starts with an empty field, and leaving the field empty under
            // Move to / Rename brings it back. The editor's own writes fail the settingText test
            // and change nothing.
            if (code == EN_CHANGE && !state->settingText) {
                state->placeholderShown = false;
                if (state->targetInvalid) {
                    state->targetInvalid = false;
                    InvalidateRect(destination, nullptr, TRUE);
                }
            } else if (code == EN_SETFOCUS && state->placeholderShown) {
                SetTextQuietly(*state, destination, L"");
                state->placeholderShown = false;
                InvalidateRect(destination, nullptr, TRUE);
            } else if (code == EN_KILLFOCUS && SelectedAction(hwnd) == ActionType::MoveOrRename &&
                       GetWindowTextLengthW(destination) == 0) {
                SetTextQuietly(*state, destination, kDestinationPlaceholder);
                state->placeholderShown = true;
                InvalidateRect(destination, nullptr, TRUE);
            }
            return;
        }
        default:
            break;
    }
    // The "?" buttons have no case above, so their clicks arrive here.
    if (code == BN_CLICKED)
        ShowHelp(hwnd, id);
}

// Colours of the marked fields and of the grey placeholder.
LRESULT OnEditColour(HWND hwnd, HDC dc, HWND control) {
    EditorState* state = EditorStateOf(hwnd);
    if (!state)
        return 0;
    bool invalid = false;
    const int id = GetDlgCtrlID(control);
    if (id == kEditorName) {
        invalid = state->nameInvalid;
    } else if (id == kEditorDestination) {
        invalid = state->targetInvalid;
        // An invalid mark wins over the placeholder: an empty target that was refused shows the
        // mark's colour, not the grey text on the normal background.
        if (!invalid && state->placeholderShown) {
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
    } else if (const ConditionRow* row = RowOfValueField(*state, control)) {
        invalid = row->invalid;
    }
    if (!invalid)
        return DefWindowProcW(hwnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // The brush fills only the field's background; the area behind the letters takes this colour,
    // so both must be the same.
    SetBkColor(dc, kInvalidColour);
    return reinterpret_cast<LRESULT>(state->invalidBrush.get());
}

// The user may only change the width: a drag on the upper edge keeps the bottom, any other the top.
void OnSizing(HWND hwnd, WPARAM edge, RECT* rect) {
    EditorState* state = EditorStateOf(hwnd);
    if (!state)
        return;
    // With a fixed height of 400, dragging the lower edge to top 100 and bottom 650 gives bottom
    // 500; dragging the upper edge to 50 with bottom 500 gives top 100. The side edges take the
    // second branch, where the height is already right.
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
        rect->top = rect->bottom - state->fixedHeight;
    else
        rect->bottom = rect->top + state->fixedHeight;
}

int MinimumOuterWidth(HWND hwnd) {
    // Adds the frame that the window's current styles need to the smallest client width. The
    // height of 100 is arbitrary, as only the width is returned.
    RECT r{0, 0, kEditorMinClientWidth, 100};
    AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    return r.right - r.left;
}

LRESULT CALLBACK RuleEditorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(hwnd) ? 0 : -1;
        case kMsgFocusName:
            SetForegroundWindow(hwnd);
            SetFocus(Item(hwnd, kEditorName));
            return 0;
        case WM_COMMAND:
            OnCommand(hwnd, LOWORD(wParam), HIWORD(wParam));
            // Runs after OnCommand, so the controls and the state already reflect the change that
            // is being noted.
            NoteRuleEdited(hwnd, HIWORD(wParam));
            return 0;
        case WM_NOTIFY:
            // Date pickers report changes through WM_NOTIFY instead of WM_COMMAND, so they need
            // their own path to NoteRuleEdited.
            if (reinterpret_cast<NMHDR*>(lParam)->code == DTN_DATETIMECHANGE)
                NoteRuleEdited(hwnd, DTN_DATETIMECHANGE);
            break;
        case WM_CTLCOLOREDIT:
            return OnEditColour(hwnd, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lParam) == Item(hwnd, kEditorFolderPath)) {
                // Lets the window's face colour show behind the folder path.
                SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            break;
        case WM_SIZE:
            LayOutRuleEditor(hwnd);
            return 0;
        case WM_TIMER:
            if (wParam == kTimerBuildRows) {
                if (EditorState* state = EditorStateOf(hwnd))
                    OnBuildRowsTimer(hwnd, *state);
                return 0;
            }
            break;
        case WM_SIZING:
            OnSizing(hwnd, wParam, reinterpret_cast<RECT*>(lParam));
            // TRUE tells Windows that the drag rectangle was handled here, so the corrected height
            // is used.
            return TRUE;
        case WM_GETMINMAXINFO:
            // Windows sends this before WM_CREATE as well, so it must work without the editor's
            // state.
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize.x = MinimumOuterWidth(hwnd);
            return 0;
        case WM_ACTIVATE:
            // Not a dialog: remember and restore the focused control across deactivation.
            if (EditorState* state = EditorStateOf(hwnd)) {
                if (LOWORD(wParam) == WA_INACTIVE) {
                    HWND focus = GetFocus();
                    // Only the editor's own controls are remembered, not a focus that already lies
                    // in another window.
                    if (focus && IsChild(hwnd, focus))
                        state->lastFocus = focus;
                } else if (state->lastFocus && IsWindow(state->lastFocus) && IsChild(hwnd, state->lastFocus)) {
                    SetFocus(state->lastFocus);
                    // Returning here skips the default handling, which would move the focus to the
                    // editor window itself. The checks before it cover a control destroyed since,
                    // such as one from a removed row.
                    return 0;
                }
            }
            break;
        case WM_NEXTDLGCTL: {
            // Sent by the message loop's dialog navigation for Tab; plain windows have no default.
            HWND next = lParam ? reinterpret_cast<HWND>(wParam)
                               : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0 ? TRUE : FALSE);
            if (next)
                SetFocus(next);
            return 0;
        }
        case DM_GETDEFID:
            // The dialog navigation asks this on Enter and presses the button named here, so Enter
            // means OK although the window is not a dialog.
            return MAKELRESULT(kEditorOk, DC_HASDEFID);
        case WM_CLOSE:
            ResetPendingRuleEdit();
            CloseEditor(hwnd);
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

bool RegisterRuleEditorClass(HINSTANCE instance) {
    return RegisterOwnedWindowClass(instance, kRuleEditorClassName, RuleEditorProc, COLOR_BTNFACE);
}

// Returns true when the editor has been closed, and false when there is no state or the input was
// refused and the editor stays open. Every call starts by wiping the old marks, so only faults of
// this attempt stay coloured.
bool ValidateAndCommitRule(HWND editor) {
    EditorState* state = EditorStateOf(editor);
    if (!state)
        return false;
    state->nameInvalid = false;
    state->targetInvalid = false;
    for (ConditionRow& row : state->rows)
        row.invalid = false;

    const RuleEditorInput input = CollectInput(editor, *state);
    PendingRuleEdit& pending = GetPendingRuleEdit();
    const RuleEditTarget target{pending.rule ? pending.rule->folderPath : L"", pending.isEdit, pending.editIndex,
                                pending.editFolderPath};
    const RuleValidationResult result = ValidateRuleInput(input, target);
    state->nameInvalid = result.nameInvalid;
    state->targetInvalid = result.targetInvalid;
    // Bounded by both lengths, since the result need not hold an entry for each row.
    for (size_t i = 0; i < state->rows.size() && i < result.rowInvalid.size(); ++i)
        state->rows[i].invalid = result.rowInvalid[i];
    if (!result.Valid()) {
        // RDW_UPDATENOW paints the marks at once, so they are visible beside the message box;
        // RDW_ALLCHILDREN is needed because the marked fields are child windows.
        RedrawWindow(editor, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        const std::wstring title = Translate(L"dlg.rule.validation.title");
        MessageBoxW(editor, result.errors.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
        return false;
    }
    // The input is written into the pending rule before the editor closes, so the values are in
    // place when the owner receives the closing message. Without a pending rule there is nothing
    // to write and the editor just closes.
    if (pending.rule)
        CommitRuleInput(input, result, pending.isEdit, *pending.rule);
    CloseEditor(editor);
    return true;
}

// Returns a copy of the marks and row counts, which stays usable after the editor has gone.
// Without a state the view keeps its default values.
RuleEditorView GetRuleEditorView(HWND editor) {
    RuleEditorView view;
    if (const EditorState* state = EditorStateOf(editor)) {
        view.rowCount = int(state->rows.size());
        view.rowsBuilt = BuiltRowCount(*state);
        view.nameInvalid = state->nameInvalid;
        view.targetInvalid = state->targetInvalid;
        view.placeholderShown = state->placeholderShown;
        for (const ConditionRow& row : state->rows)
            view.rowInvalid.push_back(row.invalid);
    }
    return view;
}

// Reads the current entries without validating, marking or committing; with no state it returns a
// default input, which by itself does not show that there was no editor.
RuleEditorInput CollectRuleEditorInput(HWND editor) {
    const EditorState* state = EditorStateOf(editor);
    return state ? CollectInput(editor, *state) : RuleEditorInput{};
}

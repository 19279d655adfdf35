#include "ui/RuleEditorRows.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "ui/KeyboardProcs.h"
#include "base/Localization.h"

// A row's controls depend on its kind: the kind selector on the left and "X" on the right always,
// between them the selectors and the value field of the kind. A Date row holds both value forms
// once the user has switched between them (the date picker for before/after, the number with its
// unit for older/newer than) and shows one: switching back keeps what was entered in the other.
//
// Controls are created where the layout puts them, so a new row costs no move: a drop-down list is
// the dearest control to create (about 2 ms under Wine) and to move (about 0.7 ms), and a rule of
// 200 conditions has some 600 of them.

namespace {

// Kind selector entries in display order, each carrying its ConditionKind.
constexpr struct {
    const wchar_t* key;
    ConditionKind kind;
} kKindEntries[] = {
    {L"dlg.rule.criteria.name", ConditionKind::Name},
    {L"dlg.rule.criteria.extension", ConditionKind::Extension},
    {L"dlg.rule.criteria.date", ConditionKind::Date},
    {L"dlg.rule.criteria.size", ConditionKind::Size},
    {L"dlg.rule.criteria.contains", ConditionKind::Contains},
};

bool IsDatePickerComparison(int op2) {
    return op2 == int(DateComparison::Before) || op2 == int(DateComparison::After);
}

int ClientWidth(HWND editor) {
    RECT client{};
    GetClientRect(editor, &client);
    return client.right;
}

// Makes the controls of one row at their places. With after set, each control is put right after
// it in the z-order, which is the tab order: a row built after the window's later controls still
// sits between the rows around it.
struct RowBuilder {
    HWND editor;
    HFONT font;
    int index;
    ConditionRowLayout layout;
    HWND after = nullptr;

    HWND Make(const wchar_t* className, const std::wstring& text, DWORD style, RowSlot slot,
              const LayoutRect& r, DWORD exStyle = 0, bool withFont = true) {
        HWND control = CreateWindowExW(
            exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.x, r.y, r.w, r.h, editor,
            reinterpret_cast<HMENU>(INT_PTR(RowControlId(index, slot))), GetModuleHandleW(nullptr), nullptr);
        if (!control)
            return nullptr;
        if (font && withFont)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (after) {
            SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
            after = control;
        }
        return control;
    }

    HWND Combo(RowSlot slot, const LayoutRect& r, std::initializer_list<const wchar_t*> keys, int selection) {
        HWND combo = Make(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, slot, r);
        for (const wchar_t* key : keys)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate(key).c_str()));
        SendMessageW(combo, CB_SETCURSEL, WPARAM(selection), 0);
        return combo;
    }

    HWND TextField(const std::wstring& text) {
        HWND edit =
            Make(WC_EDITW, text, WS_TABSTOP | ES_AUTOHSCROLL, RowSlot::Text, layout.text, WS_EX_CLIENTEDGE);
        InstallDialogEditProc(edit);
        return edit;
    }

    void Number(ConditionRow& row, const std::wstring& text) {
        row.number = Make(WC_EDITW, text, WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER | ES_RIGHT, RowSlot::Number,
                          layout.number, WS_EX_CLIENTEDGE);
        InstallDialogEditProc(row.number);
        row.upDown = Make(UPDOWN_CLASSW, L"", UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                          RowSlot::UpDown, layout.upDown, 0, false);
        SendMessageW(row.upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(row.number), 0);
        SendMessageW(row.upDown, UDM_SETRANGE32, 0, 0x7FFFFFFF);
        // Setting the buddy makes the arrows read the field; put the text back as it was.
        SetWindowTextW(row.number, text.c_str());
    }

    void DatePicker(ConditionRow& row) {
        row.date =
            Make(DATETIMEPICK_CLASSW, L"", DTS_SHORTDATEFORMAT | DTS_SHOWNONE, RowSlot::Date, layout.date);
        SYSTEMTIME date{};
        if (ParseIsoDate(row.condition.value, date)) {
            SendMessageW(row.date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
        } else if (row.condition.value.empty()) {
            // Windows starts a picker at today's date; Wine starts it without a date. Say which.
            GetLocalTime(&date);
            SendMessageW(row.date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
        } else {
            SendMessageW(row.date, DTM_SETSYSTEMTIME, GDT_NONE, 0);
        }
    }

    void CountControls(ConditionRow& row) {
        const DateCountStart start = DateCountStartOf(row.condition);
        Number(row, start.count);
        row.timeUnit = Combo(
            RowSlot::TimeUnit, layout.timeUnit,
            {L"dlg.rule.time.seconds", L"dlg.rule.time.minutes", L"dlg.rule.time.hours",
             L"dlg.rule.time.days", L"dlg.rule.time.weeks", L"dlg.rule.time.months", L"dlg.rule.time.years"},
            int(start.unit));
    }
};

void Move(HWND control, const LayoutRect& r) {
    if (control)
        MoveWindow(control, r.x, r.y, r.w, r.h, TRUE);
}

void Destroy(HWND& control) {
    if (control)
        DestroyWindow(control);
    control = nullptr;
}

}  // namespace

RuleCondition NewConditionRow() {
    return RuleCondition{ConditionKind::Name, 0, 2, SizeUnit::MB, TimeUnit::Days, L""};
}

RuleCondition FreshConditionOfKind(ConditionKind kind) {
    return RuleCondition{kind, 0, kind == ConditionKind::Date ? 2 : 0, SizeUnit::MB, TimeUnit::Days, L""};
}

DateCountStart DateCountStartOf(const RuleCondition& loaded) {
    // A before/after row holds a date (and the unit 0 the editor saves for a selector it does not
    // show): it has no count, so it starts from 1 day. A stored count is shown as it is, digits or
    // not: OK checks it instead of the editor replacing it unseen.
    const bool hasCount = loaded.kind == ConditionKind::Date && !IsDatePickerComparison(loaded.op2);
    DateCountStart start;
    start.count = hasCount && !loaded.value.empty() ? loaded.value : L"1";
    // A unit the selector does not list is read as days by the matcher: it is shown so.
    const int unit = int(loaded.timeUnit);
    const bool listed = unit >= int(TimeUnit::Seconds) && unit <= int(TimeUnit::Years);
    start.unit = hasCount && listed ? loaded.timeUnit : TimeUnit::Days;
    return start;
}

void CreateRowControls(HWND editor, ConditionRow& row, int index, HFONT font, bool withKind, HWND after) {
    RuleCondition& c = row.condition;
    bool knownKind = false;
    for (const auto& entry : kKindEntries)
        knownKind = knownKind || entry.kind == c.kind;
    if (!knownKind)
        c.kind = ConditionKind::Name;  // a hand-edited kind number the editor cannot show
    const int width = ClientWidth(editor);
    RowBuilder b{editor, font, index, ComputeConditionRowLayout(c.kind, width, ConditionRowTop(index)),
                 after};
    if (withKind) {
        row.kind = b.Make(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, RowSlot::Kind,
                          b.layout.kind);
        for (const auto& entry : kKindEntries) {
            const LRESULT item =
                SendMessageW(row.kind, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate(entry.key).c_str()));
            SendMessageW(row.kind, CB_SETITEMDATA, WPARAM(item), LPARAM(entry.kind));
            if (entry.kind == c.kind)
                SendMessageW(row.kind, CB_SETCURSEL, WPARAM(item), 0);
        }
    }
    const LayoutRect& first = b.layout.first;
    const LayoutRect& second = b.layout.second;
    switch (c.kind) {
        case ConditionKind::Name: {
            row.first = b.Combo(RowSlot::First, first,
                                {L"dlg.rule.name_cond.is", L"dlg.rule.name_cond.regex"}, c.op1);
            const bool regex = c.op1 == int(NameMatch::Regex);
            row.text = b.TextField(!c.value.empty() ? c.value : regex ? L".*" : L"*.*");
            break;
        }
        case ConditionKind::Extension:
            row.first =
                b.Combo(RowSlot::First, first,
                        {L"dlg.rule.extension_cond.any_of", L"dlg.rule.extension_cond.none_of"}, c.op1);
            row.fillWith = b.Make(WC_BUTTONW, Translate(L"dlg.rule.extension.fill_with"),
                                  WS_TABSTOP | BS_PUSHBUTTON, RowSlot::FillWith, b.layout.fillWith);
            row.text = b.TextField(c.value);
            break;
        case ConditionKind::Date:
            row.first = b.Combo(RowSlot::First, first,
                                {L"dlg.rule.date_cond.created", L"dlg.rule.date_cond.modified"}, c.op1);
            row.second = b.Combo(RowSlot::Second, second,
                                 {L"dlg.rule.date_cond2.before", L"dlg.rule.date_cond2.after",
                                  L"dlg.rule.date_cond2.older_than", L"dlg.rule.date_cond2.newer_than"},
                                 c.op2);
            if (IsDatePickerComparison(c.op2))
                b.DatePicker(row);
            else
                b.CountControls(row);
            break;
        case ConditionKind::Size:
            row.first = b.Combo(RowSlot::First, first,
                                {L"dlg.rule.size_cond.larger", L"dlg.rule.size_cond.smaller"}, c.op1);
            b.Number(row, c.value.empty() ? L"1" : c.value);
            row.sizeUnit = b.Combo(RowSlot::SizeUnit, b.layout.sizeUnit,
                                   {L"dlg.rule.size_unit.bytes", L"dlg.rule.size_unit.kb",
                                    L"dlg.rule.size_unit.mb", L"dlg.rule.size_unit.gb"},
                                   int(c.sizeUnit));
            break;
        case ConditionKind::Contains: {
            row.first = b.Combo(RowSlot::First, first,
                                {L"dlg.rule.contains_cond.begin", L"dlg.rule.contains_cond.end",
                                 L"dlg.rule.contains_cond.anywhere"},
                                c.op1);
            row.second = b.Combo(RowSlot::Second, second,
                                 {L"dlg.rule.contains_mode.text", L"dlg.rule.contains_mode.hex"}, c.op2);
            const bool hex = c.op2 == int(ContainsMode::Hex);
            row.text = b.TextField(!c.value.empty() ? c.value : hex ? L"00" : L"");
            break;
        }
    }
    if (withKind) {
        row.remove = b.Make(WC_BUTTONW, L"X", BS_PUSHBUTTON, RowSlot::Remove, b.layout.remove);
        row.built = true;
    }
    // Everything stands where the layout puts it for this width.
    row.placedIndex = index;
    row.placedWidth = width;
}

void DestroyRowControls(ConditionRow& row, bool withKind) {
    for (HWND* control : {&row.first, &row.second, &row.sizeUnit, &row.timeUnit, &row.fillWith, &row.text,
                          &row.upDown, &row.number, &row.date})
        Destroy(*control);
    if (withKind) {
        Destroy(row.kind);
        Destroy(row.remove);
        row.built = false;
    }
}

void RenumberRowControls(ConditionRow& row, int index) {
    const std::pair<HWND, RowSlot> controls[] = {
        {row.kind, RowSlot::Kind},         {row.first, RowSlot::First},       {row.second, RowSlot::Second},
        {row.sizeUnit, RowSlot::SizeUnit}, {row.timeUnit, RowSlot::TimeUnit}, {row.fillWith, RowSlot::FillWith},
        {row.text, RowSlot::Text},         {row.number, RowSlot::Number},     {row.upDown, RowSlot::UpDown},
        {row.date, RowSlot::Date},         {row.remove, RowSlot::Remove},
    };
    for (const auto& [control, slot] : controls)
        if (control)
            SetWindowLongPtrW(control, GWLP_ID, LONG_PTR(RowControlId(index, slot)));
}

void PlaceRowControls(ConditionRow& row, int index, int clientWidth) {
    if (row.placedIndex == index && row.placedWidth == clientWidth)
        return;
    row.placedIndex = index;
    row.placedWidth = clientWidth;
    const ConditionRowLayout l = ComputeConditionRowLayout(row.condition.kind, clientWidth, ConditionRowTop(index));
    Move(row.kind, l.kind);
    Move(row.first, l.first);
    Move(row.second, l.second);
    Move(row.sizeUnit, l.sizeUnit);
    Move(row.fillWith, l.fillWith);
    Move(row.text, l.text);
    Move(row.remove, l.remove);
    Move(row.number, l.number);
    Move(row.upDown, l.upDown);
    Move(row.timeUnit, l.timeUnit);
    Move(row.date, l.date);
    if (row.condition.kind == ConditionKind::Date) {
        const bool picker = RowUsesDatePicker(row);
        for (HWND control : {row.number, row.upDown, row.timeUnit})
            if (control)
                ShowWindow(control, picker ? SW_HIDE : SW_SHOWNA);
        if (row.date)
            ShowWindow(row.date, picker ? SW_SHOWNA : SW_HIDE);
    }
}

ConditionKind SelectedRowKind(const ConditionRow& row) {
    const int item = ComboSelection(row.kind);
    if (item < 0)
        return row.condition.kind;
    return ConditionKind(int(SendMessageW(row.kind, CB_GETITEMDATA, WPARAM(item), 0)));
}

bool RowUsesDatePicker(const ConditionRow& row) {
    return row.condition.kind == ConditionKind::Date && IsDatePickerComparison(ComboSelection(row.second));
}

void SwitchDateControls(HWND editor, ConditionRow& row, int index, HFONT font) {
    row.placedIndex = -1;  // what is shown changes
    RowBuilder b{editor, font, index,
                 ComputeConditionRowLayout(row.condition.kind, ClientWidth(editor), ConditionRowTop(index))};
    if (RowUsesDatePicker(row)) {
        if (!row.date)
            b.DatePicker(row);
    } else if (!row.number) {
        b.CountControls(row);
    }
}

RuleCondition CollectRowCondition(const ConditionRow& row) {
    RuleCondition c;
    c.kind = row.condition.kind;
    auto index = [](HWND combo) { return combo ? std::max(ComboSelection(combo), 0) : 0; };
    c.op1 = index(row.first);
    c.op2 = index(row.second);
    c.sizeUnit = SizeUnit(index(row.sizeUnit));
    c.timeUnit = TimeUnit(index(row.timeUnit));
    if (RowUsesDatePicker(row)) {
        SYSTEMTIME date{};
        if (row.date && SendMessageW(row.date, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date)) == GDT_VALID)
            c.value = FormatIsoDate(date);
    } else if (row.text) {
        c.value = ControlText(row.text);
    } else if (row.number) {
        c.value = ControlText(row.number);
    }
    return c;
}

RuleCondition UntouchedRowCondition(const RuleCondition& loaded) {
    // Mirrors CreateRowControls and CollectRowCondition: a selector shows the loaded index when its
    // list has it and nothing otherwise (read back as 0); a selector the row does not have gives 0.
    auto listed = [](int32_t index, int count) { return index >= 0 && index < count ? index : 0; };
    RuleCondition c;
    c.kind = loaded.kind;
    bool knownKind = false;
    for (const auto& entry : kKindEntries)
        knownKind = knownKind || entry.kind == loaded.kind;
    if (!knownKind)
        c.kind = ConditionKind::Name;
    switch (c.kind) {
        case ConditionKind::Name:
            c.op1 = listed(loaded.op1, 2);
            c.value = !loaded.value.empty()                 ? loaded.value
                      : loaded.op1 == int(NameMatch::Regex) ? L".*"
                                                            : L"*.*";
            break;
        case ConditionKind::Extension:
            c.op1 = listed(loaded.op1, 2);
            c.value = loaded.value;
            break;
        case ConditionKind::Date:
            c.op1 = listed(loaded.op1, 2);
            c.op2 = listed(loaded.op2, 4);
            if (IsDatePickerComparison(loaded.op2)) {
                SYSTEMTIME date{};
                if (ParseIsoDate(loaded.value, date)) {
                    c.value = FormatIsoDate(date);
                } else if (loaded.value.empty()) {
                    GetLocalTime(&date);
                    c.value = FormatIsoDate(date);
                }
            } else {
                const DateCountStart start = DateCountStartOf(loaded);
                c.timeUnit = start.unit;
                c.value = start.count;
            }
            break;
        case ConditionKind::Size:
            c.op1 = listed(loaded.op1, 2);
            c.sizeUnit = SizeUnit(listed(int32_t(loaded.sizeUnit), 4));
            c.value = loaded.value.empty() ? L"1" : loaded.value;
            break;
        case ConditionKind::Contains:
            c.op1 = listed(loaded.op1, 3);
            c.op2 = listed(loaded.op2, 2);
            c.value = !loaded.value.empty()                  ? loaded.value
                      : loaded.op2 == int(ContainsMode::Hex) ? L"00"
                                                             : L"";
            break;
    }
    return c;
}

bool ParseIsoDate(const std::wstring& text, SYSTEMTIME& date) {
    unsigned year = 0, month = 0, day = 0;
    wchar_t extra = 0;
    if (swscanf(text.c_str(), L"%4u-%2u-%2u%lc", &year, &month, &day, &extra) != 3)
        return false;
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    date = SYSTEMTIME{};
    date.wYear = WORD(year);
    date.wMonth = WORD(month);
    date.wDay = WORD(day);
    // The system checks the day against the month (30 February is refused).
    FILETIME check{};
    return SystemTimeToFileTime(&date, &check) != FALSE;
}

std::wstring FormatIsoDate(const SYSTEMTIME& date) {
    wchar_t buffer[16] = {};
    swprintf(buffer, 16, L"%04u-%02u-%02u", unsigned(date.wYear), unsigned(date.wMonth), unsigned(date.wDay));
    return buffer;
}

int ComboSelection(HWND combo) {
    return combo ? int(SendMessageW(combo, CB_GETCURSEL, 0, 0)) : -1;
}

std::wstring ControlText(HWND control) {
    if (!control)
        return L"";
    const int length = GetWindowTextLengthW(control);
    std::wstring text(size_t(length) + 1, L'\0');
    const int copied = GetWindowTextW(control, text.data(), length + 1);
    text.resize(size_t(copied > 0 ? copied : 0));
    return text;
}

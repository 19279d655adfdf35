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

HWND Child(HWND editor, const wchar_t* className, const std::wstring& text, DWORD style, int id, HFONT font,
           DWORD exStyle = 0) {
    HWND control = CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
                                   editor, reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (control && font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

HWND Combo(HWND editor, int id, HFONT font, std::initializer_list<const wchar_t*> keys, int selection) {
    HWND combo = Child(editor, WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, id, font);
    for (const wchar_t* key : keys)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate(key).c_str()));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selection), 0);
    return combo;
}

HWND TextField(HWND editor, int id, HFONT font, const std::wstring& text) {
    HWND edit = Child(editor, WC_EDITW, text, WS_TABSTOP | ES_AUTOHSCROLL, id, font, WS_EX_CLIENTEDGE);
    InstallDialogEditProc(edit);
    return edit;
}

void CreateNumber(HWND editor, ConditionRow& row, int index, HFONT font, const std::wstring& text) {
    row.number = Child(editor, WC_EDITW, text, WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER | ES_RIGHT,
                       RowControlId(index, RowSlot::Number), font, WS_EX_CLIENTEDGE);
    InstallDialogEditProc(row.number);
    row.upDown = Child(editor, UPDOWN_CLASSW, L"", UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                       RowControlId(index, RowSlot::UpDown), nullptr);
    SendMessageW(row.upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(row.number), 0);
    SendMessageW(row.upDown, UDM_SETRANGE32, 0, 0x7FFFFFFF);
    // Setting the buddy makes the arrows read the field; put the text back as it was.
    SetWindowTextW(row.number, text.c_str());
}

bool AllDigits(const std::wstring& text) {
    if (text.empty())
        return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

void CreateDatePicker(HWND editor, ConditionRow& row, int index, HFONT font) {
    row.date = Child(editor, DATETIMEPICK_CLASSW, L"", DTS_SHORTDATEFORMAT | DTS_SHOWNONE,
                     RowControlId(index, RowSlot::Date), font);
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

void CreateCountControls(HWND editor, ConditionRow& row, int index, HFONT font) {
    const std::wstring& value = row.condition.value;
    CreateNumber(editor, row, index, font, AllDigits(value) ? value : L"1");
    row.timeUnit = Combo(editor, RowControlId(index, RowSlot::TimeUnit), font,
                         {L"dlg.rule.time.seconds", L"dlg.rule.time.minutes", L"dlg.rule.time.hours",
                          L"dlg.rule.time.days", L"dlg.rule.time.weeks", L"dlg.rule.time.months",
                          L"dlg.rule.time.years"},
                         int(row.condition.timeUnit));
}

bool IsDatePickerComparison(int op2) {
    return op2 == int(DateComparison::Before) || op2 == int(DateComparison::After);
}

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

void CreateRowControls(HWND editor, ConditionRow& row, int index, HFONT font, bool withKind) {
    row.placedIndex = -1;
    RuleCondition& c = row.condition;
    bool knownKind = false;
    for (const auto& entry : kKindEntries)
        knownKind = knownKind || entry.kind == c.kind;
    if (!knownKind)
        c.kind = ConditionKind::Name;  // a hand-edited kind number the editor cannot show
    if (withKind) {
        row.kind = Child(editor, WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                         RowControlId(index, RowSlot::Kind), font);
        for (const auto& entry : kKindEntries) {
            const LRESULT item =
                SendMessageW(row.kind, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate(entry.key).c_str()));
            SendMessageW(row.kind, CB_SETITEMDATA, WPARAM(item), LPARAM(entry.kind));
            if (entry.kind == c.kind)
                SendMessageW(row.kind, CB_SETCURSEL, WPARAM(item), 0);
        }
    }
    const int first = RowControlId(index, RowSlot::First);
    const int second = RowControlId(index, RowSlot::Second);
    const int text = RowControlId(index, RowSlot::Text);
    switch (c.kind) {
        case ConditionKind::Name: {
            row.first = Combo(editor, first, font, {L"dlg.rule.name_cond.is", L"dlg.rule.name_cond.regex"}, c.op1);
            const bool regex = c.op1 == int(NameMatch::Regex);
            row.text = TextField(editor, text, font, !c.value.empty() ? c.value : regex ? L".*" : L"*.*");
            break;
        }
        case ConditionKind::Extension:
            row.first = Combo(editor, first, font,
                              {L"dlg.rule.extension_cond.any_of", L"dlg.rule.extension_cond.none_of"}, c.op1);
            row.fillWith = Child(editor, WC_BUTTONW, Translate(L"dlg.rule.extension.fill_with"),
                                 WS_TABSTOP | BS_PUSHBUTTON, RowControlId(index, RowSlot::FillWith), font);
            row.text = TextField(editor, text, font, c.value);
            break;
        case ConditionKind::Date:
            row.first =
                Combo(editor, first, font, {L"dlg.rule.date_cond.created", L"dlg.rule.date_cond.modified"}, c.op1);
            row.second = Combo(editor, second, font,
                               {L"dlg.rule.date_cond2.before", L"dlg.rule.date_cond2.after",
                                L"dlg.rule.date_cond2.older_than", L"dlg.rule.date_cond2.newer_than"},
                               c.op2);
            if (IsDatePickerComparison(c.op2))
                CreateDatePicker(editor, row, index, font);
            else
                CreateCountControls(editor, row, index, font);
            break;
        case ConditionKind::Size:
            row.first =
                Combo(editor, first, font, {L"dlg.rule.size_cond.larger", L"dlg.rule.size_cond.smaller"}, c.op1);
            CreateNumber(editor, row, index, font, c.value.empty() ? L"1" : c.value);
            row.sizeUnit = Combo(editor, RowControlId(index, RowSlot::SizeUnit), font,
                                 {L"dlg.rule.size_unit.bytes", L"dlg.rule.size_unit.kb", L"dlg.rule.size_unit.mb",
                                  L"dlg.rule.size_unit.gb"},
                                 int(c.sizeUnit));
            break;
        case ConditionKind::Contains: {
            row.first = Combo(editor, first, font,
                              {L"dlg.rule.contains_cond.begin", L"dlg.rule.contains_cond.end",
                               L"dlg.rule.contains_cond.anywhere"},
                              c.op1);
            row.second = Combo(editor, second, font,
                               {L"dlg.rule.contains_mode.text", L"dlg.rule.contains_mode.hex"}, c.op2);
            const bool hex = c.op2 == int(ContainsMode::Hex);
            row.text = TextField(editor, text, font, !c.value.empty() ? c.value : hex ? L"00" : L"");
            break;
        }
    }
    if (withKind)
        row.remove = Child(editor, WC_BUTTONW, L"X", BS_PUSHBUTTON, RowControlId(index, RowSlot::Remove), font);
}

void DestroyRowControls(ConditionRow& row, bool withKind) {
    for (HWND* control : {&row.first, &row.second, &row.sizeUnit, &row.timeUnit, &row.fillWith, &row.text,
                          &row.upDown, &row.number, &row.date})
        Destroy(*control);
    if (withKind) {
        Destroy(row.kind);
        Destroy(row.remove);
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
    if (RowUsesDatePicker(row)) {
        if (!row.date)
            CreateDatePicker(editor, row, index, font);
    } else if (!row.number) {
        CreateCountControls(editor, row, index, font);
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

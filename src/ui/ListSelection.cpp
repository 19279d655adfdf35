#include "ui/ListSelection.h"

namespace {

COLORREF Blend(COLORREF a, COLORREF b) {
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
               (GetBValue(a) + GetBValue(b)) / 2);
}

}  // namespace

RowColors ListRowColors(bool selected, bool listFocused) {
    RowColors colors;
    if (!selected) {
        colors.text = GetSysColor(COLOR_WINDOWTEXT);
        colors.back = GetSysColor(COLOR_WINDOW);
        colors.preview = GetSysColor(COLOR_GRAYTEXT);
    } else if (listFocused) {
        colors.text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        colors.back = GetSysColor(COLOR_HIGHLIGHT);
        colors.preview = RGB(210, 210, 210);
    } else {
        // The selection of the list that does not have the focus: the shadow colour under the
        // window text is unmistakable on the window background and still reads as "not active".
        colors.text = GetSysColor(COLOR_WINDOWTEXT);
        colors.back = GetSysColor(COLOR_BTNSHADOW);
        colors.preview = Blend(colors.text, colors.back);
    }
    return colors;
}

bool IsDrawnRowSelected(const NMLVCUSTOMDRAW* draw) {
    const int row = int(draw->nmcd.dwItemSpec);
    return (SendMessageW(draw->nmcd.hdr.hwndFrom, LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

LRESULT DrawListSelection(NMLVCUSTOMDRAW* draw) {
    switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            const bool selected = IsDrawnRowSelected(draw);
            const RowColors colors = ListRowColors(selected, GetFocus() == draw->nmcd.hdr.hwndFrom);
            // The list would paint its own selection colours over these; it is told the row is plain.
            draw->nmcd.uItemState &= ~UINT(CDIS_SELECTED);
            draw->clrText = colors.text;
            draw->clrTextBk = colors.back;
            return CDRF_NEWFONT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

#pragma once
// The selection of the folder and rule lists, drawn by the program: over the full row, every column
// (the owner-drawn Name column included), in the system's highlight colours while the list has the
// focus and in a plainly visible inactive pair while it has not. Under Wine the list's own unfocused
// selection (the 3-D face colour on white) is almost invisible, and a custom-drawn list highlighted
// only the owner-drawn cell.

#include <windows.h>

#include <commctrl.h>

struct RowColors {
    COLORREF text = 0;
    COLORREF back = 0;
    COLORREF preview = 0;  // the rule description's grey preview on this row
};

// The colours of a row: selected or not, in a list with or without the focus.
RowColors ListRowColors(bool selected, bool listFocused);

// The NM_CUSTOMDRAW answer of both lists for every stage but the owner-drawn cell: asks for item and
// sub-item stages and gives selected rows the colours above. The caller draws owner-drawn cells itself
// (with ListRowColors) and answers CDRF_SKIPDEFAULT for them.
LRESULT DrawListSelection(NMLVCUSTOMDRAW* draw);

// Whether the row of a custom-draw notification is selected (the list's own state, which the drawing
// above hides from the list's default painting).
bool IsDrawnRowSelected(const NMLVCUSTOMDRAW* draw);

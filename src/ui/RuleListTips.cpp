/*
 * Turns mouse moves over the rule list into the text of its tooltip. A window subclass hit-tests
 * each move and keeps the row in gHoveredRow; when the row changes, a visible tip is made to ask
 * again, and the answer to that notification looks the row up in the selected folder's rules. The
 * model is searched afresh on each call, so no rule pointer is held between messages.
 */
#include "ui/RuleListTips.h"

#include <commctrl.h>
#include <windowsx.h>

#include "core/RuleModel.h"
#include "ui/FolderRuleLists.h"
#include "ui/ListCommands.h"
#include "ui/MainWindow.h"
#include "ui/RuleWords.h"
#include "ui/Tooltips.h"

namespace {

constexpr UINT_PTR kHoverSubclassId = 0x524C;  // "RL"

std::wstring gGeneralTip;
std::wstring gTipText;  // the text handed to the tooltip; it reads it after the notification returns
int gHoveredRow = -1;
bool gTrackingLeave = false;

// The result points into the model's own vector: use it at once, before the folder's rules can
// change. Null when no folder is selected, the folder has no rules or the row is out of range.
const Rule* RuleOfRow(int row) {
    const RuleStore& store = GetRuleStore();
    const int folder = SelectedFolderIndex();
    if (!IsValidIndex(folder, int(store.folders.size())))
        return nullptr;
    const std::vector<Rule>* rules = FindFolderRules(store.folders[size_t(folder)].path);
    if (!rules || !IsValidIndex(row, int(rules->size())))
        return nullptr;
    return &(*rules)[size_t(row)];
}

void HoverRow(int row) {
    if (row == gHoveredRow)
        return;
    // Stored before the update below, because the tip's new request for text is answered from
    // gHoveredRow.
    gHoveredRow = row;
    // A tip that is up names the row it was shown for: let it ask again.
    HWND tooltip = GetTooltipWindow();
    if (tooltip && IsWindowVisible(tooltip))
        SendMessageW(tooltip, TTM_UPDATE, 0, 0);
}

LRESULT CALLBACK HoverProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
        case WM_MOUSEMOVE: {
            // One request yields a single WM_MOUSELEAVE, so the flag is cleared there and the next
            // move asks again. If the request fails, the flag stays false and the next move
            // retries.
            if (!gTrackingLeave) {
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof(track);
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = list;
                gTrackingLeave = TrackMouseEvent(&track) != FALSE;
            }
            LVHITTESTINFO hit{};
            hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const int row = int(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            HoverRow((hit.flags & LVHT_ONITEM) ? row : -1);
            break;
        }
        case WM_MOUSELEAVE:
            gTrackingLeave = false;
            HoverRow(-1);
            break;
        case WM_NCDESTROY:
            gHoveredRow = -1;
            gTrackingLeave = false;
            // The subclass has to go before the list is gone; the message itself still travels on
            // through DefSubclassProc below.
            RemoveWindowSubclass(list, HoverProc, kHoverSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

}  // namespace

void SetRuleListGeneralTip(const std::wstring& text) {
    gGeneralTip = text;
}

bool InstallRuleListHoverTracking(HWND ruleList) {
    gHoveredRow = -1;
    gTrackingLeave = false;
    return ruleList && SetWindowSubclass(ruleList, HoverProc, kHoverSubclassId, 0) != FALSE;
}

std::wstring RuleListTipText(int row) {
    if (const Rule* rule = RuleOfRow(row))
        return RuleTooltipText(*rule);
    return gGeneralTip;
}

bool OnRuleListTipNotify(NMHDR* header) {
    HWND tooltip = GetTooltipWindow();
    HWND list = GetRuleListWindow();
    if (!header || !tooltip || !list || header->hwndFrom != tooltip || header->code != TTN_GETDISPINFOW)
        return false;
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    // The list's tool is identified by its window handle; requests for other tools are left to the
    // caller.
    if (info->hdr.idFrom != reinterpret_cast<UINT_PTR>(list))
        return false;
    gTipText = RuleListTipText(gHoveredRow);
    info->lpszText = gTipText.data();
    info->hinst = nullptr;
    return true;
}

int HoveredRuleRow() {
    return gHoveredRow;
}

bool RuleRowDeletesPermanently(int row) {
    const Rule* rule = RuleOfRow(row);
    return rule && rule->actionType == ActionType::Delete && rule->skipRecycleBin;
}

#pragma once
// The rule editor's preview ("RulePreviewClass"): a window beside the editor, owned by it, that
// lists the files of the rule's folder the rule as currently edited matches and what would happen
// to each. The editor stays usable: the preview leaves it enabled and active, and all file-system
// work runs on the preview's worker. Every edit restarts a 300 ms timer; when it fires and the
// editor's content differs from the last request, the running preview is cancelled and a new one
// starts. Closing the editor destroys the preview, which cancels its worker and waits for it.

#include <windows.h>

#include <string>
#include <vector>

#include "engine/Preview.h"
#include "ui/PreviewList.h"

constexpr wchar_t kRulePreviewClassName[] = L"RulePreviewClass";
// The quiet time after an edit before the preview follows it.
constexpr UINT kRulePreviewDebounceMs = 300;

// Opens the preview beside editor, or brings it forward and looks again.
HWND OpenRulePreview(HWND editor);
// The editor reports a notification of one of its controls (WM_COMMAND code, or DTN_DATETIMECHANGE);
// changes of content restart the quiet-time timer. Nothing while no preview is open.
void NoteRuleEdited(HWND editor, UINT code);
// Registers the editor's Preview button with the editor's tooltip.
void AddRulePreviewTool(HWND tooltip, HWND editor, HWND button);

// The open preview (null when none).
HWND GetRulePreviewWindow();

// What a preview window shows, for tests and the screenshot driver.
struct PreviewWindowView {
    int resultsShown = 0;  // results taken from the worker so far
    bool busy = false;     // a request waits or runs
    std::wstring summary;
    std::vector<PreviewRow> rows;
    PreviewResult result;  // the last result shown
};
PreviewWindowView GetRulePreviewView();

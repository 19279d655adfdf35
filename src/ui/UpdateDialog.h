#pragma once
// The update dialog ("UpdateAvailableDialogClass"): headline, the running version, the release
// notes in a read-only box, "Skip this version" and the two buttons. Modal in its own message loop
// on the main thread; the owner stays disabled while it is open.
//
// The layout is a plain function of measured text heights, so it can be checked without a window.

#include <windows.h>

#include <string>

constexpr wchar_t kUpdateDialogClass[] = L"UpdateAvailableDialogClass";
constexpr int kUpdateSkipCheckboxId = 2516;

constexpr int kUpdateDialogClientWidth = 460;
constexpr int kUpdateDialogMargin = 16;
constexpr int kUpdateDialogTextWidth = 428;  // client width - 2 margins
constexpr int kUpdateDialogNotesWrap = 410;  // the notes box's text width
constexpr int kUpdateDialogNotesMax = 200;

// Text heights measured with word wrap (see MeasureUpdateDialog).
struct UpdateDialogMetrics {
    int headlineHeight = 16;  // bold, at least 16
    int versionHeight = 14;   // message font, at least 14
    int labelHeight = 16;     // "What's new:" in bold, at least 16
    int notesTextHeight = 0;  // the notes at the notes width
    int boldDescent = 0;
};

struct UpdateDialogLayout {
    int clientWidth = kUpdateDialogClientWidth;
    int clientHeight = 0;
    bool hasNotes = false;
    RECT headline{}, version{}, label{}, notes{}, skip{}, mainButton{}, notNowButton{};
};

// The notes box height for a text height: 200 from 190 on, else the text + 10, at least 40.
int UpdateNotesBoxHeight(int notesTextHeight);

UpdateDialogLayout ComputeUpdateDialogLayout(const UpdateDialogMetrics& metrics, bool hasNotes);

// Every LF not preceded by CR becomes CR LF, so the edit control shows the line breaks.
std::wstring NotesWithCrLf(const std::wstring& notes);

// Registers the dialog's class (button-face background, no icon); true when it exists afterwards.
bool RegisterUpdateDialogClass(HINSTANCE instance);

// Shows the dialog and returns when it is gone: true for the main button ("Update Now", or "Open
// download page" in portable mode), false for "Not now" or closing. skip gets the check box state.
bool ShowUpdateAvailableDialog(HWND owner, const std::wstring& headline, const std::wstring& versionLine,
                               const std::wstring& notes, bool portable, bool& skip);

// The open update dialog, null when none (for tests and the message loop).
HWND GetUpdateDialogWindow();

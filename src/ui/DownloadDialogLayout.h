#pragma once
// What the download progress dialog shows and where: the text under the bar ("35% (1.2 MB of
// 3.4 MB)") and the placement of its rows, as plain functions of measured sizes, so that the
// dialog is as big as its font and captions need at any DPI and in any language.
//
// The rows, top to bottom: the label ("Downloading Sortwell 2.0..."), the bar, the progress text,
// the Cancel button centred. The window is sized for the client area the layout asks for.

#include <windows.h>

#include <string>

// The texts of the active language the progress text is built from. {percent}, {done} and {total}
// are replaced; decimalSeparator stands between a size's whole and tenth ("1.2" or "1,2").
struct DownloadProgressTexts {
    std::wstring withTotal;     // "{percent}% ({done} of {total})"
    std::wstring withoutTotal;  // "{done} downloaded": the server sent no length
    std::wstring decimalSeparator;
};

// The three texts from the language tables.
DownloadProgressTexts TranslatedDownloadProgressTexts();

// bytes in the unit that suits scale (the total when known, else bytes itself): below 1 MB as
// whole KB ("512 KB"), below 1 GB as MB with one decimal ("3.4 MB"), above as GB ("1.2 GB").
// 1 KB = 1024 bytes. Tenths are cut, never rounded up, so the part never shows more than the whole.
std::wstring FormatByteSize(unsigned long long bytes, unsigned long long scale,
                            const std::wstring& decimalSeparator);

// The text under the bar for done of total bytes (total 0: unknown).
std::wstring FormatDownloadProgress(unsigned long long done, unsigned long long total,
                                    const DownloadProgressTexts& texts);

// Sizes measured in the dialog's font, and the screen's DPI for the fixed distances.
struct DownloadDialogMetrics {
    int dpi = 96;
    int lineHeight = 16;    // one line of the font: character height plus external leading
    int labelWidth = 0;     // the label's text
    int progressWidth = 0;  // the widest progress text the download can show
    int cancelWidth = 0;    // the Cancel caption
};

struct DownloadDialogLayout {
    int clientWidth = 0;
    int clientHeight = 0;
    RECT label{}, bar{}, progressText{}, cancel{};
};

DownloadDialogLayout ComputeDownloadDialogLayout(const DownloadDialogMetrics& metrics);

// Measures the texts in font on the screen.
DownloadDialogMetrics MeasureDownloadDialog(HFONT font, const std::wstring& label,
                                            const std::wstring& widestProgress, const std::wstring& cancel);

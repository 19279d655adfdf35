/*
 * Turns byte counts into the progress text, and measured text sizes into the rectangles of the
 * dialog's rows. MeasureDownloadDialog is the part that touches the screen; its metrics feed
 * ComputeDownloadDialogLayout, which stacks the rows with a running y. Nothing is kept between
 * calls.
 */
#include "ui/DownloadDialogLayout.h"

#include <algorithm>

#include "base/Localization.h"
#include "net/UpdateDownload.h"
#include "ui/ButtonFit.h"

namespace {

// Distances at 96 DPI; they grow with the screen's DPI.
constexpr int kMargin = 12;
constexpr int kRowGap = 8;
constexpr int kButtonGap = 12;
constexpr int kMinClientWidth = 344;
constexpr int kMinBarHeight = 18;
constexpr int kMinButtonWidth = 90;
constexpr int kMinButtonHeight = 26;
constexpr int kButtonPaddingX = 24;  // both sides together
constexpr int kButtonPaddingY = 10;

constexpr unsigned long long kKb = 1024;
constexpr unsigned long long kMb = kKb * 1024;
constexpr unsigned long long kGb = kMb * 1024;

// MulDiv rounds to the nearest pixel: 12 at 144 DPI gives 18. A DPI of zero or less counts as 96.
int Scaled(int value, int dpi) {
    return MulDiv(value, dpi > 0 ? dpi : 96, 96);
}

RECT At(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
    // The search resumes behind the inserted text, so a replacement that contains the placeholder
    // is not expanded again. from must not be empty, since an empty string is found at any
    // position and the loop would not end.
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::wstring WithTenths(unsigned long long bytes, unsigned long long unit, const wchar_t* name,
                        const std::wstring& separator) {
    // Working in whole tenths avoids floating point and its rounding: 13,000,000 bytes in MB give
    // 123 tenths, shown as 12.3.
    unsigned long long tenths = bytes * 10 / unit;
    return std::to_wstring(tenths / 10) + separator + std::to_wstring(tenths % 10) + L" " + name;
}

int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &size);
    return size.cx;
}

}  // namespace

DownloadProgressTexts TranslatedDownloadProgressTexts() {
    return {Translate(L"update.download.progress"), Translate(L"update.download.progress_no_total"),
            Translate(L"update.download.decimal_separator")};
}

std::wstring FormatByteSize(unsigned long long bytes, unsigned long long scale,
                            const std::wstring& decimalSeparator) {
    // The unit follows scale, not bytes, so done and total appear in the same unit: 524,288 bytes
    // of a 3 MB download read "0.5 MB", not "512 KB".
    if (scale < kMb)
        return std::to_wstring(bytes / kKb) + L" KB";
    if (scale < kGb)
        return WithTenths(bytes, kMb, L"MB", decimalSeparator);
    return WithTenths(bytes, kGb, L"GB", decimalSeparator);
}

std::wstring FormatDownloadProgress(unsigned long long done, unsigned long long total,
                                    const DownloadProgressTexts& texts) {
    if (total == 0)
        return ReplaceAll(texts.withoutTotal, L"{done}", FormatByteSize(done, done, texts.decimalSeparator));
    std::wstring text =
        ReplaceAll(texts.withTotal, L"{percent}", std::to_wstring(DownloadPercent(done, total)));
    // A server may send more than it announced; the cap keeps the part from exceeding the total in
    // the text.
    text = ReplaceAll(text, L"{done}", FormatByteSize(std::min(done, total), total, texts.decimalSeparator));
    return ReplaceAll(text, L"{total}", FormatByteSize(total, total, texts.decimalSeparator));
}

DownloadDialogLayout ComputeDownloadDialogLayout(const DownloadDialogMetrics& m) {
    const int margin = Scaled(kMargin, m.dpi);
    const int line = std::max(m.lineHeight, 1);
    const int buttonWidth =
        std::max(Scaled(kMinButtonWidth, m.dpi), m.cancelWidth + Scaled(kButtonPaddingX, m.dpi));
    const int buttonHeight = std::max(Scaled(kMinButtonHeight, m.dpi), line + Scaled(kButtonPaddingY, m.dpi));
    const int barHeight = std::max(Scaled(kMinBarHeight, m.dpi), line + 2);

    DownloadDialogLayout l;
    // The minimum applies to the whole client area, so the margins come off before it is compared
    // with the texts: at 96 DPI, 344 - 24 leaves 320.
    const int content =
        std::max({Scaled(kMinClientWidth, m.dpi) - 2 * margin, m.labelWidth, m.progressWidth, buttonWidth});
    l.clientWidth = content + 2 * margin;
    // y is the top of the next row. At 96 DPI with a 16-pixel line the tops are 12, 36, 62 and 90,
    // and the client height is 90 + 26 + 12 = 128.
    int y = margin;
    l.label = At(margin, y, content, line);
    y += line + Scaled(kRowGap, m.dpi);
    l.bar = At(margin, y, content, barHeight);
    y += barHeight + Scaled(kRowGap, m.dpi);
    l.progressText = At(margin, y, content, line);
    y += line + Scaled(kButtonGap, m.dpi);
    l.cancel = At((l.clientWidth - buttonWidth) / 2, y, buttonWidth, buttonHeight);
    l.clientHeight = y + buttonHeight + margin;
    return l;
}

DownloadDialogMetrics MeasureDownloadDialog(HFONT font, const std::wstring& label,
                                            const std::wstring& widestProgress, const std::wstring& cancel) {
    DownloadDialogMetrics m;
    m.dpi = ScreenDpiY();
    HDC dc = GetDC(nullptr);
    // The text widths stay 0 here, so the layout falls back on its minimum sizes.
    if (dc == nullptr)
        return m;
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    if (GetTextMetricsW(dc, &tm))
        m.lineHeight = tm.tmHeight + tm.tmExternalLeading;
    m.labelWidth = TextWidth(dc, label);
    m.progressWidth = TextWidth(dc, widestProgress);
    m.cancelWidth = TextWidth(dc, cancel);
    // The font must be out of the DC before the caller, who still owns it, can delete it.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return m;
}

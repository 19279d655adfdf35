/*
 * Measures button captions and picks the font height, and where allowed a line break, that fits
 * them into a given width. The first call that needs a font fixes one base description for the
 * process, and other sizes are derived from it and cached by pixel height. The measuring functions
 * tell the layout how wide a button wants to be; the fitting functions then take the width it got
 * and change the control. Controls keep using the cached handles, so the cache has to outlive
 * them.
 */
#include "ui/ButtonFit.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "core/Owners.h"
#include "ui/MainLayout.h"

namespace {

// The message font is 11 pixels under Wine and about 12 on Windows: a floor of 11 would leave nothing
// to shrink. 8 pixels is still legible for a short caption.
constexpr int kSmallestFontHeight = 8;
// A two-line caption needs about 1.25 line heights per line inside a 40 pixel button's frame.
constexpr int kTwoLineRoom = kRowButtonHeight - 6;

// Once set, the base description stays as it is, even after FreeButtonFonts.
bool gHaveBaseFont = false;
LOGFONTW gBaseFont{};
// Keyed by the positive pixel height. The map owns the fonts, and the controls only borrow them.
std::map<int, UniqueFont> gFontCache;

std::wstring WindowText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    // One extra character leaves room for the terminator that GetWindowTextW writes. The resize
    // below drops it again.
    std::wstring text(size_t(std::max(length, 0)) + 1, L'\0');
    const int copied = GetWindowTextW(control, text.data(), int(text.size()));
    text.resize(size_t(std::max(copied, 0)));
    return text;
}

// The base description comes from the first control that needs it, so every fitted caption
// shrinks from the same face the window uses.
void EnsureBaseFont(HWND control) {
    if (gHaveBaseFont)
        return;
    // WM_GETFONT returns null for a control that was given no font. BaseFontHeight passes no
    // control at all, so when it is the first caller the stock GUI font becomes the base.
    HFONT font = control ? reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)) : nullptr;
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (!font || GetObjectW(font, sizeof(gBaseFont), &gBaseFont) == 0)
        gBaseFont = LOGFONTW{};
    // A height of 0 would give the shrinking loops no starting size, so it becomes a character
    // height of 16.
    if (gBaseFont.lfHeight == 0)
        gBaseFont.lfHeight = -16;
    gHaveBaseFont = true;
}

HFONT CachedFont(int pixelHeight) {
    auto found = gFontCache.find(pixelHeight);
    if (found != gFontCache.end())
        return found->second.get();
    LOGFONTW description = gBaseFont;
    // The sign is kept because it selects character height (negative) or cell height (positive).
    // With a base of -12, a request for 10 becomes -10.
    description.lfHeight = gBaseFont.lfHeight < 0 ? -pixelHeight : pixelHeight;
    // Width 0 lets the font mapper choose the width that belongs to the new height.
    description.lfWidth = 0;
    HFONT font = CreateFontIndirectW(&description);
    // A failed creation is not cached, so the next request for this height tries again.
    if (font)
        gFontCache[pixelHeight] = UniqueFont(font);
    return font;
}

// Width of the widest line of text drawn with font (a wrapped caption is two lines).
int TextWidth(HWND control, HFONT font, const std::wstring& text) {
    HDC dc = GetDC(control);
    if (!dc)
        return 0;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    int widest = 0;
    size_t start = 0;
    // GetTextExtentPoint32W does not break lines, so each line is measured separately. When no
    // line feed is left, end is the text length and start moves one past it, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        SIZE size{};
        if (!line.empty() && GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &size))
            widest = std::max(widest, int(size.cx));
        start = end + 1;
    }
    // The font goes back out of the DC before the DC is released, since the cache may delete it
    // later.
    if (old)
        SelectObject(dc, old);
    ReleaseDC(control, dc);
    return widest;
}

}  // namespace

int BaseFontHeight() {
    EnsureBaseFont(nullptr);
    return gBaseFont.lfHeight;
}

int MeasureButtonWidth(HWND control, int minimum, int maximum) {
    if (!control)
        return minimum;
    EnsureBaseFont(control);
    std::wstring caption = WindowText(control);
    // Measured as one line whatever break an earlier fitting left in the caption, so the result
    // does not depend on the previous layout.
    std::replace(caption.begin(), caption.end(), L'\n', L' ');
    caption.erase(std::remove(caption.begin(), caption.end(), L'\r'), caption.end());
    const int top = std::abs(gBaseFont.lfHeight);
    int width = TextWidth(control, CachedFont(top), caption) + kCaptionMargin;
    width = std::max(width, minimum);
    // The maximum is applied last and wins if the two limits contradict each other. A text 70 wide
    // with a margin of 16 wants 86, which a minimum of 90 raises to 90.
    width = std::min(width, maximum);
    return width;
}

int MeasureCompactButtonWidth(HWND control, int minimum, int maximum) {
    if (!control)
        return minimum;
    EnsureBaseFont(control);
    std::wstring caption = WindowText(control);
    std::replace(caption.begin(), caption.end(), L'\n', L' ');
    caption.erase(std::remove(caption.begin(), caption.end(), L'\r'), caption.end());
    const size_t space = caption.find(L' ');
    // Only the local copy is broken here. "Move all files" is measured as "Move" and "all files",
    // and the wider of the two counts.
    if (space != std::wstring::npos && (GetWindowLongPtrW(control, GWL_STYLE) & BS_MULTILINE) != 0)
        caption[space] = L'\n';
    const int top = std::abs(gBaseFont.lfHeight);
    int width = TextWidth(control, CachedFont(top), caption) + kCaptionMargin;
    return std::min(std::max(width, minimum), maximum);
}

void FitButtonFont(HWND control, int width) {
    if (!control || width <= 0)
        return;
    EnsureBaseFont(control);
    int top = std::abs(gBaseFont.lfHeight);
    if (top == 0)
        top = 16;
    const std::wstring caption = WindowText(control);
    // The floor of 8 keeps the room positive on a button narrower than its margin.
    const int room = std::max(width - kCaptionMargin, 8);
    // Used when no height fits: the smallest size, or the base size if that is already smaller and
    // the loop never runs.
    int chosen = top <= kSmallestFontHeight ? top : kSmallestFontHeight;
    for (int height = top; height >= kSmallestFontHeight; --height) {
        HFONT font = CachedFont(height);
        if (!font)
            continue;
        if (room >= TextWidth(control, font, caption)) {
            chosen = height;
            break;
        }
    }
    if (HFONT font = CachedFont(chosen))
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void FitButtonCaption(HWND control, int width) {
    if (!control || width <= 0)
        return;
    EnsureBaseFont(control);
    int top = std::abs(gBaseFont.lfHeight);
    if (top == 0)
        top = 16;
    std::wstring oneLine = WindowText(control);
    // Starting again from one line lets a caption that was wrapped earlier return to a single line
    // when the button has become wider.
    std::replace(oneLine.begin(), oneLine.end(), L'\n', L' ');
    oneLine.erase(std::remove(oneLine.begin(), oneLine.end(), L'\r'), oneLine.end());
    std::wstring wrapped = oneLine;
    const size_t space = wrapped.find(L' ');
    const bool canWrap =
        space != std::wstring::npos && (GetWindowLongPtrW(control, GWL_STYLE) & BS_MULTILINE) != 0;
    if (canWrap)
        wrapped[space] = L'\n';
    const int room = std::max(width - kCaptionMargin, 8);
    int chosen = std::min(top, kSmallestFontHeight);
    // If nothing fits at any height, a caption that can wrap stays wrapped at the smallest size.
    std::wstring caption = canWrap ? wrapped : oneLine;
    for (int height = top; height >= kSmallestFontHeight; --height) {
        HFONT font = CachedFont(height);
        if (!font)
            continue;
        // One line is tried before two at each height, but a larger wrapped font still beats a
        // smaller one on a single line.
        if (TextWidth(control, font, oneLine) <= room) {
            chosen = height;
            caption = oneLine;
            break;
        }
        // The height test uses integers. With a room of 34, a font of 14 needs 2 * (14 + 3) = 34
        // and passes, while 15 needs 36 and fails.
        if (canWrap && 2 * (height + height / 4) <= kTwoLineRoom && TextWidth(control, font, wrapped) <= room) {
            chosen = height;
            caption = wrapped;
            break;
        }
    }
    // Setting the same text again would only cause another repaint.
    if (caption != WindowText(control))
        SetWindowTextW(control, caption.c_str());
    if (HFONT font = CachedFont(chosen))
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

int CaptionWidthWithFont(HWND control) {
    if (!control)
        return 0;
    // With no font set, TextWidth measures with the font the DC comes with.
    return TextWidth(control, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), WindowText(control));
}

std::wstring WrapButtonCaption(HWND control, const std::wstring& text) {
    if (text.empty() || !control)
        return text;
    std::wstring caption = text;
    std::replace(caption.begin(), caption.end(), L'\n', L' ');
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const int measured = TextWidth(control, font, caption);
    RECT client{};
    GetClientRect(control, &client);
    const int room = int(client.right - client.left) - kCaptionMargin;
    // A client width of 120 leaves 104, so a text 130 wide is broken at its first space. A control
    // without any width yet gets its text back on one line.
    if (room > 0 && room < measured) {
        const size_t space = caption.find(L' ');
        if (space != std::wstring::npos)
            caption[space] = L'\n';
    }
    return caption;
}

void FreeButtonFonts() {
    // Handles given to controls become invalid here, so no control may draw with them afterwards.
    gFontCache.clear();
}

int ScreenDpiY() {
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

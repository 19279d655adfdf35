#include "ui/Pictures.h"

#include <objbase.h>
#include <gdiplus.h>

#include <memory>

#include "base/DataPaths.h"

// GDI+ is started once by the program's startup (its token lives there). Every GDI+ call fails
// cleanly when it is not running, so a picture is then simply not drawn.

namespace {

bool gTestGdiplus = false;

}  // namespace

bool IsGdiplusRunning() {
    // A one-pixel bitmap can only be made while GDI+ runs.
    Gdiplus::Bitmap probe(1, 1, PixelFormat32bppARGB);
    return probe.GetLastStatus() == Gdiplus::Ok;
}

bool StartGdiplusForTests() {
    if (gTestGdiplus)
        return true;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    gTestGdiplus = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    return gTestGdiplus;
}

UniqueBitmap LoadScaledPng(const std::wstring& path, int width, int height) {
    if (path.empty() || height <= 0 || width <= 0)
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> source(Gdiplus::Bitmap::FromFile(path.c_str(), FALSE));
    if (!source || source->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    Gdiplus::Bitmap scaled(width, height, PixelFormat32bppARGB);
    if (scaled.GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    {
        Gdiplus::Graphics graphics(&scaled);
        if (graphics.GetLastStatus() != Gdiplus::Ok)
            return nullptr;
        graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
        // Without tile-flip wrapping the filter blends the outermost pixels with transparency and
        // draws a faint frame around every picture.
        Gdiplus::ImageAttributes attributes;
        attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
        const Gdiplus::Status drawn =
            graphics.DrawImage(source.get(), Gdiplus::Rect(0, 0, width, height), 0, 0, int(source->GetWidth()),
                               int(source->GetHeight()), Gdiplus::UnitPixel, &attributes);
        if (drawn != Gdiplus::Ok)
            return nullptr;
    }
    HBITMAP result = nullptr;
    if (scaled.GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &result) != Gdiplus::Ok)
        return nullptr;
    return UniqueBitmap(result);
}

void SetImageInControl(HWND parent, HWND* control, UniqueBitmap* bitmap, const std::wstring& relativePath,
                       int size, int x, int y) {
    if (!parent || !control || !bitmap)
        return;
    if (!*control || !IsWindow(*control)) {
        *control = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_DISABLED | SS_BITMAP | SS_CENTERIMAGE, x, y,
                                   size, size, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!*control)
            return;
    }
    // The control shows the previous bitmap until it has the new one: it goes only then.
    UniqueBitmap previous = std::move(*bitmap);
    *bitmap = LoadScaledPng(FindResourceFile(relativePath), size, size);
    SendMessageW(*control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap->get()));
    SetWindowPos(*control, HWND_TOP, x, y, size, size, SWP_NOACTIVATE);
    previous.reset();
    ShowWindow(*control, *bitmap ? SW_SHOW : SW_HIDE);
}

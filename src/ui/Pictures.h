#pragma once
// The program's PNG pictures (found beside the exe with FindResourceFile) turned into GDI bitmaps
// of an exact size, and the small picture controls that show them inside buttons.

#include <windows.h>

#include <string>

#include "core/Owners.h"

// A bitmap of exactly width x height: the PNG stretched over the whole rectangle (the aspect ratio
// is not kept) with high-quality bicubic filtering, on opaque white. Null when the path is empty,
// the height is not positive, GDI+ is not running or the file cannot be read.
UniqueBitmap LoadScaledPng(const std::wstring& path, int width, int height);

// Shows the picture relativePath at size x size at (x, y), normally (12, 9), inside parent (a button), in the
// picture control *control, which is created when missing (a disabled static with a centred
// bitmap). The previous bitmap in *bitmap is deleted and replaced. The control is visible only
// when a bitmap was made: a missing file hides it and says nothing.
void SetImageInControl(HWND parent, HWND* control, UniqueBitmap* bitmap, const std::wstring& relativePath,
                       int size, int x = 12, int y = 9);

// Whether GDI+ can be used in this process (started by the program at startup, or by a test).
bool IsGdiplusRunning();

// Test seam: the tests start GDI+ themselves. Returns false when it could not start.
bool StartGdiplusForTests();

#pragma once
// The main window's remembered placement: "ui-state.bin" in the data folder, a 32-byte little-endian
// record, and the process-wide cache it is read into at startup.

#include <windows.h>

#include <cstdint>
#include <string>

constexpr std::uint32_t kUiStateMagic = 0x314D5755;  // the bytes "UWM1"
constexpr std::uint32_t kUiStateVersion = 1;
constexpr size_t kUiStateRecordSize = 32;

// The whole content of "ui-state.bin", field by field.
struct UiStateRecord {
    std::uint32_t magic = kUiStateMagic;
    std::uint32_t version = kUiStateVersion;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t hasRect = 0;
    std::int32_t maximized = 0;
};

std::string EncodeUiStateRecord(const UiStateRecord& record);
// False unless bytes holds at least 32 bytes; the fields are then filled whatever their values.
bool DecodeUiStateRecord(const std::string& bytes, UiStateRecord& record);

// What was restored at startup and what the last save wrote.
struct WindowStateCache {
    bool hasRect = false;  // a rectangle was restored
    RECT rect{};           // the window's normal (restored) rectangle, workspace coordinates
    bool maximized = false;
};
WindowStateCache GetWindowStateCache();
void SetWindowStateCache(const WindowStateCache& cache);

// Reads "ui-state.bin" into the cache. True when the file is absent or valid; false (and nothing
// restored) for a short file or a wrong magic or version.
bool LoadWindowState();

// Writes "ui-state.bin" from the window's placement (the cached values when window is null or its
// placement cannot be read). True when the file was written.
bool SaveWindowState(HWND window);

// Where the main window is created: the system's default position at 1024 x 768 unless a restored
// rectangle is at least 640 x 480.
struct InitialWindowPlacement {
    bool useDefaultPosition = true;
    int x = 0;
    int y = 0;
    int width = 1024;
    int height = 768;
    bool maximized = false;
};
InitialWindowPlacement ComputeInitialWindowPlacement(const WindowStateCache& cache);

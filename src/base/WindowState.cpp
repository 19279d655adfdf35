/*
 * Carries the window placement between the state file, an in-memory cache and the window.
 * LoadWindowState decodes the record into the cache, and ComputeInitialWindowPlacement turns a
 * cache into creation values. SaveWindowState prefers what the live window reports, falls back to
 * the cache, then stores the maximized flag there and writes the file. The mutex guards each copy
 * in or out of the cache and is not held during file access.
 */
#include "base/WindowState.h"

#include "base/DataPaths.h"
#include "core/TextFile.h"

#include <climits>
#include <mutex>

namespace {

std::mutex gCacheLock;
WindowStateCache gCache;

void PutUint32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += (char)(unsigned char)((value >> (8 * i)) & 0xFF);
}

// Needs four bytes from offset on; DecodeUiStateRecord ensures this with its size check before the
// first call. Going through unsigned char keeps a byte of 0x80 or more from sign-extending into
// the higher bits. The bytes 00 04 00 00 give 0x400, or 1024.
std::uint32_t GetUint32(const std::string& bytes, size_t offset) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= (std::uint32_t)(unsigned char)bytes[offset + i] << (8 * i);
    return value;
}

}  // namespace

std::string EncodeUiStateRecord(const UiStateRecord& r) {
    std::string out;
    out.reserve(kUiStateRecordSize);
    PutUint32(out, r.magic);
    PutUint32(out, r.version);
    // Negative coordinates, as on a monitor left of the primary one, survive the round trip: -8 is
    // stored as 0xFFFFFFF8 and cast back to -8 when decoded.
    PutUint32(out, (std::uint32_t)r.left);
    PutUint32(out, (std::uint32_t)r.top);
    PutUint32(out, (std::uint32_t)r.right);
    PutUint32(out, (std::uint32_t)r.bottom);
    PutUint32(out, (std::uint32_t)r.hasRect);
    PutUint32(out, (std::uint32_t)r.maximized);
    return out;
}

bool DecodeUiStateRecord(const std::string& bytes, UiStateRecord& r) {
    if (bytes.size() < kUiStateRecordSize)
        return false;
    r.magic = GetUint32(bytes, 0);
    r.version = GetUint32(bytes, 4);
    r.left = (std::int32_t)GetUint32(bytes, 8);
    r.top = (std::int32_t)GetUint32(bytes, 12);
    r.right = (std::int32_t)GetUint32(bytes, 16);
    r.bottom = (std::int32_t)GetUint32(bytes, 20);
    r.hasRect = (std::int32_t)GetUint32(bytes, 24);
    r.maximized = (std::int32_t)GetUint32(bytes, 28);
    return true;
}

WindowStateCache GetWindowStateCache() {
    std::lock_guard<std::mutex> lock(gCacheLock);
    return gCache;
}

void SetWindowStateCache(const WindowStateCache& cache) {
    std::lock_guard<std::mutex> lock(gCacheLock);
    gCache = cache;
}

bool LoadWindowState() {
    WindowStateCache cache;
    std::string bytes;
    if (!ReadFileBytes(GetUiStateFilePath(), bytes)) {
        SetWindowStateCache(cache);
        return true;
    }
    UiStateRecord record;
    bool valid = DecodeUiStateRecord(bytes, record) && record.magic == kUiStateMagic &&
                 record.version == kUiStateVersion;
    if (valid) {
        if (record.hasRect != 0) {
            cache.hasRect = true;
            cache.rect = RECT{record.left, record.top, record.right, record.bottom};
        }
        cache.maximized = record.maximized != 0;
    }
    // Reached for an invalid record too: the cache then receives the defaults, so no earlier
    // values remain.
    SetWindowStateCache(cache);
    return valid;
}

bool SaveWindowState(HWND window) {
    WindowStateCache cache = GetWindowStateCache();
    bool maximized = cache.maximized;
    bool havePlacement = false;
    RECT rect{};
    if (window != nullptr && IsWindow(window)) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        if (GetWindowPlacement(window, &placement)) {
            // This rectangle is the restored one even while the window is maximized or minimized,
            // so the normal size is not lost.
            rect = placement.rcNormalPosition;
            havePlacement = true;
        }
        // A minimized window says nothing about whether it was maximized before: keep the flag.
        if (IsZoomed(window))
            maximized = true;
        else if (!IsIconic(window))
            maximized = false;
    }
    UiStateRecord record;
    if (havePlacement || cache.hasRect) {
        const RECT& r = havePlacement ? rect : cache.rect;
        record.left = r.left;
        record.top = r.top;
        record.right = r.right;
        record.bottom = r.bottom;
        record.hasRect = 1;
    }
    record.maximized = maximized ? 1 : 0;
    cache.maximized = maximized;
    SetWindowStateCache(cache);
    return WriteFileAtomically(GetUiStateFilePath(), EncodeUiStateRecord(record));
}

InitialWindowPlacement ComputeInitialWindowPlacement(const WindowStateCache& cache) {
    InitialWindowPlacement placement;
    placement.maximized = cache.maximized;
    if (!cache.hasRect)
        return placement;
    // Computed in 64 bits: a hand-made file may hold any four numbers.
    long long width = (long long)cache.rect.right - cache.rect.left;
    long long height = (long long)cache.rect.bottom - cache.rect.top;
    // A rectangle from left 100 to right 700 is 600 wide, below 640, so the default position and
    // size stay while the maximized flag is still honoured. The INT_MAX bounds keep the casts to
    // int below exact.
    if (width < 640 || height < 480 || width > INT_MAX || height > INT_MAX)
        return placement;
    placement.useDefaultPosition = false;
    placement.x = cache.rect.left;
    placement.y = cache.rect.top;
    placement.width = (int)width;
    placement.height = (int)height;
    return placement;
}

#pragma once
// Small owners of what must be given back to the system, so that a function with many exits
// releases everything it opened on each of them without saying so. Each owner is move-only and
// releases what it holds when it goes, or earlier through Close / reset.
//
//   UniqueHandle      a kernel handle (files, threads, events, mutexes): CloseHandle
//   UniqueFindHandle  a FindFirstFile(Ex)W listing: FindClose
//   UniqueFont, UniqueBrush, UniqueBitmap, UniqueGdiObject<T>: DeleteObject
//   TemporaryFile     a file this run made under a temporary name: deleted unless committed
//
// The zip archive owner lives with the zip action (actions/ZipOwners.h), the only layer that links
// miniz.

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/PathHelpers.h"

// Owns a kernel handle (CloseHandle); move-only. Both null and INVALID_HANDLE_VALUE are empty: the
// functions that make handles fail with one or the other (CreateFileW with INVALID_HANDLE_VALUE,
// CreateEventW, CreateMutexW and _beginthreadex with null).
struct UniqueHandle {
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : handle(h) {}
    ~UniqueHandle() { Close(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle = other.Release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    // Closes the handle now; true when there was none or CloseHandle succeeded (GetLastError tells
    // why not).
    bool Close() {
        bool closed = true;
        if (valid()) {
            closed = CloseHandle(handle) != FALSE;
        }
        handle = INVALID_HANDLE_VALUE;
        return closed;
    }
    // Gives the handle up without closing it.
    HANDLE Release() {
        HANDLE h = handle;
        handle = INVALID_HANDLE_VALUE;
        return h;
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
};

// Owns a listing started by FindFirstFileW or FindFirstFileExW (FindClose); move-only. Empty is
// INVALID_HANDLE_VALUE, what those functions return when nothing is listed.
struct UniqueFindHandle {
    UniqueFindHandle() = default;
    explicit UniqueFindHandle(HANDLE h) : handle(h) {}
    ~UniqueFindHandle() { Close(); }
    UniqueFindHandle(UniqueFindHandle&& other) noexcept : handle(other.handle) {
        other.handle = INVALID_HANDLE_VALUE;
    }
    UniqueFindHandle& operator=(UniqueFindHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle = other.handle;
            other.handle = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    UniqueFindHandle(const UniqueFindHandle&) = delete;
    UniqueFindHandle& operator=(const UniqueFindHandle&) = delete;

    bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    void Close() {
        if (valid()) {
            FindClose(handle);
        }
        handle = INVALID_HANDLE_VALUE;
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
};

// Deletes a GDI object (font, brush, bitmap, pen) when its owner goes.
struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};

// Owns one GDI object of handle type T (HFONT, HBRUSH, HBITMAP): get(), reset(), release() and a
// test for null as for any unique_ptr.
template <typename T>
using UniqueGdiObject = std::unique_ptr<std::remove_pointer_t<T>, GdiObjectDeleter>;
using UniqueFont = UniqueGdiObject<HFONT>;
using UniqueBrush = UniqueGdiObject<HBRUSH>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;

// A file this run makes under a temporary name, deleted (through the long path form) when the owner
// goes unless Commit() says it has become the real file or is to stay. Arm it just before the file
// is made and only with a name no one else's file can have: the owner deletes whatever is there.
// Close every handle on the file before the owner goes (declare the handle's owner after this one),
// or the deletion is refused.
class TemporaryFile {
  public:
    // How the file goes when it is not committed.
    enum class Removal {
        Delete,                   // DeleteFileW: a read-only file stays
        ClearAttributesAndDelete  // attributes set to normal first, so a read-only one goes too
    };

    TemporaryFile() = default;
    explicit TemporaryFile(std::wstring path, Removal removal = Removal::Delete)
        : path_(std::move(path)), removal_(removal) {}
    ~TemporaryFile() { Discard(); }
    TemporaryFile(TemporaryFile&& other) noexcept
        : path_(std::exchange(other.path_, std::wstring())), removal_(other.removal_) {}
    TemporaryFile& operator=(TemporaryFile&& other) noexcept {
        if (this != &other) {
            Discard();
            path_ = std::exchange(other.path_, std::wstring());
            removal_ = other.removal_;
        }
        return *this;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // True while the file is still to be removed.
    bool armed() const { return !path_.empty(); }
    // The file is no longer this owner's to remove (renamed into place, or kept on purpose).
    void Commit() { path_.clear(); }
    // Removes the file now, if the owner still has it.
    void Discard() {
        if (path_.empty()) {
            return;
        }
        const std::wstring longPath = ToLongPath(path_);
        if (removal_ == Removal::ClearAttributesAndDelete) {
            SetFileAttributesW(longPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        DeleteFileW(longPath.c_str());
        path_.clear();
    }

  private:
    std::wstring path_;
    Removal removal_ = Removal::Delete;
};

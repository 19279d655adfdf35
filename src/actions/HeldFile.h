#pragma once
// A source file held open while an action works on it. Opened with delete access and sharing only
// reading (and, where the action renames it, deleting), it cannot be written by anyone while it is
// held, and opening it fails with a sharing violation while another program still writes it. The
// action reads it, copies it and finally deletes it through this one handle, so it is always the
// same, complete file.

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/Owners.h"

struct HeldFile {
    UniqueHandle file;
    BY_HANDLE_FILE_INFORMATION info{};  // as it was when opened
    DWORD openError = 0;                // when not held: the Windows error of the open
    bool canWriteAttributes = false;    // the handle may change the file's attributes
    bool held() const { return file.valid(); }
    bool inUse() const { return openError == ERROR_SHARING_VIOLATION; }
    std::uint64_t size() const { return (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow; }
};

// Opens path (long path form) for reading and deleting, refusing writers. shareDelete lets this
// process rename the file by its path while it is held (the move); without it nobody can rename or
// delete it meanwhile (the zip). writeAttributes asks for the right to change the file's attributes
// as well (to clear read-only before deleting it); where that right is refused the file is held
// without it, and canWriteAttributes says which.
HeldFile HoldSourceFile(const std::wstring& path, bool shareDelete, bool writeAttributes = false);

// Sets or clears the held file's read-only attribute through its handle. False with the Windows
// error when the handle lacks the right or the system refuses.
bool SetHeldFileReadOnly(HeldFile& held, bool readOnly, DWORD& error);

// True when the file still has the size and last-write time it had when it was opened.
bool HeldFileUnchanged(const HeldFile& held);

// Reads up to size bytes at offset through the held handle; the count read, 0 at the end or on error.
size_t ReadHeldFile(const HeldFile& held, std::uint64_t offset, void* buffer, size_t size);

// Marks the held file for deletion; it goes when the handle closes (here, at once).
bool DeleteHeldFile(HeldFile& held, DWORD& error);

// True when path names the held file itself (another spelling, a hard link).
bool IsSameFileAsHeld(const HeldFile& held, const std::wstring& path);

// True when the file at path has the held file's size and last-write time (within the two seconds
// of FAT's clock) and the same bytes: an earlier run already copied it there.
bool HoldsIdenticalCopy(const HeldFile& held, const std::wstring& path);

// Copies the held file to a new file at temporaryPath (never over an existing file), with its
// times and its read-only, hidden and system attributes, and leaves copy open on it, sharing only
// deletion: this process can still rename it into place by its path, while nobody else can open
// it, so no cleanup removes the unfinished file. False with the Windows error otherwise; a partial
// copy is removed again.
bool CopyHeldFile(const HeldFile& held, const std::wstring& temporaryPath, UniqueHandle& copy, DWORD& error);

// Deletes the file that copy holds open (clearing its read-only attribute first) and closes it.
void DiscardCopy(UniqueHandle& copy);

// "<path>.<8 hex digits>.swtmp": a temporary sibling that no other run of this process names alike.
std::wstring MakeTemporarySibling(const std::wstring& path);

// Deletes the file at path through a handle that shares nothing, so only when no one else has it
// open, whatever sharing they granted (a plain deletion succeeds beside a handle that shares
// deletion). A read-only attribute is cleared first. Nothing happens when it cannot be opened so.
void DeleteUnlessOpenElsewhere(const std::wstring& path);

// Removes stale temporaries of earlier runs beside path: "<name>.<8 hex digits>.swtmp" and
// "<name>.swtmp", nothing else. One still open (a run in progress) stays.
void RemoveStaleTemporaries(const std::wstring& path);

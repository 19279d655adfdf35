/*
 * Keeps a source file open while an action works on it, so that checking, comparing, copying and
 * deleting go through one handle and not through a path that may come to mean another file.
 * HoldSourceFile opens the file and records its information, which the later functions use as
 * their reference for size, times, attributes and identity. A copy is written under a temporary
 * sibling name and handed back as an open handle, which the caller keeps or passes to DiscardCopy.
 * Temporaries left behind are recognised by the exact form of their names and removed unless
 * another handle still has them open.
 */
#include "actions/HeldFile.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "core/Owners.h"
#include "core/PathHelpers.h"

namespace {

constexpr size_t kCopyChunk = 1 << 20;
// FAT file systems store write times in steps of two seconds, so a true copy there can differ from
// its source by that much.
constexpr std::uint64_t kTimeSlackTicks = 2 * 10000000ull;  // two seconds in FILETIME units

std::uint64_t Ticks(const FILETIME& time) {
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The attributes a program may set (FILE_BASIC_INFO refuses the others).
constexpr DWORD kSettableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;

// Zero times leave the file's times alone; zero attributes would too, so none at all is NORMAL.
bool SetAttributesThroughHandle(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic)) != FALSE;
}

// The file disappears only when its last handle closes, so a caller has to close its own handle
// after the mark. The handle needs DELETE access.
bool MarkForDeletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) !=
           FALSE;
}

bool IsHexName(const std::wstring& text) {
    if (text.size() != 8) {
        return false;
    }
    for (wchar_t c : text) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Write sharing is never granted: the open fails while someone is writing to the file, and nobody
// can open it for writing while it is held. On failure the handle is invalid and openError tells
// why; on success info is filled.
HeldFile HoldSourceFile(const std::wstring& path, bool shareDelete, bool writeAttributes) {
    HeldFile held;
    const std::wstring longPath = ToLongPath(path);
    const DWORD share = FILE_SHARE_READ | (shareDelete ? FILE_SHARE_DELETE : 0);
    const DWORD access = GENERIC_READ | DELETE;
    if (writeAttributes) {
        held.file = UniqueHandle(CreateFileW(longPath.c_str(), access | FILE_WRITE_ATTRIBUTES, share, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        held.openError = held.file.valid() ? 0 : GetLastError();
        held.canWriteAttributes = held.file.valid();
        // Only a refused right is worth a second try with less access. Other errors, such as a
        // sharing violation, are returned at once.
        if (!held.file.valid() && held.openError != ERROR_ACCESS_DENIED) {
            return held;
        }
    }
    if (!held.file.valid()) {
        // Without the right to change attributes (a share that grants only reading and deleting).
        held.file = UniqueHandle(CreateFileW(longPath.c_str(), access, share, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!held.file.valid()) {
            held.openError = GetLastError();
            return held;
        }
        held.openError = 0;
    }
    // Without this information the later comparisons have no reference, so the file is given up.
    // The error is read before Close, which could replace it.
    if (!GetFileInformationByHandle(held.file.handle, &held.info)) {
        held.openError = GetLastError();
        held.file.Close();
        held.canWriteAttributes = false;
    }
    return held;
}

bool SetHeldFileReadOnly(HeldFile& held, bool readOnly, DWORD& error) {
    if (!held.held() || !held.canWriteAttributes) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    // Attributes that cannot be set are masked out first. When read-only was the only one,
    // clearing it leaves 0, which SetAttributesThroughHandle turns into NORMAL, because 0 would
    // leave the file read-only.
    DWORD attributes = held.info.dwFileAttributes & kSettableAttributes;
    attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!SetAttributesThroughHandle(held.file.handle, attributes)) {
        error = GetLastError();
        return false;
    }
    // The recorded attributes follow the change, so a later CopyHeldFile or a second call starts
    // from the current state.
    held.info.dwFileAttributes =
        (held.info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) | (readOnly ? FILE_ATTRIBUTE_READONLY : 0);
    return true;
}

// Only size and write time count, so a change made by SetHeldFileReadOnly does not make the file
// look changed. If the information cannot be read, the file is taken as changed.
bool HeldFileUnchanged(const HeldFile& held) {
    BY_HANDLE_FILE_INFORMATION now{};
    if (!GetFileInformationByHandle(held.file.handle, &now)) {
        return false;
    }
    return now.nFileSizeHigh == held.info.nFileSizeHigh && now.nFileSizeLow == held.info.nFileSizeLow &&
           Ticks(now.ftLastWriteTime) == Ticks(held.info.ftLastWriteTime);
}

// Returns 0 both at the end and on an error, so the callers here ask only below the known size and
// treat 0 as a failure. One call reads at most 64 MiB, and the caller has to advance by the count
// returned.
size_t ReadHeldFile(const HeldFile& held, std::uint64_t offset, void* buffer, size_t size) {
    OVERLAPPED at{};
    // The 64-bit offset is split into halves: 5 GiB is 0x140000000, which gives OffsetHigh 1 and
    // Offset 0x40000000.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD chunk = size > kCopyChunk * 64 ? static_cast<DWORD>(kCopyChunk * 64) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(held.file.handle, buffer, chunk, &got, &at)) {
        return 0;
    }
    return got;
}

// A read-only file refuses the mark, so that attribute must be cleared first. On failure the
// handle stays open and the file is still held.
bool DeleteHeldFile(HeldFile& held, DWORD& error) {
    if (!MarkForDeletion(held.file.handle)) {
        error = GetLastError();
        return false;
    }
    held.file.Close();
    return true;
}

bool IsSameFileAsHeld(const HeldFile& held, const std::wstring& path) {
    // Asking for no access avoids a sharing conflict with the held handle, and backup semantics
    // let a folder be opened too.
    UniqueHandle other(CreateFileW(ToLongPath(path).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!other.valid() || !GetFileInformationByHandle(other.handle, &info)) {
        return false;
    }
    return info.dwVolumeSerialNumber == held.info.dwVolumeSerialNumber &&
           info.nFileIndexHigh == held.info.nFileIndexHigh && info.nFileIndexLow == held.info.nFileIndexLow;
}

bool HoldsIdenticalCopy(const HeldFile& held, const std::wstring& path) {
    UniqueHandle other(CreateFileW(ToLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!other.valid() || !GetFileInformationByHandle(other.handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    if (info.dwVolumeSerialNumber == held.info.dwVolumeSerialNumber &&
        info.nFileIndexHigh == held.info.nFileIndexHigh && info.nFileIndexLow == held.info.nFileIndexLow) {
        return false;  // the file itself (a hard link) is no copy of it
    }
    // Size and time are compared first, so contents are read only for a likely copy.
    if (info.nFileSizeHigh != held.info.nFileSizeHigh || info.nFileSizeLow != held.info.nFileSizeLow) {
        return false;
    }
    std::uint64_t a = Ticks(info.ftLastWriteTime);
    std::uint64_t b = Ticks(held.info.ftLastWriteTime);
    // The smaller value is subtracted from the larger because unsigned ticks would wrap. A gap of
    // 1.5 seconds is 15000000 ticks and passes; 2.5 seconds is 25000000 and does not.
    if ((a > b ? a - b : b - a) > kTimeSlackTicks) {
        return false;
    }
    std::vector<char> mine(kCopyChunk);
    std::vector<char> theirs(kCopyChunk);
    std::uint64_t offset = 0;
    const std::uint64_t total = held.size();
    // The other file is read in sequence by exactly the count got from the held one, which keeps
    // both in step. Two empty files skip the loop and count as identical.
    while (offset < total) {
        size_t got = ReadHeldFile(held, offset, mine.data(), mine.size());
        DWORD other_got = 0;
        if (got == 0 ||
            !ReadFile(other.handle, theirs.data(), static_cast<DWORD>(got), &other_got, nullptr) ||
            other_got != got || std::memcmp(mine.data(), theirs.data(), got) != 0) {
            return false;
        }
        offset += got;
    }
    return true;
}

bool CopyHeldFile(const HeldFile& held, const std::wstring& temporaryPath, UniqueHandle& copy, DWORD& error) {
    // CREATE_NEW fails on an existing name, so no file is overwritten. DELETE access is what lets
    // DiscardCopy remove the copy through this same handle.
    UniqueHandle out(CreateFileW(ToLongPath(temporaryPath).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        error = GetLastError();
        return false;
    }
    auto fail = [&](DWORD code) {
        error = code;
        DiscardCopy(out);
        return false;
    };
    std::vector<char> buffer(kCopyChunk);
    std::uint64_t offset = 0;
    const std::uint64_t total = held.size();
    while (offset < total) {
        size_t got = ReadHeldFile(held, offset, buffer.data(), buffer.size());
        if (got == 0) {
            return fail(GetLastError() ? GetLastError() : ERROR_HANDLE_EOF);
        }
        DWORD written = 0;
        if (!WriteFile(out.handle, buffer.data(), static_cast<DWORD>(got), &written, nullptr) ||
            written != got) {
            return fail(GetLastError());
        }
        offset += got;
    }
    // The times are set after the last write, which would otherwise change them again. The flush
    // comes before success is reported, since a caller may then delete the source.
    if (!SetFileTime(out.handle, &held.info.ftCreationTime, &held.info.ftLastAccessTime,
                     &held.info.ftLastWriteTime) ||
        !FlushFileBuffers(out.handle)) {
        return fail(GetLastError());
    }
    DWORD kept = held.info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (kept != 0) {
        SetAttributesThroughHandle(out.handle, kept);
    }
    copy = std::move(out);
    return true;
}

void DiscardCopy(UniqueHandle& copy) {
    if (!copy.valid()) {
        return;
    }
    // A read-only file refuses its deletion, also through a handle that may delete it.
    SetAttributesThroughHandle(copy.handle, FILE_ATTRIBUTE_NORMAL);
    MarkForDeletion(copy.handle);
    copy.Close();
}

// Only finds a name and creates nothing; should another program take it in between, CREATE_NEW in
// CopyHeldFile fails. The suffix has 15 characters: a dot, eight lowercase hex digits and
// ".swtmp".
std::wstring MakeTemporarySibling(const std::wstring& path) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    DWORD mixed = GetCurrentProcessId() ^ GetCurrentThreadId() ^ GetTickCount() ^ counter.LowPart;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[32] = {};
        swprintf(suffix, 32, L".%08lx.swtmp", static_cast<unsigned long>(mixed + attempt * 7919u));
        std::wstring candidate = path + suffix;
        if (!PathExists(candidate)) {
            return candidate;
        }
    }
    return path + L".swtmp";
}

void DeleteUnlessOpenElsewhere(const std::wstring& path) {
    // Share mode 0 makes the open fail while another handle is using the file, so a copy still
    // being written survives. A link is opened itself, not its target.
    UniqueHandle file(CreateFileW(ToLongPath(path).c_str(), DELETE | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.valid()) {
        SetAttributesThroughHandle(file.handle, FILE_ATTRIBUTE_NORMAL);
        MarkForDeletion(file.handle);
    }
}

void RemoveStaleTemporaries(const std::wstring& path) {
    PathParts parts = SplitPath(path);
    if (parts.name.empty()) {
        return;
    }
    WIN32_FIND_DATAW data{};
    // The pattern is wider than the names wanted: for "a.txt" it also finds "a.txt.bak.swtmp", so
    // each hit is tested below.
    UniqueFindHandle find(FindFirstFileExW(ToLongPath(path + L"*.swtmp").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, 0));
    if (!find.valid()) {
        return;
    }
    do {
        std::wstring name = data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            continue;
        }
        // Exactly the forms MakeTemporarySibling makes, compared without folding case.
        const std::wstring& base = parts.name;
        bool ours = name == base + L".swtmp";
        // For "a.txt" the length must be 5 + 15 = 20, as in "a.txt.0012ab9f.swtmp", with the hex
        // digits starting at index 6.
        if (!ours && name.size() == base.size() + 15 && name.compare(0, base.size(), base) == 0 &&
            name[base.size()] == L'.' && name.compare(name.size() - 6, 6, L".swtmp") == 0) {
            ours = IsHexName(name.substr(base.size() + 1, 8));
        }
        if (ours) {
            DeleteUnlessOpenElsewhere(JoinPath(parts.folder, name));
        }
    } while (FindNextFileW(find.handle, &data));
}

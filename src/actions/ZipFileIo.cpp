/*
 * Connects miniz's archive callbacks to Windows file handles. An ArchiveFile is opened or created
 * first, then attached to a zip, whose reads and writes arrive here with an explicit offset, so
 * none depends on the handle's file pointer. The size kept in ArchiveFile follows writes and
 * truncation, because the comment functions locate the end record from it. A comment goes in after
 * the archive is finished and before the file is closed.
 */
#include "actions/ZipFileIo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/PathHelpers.h"

namespace {

constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr size_t kEndRecordSize = 22;
// The record's length field has 16 bits, which bounds the comment.
constexpr size_t kMaxCommentSize = 0xFFFF;

size_t ReadAt(void* opaque, mz_uint64 offset, void* buffer, size_t size) {
    auto* archive = static_cast<ArchiveFile*>(opaque);
    // The 64-bit offset is split into halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(archive->file.handle, buffer, chunk, &got, &at)) {
        return 0;
    }
    return got;
}

size_t WriteAt(void* opaque, mz_uint64 offset, const void* buffer, size_t size) {
    auto* archive = static_cast<ArchiveFile*>(opaque);
    size_t done = 0;
    while (done < size) {
        OVERLAPPED at{};
        mz_uint64 position = offset + done;
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        size_t rest = size - done;
        DWORD chunk = rest > (1u << 30) ? (1u << 30) : static_cast<DWORD>(rest);
        DWORD written = 0;
        // A write that succeeds with zero bytes also stops the loop, which would otherwise never
        // end.
        if (!WriteFile(archive->file.handle, static_cast<const char*>(buffer) + done, chunk, &written, &at) ||
            written == 0) {
            archive->error = GetLastError();
            break;
        }
        done += written;
    }
    // Overwriting bytes inside the file leaves the size alone; only a write past the end raises
    // it, also when it was partial.
    if (offset + done > archive->size) {
        archive->size = offset + done;
    }
    return done;
}

bool OpenWith(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, ArchiveFile& archive) {
    archive.file = UniqueHandle(CreateFileW(ToLongPath(path).c_str(), access, share, nullptr, disposition,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!archive.file.valid()) {
        archive.error = GetLastError();
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(archive.file.handle, &size)) {
        // The error is taken before Close, which could replace the thread's last error.
        archive.error = GetLastError();
        archive.file.Close();
        return false;
    }
    archive.size = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

std::uint32_t Read16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

std::uint32_t Read32(const unsigned char* p) {
    // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
    // bit. Bytes 50 4B 05 06 give 0x06054b50.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

}  // namespace

bool OpenArchiveFile(const std::wstring& path, bool forWriting, ArchiveFile& archive) {
    return forWriting ? OpenWith(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, archive)
                      : OpenWith(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, archive);
}

bool CreateArchiveFile(const std::wstring& path, ArchiveFile& archive) {
    return OpenWith(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, archive);
}

void AttachArchiveFile(mz_zip_archive& zip, ArchiveFile& archive) {
    zip.m_pRead = ReadAt;
    zip.m_pWrite = WriteAt;
    zip.m_pIO_opaque = &archive;
}

bool TruncateArchiveFile(ArchiveFile& archive, std::uint64_t size) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts at the file pointer, so the pointer has to be moved first.
    if (!SetFilePointerEx(archive.file.handle, position, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(archive.file.handle)) {
        archive.error = GetLastError();
        return false;
    }
    archive.size = size;
    return true;
}

bool CloseArchiveFile(ArchiveFile& archive) {
    if (!archive.file.valid()) {
        return true;
    }
    bool ok = FlushFileBuffers(archive.file.handle) != 0;
    if (!ok) {
        archive.error = GetLastError();
    }
    // The handle is closed even after a failed flush, but the flush error, being the earlier one,
    // is kept.
    if (!archive.file.Close() && ok) {
        archive.error = GetLastError();
        ok = false;
    }
    return ok;
}

std::string ReadArchiveComment(ArchiveFile& archive) {
    // This also keeps the subtraction that sets the search start below from wrapping around.
    if (archive.size < kEndRecordSize) {
        return std::string();
    }
    // At most 22 + 65535 = 65557 bytes are read, the furthest back an end record can begin.
    size_t tail =
        static_cast<size_t>(std::min<std::uint64_t>(archive.size, kEndRecordSize + kMaxCommentSize));
    std::vector<unsigned char> bytes(tail);
    std::uint64_t start = archive.size - tail;
    size_t got = 0;
    while (got < tail) {
        size_t n = ReadAt(&archive, start + got, bytes.data() + got, tail - got);
        if (n == 0) {
            return std::string();
        }
        got += n;
    }
    // The last end record whose comment runs exactly to the end of the file.
    for (size_t i = tail - kEndRecordSize + 1; i-- > 0;) {
        if (Read32(&bytes[i]) != kEndRecordSignature) {
            continue;
        }
        size_t length = Read16(&bytes[i + 20]);
        // The signature may also occur by chance inside a comment, so the length must fit too.
        // With a 100-byte tail and a 5-byte comment, the record is at 73: 73 + 22 + 5 = 100.
        if (i + kEndRecordSize + length == tail) {
            return std::string(reinterpret_cast<const char*>(&bytes[i + kEndRecordSize]), length);
        }
    }
    return std::string();
}

bool WriteArchiveComment(ArchiveFile& archive, const std::string& comment) {
    if (comment.empty()) {
        return true;
    }
    if (archive.size < kEndRecordSize || comment.size() > kMaxCommentSize) {
        return false;
    }
    unsigned char record[kEndRecordSize];
    std::uint64_t at = archive.size - kEndRecordSize;
    if (ReadAt(&archive, at, record, kEndRecordSize) != kEndRecordSize ||
        Read32(record) != kEndRecordSignature || Read16(record + 20) != 0) {
        return false;
    }
    // Low byte first: a 300-byte comment is stored as 2C 01.
    unsigned char length[2] = {static_cast<unsigned char>(comment.size() & 0xFF),
                               static_cast<unsigned char>(comment.size() >> 8)};
    std::uint64_t end = archive.size;
    return WriteAt(&archive, at + 20, length, 2) == 2 &&
           WriteAt(&archive, end, comment.data(), comment.size()) == comment.size();
}

MZ_TIME_T ZipTimeOf(const FILETIME& lastWrite) {
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;
    std::uint64_t ticks = (std::uint64_t(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
    // FILETIME counts 100-nanosecond ticks, so 25,000,000 ticks after the epoch give 2 seconds.
    // Earlier times become 0 because the unsigned subtraction would wrap.
    return ticks <= kUnixEpoch ? 0 : static_cast<MZ_TIME_T>((ticks - kUnixEpoch) / 10000000ull);
}

size_t ReadHeldSource(void* opaque, mz_uint64 offset, void* buffer, size_t size) {
    return ReadHeldFile(*static_cast<const HeldFile*>(opaque), offset, buffer, size);
}

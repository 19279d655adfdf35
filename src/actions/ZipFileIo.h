#pragma once
// miniz reads and writes archives through callbacks on Windows file handles opened here, so every
// archive and temporary file is opened through the long path form (any length, names ending in a
// dot or a blank) with the sharing this program chooses, and closing it is a step of its own.

#include <windows.h>

#include <cstdint>
#include <string>

#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES
#include "miniz.h"

#include "actions/HeldFile.h"

// One open archive file: the handle and the size it had when opened.
struct ArchiveFile {
    UniqueHandle file;
    std::uint64_t size = 0;
    DWORD error = 0;  // the Windows error of a failed open, flush or close
};

// Opens an existing file for reading (sharing reading only) or, with forWriting, for reading and
// writing without sharing.
bool OpenArchiveFile(const std::wstring& path, bool forWriting, ArchiveFile& archive);

// Creates a new file (never over an existing one) for reading and writing without sharing.
bool CreateArchiveFile(const std::wstring& path, ArchiveFile& archive);

// Points zip's read and write callbacks at the file; call before mz_zip_reader_init or
// mz_zip_writer_init_v2. The file must outlive every use of zip.
void AttachArchiveFile(mz_zip_archive& zip, ArchiveFile& archive);

// Cuts the file to size: an archive extended in place may end before the old copy did.
bool TruncateArchiveFile(ArchiveFile& archive, std::uint64_t size);

// Flushes and closes the file; false with error set when either fails.
bool CloseArchiveFile(ArchiveFile& archive);

// The archive comment of the zip file (the bytes after its end-of-central-directory record); empty
// when there is none or the record is not found.
std::string ReadArchiveComment(ArchiveFile& archive);

// Writes the comment into a finished archive whose end record carries an empty comment (as the
// writer leaves it): its length field is set and the bytes are appended. False when the end record
// is not where it must be or writing fails.
bool WriteArchiveComment(ArchiveFile& archive, const std::string& comment);

// The file's last-write time as zip's time_t (whole seconds since 1970).
MZ_TIME_T ZipTimeOf(const FILETIME& lastWrite);

// Reads the held source for mz_zip_writer_add_read_buf_callback (opaque: const HeldFile*).
size_t ReadHeldSource(void* opaque, mz_uint64 offset, void* buffer, size_t size);

#include "actions/UndoAction.h"

// How an undo runs: the record as the history holds it now decides. Every step that puts a file in
// place first notes the path as the program's own change (so the watch event it causes is not taken
// for a new arrival), never replaces an existing file (MoveFileExW without REPLACE_EXISTING, new
// files with CREATE_NEW), and the record's new state is written once the file is in place, which
// is also what exempts it from the rules. Only a zip undo writes a state before that: "undoing",
// just before the extracted copy is renamed into place, so that after a kill between the rename and
// the archive's replacement the file is exempt and a repeated undo finds it and only finishes the
// archive.

#include <windows.h>
#include <objbase.h>

#include <mutex>

#include "actions/ActionHistory.h"
#include "actions/ConflictName.h"
#include "actions/DestinationFolder.h"
#include "actions/HeldFile.h"
#include "actions/MoveAction.h"
#include "actions/OwnChanges.h"
#include "actions/RecycleBinRestore.h"
#include "actions/ZipAction.h"
#include "actions/ZipFileIo.h"
#include "base/SessionLog.h"
#include "core/PathHelpers.h"
#include "core/RuleModel.h"

namespace {

constexpr int kMaxNumberedAttempts = 9999;
// FAT keeps last-write times to two seconds; a file moved through such a drive is still the same.
constexpr std::uint64_t kTimeSlackTicks = 2 * 10000000ull;

std::mutex gHookLock;
std::function<bool(UndoStep)> gStepHook;

bool ContinueAfter(UndoStep step) {
    std::function<bool(UndoStep)> hook;
    {
        std::lock_guard<std::mutex> guard(gHookLock);
        hook = gStepHook;
    }
    return !hook || hook(step);
}

UndoResult Failed(std::wstring message) {
    UndoResult result;
    result.message = std::move(message);
    return result;
}

bool IsTheFileThatArrived(const FileIdentity& now, std::uint64_t size, std::uint64_t writeTime) {
    if (!now.exists || now.size != size)
        return false;
    const std::uint64_t difference =
        now.writeTime > writeTime ? now.writeTime - writeTime : writeTime - now.writeTime;
    return difference <= kTimeSlackTicks;
}

// The folder the file goes back into, made again when it is gone.
bool EnsureParentFolder(const std::wstring& path, std::wstring& error) {
    const std::wstring folder = SplitPath(path).folder;
    return folder.empty() || EnsureDestinationFolder(folder, true, error);
}

// The file is in place: its record says so (which exempts it) and the log has one line.
UndoResult Done(const HistoryRecord& record, const std::wstring& restored, const std::wstring& from) {
    const FileIdentity identity = ReadFileIdentity(restored);
    ChangeUndoState(record.id, UndoState::Undone, restored, identity);
    WriteLog(L"Action undone: path='" + restored + L"' from='" + from + L"'", LogLevel::Standard);
    UndoResult result;
    result.ok = true;
    result.restoredPath = restored;
    result.numbered = MakeFolderKey(restored) != MakeFolderKey(record.source);
    if (result.numbered)
        result.message = L"The old place was taken; the file is back as: " + restored;
    return result;
}

bool MoveWithoutReplacing(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(ToLongPath(from).c_str(), ToLongPath(to).c_str(),
                       MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != FALSE;
}

UndoResult UndoMove(const HistoryRecord& record) {
    const std::wstring& destination = record.destination;
    if (destination.empty())
        return Failed(L"Where the file went was not recorded, so it cannot be put back: " + record.source);
    const FileIdentity now = ReadFileIdentity(destination);
    if (!now.exists)
        return Failed(L"The file is no longer where it was moved to: " + destination);
    if (!IsTheFileThatArrived(now, record.size, record.writeTime))
        return Failed(L"The file at the destination has changed since it arrived, so it was left there: " +
                      destination);
    std::wstring error;
    if (!EnsureParentFolder(record.source, error))
        return Failed(error);

    // A rename that changed only letter case goes back through a temporary name: the old name is
    // the file itself, and a direct rename would do nothing on some systems.
    if (MakeFolderKey(destination) == MakeFolderKey(record.source)) {
        const std::wstring temporary = MakeTemporarySibling(record.source);
        NoteOwnChange(temporary);
        NoteOwnChange(record.source);
        if (!MoveWithoutReplacing(destination, temporary))
            return Failed(L"Failed to move the file back: " + destination);
        if (!MoveWithoutReplacing(temporary, record.source)) {
            MoveWithoutReplacing(temporary, destination);
            return Failed(L"Failed to move the file back: " + destination);
        }
        return Done(record, record.source, destination);
    }

    const std::wstring target = FreeRestorePath(record.source);
    if (target.empty())
        return Failed(L"No free name is left for the file at its old place: " + record.source);
    NoteOwnChange(target);
    if (!MoveWithoutReplacing(destination, target))
        return Failed(L"Failed to move the file back: " + destination);
    return Done(record, target, destination);
}

// The CRC-32 of a file's bytes (what a zip entry records).
bool FileCrc32(const std::wstring& path, std::uint32_t& crc) {
    UniqueHandle file(CreateFileW(ToLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        return false;
    mz_ulong value = MZ_CRC32_INIT;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.handle, buffer.data(), DWORD(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            break;
        value = mz_crc32(value, buffer.data(), got);
    }
    crc = static_cast<std::uint32_t>(value);
    return true;
}

size_t WriteExtracted(void* opaque, mz_uint64 offset, const void* data, size_t size) {
    HANDLE file = static_cast<HANDLE>(opaque);
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN) ||
        !WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr))
        return 0;
    return written;
}

// The entry the record names: its exact name with the record's size; the last of several, as an
// archive reader would show it.
int FindRecordedEntry(mz_zip_archive& reader, const std::string& name, std::uint64_t size,
                      mz_zip_archive_file_stat& found) {
    int index = -1;
    const mz_uint count = mz_zip_reader_get_num_files(&reader);
    for (mz_uint i = 0; i < count; ++i) {
        mz_zip_archive_file_stat stat{};
        if (mz_zip_reader_file_stat(&reader, i, &stat) && !stat.m_is_directory &&
            stat.m_uncomp_size == size && name == stat.m_filename) {
            index = static_cast<int>(i);
            found = stat;
        }
    }
    return index;
}

// Extracts the entry to a new temporary file beside target with the recorded time. True with the
// temporary's path; on failure nothing of it is left.
bool ExtractEntry(mz_zip_archive& reader, int index, const std::wstring& target, std::uint64_t writeTime,
                  std::wstring& temporary, std::wstring& error) {
    temporary = MakeTemporarySibling(target);
    NoteOwnChange(temporary);
    UniqueHandle file(CreateFileW(ToLongPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error = L"Failed to create a temporary file beside: " + target;
        return false;
    }
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(writeTime);
    time.dwHighDateTime = static_cast<DWORD>(writeTime >> 32);
    const bool extracted = mz_zip_reader_extract_to_callback(&reader, static_cast<mz_uint>(index),
                                                             WriteExtracted, file.handle, 0) &&
                           SetFileTime(file.handle, nullptr, nullptr, &time) && FlushFileBuffers(file.handle);
    file.Close();
    if (!extracted) {
        DeleteFileW(ToLongPath(temporary).c_str());
        error = L"Failed to extract the file from the archive: " + target;
        return false;
    }
    return true;
}

UndoResult UndoZip(const HistoryRecord& record) {
    const std::wstring& archivePath = record.destination;
    const std::wstring from = JoinPath(archivePath, record.entryName);
    std::string entryUtf8;
    if (archivePath.empty() || !ToUtf8(record.entryName, entryUtf8))
        return Failed(L"Which archive entry the file became was not recorded: " + record.source);

    std::wstring target;
    std::uint32_t crc = 0;
    bool alreadyInPlace = false;
    {
        // No zip action changes the archive while its entry is read.
        std::lock_guard<std::mutex> serialised(ZipArchiveLock());
        ArchiveFile archive;
        mz_zip_archive reader{};
        if (!OpenArchiveFile(archivePath, false, archive))
            return Failed(L"The archive cannot be opened: " + archivePath);
        AttachArchiveFile(reader, archive);
        if (!mz_zip_reader_init(&reader, archive.size, 0))
            return Failed(L"The archive cannot be read: " + archivePath);
        mz_zip_archive_file_stat stat{};
        const int index = FindRecordedEntry(reader, entryUtf8, record.size, stat);
        const bool resuming =
            record.undoState == UndoState::Undoing && !record.restoredPath.empty() &&
            IsTheFileThatArrived(ReadFileIdentity(record.restoredPath), record.size, record.writeTime);
        if (index < 0) {
            mz_zip_reader_end(&reader);
            // A kill after the archive was replaced and before the state was written.
            if (resuming)
                return Done(record, record.restoredPath, from);
            return Failed(L"The entry is no longer in the archive: " + from);
        }
        crc = stat.m_crc32;
        std::uint32_t placedCrc = 0;
        if (resuming && FileCrc32(record.restoredPath, placedCrc) && placedCrc == crc) {
            // A kill between putting the file back and replacing the archive: only the archive is left.
            target = record.restoredPath;
            alreadyInPlace = true;
        } else {
            target = FreeRestorePath(record.source);
            std::wstring error;
            if (target.empty()) {
                mz_zip_reader_end(&reader);
                return Failed(L"No free name is left for the file at its old place: " + record.source);
            }
            std::wstring temporary;
            // What a killed undo left beside the old place is this program's own; it goes first.
            RemoveStaleTemporaries(target);
            if (!EnsureParentFolder(target, error) ||
                !ExtractEntry(reader, index, target, record.writeTime, temporary, error)) {
                mz_zip_reader_end(&reader);
                return Failed(error);
            }
            mz_zip_reader_end(&reader);
            archive.file.Close();
            if (!ContinueAfter(UndoStep::Extracted))
                return Failed(L"Stopped.");
            // From here a kill leaves the file exempt at its old place and the entry in the archive.
            ChangeUndoState(record.id, UndoState::Undoing, target, ReadFileIdentity(temporary));
            NoteOwnChange(target);
            if (!MoveFileExW(ToLongPath(temporary).c_str(), ToLongPath(target).c_str(),
                             MOVEFILE_WRITE_THROUGH)) {
                DeleteFileW(ToLongPath(temporary).c_str());
                ChangeUndoState(record.id, UndoState::None, std::wstring(), FileIdentity{});
                return Failed(L"Failed to put the file back: " + target);
            }
        }
        if (alreadyInPlace)
            mz_zip_reader_end(&reader);
    }
    if (!ContinueAfter(UndoStep::Restored))
        return Failed(L"Stopped.");
    ActionResult removed = RemoveZipEntry(archivePath, record.entryName, record.size, crc);
    if (!removed.ok) {
        UndoResult result =
            Failed(L"The file is back at " + target + L", but it could not be taken out of the archive (" +
                   removed.message + L"); undo it again to finish.");
        result.restoredPath = target;
        return result;
    }
    return Done(record, target, from);
}

UndoResult UndoRecycle(const HistoryRecord& record) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    NoteOwnChange(record.source);
    std::wstring error;
    std::wstring folderError;
    bool restored = EnsureParentFolder(record.source, folderError) &&
                    RestoreFromRecycleBin(record.source, record.size, error);
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!restored)
        return Failed(folderError.empty() ? error : folderError);
    return Done(record, record.source, L"Recycle Bin");
}

}  // namespace

std::wstring FreeRestorePath(const std::wstring& originalPath) {
    if (!PathExists(originalPath))
        return originalPath;
    const PathParts parts = SplitPath(originalPath);
    for (int n = 1; n <= kMaxNumberedAttempts; ++n) {
        std::wstring candidate = JoinPath(parts.folder, MakeNumberedName(parts.name, n));
        if (!PathExists(candidate))
            return candidate;
    }
    return std::wstring();
}

UndoResult UndoHistoryRecord(std::uint64_t id) {
    HistoryRecord record;
    if (!FindHistoryRecord(id, record))
        return Failed(L"This history entry no longer exists.");
    if (record.outcome == HistoryOutcome::DeletedPermanently)
        return Failed(L"A permanent delete cannot be undone: " + record.source);
    if (!IsUndoable(record))
        return Failed(L"This action has already been undone: " + record.source);
    UndoResult result;
    switch (record.outcome) {
        case HistoryOutcome::Moved:
            result = UndoMove(record);
            break;
        case HistoryOutcome::Zipped:
            result = UndoZip(record);
            break;
        case HistoryOutcome::Recycled:
            result = UndoRecycle(record);
            break;
        case HistoryOutcome::DeletedPermanently:
            break;
    }
    if (!result.ok)
        WriteLog(L"Undo failed: path='" + record.source + L"' error='" + result.message + L"'",
                 LogLevel::Standard);
    return result;
}

void SetUndoStepHookForTesting(std::function<bool(UndoStep)> hook) {
    std::lock_guard<std::mutex> guard(gHookLock);
    gStepHook = std::move(hook);
}

#include "actions/ZipAction.h"

// How a move into a zip archive works.
//
// The destination is expanded and resolved like a move destination, then read as an archive path
// (ResolveZipTarget). The archive at its real name only ever changes by one atomic rename of a
// finished file, so neither a failure nor a crash half-way can leave it damaged:
//
//   new archive:      the writer creates a sibling temporary file, adds the source, finalises and
//                     closes it; the temporary file is then renamed to the archive name (never over
//                     a file that appeared meanwhile).
//   existing archive: it is first opened for reading to choose the entry name by the conflict
//                     policy. The archive is then copied to a sibling temporary file, the copy is
//                     turned into a writer that appends in place, the source is added, and the
//                     finished copy replaces the archive. With the overwrite policy the copy is
//                     instead rebuilt entry by entry without the entries of that name, so that the
//                     archive holds exactly one entry of the name afterwards.
//
// On any failure the temporary file is deleted and the archive is byte for byte what it was. The
// source is deleted only once the archive holding it is in place. Zip actions of this process run
// one at a time, so that two never extend copies of the same archive at once. miniz takes UTF-8 paths and
// opens them with the wide file functions, so any file name works.

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

// Only the zip API is used; the zlib-style names would add unused static functions.
#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES
#include "miniz.h"

#include "actions/MoveAction.h"
#include "actions/OwnChanges.h"
#include "actions/PathHelpers.h"
#include "app/SessionLog.h"
#include "engine/ActionQueue.h"

namespace {

constexpr mz_uint kCompressionLevel = 9;  // best compression
constexpr int kMaxNumberedAttempts = 9999;
constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplaceRetryDelayMs = 50;

// Zip actions may run on the processor thread and a scan thread at once. Each extends a copy of the
// archive, so two at the same time on one archive would each replace it with a copy lacking the
// other's entry, whose source is already deleted. They are therefore serialised; an archive write
// takes milliseconds, so nothing waits long.
std::mutex gArchiveWriteLock;

// The same A-Z folding miniz applies when it looks an entry up without the case-sensitive flag.
bool EntryNamesEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool EntryExists(mz_zip_archive& reader, const std::string& name) {
    return mz_zip_reader_locate_file(&reader, name.c_str(), nullptr, 0) >= 0;
}

// A sibling of the archive, so that the final rename stays on one volume and is atomic.
std::wstring MakeTemporarySibling(const std::wstring& archivePath) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    DWORD mixed = GetCurrentProcessId() ^ GetCurrentThreadId() ^ GetTickCount() ^ counter.LowPart;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[32] = {};
        swprintf(suffix, 32, L".%08lx.swtmp", static_cast<unsigned long>(mixed + attempt * 7919u));
        std::wstring candidate = archivePath + suffix;
        if (!PathExists(candidate)) {
            return candidate;
        }
    }
    return archivePath + L".swtmp";
}

void DeleteIfPresent(const std::wstring& path) {
    std::wstring longPath = ToLongPath(path);
    SetFileAttributesW(longPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(longPath.c_str());
}

// Moves the finished temporary archive to its real name. Another reader may hold the old archive
// open for a moment (a virus scanner, an indexer), so a refused replacement is tried again briefly.
bool PutArchiveInPlace(const std::wstring& temporary, const std::wstring& archive, bool replace,
                       DWORD& error) {
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (MoveFileExW(ToLongPath(temporary).c_str(), ToLongPath(archive).c_str(), flags)) {
            return true;
        }
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            return false;
        }
        Sleep(kReplaceRetryDelayMs);
    }
    return false;
}

// True when both paths name one existing file, however they are spelled.
bool IsSameExistingFile(const std::wstring& a, const std::wstring& b) {
    auto open = [](const std::wstring& path) {
        return CreateFileW(ToLongPath(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    };
    HANDLE first = open(a);
    if (first == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool same = false;
    HANDLE second = open(b);
    if (second != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION infoA{};
        BY_HANDLE_FILE_INFORMATION infoB{};
        if (GetFileInformationByHandle(first, &infoA) && GetFileInformationByHandle(second, &infoB)) {
            same = infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
                   infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
        }
        CloseHandle(second);
    }
    CloseHandle(first);
    return same;
}

// One run of the action: what the diagnostic line names.
struct ZipRun {
    ZipFailureContext context;
    std::string archiveUtf8;
    std::string sourceUtf8;
    std::string entryUtf8;
    std::wstring temporaryPath;
    std::string temporaryUtf8;
};

ActionResult FailAt(const ZipRun& run, const wchar_t* stage, const std::wstring& message,
                    DWORD lastError = 0) {
    LogZipFailure(run.context, stage, lastError);
    return FailedResult(message);
}

// Copies every entry of reader except those named like entryName into writer, without
// recompressing them.
bool CopyEntriesExcept(mz_zip_archive& reader, mz_zip_archive& writer, const std::string& entryName) {
    mz_uint count = mz_zip_reader_get_num_files(&reader);
    std::vector<char> name;
    for (mz_uint i = 0; i < count; ++i) {
        mz_uint size = mz_zip_reader_get_filename(&reader, i, nullptr, 0);
        name.assign(size + 1, '\0');
        mz_zip_reader_get_filename(&reader, i, name.data(), static_cast<mz_uint>(name.size()));
        if (EntryNamesEqual(std::string(name.data()), entryName)) {
            continue;
        }
        if (!mz_zip_writer_add_from_zip_reader(&writer, &reader, i)) {
            return false;
        }
    }
    return true;
}

// Opens the writer on the temporary file for an existing archive. True when writer is ready for the
// new entry; otherwise everything opened here is closed again, the temporary file is removed and
// failure holds the result to return.
bool PrepareWriterForExisting(const ZipRun& run, mz_zip_archive& writer, bool rebuildWithoutEntry,
                              ActionResult& failure) {
    const wchar_t* stage = L"writer_init_from_reader";
    const std::wstring message = L"Failed to prepare zip writer for existing archive.";

    if (rebuildWithoutEntry) {
        mz_zip_archive reader{};
        if (!mz_zip_reader_init_file(&reader, run.archiveUtf8.c_str(), 0)) {
            failure = FailAt(run, L"reader_init_existing", L"Failed to open existing zip archive.");
            return false;
        }
        if (!mz_zip_writer_init_file(&writer, run.temporaryUtf8.c_str(), 0)) {
            mz_zip_reader_end(&reader);
            DeleteIfPresent(run.temporaryPath);
            failure = FailAt(run, stage, message);
            return false;
        }
        bool copied = CopyEntriesExcept(reader, writer, run.entryUtf8);
        mz_zip_reader_end(&reader);
        if (!copied) {
            mz_zip_writer_end(&writer);
            DeleteIfPresent(run.temporaryPath);
            failure = FailAt(run, stage, message);
            return false;
        }
        return true;
    }

    if (!CopyFileW(ToLongPath(run.context.archivePath).c_str(), ToLongPath(run.temporaryPath).c_str(),
                   TRUE)) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS) {  // never remove a file this run did not make
            DeleteIfPresent(run.temporaryPath);
        }
        failure = FailAt(run, stage, message, error);
        return false;
    }
    if (!mz_zip_reader_init_file(&writer, run.temporaryUtf8.c_str(), 0)) {
        DeleteIfPresent(run.temporaryPath);
        failure = FailAt(run, L"reader_init_existing", L"Failed to open existing zip archive.");
        return false;
    }
    if (!mz_zip_writer_init_from_reader(&writer, run.temporaryUtf8.c_str())) {
        mz_zip_reader_end(&writer);
        DeleteIfPresent(run.temporaryPath);
        failure = FailAt(run, stage, message);
        return false;
    }
    return true;
}

}  // namespace

bool ToUtf8(const std::wstring& text, std::string& utf8) {
    utf8.clear();
    if (text.empty()) {
        return false;
    }
    // Invalid UTF-16 (a lone surrogate) fails instead of turning into U+FFFD: a replaced character
    // would name another file.
    int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return false;
    }
    utf8.resize(static_cast<size_t>(size));
    int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    if (written != size) {
        utf8.clear();
        return false;
    }
    return true;
}

std::wstring FormatZipFailureLine(const ZipFailureContext& context, const std::wstring& stage,
                                  unsigned long lastError) {
    std::wstring line = L"Zip action failed: stage='" + stage + L"' src='" + context.sourcePath +
                        L"' archive='" + context.archivePath + L"' entry='" + context.entryName +
                        L"' createdNewArchive=" + (context.createdNewArchive ? L"true" : L"false");
    if (lastError != 0) {
        line += L" lastError=" + std::to_wstring(lastError);
    }
    return line;
}

void LogZipFailure(const ZipFailureContext& context, const std::wstring& stage, unsigned long lastError) {
    WriteLog(FormatZipFailureLine(context, stage, lastError), LogLevel::Detailed);
}

bool ResolveZipTarget(const std::wstring& resolvedDestination, const std::wstring& fileName,
                      bool createDestination, std::wstring& archivePath, std::wstring& error) {
    const std::wstring& destination = resolvedDestination;
    if (destination.empty()) {
        error = L"Zip path is empty.";
        return false;
    }
    bool endsWithSlash = EndsWithSeparator(destination);
    DWORD attributes = GetFileAttributesW(ToLongPath(WithoutTrailingSeparators(destination)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_ACCESS_DENIED) {
            error = L"Access denied to destination path: " + destination;
            return false;
        }
        if (endsWithSlash) {
            if (!EnsureDestinationFolder(destination, createDestination, error)) {
                return false;
            }
            archivePath = JoinPath(destination, fileName + L".zip");
            return true;
        }
        std::wstring folder = SplitPath(destination).folder;
        if (!folder.empty() && !EnsureDestinationFolder(folder, createDestination, error)) {
            return false;
        }
        archivePath = destination;
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        archivePath = JoinPath(destination, fileName + L".zip");
        return true;
    }
    if (endsWithSlash) {
        error = L"Destination path must be an existing folder when it ends with a slash: " + destination;
        return false;
    }
    archivePath = destination;
    return true;
}

ActionResult ExecuteZipAction(const QueuedAction& action) {
    const std::wstring& source = action.path;
    if (GetFileAttributesW(ToLongPath(source).c_str()) == INVALID_FILE_ATTRIBUTES) {
        return SkippedResult(L"Source path does not exist: " + source);
    }
    if (action.actionTarget.empty()) {
        return FailedResult(L"Zip path is empty.");
    }
    PathParts sourceParts = SplitPath(source);
    if (sourceParts.name.empty()) {
        return FailedResult(L"Could not determine source filename: " + source);
    }
    std::wstring expanded = ExpandDestinationTemplate(action.actionTarget, sourceParts.name);
    std::wstring resolved = ResolvePath(expanded, sourceParts.folder);

    ZipRun run;
    std::wstring error;
    if (!ResolveZipTarget(resolved, sourceParts.name, action.createDestination, run.context.archivePath,
                          error)) {
        return FailedResult(error);
    }
    run.context.sourcePath = source;
    run.context.entryName = sourceParts.name;
    // miniz opens files by name: it gets the long path form, which names exactly these files.
    if (!ToUtf8(ToLongPath(run.context.archivePath), run.archiveUtf8) ||
        !ToUtf8(ToLongPath(source), run.sourceUtf8) || !ToUtf8(sourceParts.name, run.entryUtf8)) {
        return FailedResult(L"Failed to convert paths to UTF-8.");
    }
    // From reading the archive's state to putting the new archive in place, one zip action at a time.
    std::lock_guard<std::mutex> serialised(gArchiveWriteLock);
    DWORD archiveAttributes = GetFileAttributesW(ToLongPath(run.context.archivePath).c_str());
    run.context.createdNewArchive = archiveAttributes == INVALID_FILE_ATTRIBUTES;

    // Adding an archive to itself and then deleting the "source" would delete the archive.
    if (!run.context.createdNewArchive && IsSameExistingFile(source, run.context.archivePath)) {
        return FailedResult(L"Zip archive is the file to be moved: " + source);
    }

    run.temporaryPath = MakeTemporarySibling(run.context.archivePath);
    NoteOwnChange(run.temporaryPath);
    NoteOwnChange(run.context.archivePath);
    if (!ToUtf8(ToLongPath(run.temporaryPath), run.temporaryUtf8)) {
        return FailedResult(L"Failed to convert paths to UTF-8.");
    }

    mz_zip_archive writer{};
    if (run.context.createdNewArchive) {
        if (!mz_zip_writer_init_file(&writer, run.temporaryUtf8.c_str(), 0)) {
            DeleteIfPresent(run.temporaryPath);
            return FailAt(run, L"writer_init_new", L"Failed to create zip archive.");
        }
    } else {
        mz_zip_archive reader{};
        if (!mz_zip_reader_init_file(&reader, run.archiveUtf8.c_str(), 0)) {
            return FailAt(run, L"reader_init_existing", L"Failed to open existing zip archive.");
        }
        bool rebuildWithoutEntry = false;
        if (EntryExists(reader, run.entryUtf8)) {
            switch (action.conflictPolicy) {
                case 1:  // overwrite: the old entry of that name goes
                    rebuildWithoutEntry = true;
                    break;
                case 2:
                    for (int n = 1; n <= kMaxNumberedAttempts; ++n) {
                        std::string candidate;
                        if (!ToUtf8(MakeNumberedName(sourceParts.name, n), candidate)) {
                            continue;
                        }
                        if (!EntryExists(reader, candidate)) {
                            run.entryUtf8 = candidate;
                            break;
                        }
                    }
                    break;
                case 3: {
                    std::string stamped;
                    if (ToUtf8(MakeTimestampedName(sourceParts.name), stamped)) {
                        run.entryUtf8 = stamped;
                    }
                    break;
                }
                case 4: {
                    std::string random;
                    if (ToUtf8(MakeRandomSuffixName(sourceParts.name), random)) {
                        run.entryUtf8 = random;
                    }
                    break;
                }
                default:  // 0 ignore, and any value the editor never writes: leave the archive alone
                    mz_zip_reader_end(&reader);
                    return SkippedResult(L"Zip entry already exists and conflict policy is ignore: " +
                                         sourceParts.name);
            }
        }
        mz_zip_reader_end(&reader);
        if (archiveAttributes & FILE_ATTRIBUTE_READONLY) {
            // Extending the archive in place would be refused by the system; replacing it by a
            // finished copy must be refused just the same. Only once an entry is to be written:
            // an entry the ignore policy keeps is a skip, whatever the archive's attributes.
            return FailAt(run, L"writer_init_from_reader",
                          L"Failed to prepare zip writer for existing archive.", ERROR_ACCESS_DENIED);
        }

        ActionResult failure;
        if (!PrepareWriterForExisting(run, writer, rebuildWithoutEntry, failure)) {
            return failure;
        }
    }

    if (!mz_zip_writer_add_file(&writer, run.entryUtf8.c_str(), run.sourceUtf8.c_str(), nullptr, 0,
                                kCompressionLevel)) {
        mz_zip_writer_end(&writer);
        DeleteIfPresent(run.temporaryPath);
        return FailAt(run, L"writer_add_file", L"Failed to add file to zip archive.");
    }
    if (!mz_zip_writer_finalize_archive(&writer)) {
        mz_zip_writer_end(&writer);
        DeleteIfPresent(run.temporaryPath);
        return FailAt(run, L"writer_finalize", L"Failed to finalize zip archive.");
    }
    if (!mz_zip_writer_end(&writer)) {
        DeleteIfPresent(run.temporaryPath);
        return FailAt(run, L"writer_end", L"Failed to close zip archive.");
    }
    if (!run.context.createdNewArchive) {
        // The archive keeps its hidden, system and archive flags across the replacement.
        SetFileAttributesW(
            ToLongPath(run.temporaryPath).c_str(),
            archiveAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    }
    DWORD placeError = 0;
    if (!PutArchiveInPlace(run.temporaryPath, run.context.archivePath, !run.context.createdNewArchive,
                           placeError)) {
        DeleteIfPresent(run.temporaryPath);
        return FailAt(run, L"writer_end", L"Failed to close zip archive.", placeError);
    }

    if (!DeleteFileW(ToLongPath(source).c_str())) {
        DWORD deleteError = GetLastError();
        LogZipFailure(run.context, L"delete_source_after_zip", deleteError);
        return FailedResult(L"File added to zip but failed to delete original: " + source);
    }
    return PerformedResult();
}

#include "actions/ZipAction.h"

// How a move into a zip archive works.
//
// The destination is expanded and resolved like a move destination, then read as an archive path
// (ResolveZipTarget). The source is held open with delete access while denying writers and
// deleters (HeldFile): a file that another program still writes, or holds without delete sharing,
// is left for later (the action is postponed), and nothing can keep the source from being deleted
// once the archive holding it is in place. Its bytes are read through that handle.
//
// The archive at its real name only ever changes by one atomic rename of a finished file, so
// neither a failure nor a crash half-way can leave it damaged:
//
//   new archive:      the writer creates a sibling temporary file, adds the source, finalises and
//                     closes it; the temporary file is then renamed to the archive name (never over
//                     a file that appeared meanwhile).
//   existing archive: it is first opened for reading to choose the entry name by the conflict
//                     policy. An entry of the source's name with the source's bytes means an earlier
//                     run put it there and crashed before deleting the source: the source is deleted
//                     and the archive left alone. Otherwise the archive is copied to a sibling
//                     temporary file, the copy is turned into a writer that appends in place, the
//                     source is added, and the finished copy replaces the archive. With the overwrite
//                     policy the copy is instead rebuilt entry by entry without the entries of that
//                     name, so that the archive holds exactly one entry of the name afterwards. The
//                     archive comment is written back in both cases (miniz's writer drops it).
//
// On any failure the temporary file is deleted and the archive is byte for byte what it was; stale
// temporaries of crashed runs beside the archive are removed when it is next touched. The source is
// deleted through its handle only once the archive holding it is in place. Zip actions of this
// process run one at a time, so that two never extend copies of the same archive at once. Every
// file is opened here through the long path form and handed to miniz as read and write callbacks.
//
// ExecuteZipAction runs in stages, each owning what it opens, so that every exit releases it: open
// (the source held, the archive's state read), choose the entry (the existing archive read and
// closed again), write (the temporary archive and its writer) and put in place (the rename, then
// the source's deletion). The temporary archive is removed on every exit until it is in place.

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <mutex>
#include <optional>
#include <vector>

#include "actions/ConflictName.h"
#include "actions/HeldFile.h"
#include "actions/MoveAction.h"
#include "actions/OwnChanges.h"
#include "actions/DestinationFolder.h"
#include "actions/DestinationPlan.h"
#include "core/Owners.h"
#include "core/PathHelpers.h"
#include "actions/ZipFileIo.h"
#include "actions/ZipOwners.h"
#include "base/SessionLog.h"
#include "actions/QueuedAction.h"

namespace {

constexpr mz_uint kCompressionLevel = 9;  // best compression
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

// One run of the action: what the diagnostic line names, the entry it writes and the archive's
// state before the run.
struct ZipRun {
    ZipFailureContext context;
    std::string entryUtf8;
    std::wstring temporaryPath;
    DWORD archiveAttributes = INVALID_FILE_ATTRIBUTES;
};

ActionResult FailAt(const ZipRun& run, const wchar_t* stage, const std::wstring& message,
                    DWORD lastError = 0) {
    LogZipFailure(run.context, stage, lastError);
    return FailedResult(message);
}

// A performed run names the archive and the entry the file became, for the history.
ActionResult ZippedInto(const ZipRun& run) {
    ActionResult result = PerformedResult();
    result.finalPath = run.context.archivePath;
    result.entryName = FromUtf8(run.entryUtf8);
    return result;
}

// A temporary archive of this run is removed whatever its attributes (a copy takes the archive's).
constexpr TemporaryFile::Removal kTemporaryRemoval = TemporaryFile::Removal::ClearAttributesAndDelete;

// The temporary archive being written: the file's owner comes first, so that the handle on it
// closes before the file is removed. Armed only once this run has made the file.
struct TemporaryArchive {
    TemporaryFile made;
    ArchiveFile file;
};

// What the existing archive says about the entry to write.
struct EntryChoice {
    std::string comment;               // the archive's comment, written back into the copy
    bool rebuildWithoutEntry = false;  // overwrite: the copy leaves out the entries of that name
    bool sourceAlreadyIn = false;      // an earlier run added the source and did not get to delete it
};

// Compares an entry's bytes with the held source as they are extracted.
struct EntryComparison {
    const HeldFile* held = nullptr;
    std::vector<char> buffer;
    bool same = true;
};

size_t CompareWithSource(void* opaque, mz_uint64 offset, const void* data, size_t size) {
    auto* comparison = static_cast<EntryComparison*>(opaque);
    comparison->buffer.resize(size);
    size_t done = 0;
    while (done < size) {
        size_t got =
            ReadHeldFile(*comparison->held, offset + done, comparison->buffer.data() + done, size - done);
        if (got == 0) {
            break;
        }
        done += got;
    }
    if (done != size || std::memcmp(comparison->buffer.data(), data, size) != 0) {
        comparison->same = false;
        return 0;  // stops the extraction
    }
    return size;
}

// True when the archive holds an entry named exactly like the source (up to A-Z case) whose
// bytes are the source's: an earlier run added it and did not get to delete the source.
bool ArchiveHoldsSource(mz_zip_archive& reader, const std::string& entryName, const HeldFile& held) {
    int index = mz_zip_reader_locate_file(&reader, entryName.c_str(), nullptr, 0);
    if (index < 0) {
        return false;
    }
    mz_zip_archive_file_stat stat{};
    if (!mz_zip_reader_file_stat(&reader, static_cast<mz_uint>(index), &stat) || stat.m_is_directory ||
        stat.m_uncomp_size != held.size()) {
        return false;
    }
    EntryComparison comparison;
    comparison.held = &held;
    if (!mz_zip_reader_extract_to_callback(&reader, static_cast<mz_uint>(index), CompareWithSource,
                                           &comparison, 0)) {
        return false;
    }
    return comparison.same;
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

// The early checks and the paths: the archive the destination names and the names in UTF-8.
std::optional<ActionResult> ResolveZipRun(const QueuedAction& action, ZipRun& run) {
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

    std::wstring error;
    if (!ResolveZipTarget(resolved, sourceParts.name, action.createDestination, run.context.archivePath,
                          error)) {
        return FailedResult(error);
    }
    run.context.sourcePath = source;
    run.context.entryName = sourceParts.name;
    std::string archiveUtf8;
    std::string sourceUtf8;
    if (!ToUtf8(run.context.archivePath, archiveUtf8) || !ToUtf8(source, sourceUtf8) ||
        !ToUtf8(sourceParts.name, run.entryUtf8)) {
        return FailedResult(L"Failed to convert paths to UTF-8.");
    }
    return std::nullopt;
}

// Open: the source is held from here to its deletion, unwritable and undeletable by others and read
// through this handle; the archive's state is read, and the temporary sibling is named.
std::optional<ActionResult> OpenSource(ZipRun& run, HeldFile& held) {
    const std::wstring& source = run.context.sourcePath;
    run.archiveAttributes = GetFileAttributesW(ToLongPath(run.context.archivePath).c_str());
    run.context.createdNewArchive = run.archiveAttributes == INVALID_FILE_ATTRIBUTES;

    held = HoldSourceFile(source, false);
    if (!held.held()) {
        ActionResult failure =
            FailAt(run, L"open_source", L"Failed to add file to zip archive.", held.openError);
        failure.inUse = held.inUse();
        return failure;
    }
    if (held.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return FailAt(run, L"open_source", L"Failed to add file to zip archive.");
    }
    if (held.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        // It could not be deleted afterwards: the archive would hold it and the retry add it again.
        return FailAt(run, L"open_source", L"Read-only file is not moved into the zip archive: " + source,
                      ERROR_ACCESS_DENIED);
    }
    // Adding an archive to itself and then deleting the "source" would delete the archive. No retry
    // can change that: a skip.
    if (!run.context.createdNewArchive && IsSameFileAsHeld(held, run.context.archivePath)) {
        return SkippedResult(L"Destination is the same file as the source");
    }

    RemoveStaleTemporaries(run.context.archivePath);
    run.temporaryPath = MakeTemporarySibling(run.context.archivePath);
    NoteOwnChange(run.temporaryPath);
    NoteOwnChange(run.context.archivePath);
    return std::nullopt;
}

// Choose the entry: the existing archive is read (and closed again) to find out whether the source
// is in it already and, when its name is taken, what the conflict policy makes of it.
std::optional<ActionResult> ChooseEntry(ZipRun& run, const HeldFile& held, std::int32_t conflictPolicy,
                                        EntryChoice& choice) {
    ArchiveFile original;
    ZipArchiveOwner reader;
    if (!OpenArchiveFile(run.context.archivePath, false, original)) {
        return FailAt(run, L"reader_init_existing", L"Failed to open existing zip archive.", original.error);
    }
    AttachArchiveFile(*reader, original);
    if (!mz_zip_reader_init(reader.get(), original.size, 0)) {
        return FailAt(run, L"reader_init_existing", L"Failed to open existing zip archive.");
    }
    choice.comment = ReadArchiveComment(original);
    if (!EntryExists(*reader, run.entryUtf8)) {
        return std::nullopt;
    }
    if (ArchiveHoldsSource(*reader, run.entryUtf8, held)) {
        choice.sourceAlreadyIn = true;
        return std::nullopt;
    }
    const std::wstring& name = run.context.entryName;
    // A candidate that has no UTF-8 form cannot be an entry name: it counts as taken.
    const ConflictResolution resolution = ResolveConflictName(
        name, static_cast<ConflictPolicy>(conflictPolicy), [&](const std::wstring& candidate) {
            std::string utf8;
            return !ToUtf8(candidate, utf8) || EntryExists(*reader, utf8);
        });
    switch (resolution.outcome) {
        case ConflictOutcome::Replace:  // the old entry of that name goes
            choice.rebuildWithoutEntry = true;
            break;
        case ConflictOutcome::Rename: {
            // Every number taken (an empty name) or no UTF-8 form: the entry keeps the source's name.
            std::string renamed;
            if (ToUtf8(resolution.name, renamed)) {
                run.entryUtf8 = renamed;
            }
            break;
        }
        case ConflictOutcome::Skip:  // leave the archive alone
            return SkippedResult(L"Zip entry already exists and conflict policy is ignore: " + name);
    }
    return std::nullopt;
}

// Makes the temporary archive and opens the writer on it: a new archive; a copy of the existing
// one that the writer extends in place; or, with rebuildWithoutEntry, a copy rebuilt entry by entry
// without the entries of the chosen name.
std::optional<ActionResult> OpenWriter(const ZipRun& run, bool rebuildWithoutEntry,
                                       TemporaryArchive& temporary, ZipArchiveOwner& writer) {
    if (run.context.createdNewArchive) {
        if (!CreateArchiveFile(run.temporaryPath, temporary.file)) {
            return FailAt(run, L"writer_init_new", L"Failed to create zip archive.", temporary.file.error);
        }
        temporary.made = TemporaryFile(run.temporaryPath, kTemporaryRemoval);
        AttachArchiveFile(*writer, temporary.file);
        if (!mz_zip_writer_init_v2(writer.get(), 0, 0)) {
            return FailAt(run, L"writer_init_new", L"Failed to create zip archive.");
        }
        return std::nullopt;
    }

    const wchar_t* stage = L"writer_init_from_reader";
    const std::wstring message = L"Failed to prepare zip writer for existing archive.";
    if (rebuildWithoutEntry) {
        ArchiveFile original;
        ZipArchiveOwner reader;
        if (!OpenArchiveFile(run.context.archivePath, false, original)) {
            return FailAt(run, L"reader_init_existing", L"Failed to open existing zip archive.",
                          original.error);
        }
        AttachArchiveFile(*reader, original);
        if (!mz_zip_reader_init(reader.get(), original.size, 0)) {
            return FailAt(run, L"reader_init_existing", L"Failed to open existing zip archive.");
        }
        if (!CreateArchiveFile(run.temporaryPath, temporary.file)) {
            return FailAt(run, L"create_temporary", message, temporary.file.error);
        }
        temporary.made = TemporaryFile(run.temporaryPath, kTemporaryRemoval);
        AttachArchiveFile(*writer, temporary.file);
        if (!mz_zip_writer_init_v2(writer.get(), 0, 0)) {
            return FailAt(run, stage, message);
        }
        if (!CopyEntriesExcept(*reader, *writer, run.entryUtf8)) {
            return FailAt(run, stage, message);
        }
        return std::nullopt;
    }

    if (!CopyFileW(ToLongPath(run.context.archivePath).c_str(), ToLongPath(run.temporaryPath).c_str(),
                   TRUE)) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS) {  // never remove a file this run did not make
            temporary.made = TemporaryFile(run.temporaryPath, kTemporaryRemoval);
        }
        return FailAt(run, L"copy_archive", L"Failed to copy existing zip archive.", error);
    }
    temporary.made = TemporaryFile(run.temporaryPath, kTemporaryRemoval);
    if (!OpenArchiveFile(run.temporaryPath, true, temporary.file)) {
        return FailAt(run, L"copy_archive", L"Failed to copy existing zip archive.", temporary.file.error);
    }
    AttachArchiveFile(*writer, temporary.file);
    if (!mz_zip_reader_init(writer.get(), temporary.file.size, 0)) {
        return FailAt(run, L"reader_init_existing", L"Failed to open existing zip archive.");
    }
    if (!mz_zip_writer_init_from_reader_v2(writer.get(), nullptr, 0)) {
        return FailAt(run, stage, message);
    }
    return std::nullopt;
}

// The end of writing every archive change: the writer's archive is finalised, the temporary file
// cut to its size, given back the archive's comment and closed.
std::optional<ActionResult> FinishTemporaryArchive(const ZipRun& run, ZipArchiveOwner& writer,
                                                   TemporaryArchive& temporary, const std::string& comment) {
    if (!mz_zip_writer_finalize_archive(writer.get())) {
        return FailAt(run, L"writer_finalize", L"Failed to finalize zip archive.", temporary.file.error);
    }
    const std::uint64_t archiveSize = writer->m_archive_size;
    if (!writer.End()) {
        return FailAt(run, L"writer_end", L"Failed to close zip archive.");
    }
    if (!TruncateArchiveFile(temporary.file, archiveSize)) {
        return FailAt(run, L"writer_end", L"Failed to close zip archive.", temporary.file.error);
    }
    if (!WriteArchiveComment(temporary.file, comment)) {
        return FailAt(run, L"write_comment", L"Failed to keep the zip archive's comment.",
                      temporary.file.error);
    }
    if (!CloseArchiveFile(temporary.file)) {
        return FailAt(run, L"writer_end", L"Failed to close zip archive.", temporary.file.error);
    }
    return std::nullopt;
}

// Write: the temporary archive gets the source as its entry, is finalised, cut to its size, given
// back the archive's comment and closed, all while the source stays as it was. On success finished
// owns the closed temporary file; on any failure the file is gone again.
std::optional<ActionResult> WriteTemporaryArchive(const ZipRun& run, HeldFile& held,
                                                  const EntryChoice& choice, TemporaryFile& finished) {
    if (!run.context.createdNewArchive && (run.archiveAttributes & FILE_ATTRIBUTE_READONLY)) {
        // Extending the archive in place would be refused by the system; replacing it by a
        // finished copy must be refused just the same. Only once an entry is to be written:
        // an entry the ignore policy keeps is a skip, whatever the archive's attributes.
        return FailAt(run, L"writer_init_from_reader", L"Failed to prepare zip writer for existing archive.",
                      ERROR_ACCESS_DENIED);
    }
    TemporaryArchive temporary;
    ZipArchiveOwner writer;  // ends before the file it writes closes
    if (std::optional<ActionResult> ended = OpenWriter(run, choice.rebuildWithoutEntry, temporary, writer)) {
        return ended;
    }

    MZ_TIME_T modified = ZipTimeOf(held.info.ftLastWriteTime);
    if (!mz_zip_writer_add_read_buf_callback(writer.get(), run.entryUtf8.c_str(), ReadHeldSource, &held,
                                             held.size(), &modified, nullptr, 0, kCompressionLevel, nullptr,
                                             0, nullptr, 0)) {
        return FailAt(run, L"writer_add_file", L"Failed to add file to zip archive.", temporary.file.error);
    }
    if (std::optional<ActionResult> ended = FinishTemporaryArchive(run, writer, temporary, choice.comment)) {
        return ended;
    }
    if (!HeldFileUnchanged(held)) {
        ActionResult failure =
            FailAt(run, L"writer_add_file",
                   L"Source file changed while it was added to the zip archive: " + run.context.sourcePath);
        failure.inUse = true;
        return failure;
    }
    finished = std::move(temporary.made);
    return std::nullopt;
}

// The source goes once the archive holding it is in place.
ActionResult DeleteZippedSource(const ZipRun& run, HeldFile& held) {
    DWORD deleteError = 0;
    if (!DeleteHeldFile(held, deleteError)) {
        LogZipFailure(run.context, L"delete_source_after_zip", deleteError);
        return FailedResult(L"File added to zip but failed to delete original: " + run.context.sourcePath);
    }
    return ZippedInto(run);
}

// Put in place: the finished temporary archive takes the archive's name (keeping the old
// archive's hidden, system and archive flags); for the action, then the source is deleted.
std::optional<ActionResult> PlaceArchive(const ZipRun& run, TemporaryFile& finished) {
    if (!run.context.createdNewArchive) {
        SetFileAttributesW(
            ToLongPath(run.temporaryPath).c_str(),
            run.archiveAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    }
    DWORD placeError = 0;
    if (!PutArchiveInPlace(run.temporaryPath, run.context.archivePath, !run.context.createdNewArchive,
                           placeError)) {
        return FailAt(run, L"replace_archive",
                      run.context.createdNewArchive
                          ? L"Failed to put the new zip archive in place."
                          : L"Failed to replace the zip archive with its extended copy.",
                      placeError);
    }
    finished.Commit();
    return std::nullopt;
}

ActionResult PutInPlace(const ZipRun& run, HeldFile& held, TemporaryFile& finished) {
    if (std::optional<ActionResult> ended = PlaceArchive(run, finished)) {
        return *ended;
    }
    return DeleteZippedSource(run, held);
}

}  // namespace

std::wstring FromUtf8(const std::string& utf8) {
    if (utf8.empty())
        return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (size <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

std::mutex& ZipArchiveLock() {
    return gArchiveWriteLock;
}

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
    return ResolveArchivePath(resolvedDestination, fileName, createDestination, EnsureDestinationFolder,
                              archivePath, error);
}

ActionResult ExecuteZipAction(const QueuedAction& action) {
    ZipRun run;
    if (std::optional<ActionResult> ended = ResolveZipRun(action, run)) {
        return *ended;
    }
    // From reading the archive's state to putting the new archive in place, one zip action at a time.
    std::lock_guard<std::mutex> serialised(gArchiveWriteLock);
    HeldFile held;
    if (std::optional<ActionResult> ended = OpenSource(run, held)) {
        return *ended;
    }
    EntryChoice choice;
    if (!run.context.createdNewArchive) {
        if (std::optional<ActionResult> ended = ChooseEntry(run, held, action.conflictPolicy, choice)) {
            return *ended;
        }
        if (choice.sourceAlreadyIn) {
            // A re-run after a crash between replacing the archive and deleting the source.
            return DeleteZippedSource(run, held);
        }
    }
    TemporaryFile finished;
    if (std::optional<ActionResult> ended = WriteTemporaryArchive(run, held, choice, finished)) {
        return *ended;
    }
    return PutInPlace(run, held, finished);
}

ActionResult RemoveZipEntry(const std::wstring& archivePath, const std::wstring& entryName,
                            std::uint64_t size, std::uint32_t crc32) {
    ZipRun run;
    run.context.sourcePath = archivePath;
    run.context.archivePath = archivePath;
    run.context.entryName = entryName;
    if (!ToUtf8(entryName, run.entryUtf8))
        return FailedResult(L"Failed to convert paths to UTF-8.");
    std::lock_guard<std::mutex> serialised(gArchiveWriteLock);
    run.archiveAttributes = GetFileAttributesW(ToLongPath(archivePath).c_str());
    if (run.archiveAttributes == INVALID_FILE_ATTRIBUTES || (run.archiveAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FailedResult(L"Zip archive not found: " + archivePath);
    const std::wstring message = L"Failed to prepare zip writer for existing archive.";
    if (run.archiveAttributes & FILE_ATTRIBUTE_READONLY)
        return FailAt(run, L"writer_init_from_reader", message, ERROR_ACCESS_DENIED);

    TemporaryFile finished;
    {
        ArchiveFile original;
        ZipArchiveOwner reader;  // ends before the archive's file closes
        if (!OpenArchiveFile(archivePath, false, original))
            return FailAt(run, L"reader_init_existing", L"Failed to open existing zip archive.", original.error);
        AttachArchiveFile(*reader, original);
        if (!mz_zip_reader_init(reader.get(), original.size, 0))
            return FailAt(run, L"reader_init_existing", L"Failed to open existing zip archive.");
        const std::string comment = ReadArchiveComment(original);
        // The one entry the file became: its exact name, size and checksum. The last one wins, as a
        // reader of the archive would see it; entries of the same name with other contents stay.
        int index = -1;
        const mz_uint count = mz_zip_reader_get_num_files(reader.get());
        for (mz_uint i = 0; i < count; ++i) {
            mz_zip_archive_file_stat stat{};
            if (mz_zip_reader_file_stat(reader.get(), i, &stat) && !stat.m_is_directory &&
                stat.m_uncomp_size == size && stat.m_crc32 == crc32 && run.entryUtf8 == stat.m_filename)
                index = static_cast<int>(i);
        }
        if (index < 0)
            return SkippedResult(L"Zip entry is no longer in the archive: " + entryName);

        RemoveStaleTemporaries(archivePath);
        run.temporaryPath = MakeTemporarySibling(archivePath);
        NoteOwnChange(run.temporaryPath);
        NoteOwnChange(archivePath);
        TemporaryArchive temporary;
        ZipArchiveOwner writer;  // ends before the file it writes closes
        if (!CreateArchiveFile(run.temporaryPath, temporary.file))
            return FailAt(run, L"create_temporary", message, temporary.file.error);
        temporary.made = TemporaryFile(run.temporaryPath, kTemporaryRemoval);
        AttachArchiveFile(*writer, temporary.file);
        if (!mz_zip_writer_init_v2(writer.get(), 0, 0))
            return FailAt(run, L"writer_init_from_reader", message);
        for (mz_uint i = 0; i < count; ++i) {
            if (static_cast<int>(i) != index && !mz_zip_writer_add_from_zip_reader(writer.get(), reader.get(), i))
                return FailAt(run, L"writer_init_from_reader", message);
        }
        if (std::optional<ActionResult> ended = FinishTemporaryArchive(run, writer, temporary, comment))
            return *ended;
        finished = std::move(temporary.made);
    }
    if (std::optional<ActionResult> ended = PlaceArchive(run, finished))
        return *ended;
    return PerformedResult();
}

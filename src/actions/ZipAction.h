#pragma once
// Move into a zip archive: adds one file to an archive (new or existing) and then deletes the
// source, so the file moves into the archive.

#include <cstdint>
#include <mutex>
#include <string>

#include "actions/ActionResult.h"

struct QueuedAction;

ActionResult ExecuteZipAction(const QueuedAction& action);

// The archive a resolved destination names for a file (same reading as the move action, with the
// archive in place of the moved file). False with an English text in error when there is none.
bool ResolveZipTarget(const std::wstring& resolvedDestination, const std::wstring& fileName,
                      bool createDestination, std::wstring& archivePath, std::wstring& error);

// What a diagnostic line about a failed zip step names. entryName is always the source file name,
// even when a conflict policy chose another name for the entry.
struct ZipFailureContext {
    std::wstring sourcePath;
    std::wstring archivePath;
    std::wstring entryName;
    bool createdNewArchive = false;
};

// "Zip action failed: stage='...' src='...' archive='...' entry='...' createdNewArchive=true|false",
// then " lastError=N" when a Windows error code other than 0 is given.
std::wstring FormatZipFailureLine(const ZipFailureContext& context, const std::wstring& stage,
                                  unsigned long lastError);

// Writes that line to the session log at the detailed level.
void LogZipFailure(const ZipFailureContext& context, const std::wstring& stage, unsigned long lastError = 0);

// UTF-8 of the text; false when the result would be empty (empty input or a failed conversion).
bool ToUtf8(const std::wstring& text, std::string& utf8);
// The text of UTF-8 bytes (an entry name); empty for empty or invalid input.
std::wstring FromUtf8(const std::string& utf8);

// Held by every change of an archive (and by a reader that must see it whole): zip actions of the
// processor and a scan, and an undo that takes an entry out again, run one at a time.
std::mutex& ZipArchiveLock();

// Takes the one entry that is exactly entryName with this size and CRC-32 out of the archive, by
// the path every change of an archive takes: the other entries are copied to a temporary sibling,
// which is finished and renamed over the archive, so the archive is at every instant either as it
// was or without the entry. Skipped (ok, not performed) when no such entry is there any more.
ActionResult RemoveZipEntry(const std::wstring& archivePath, const std::wstring& entryName,
                            std::uint64_t size, std::uint32_t crc32);

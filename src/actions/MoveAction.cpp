#include "actions/MoveAction.h"

// How a move runs: the destination template is expanded with the file's name parts and resolved
// against the file's own folder; the result is read the way the command-line move command reads
// its target (an existing folder receives the file under its own name, anything else is the new
// file path, a trailing separator insists on a folder). When the final path is taken, the conflict
// policy picks another name, skips, or replaces; a destination that already holds an identical copy
// (an earlier run that copied and then crashed) completes the move by deleting the source.
//
// The source is held open denying writers from the first look at the final path on: a file that
// another program still writes is not moved (the action is postponed). On one volume the move is a
// rename; to another volume the file is copied to a temporary name, renamed into place once it is
// complete and the source unchanged, and the source is deleted through the held handle. It never
// replaces a file unless the policy is overwrite.

#include <windows.h>

#include <cwchar>

#include "actions/HeldFile.h"
#include "actions/OwnChanges.h"
#include "actions/DestinationFolder.h"
#include "actions/DestinationPlan.h"
#include "core/PathHelpers.h"
#include "actions/QueuedAction.h"

namespace {

void ReplaceAll(std::wstring& text, const std::wstring& placeholder, const std::wstring& value) {
    size_t pos = 0;
    while ((pos = text.find(placeholder, pos)) != std::wstring::npos) {
        text.replace(pos, placeholder.size(), value);
        pos += value.size();  // the inserted text is never searched again
    }
}

std::wstring WithSuffix(const std::wstring& name, const std::wstring& suffix) {
    NameParts parts = SplitNameExtension(name);
    std::wstring result = parts.stem + suffix;
    if (parts.hasExtension) {
        result += L'.';
        result += parts.extension;
    }
    return result;
}

// Another volume: the file is copied to a temporary name beside the final path, kept only when the
// source did not change during the copy, renamed into place, and only then is the source deleted
// (through the handle that held it the whole time).
ActionResult CopyAcrossVolumes(HeldFile& held, const std::wstring& source, const std::wstring& finalPath,
                               bool replace, const std::wstring& failure) {
    std::wstring temporary = MakeTemporarySibling(finalPath);
    NoteOwnChange(temporary);
    DWORD error = 0;
    if (!CopyHeldFile(held, temporary, error)) {
        return FailedResult(failure);
    }
    auto dropTemporary = [&] {
        SetFileAttributesW(ToLongPath(temporary).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(ToLongPath(temporary).c_str());
    };
    if (!HeldFileUnchanged(held)) {
        dropTemporary();
        return InUseResult(L"Source file changed while it was copied: " + source);
    }
    if (!MoveFileExW(ToLongPath(temporary).c_str(), ToLongPath(finalPath).c_str(),
                     MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0))) {
        dropTemporary();
        return FailedResult(failure);
    }
    if (!DeleteHeldFile(held, error)) {
        // The copy is complete in place; the next run finds it identical and deletes the source.
        return FailedResult(L"File copied to destination but failed to delete original: " + source);
    }
    return PerformedResult();
}

}  // namespace

NameParts SplitNameExtension(const std::wstring& name) {
    NameParts parts;
    size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0) {
        parts.stem = name;
        return parts;
    }
    parts.stem = name.substr(0, dot);
    parts.extension = name.substr(dot + 1);
    parts.hasExtension = true;
    return parts;
}

std::wstring ExpandDestinationTemplate(const std::wstring& pattern, const std::wstring& fileName) {
    NameParts parts = SplitNameExtension(fileName);
    std::wstring result = pattern;
    ReplaceAll(result, L"${NAME}", parts.stem);
    ReplaceAll(result, L"${EXTENSION}", parts.extension);
    return result;
}

std::wstring MakeNumberedName(const std::wstring& name, int n) {
    return WithSuffix(name, L" (" + std::to_wstring(n) + L")");
}

std::wstring MakeTimestampedName(const std::wstring& name) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[32] = {};
    swprintf(stamp, 32, L"_%04d%02d%02d_%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    return WithSuffix(name, stamp);
}

std::wstring MakeRandomSuffixName(const std::wstring& name) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    DWORD mixed = GetCurrentProcessId() ^ GetTickCount() ^ static_cast<DWORD>(counter.LowPart);
    wchar_t suffix[16] = {};
    swprintf(suffix, 16, L"_%04X", static_cast<unsigned>(mixed & 0xFFFF));
    return WithSuffix(name, suffix);
}

ActionResult ExecuteMoveAction(const QueuedAction& action) {
    const std::wstring& source = action.path;
    if (GetFileAttributesW(ToLongPath(source).c_str()) == INVALID_FILE_ATTRIBUTES) {
        // A file that vanished since it matched is nothing to retry.
        return SkippedResult(L"Source path does not exist: " + source);
    }

    PathParts sourceParts = SplitPath(source);
    if (sourceParts.name.empty()) {
        return FailedResult(L"Could not determine source filename: " + source);
    }

    std::wstring expanded = ExpandDestinationTemplate(action.actionTarget, sourceParts.name);
    std::wstring target = ResolvePath(expanded, sourceParts.folder);
    if (target.empty()) {
        return FailedResult(L"Destination path is empty.");
    }
    MoveTarget resolved;
    std::wstring error;
    if (!ResolveMoveTarget(target, sourceParts.name, action.createDestination, EnsureDestinationFolder,
                           resolved, error)) {
        return FailedResult(error);
    }
    std::wstring finalPath = resolved.finalPath;
    const std::wstring& targetFolder = resolved.folder;
    const std::wstring& targetName = resolved.name;

    // From here on the source is held: nobody can write it while it is moved, and a file that
    // another program still writes is left for later.
    const bool isFolder = (GetFileAttributesW(ToLongPath(source).c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    HeldFile held;
    if (!isFolder) {
        held = HoldSourceFile(source, true);
        if (!held.held()) {
            std::wstring message = L"Failed to move file to destination: " + finalPath;
            return held.inUse() ? InUseResult(message) : FailedResult(message);
        }
    }

    bool replace = false;
    if (PathExists(finalPath)) {
        // A crash between copying and deleting the source leaves the copy: the re-run completes
        // by deleting the source instead of making a second copy.
        if (held.held() && HoldsIdenticalCopy(held, finalPath)) {
            DWORD error = 0;
            if (DeleteHeldFile(held, error)) {
                return PerformedResult();
            }
            return FailedResult(L"Failed to move file to destination: " + finalPath);
        }
        switch (static_cast<int>(action.conflictPolicy)) {
            case 1:  // overwrite
                replace = true;
                break;
            case 2: {  // append numeration; when every number is taken the move below fails
                std::wstring free = FirstFreeNumberedName(targetName, [&](const std::wstring& name) {
                    return PathExists(JoinPath(targetFolder, name));
                });
                if (!free.empty()) {
                    finalPath = JoinPath(targetFolder, free);
                }
                break;
            }
            case 3:
                finalPath = JoinPath(targetFolder, MakeTimestampedName(targetName));
                break;
            case 4:
                finalPath = JoinPath(targetFolder, MakeRandomSuffixName(targetName));
                break;
            default:  // 0 ignore, and any value the editor never writes: never touch the existing file
                return SkippedResult(L"Target file already exists and conflict policy is ignore: " +
                                     finalPath);
        }
    }

    const std::wstring failure =
        (replace ? L"Failed to overwrite destination file: " : L"Failed to move file to destination: ") +
        finalPath;
    NoteOwnChange(finalPath);
    DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (MoveFileExW(ToLongPath(source).c_str(), ToLongPath(finalPath).c_str(),
                    isFolder ? MOVEFILE_COPY_ALLOWED | flags : flags)) {
        return PerformedResult();
    }
    if (isFolder || GetLastError() != ERROR_NOT_SAME_DEVICE) {
        return FailedResult(failure);
    }
    return CopyAcrossVolumes(held, source, finalPath, replace, failure);
}

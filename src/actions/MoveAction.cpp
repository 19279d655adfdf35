#include "actions/MoveAction.h"

// How a move runs: the destination template is expanded with the file's name parts and resolved
// against the file's own folder; the result is read the way the command-line move command reads
// its target (an existing folder receives the file under its own name, anything else is the new
// file path, a trailing separator insists on a folder). When the final path is taken, the conflict
// policy picks another name, skips, or replaces; a destination that already holds an identical copy
// (an earlier run that copied and then crashed) completes the move by deleting the source. The file
// itself under the final path is no conflict: a name that differs only in letter case is a rename
// (made through a temporary name, as Wine ignores a rename to the same name in other case), and a
// replacement of the file by itself (its own name, a hard link) is a skip, because nothing changes.
//
// The source is held open denying writers from the first look at the final path on: a file that
// another program still writes is not moved (the action is postponed). On one volume the move is a
// rename; to another volume the file is copied to a temporary name, renamed into place once it is
// complete and the source unchanged, and the source is deleted through the held handle (a
// read-only source has its attribute cleared through it first). So only finished files ever carry
// their final names, and a killed copy is the temporary alone, which the next move into that folder
// removes (actions/MoveTemporaries.h). It never replaces a file unless the policy is overwrite.

#include <windows.h>

#include <cwchar>

#include "actions/ConflictName.h"
#include "actions/HeldFile.h"
#include "actions/MoveTemporaries.h"
#include "actions/OwnChanges.h"
#include "actions/DestinationFolder.h"
#include "core/PathHelpers.h"
#include "actions/QueuedAction.h"
#include "core/Owners.h"
#include "core/PathHelpers.h"
#include "core/RuleModel.h"

namespace {

// A performed move names where the file went, for the history.
ActionResult MovedTo(const std::wstring& finalPath) {
    ActionResult result = PerformedResult();
    result.finalPath = finalPath;
    return result;
}

void ReplaceAll(std::wstring& text, const std::wstring& placeholder, const std::wstring& value) {
    size_t pos = 0;
    while ((pos = text.find(placeholder, pos)) != std::wstring::npos) {
        text.replace(pos, placeholder.size(), value);
        pos += value.size();  // the inserted text is never searched again
    }
}

// A file can no longer be deleted once it is read-only; a move is the user's request to have it
// in one place only, so the attribute is cleared through the held handle just before the source is
// deleted, and put back when the source has to stay after all.
const wchar_t kReadOnlyStays[] =
    L"Read-only source file is not moved to another volume (its read-only attribute cannot be "
    L"cleared): ";

bool IsReadOnly(const HeldFile& held) {
    return (held.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Deletes the held source, clearing its read-only attribute first. On failure the attribute is
// back as it was; clearFailed says whether the attribute was the obstacle.
bool DeleteMovedSource(HeldFile& held, bool& clearFailed) {
    DWORD error = 0;
    clearFailed = false;
    const bool readOnly = IsReadOnly(held);
    if (readOnly && !SetHeldFileReadOnly(held, false, error)) {
        clearFailed = true;
        return false;
    }
    if (DeleteHeldFile(held, error)) {
        return true;
    }
    if (readOnly) {
        SetHeldFileReadOnly(held, true, error);
    }
    return false;
}

// Another volume: the file is copied to a temporary name beside the final path, kept only when the
// source did not change during the copy, renamed into place, and only then is the source deleted
// (through the handle that held it the whole time). A read-only source whose attribute cannot be
// cleared is refused before anything is copied, so the file never ends up in two places.
ActionResult CopyAcrossVolumes(HeldFile& held, const std::wstring& source, const std::wstring& finalPath,
                               bool replace, const std::wstring& failure) {
    const bool readOnly = IsReadOnly(held);
    if (readOnly && !held.canWriteAttributes) {
        return FailedResult(kReadOnlyStays + source);
    }
    std::wstring temporary = MakeTemporarySibling(finalPath);
    NoteOwnChange(temporary);
    DWORD error = 0;
    UniqueHandle copy;  // held open until it is in place: nobody's cleanup can take it meanwhile
    if (!CopyHeldFile(held, temporary, copy, error)) {
        return FailedResult(failure);
    }
    if (!HeldFileUnchanged(held)) {
        DiscardCopy(copy);
        return InUseResult(L"Source file changed while it was copied: " + source);
    }
    if (readOnly && !SetHeldFileReadOnly(held, false, error)) {
        DiscardCopy(copy);
        return FailedResult(kReadOnlyStays + source);
    }
    auto restoreReadOnly = [&] {
        if (readOnly) {
            SetHeldFileReadOnly(held, true, error);
        }
    };
    if (!MoveFileExW(ToLongPath(temporary).c_str(), ToLongPath(finalPath).c_str(),
                     MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0))) {
        DiscardCopy(copy);
        restoreReadOnly();
        return FailedResult(failure);
    }
    copy.Close();
    if (!DeleteHeldFile(held, error)) {
        restoreReadOnly();
        // The copy is complete in place; the next run finds it identical and deletes the source.
        return FailedResult(L"File copied to destination but failed to delete original: " + source);
    }
    return PerformedResult();
}

// The name of path as the folder lists it (its letter case on disk); empty when it is not found.
std::wstring ListedName(const std::wstring& path) {
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find(FindFirstFileExW(ToLongPath(path).c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, 0));
    if (!find.valid()) {
        return {};
    }
    return data.cFileName;
}

// True when a and b are one item (another spelling, a hard link): same volume, same file index.
bool IsSameItem(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION info[2]{};
    const std::wstring* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        UniqueHandle item(CreateFileW(ToLongPath(*paths[i]).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!item.valid() || !GetFileInformationByHandle(item.handle, &info[i])) {
            return false;
        }
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// True when the final path is the source itself in its own folder under a name that differs only
// in letter case from the one the folder lists (b.cs to b.CS).
bool IsLetterCaseRename(const std::wstring& source, const std::wstring& finalPath) {
    PathParts from = SplitPath(source);
    PathParts to = SplitPath(finalPath);
    if (MakeFolderKey(from.folder) != MakeFolderKey(to.folder)) {
        return false;  // a link of the same name in another folder
    }
    std::wstring listed = ListedName(source);
    return !listed.empty() && listed != to.name &&
           CompareStringOrdinal(listed.c_str(), -1, to.name.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A rename that changes only letter case: Wine ignores it outright (and reports success), so the
// file goes through a temporary name; the name the folder lists afterwards is the proof.
ActionResult RenameLetterCase(const std::wstring& source, const std::wstring& finalPath) {
    const std::wstring failure = L"Failed to move file to destination: " + finalPath;
    wchar_t suffix[32] = {};
    swprintf(suffix, 32, L".%08lx.swcase", static_cast<unsigned long>(GetTickCount() ^ GetCurrentThreadId()));
    // Not the stale-temporary form: the file under this name is the user's whole file.
    const std::wstring temporary = source + suffix;
    NoteOwnNonArrival(temporary);
    NoteOwnChange(finalPath);
    if (!MoveFileExW(ToLongPath(source).c_str(), ToLongPath(temporary).c_str(), 0)) {
        return FailedResult(failure);
    }
    if (!MoveFileExW(ToLongPath(temporary).c_str(), ToLongPath(finalPath).c_str(), 0)) {
        // Put back where it was: no new file for any rule.
        NoteOwnNonArrival(source);
        MoveFileExW(ToLongPath(temporary).c_str(), ToLongPath(source).c_str(), 0);
        return FailedResult(failure);
    }
    if (ListedName(finalPath) != SplitPath(finalPath).name) {
        return FailedResult(failure);
    }
    return MovedTo(finalPath);
}

// What the conflict stage decided: the result when the action ends there, else where to write.
struct ConflictDecision {
    bool ends = false;
    ActionResult result;
    bool replace = false;
};

ConflictDecision Ends(ActionResult result) {
    ConflictDecision decision;
    decision.ends = true;
    decision.result = std::move(result);
    return decision;
}

// The final path exists: the policy picks another name, skips or replaces. The file itself under
// the final path (the same name, another letter case, a hard link) is no other file to decide about.
ConflictDecision DecideConflict(const QueuedAction& action, HeldFile& held, bool isFolder,
                                const MoveTarget& target, std::wstring& finalPath) {
    const std::wstring& source = action.path;
    const bool sameFile = held.held() ? IsSameFileAsHeld(held, finalPath) : IsSameItem(source, finalPath);
    if (sameFile && IsLetterCaseRename(source, finalPath)) {
        return Ends(RenameLetterCase(source, finalPath));
    }
    if (!sameFile && !isFolder && HoldsIdenticalCopy(held, finalPath)) {
        // A crash between copying and deleting the source leaves the copy: the re-run completes
        // by deleting the source instead of making a second copy.
        bool clearFailed = false;
        if (DeleteMovedSource(held, clearFailed)) {
            return Ends(MovedTo(finalPath));
        }
        return Ends(FailedResult(clearFailed ? kReadOnlyStays + source
                                             : L"Failed to move file to destination: " + finalPath));
    }
    const ConflictResolution resolution = ResolveConflictName(
        target.targetName, static_cast<ConflictPolicy>(action.conflictPolicy),
        [&](const std::wstring& name) { return PathExists(JoinPath(target.targetFolder, name)); });
    ConflictDecision decision;
    switch (resolution.outcome) {
        case ConflictOutcome::Replace:
            if (sameFile) {
                // Replacing a file by itself changes nothing, whatever the system answers.
                return Ends(SkippedResult(L"Destination is the same file as the source"));
            }
            decision.replace = true;
            return decision;
        case ConflictOutcome::Rename:
            // Every number taken: the final path stays, and the move refuses to replace it.
            if (!resolution.name.empty()) {
                finalPath = JoinPath(target.targetFolder, resolution.name);
            }
            return decision;
        case ConflictOutcome::Skip:
            break;
    }
    // Ignore, and any value the editor never writes: never touch the existing file.
    return Ends(SkippedResult(L"Target file already exists and conflict policy is ignore: " + finalPath));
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

bool ResolveMoveTarget(const std::wstring& source, const std::wstring& actionTarget, MoveTarget& out,
                       std::wstring& error) {
    PathParts sourceParts = SplitPath(source);
    if (sourceParts.name.empty()) {
        error = L"Could not determine source filename: " + source;
        return false;
    }
    std::wstring expanded = ExpandDestinationTemplate(actionTarget, sourceParts.name);
    std::wstring target = ResolvePath(expanded, sourceParts.folder);
    if (target.empty()) {
        error = L"Destination path is empty.";
        return false;
    }
    const bool endsWithSlash = EndsWithSeparator(target);
    out = MoveTarget{};
    DWORD attributes = GetFileAttributesW(ToLongPath(WithoutTrailingSeparators(target)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_ACCESS_DENIED) {
            error = L"Access denied to destination path: " + target;
            return false;
        }
        if (endsWithSlash) {
            out.folderToEnsure = target;
            out.targetFolder = target;
            out.targetName = sourceParts.name;
            out.finalPath = JoinPath(target, sourceParts.name);
            return true;
        }
        PathParts targetParts = SplitPath(target);
        out.finalPath = target;
        out.targetFolder = targetParts.folder;
        out.targetName = targetParts.name;
        out.folderToEnsure = targetParts.folder;
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        out.targetFolder = target;
        out.targetName = sourceParts.name;
        out.finalPath = JoinPath(target, sourceParts.name);
        return true;
    }
    if (endsWithSlash) {
        error = L"Destination path must be an existing folder when it ends with a slash: " + target;
        return false;
    }
    PathParts targetParts = SplitPath(target);
    out.finalPath = target;
    out.targetFolder = targetParts.folder;
    out.targetName = targetParts.name;
    return true;
}

ActionResult ExecuteMoveAction(const QueuedAction& action) {
    const std::wstring& source = action.path;
    if (GetFileAttributesW(ToLongPath(source).c_str()) == INVALID_FILE_ATTRIBUTES) {
        // A file that vanished since it matched is nothing to retry.
        return SkippedResult(L"Source path does not exist: " + source);
    }

    MoveTarget target;
    std::wstring error;
    if (!ResolveMoveTarget(source, action.actionTarget, target, error)) {
        return FailedResult(error);
    }
    if (!target.folderToEnsure.empty() &&
        !EnsureDestinationFolder(target.folderToEnsure, action.createDestination, error)) {
        return FailedResult(error);
    }
    std::wstring finalPath = target.finalPath;

    // From here on the source is held: nobody can write it while it is moved, and a file that
    // another program still writes is left for later.
    const bool isFolder = (GetFileAttributesW(ToLongPath(source).c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    HeldFile held;
    if (!isFolder) {
        held = HoldSourceFile(source, true, true);
        if (!held.held()) {
            std::wstring message = L"Failed to move file to destination: " + finalPath;
            return held.inUse() ? InUseResult(message) : FailedResult(message);
        }
    }

    bool replace = false;
    if (PathExists(finalPath)) {
        ConflictDecision decision = DecideConflict(action, held, isFolder, target, finalPath);
        if (decision.ends) {
            return decision.result;
        }
        replace = decision.replace;
    }

    const std::wstring failure =
        (replace ? L"Failed to overwrite destination file: " : L"Failed to move file to destination: ") +
        finalPath;
    RemoveStaleMoveTemporariesOnce(SplitPath(finalPath).folder);
    NoteOwnChange(finalPath);
    DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (MoveFileExW(ToLongPath(source).c_str(), ToLongPath(finalPath).c_str(),
                    isFolder ? MOVEFILE_COPY_ALLOWED | flags : flags)) {
        return MovedTo(finalPath);
    }
    if (isFolder || GetLastError() != ERROR_NOT_SAME_DEVICE) {
        return FailedResult(failure);
    }
    ActionResult copied = CopyAcrossVolumes(held, source, finalPath, replace, failure);
    if (copied.performed)
        copied.finalPath = finalPath;
    return copied;
}

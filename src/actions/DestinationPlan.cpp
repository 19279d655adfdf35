/*
 * Works out where a moved file or an archive will land from the attributes of its destination, and
 * leaves any folder creation to the check function passed in. Both planners sort the destination
 * into missing, existing folder and existing file, and a trailing separator rules out reading it
 * as a file. The folder check runs only for a missing destination, as an existing folder is
 * accepted from its attributes alone. An existing file is returned as a valid result, so the
 * caller has to settle the conflict, for which the numbered name search can be used.
 */
#include "actions/DestinationPlan.h"

#include <windows.h>

#include "actions/ConflictName.h"
#include "actions/MoveAction.h"
#include "core/PathHelpers.h"

namespace {

constexpr int kMaxNumberedAttempts = 9999;

}  // namespace

// Makes the same tests in the same order and with the same texts as EnsureDestinationFolder, so
// both have to be changed together or a preview will report something other than the action does.
bool CheckDestinationFolder(const std::wstring& folder, bool createIfMissing, std::wstring& error) {
    if (folder.empty()) {
        error = L"Destination folder is empty.";
        return false;
    }
    const DWORD attributes = GetFileAttributesW(ToLongPath(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return true;
        error = L"Destination path is not a folder: " + folder;
        return false;
    }
    if (GetLastError() == ERROR_ACCESS_DENIED) {
        error = L"Access denied to destination folder: " + folder;
        return false;
    }
    if (!createIfMissing) {
        error = L"Destination folder does not exist: " + folder;
        return false;
    }
    return true;
}

bool PlanMoveTarget(const std::wstring& target, const std::wstring& sourceName, bool createDestination,
                       DestinationFolderCheck folderCheck, PlannedMove& result, std::wstring& error) {
    const bool endsWithSlash = EndsWithSeparator(target);
    // The separators are stripped for this query only, since a file asked for with a trailing
    // separator is not found and would pass for a missing folder. endsWithSlash keeps what was
    // typed.
    const DWORD attributes = GetFileAttributesW(ToLongPath(WithoutTrailingSeparators(target)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_ACCESS_DENIED) {
            error = L"Access denied to destination path: " + target;
            return false;
        }
        if (endsWithSlash) {
            if (!folderCheck(target, createDestination, error))
                return false;
            result.folder = target;
            result.name = sourceName;
            result.finalPath = JoinPath(target, sourceName);
            return true;
        }
        // A missing target without a separator is the new file path: a rename or a move with rename.
        const PathParts parts = SplitPath(target);
        result.finalPath = target;
        result.folder = parts.folder;
        result.name = parts.name;
        // The result is already filled when the check fails, so callers must go by the return
        // value. A target without a folder part has nothing to check.
        return result.folder.empty() || folderCheck(result.folder, createDestination, error);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        result.folder = target;
        result.name = sourceName;
        result.finalPath = JoinPath(target, sourceName);
        return true;
    }
    if (endsWithSlash) {
        error = L"Destination path must be an existing folder when it ends with a slash: " + target;
        return false;
    }
    // An existing file named explicitly: the target itself, which will conflict.
    const PathParts parts = SplitPath(target);
    result.finalPath = target;
    result.folder = parts.folder;
    result.name = parts.name;
    return true;
}

bool ResolveArchivePath(const std::wstring& destination, const std::wstring& fileName, bool createDestination,
                        DestinationFolderCheck folderCheck, std::wstring& archivePath, std::wstring& error) {
    if (destination.empty()) {
        error = L"Zip path is empty.";
        return false;
    }
    const bool endsWithSlash = EndsWithSeparator(destination);
    const DWORD attributes = GetFileAttributesW(ToLongPath(WithoutTrailingSeparators(destination)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_ACCESS_DENIED) {
            error = L"Access denied to destination path: " + destination;
            return false;
        }
        if (endsWithSlash) {
            if (!folderCheck(destination, createDestination, error))
                return false;
            // The source extension stays, so "report.txt" gives "report.txt.zip" and does not
            // share an archive name with "report.doc".
            archivePath = JoinPath(destination, fileName + L".zip");
            return true;
        }
        const std::wstring folder = SplitPath(destination).folder;
        if (!folder.empty() && !folderCheck(folder, createDestination, error))
            return false;
        // No extension is added here: a missing "D:\Out\backup" becomes the archive itself, while
        // "D:\Out\backup\" is taken as a folder.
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

std::wstring FirstFreeNumberedName(const std::wstring& name,
                                   const std::function<bool(const std::wstring&)>& taken) {
    // Numbers are tried in rising order, so the lowest free one wins. The plain name is not tried,
    // and the limit ends the search even when taken refuses every candidate.
    for (int n = 1; n <= kMaxNumberedAttempts; ++n) {
        std::wstring candidate = MakeNumberedName(name, n);
        if (!taken(candidate))
            return candidate;
    }
    return L"";
}

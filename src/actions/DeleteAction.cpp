#include "actions/DeleteAction.h"

#include <windows.h>
#include <shellapi.h>

#include "actions/PathHelpers.h"
#include "engine/ActionQueue.h"

namespace {

// The shell's delete with undo: the file goes to the Recycle Bin with no question and no progress
// window. The shell takes a list of paths ended by an empty one, and counts as success only a zero
// result with nothing aborted (a user or a hook can cancel part of the operation).
bool MoveToRecycleBin(const std::wstring& path) {
    std::wstring list = path;
    list.push_back(L'\0');
    list.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.pTo = nullptr;
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT;
    int result = SHFileOperationW(&operation);
    return result == 0 && !operation.fAnyOperationsAborted;
}

}  // namespace

ActionResult ExecuteDeleteAction(const QueuedAction& action) {
    const std::wstring& path = action.path;
    std::wstring longPath = ToLongPath(path);
    DWORD attributes = GetFileAttributesW(longPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_ACCESS_DENIED) {
            return FailedResult(L"Access denied: " + path);
        }
        // Already gone: nothing to do and nothing to retry.
        return SkippedResult();
    }

    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Only an empty folder goes; a folder is never deleted with its contents.
        if (RemoveDirectoryW(longPath.c_str())) {
            return PerformedResult();
        }
        return FailedResult(L"Failed to delete directory (must be empty): " + path);
    }

    if (!action.skipRecycleBin) {
        if (MoveToRecycleBin(path)) {
            return PerformedResult();
        }
        return FailedResult(L"Failed to move file to Recycle Bin: " + path);
    }

    if (DeleteFileW(longPath.c_str())) {
        return PerformedResult();
    }
    return FailedResult(L"Failed to permanently delete file: " + path);
}

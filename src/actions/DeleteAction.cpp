#include "actions/DeleteAction.h"

// How a delete runs. The file is first opened with delete access while denying writers: a file
// another program still writes (or holds without delete sharing) is left alone and the action is
// postponed. A permanent delete then goes through that very handle.
//
// The shell's Recycle Bin delete destroys a file for good, and still reports success, whenever the
// bin refuses it: a network share, a removable drive without a bin, a file too big for the bin (on
// Windows), a file on another device than the trash or missing trash folders (under Wine). So before
// the shell runs, a second name (a hard link) of the file is made beside it. Afterwards the link
// count tells the outcome: two names left means the file went into the bin (a rename there), one
// means it was destroyed, and the link is renamed back to the original name, so the file stays and
// the action fails with a clear message. Where no link can be made, only fixed drives are trusted
// to have a bin. The shell takes no long path form: a path of 260 characters or more, or one whose
// names end in a dot or a blank, is handed over in its 8.3 short form, or refused when it has none.
//
// A refusal by the bin is final: trying again would meet the same bin. The second name and the
// original name coming back are noted as the program's own changes, no arrival for any rule: the
// watcher reports them, and the file put back would otherwise queue the same delete again.
//
// Under Wine the trash lives in $XDG_DATA_HOME; a file on another device is copied there and the
// original removed, so the link count reads "destroyed" although the bin holds a copy. The file is
// kept all the same (the copy cannot be told apart from a file destroyed by a bin without a trace);
// that one copy stays in the bin.

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "actions/HeldFile.h"
#include "actions/OwnChanges.h"
#include "actions/QueuedAction.h"
#include "core/Owners.h"
#include "core/PathHelpers.h"

namespace {

constexpr wchar_t kKeeperSuffix[] = L".swkeep";

// The shell's delete with undo: the file goes to the Recycle Bin with no question and no progress
// window. The shell takes a list of paths ended by an empty one, and counts as success only a zero
// result with nothing aborted (a user or a hook can cancel part of the operation).
bool ShellRecycle(const std::wstring& shellPath) {
    std::wstring list = shellPath;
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

std::wstring WithoutLongPrefix(const std::wstring& path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        return L"\\\\" + path.substr(8);
    }
    if (path.compare(0, 4, L"\\\\?\\") == 0) {
        return path.substr(4);
    }
    return path;
}

std::wstring ShortForm(const std::wstring& path) {
    std::wstring buffer(32768, L'\0');
    DWORD length =
        GetShortPathNameW(ToLongPath(path).c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) {
        return std::wstring();
    }
    buffer.resize(length);
    return WithoutLongPrefix(buffer);
}

bool ShellCanTake(const std::wstring& path) {
    return !path.empty() && path.size() < MAX_PATH && !PathNeedsExactForm(path);
}

// Tries a new name beside the file until one is free; empty when no link could be made.
std::wstring MakeKeeperLink(const std::wstring& path) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    DWORD mixed = GetCurrentProcessId() ^ GetCurrentThreadId() ^ counter.LowPart;
    for (int attempt = 0; attempt < 8; ++attempt) {
        wchar_t suffix[32] = {};
        swprintf(suffix, 32, L".%08lx", static_cast<unsigned long>(mixed + attempt * 7919u));
        std::wstring keeper = path + suffix + kKeeperSuffix;
        NoteOwnNonArrival(keeper);
        if (CreateHardLinkW(ToLongPath(keeper).c_str(), ToLongPath(path).c_str(), nullptr)) {
            return keeper;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) {
            return std::wstring();
        }
    }
    return std::wstring();
}

DWORD LinkCount(const std::wstring& path) {
    UniqueHandle file(CreateFileW(ToLongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.handle, &info)) {
        return 0;
    }
    return info.nNumberOfLinks;
}

std::wstring VolumeRoot(const std::wstring& path) {
    std::wstring normal = NormalizeFullPath(path);
    if (normal.size() >= 3 && normal[1] == L':') {
        return normal.substr(0, 3);
    }
    if (HasFullPathRoot(normal)) {  // \\server\share\ .
        size_t server = normal.find(L'\\', 2);
        size_t share = server == std::wstring::npos ? std::wstring::npos : normal.find(L'\\', server + 1);
        return share == std::wstring::npos ? normal + L"\\" : normal.substr(0, share + 1);
    }
    return std::wstring();
}

ActionResult RecycleFile(const std::wstring& path) {
    const std::wstring failed = L"Failed to move file to Recycle Bin: " + path;
    std::wstring shellPath;
    std::wstring error;
    if (!RecycleBinShellPath(path, shellPath, error)) {
        return FinalFailedResult(error);
    }

    std::wstring keeper = MakeKeeperLink(path);
    if (keeper.empty()) {
        // Without a second name the outcome cannot be checked: only a fixed drive has a bin for sure.
        std::wstring root = VolumeRoot(path);
        if (root.empty() || GetDriveTypeW(root.c_str()) != DRIVE_FIXED) {
            return FinalFailedResult(
                L"The Recycle Bin cannot take files from this drive, so the file was kept: " + path);
        }
        return ShellRecycle(shellPath) ? PerformedResult() : FailedResult(failed);
    }

    // The second name goes again unless it has become the file's only one.
    TemporaryFile secondName(keeper);
    bool shellOk = ShellRecycle(shellPath);
    bool originalLeft = GetFileAttributesW(ToLongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (originalLeft) {
        return FailedResult(failed);
    }
    if (LinkCount(keeper) >= 2) {  // the bin holds the other name
        return shellOk ? PerformedResult() : FailedResult(failed);
    }
    // Destroyed: the second name is now the file's only one. Give it its name back.
    secondName.Commit();
    NoteOwnNonArrival(path);
    if (!MoveFileExW(ToLongPath(keeper).c_str(), ToLongPath(path).c_str(), 0)) {
        return FinalFailedResult(L"The Recycle Bin would have deleted the file for good; it was kept as: " +
                                 keeper);
    }
    return FinalFailedResult(L"The Recycle Bin would have deleted the file for good, so it was kept: " +
                             path);
}

}  // namespace

bool RecycleBinShellPath(const std::wstring& path, std::wstring& shellPath, std::wstring& error) {
    std::wstring normal = HasFullPathRoot(path) ? NormalizeFullPath(path) : path;
    if (ShellCanTake(normal)) {
        shellPath = normal;
        return true;
    }
    // The folder's short form first, so the bin shows the file's own name where that is enough.
    PathParts parts = SplitPath(normal);
    std::wstring shortFolder = ShortForm(parts.folder);
    if (!shortFolder.empty() && !NameNeedsExactForm(parts.name) &&
        ShellCanTake(JoinPath(shortFolder, parts.name))) {
        shellPath = JoinPath(shortFolder, parts.name);
        return true;
    }
    std::wstring shortPath = ShortForm(normal);
    if (ShellCanTake(shortPath)) {
        shellPath = shortPath;
        return true;
    }
    if (normal.size() >= MAX_PATH) {
        error = L"Path is too long for the Recycle Bin and has no short form, so the file was kept: " + path;
    } else {
        error =
            L"A name ending in a dot or a blank cannot be handed to the Recycle Bin and has no short "
            L"form, so the file was kept: " +
            path;
    }
    return false;
}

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

    const std::wstring failure = action.skipRecycleBin ? L"Failed to permanently delete file: " + path
                                                       : L"Failed to move file to Recycle Bin: " + path;
    // Delete access, sharing only reading: refused while another program writes the file or holds it
    // without delete sharing, and no writer can start while it is open.
    UniqueHandle file(CreateFileW(longPath.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        if (GetLastError() == ERROR_SHARING_VIOLATION) {
            return InUseResult(failure);
        }
        return FailedResult(failure);
    }

    if (!action.skipRecycleBin) {
        file.Close();  // the shell opens the file itself
        return RecycleFile(path);
    }

    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(file.handle, FileDispositionInfo, &disposition, sizeof(disposition))) {
        file.Close();
        return PerformedResult();
    }
    return FailedResult(failure);
}

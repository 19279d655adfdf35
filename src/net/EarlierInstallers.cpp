#include "net/EarlierInstallers.h"

#include "core/PathHelpers.h"
#include "base/SessionLog.h"
#include "core/RuleModel.h"
#include "net/ReleaseInfo.h"
#include "net/UpdateDownload.h"

namespace {

NetWorker gRemovalThread;  // main thread only

}  // namespace

bool IsDownloadedInstallerName(const std::wstring& name) {
    const std::wstring prefix = LowerAscii(kInstallerNamePrefix);
    const std::wstring suffix = L".exe";
    if (name.size() <= prefix.size() + suffix.size())
        return false;
    std::wstring lower = LowerAscii(name);
    if (lower.compare(0, prefix.size(), prefix) != 0 ||
        lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return IsValidVersion(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

EarlierInstallers RemoveEarlierInstallers(const std::wstring& folder) {
    EarlierInstallers result;
    if (folder.empty())
        return result;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(ToLongPath(folder + kInstallerNamePrefix + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return result;
    do {
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            !IsDownloadedInstallerName(entry.cFileName))
            continue;
        std::wstring path = folder + entry.cFileName;
        // Exclusive, with delete access, deleted as the handle closes: a setup running from the file
        // makes the open fail, and while it is open nobody else can start or open the file.
        HANDLE file = CreateFileW(ToLongPath(path).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            result.kept.push_back(path);
            LogDetailed(L"Earlier update installer kept (in use): path='" + path + L"' error=" +
                        std::to_wstring(error));
            continue;
        }
        CloseHandle(file);
        result.removed.push_back(path);
        LogDetailed(L"Earlier update installer removed: path='" + path + L"'");
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return result;
}

void StartEarlierInstallerRemoval() {
    // Without a thread the files wait for a later start: no file work on the window's thread.
    if (!gRemovalThread.Start([] { RemoveEarlierInstallers(UserTempFolder()); }))
        LogDetailed(L"Removal of earlier update installers could not be started: error=" +
                    std::to_wstring(GetLastError()));
}

bool JoinEarlierInstallerRemoval(ULONGLONG deadline) {
    return gRemovalThread.Join(deadline, L"Removal of earlier update installers");
}

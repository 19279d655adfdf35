#pragma once
// Installers of earlier updates. The download leaves "SortwellSetup_<version>.exe" in the user's
// temporary folder, and the setup it starts cannot delete the file it runs from. At the next start
// the program removes such files: only names of its own pattern, only in its own temporary folder,
// and only when no setup runs from them. A running program's file cannot be opened for deletion
// (the open fails with access denied or a sharing violation), so one that is still in use stays
// for a later start; the same open that would fail is the one that deletes, so there is no moment
// between a check and the removal.
//
// The removal runs on a worker thread started at startup, after the single-instance check (so no
// other copy of the program is downloading meanwhile). The update offer waits for it before a new
// download, which could otherwise meet the file it writes.

#include <windows.h>

#include <string>
#include <vector>

#include "net/NetWorker.h"

constexpr wchar_t kInstallerNamePrefix[] = L"SortwellSetup_";

// "SortwellSetup_" + a version of 1 to 4 dot-separated numbers of 1 to 9 digits + ".exe", prefix
// and extension in any letter case (file names are not case-sensitive).
bool IsDownloadedInstallerName(const std::wstring& name);

struct EarlierInstallers {
    std::vector<std::wstring> removed;  // full paths
    std::vector<std::wstring> kept;     // still in use, or not removable
};

// Removes the downloaded installers directly in folder (ending in a separator) that nothing runs
// from; folders and links of that name are left alone. One Detailed log line per file.
EarlierInstallers RemoveEarlierInstallers(const std::wstring& folder);

// Startup: RemoveEarlierInstallers of the user's temporary folder, on a worker thread.
void StartEarlierInstallerRemoval();
// Waits for that thread until deadline (by default until it ends); false when it was left behind.
bool JoinEarlierInstallerRemoval(ULONGLONG deadline = kNoDeadline);

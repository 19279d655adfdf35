#pragma once
// Where a move or zip action puts a file, decided in one place for the actions and for the preview.
// The destination is read the way the command-line move command reads its target (an existing
// folder receives the file under its own name, anything else is the new file path, a trailing
// separator insists on a folder). Creating a missing destination folder is the only change the
// decision can make, and it is left to the caller's folder check: the actions pass
// EnsureDestinationFolder, a preview passes CheckDestinationFolder, which only looks.

#include <functional>
#include <string>

// True when the folder exists (or, with createIfMissing, exists afterwards); otherwise false with an
// English text that names the folder.
using DestinationFolderCheck = bool (*)(const std::wstring& folder, bool createIfMissing,
                                        std::wstring& error);

// Looks only: true when the folder exists, or is missing while createIfMissing is set (it would be
// created); otherwise false with the text EnsureDestinationFolder would give.
bool CheckDestinationFolder(const std::wstring& folder, bool createIfMissing, std::wstring& error);

// The final path of a moved file and the folder and name its conflict names are built from (the
// source name when the target is a folder, the typed name otherwise).
struct PlannedMove {
    std::wstring finalPath;
    std::wstring folder;
    std::wstring name;
};

// resolvedTarget is the expanded destination resolved against the source's folder. False with an
// English text in error when there is no target (access denied, a trailing separator on a file, a
// folder that is missing and may not be created).
bool PlanMoveTarget(const std::wstring& resolvedTarget, const std::wstring& sourceName,
                       bool createDestination, DestinationFolderCheck folderCheck, PlannedMove& target,
                       std::wstring& error);

// The archive a resolved destination names for a file: an existing folder or a trailing separator
// gives the file's name with ".zip" in that folder, anything else is the archive itself.
bool ResolveArchivePath(const std::wstring& resolvedDestination, const std::wstring& fileName,
                        bool createDestination, DestinationFolderCheck folderCheck, std::wstring& archivePath,
                        std::wstring& error);

// The first numbered form of name (" (1)" up to " (9999)" before the extension) that taken refuses;
// empty when every one is taken.
std::wstring FirstFreeNumberedName(const std::wstring& name,
                                   const std::function<bool(const std::wstring&)>& taken);

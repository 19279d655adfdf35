#pragma once
// Move and rename: carries one file to the place a rule's destination names, with the conflict
// policy deciding when the target name is taken (actions/ConflictName.h). The name helpers are
// shared with the zip action.

#include <string>

#include "actions/ActionResult.h"

struct QueuedAction;

ActionResult ExecuteMoveAction(const QueuedAction& action);

// Where a move of source puts the file, the destination template read as ExecuteMoveAction reads
// it, before any conflict: only attributes are read, nothing is created.
struct MoveTarget {
    std::wstring finalPath;       // the file's new full path
    std::wstring targetFolder;    // the folder it lands in
    std::wstring targetName;      // the name the conflict names are built from
    std::wstring folderToEnsure;  // a missing folder the move needs (created when allowed); or empty
};
// False with the error text when the destination cannot work (empty, a file where a folder must
// be, access denied).
bool ResolveMoveTarget(const std::wstring& source, const std::wstring& actionTarget, MoveTarget& target,
                       std::wstring& error);

// A file name split at its last dot. A name without a dot, or whose only dot is its first
// character (.profile), is all stem with no extension; a trailing dot gives an empty extension that
// still counts as one.
struct NameParts {
    std::wstring stem;
    std::wstring extension;  // without the dot
    bool hasExtension = false;
};
NameParts SplitNameExtension(const std::wstring& name);

// Replaces every "${NAME}" by the stem of fileName, then every "${EXTENSION}" by its extension.
std::wstring ExpandDestinationTemplate(const std::wstring& pattern, const std::wstring& fileName);

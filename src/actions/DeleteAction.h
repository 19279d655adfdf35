#pragma once
// Delete: a file goes to the Recycle Bin, or is deleted permanently when the rule skips the bin;
// a folder is removed only when it is empty.

#include <string>

#include "actions/ActionResult.h"

struct QueuedAction;

ActionResult ExecuteDeleteAction(const QueuedAction& action);

// The path the shell's Recycle Bin operation can take for the file: the plain path, or its 8.3 short
// form when the path has 260 characters or more or a name ending in a dot or a blank (which the
// shell would strip and so reach another file). False with an English text when there is none.
bool RecycleBinShellPath(const std::wstring& path, std::wstring& shellPath, std::wstring& error);

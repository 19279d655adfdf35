#pragma once
// The destination folder of a move or zip action: checked, and created level by level when the rule
// asks for it. Created folders are noted as the program's own changes, so a watcher of a parent does
// not take them for the user's.

#include <string>

// True when the folder exists afterwards, creating it with all missing parents when createIfMissing
// is set. On failure error receives an English text naming the folder as passed in.
bool EnsureDestinationFolder(const std::wstring& folder, bool createIfMissing, std::wstring& error);

#pragma once
// The paths the program's own actions have just produced: a file moved or renamed to, an archive
// (and its temporary sibling) written, a destination folder made. Change handling and scans ask
// here so that an item the program itself made is not taken for a new arrival: a destination
// inside the watched folder would otherwise feed the rules forever ("a (1) (1) (1).txt",
// "a.txt.zip.zip", "sub\sub\sub\a.txt").
//
// The actions note a path just before the file system operation that makes it, so the watch event
// it causes always finds it noted. Any thread; one lock, held briefly.

#include <string>

// Notes path as produced now (64-bit tick count).
void NoteOwnChange(const std::wstring& path);

// The tick at which path was last noted, or 0 when it never was (or has been forgotten). Paths are
// compared without a long-path prefix, with "/" as "\", without trailing separators, A-Z folded.
unsigned long long OwnChangeTick(const std::wstring& path);

// True when path was noted less than withinMs ago.
bool IsRecentOwnChange(const std::wstring& path, unsigned long long withinMs);

// How long a watch event for a produced path counts as the program's own.
constexpr unsigned long long kOwnChangeEventWindowMs = 10000;

// Forgets everything (tests).
void ResetOwnChangesForTesting();

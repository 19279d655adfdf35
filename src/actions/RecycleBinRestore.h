#pragma once
// Putting a file back from the Recycle Bin, the way Explorer's "Restore" does it: the bin is the
// shell's Recycle Bin folder, its items carry the place they were deleted from, and the item's own
// "undelete" verb moves it back there. Nothing else is touched: an item that cannot be found or
// restored stays in the bin, and a file whose old place is taken again is not restored over it.
//
// Runs on a worker thread with COM initialised (the undo worker).

#include <cstdint>
#include <string>
#include <vector>

// One item of the Recycle Bin as the shell shows it.
struct RecycleBinItem {
    std::wstring originalPath;  // the folder it was deleted from and its name
    std::uint64_t size = 0;
    bool sizeKnown = false;
};

// The bin's items, in the shell's order. Empty when the bin cannot be opened.
std::vector<RecycleBinItem> ListRecycleBin();

// Restores the file that was deleted from originalPath (of this size, when the bin tells sizes;
// the most recently deleted one when several match). False with an English text when it is not in
// the bin, its old place is taken, or the shell did not restore it; nothing has changed then.
bool RestoreFromRecycleBin(const std::wstring& originalPath, std::uint64_t size, std::wstring& error);

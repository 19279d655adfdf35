#pragma once
// One entry of the history of what the program did ("actions.history"), and the file's line forms.
// Pure functions, checked without files; engine-free, so the actions and the windows share them.
//
// The file is one of the program's own text files: one byte per character (characters above U+00FF
// as "\uXXXX"), CR LF line ends, "|"-separated fields escaped like the rules file. It starts with
// the line "# Sortwell history version=1", then holds two kinds of lines:
//   R|id|time|folder|rule|type|outcome|source|destination|entry|size|writeTime|state|stateTime|
//     restoredPath|restoredSize|restoredWriteTime|#checksum      one executed action
//   U|id|state|stateTime|restoredPath|restoredSize|restoredWriteTime|#checksum
//                                                               a later change of its undo state
// Every line ends in the FNV-1a checksum of the bytes before "|#", so a line cut off by a kill,
// or damaged in any other way, is recognised and skipped by itself; the rest of the file still reads.

#include <cstdint>
#include <string>
#include <vector>

// What the action made of the file.
enum class HistoryOutcome {
    Moved,               // moved or renamed: destination is the final path
    Zipped,              // moved into an archive: destination is the archive, entryName the entry
    Recycled,            // sent to the Recycle Bin
    DeletedPermanently,  // deleted for good (a file with "Skip Recycle Bin", or an empty folder)
};

// Where an undo of the record stands.
enum class UndoState {
    None,      // not undone
    Undoing,   // a zip undo has extracted the file to its old place and has not yet removed the
               // entry from the archive; the file is exempt, and undoing again completes it
    Undone,    // put back; the file is exempt from automatic actions while it stays as restored
    Released,  // put back, and the file has since changed or moved: no longer exempt
};

struct HistoryRecord {
    std::uint64_t id = 0;         // unique within the file, increasing
    std::uint64_t timeMs = 0;     // when it ran: milliseconds since 1601-01-01 UTC
    std::wstring folder;          // the monitored folder of the rule
    std::wstring rule;            // the rule's name
    std::int32_t actionType = 0;  // ActionType of the rule: 0 move or rename, 1 zip, 2 delete
    HistoryOutcome outcome = HistoryOutcome::Moved;
    std::wstring source;          // the file's path before the action
    std::wstring destination;     // Moved: the final path; Zipped: the archive; otherwise empty
    std::wstring entryName;       // Zipped: the entry's name in the archive
    std::uint64_t size = 0;       // the file's size as it left
    std::uint64_t writeTime = 0;  // its last-write time as it left (FILETIME ticks, UTC)

    UndoState undoState = UndoState::None;
    std::uint64_t undoTimeMs = 0;
    std::wstring restoredPath;  // where the undo put the file (a numbered name when the old one was taken)
    std::uint64_t restoredSize = 0;
    std::uint64_t restoredWriteTime = 0;
};

constexpr char kHistoryHeader[] = "# Sortwell history version=1";

// "moved", "zipped", "recycled", "deleted"; "none", "undoing", "undone", "released".
const char* HistoryOutcomeName(HistoryOutcome outcome);
const char* UndoStateName(UndoState state);

// The record's R line and an undo-state U line, without line ends.
std::string FormatHistoryRecordLine(const HistoryRecord& record);
std::string FormatHistoryStateLine(const HistoryRecord& record);

// The header and one R line per record (undo states folded in), each ending in CR LF.
std::string FormatHistoryFile(const std::vector<HistoryRecord>& records);

// What a read found besides the records.
struct HistoryReadStats {
    std::size_t damagedLines = 0;  // skipped: cut off, checksum or fields wrong, unknown record
    std::size_t stateLines = 0;    // U lines applied to their records
    bool headerFirst = false;      // the file starts with the header line
    bool endsInLineEnd = true;     // the last line is complete with its line end (or the file is empty)
};

// True when the file read is exactly what FormatHistoryFile would write for its records: nothing
// damaged, no state lines to fold in, the header first and every line ended.
bool IsCompactHistory(const HistoryReadStats& stats, bool empty);

// Reads the file's records in file order, the U lines applied to the records they name. Tolerant:
// a damaged line is skipped on its own, a missing header is not required, the last line may lack
// its line end only if it is complete. Never fails.
std::vector<HistoryRecord> ParseHistoryFile(const std::string& bytes, HistoryReadStats* stats = nullptr);

// The records a compaction keeps at nowMs with a retention of days (> 0): those younger than the
// retention, and, whatever their age, those whose file is still exempt (Undoing, Undone), so that an
// undone file is never taken again only because its record grew old.
std::vector<HistoryRecord> CompactHistoryRecords(std::vector<HistoryRecord> records, std::uint64_t nowMs,
                                                 int days);

// Whether the record's undo keeps its file away from automatic actions.
bool HoldsExemption(const HistoryRecord& record);

// Whether the record can be undone at all (a permanent delete cannot; an undone one is done).
bool IsUndoable(const HistoryRecord& record);

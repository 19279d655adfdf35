#pragma once
// The history of what the program did: every action that really ran (Running mode, from watching,
// scans, the startup scan and retries; never a simulation, a skip or a failure) becomes one
// HistoryRecord in "actions.history" in the data folder, and later carries its undo state.
//
// The file is read and compacted once at startup (OpenActionHistory), kept open, and each new
// record or state change is one append of one line, so a kill at any instant cuts at most the last
// line, which the reader skips. The records also live in memory for the History tab.
//
// An undone file is exempt from automatic actions while it stays as the undo left it (same size and
// last-write time at the same place): change handling and the scans ask IsExemptFromAutomaticActions
// before they test a file against the rules. The exemption is the record's undo state, so it
// survives a restart.
//
// Any thread; one lock, held briefly (a record's line is written under it, the file work of the
// startup read is done before anyone else runs).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actions/ActionResult.h"
#include "actions/HistoryRecord.h"

struct QueuedAction;

// A file's size and last-write time, as the history compares them.
struct FileIdentity {
    bool exists = false;
    bool folder = false;
    std::uint64_t size = 0;
    std::uint64_t writeTime = 0;  // FILETIME ticks
};
FileIdentity ReadFileIdentity(const std::wstring& path);

// GetDataDirectory() + "actions.history".
std::wstring GetHistoryFilePath();

// Startup: reads the file, keeps the records of the last historyDays days (and those still holding
// an exemption; historyDays 0 keeps only those), rewrites it atomically when that changed anything,
// and opens it for appending. False when the file exists but cannot be read: it is then left
// untouched and nothing is recorded in this session.
bool OpenActionHistory(int historyDays);

// Shutdown (and tests): closes the file and forgets the records in memory.
void CloseActionHistory();

// Dispatch's hook, after an action ran: records it when it was performed for real and the setting
// historyDays is above 0. before is the file as it was just before the action.
void RecordExecutedAction(const QueuedAction& action, const ActionResult& result, const FileIdentity& before);

// The records, oldest first. Shared and immutable: a state change replaces the record.
using HistoryEntries = std::vector<std::shared_ptr<const HistoryRecord>>;
HistoryEntries CopyHistory();
std::size_t HistoryRecordCount();

// The record with this id; false when there is none.
bool FindHistoryRecord(std::uint64_t id, HistoryRecord& record);

// Sets the record's undo state and where the file now is (restored identity for the exemption),
// writes the change as one line and updates the exemption. False when there is no such record.
bool ChangeUndoState(std::uint64_t id, UndoState state, const std::wstring& restoredPath,
                     const FileIdentity& restored);

// True when path is a file that an undo put back and that is still as the undo left it. A file
// that has changed or is gone since loses its exemption for good (its record becomes Released).
bool IsExemptFromAutomaticActions(const std::wstring& path);

// The main window's side of MSG_HISTORY_CHANGED: a change posts it only while no earlier post is
// unacknowledged, so a burst of actions costs the window one refresh. Call when handling it.
void AcknowledgeHistoryChange();

// Diagnostics for checks: lines appended since the file was opened.
std::uint64_t HistoryAppendCount();

#pragma once
// The file forms of the action queue: "actions.queue" (one line per entry, ten "|"-separated
// fields) and its journal "actions.queue.journal" of removals and additions made since the queue
// file was last written whole. Pure functions, so they are checked without files; the queue
// (engine/ActionQueue.h) does the reading and writing.

#include <cstdint>
#include <string>
#include <vector>

struct QueuedAction;
using ActionQueue = std::vector<QueuedAction>;

// One entry's line, without its line end.
std::string FormatQueueLine(const QueuedAction& action);

// "[Queue]" and one line per entry, each ending in CR LF.
std::string FormatQueueFile(const ActionQueue& queue);

// The tolerant reader of a queue file (nowMs replaces a dueMs of 0).
ActionQueue ParseQueueFile(const std::string& bytes, std::uint64_t nowMs);

// The first line of a journal that extends exactly this queue file:
// "[Journal] <length>:<checksum>" (FNV-1a 64 of the bytes, 16 hex digits), without its line end.
std::string JournalHeaderFor(const std::string& queueBytes);

// The queue that a queue file and its journal hold together. The journal applies only when its
// first line names this very queue file (JournalHeaderFor); each complete "-" line removes the
// first entry whose line equals the rest, each complete "+" line appends an entry.
ActionQueue ParseQueueFiles(const std::string& queueBytes, const std::string& journalBytes,
                            std::uint64_t nowMs);

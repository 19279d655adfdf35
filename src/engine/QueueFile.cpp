/*
 * Turns the action queue into lines of text and back, and brings a saved queue up to date from a
 * journal of later additions and removals. Each entry is one line of fields split by bars, written
 * by FormatQueueLine and read by ParseEntryLine, so the two must agree on field order. A journal
 * counts only when its first line matches the size and checksum of the queue bytes it is read
 * with. Its removals name entries by their exact text, which is why parsed entries keep their line
 * beside the action.
 */
#include "engine/QueueFile.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "core/RulesFile.h"
#include "core/TextFile.h"
#include "engine/ActionQueue.h"

namespace {

constexpr char kQueueHeader[] = "[Queue]";
constexpr char kJournalHeader[] = "[Journal] ";
// The least a line must have; the folder and rule name after these are optional.
constexpr std::size_t kQueueFieldCount = 10;
constexpr std::int32_t kDefaultRetryDelaySeconds = 600;

// FNV-1a over the bytes: names the queue file a journal extends.
std::uint64_t Checksum(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : bytes) {
        // The cast keeps a byte such as 0xE9 at 233; a signed char would sign-extend and alter the
        // high bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

// Size and hash together tie a journal to exact queue bytes: an empty string gives "[Journal]
// 0:cbf29ce484222325". The line end is not included; ParseQueueFiles adds it before comparing.
std::string JournalHeaderFor(const std::string& queueBytes) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%s%zu:%016llx", kJournalHeader, queueBytes.size(),
                  static_cast<unsigned long long>(Checksum(queueBytes)));
    return buffer;
}

namespace {

// Reads digits up to the first other character, so "12x" gives 12 while an empty field or "-5"
// gives 0. Too large a number stays at the maximum instead of wrapping.
std::uint64_t ParseLeadingUnsigned(const std::string& field) {
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (char c : field) {
        if (c < '0' || c > '9') {
            break;
        }
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since the product itself could wrap: at 1844674407370955161 a
        // next digit 5 still fits exactly, a 6 does not.
        if (value > (kMax - digit) / 10) {
            return kMax;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Empty fields are kept so that positions stay fixed: "a||b" gives three fields, and an empty line
// gives one empty field.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = line.find('|', start);
        if (bar == std::string::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

// Undoes the writer's steps in reverse order: widen the bytes first, then resolve the escapes.
std::wstring ReadTextField(const std::string& field) {
    return UnescapeField(FromSingleByte(field));
}

// One entry line (leading white space already removed); false for a line with too few fields.
bool ParseEntryLine(const std::string& line, std::uint64_t nowMs, QueuedAction& a) {
    std::vector<std::string> f = SplitFields(line);
    if (f.size() < kQueueFieldCount) {
        return false;
    }
    // Clears whatever the caller's object held, so a line without the optional fields leaves them
    // at their defaults.
    a = QueuedAction{};
    a.createdMs = ParseLeadingUnsigned(f[0]);
    a.dueMs = ParseLeadingUnsigned(f[1]);
    a.path = ReadTextField(f[2]);
    a.actionType = ReadNumberField(FromSingleByte(f[3]));
    a.actionTarget = ReadTextField(f[4]);
    a.skipRecycleBin = f[5] == "1";
    a.conflictPolicy = ReadNumberField(FromSingleByte(f[6]));
    a.createDestination = f[7] == "1";
    a.retriesLeft = std::max(0, ReadNumberField(FromSingleByte(f[8])));
    a.retryDelaySeconds = ReadNumberField(FromSingleByte(f[9]));
    if (a.retryDelaySeconds < 1) {
        a.retryDelaySeconds = kDefaultRetryDelaySeconds;
    }
    // A due time of 0, which an empty or non-numeric field also yields, makes the entry due now.
    if (a.dueMs == 0) {
        a.dueMs = nowMs;
    }
    a.priority = -1;
    // Fields 11 and 12, the monitored folder and the rule's name, came later: older files lack them.
    if (f.size() >= kQueueFieldCount + 2) {
        // Both fields are needed: a line with only eleven is accepted, but its eleventh is
        // ignored.
        a.folderPath = ReadTextField(f[10]);
        a.ruleName = ReadTextField(f[11]);
    }
    return true;
}

struct ParsedEntry {
    std::string line;  // as the file holds it
    QueuedAction action;
};

// Skips everything before the queue header, then drops blank lines and lines with too few fields
// without giving up on the rest.
std::vector<ParsedEntry> ParseQueueEntries(const std::string& bytes, std::uint64_t nowMs) {
    std::vector<ParsedEntry> entries;
    bool inSection = false;
    for (const std::string& raw : SplitFileLines(bytes)) {
        std::size_t first = raw.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) {
            continue;
        }
        std::string line = raw.substr(first);
        if (!inSection) {
            inSection = line == kQueueHeader;
            continue;
        }
        ParsedEntry entry;
        if (ParseEntryLine(line, nowMs, entry.action)) {
            entry.line = std::move(line);
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace

// The priority is not written; reading sets it to -1.
std::string FormatQueueLine(const QueuedAction& a) {
    std::string out = std::to_string(a.createdMs);
    out += '|';
    out += std::to_string(a.dueMs);
    out += '|';
    // EscapeField turns every character above U+00FF into "\uXXXX", so the one-byte form holds
    // every entry completely and no entry is ever cut or left out.
    out += ToSingleByte(EscapeField(a.path));
    out += '|';
    out += std::to_string(a.actionType);
    out += '|';
    out += ToSingleByte(EscapeField(a.actionTarget));
    out += '|';
    out += a.skipRecycleBin ? '1' : '0';
    out += '|';
    out += std::to_string(a.conflictPolicy);
    out += '|';
    out += a.createDestination ? '1' : '0';
    out += '|';
    out += std::to_string(a.retriesLeft);
    out += '|';
    out += std::to_string(a.retryDelaySeconds);
    // The history's folder and rule name, only where there are any: an entry without them keeps the
    // ten fields, so a file written before them is written again byte for byte the same.
    if (!a.folderPath.empty() || !a.ruleName.empty()) {
        out += '|';
        out += ToSingleByte(EscapeField(a.folderPath));
        out += '|';
        out += ToSingleByte(EscapeField(a.ruleName));
    }
    return out;
}

std::string FormatQueueFile(const ActionQueue& queue) {
    std::string out = kQueueHeader;
    out += "\r\n";
    for (const QueuedAction& a : queue) {
        out += FormatQueueLine(a);
        out += "\r\n";
    }
    return out;
}

ActionQueue ParseQueueFile(const std::string& bytes, std::uint64_t nowMs) {
    // An empty journal cannot match the header, so nothing is replayed.
    return ParseQueueFiles(bytes, std::string(), nowMs);
}

ActionQueue ParseQueueFiles(const std::string& queueBytes, const std::string& journalBytes,
                            std::uint64_t nowMs) {
    std::vector<ParsedEntry> entries = ParseQueueEntries(queueBytes, nowMs);
    std::vector<bool> removed(entries.size(), false);
    const std::string header = JournalHeaderFor(queueBytes) + "\r\n";
    // The header includes its line end, so a journal whose first line was cut short is ignored as
    // a whole, like one belonging to other queue bytes.
    if (journalBytes.compare(0, header.size(), header) == 0) {
        // Lines to the indices of the entries holding them, earliest first.
        std::unordered_map<std::string, std::vector<std::size_t>> byLine;
        // Per line text, the position in its byLine list where the next removal starts looking, so
        // repeated removals don't rescan.
        std::unordered_map<std::string, std::size_t> nextOf;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            byLine[entries[i].line].push_back(i);
        }
        std::size_t start = header.size();
        for (;;) {
            std::size_t lf = journalBytes.find('\n', start);
            if (lf == std::string::npos) {
                break;  // a line cut off by a crash was never acted on
            }
            std::size_t end = lf > start && journalBytes[lf - 1] == '\r' ? lf - 1 : lf;
            std::string line = journalBytes.substr(start, end - start);
            start = lf + 1;
            if (line.size() < 2) {
                continue;
            }
            std::string rest = line.substr(1);
            // Takes out one entry per removal, the earliest still present. With equal lines at
            // indices 0 and 3, the first removal marks 0, the second 3, and a third does nothing.
            if (line[0] == '-') {
                auto found = byLine.find(rest);
                if (found == byLine.end()) {
                    continue;
                }
                std::size_t& next = nextOf[rest];
                while (next < found->second.size() && removed[found->second[next]]) {
                    ++next;
                }
                if (next < found->second.size()) {
                    removed[found->second[next]] = true;
                    ++next;
                }
            } else if (line[0] == '+') {
                ParsedEntry entry;
                if (ParseEntryLine(rest, nowMs, entry.action)) {
                    entry.line = rest;
                    // The index must be taken before the push below. Registering the addition lets
                    // a later removal cancel it, and removed must grow in step with entries.
                    byLine[rest].push_back(entries.size());
                    entries.push_back(std::move(entry));
                    removed.push_back(false);
                }
            }
        }
    }
    // Removed entries were only marked until now, because byLine holds indices that erasing would
    // shift. Survivors keep file order, followed by the journal's additions.
    ActionQueue queue;
    queue.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!removed[i]) {
            queue.push_back(std::move(entries[i].action));
        }
    }
    return queue;
}

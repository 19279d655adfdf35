/*
 * Turns history records into checksummed text lines and reads them back, applying later undo-state
 * lines to the records they name. On the way out, a line's fields are joined with "|" and the
 * checksum is appended last. On the way in, the checksum is verified first, then the line is split
 * and its fields converted, so damaged text never reaches a record. Both directions share the name
 * tables and the field order, so a change to one side needs the same change to the other. The last
 * functions decide which records a compaction keeps and whether the file needs one.
 */
#include "actions/HistoryRecord.h"

#include <cstdio>
#include <string_view>
#include <limits>
#include <unordered_map>

#include "core/RulesFile.h"
#include "core/TextFile.h"

namespace {

// An R line is 12 fields of its own, 5 state fields and the checksum. The parser sees 17, because
// the checksum is cut off before splitting.
constexpr std::size_t kRecordFieldCount = 18;  // with the checksum
constexpr std::size_t kStateFieldCount = 8;
constexpr std::uint64_t kMsPerDay = 24ull * 60 * 60 * 1000;

struct OutcomeName {
    HistoryOutcome outcome;
    const char* name;
};
// The same table serves writing and reading: a renamed entry makes lines already written with the
// old name count as damaged.
const OutcomeName kOutcomes[] = {{HistoryOutcome::Moved, "moved"},
                                 {HistoryOutcome::Zipped, "zipped"},
                                 {HistoryOutcome::Recycled, "recycled"},
                                 {HistoryOutcome::DeletedPermanently, "deleted"}};

struct StateName {
    UndoState state;
    const char* name;
};
const StateName kStates[] = {{UndoState::None, "none"},
                             {UndoState::Undoing, "undoing"},
                             {UndoState::Undone, "undone"},
                             {UndoState::Released, "released"}};

// FNV-1a in 32 bits; the multiplication is meant to wrap. VerifiedBody repeats this loop over a
// view, so the two must stay identical.
std::uint32_t Checksum(const std::string& bytes) {
    std::uint32_t hash = 2166136261u;
    for (char c : bytes) {
        // Without the cast a byte from 0x80 up could be sign-extended and flip the upper bits of
        // the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// Must come last, since the checksum covers everything before "|#". The suffix is always 10
// characters, a length VerifiedBody insists on.
std::string WithChecksum(std::string line) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "|#%08x", static_cast<unsigned>(Checksum(line)));
    return line + buffer;
}

std::string Text(const std::wstring& text) {
    return ToSingleByte(EscapeField(text));
}

// A text field: one byte per character; only a field with a backslash needs the unescaping.
std::wstring ReadText(std::string_view field) {
    if (field.find('\\') == std::string_view::npos) {
        std::wstring text(field.size(), L'\0');
        for (size_t i = 0; i < field.size(); ++i)
            text[i] = static_cast<unsigned char>(field[i]);
        return text;
    }
    return UnescapeField(FromSingleByte(std::string(field)));
}

// Exact unsigned decimal: digits only, no overflow. False for anything else.
bool ReadUnsigned(std::string_view field, std::uint64_t& value) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so anything longer is refused
    // outright, leading zeros included.
    if (field.empty() || field.size() > 20)
        return false;
    value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return false;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value never wraps. With value 1844674407370955161 a last
        // digit of 5 still passes, while 6 lowers the limit to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

bool ReadOutcome(std::string_view field, HistoryOutcome& outcome) {
    for (const OutcomeName& entry : kOutcomes)
        if (field == entry.name) {
            outcome = entry.outcome;
            return true;
        }
    return false;
}

bool ReadState(std::string_view field, UndoState& state) {
    for (const StateName& entry : kStates)
        if (field == entry.name) {
            state = entry.state;
            return true;
        }
    return false;
}

// Splits at every "|" into at most kMaxFields views; false when there are more.
constexpr std::size_t kMaxFields = 17;
// The views point into the bytes being parsed and are valid only while those live. Entries from
// count on are not set by the split, so check size() before indexing.
struct Fields {
    std::string_view f[kMaxFields];
    std::size_t count = 0;
    std::string_view operator[](std::size_t i) const { return f[i]; }
    std::size_t size() const { return count; }
};

bool SplitFields(std::string_view line, Fields& fields) {
    fields.count = 0;
    for (;;) {
        // Checked before storing, so an 18th field ends the split instead of writing past the
        // array.
        if (fields.count == kMaxFields)
            return false;
        std::size_t bar = line.find('|');
        // Without another bar, substr takes the whole rest. "a||b" gives three fields with an
        // empty middle one, and an empty line gives one empty field, so fields[0] is always set
        // after a successful split.
        fields.f[fields.count++] = line.substr(0, bar);
        if (bar == std::string_view::npos)
            return true;
        line.remove_prefix(bar + 1);
    }
}

char HexDigit(unsigned value) {
    return "0123456789abcdef"[value & 15];
}

// The line without its checksum when the checksum is there and right; false otherwise.
bool VerifiedBody(std::string_view line, std::string_view& body) {
    // Searches from the end, so a "|#" earlier in the line does not matter. The distance of 10
    // means exactly eight digits follow and nothing after them.
    std::size_t mark = line.rfind("|#");
    if (mark == std::string_view::npos || line.size() - mark != 10)
        return false;
    body = line.substr(0, mark);
    std::uint32_t hash = 2166136261u;
    for (char c : body) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // Compares from the highest four bits (shift 28) down to the lowest (shift 0). Only lower-case
    // digits match, as the writer produces them.
    for (int i = 0; i < 8; ++i)
        if (line[mark + 2 + i] != HexDigit(hash >> (28 - 4 * i)))
            return false;
    return true;
}

std::string StateFields(const HistoryRecord& r) {
    std::string out = UndoStateName(r.undoState);
    out += '|';
    out += std::to_string(r.undoTimeMs);
    out += '|';
    out += Text(r.restoredPath);
    out += '|';
    out += std::to_string(r.restoredSize);
    out += '|';
    out += std::to_string(r.restoredWriteTime);
    return out;
}

// The five state fields starting at fields[first].
bool ReadStateFields(const Fields& f, std::size_t first, HistoryRecord& r) {
    // The numbers and the state name can fail and are checked first; the path at first + 2 is
    // converted afterwards. On failure r may already be partly changed, so callers pass a record
    // they can throw away.
    if (!ReadState(f[first], r.undoState) || !ReadUnsigned(f[first + 1], r.undoTimeMs) ||
        !ReadUnsigned(f[first + 3], r.restoredSize) || !ReadUnsigned(f[first + 4], r.restoredWriteTime))
        return false;
    r.restoredPath = ReadText(f[first + 2]);
    return true;
}

bool ParseRecordLine(const Fields& f, HistoryRecord& r) {
    // The count is checked first because the reads below index up to field 16.
    if (f.size() != kRecordFieldCount - 1 || f[0] != "R")
        return false;
    std::uint64_t type = 0;
    if (!ReadUnsigned(f[1], r.id) || !ReadUnsigned(f[2], r.timeMs) || !ReadUnsigned(f[5], type) || type > 2 ||
        !ReadOutcome(f[6], r.outcome) || !ReadUnsigned(f[10], r.size) || !ReadUnsigned(f[11], r.writeTime))
        return false;
    r.folder = ReadText(f[3]);
    r.rule = ReadText(f[4]);
    r.actionType = static_cast<std::int32_t>(type);
    r.source = ReadText(f[7]);
    r.destination = ReadText(f[8]);
    r.entryName = ReadText(f[9]);
    return !r.source.empty() && ReadStateFields(f, 12, r);
}

}  // namespace

const char* HistoryOutcomeName(HistoryOutcome outcome) {
    for (const OutcomeName& entry : kOutcomes)
        if (entry.outcome == outcome)
            return entry.name;
    return "moved";
}

const char* UndoStateName(UndoState state) {
    for (const StateName& entry : kStates)
        if (entry.state == state)
            return entry.name;
    return "none";
}

std::string FormatHistoryRecordLine(const HistoryRecord& r) {
    std::string out = "R|";
    out += std::to_string(r.id);
    out += '|';
    out += std::to_string(r.timeMs);
    out += '|';
    out += Text(r.folder);
    out += '|';
    out += Text(r.rule);
    out += '|';
    out += std::to_string(r.actionType);
    out += '|';
    out += HistoryOutcomeName(r.outcome);
    out += '|';
    out += Text(r.source);
    out += '|';
    out += Text(r.destination);
    out += '|';
    out += Text(r.entryName);
    out += '|';
    out += std::to_string(r.size);
    out += '|';
    out += std::to_string(r.writeTime);
    out += '|';
    out += StateFields(r);
    return WithChecksum(std::move(out));
}

std::string FormatHistoryStateLine(const HistoryRecord& r) {
    std::string out = "U|";
    out += std::to_string(r.id);
    out += '|';
    out += StateFields(r);
    return WithChecksum(std::move(out));
}

std::string FormatHistoryFile(const std::vector<HistoryRecord>& records) {
    std::string out = kHistoryHeader;
    out += "\r\n";
    for (const HistoryRecord& record : records) {
        out += FormatHistoryRecordLine(record);
        out += "\r\n";
    }
    return out;
}

std::vector<HistoryRecord> ParseHistoryFile(const std::string& bytes, HistoryReadStats* stats) {
    std::vector<HistoryRecord> records;
    std::unordered_map<std::uint64_t, std::size_t> byId;
    HistoryReadStats counted;
    // Only a prefix test: a first line that continues after the header text passes here, but is
    // then counted as damaged below.
    counted.headerFirst = bytes.compare(0, sizeof(kHistoryHeader) - 1, kHistoryHeader) == 0;
    counted.endsInLineEnd = bytes.empty() || bytes.back() == '\n';
    std::string_view rest(bytes);
    bool first = true;
    while (!rest.empty()) {
        // CR LF and a lone LF end a line; a last line may lack its line end.
        const std::size_t lf = rest.find('\n');
        std::string_view raw = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        // A line cut off between its CR and its LF is complete.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        const bool isFirst = first;
        first = false;
        // The header is accepted only as the first line; a repeated one further down counts as
        // damaged.
        if (raw.empty() || (isFirst && raw == kHistoryHeader))
            continue;
        std::string_view body;
        Fields fields;
        if (raw[0] == '#' || !VerifiedBody(raw, body) || !SplitFields(body, fields)) {
            ++counted.damagedLines;
            continue;
        }
        if (fields[0] == "R") {
            HistoryRecord record;
            // The first record with an id wins; a later R line with the same id is dropped as
            // damaged.
            if (!ParseRecordLine(fields, record) || byId.count(record.id) != 0) {
                ++counted.damagedLines;
                continue;
            }
            // Stores the index before the push, and an index rather than a pointer, because the
            // vector may move its records as it grows.
            byId[record.id] = records.size();
            records.push_back(std::move(record));
            continue;
        }
        std::uint64_t id = 0;
        // A U line takes effect only when its R line came earlier in the file; otherwise it counts
        // as damaged.
        auto found = fields[0] == "U" && fields.size() == kStateFieldCount - 1 && ReadUnsigned(fields[1], id)
                         ? byId.find(id)
                         : byId.end();
        // Read into a scratch record, so a U line with a bad field leaves the target untouched.
        HistoryRecord changed;
        if (found == byId.end() || !ReadStateFields(fields, 2, changed)) {
            ++counted.damagedLines;
            continue;
        }
        ++counted.stateLines;
        // Only the undo fields are replaced. Several U lines for one id apply in file order, so
        // "undoing" followed by "undone" ends as undone.
        HistoryRecord& target = records[found->second];
        target.undoState = changed.undoState;
        target.undoTimeMs = changed.undoTimeMs;
        target.restoredPath = std::move(changed.restoredPath);
        target.restoredSize = changed.restoredSize;
        target.restoredWriteTime = changed.restoredWriteTime;
    }
    if (stats)
        *stats = counted;
    return records;
}

bool HoldsExemption(const HistoryRecord& record) {
    return record.undoState == UndoState::Undoing || record.undoState == UndoState::Undone;
}

bool IsUndoable(const HistoryRecord& record) {
    if (record.outcome == HistoryOutcome::DeletedPermanently)
        return false;
    return record.undoState == UndoState::None || record.undoState == UndoState::Undoing;
}

std::vector<HistoryRecord> CompactHistoryRecords(std::vector<HistoryRecord> records, std::uint64_t nowMs,
                                                 int days) {
    const std::uint64_t keepMs = days > 0 ? static_cast<std::uint64_t>(days) * kMsPerDay : 0;
    // Clamped to 0 because the unsigned subtraction would wrap when the retention reaches back
    // before time zero. For 30 days keepMs is 2592000000, and a record exactly that old is still
    // kept.
    const std::uint64_t oldest = nowMs > keepMs ? nowMs - keepMs : 0;
    std::vector<HistoryRecord> kept;
    kept.reserve(records.size());
    for (HistoryRecord& record : records)
        if (record.timeMs >= oldest || HoldsExemption(record))
            kept.push_back(std::move(record));
    return kept;
}

// The empty flag waives only the header; the other three conditions still apply.
bool IsCompactHistory(const HistoryReadStats& stats, bool empty) {
    return (empty || stats.headerFirst) && stats.damagedLines == 0 && stats.stateLines == 0 &&
           stats.endsInLineEnd;
}

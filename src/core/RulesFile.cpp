#include "core/RulesFile.h"

// How this works
//
// The file is one byte per character (ISO 8859-1) with CR LF line ends:
//
//   # Sortwell version=1.0
//   [Folders]
//   1|1|D:/Inbox                                  enabled|recursive|path
//
//   [Rules:D:/Inbox]                              one section per rules-map key, in key order
//   1|Photos|Sort camera files|0|D:/Photos|0|2|1|1|1|1|0|2     13 fields, the last is the count
//     4|0|2|2|3|jpg,png                           indented: kind|op1|op2|sizeUnit|timeUnit|value
//
// Text fields go through EscapeField, so a field never holds "|" or a line feed, and a character
// above U+00FF is written as "\uXXXX". Older writers doubled every backslash and knew no "\u", so
// their files never hold an undoubled "\u" and read exactly as before.
//
// Saving builds the whole file in memory and replaces the old one atomically. Loading parses into a
// fresh model and swaps it in under ModelLock; every damaged line is skipped on its own.

#include <atomic>
#include <climits>

#include "core/RuleModel.h"
#include "core/TextFile.h"

namespace {

const char kHeaderLine[] = "# Sortwell version=1.0";
constexpr size_t kRuleFieldCount = 13;
constexpr size_t kConditionFieldCount = 6;

std::wstring FlagText(bool value) {
    return value ? L"1" : L"0";
}

bool ReadFlag(const std::wstring& field) {
    return field == L"1";
}

std::wstring NumberText(int32_t value) {
    return std::to_wstring(value);
}

std::vector<std::wstring> SplitFields(const std::wstring& line) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find(L'|', start);
        if (bar == std::wstring::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

bool IsLineBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Cuts a name to the editor's limit without leaving half of a surrogate pair behind.
void CutRuleName(std::wstring& name) {
    if (name.size() <= kMaxRuleNameLength)
        return;
    size_t length = kMaxRuleNameLength;
    wchar_t last = name[length - 1];
    if (last >= 0xD800 && last <= 0xDBFF)
        --length;
    name.resize(length);
}

void AppendLine(std::wstring& out, const std::wstring& line) {
    out += line;
    out += L"\r\n";
}

std::wstring FormatRuleLine(const Rule& rule) {
    std::wstring line;
    line += FlagText(rule.active) + L"|";
    line += EscapeField(rule.name) + L"|";
    line += EscapeField(rule.description) + L"|";
    line += NumberText((int32_t)rule.actionType) + L"|";
    line += EscapeField(rule.actionTarget) + L"|";
    line += FlagText(rule.skipRecycleBin) + L"|";
    line += NumberText((int32_t)rule.conflictPolicy) + L"|";
    line += FlagText(rule.createDestination) + L"|";
    line += FlagText(rule.excludeReadOnly) + L"|";
    line += FlagText(rule.excludeHidden) + L"|";
    line += FlagText(rule.excludeSystem) + L"|";
    line += NumberText((int32_t)rule.triggerMode) + L"|";
    line += NumberText((int32_t)rule.conditions.size());
    return line;
}

std::wstring FormatConditionLine(const RuleCondition& condition) {
    std::wstring line = L"  ";
    line += NumberText((int32_t)condition.kind) + L"|";
    line += NumberText(condition.op1) + L"|";
    line += NumberText(condition.op2) + L"|";
    line += NumberText((int32_t)condition.sizeUnit) + L"|";
    line += NumberText((int32_t)condition.timeUnit) + L"|";
    line += EscapeField(condition.value);
    return line;
}

std::wstring FormatRulesFile(const RuleStore& store) {
    std::wstring out;
    AppendLine(out, FromSingleByte(kHeaderLine));
    AppendLine(out, L"[Folders]");
    for (const FolderEntry& folder : store.folders)
        AppendLine(out, FlagText(folder.enabled) + L"|" + FlagText(folder.recursive) + L"|" +
                            EscapeField(folder.path));
    AppendLine(out, L"");
    for (const auto& [folderPath, rules] : store.rules) {
        AppendLine(out, L"[Rules:" + EscapeField(folderPath) + L"]");
        for (const Rule& rule : rules) {
            // A rule without name and description cannot be shown or told apart: it is not kept.
            if (rule.name.empty() && rule.description.empty())
                continue;
            AppendLine(out, FormatRuleLine(rule));
            for (const RuleCondition& condition : rule.conditions)
                AppendLine(out, FormatConditionLine(condition));
        }
        AppendLine(out, L"");
    }
    return out;
}

enum class Section { None, Folders, Rules };

struct Parser {
    RuleStore store;
    Section section = Section::None;
    std::wstring folderPath;
    Rule* currentRule = nullptr;
    int32_t expectedConditions = 0;
};

void ParseFolderLine(Parser& parser, const std::vector<std::wstring>& fields) {
    if (fields.size() < 2)
        return;
    FolderEntry folder;
    folder.enabled = ReadFlag(fields[0]);
    if (fields.size() >= 3) {
        folder.recursive = ReadFlag(fields[1]);
        folder.path = UnescapeField(fields[2]);
    }
    parser.store.folders.push_back(folder);
}

void ParseRuleLine(Parser& parser, const std::vector<std::wstring>& fields) {
    if (fields.size() < kRuleFieldCount)
        return;
    Rule rule;
    rule.active = ReadFlag(fields[0]);
    rule.name = UnescapeField(fields[1]);
    rule.description = UnescapeField(fields[2]);
    rule.actionType = (ActionType)ReadNumberField(fields[3]);
    rule.actionTarget = UnescapeField(fields[4]);
    rule.skipRecycleBin = ReadFlag(fields[5]);
    rule.conflictPolicy = (ConflictPolicy)ReadNumberField(fields[6]);
    rule.createDestination = ReadFlag(fields[7]);
    rule.excludeReadOnly = ReadFlag(fields[8]);
    rule.excludeHidden = ReadFlag(fields[9]);
    rule.excludeSystem = ReadFlag(fields[10]);
    rule.triggerMode = (TriggerMode)ReadNumberField(fields[11]);
    rule.folderPath = parser.folderPath;
    int32_t expected = ReadNumberField(fields[12]);

    if (rule.name.empty())
        rule.name = rule.description;
    CutRuleName(rule.name);
    if (rule.name.empty()) {
        parser.currentRule = nullptr;
        parser.expectedConditions = 0;
        return;
    }
    std::vector<Rule>& rules = parser.store.rules[parser.folderPath];
    rules.push_back(std::move(rule));
    // The pointer stays valid until the next push_back into this sequence, which only the next
    // rule line does, and that line replaces the pointer.
    parser.currentRule = &rules.back();
    parser.expectedConditions = expected;
}

void ParseConditionLine(Parser& parser, const std::vector<std::wstring>& fields) {
    if (!parser.currentRule || parser.expectedConditions <= 0 || fields.size() < kConditionFieldCount)
        return;
    RuleCondition condition;
    condition.kind = (ConditionKind)ReadNumberField(fields[0]);
    condition.op1 = ReadNumberField(fields[1]);
    condition.op2 = ReadNumberField(fields[2]);
    condition.sizeUnit = (SizeUnit)ReadNumberField(fields[3]);
    condition.timeUnit = (TimeUnit)ReadNumberField(fields[4]);
    condition.value = UnescapeField(fields[5]);
    parser.currentRule->conditions.push_back(std::move(condition));
    --parser.expectedConditions;
}

void ParseLine(Parser& parser, const std::wstring& raw) {
    bool indented = !raw.empty() && (raw[0] == L' ' || raw[0] == L'\t');
    size_t start = 0;
    while (start < raw.size() && IsLineBlank(raw[start]))
        ++start;
    if (start == raw.size())
        return;
    std::wstring line = raw.substr(start);
    if (line[0] == L'#')
        return;
    if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
        std::wstring inner = line.substr(1, line.size() - 2);
        static const std::wstring kRulesPrefix = L"Rules:";
        if (inner == L"Folders") {
            parser.section = Section::Folders;
            parser.folderPath.clear();
        } else if (inner.compare(0, kRulesPrefix.size(), kRulesPrefix) == 0) {
            parser.section = Section::Rules;
            parser.folderPath = UnescapeField(inner.substr(kRulesPrefix.size()));
            parser.currentRule = nullptr;
            parser.expectedConditions = 0;
        }
        return;
    }
    std::vector<std::wstring> fields = SplitFields(line);
    if (parser.section == Section::Folders)
        ParseFolderLine(parser, fields);
    else if (parser.section == Section::Rules) {
        if (indented)
            ParseConditionLine(parser, fields);
        else
            ParseRuleLine(parser, fields);
    }
}

}  // namespace

std::wstring EscapeField(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 8);
    for (wchar_t c : text) {
        if (c == L'|')
            out += L"\\p";
        else if (c == L'\\')
            out += L"\\\\";
        else if (c == L'\n')
            out += L"\\n";
        else
            out += c;
    }
    // Last, so the backslash of "\u" is the only one not doubled: that is what tells it apart.
    return EscapeWideChars(out);
}

std::wstring UnescapeField(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c != L'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        wchar_t next = text[i + 1];
        if (next == L'p') {
            out += L'|';
            ++i;
        } else if (next == L'\\') {
            out += L'\\';
            ++i;
        } else if (next == L'n') {
            out += L'\n';
            ++i;
        } else if (unsigned wide = WideEscapeAt(text, i)) {
            out += (wchar_t)wide;
            i += 5;
        } else {
            // Any other backslash stays; the character after it is read normally.
            out += c;
        }
    }
    return out;
}

bool SaveRulesFile(const std::wstring& path, std::wstring* error) {
    // EscapeField leaves no character above U+00FF, so the one-byte form loses nothing.
    std::string bytes = ToSingleByte(FormatRulesFile(GetRuleStore()));
    return WriteFileAtomically(path, bytes, error);
}

bool LoadRulesFile(const std::wstring& path) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    Parser parser;
    for (const std::string& line : SplitFileLines(bytes))
        ParseLine(parser, FromSingleByte(line));
    std::lock_guard<std::mutex> lock(ModelLock());
    RuleStore& store = GetRuleStore();
    store.folders = std::move(parser.store.folders);
    store.rules = std::move(parser.store.rules);
    return true;
}

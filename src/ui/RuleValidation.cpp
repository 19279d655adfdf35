#include "ui/RuleValidation.h"

#include <windows.h>

#include "core/PathHelpers.h"
#include "base/Localization.h"
#include "core/ExtensionLists.h"
#include "core/NameRegex.h"

// The checks run in one fixed order and every problem lands in one list, so the user sees all of
// them at once: the name, then one message for the destination (the first check that fails), then
// the Contains rows, the Extension rows, the regular expressions of Name rows and the counts of
// Date rows. Row lines carry the row's number counted from 1.

namespace {

struct ErrorList {
    std::wstring text;

    void Add(const wchar_t* key) { text += L"- " + Translate(key) + L"\n"; }
    void AddRow(const wchar_t* key, size_t row) {
        text += L"- " + Translate(key) + L" (" + Translate(L"dlg.rule.validation.row") + L" " +
                std::to_wstring(row + 1) + L").\n";
    }
};

bool IsHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

bool IsAsciiLetter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsDigitsOnly(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

bool IsRegexNameCondition(const RuleCondition& condition) {
    return condition.kind == ConditionKind::Name && condition.op1 == int32_t(NameMatch::Regex);
}

bool IsDateCountCondition(const RuleCondition& condition) {
    return condition.kind == ConditionKind::Date && (condition.op2 == int32_t(DateComparison::OlderThan) ||
                                                      condition.op2 == int32_t(DateComparison::NewerThan));
}

// Keys of the destination messages that differ between the two actions.
struct DestinationKeys {
    const wchar_t* empty;
    const wchar_t* format;
    const wchar_t* reserved;
    const wchar_t* missing;
};

const DestinationKeys kMoveKeys{L"dlg.rule.validation.action_folder_empty", L"dlg.rule.validation.action_folder_format",
                                L"dlg.rule.validation.action_folder_reserved",
                                L"dlg.rule.validation.action_folder_missing"};
const DestinationKeys kZipKeys{L"dlg.rule.validation.action_zip_empty", L"dlg.rule.validation.action_zip_format",
                               L"dlg.rule.validation.action_zip_reserved", L"dlg.rule.validation.action_zip_missing"};
constexpr wchar_t kAccessDeniedKey[] = L"dlg.rule.validation.action_folder_access_denied";
constexpr wchar_t kNotDirKey[] = L"dlg.rule.validation.action_folder_not_dir";

// The file-system state of an absolute destination; null when it is acceptable. A relative
// destination is resolved against each matched file's folder later, so nothing can be checked now.
const wchar_t* CheckAbsoluteDestination(const std::wstring& t, bool zip, bool createDestination) {
    const DestinationKeys& keys = zip ? kZipKeys : kMoveKeys;
    const bool slash = EndsWithSeparator(t);
    const DWORD attributes = GetFileAttributesW(t.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return slash && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? kNotDirKey : nullptr;
    if (GetLastError() == ERROR_ACCESS_DENIED)
        return kAccessDeniedKey;
    if (slash) {
        // The system does not read the attributes of a file named with a trailing separator: it
        // answers "not found" (or "invalid name"). Such a destination names a folder where a file
        // is, which no "Create if doesn't exist" can make.
        std::wstring named = t;
        while (!named.empty() && IsPathSeparator(named.back()))
            named.pop_back();
        const DWORD namedAttributes = named.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(named.c_str());
        if (namedAttributes != INVALID_FILE_ATTRIBUTES && (namedAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return kNotDirKey;
    }
    if (slash && !createDestination)
        return keys.missing;
    if (!zip)
        return nullptr;  // a missing Move destination without a trailing separator names a new file
    const size_t separator = FindLastSeparator(t);
    const std::wstring parent = separator == std::wstring::npos ? L"" : t.substr(0, separator);
    if (parent.empty())
        return nullptr;
    const DWORD parentAttributes = GetFileAttributesW(parent.c_str());
    if (parentAttributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_ACCESS_DENIED)
            return kAccessDeniedKey;
        return createDestination ? nullptr : keys.missing;
    }
    return (parentAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? keys.missing : nullptr;
}

// The first destination message that applies, or null; t receives the trimmed destination.
const wchar_t* CheckDestination(const RuleEditorInput& input, std::wstring& t) {
    const bool zip = input.actionType == ActionType::MoveToZip;
    const DestinationKeys& keys = zip ? kZipKeys : kMoveKeys;
    const std::wstring& raw = input.destination;
    t = TrimWhitespace(raw);
    const bool countedEmpty = !zip && (input.placeholderShown || raw == kDestinationPlaceholder);
    if (t.empty() || countedEmpty)
        return keys.empty;
    if (!IsValidPathFormat(t))
        return keys.format;
    if (HasReservedDeviceName(t))
        return keys.reserved;
    if (!IsAbsolutePath(t))
        return nullptr;
    return CheckAbsoluteDestination(t, zip, input.createDestination);
}

}  // namespace

RuleValidationResult ValidateRuleInput(const RuleEditorInput& input, const RuleEditTarget& target) {
    RuleValidationResult result;
    result.rowInvalid.assign(input.conditions.size(), false);
    ErrorList errors;

    const std::wstring name = TrimWhitespace(input.name);
    if (!target.checkName) {
        // a preview: the name is not looked at
    } else if (name.empty()) {
        errors.Add(L"dlg.rule.validation.name_empty");
        result.nameInvalid = true;
    } else if (name.size() <= kMaxRuleNameLength) {
        // The rule being edited keeps its own name only when it stays in the folder it came from.
        const int skip = target.isEdit && target.folderPath == target.editFolderPath ? target.editIndex : -1;
        if (IsRuleNameTaken(target.folderPath, name, skip)) {
            errors.Add(L"dlg.rule.validation.name_duplicate");
            result.nameInvalid = true;
        }
    } else {
        errors.Add(L"dlg.rule.validation.name_too_long");
        result.nameInvalid = true;
    }

    if (input.actionType == ActionType::MoveOrRename || input.actionType == ActionType::MoveToZip) {
        std::wstring t;
        if (const wchar_t* key = CheckDestination(input, t)) {
            errors.Add(key);
            result.targetInvalid = true;
        } else {
            result.destination = t;
        }
    }

    for (size_t row = 0; row < input.conditions.size(); ++row) {
        const RuleCondition& condition = input.conditions[row];
        if (condition.kind != ConditionKind::Contains)
            continue;
        const bool hex = condition.op2 == int32_t(ContainsMode::Hex);
        const std::wstring& v = condition.value;
        const wchar_t* key = nullptr;
        if (TrimWhitespace(v).empty()) {
            key = hex ? L"dlg.rule.validation.contains_hex_empty" : L"dlg.rule.validation.contains_text_empty";
        } else if (hex) {
            bool onlyHex = true;
            for (wchar_t c : v)
                onlyHex = onlyHex && IsHexDigit(c);
            if (!onlyHex)
                key = L"dlg.rule.validation.contains_hex_charset";
            else if (v.size() % 2 != 0)
                key = L"dlg.rule.validation.contains_hex_even";
        }
        if (key) {
            errors.AddRow(key, row);
            result.rowInvalid[row] = true;
        }
    }

    for (size_t row = 0; row < input.conditions.size(); ++row) {
        const RuleCondition& condition = input.conditions[row];
        if (condition.kind == ConditionKind::Extension && !IsValidExtensionList(condition.value)) {
            errors.AddRow(L"dlg.rule.validation.extension_invalid", row);
            result.rowInvalid[row] = true;
        }
    }

    // The matcher compiles the same pattern with the same engine: one that does not compile here
    // would never match there.
    for (size_t row = 0; row < input.conditions.size(); ++row) {
        const RuleCondition& condition = input.conditions[row];
        if (IsRegexNameCondition(condition) && !condition.value.empty() && !IsValidNameRegex(condition.value)) {
            errors.AddRow(L"dlg.rule.validation.name_regex_invalid", row);
            result.rowInvalid[row] = true;
        }
    }

    // The count of older than / newer than: digits only, as its field allows; an emptied field is
    // read as 0 by the matcher and is not an error.
    for (size_t row = 0; row < input.conditions.size(); ++row) {
        const RuleCondition& condition = input.conditions[row];
        if (IsDateCountCondition(condition) && !IsDigitsOnly(condition.value)) {
            errors.AddRow(L"dlg.rule.validation.date_number_invalid", row);
            result.rowInvalid[row] = true;
        }
    }

    result.errors = errors.text;
    return result;
}

void CommitRuleInput(const RuleEditorInput& input, const RuleValidationResult& result, bool isEdit, Rule& rule) {
    if (!isEdit)
        rule.active = true;
    rule.name = TrimWhitespace(input.name);
    rule.description = TrimWhitespace(input.description);
    rule.actionType = input.actionType;
    const bool hasTarget =
        input.actionType == ActionType::MoveOrRename || input.actionType == ActionType::MoveToZip;
    rule.actionTarget = hasTarget ? result.destination : L"";
    rule.skipRecycleBin = input.skipRecycleBin;
    rule.createDestination = input.createDestination;
    rule.excludeReadOnly = input.excludeReadOnly;
    rule.excludeHidden = input.excludeHidden;
    rule.excludeSystem = input.excludeSystem;
    rule.conflictPolicy = input.conflictPolicy;
    rule.triggerMode = input.triggerMode;
    rule.conditions = input.conditions;
}

bool IsValidPathFormat(const std::wstring& path) {
    const std::wstring t = TrimWhitespace(path);
    if (t.empty())
        return false;
    if (t.find_first_of(L"\"*<>?|") != std::wstring::npos)
        return false;
    const size_t colon = t.find(L':');
    if (colon != std::wstring::npos) {
        // Only a drive letter may be followed by a colon, and only once.
        if (colon != 1 || !IsAsciiLetter(t[0]) || t.find(L':', colon + 1) != std::wstring::npos)
            return false;
    }
    return GetFullPathNameW(t.c_str(), 0, nullptr, nullptr) != 0;
}

bool HasReservedDeviceName(const std::wstring& path) {
    const std::wstring t = TrimWhitespace(path);
    if (t.empty())
        return false;
    size_t position = 0;
    int skipComponents = 0;
    if (t.size() >= 2 && IsPathSeparator(t[0]) && IsPathSeparator(t[1])) {
        skipComponents = 2;  // \\server\share: names the network chose, not local devices
    } else if (t.size() >= 2 && t[1] == L':') {
        position = 2;
    }
    while (position < t.size()) {
        size_t end = position;
        while (end < t.size() && !IsPathSeparator(t[end]))
            ++end;
        if (end > position) {
            if (skipComponents > 0)
                --skipComponents;
            else if (IsReservedDeviceName(t.substr(position, end - position)))
                return true;
        }
        position = end + 1;
    }
    return false;
}

bool IsReservedDeviceName(const std::wstring& component) {
    std::wstring base = component;
    while (!base.empty() && (base.back() == L'.' || base.back() == L' '))
        base.pop_back();
    const size_t dot = base.find(L'.');
    if (dot != std::wstring::npos)
        base.resize(dot);
    base = LowerAscii(base);
    for (const wchar_t* name : {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"})
        if (base == name)
            return true;
    return base.size() == 4 && (base.compare(0, 3, L"com") == 0 || base.compare(0, 3, L"lpt") == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

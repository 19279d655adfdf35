/*
 * Turns rules, their conditions and the planned result for a file into translated text. A rule
 * goes through DescribeRuleAction for what it does and through SummarizeConditions, alone or
 * inside RuleTooltipText, for what it matches; DescribeOutcome words one planned result. They
 * choose a text key from the stored values and let TranslateWith put the values into the
 * translated pattern, or call Translate when there is nothing to insert. The functions keep no
 * state of their own and only read what they are given, so they can be called in any order.
 */
#include "ui/RuleWords.h"

#include "base/Localization.h"
#include "core/PathHelpers.h"

// Every sentence is one text with named gaps ("Move to {target}"), so that a language can put the
// values where its word order wants them. Units, comparison words and the exclusion boxes reuse the
// rule editor's own texts, so the list speaks the editor's words.

namespace {

// The separator goes before each part except the first, so an empty list gives an empty text and a
// single part comes back unchanged.
std::wstring Join(const std::vector<std::wstring>& parts, const std::wstring& separator) {
    std::wstring text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

// "pdf, docx" from "pdf,docx" (entries trimmed, empty ones left out).
std::vector<std::wstring> ExtensionEntries(const std::wstring& list) {
    std::vector<std::wstring> entries;
    size_t start = 0;
    // The bound includes size() so that the last entry, which has no comma after it, ends the loop
    // cleanly. For "pdf, docx" (9 characters) the first pass takes "pdf" and sets start to 4; the
    // second finds no comma, takes "docx" and sets start to 10. For "pdf," the last pass starts at
    // 4, where substr still accepts the position and yields an empty entry that is dropped.
    while (start <= list.size()) {
        size_t comma = list.find(L',', start);
        if (comma == std::wstring::npos)
            comma = list.size();
        std::wstring entry = TrimWhitespace(list.substr(start, comma - start));
        if (!entry.empty())
            entries.push_back(entry);
        start = comma + 1;
    }
    return entries;
}

const wchar_t* TimeUnitKey(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Seconds:
            return L"dlg.rule.time.seconds";
        case TimeUnit::Minutes:
            return L"dlg.rule.time.minutes";
        case TimeUnit::Hours:
            return L"dlg.rule.time.hours";
        case TimeUnit::Weeks:
            return L"dlg.rule.time.weeks";
        case TimeUnit::Months:
            return L"dlg.rule.time.months";
        case TimeUnit::Years:
            return L"dlg.rule.time.years";
        case TimeUnit::Days:
        default:  // matching counts an unknown unit as days
            return L"dlg.rule.time.days";
    }
}

// A value outside the enumeration reads as bytes, so the amount is never left without a unit.
const wchar_t* SizeUnitKey(SizeUnit unit) {
    switch (unit) {
        case SizeUnit::KB:
            return L"dlg.rule.size_unit.kb";
        case SizeUnit::MB:
            return L"dlg.rule.size_unit.mb";
        case SizeUnit::GB:
            return L"dlg.rule.size_unit.gb";
        case SizeUnit::Bytes:
        default:
            return L"dlg.rule.size_unit.bytes";
    }
}

// The position arrives as the plain integer of the condition's op1; a number that is neither
// Beginning nor End reads as anywhere.
const wchar_t* ContainsWhereKey(int32_t position) {
    switch (ContainsPosition(position)) {
        case ContainsPosition::Beginning:
            return L"dlg.rule.contains_cond.begin";
        case ContainsPosition::End:
            return L"dlg.rule.contains_cond.end";
        default:
            return L"dlg.rule.contains_cond.anywhere";
    }
}

// The meaning of op1 and op2 depends on the kind: Date keeps its field in op1 and its comparison
// in op2, Size keeps its comparison in op1, and Contains keeps the position in op1 and the mode in
// op2. Read them only inside the matching case.
std::wstring DescribeCondition(const RuleCondition& c) {
    switch (c.kind) {
        case ConditionKind::Name:
            return TranslateWith(
                c.op1 == int32_t(NameMatch::Regex) ? L"rule.cond.name_regex" : L"rule.cond.name_is",
                {{L"value", c.value}});
        case ConditionKind::Extension: {
            const std::vector<std::wstring> entries = ExtensionEntries(c.value);
            // Only NoneOf gets the negative wording. The singular texts need exactly one entry
            // after trimming, so "pdf," still counts as one, while a list with no entries takes
            // the plural text with an empty value.
            const bool none = c.op1 == int32_t(ExtensionMatch::NoneOf);
            const bool one = entries.size() == 1;
            const wchar_t* key = none ? (one ? L"rule.cond.extension_is_not" : L"rule.cond.extension_none_of")
                                      : (one ? L"rule.cond.extension_is" : L"rule.cond.extension_one_of");
            return TranslateWith(key, {{L"value", Join(entries, L", ")}});
        }
        case ConditionKind::Date: {
            const std::wstring field = Translate(
                c.op1 == int32_t(DateField::Created) ? L"rule.cond.created" : L"rule.cond.modified");
            // Each branch here returns, the default included, so control cannot run on into the
            // Size case below.
            switch (DateComparison(c.op2)) {
                case DateComparison::Before:
                case DateComparison::After: {
                    const std::wstring date = c.value.empty() ? Translate(L"rule.cond.no_date") : c.value;
                    return TranslateWith(c.op2 == int32_t(DateComparison::Before) ? L"rule.cond.date_before"
                                                                                  : L"rule.cond.date_after",
                                         {{L"field", field}, {L"value", date}});
                }
                case DateComparison::OlderThan:
                case DateComparison::NewerThan:
                // A comparison outside the enumeration lands here too and is worded as older than.
                default: {
                    // An emptied count is shown as 0, which is how the matcher reads it.
                    const std::wstring amount =
                        (c.value.empty() ? L"0" : c.value) + L" " + Translate(TimeUnitKey(c.timeUnit));
                    return TranslateWith(c.op2 == int32_t(DateComparison::NewerThan)
                                             ? L"rule.cond.date_newer"
                                             : L"rule.cond.date_older",
                                         {{L"field", field}, {L"value", amount}});
                }
            }
        }
        case ConditionKind::Size: {
            const std::wstring amount =
                (c.value.empty() ? L"0" : c.value) + L" " + Translate(SizeUnitKey(c.sizeUnit));
            return TranslateWith(c.op1 == int32_t(SizeComparison::LargerThan) ? L"rule.cond.size_larger"
                                                                              : L"rule.cond.size_smaller",
                                 {{L"value", amount}});
        }
        case ConditionKind::Contains:
            return TranslateWith(
                c.op2 == int32_t(ContainsMode::Text) ? L"rule.cond.contains_text" : L"rule.cond.contains_hex",
                {{L"value", c.value}, {L"where", Translate(ContainsWhereKey(c.op1))}});
    }
    return L"";
}

// An empty folder stays empty, because a lone backslash would name the root of the current drive.
std::wstring WithTrailingSeparator(const std::wstring& folder) {
    return folder.empty() || EndsWithSeparator(folder) ? folder : folder + L"\\";
}

}  // namespace

// Copies the pattern from left to right, swapping each {name} for its value. With "Move to
// {target}" the braces are at 8 and 15, the name is the 6 characters from 9, and the scan goes on
// at 16, the end. Values may hold braces of their own, as the target ${NAME}.${EXTENSION} does, so
// pass them as values and never build them into a pattern.
std::wstring TranslateWith(const wchar_t* key,
                           const std::vector<std::pair<const wchar_t*, std::wstring>>& values) {
    const std::wstring pattern = Translate(key);
    std::wstring text;
    size_t position = 0;
    while (position < pattern.size()) {
        const size_t open = pattern.find(L'{', position);
        const size_t close = open == std::wstring::npos ? std::wstring::npos : pattern.find(L'}', open);
        // Without a complete pair of braces ahead, the rest is copied as it stands, a lone opening
        // brace included.
        if (close == std::wstring::npos) {
            text += pattern.substr(position);
            break;
        }
        text += pattern.substr(position, open - position);
        const std::wstring name = pattern.substr(open + 1, close - open - 1);
        bool replaced = false;
        for (const auto& [gap, value] : values) {
            if (name == gap) {
                text += value;  // a value is never searched for gaps itself
                replaced = true;
                break;
            }
        }
        // A gap that no value is given for keeps its braces in the result, so a misspelt name in a
        // translation shows up instead of vanishing.
        if (!replaced)
            text += pattern.substr(open, close - open + 1);
        position = close + 1;
    }
    return text;
}

std::wstring DescribeRuleAction(const Rule& rule) {
    switch (rule.actionType) {
        case ActionType::MoveOrRename: {
            const std::wstring& target = rule.actionTarget;
            // Trimming serves only this test; the sentence shows the target as it is stored.
            if (TrimWhitespace(target).empty())
                return Translate(L"rule.does.move_nowhere");
            // A bare name pattern renames the file in its own folder.
            const bool rename = target.find_first_of(L"\\/") == std::wstring::npos &&
                                target.find(L"${") != std::wstring::npos;
            // "${NAME}_old.${EXTENSION}" has no separator and holds "${", so it reads as a rename;
            // "D:\Done\${NAME}" and a plain "backup" both read as a move.
            return TranslateWith(rename ? L"rule.does.rename" : L"rule.does.move", {{L"target", target}});
        }
        case ActionType::MoveToZip:
            if (TrimWhitespace(rule.actionTarget).empty())
                return Translate(L"rule.does.move_nowhere");
            return TranslateWith(L"rule.does.zip", {{L"target", rule.actionTarget}});
        case ActionType::Delete:
            return Translate(rule.skipRecycleBin ? L"rule.does.delete_permanently" : L"rule.does.recycle");
    }
    return L"";
}

std::wstring SummarizeConditions(const Rule& rule) {
    if (rule.conditions.empty())
        return Translate(L"rule.cond.every_file");
    std::vector<std::wstring> parts;
    for (const RuleCondition& condition : rule.conditions)
        parts.push_back(DescribeCondition(condition));
    // Conditions are parted by semicolons because an extension condition already has commas inside
    // it.
    const std::wstring list = Join(parts, L"; ");
    // With a single condition, any and all mean the same, so the wrapper is left out.
    if (rule.triggerMode == TriggerMode::Any && parts.size() > 1)
        return TranslateWith(L"rule.cond.any_of", {{L"list", list}});
    return list;
}

std::wstring RuleTooltipText(const Rule& rule) {
    std::vector<std::wstring> excluded;
    if (rule.excludeReadOnly)
        excluded.push_back(Translate(L"dlg.rule.exclude.read_only"));
    if (rule.excludeHidden)
        excluded.push_back(Translate(L"dlg.rule.exclude.hidden"));
    if (rule.excludeSystem)
        excluded.push_back(Translate(L"dlg.rule.exclude.system"));
    std::wstring text = SummarizeConditions(rule);
    // The second line appears only when at least one exclusion is set.
    if (!excluded.empty())
        text += L"\n" + Translate(L"dlg.rule.label.exclude") + L" " + Join(excluded, L", ");
    return text;
}

std::wstring DescribeOutcome(const PlannedOutcome& outcome, const std::wstring& sourcePath) {
    std::wstring text;
    switch (outcome.action) {
        case PlannedAction::Move: {
            const std::wstring path = JoinPath(outcome.folder, outcome.name);
            // A skipped file is not moved, so this returns before the note about creating a folder
            // can be added.
            if (outcome.conflict == PlannedConflict::Skip)
                return TranslateWith(L"preview.outcome.move_skip", {{L"path", path}});
            // The order of these tests decides the wording. Replace comes first, so overwriting is
            // mentioned even within the same folder; sameFolder comes before Renamed, so a new
            // name in the file's own folder reads as a plain rename. A move that keeps the name
            // shows just the folder, such as "D:\Out\", and one that changes it shows the whole
            // path. The names are compared exactly, so a change of case counts as a new name.
            if (outcome.conflict == PlannedConflict::Replace)
                text = TranslateWith(L"preview.outcome.move_replace", {{L"path", path}});
            else if (outcome.sameFolder)
                text = TranslateWith(L"preview.outcome.rename", {{L"name", outcome.name}});
            else if (outcome.conflict == PlannedConflict::Renamed)
                text = TranslateWith(
                    L"preview.outcome.move_as",
                    {{L"folder", WithTrailingSeparator(outcome.folder)}, {L"name", outcome.name}});
            else if (outcome.name == SplitPath(sourcePath).name)
                text = TranslateWith(L"preview.outcome.move",
                                     {{L"path", WithTrailingSeparator(outcome.folder)}});
            else
                text = TranslateWith(L"preview.outcome.move", {{L"path", path}});
            break;
        }
        case PlannedAction::Zip:
            if (outcome.conflict == PlannedConflict::Skip)
                return TranslateWith(L"preview.outcome.zip_skip",
                                     {{L"archive", outcome.archive}, {L"name", outcome.name}});
            text = TranslateWith(outcome.conflict == PlannedConflict::Replace ? L"preview.outcome.zip_replace"
                                                                              : L"preview.outcome.zip",
                                 {{L"archive", outcome.archive}, {L"name", outcome.name}});
            if (outcome.newArchive)
                text += Translate(L"preview.outcome.new_archive");
            break;
        case PlannedAction::Recycle:
            return Translate(L"preview.outcome.recycle");
        case PlannedAction::DeletePermanently:
            return Translate(L"preview.outcome.delete_permanently");
        case PlannedAction::Fails:
            return TranslateWith(L"preview.outcome.fails", {{L"error", outcome.error}});
    }
    // Recycling, permanent deletion, failures and skipped files have returned by now, so the note
    // follows only a move or an archive sentence. It comes after the new-archive note when both
    // apply.
    if (outcome.createsFolder)
        text += Translate(L"preview.outcome.creates_folder");
    return text;
}

#pragma once
// The data every part of the program works on: the ordered list of monitored folders, each
// folder's ordered rules and each rule's conditions, plus the few lookups everyone shares.
//
// The model is owned by the user-interface thread. Any other thread that reads it takes ModelLock,
// copies what it needs and releases the lock before it evaluates a rule or touches a file. The UI
// thread makes every change while holding ModelLock, so a reader never sees a half-changed model.
//
// The numbers of the enumerations are the values stored in the rules and settings files; they must
// never change. A field may hold a value outside its enumeration (a hand-edited file): it is kept
// and copied unchanged, and the code that acts on it treats it as "no match" or "unknown".

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

enum class ConditionKind : int32_t { Name = 0, Date = 1, Size = 2, Contains = 3, Extension = 4 };
enum class NameMatch : int32_t { Is = 0, Regex = 1 };
enum class ExtensionMatch : int32_t { AnyOf = 0, NoneOf = 1 };
enum class DateField : int32_t { Created = 0, Modified = 1 };
enum class DateComparison : int32_t { Before = 0, After = 1, OlderThan = 2, NewerThan = 3 };
enum class TimeUnit : int32_t {
    Seconds = 0,
    Minutes = 1,
    Hours = 2,
    Days = 3,
    Weeks = 4,
    Months = 5,
    Years = 6
};
enum class SizeComparison : int32_t { LargerThan = 0, SmallerThan = 1 };
enum class SizeUnit : int32_t { Bytes = 0, KB = 1, MB = 2, GB = 3 };
enum class ContainsPosition : int32_t { Beginning = 0, End = 1, Anywhere = 2 };
enum class ContainsMode : int32_t { Text = 0, Hex = 1 };
enum class TriggerMode : int32_t { All = 0, Any = 1 };
enum class ActionType : int32_t { MoveOrRename = 0, MoveToZip = 1, Delete = 2 };
enum class ConflictPolicy : int32_t {
    Ignore = 0,
    Overwrite = 1,
    AppendNumeration = 2,
    AppendTimestamp = 3,
    AppendRandom = 4
};
enum class AppMode : int32_t { Stopped = 0, Simulation = 1, Running = 2 };

// The longest rule name the editor accepts; the rules-file reader cuts longer names to this.
constexpr size_t kMaxRuleNameLength = 50;

// One monitored folder. path is kept exactly as the user entered it (case, separators, trailing
// separator); compare paths with MakeFolderKey.
struct FolderEntry {
    std::wstring path;
    bool enabled = false;
    bool recursive = false;

    bool operator==(const FolderEntry&) const = default;
};

// One condition of a rule. Every kind carries all six fields; the selectors a kind does not use
// are stored and copied like the others but play no part in matching.
//   kind       op1               op2             sizeUnit  timeUnit                value
//   Name       NameMatch         -               -         -                       pattern or regex
//   Date       DateField         DateComparison  -         for OlderThan/NewerThan date or count
//   Size       SizeComparison    -               SizeUnit  -                       decimal number
//   Contains   ContainsPosition  ContainsMode    -         -                       text or hex
//   Extension  ExtensionMatch    -               -         -                       extension list
struct RuleCondition {
    ConditionKind kind = ConditionKind::Name;
    int32_t op1 = 0;
    int32_t op2 = 0;
    SizeUnit sizeUnit = SizeUnit::Bytes;
    TimeUnit timeUnit = TimeUnit::Seconds;
    std::wstring value;

    bool operator==(const RuleCondition&) const = default;
};

// One rule of a folder: a plain value; copying it copies everything, conditions included.
// A default Rule has every field empty, zero or false.
struct Rule {
    bool active = false;
    std::wstring folderPath;  // the owning folder's path, spelled exactly as its FolderEntry
    std::wstring name;        // at most kMaxRuleNameLength characters
    std::wstring description;
    ActionType actionType = ActionType::MoveOrRename;
    std::wstring actionTarget;  // destination folder, name pattern or zip path; unused by delete
    bool skipRecycleBin = false;
    ConflictPolicy conflictPolicy = ConflictPolicy::Ignore;
    bool createDestination = false;
    bool excludeReadOnly = false;
    bool excludeHidden = false;
    bool excludeSystem = false;
    TriggerMode triggerMode = TriggerMode::All;
    std::vector<RuleCondition> conditions;

    bool operator==(const Rule&) const = default;
};

// The whole model. folders is in the user's order, which is also the queue priority. rules maps a
// folder's path, exactly as stored in its FolderEntry (case-sensitive, unnormalised), to that
// folder's rules in matching order; std::map of std::wstring orders keys by UTF-16 code unit.
// The loader may leave entries for paths that no folder has; they stay invisible and are saved.
struct RuleStore {
    std::vector<FolderEntry> folders;
    std::map<std::wstring, std::vector<Rule>> rules;

    bool operator==(const RuleStore&) const = default;
};

// The process-wide model. Read and change it only as the header comment says (ModelLock).
RuleStore& GetRuleStore();

// Plain, non-recursive mutex guarding GetRuleStore()'s folder list and rules map.
std::mutex& ModelLock();

// The normalised form used wherever two folder paths are compared; never stored.
using FolderKey = std::wstring;

// "/" becomes "\", trailing separators go (a drive root keeps its one), A-Z fold to a-z.
// Nothing else is normalised: no full-path resolution, no "." or "..", no long-path prefix.
FolderKey MakeFolderKey(const std::wstring& path);

// A copy in which only A to Z become a to z.
std::wstring LowerAscii(const std::wstring& text);

// name when it is not empty, else description.
std::wstring RuleDisplayName(const Rule& rule);

// The following read GetRuleStore() without locking: call them on the UI thread (which owns the
// model) or while holding ModelLock.

// True when a folder of the list at an index other than skipIndex (-1 skips none) has the same
// FolderKey as path. An empty key is never taken.
bool IsFolderPathTaken(const std::wstring& path, int skipIndex);

// True when a rule of the folder (exact key lookup) at an index other than skipIndex has a display
// name equal to name after LowerAscii folding of both.
bool IsRuleNameTaken(const std::wstring& folderPath, const std::wstring& name, int skipIndex);

// The folder's rule sequence by exact key, or nullptr when the map has no such entry.
std::vector<Rule>* FindFolderRules(const std::wstring& folderPath);

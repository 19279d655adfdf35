#pragma once
// What a rule's action would do to one file, worked out without doing it: the destination with its
// templates applied, the conflict policy's answer against what exists now, the archive and entry of
// a zip, or where a deletion sends the file. It only reads the file system (attributes, and the
// entry names of an existing archive): no folder is created and no file is opened for writing. The
// preview asks it for every file it shows.

#include <map>
#include <set>
#include <string>

#include "core/RuleModel.h"

enum class PlannedAction { Move, Zip, Recycle, DeletePermanently, Fails };

// What the conflict policy does when the target name is taken.
enum class PlannedConflict {
    None,     // the name is free
    Skip,     // ignore: the file stays where it is
    Replace,  // overwrite: the existing file (or archive entry) is replaced
    Renamed,  // numbered, timestamped or random: the file gets the name in `name`
};

struct PlannedOutcome {
    PlannedAction action = PlannedAction::Fails;
    std::wstring folder;   // Move: the folder the file ends up in
    std::wstring name;     // Move: its name there; Zip: the entry name
    std::wstring archive;  // Zip: the archive
    PlannedConflict conflict = PlannedConflict::None;
    ConflictPolicy policy = ConflictPolicy::Ignore;
    bool sameFolder = false;     // Move: the file stays in its own folder (a rename)
    bool createsFolder = false;  // a missing destination folder would be created
    bool newArchive = false;     // Zip: the archive does not exist yet
    std::wstring error;          // Fails: the English text the action would fail with

    bool operator==(const PlannedOutcome&) const = default;
};

// What earlier files of the same preview claimed: a file planned into a place makes that place
// taken for the files after it, as it would be when the actions run one after another. Archives
// are read once per preview.
struct PlanContext {
    std::set<std::wstring> claimedPaths;  // LowerAscii of planned final paths
    struct ArchiveEntries {
        bool existed = false;         // the archive exists on disk
        bool readable = true;         // false: the file exists but is no zip archive we can read
        std::set<std::string> names;  // A-Z-folded UTF-8 entry names, planned ones included
    };
    std::map<std::wstring, ArchiveEntries> archives;  // by LowerAscii of the archive path
};

// The outcome of rule's action on the file at path (absolute). Random names show "????" where the
// four random characters go, timestamped ones the time of this call.
PlannedOutcome PlanRuleAction(const Rule& rule, const std::wstring& path, PlanContext& context);

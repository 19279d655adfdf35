#include "engine/ActionPlan.h"

// The plan walks the same steps as the actions, through the same functions: the template expansion
// and the conflict names of the move action, the destination reading of DestinationPlan. Where an
// action would create a destination folder the plan only notes that it would, and where it would
// open an archive for writing the plan reads the entry names once. What earlier files of the same
// preview were planned into counts as taken, so two files bound for one name are told apart as the
// actions would tell them apart.

#include <windows.h>

#include <cstring>

#include "actions/DestinationPlan.h"
#include "actions/ConflictName.h"
#include "actions/MoveAction.h"
#include "actions/ZipAction.h"
#include "actions/ZipFileIo.h"
#include "core/PathHelpers.h"

namespace {

std::string FoldAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

PlannedOutcome Fails(std::wstring error) {
    PlannedOutcome outcome;
    outcome.action = PlannedAction::Fails;
    outcome.error = std::move(error);
    return outcome;
}

// The name a random suffix would give: four characters nobody can know in advance.
std::wstring RandomPlaceholderName(const std::wstring& name) {
    const NameParts parts = SplitNameExtension(name);
    std::wstring result = parts.stem + L"_????";
    if (parts.hasExtension)
        result += L"." + parts.extension;
    return result;
}

bool FolderMissing(const std::wstring& folder) {
    return !folder.empty() && !PathExists(folder);
}

PlannedOutcome PlanMove(const Rule& rule, const std::wstring& path, PlanContext& context) {
    const PathParts source = SplitPath(path);
    if (source.name.empty())
        return Fails(L"Could not determine source filename: " + path);
    const std::wstring target =
        ResolvePath(ExpandDestinationTemplate(rule.actionTarget, source.name), source.folder);
    if (target.empty())
        return Fails(L"Destination path is empty.");
    PlannedMove resolved;
    std::wstring error;
    if (!PlanMoveTarget(target, source.name, rule.createDestination, CheckDestinationFolder, resolved,
                           error))
        return Fails(error);

    PlannedOutcome outcome;
    outcome.action = PlannedAction::Move;
    outcome.policy = rule.conflictPolicy;
    outcome.createsFolder = FolderMissing(resolved.folder);
    auto taken = [&](const std::wstring& candidate) {
        return context.claimedPaths.count(LowerAscii(candidate)) > 0 || PathExists(candidate);
    };
    std::wstring finalPath = resolved.finalPath;
    if (taken(finalPath)) {
        switch (rule.conflictPolicy) {
            case ConflictPolicy::Overwrite:
                outcome.conflict = PlannedConflict::Replace;
                break;
            case ConflictPolicy::AppendNumeration: {
                const std::wstring free = FirstFreeNumberedName(resolved.name, [&](const std::wstring& name) {
                    return taken(JoinPath(resolved.folder, name));
                });
                if (free.empty())
                    return Fails(L"Failed to move file to destination: " + finalPath);
                finalPath = JoinPath(resolved.folder, free);
                outcome.conflict = PlannedConflict::Renamed;
                break;
            }
            case ConflictPolicy::AppendTimestamp:
                finalPath = JoinPath(resolved.folder, MakeTimestampedName(resolved.name));
                outcome.conflict = PlannedConflict::Renamed;
                break;
            case ConflictPolicy::AppendRandom:
                finalPath = JoinPath(resolved.folder, RandomPlaceholderName(resolved.name));
                outcome.conflict = PlannedConflict::Renamed;
                break;
            case ConflictPolicy::Ignore:
            default:  // any value the editor never writes is ignore to the action too
                outcome.conflict = PlannedConflict::Skip;
                break;
        }
    }
    const PathParts final = SplitPath(finalPath);
    outcome.folder = final.folder;
    outcome.name = final.name;
    outcome.sameFolder = MakeFolderKey(final.folder) == MakeFolderKey(source.folder);
    if (outcome.conflict != PlannedConflict::Skip)
        context.claimedPaths.insert(LowerAscii(finalPath));
    return outcome;
}

// The entry names of an archive, read once per preview through the same file access the zip
// action uses (reading, sharing reads).
PlanContext::ArchiveEntries& ArchiveEntriesOf(const std::wstring& archive, PlanContext& context) {
    const std::wstring key = LowerAscii(archive);
    auto found = context.archives.find(key);
    if (found != context.archives.end())
        return found->second;
    PlanContext::ArchiveEntries& entries = context.archives[key];
    entries.existed = PathExists(archive);
    if (!entries.existed)
        return entries;
    ArchiveFile file;
    mz_zip_archive reader{};
    if (!OpenArchiveFile(archive, false, file)) {
        entries.readable = false;
        return entries;
    }
    AttachArchiveFile(reader, file);
    if (!mz_zip_reader_init(&reader, file.size, 0)) {
        entries.readable = false;
        return entries;
    }
    const mz_uint count = mz_zip_reader_get_num_files(&reader);
    std::string name;
    for (mz_uint i = 0; i < count; ++i) {
        const mz_uint size = mz_zip_reader_get_filename(&reader, i, nullptr, 0);
        name.assign(size, '\0');
        if (size > 0)
            mz_zip_reader_get_filename(&reader, i, name.data(), size);
        name.resize(std::strlen(name.c_str()));
        entries.names.insert(FoldAscii(name));
    }
    mz_zip_reader_end(&reader);
    return entries;
}

PlannedOutcome PlanZip(const Rule& rule, const std::wstring& path, PlanContext& context) {
    if (rule.actionTarget.empty())
        return Fails(L"Zip path is empty.");
    const PathParts source = SplitPath(path);
    if (source.name.empty())
        return Fails(L"Could not determine source filename: " + path);
    const std::wstring resolved =
        ResolvePath(ExpandDestinationTemplate(rule.actionTarget, source.name), source.folder);
    std::wstring archive;
    std::wstring error;
    if (!ResolveArchivePath(resolved, source.name, rule.createDestination, CheckDestinationFolder, archive,
                            error))
        return Fails(error);
    std::string entryUtf8;
    if (!ToUtf8(archive, entryUtf8) || !ToUtf8(path, entryUtf8) || !ToUtf8(source.name, entryUtf8))
        return Fails(L"Failed to convert paths to UTF-8.");
    const DWORD attributes = GetFileAttributesW(ToLongPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return Fails(L"Read-only file is not moved into the zip archive: " + path);

    PlannedOutcome outcome;
    outcome.action = PlannedAction::Zip;
    outcome.policy = rule.conflictPolicy;
    outcome.archive = archive;
    PlanContext::ArchiveEntries& entries = ArchiveEntriesOf(archive, context);
    if (!entries.readable)
        return Fails(L"Failed to open existing zip archive.");
    // Only the first file planned into an archive that does not exist yet makes it.
    outcome.newArchive = !entries.existed && entries.names.empty();
    outcome.createsFolder = outcome.newArchive && FolderMissing(SplitPath(archive).folder);
    auto taken = [&](const std::wstring& name) {
        std::string utf8;
        return !ToUtf8(name, utf8) || entries.names.count(FoldAscii(utf8)) > 0;
    };
    std::wstring entry = source.name;
    if (taken(entry)) {
        switch (rule.conflictPolicy) {
            case ConflictPolicy::Overwrite:
                outcome.conflict = PlannedConflict::Replace;
                break;
            case ConflictPolicy::AppendNumeration: {
                // When every number is taken the action keeps the name and adds a second entry.
                const std::wstring free = FirstFreeNumberedName(entry, taken);
                if (!free.empty()) {
                    entry = free;
                    outcome.conflict = PlannedConflict::Renamed;
                }
                break;
            }
            case ConflictPolicy::AppendTimestamp:
                entry = MakeTimestampedName(entry);
                outcome.conflict = PlannedConflict::Renamed;
                break;
            case ConflictPolicy::AppendRandom:
                entry = RandomPlaceholderName(entry);
                outcome.conflict = PlannedConflict::Renamed;
                break;
            case ConflictPolicy::Ignore:
            default:
                outcome.conflict = PlannedConflict::Skip;
                break;
        }
    }
    outcome.name = entry;
    if (outcome.conflict != PlannedConflict::Skip) {
        std::string utf8;
        if (ToUtf8(entry, utf8))
            entries.names.insert(FoldAscii(utf8));
    }
    return outcome;
}

}  // namespace

PlannedOutcome PlanRuleAction(const Rule& rule, const std::wstring& path, PlanContext& context) {
    switch (rule.actionType) {
        case ActionType::MoveOrRename:
            return PlanMove(rule, path, context);
        case ActionType::MoveToZip:
            return PlanZip(rule, path, context);
        case ActionType::Delete: {
            PlannedOutcome outcome;
            outcome.action = rule.skipRecycleBin ? PlannedAction::DeletePermanently : PlannedAction::Recycle;
            return outcome;
        }
    }
    return Fails(L"Unknown action type: " + std::to_wstring(int(rule.actionType)));
}

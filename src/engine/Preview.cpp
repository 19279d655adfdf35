#include "engine/Preview.h"

// The walk is the scan's (WalkFolderFiles, depth first in the order the file system lists entries)
// and the match is the scan's (the rules in order, first match wins, through the same evaluation),
// so a preview finds what a scan of the folder would find at this moment. The one difference is
// that a file's attribute record is read once for all its rules, not once per rule. Only the shown matches
// are planned: planning reads the destination's state, and nobody reads past the first few hundred lines.

#include "engine/FolderScan.h"

#include "core/RuleMatching.h"

namespace {

std::function<void(const std::function<bool()>&)> gFileHook;  // set by tests while no preview runs

// FirstMatchingRule of the scan, with one attribute read per file shared by the rules.
int FirstMatch(const std::vector<Rule>& rules, size_t count, const std::wstring& fullPath,
               const std::wstring& name, FileAttributeCache& cache, const std::function<bool()>& cancelled,
               bool& stopped) {
    for (size_t i = 0; i < count && i < rules.size(); ++i) {
        if (cancelled && cancelled()) {
            stopped = true;
            return -1;
        }
        if (RuleMatchesCached(rules[i], fullPath, name, cache))
            return int(i);
    }
    return -1;
}

}  // namespace

PreviewResult ComputePreview(const PreviewRequest& request, const std::function<bool()>& cancelled) {
    PreviewResult result;
    result.matchedByRule.assign(request.rules.size(), 0);
    const bool focused = request.focusRule >= 0 && size_t(request.focusRule) < request.rules.size();
    PlanContext plan;
    bool stopped = false;

    // One file: false ends the walk (cancelled).
    auto examine = [&](const std::wstring& fullPath, const std::wstring& name) {
        ++result.examined;
        PreviewItem item;
        FileAttributeCache attributes;
        if (focused) {
            if (!RuleMatchesCached(request.rules[size_t(request.focusRule)], fullPath, name, attributes))
                return true;
            item.rule = request.focusRule;
            item.takenBy = FirstMatch(request.rules, size_t(request.focusRule), fullPath, name, attributes,
                                      cancelled, stopped);
            if (stopped)
                return false;
        } else {
            item.rule = FirstMatch(request.rules, request.rules.size(), fullPath, name, attributes, cancelled,
                                   stopped);
            if (stopped)
                return false;
            if (item.rule < 0)
                return true;
        }
        ++result.matched;
        result.matchedByRule[size_t(item.rule)] += 1;
        if (item.takenBy >= 0)
            ++result.takenFirst;
        if (result.items.size() < request.shownLimit) {
            item.path = fullPath;
            if (item.takenBy < 0)
                item.outcome = PlanRuleAction(request.rules[size_t(item.rule)], fullPath, plan);
            result.items.push_back(std::move(item));
        }
        return true;
    };
    auto visit = [&](const std::wstring& fullPath, const std::wstring& name) {
        const bool goOn = examine(fullPath, name);
        if (gFileHook)
            gFileHook(cancelled);
        return goOn;
    };
    const bool completed = WalkFolderFiles(request.folder, request.recursive, cancelled, visit);
    result.cancelled = !completed || stopped;
    return result;
}

void SetPreviewFileHookForTesting(std::function<void(const std::function<bool()>& cancelled)> hook) {
    gFileHook = std::move(hook);
}

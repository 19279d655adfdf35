#include "engine/Preview.h"

// The walk is the scan's (WalkFolderFiles, depth first in the order the file system lists entries)
// and the match is the scan's (RuleMatches in rule order, first match wins), so a preview finds what
// a scan of the folder would find at this moment. Only the shown matches are planned: planning
// reads the destination's state, and nobody reads past the first few hundred lines.

#include "engine/FolderScan.h"

#include "core/RuleMatching.h"

namespace {

std::function<void(const std::function<bool()>&)> gFileHook;  // set by tests while no preview runs

}  // namespace

PreviewResult ComputePreview(const PreviewRequest& request, const std::function<bool()>& cancelled) {
    PreviewResult result;
    result.matchedByRule.assign(request.rules.size(), 0);
    const bool focused = request.focusRule >= 0 && size_t(request.focusRule) < request.rules.size();
    const std::vector<Rule> earlier =
        focused ? std::vector<Rule>(request.rules.begin(), request.rules.begin() + request.focusRule)
                : std::vector<Rule>{};
    PlanContext plan;
    bool stopped = false;

    // One file: false ends the walk (cancelled).
    auto examine = [&](const std::wstring& fullPath, const std::wstring& name) {
        ++result.examined;
        PreviewItem item;
        if (focused) {
            if (!RuleMatches(request.rules[size_t(request.focusRule)], fullPath, name))
                return true;
            item.rule = request.focusRule;
            if (const Rule* first = FirstMatchingRule(earlier, fullPath, name, cancelled, stopped))
                item.takenBy = int(first - earlier.data());
            if (stopped)
                return false;
        } else {
            const Rule* first = FirstMatchingRule(request.rules, fullPath, name, cancelled, stopped);
            if (stopped)
                return false;
            if (first == nullptr)
                return true;
            item.rule = int(first - request.rules.data());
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

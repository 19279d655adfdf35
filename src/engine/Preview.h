#pragma once
// A preview: what the rules of a folder would do to its files now, computed the way a scan finds
// them (the scan's walk, the matcher, first match wins) and told with the plan of each action. It
// changes nothing: files are only listed, their attributes read and, for Contains conditions, their
// content, exactly as a scan reads them.
//
// Two kinds, by focusRule:
//   a folder's preview (focusRule -1): every active rule, each file goes to the first that matches;
//   a rule's preview (focusRule = index of the rule in rules): the files that rule matches, and for
//     each either its outcome or the earlier rule of the folder that would take it first.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/RuleModel.h"
#include "engine/ActionPlan.h"

// The list shows at most this many matches; the rest are counted.
constexpr std::size_t kPreviewShownLimit = 500;

struct PreviewRequest {
    std::wstring folder;
    bool recursive = false;
    std::vector<Rule> rules;  // the folder's rules in their order
    int focusRule = -1;
    std::size_t shownLimit = kPreviewShownLimit;
};

struct PreviewItem {
    std::wstring path;
    int rule = -1;           // the rule that acts on the file (a rule's preview: the focus rule)
    int takenBy = -1;        // a rule's preview: the earlier rule that takes the file first, else -1
    PlannedOutcome outcome;  // when takenBy is -1

    bool operator==(const PreviewItem&) const = default;
};

struct PreviewResult {
    std::size_t examined = 0;    // files looked at
    std::size_t matched = 0;     // files a rule acts on (a rule's preview: files the rule matches)
    std::size_t takenFirst = 0;  // a rule's preview: of those, files an earlier rule takes first
    std::vector<std::size_t> matchedByRule;  // per rule index (a folder's preview)
    std::vector<PreviewItem> items;          // the first shownLimit matches in walk order
    bool cancelled = false;
    // Set instead of a walk when the rule cannot be previewed (the first validation error).
    std::wstring stoppedBy;

    std::size_t NotShown() const { return matched - items.size(); }
};

// Computes the preview; cancelled (may be empty) is asked before every entry and every rule, and a
// cancelled result holds what was found until then.
PreviewResult ComputePreview(const PreviewRequest& request, const std::function<bool()>& cancelled);

// Test seam: called after every file the preview examined, with the cancel question of the run (an
// empty function removes it). Lets a test hold a preview at a known point.
void SetPreviewFileHookForTesting(std::function<void(const std::function<bool()>& cancelled)> hook);

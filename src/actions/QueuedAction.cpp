/*
 * Builds a self-contained queue record from a rule and a file path, and supplies the millisecond
 * clock its times are measured on.
 */
#include "actions/QueuedAction.h"

#include <windows.h>

#include "core/RuleModel.h"

namespace {

// An action made outside the queue keeps the default retry delay until the queue stamps its own.
constexpr std::int32_t kDefaultRetryDelaySeconds = 600;

}  // namespace

std::uint64_t CurrentQueueTimeMs() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER value{};
    // The tick count comes as two 32-bit halves, joined here before dividing; 25,000 ticks of 100
    // ns give 2 ms, the remainder dropped.
    value.LowPart = ft.dwLowDateTime;
    value.HighPart = ft.dwHighDateTime;
    return value.QuadPart / 10000;
}

QueuedAction MakeQueuedAction(const std::wstring& filePath, const Rule& rule, std::uint64_t nowMs,
                              const RuleChain& chain) {
    QueuedAction action;
    action.path = filePath;
    action.actionType = static_cast<std::int32_t>(rule.actionType);
    // Copied by value, so later edits to the rule do not reach this record.
    action.actionTarget = rule.actionTarget;
    action.skipRecycleBin = rule.skipRecycleBin;
    action.conflictPolicy = static_cast<std::int32_t>(rule.conflictPolicy);
    action.createDestination = rule.createDestination;
    action.createdMs = nowMs;
    action.dueMs = nowMs;
    action.retriesLeft = 0;
    action.retryDelaySeconds = kDefaultRetryDelaySeconds;
    action.priority = -1;
    action.ruleChain = chain;
    // Extends the record's own copy: the caller's chain stays unchanged, and an empty one yields a
    // single entry.
    action.ruleChain.push_back(RuleIdentity(rule));
    action.folderPath = rule.folderPath;
    action.ruleName = rule.name;
    return action;
}

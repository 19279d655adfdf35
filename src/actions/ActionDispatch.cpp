#include "actions/ActionDispatch.h"

#include "actions/ActionHistory.h"
#include "actions/DeleteAction.h"
#include "actions/MoveAction.h"
#include "actions/ZipAction.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "actions/QueuedAction.h"

ActionOutcome ClassifyActionResult(const ActionResult& result) {
    if (!result.ok) {
        return ActionOutcome::Failed;
    }
    return result.performed ? ActionOutcome::Executed : ActionOutcome::Skipped;
}

std::wstring SkipReason(const ActionResult& result) {
    return result.message.empty() ? std::wstring(L"no-op") : result.message;
}

namespace {

ActionResult RunAction(const QueuedAction& action) {
    switch (action.actionType) {
        case static_cast<std::int32_t>(ActionType::MoveOrRename):
            return ExecuteMoveAction(action);
        case static_cast<std::int32_t>(ActionType::MoveToZip):
            return ExecuteZipAction(action);
        case static_cast<std::int32_t>(ActionType::Delete):
            return ExecuteDeleteAction(action);
        default:
            return FailedResult(L"Unknown action type: " + std::to_wstring(action.actionType));
    }
}

}  // namespace

ActionResult DispatchAction(const QueuedAction& action) {
    // The mode of this moment decides, so a scan that is already running follows a mode change.
    if (static_cast<AppMode>(ReadAppMode()) == AppMode::Simulation) {
        return PerformedResult(L"SIMULATION");
    }
    // Every real execution passes here, from the queue (watching, retries) and from the scans'
    // immediate runs alike: the one place where the history learns what was done. The file's size
    // and time are taken before it leaves.
    RunningRuleChain producer(action.ruleChain);
    const FileIdentity before = ReadFileIdentity(action.path);
    ActionResult result = RunAction(action);
    RecordExecutedAction(action, result, before);
    return result;
}

ActionResult ExecuteImmediately(const std::wstring& filePath, const Rule& rule, const RuleChain& chain) {
    return DispatchAction(MakeQueuedAction(filePath, rule, CurrentQueueTimeMs(), chain));
}

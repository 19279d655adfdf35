#pragma once
// The single entry through which every file action runs, from the queue or from a scan: applies
// Simulation and picks the action by its type.

#include <string>

#include "actions/ActionResult.h"
#include "actions/OwnChanges.h"

struct QueuedAction;
struct Rule;

// Simulation: ok, performed, "SIMULATION", nothing touched and nothing checked. Every other mode
// executes for real (keeping Stopped from running anything is the callers' duty). What the action
// produces is noted as the result of its rule chain (actions/OwnChanges.h).
ActionResult DispatchAction(const QueuedAction& action);

// Builds a one-off action for filePath from the rule (continuing chain, see MakeQueuedAction) and
// dispatches it at once: never queued, persisted or retried.
ActionResult ExecuteImmediately(const std::wstring& filePath, const Rule& rule, const RuleChain& chain = {});

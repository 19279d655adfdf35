#pragma once
// Delete: a file goes to the Recycle Bin, or is deleted permanently when the rule skips the bin;
// a folder is removed only when it is empty.

#include "actions/ActionResult.h"

struct QueuedAction;

ActionResult ExecuteDeleteAction(const QueuedAction& action);

/*
 * Tells the update check and the telemetry send to stop before waiting for either, so they wind
 * down side by side under one deadline.
 */
#include "net/OnlineServices.h"

#include "net/EarlierInstallers.h"
#include "net/NetWorker.h"
#include "net/Telemetry.h"
#include "net/UpdateCheck.h"

void StartOnlineHousekeeping() {
    StartEarlierInstallerRemoval();
}

void StopOnlineServices() {
    CancelUpdateCheck();
    CancelTelemetry();
    const ULONGLONG deadline = GetTickCount64() + kNetStopDeadlineMs;
    JoinUpdateCheck(deadline);
    JoinTelemetryThread(deadline);
    JoinEarlierInstallerRemoval(deadline);
}

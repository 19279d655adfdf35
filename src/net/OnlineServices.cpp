#include "net/OnlineServices.h"

#include "net/Telemetry.h"
#include "net/UpdateCheck.h"

void StopOnlineServices() {
    CancelUpdateCheck();
    JoinUpdateCheck();
    JoinTelemetryThread();
}

#pragma once
// The online services' part of the program's shutdown: cancel and join the update check, then wait
// for the telemetry thread. Both waits are bounded by the requests' timeouts.

void StopOnlineServices();

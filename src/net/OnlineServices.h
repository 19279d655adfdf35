#pragma once
// The online services' part of the program's start and shutdown: at the start, the removal of
// installers of earlier updates; at the shutdown, the update check and the telemetry send are told
// to stop and all three threads are waited for with one deadline of kNetStopDeadlineMs. A thread
// told to stop ends within one wait slice of its request, so nothing is normally left behind.

void StartOnlineHousekeeping();
void StopOnlineServices();

#pragma once
// The consent question of the anonymous daily telemetry, asked once (net/Telemetry.h keeps the
// answer and sends the events).

#include <windows.h>

// First start: the consent box (Yes / No) when telemetryEnabled is -1; stores and saves the answer
// and shows it on the Settings tab. An unattended run (base/UnattendedRun.h) asks nothing and leaves
// telemetryEnabled at -1.
void AskTelemetryConsent(HWND window);

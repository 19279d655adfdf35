/*
 * Asks for consent when it is still due, mirrors the answer in the Settings check box and records
 * it.
 */
#include "ui/TelemetryConsent.h"

#include "base/UnattendedRun.h"
#include "net/Telemetry.h"
#include "ui/SettingsPage.h"
#include "ui/TranslatedMessage.h"

void AskTelemetryConsent(HWND window) {
    // Unasked stays -1, so the next attended start asks, and nothing is sent before it.
    if (!TelemetryConsentNeeded() || PostponeQuestionInUnattendedRun(L"telemetry consent"))
        return;
    int answer = ShowTranslatedMessage(window, L"telemetry.startup_prompt.message",
                                       L"telemetry.startup_prompt.title", MB_YESNO | MB_ICONQUESTION);
    // Any result other than Yes is recorded as a refusal.
    const bool yes = answer == IDYES;
    HWND box = GetSettingsPageControls().rows[kRowTelemetry].value;
    // BM_SETCHECK sends no click notification, so the answer is recorded separately below.
    if (box != nullptr && IsWindow(box))
        SendMessageW(box, BM_SETCHECK, yes ? BST_CHECKED : BST_UNCHECKED, 0);
    RecordTelemetryConsent(yes);
}

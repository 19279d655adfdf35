/*
 * Keeps one plain flag, false until set and not synchronized, that code about to ask a question
 * tests; a postponed question is logged instead.
 */
#include "base/UnattendedRun.h"

#include <string>

#include "base/SessionLog.h"

namespace {

bool gUnattendedRun = false;

}  // namespace

void SetUnattendedRun(bool unattended) {
    gUnattendedRun = unattended;
}

bool IsUnattendedRun() {
    return gUnattendedRun;
}

bool PostponeQuestionInUnattendedRun(const wchar_t* question) {
    if (!gUnattendedRun)
        return false;
    WriteLog(L"Question postponed: unattended run question='" + std::wstring(question) + L"'",
             LogLevel::Detailed);
    return true;
}

#pragma once
// An unattended run: a start with "--close-after-scan", which is what a scheduled task runs. Nobody
// may be there to answer a question, and a question that waits would keep the run, and with it the
// single-instance mutex, forever. So such a run asks nothing: the birthday dialog, the telemetry
// consent, the update offer and the quick-guide prompt are left for the next start without the
// option (their settings stay as they are, so that start asks them), each with one Detailed line.

// Set once at startup, from the command line, before any question could come. Main thread only.
void SetUnattendedRun(bool unattended);
bool IsUnattendedRun();

// Called where a question would be asked. In an unattended run it logs at Detailed
// "Question postponed: unattended run question='" + question + "'" and returns true: the caller
// asks nothing and changes nothing. Otherwise false.
bool PostponeQuestionInUnattendedRun(const wchar_t* question);

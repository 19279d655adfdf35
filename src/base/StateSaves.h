#pragma once
// Saves of the rules file and the settings file that nobody sees fail. Another program holding
// "rules.rlz" or "settings.ini" open without delete sharing (a backup tool, an editor, a sync client)
// makes the atomic replace fail; the user's edit then lives only in memory. A failed save is said in
// the log (Standard) and the status bar, the file is written again with the next change (every
// change writes the whole file) and once more at exit, and a later success is logged too.

#include <string>

enum class StateFile { Rules, Settings };

// SaveRulesFile on the data folder's "rules.rlz" (GetRulesFilePath()), and the outcome told to the
// observer.
bool SaveRules();

// Told of every SaveRules: whether it worked, the path and the reason of a failure. The application
// shell reports failures (this layer shows nothing); null for none.
using RulesSaveObserver = void (*)(bool ok, const std::wstring& path, const std::wstring& error);
void SetRulesSaveObserver(RulesSaveObserver observer);

// Has SaveRules report through ReportStateSave. Called once at startup, before the rules are loaded.
void InstallStateSaveReporting();

// The outcome of one save of the program's own file: a failure is logged, shown and kept pending;
// the first success after failures is logged and clears it.
void ReportStateSave(StateFile file, bool ok, const std::wstring& path, const std::wstring& error);

bool IsStateSavePending(StateFile file);

// Exit: writes again each file whose last save failed.
void RetryPendingStateSaves();

void ResetStateSavesForTesting();

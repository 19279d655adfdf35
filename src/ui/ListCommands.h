#pragma once
// Which Rules-tab buttons are enabled, decided from plain facts so that tests can check every case
// without a window; and the run buttons' behaviour while a scan runs.

#include <string>

enum class ScanKind;

struct ListButtonFacts {
    int folderCount = 0;
    int selectedFolder = -1;  // -1 when none
    int selectedFolderRuleCount = 0;
    int selectedRule = -1;  // -1 when none
    bool anyFolderHasRules = false;
    bool stoppedMode = false;
    bool scanRunning = false;
    int scanSourceButton = 0;  // 11, 12 or 13 while a scan runs
};

struct ListButtonStates {
    bool folderUp = false, folderDown = false;
    bool ruleUp = false, ruleDown = false;
    bool addRule = false, changeFolder = false, copyRule = false;
    bool editRule = false, removeRule = false;
    bool runAllFolders = false, runRule = false, runFolderRules = false;
    // The run button that shows "Abort" (0 when none).
    int abortButton = 0;
};

bool IsValidIndex(int index, int count);

// Folder and rule move buttons.
bool FolderUpEnabled(int selected, int count);
bool FolderDownEnabled(int selected, int count);
bool RuleUpEnabled(bool folderValid, int selectedRule, int ruleCount);
bool RuleDownEnabled(bool folderValid, int selectedRule, int ruleCount);

// The three run buttons when no scan runs.
void DecideRunButtonStates(const ListButtonFacts& facts, ListButtonStates& states);
// Everything for a given situation after a selection change.
ListButtonStates DecideListButtonStates(const ListButtonFacts& facts);

// The run button that starts (and aborts) a scan of this kind; 0 for ScanKind::None.
int RunButtonOfScan(ScanKind kind);

// What a click on run button b does.
enum class RunClick { Ignore, Abort, StoppedNotice, Start };
RunClick DecideRunClick(int button, bool scanRunning, int scanSourceButton, bool stoppedMode);

// The grey preview of a rule's description: trimmed, cut to 50 characters plus "...", in
// parentheses; empty for an empty description.
std::wstring DescriptionPreview(const std::wstring& description);

// The folder part of a chosen path (the text before its last backslash or slash).
std::wstring FolderPartOf(const std::wstring& path);

#pragma once
// The program's command-line options, filled once before anything else starts.

#include <string>
#include <vector>

struct CommandLineOptions {
    bool runAllRules = false;
    std::wstring runAllRulesFor;  // empty when absent
    bool closeAfterScan = false;
    bool resetSettings = false;
};

// Parses the arguments that follow the program name. Options are compared case-insensitively
// (A-Z only), in "--" or "/" form; unknown ones are ignored; the argument after
// "--run-all-rules-for" is always taken as its folder, even when it looks like an option.
CommandLineOptions ParseCommandLineArgs(const std::vector<std::wstring>& args);

// Splits GetCommandLineW with the system's splitter and drops the program name. False when the
// command line cannot be split.
bool GetProcessArguments(std::vector<std::wstring>& args);

// "--minimized" or "/minimized" anywhere among the arguments.
bool HasMinimizedArgument(const std::vector<std::wstring>& args);

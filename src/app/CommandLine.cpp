/*
 * Turns the process command line into a list of arguments and reads the options from it. The
 * splitting comes first; both option readers then work on that list and share one test for how an
 * option is spelled.
 */
#include "app/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include "core/RuleModel.h"

namespace {

// True for "--name" or "/name"; name is lower case.
bool IsOption(const std::wstring& arg, const wchar_t* name) {
    // The whole rest must match, so "--run-all-rules-for" is not taken for "run-all-rules", and a
    // bare "--" matches nothing.
    if (arg.size() > 2 && arg[0] == L'-' && arg[1] == L'-')
        return LowerAscii(arg.substr(2)) == name;
    if (arg.size() > 1 && arg[0] == L'/')
        return LowerAscii(arg.substr(1)) == name;
    return false;
}

}  // namespace

CommandLineOptions ParseCommandLineArgs(const std::vector<std::wstring>& args) {
    CommandLineOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (IsOption(arg, L"run-all-rules")) {
            options.runAllRules = true;
        } else if (IsOption(arg, L"run-all-rules-for")) {
            // Stepping i past the folder keeps it from being read as an option; as the last
            // argument, the option leaves the folder empty.
            if (i + 1 < args.size())
                options.runAllRulesFor = args[++i];
        } else if (IsOption(arg, L"close-after-scan")) {
            options.closeAfterScan = true;
        } else if (IsOption(arg, L"reset-settings")) {
            options.resetSettings = true;
        }
    }
    return options;
}

bool GetProcessArguments(std::vector<std::wstring>& args) {
    args.clear();
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr)
        return false;
    for (int i = 1; i < count; ++i)
        args.emplace_back(argv[i]);
    // The array and its strings are one allocation, freed only after the strings were copied.
    LocalFree(argv);
    return true;
}

bool HasMinimizedArgument(const std::vector<std::wstring>& args) {
    for (const std::wstring& arg : args) {
        if (IsOption(arg, L"minimized"))
            return true;
    }
    return false;
}

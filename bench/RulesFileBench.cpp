// Cost of writing and reading the rules file for a large model, as every user change to folders or
// rules rewrites the whole file.
//
//   rulesfilebench.exe [folders] [rulesPerFolder] [rounds]
//
// Builds folders (default 100) x rulesPerFolder (default 50) rules with three conditions each, half
// of the text in Cyrillic so the "\u" escapes are exercised, then saves and loads the file rounds
// (default 5) times into a fresh temporary folder and prints the file size and the best and median
// times of a save and of a load. The loaded model is checked against the saved one.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/RuleModel.h"
#include "core/RulesFile.h"
#include "core/TextFile.h"

#include "BenchSupport.h"

namespace {

RuleStore BuildModel(int folderCount, int rulesPerFolder) {
    RuleStore store;
    for (int f = 0; f < folderCount; ++f) {
        std::wstring path = (f % 2 ? L"D:\\\u0414\u0430\u043D\u043D\u044B\u0435\\" : L"D:\\Data|Inbox\\") +
                            std::to_wstring(f);
        store.folders.push_back({path, true, f % 3 == 0});
        std::vector<Rule>& rules = store.rules[path];
        for (int r = 0; r < rulesPerFolder; ++r) {
            Rule rule;
            rule.active = true;
            rule.folderPath = path;
            rule.name = (r % 2 ? L"\u0424\u043E\u0442\u043E " : L"Photos ") + std::to_wstring(r);
            rule.description = L"Sorts camera files\nfrom the card reader";
            rule.actionTarget = L"E:\\Archive\\${NAME}_" + std::to_wstring(r) + L".${EXTENSION}";
            rule.conflictPolicy = ConflictPolicy::AppendNumeration;
            RuleCondition extension;
            extension.kind = ConditionKind::Extension;
            extension.value = L"jpg,png,heic";
            RuleCondition size;
            size.kind = ConditionKind::Size;
            size.sizeUnit = SizeUnit::MB;
            size.value = L"1.5";
            RuleCondition name;
            name.kind = ConditionKind::Name;
            name.op1 = (int32_t)NameMatch::Regex;
            name.value = L"^IMG_\\d{4}\\.jpg$";
            rule.conditions = {extension, size, name};
            rules.push_back(rule);
        }
    }
    return store;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int folderCount = argc > 1 ? _wtoi(argv[1]) : 100;
    int rulesPerFolder = argc > 2 ? _wtoi(argv[2]) : 50;
    int rounds = argc > 3 ? _wtoi(argv[3]) : 5;
    if (folderCount < 1 || rulesPerFolder < 0 || rounds < 1) {
        std::fwprintf(stderr, L"usage: rulesfilebench.exe [folders] [rulesPerFolder] [rounds]\n");
        return 2;
    }

    std::wstring folder = ScratchFolderPath(L"rulesbench");
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring path = folder + L"\\rules.rlz";

    RuleStore model = BuildModel(folderCount, rulesPerFolder);
    std::vector<double> saves, loads;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        {
            std::lock_guard<std::mutex> lock(ModelLock());
            GetRuleStore() = model;
        }
        double start = NowMs();
        bool saved = SaveRulesFile(path);
        saves.push_back(NowMs() - start);
        {
            std::lock_guard<std::mutex> lock(ModelLock());
            GetRuleStore() = RuleStore{};
        }
        start = NowMs();
        bool loaded = LoadRulesFile(path);
        loads.push_back(NowMs() - start);
        std::lock_guard<std::mutex> lock(ModelLock());
        same = same && saved && loaded && GetRuleStore() == model;
    }
    std::string bytes;
    ReadFileBytes(path, bytes);
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());

    std::wprintf(L"rules file: %d folders x %d rules (3 conditions each), %zu bytes\n", folderCount,
                 rulesPerFolder, bytes.size());
    std::wprintf(L"save: best %.2f ms, median %.2f ms\n", *std::min_element(saves.begin(), saves.end()),
                 Median(saves));
    std::wprintf(L"load: best %.2f ms, median %.2f ms\n", *std::min_element(loads.begin(), loads.end()),
                 Median(loads));
    std::wprintf(L"read back identical: %ls\n", same ? L"yes" : L"NO");
    return same ? 0 : 1;
}

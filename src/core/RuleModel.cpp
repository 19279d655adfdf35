/*
 * Holds the one process-wide model with its mutex and answers the duplicate checks on it. Folder
 * paths are compared through MakeFolderKey, computed afresh for each stored path, whereas a
 * folder's rules are found by the exact spelling of its path and then compared by folded display
 * name.
 */
#include "core/RuleModel.h"

namespace {

std::mutex gModelLock;

}  // namespace

RuleStore& GetRuleStore() {
    // Function-local, so that it is built before any use, even from another file's static setup.
    static RuleStore gRuleStore;
    return gRuleStore;
}

std::mutex& ModelLock() {
    return gModelLock;
}

std::wstring LowerAscii(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out) {
        if (c >= L'A' && c <= L'Z')
            c = (wchar_t)(c - L'A' + L'a');
    }
    return out;
}

// Slashes are unified before the trim, so "C:/Inbox/" first becomes "C:\Inbox\" and ends as
// "c:\inbox".
FolderKey MakeFolderKey(const std::wstring& path) {
    std::wstring key = path;
    for (wchar_t& c : key) {
        if (c == L'/')
            c = L'\\';
    }
    // A drive root ("C:\") keeps its separator, so stop at three characters.
    while (key.size() > 3 && key.back() == L'\\')
        key.pop_back();
    return LowerAscii(key);
}

std::wstring RuleDisplayName(const Rule& rule) {
    return rule.name.empty() ? rule.description : rule.name;
}

bool IsFolderPathTaken(const std::wstring& path, int skipIndex) {
    FolderKey key = MakeFolderKey(path);
    if (key.empty())
        return false;
    const std::vector<FolderEntry>& folders = GetRuleStore().folders;
    for (size_t i = 0; i < folders.size(); ++i) {
        if ((int)i == skipIndex)
            continue;
        if (MakeFolderKey(folders[i].path) == key)
            return true;
    }
    return false;
}

bool IsRuleNameTaken(const std::wstring& folderPath, const std::wstring& name, int skipIndex) {
    const std::vector<Rule>* rules = FindFolderRules(folderPath);
    if (!rules)
        return false;
    std::wstring folded = LowerAscii(name);
    for (size_t i = 0; i < rules->size(); ++i) {
        if ((int)i == skipIndex)
            continue;
        if (LowerAscii(RuleDisplayName((*rules)[i])) == folded)
            return true;
    }
    return false;
}

// Uses find, not operator[], so asking about an unknown folder adds no entry. The pointer leads
// into the map itself and must not be kept across a LoadRulesFile, which replaces the map.
std::vector<Rule>* FindFolderRules(const std::wstring& folderPath) {
    std::map<std::wstring, std::vector<Rule>>& rules = GetRuleStore().rules;
    auto it = rules.find(folderPath);
    return it == rules.end() ? nullptr : &it->second;
}

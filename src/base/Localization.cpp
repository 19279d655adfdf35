#include "base/Localization.h"

// How this works
// - The built-in English table is filled once (std::call_once) from the constant array in
//   BuiltInTexts.cpp and is read-only afterwards, so readers need no lock for it.
// - The active table and the active code are replaced only on the main thread, under LocalizerLock
//   held exclusively; Translate takes the lock shared and returns a copy of the text, so worker
//   threads (processor, scans) can build user-visible texts while the user switches language.
// - A language file is parsed into a fresh table without holding the lock; only the swap is locked.

#include <windows.h>

#include <climits>
#include <cwctype>
#include <mutex>
#include <new>

#include "base/BuiltInTexts.h"
#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/Owners.h"
#include "core/RuleModel.h"
#include "core/TextFile.h"

namespace {

std::once_flag gBuiltInOnce;
LanguageTable gBuiltInTable;  // written once under gBuiltInOnce, read-only afterwards

std::shared_mutex gLocalizerLock;
LanguageTable gActiveTable;                // guarded by gLocalizerLock; empty while English is active
std::wstring gActiveLanguageCode = L"en";  // guarded by gLocalizerLock
std::vector<LanguageInfo> gLanguages;      // guarded by gLocalizerLock

constexpr wchar_t kLangNameKey[] = L"LANG_NAME";

void FillBuiltInTable() {
    for (const BuiltInText& entry : GetBuiltInTexts())
        gBuiltInTable.emplace(entry.key, entry.text);
}

void ActivateEnglish() {
    std::unique_lock lock(gLocalizerLock);
    gActiveLanguageCode = L"en";
    gActiveTable.clear();
}

bool EndsWithLgz(const std::wstring& name) {
    return name.size() >= 4 && LowerAscii(name.substr(name.size() - 4)) == L".lgz";
}

// Leading blanks of a line: only spaces, tabs, CR and LF count here.
bool IsLineLeadBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// "\n" (backslash, letter n) is the one escape of the format: it stands for a line break.
std::wstring ExpandLineBreaks(const std::wstring& value) {
    std::wstring out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == L'\\' && i + 1 < value.size() && value[i + 1] == L'n') {
            out += L'\n';
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

// One line of a language file (without its LF). Fills key and value and returns true for an entry
// line; false for blank lines, comments and lines without "=".
bool ParseLanguageLine(std::wstring line, std::wstring& key, std::wstring& value) {
    if (!line.empty() && line[0] == 0xFEFF)
        line.erase(0, 1);
    size_t start = 0;
    while (start < line.size() && IsLineLeadBlank(line[start]))
        ++start;
    if (start == line.size())
        return false;
    if (line[start] == L'#' || line[start] == L';')
        return false;
    size_t eq = line.find(L'=', start);
    if (eq == std::wstring::npos)
        return false;
    size_t keyEnd = eq;
    while (keyEnd > start && std::iswspace(line[keyEnd - 1]))
        --keyEnd;
    key.assign(line, start, keyEnd - start);
    size_t valueStart = eq + 1;
    while (valueStart < line.size() && std::iswspace(line[valueStart]))
        ++valueStart;
    value.assign(line, valueStart, std::wstring::npos);
    // A file saved with CR LF line ends would otherwise leave a CR at the end of every text.
    if (!value.empty() && value.back() == L'\r')
        value.pop_back();
    value = ExpandLineBreaks(value);
    return true;
}

bool DecodeUtf8(const std::string& bytes, size_t offset, std::wstring& text) {
    size_t length = bytes.size() - offset;
    if (length == 0 || length > (size_t)INT_MAX)
        return false;
    int needed = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + offset, (int)length, nullptr, 0);
    if (needed <= 0)
        return false;
    text.resize((size_t)needed);
    int written = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + offset, (int)length, text.data(), needed);
    if (written <= 0)
        return false;
    text.resize((size_t)written);
    return true;
}

}  // namespace

std::shared_mutex& LocalizerLock() {
    return gLocalizerLock;
}

void EnsureBuiltInTexts() {
    std::call_once(gBuiltInOnce, FillBuiltInTable);
}

std::wstring Translate(const std::wstring& key) {
    if (key.empty())
        return std::wstring();
    EnsureBuiltInTexts();
    {
        std::shared_lock lock(gLocalizerLock);
        auto it = gActiveTable.find(key);
        if (it != gActiveTable.end() && !it->second.empty())
            return it->second;
    }
    auto it = gBuiltInTable.find(key);
    if (it != gBuiltInTable.end())
        return it->second;
    return key;
}

bool ParseLanguageFile(const std::wstring& path, std::wstring* displayName, LanguageTable* table) {
    std::string bytes;
    std::wstring text;
    try {
        // MultiByteToWideChar takes an int length: a larger file cannot be decoded, and reading it
        // whole would only exhaust memory.
        WIN32_FILE_ATTRIBUTE_DATA info{};
        if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info) &&
            (info.nFileSizeHigh != 0 || info.nFileSizeLow > (DWORD)INT_MAX))
            return false;
        if (!ReadFileBytes(path, bytes))
            return false;
        if (displayName)
            displayName->clear();
        if (table)
            table->clear();
        if (bytes.empty())
            return true;
        size_t offset = 0;
        if (bytes.size() >= 3 && (unsigned char)bytes[0] == 0xEF && (unsigned char)bytes[1] == 0xBB &&
            (unsigned char)bytes[2] == 0xBF)
            offset = 3;
        if (!DecodeUtf8(bytes, offset, text))
            return false;
        std::string().swap(bytes);

        std::wstring key, value;
        size_t lineStart = 0;
        while (lineStart <= text.size()) {
            size_t lineEnd = text.find(L'\n', lineStart);
            if (lineEnd == std::wstring::npos)
                lineEnd = text.size();
            if (ParseLanguageLine(text.substr(lineStart, lineEnd - lineStart), key, value)) {
                if (key == kLangNameKey) {
                    if (displayName && !value.empty())
                        *displayName = value;
                } else if (!key.empty() && table) {
                    (*table)[key] = value;
                }
            }
            lineStart = lineEnd + 1;
        }
    } catch (const std::bad_alloc&) {
        // A file too large for memory is treated like one that cannot be decoded.
        if (displayName)
            displayName->clear();
        if (table)
            table->clear();
        return false;
    }
    return true;
}

void ScanLanguageFolder(const std::wstring& folder) {
    std::vector<LanguageInfo> found;
    CreateDirectoryW(folder.c_str(), nullptr);  // exists already, or cannot be made: only English then

    bool sawAny = false;
    WIN32_FIND_DATAW data;
    if (UniqueFindHandle find(FindFirstFileW((folder + L"*.lgz").c_str(), &data)); find.valid()) {
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            std::wstring name = data.cFileName;
            // Windows also matches "*.lgz" against 8.3 short names, so "de.lgz.old" or "de.lgzx"
            // could come back; only real .lgz files are language files.
            if (!EndsWithLgz(name))
                continue;
            sawAny = true;
            size_t dot = name.rfind(L'.');
            std::wstring code = LowerAscii(dot == std::wstring::npos ? name : name.substr(0, dot));
            if (code.empty() || code == L"en")
                continue;
            std::wstring path = folder + name;
            std::wstring displayName;
            if (!ParseLanguageFile(path, &displayName, nullptr))
                continue;
            found.push_back({code, displayName.empty() ? code : displayName, path});
        } while (FindNextFileW(find.handle, &data));
    }

    size_t count = found.size();
    {
        std::unique_lock lock(gLocalizerLock);
        gLanguages = std::move(found);
    }
    if (sawAny)
        LogDetailed(L"Localization metadata loaded: count=" + std::to_wstring(count) + L" directory='" +
                    folder + L"'");
}

void ScanLanguageFiles() {
    ScanLanguageFolder(GetExeDirectory() + L"languages\\");
}

void LoadLanguage(const std::wstring& requested) {
    std::wstring code = LowerAscii(requested);
    if (code.empty())
        code = L"en";
    if (code == L"en") {
        ActivateEnglish();
        LogDetailed(L"Localization active language set to default (en).");
        return;
    }

    LanguageInfo entry;
    bool listed = false;
    {
        std::shared_lock lock(gLocalizerLock);
        for (const LanguageInfo& info : gLanguages) {
            if (info.code == code) {
                entry = info;
                listed = true;
                break;
            }
        }
    }
    if (listed) {
        LanguageTable table;
        if (ParseLanguageFile(entry.filePath, nullptr, &table) && !table.empty()) {
            size_t entries = table.size();
            {
                std::unique_lock lock(gLocalizerLock);
                gActiveLanguageCode = entry.code;
                gActiveTable = std::move(table);
            }
            LogDetailed(L"Localization active language loaded: code='" + entry.code + L"' entries=" +
                        std::to_wstring(entries) + L" file='" + entry.filePath + L"'");
            return;
        }
        LogDetailed(L"Localization language file parse failed or empty: code='" + entry.code + L"' file='" +
                    entry.filePath + L"'");
    }
    ActivateEnglish();
    LogDetailed(L"Localization fallback to default (en). Requested language unavailable: '" + code + L"'");
}

bool ApplyLanguageCode(std::wstring& code) {
    code = LowerAscii(code);
    if (code.empty())
        code = L"en";
    if (code == L"en") {
        LoadLanguage(L"en");
        return false;
    }
    bool listed = false;
    {
        std::shared_lock lock(gLocalizerLock);
        for (const LanguageInfo& info : gLanguages)
            listed = listed || info.code == code;
    }
    if (listed) {
        LoadLanguage(code);
        return false;
    }
    code = L"en";
    LoadLanguage(L"en");
    return true;
}

void ApplyLanguageSetting() {
    // languageCode is a main-thread field; only the save reads it from elsewhere, under its own lock.
    if (ApplyLanguageCode(GlobalSettings().languageCode))
        SaveSettings();
}

std::vector<LanguageInfo> GetAvailableLanguages() {
    std::shared_lock lock(gLocalizerLock);
    return gLanguages;
}

std::wstring GetActiveLanguageCode() {
    std::shared_lock lock(gLocalizerLock);
    return gActiveLanguageCode;
}

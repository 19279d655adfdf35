#include "base/Settings.h"

// How this works
//
// "settings.ini" is one byte per character with CR LF line ends: a "[Settings]" section with one
// key=value line per field, a blank line, and an "[ExtensionCategories]" section with one
// name=extension-list line per category. Characters above U+00FF in string values, category names
// and extension lists are written in the "\uXXXX" form of core/TextFile.h and turned back on reading,
// so nothing typed by the user is lost; files without that form read exactly as before.
//
// The reader is tolerant: unknown keys, other sections and malformed lines are skipped, numbers are
// read like the C library's strtol (saturating), and the values are clamped at the end. It fills a
// copy of the current record and swaps it in under SettingsLock, because worker threads read appMode
// and logLevel at any moment.
//
// Saving copies the record and the category list under SettingsLock, formats them and replaces the
// file atomically. A save mutex serialises whole saves (the telemetry thread saves once per start),
// and the copy is taken inside it, so the save that writes last always carries the newest values.

#include "core/PathHelpers.h"
#include "base/DataPaths.h"
#include "base/SessionLog.h"
#include "base/StateSaves.h"
#include "core/ExtensionLists.h"
#include "core/RuleModel.h"
#include "core/TextFile.h"

#include <windows.h>

#include <climits>
#include <iterator>
#include <vector>

namespace {

std::mutex gSettingsLock;
std::mutex gSaveMutex;

AppSettings& SettingsRecord() {
    static AppSettings settings;
    return settings;
}

// Built at static initialisation, so the defaults are in place before anything else runs.
struct EarlyDefaults {
    EarlyDefaults() { SettingsRecord(); }
} gEarlyDefaults;

constexpr const char* kLineEnd = "\r\n";

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// The isspace set of the C locale, which strtol skips before the number.
bool IsCSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

std::wstring TrimLeading(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.substr(i);
}

bool FileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathIsMissing(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// One settings key: its name and how to read and write the field.
enum class KeyType { Int, Bool, String };
struct KeyInfo {
    const wchar_t* name;
    KeyType type;
    std::int32_t AppSettings::*intField;
    bool AppSettings::*boolField;
    std::wstring AppSettings::*stringField;
};

constexpr KeyInfo IntKey(const wchar_t* name, std::int32_t AppSettings::*field) {
    return {name, KeyType::Int, field, nullptr, nullptr};
}
constexpr KeyInfo BoolKey(const wchar_t* name, bool AppSettings::*field) {
    return {name, KeyType::Bool, nullptr, field, nullptr};
}
constexpr KeyInfo StringKey(const wchar_t* name, std::wstring AppSettings::*field) {
    return {name, KeyType::String, nullptr, nullptr, field};
}

// File order.
const KeyInfo kKeys[] = {
    IntKey(L"actionDelaySeconds", &AppSettings::actionDelaySeconds),
    IntKey(L"actionRetryAttempts", &AppSettings::actionRetryAttempts),
    IntKey(L"actionRetryDelaySeconds", &AppSettings::actionRetryDelaySeconds),
    BoolKey(L"monitorFilesystemRealtime", &AppSettings::monitorFilesystemRealtime),
    BoolKey(L"runAllActiveRulesAtStartup", &AppSettings::runAllActiveRulesAtStartup),
    BoolKey(L"applyActionsImmediatelyForScans", &AppSettings::applyActionsImmediatelyForScans),
    BoolKey(L"startWithWindows", &AppSettings::startWithWindows),
    IntKey(L"closeBehavior", &AppSettings::closeBehavior),
    IntKey(L"sessionLogsToKeep", &AppSettings::sessionLogsToKeep),
    BoolKey(L"showTooltips", &AppSettings::showTooltips),
    BoolKey(L"hideHelpButtons", &AppSettings::hideHelpButtons),
    IntKey(L"tooltipDelaySeconds", &AppSettings::tooltipDelaySeconds),
    IntKey(L"logLevel", &AppSettings::logLevel),
    IntKey(L"appMode", &AppSettings::appMode),
    IntKey(L"lastBirthdayPromptYear", &AppSettings::lastBirthdayPromptYear),
    StringKey(L"languageCode", &AppSettings::languageCode),
    BoolKey(L"showQuickGuidePromptAtStartup", &AppSettings::showQuickGuidePromptAtStartup),
    BoolKey(L"checkUpdatesOnStartup", &AppSettings::checkUpdatesOnStartup),
    IntKey(L"telemetryEnabled", &AppSettings::telemetryEnabled),
    StringKey(L"telemetryInstallId", &AppSettings::telemetryInstallId),
    StringKey(L"telemetryLastSentUtcDay", &AppSettings::telemetryLastSentUtcDay),
    StringKey(L"ignoreUpdateUpToVersion", &AppSettings::ignoreUpdateUpToVersion),
    IntKey(L"historyDays", &AppSettings::historyDays),
};
static_assert(std::size(kKeys) == 23, "every AppSettings field has one key");

void StoreValue(AppSettings& settings, const KeyInfo& key, const std::wstring& value) {
    switch (key.type) {
        case KeyType::Int: {
            std::int32_t number = ParseSettingsInteger(value);
            if (key.intField == &AppSettings::telemetryEnabled && (number < -1 || number > 1))
                number = -1;
            settings.*key.intField = number;
            break;
        }
        case KeyType::Bool:
            settings.*key.boolField = ParseSettingsInteger(value) != 0;
            break;
        case KeyType::String:
            settings.*key.stringField = UnescapeWideChars(value);
            break;
    }
}

// Reads the file's content into settings (keys missing from the file keep their value) and the
// categories it lists. Everything malformed is skipped.
void ParseSettingsBytes(const std::string& bytes, AppSettings& settings,
                        std::vector<ExtensionCategory>& categories) {
    std::wstring section = L"Settings";
    for (const std::string& raw : SplitFileLines(bytes)) {
        std::wstring line = TrimLeading(FromSingleByte(raw));
        if (line.empty())
            continue;
        if (line.front() == L'[' && line.back() == L']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        size_t equals = line.find(L'=');
        if (equals == std::wstring::npos)
            continue;
        std::wstring key = TrimWhitespace(line.substr(0, equals));
        std::wstring value = TrimWhitespace(line.substr(equals + 1));
        if (section == L"ExtensionCategories") {
            std::wstring name = UnescapeWideChars(key);
            std::wstring extensions = UnescapeWideChars(value);
            if (!name.empty() && IsValidExtensionList(extensions))
                categories.push_back({name, extensions});
        } else if (section == L"Settings") {
            for (const KeyInfo& info : kKeys) {
                if (key == info.name) {
                    StoreValue(settings, info, value);
                    break;
                }
            }
        }
    }
}

std::string FormatSettingsBytes(const AppSettings& settings,
                                const std::vector<ExtensionCategory>& categories) {
    std::string out = "[Settings]";
    out += kLineEnd;
    for (const KeyInfo& key : kKeys) {
        std::wstring value;
        switch (key.type) {
            case KeyType::Int:
                value = std::to_wstring(settings.*key.intField);
                break;
            case KeyType::Bool:
                value = settings.*key.boolField ? L"1" : L"0";
                break;
            case KeyType::String:
                value = EscapeWideChars(settings.*key.stringField);
                break;
        }
        out += ToSingleByte(std::wstring(key.name) + L"=" + value);
        out += kLineEnd;
    }
    out += kLineEnd;
    out += "[ExtensionCategories]";
    out += kLineEnd;
    for (const ExtensionCategory& category : categories) {
        out += ToSingleByte(EscapeWideChars(category.name) + L"=" + EscapeWideChars(category.extensions));
        out += kLineEnd;
    }
    return out;
}

// The built-in defaults for every field and the built-in categories, swapped in under the lock.
void ApplyBuiltInDefaults() {
    AppSettings defaults;
    if (IsPortableMode())
        defaults.startWithWindows = false;
    std::lock_guard<std::mutex> lock(gSettingsLock);
    SettingsRecord() = defaults;
    SetWorkingCategories(BuiltInCategories());
}

// Reads "settings.ini" over `start`. False when the file cannot be read.
bool LoadSettingsFileOver(const AppSettings& start) {
    std::string bytes;
    if (!ReadFileBytes(GetSettingsFilePath(), bytes))
        return false;
    AppSettings loaded = start;
    std::vector<ExtensionCategory> categories;
    ParseSettingsBytes(bytes, loaded, categories);
    ClampLoadedSettings(loaded, IsPortableMode());
    std::lock_guard<std::mutex> lock(gSettingsLock);
    SettingsRecord() = loaded;
    SetWorkingCategories(categories.empty() ? BuiltInCategories() : categories);
    return true;
}

AppSettings CurrentSettings() {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    return SettingsRecord();
}

}  // namespace

AppSettings& GlobalSettings() {
    return SettingsRecord();
}

std::mutex& SettingsLock() {
    return gSettingsLock;
}

std::int32_t ParseSettingsInteger(const std::wstring& value) {
    size_t i = 0;
    while (i < value.size() && IsCSpace(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == L'+' || value[i] == L'-')) {
        negative = value[i] == L'-';
        ++i;
    }
    long long magnitude = 0;
    const long long limit = negative ? -(long long)INT32_MIN : (long long)INT32_MAX;
    for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i) {
        magnitude = magnitude * 10 + (value[i] - L'0');
        if (magnitude > limit)
            magnitude = limit;  // saturate, and keep consuming digits
    }
    return (std::int32_t)(negative ? -magnitude : magnitude);
}

bool IsUtcDayStamp(const std::wstring& value) {
    if (value.size() != 10)
        return false;
    for (size_t i = 0; i < value.size(); ++i) {
        if (i == 4 || i == 7) {
            if (value[i] != L'-')
                return false;
        } else if (value[i] < L'0' || value[i] > L'9') {
            return false;
        }
    }
    return true;
}

void ClampLoadedSettings(AppSettings& s, bool portable) {
    if (s.actionDelaySeconds < 1)
        s.actionDelaySeconds = 10;
    if (s.tooltipDelaySeconds < 1)
        s.tooltipDelaySeconds = 1;
    if (s.actionRetryAttempts < 0)
        s.actionRetryAttempts = 5;
    if (s.actionRetryDelaySeconds < 1)
        s.actionRetryDelaySeconds = 600;
    if (static_cast<CloseBehavior>(s.closeBehavior) < CloseBehavior::Ask ||
        static_cast<CloseBehavior>(s.closeBehavior) > CloseBehavior::Exit)
        s.closeBehavior = static_cast<std::int32_t>(CloseBehavior::Ask);
    if (s.sessionLogsToKeep < 0)
        s.sessionLogsToKeep = 30;
    if (static_cast<LogLevel>(s.logLevel) < LogLevel::None ||
        static_cast<LogLevel>(s.logLevel) > LogLevel::Detailed)
        s.logLevel = static_cast<std::int32_t>(LogLevel::Standard);
    if (static_cast<AppMode>(s.appMode) < AppMode::Stopped ||
        static_cast<AppMode>(s.appMode) > AppMode::Running)
        s.appMode = static_cast<std::int32_t>(AppMode::Stopped);
    if (s.lastBirthdayPromptYear < 0)
        s.lastBirthdayPromptYear = 0;
    if (s.languageCode.empty())
        s.languageCode = L"en";
    if (!IsUtcDayStamp(s.telemetryLastSentUtcDay))
        s.telemetryLastSentUtcDay.clear();
    if (s.telemetryEnabled < -1 || s.telemetryEnabled > 1)
        s.telemetryEnabled = -1;
    if (s.historyDays < 0)
        s.historyDays = 90;
    if (portable)
        s.startWithWindows = false;
}

bool LoadSettings() {
    AppSettings start = CurrentSettings();
    if (LoadSettingsFileOver(start))
        return true;
    // Only a settings file that is really absent is replaced by the shipped defaults: one that
    // exists but cannot be read right now (locked by another program) still holds the user's values.
    if (PathIsMissing(GetSettingsFilePath()) && CopyDefaultsToSettings() && LoadSettingsFileOver(start))
        return true;
    ApplyBuiltInDefaults();
    return true;
}

bool SaveSettings() {
    std::lock_guard<std::mutex> saving(gSaveMutex);
    AppSettings snapshot;
    std::vector<ExtensionCategory> categories;
    {
        std::lock_guard<std::mutex> lock(gSettingsLock);
        snapshot = SettingsRecord();
        categories = GetWorkingCategories();
    }
    const std::wstring path = GetSettingsFilePath();
    std::wstring error;
    const bool ok = WriteFileAtomically(path, FormatSettingsBytes(snapshot, categories), &error);
    ReportStateSave(StateFile::Settings, ok, path, error);
    return ok;
}

bool CopyDefaultsToSettings() {
    std::wstring source = GetExeDirectory() + L"defaults.ini";
    if (!FileExists(source))
        return false;
    std::string bytes;
    if (!ReadFileBytes(source, bytes))
        return false;
    std::lock_guard<std::mutex> saving(gSaveMutex);
    return WriteFileAtomically(GetSettingsFilePath(), bytes);
}

bool ResetSettingsToDefaults() {
    AppSettings before = CurrentSettings();
    // The copied defaults are read over the built-in defaults, not over the user's values, so a
    // defaults file that leaves out a key still resets that key.
    AppSettings builtIn;
    if (IsPortableMode())
        builtIn.startWithWindows = false;
    if (!(CopyDefaultsToSettings() && LoadSettingsFileOver(builtIn)))
        ApplyBuiltInDefaults();
    {
        std::lock_guard<std::mutex> lock(gSettingsLock);
        AppSettings& live = SettingsRecord();
        live.telemetryEnabled = before.telemetryEnabled;
        live.telemetryInstallId = before.telemetryInstallId;
        live.telemetryLastSentUtcDay = before.telemetryLastSentUtcDay;
    }
    return SaveSettings();
}

int ReadAppMode() {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    return SettingsRecord().appMode;
}

int ReadLogLevel() {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    return SettingsRecord().logLevel;
}

std::wstring CloseBehaviorText(int closeBehavior) {
    switch (static_cast<CloseBehavior>(closeBehavior)) {
        case CloseBehavior::MinimizeToTray:
            return L"minimize to tray";
        case CloseBehavior::Exit:
            return L"exit";
        case CloseBehavior::Ask:
            break;
    }
    return L"ask";  // also for a value out of range
}

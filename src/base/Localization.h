#pragma once
// Every user-visible text is looked up by a dotted key ("dlg.rule.title.add"). The built-in English
// table always answers; a language file from the languages folder beside the exe can replace any
// text. A key that the active language lacks (or leaves empty) falls back to English, and a key
// that English lacks is shown as itself, so a missing text never blocks the interface.
// Log lines are never translated.

#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

// One language file found in the languages folder. English is never in the list: it is built in.
struct LanguageInfo {
    std::wstring code;         // lower case, the file name without its last extension
    std::wstring displayName;  // the file's LANG_NAME, or the code when it has none
    std::wstring filePath;     // absolute
};

using LanguageTable = std::map<std::wstring, std::wstring>;

// Any thread. The active language's text for the key, else the English text, else the key itself;
// an empty key gives an empty text. Returns a copy.
std::wstring Translate(const std::wstring& key);

// Fills the built-in English table once; Translate does it on first use.
void EnsureBuiltInTexts();

// Main thread, once at startup: rebuilds the available-languages list from
// GetExeDirectory() + "languages\" (creating the folder when it is missing).
void ScanLanguageFiles();

// The same for an explicit folder path that ends in a backslash; ScanLanguageFiles calls it.
void ScanLanguageFolder(const std::wstring& folder);

// Main thread. Makes the language with this code active ("en" or empty: the built-in table). A code
// that is not in the list, or whose file is unreadable or holds no entries, falls back to English.
void LoadLanguage(const std::wstring& code);

// Main thread. Activates the language named by AppSettings::languageCode (lower-cased in place,
// empty becomes "en"). A code that names no listed language is reset to "en" and saved.
void ApplyLanguageSetting();

// The decision of ApplyLanguageSetting for a given code: lower-cases it in place (empty becomes
// "en") and activates it. True when the code named no listed language and was reset to "en", so the
// caller has to save the settings.
bool ApplyLanguageCode(std::wstring& code);

// Reads one language file. displayName and table may be null when not wanted; both are cleared
// once the file has been read. False when the file cannot be opened or decoded.
bool ParseLanguageFile(const std::wstring& path, std::wstring* displayName, LanguageTable* table);

// Copies for the language selector (Settings tab) and the quick-guide lookup.
std::vector<LanguageInfo> GetAvailableLanguages();
std::wstring GetActiveLanguageCode();  // "en" while the built-in table is in effect

// Guards the active table and the active language code: exclusive for the main thread's switch,
// shared for Translate. Callers must not hold it while calling Translate.
std::shared_mutex& LocalizerLock();

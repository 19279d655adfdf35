#pragma once
// Where the program's files live. Two roots:
//   program folder: the running exe's folder; holds what ships with the program (portable marker,
//                   defaults.ini, languages, docs, images).
//   data folder:    the user's state (rules, settings, window state, queue, logs): a "Sortwell"
//                   folder under the per-user local application-data folder, or the program folder
//                   itself in portable mode (a file "portable.mode" next to the exe).
// Every result is a wide string by value; nothing throws on a missing file.

#include <windows.h>

#include <functional>
#include <string>

// Full path of the running executable, read with a growing buffer so that no length cuts it off;
// empty on failure.
std::wstring GetExePath();

// Absolute folder of the running exe, ending in its last separator ("\" or "/"); empty when the
// module path cannot be obtained.
std::wstring GetExeDirectory();

// True when program folder + "portable.mode" exists as a file (a folder of that name does not
// count). Tested once; the answer holds for the rest of the process.
bool IsPortableMode();

// The data folder, ending in "\". Worked out on every call and created when missing, so a folder
// deleted while the program runs comes back with the next save. Falls back to the program folder.
std::wstring GetDataDirectory();

// GetDataDirectory() + "log\" (not created here).
std::wstring GetLogDirectory();
std::wstring GetRulesFilePath();     // data folder + "rules.rlz"
std::wstring GetSettingsFilePath();  // data folder + "settings.ini"
std::wstring GetUiStateFilePath();   // data folder + "ui-state.bin"

// Absolute path of the first existing file among: the relative path itself, the same without a
// leading "src\" or "src/", each also under the program folder and one and two levels above it.
// Empty when none exists.
std::wstring FindResourceFile(const std::wstring& relativePath);

// program folder + "docs\quick-guide-<code>.pdf" for the given language code, else the English
// guide; empty when neither exists as a file.
std::wstring GetQuickGuidePathFor(const std::wstring& languageCode);

// GetQuickGuidePathFor the active language.
std::wstring GetQuickGuidePath();

// The read behind GetExeDirectory: calls query (GetModuleFileNameW's contract) with a buffer of
// firstSize characters and doubles the buffer, without an upper bound, until the answer is shorter
// than the buffer minus one. Empty when query returns 0.
std::wstring ReadPathWithGrowingBuffer(const std::function<DWORD(wchar_t* buffer, DWORD size)>& query,
                                       DWORD firstSize);

// Test seams, for tests only; the program never calls them.
// Makes GetExeDirectory return folder (which must end in a separator) instead of the
// exe's folder, and forgets the cached portable answer so the next IsPortableMode tests the marker
// again. An empty folder restores the real exe folder.
void SetExeDirectoryOverrideForTests(const std::wstring& folder);
// Makes GetDataDirectory use folder (no trailing separator) in place of the per-user local
// application-data folder, so tests can delete and break the data folder without touching the
// real one. An empty folder restores the real one.
void SetLocalAppDataOverrideForTests(const std::wstring& folder);

#pragma once
// The user's preferences: one process-wide AppSettings record, the "settings.ini" file that holds it
// together with the working list of extension categories, and the two resets to defaults.
//
// Threads: the main thread owns the record. Worker threads read appMode, logLevel, the three action
// timing fields, historyDays and the telemetry fields, and the telemetry thread writes the telemetry fields;
// those are read and written under SettingsLock(). Take the lock for the copy or the assignment only, and
// never call SaveSettings, LoadSettings or WriteLog while holding it (the mutex is not recursive).

#include <cstdint>
#include <mutex>
#include <string>

// What closing the main window does. Stored as the integer closeBehavior.
enum class CloseBehavior : int { Ask = 0, MinimizeToTray = 1, Exit = 2 };

// Every setting, in file order; the field names are the keys of "settings.ini". A default-constructed
// record holds the built-in defaults. Enumerations are kept as their stored integers so that a value
// read from the file is clamped before anyone interprets it.
struct AppSettings {
    std::int32_t actionDelaySeconds = 10;
    std::int32_t actionRetryAttempts = 5;
    std::int32_t actionRetryDelaySeconds = 600;
    bool monitorFilesystemRealtime = true;
    bool runAllActiveRulesAtStartup = true;
    bool applyActionsImmediatelyForScans = true;
    bool startWithWindows = true;
    std::int32_t closeBehavior = 0;  // CloseBehavior
    std::int32_t sessionLogsToKeep = 30;
    bool showTooltips = true;
    bool hideHelpButtons = false;
    std::int32_t tooltipDelaySeconds = 1;
    std::int32_t logLevel = 1;  // LogLevel (app/SessionLog.h)
    std::int32_t appMode = 0;   // AppMode: 0 Stopped, 1 Simulation, 2 Running
    std::int32_t lastBirthdayPromptYear = 0;
    std::wstring languageCode = L"en";
    bool showQuickGuidePromptAtStartup = true;
    bool checkUpdatesOnStartup = true;
    std::int32_t telemetryEnabled = -1;  // -1 not asked yet, 0 refused, 1 agreed
    std::wstring telemetryInstallId;
    std::wstring telemetryLastSentUtcDay;  // "YYYY-MM-DD" or empty
    std::wstring ignoreUpdateUpToVersion;
    std::int32_t historyDays = 90;  // days the history of actions is kept; 0 records nothing
};

// The most days the Settings tab takes for historyDays (ten years).
constexpr std::int32_t kMaxHistoryDays = 3650;

// The process-wide settings record, built with the defaults before first use.
AppSettings& GlobalSettings();

// Guards the fields of GlobalSettings() that worker threads touch (see the top of this file) and the
// working list of extension categories.
std::mutex& SettingsLock();

// Fills GlobalSettings() and the working category list from "settings.ini"; when that file is missing,
// from a copy of the program folder's "defaults.ini"; otherwise from the built-in defaults. Always true.
bool LoadSettings();

// Writes GlobalSettings() and the working category list to "settings.ini", replacing the file
// atomically. Saves from several threads are serialised. False (and the previous file untouched) when
// the file cannot be written.
bool SaveSettings();

// Copies program folder + "defaults.ini" byte for byte over "settings.ini". False when the source is
// not a file or cannot be read, or the destination cannot be written.
bool CopyDefaultsToSettings();

// The reset of the settings tab: the defaults file (or the built-in defaults and categories), keeping
// the telemetry consent, install id and day stamp. Returns the result of the final SaveSettings.
bool ResetSettingsToDefaults();

// Locked reads of the fields that workers use most.
int ReadAppMode();
int ReadLogLevel();

// "ask", "minimize to tray" or "exit" for log lines; an out-of-range value reads as "ask".
std::wstring CloseBehaviorText(int closeBehavior);

// The pieces of the reader, exposed so they can be tested without a file.
// The C library's decimal conversion: leading blanks, optional sign, digits up to the first non-digit,
// 0 when there are none, saturating at the 32-bit limits.
std::int32_t ParseSettingsInteger(const std::wstring& value);
// Exactly "DDDD-DD-DD" with ASCII digits.
bool IsUtcDayStamp(const std::wstring& value);
// The load-time clamps, in their fixed order; startWithWindows is forced off in portable mode.
void ClampLoadedSettings(AppSettings& settings, bool portable);

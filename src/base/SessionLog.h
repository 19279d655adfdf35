#pragma once
// The session log: the program's one diagnostic channel. Any thread hands WriteLog an English text and
// a level; a line that passes the configured logLevel is stamped with the local time, appended to this
// session's file in the "log" folder of the data folder, kept in an in-memory list (newest first, at
// most 2000 lines) for the Log tab, and announced to the main window with MSG_LOG_UPDATED (at most
// one announcement outstanding).

#include <windows.h>

#include <string>
#include <vector>

// The settings key logLevel: which message levels are recorded.
enum class LogLevel : int { None = 0, Standard = 1, Detailed = 2 };

constexpr size_t kMaxSessionLogLines = 2000;
// The session file's path is compared with the kept handle at most this often (milliseconds): a
// file renamed away takes the lines of up to this long before the session path gets a new one.
constexpr unsigned kSessionLogPathCheckMs = 100;

// "none", "standard" or "detailed"; an out-of-range value reads as "standard".
std::wstring LogLevelText(int logLevel);

// A message of `level` is recorded when the configured level is not 0 and is at least `level`.
bool LogLevelPasses(int configured, int level);

// Records text at message level 1 (standard) or 2 (detailed). Any thread; no result.
void WriteLog(const std::wstring& text, int level);
inline void WriteLog(const std::wstring& text, LogLevel level) {
    WriteLog(text, (int)level);
}
// WriteLog at level 2.
void LogDetailed(const std::wstring& text);

// "true" or "false", for boolean values inside log texts.
std::wstring BoolText(bool flag);

// Deletes the oldest "*.log" files of the log folder until at most `keep` remain (negative: 30).
// Folders are never counted or deleted. Called once at startup, before OpenSessionLogFile.
void RotateSessionLogs(int keep);

// Chooses and creates this session's file once; later calls do nothing. When the log folder cannot be
// created the session appends to "activity.log" in the data folder instead.
void OpenSessionLogFile();

// The log view control of the main window that GetSessionLogText fills; null when there is none.
void SetLogViewHandle(HWND logView);

// UI thread: puts the Log tab's text into the log view control; does nothing without that control.
// A view that already shows this session's lines only gets the lines it lacks, on top, and loses
// at its bottom those that fell off the 2000-line list.
void GetSessionLogText();

// MSG_LOG_UPDATED is posted only while no announcement is pending. The main window acknowledges
// just before it refreshes the view; until then WriteLog posts nothing more.
void AcknowledgeLogUpdate();
bool IsLogUpdatePending();

// The Log tab's text: all lines newest first joined by CR LF, or a notice when there are none.
std::wstring BuildSessionLogText();

// Copies of the state, for the Log tab and for checks.
std::wstring GetSessionLogPath();
std::vector<std::wstring> GetSessionLogLines();

// "[YYYY-MM-DD HH:MM:SS.m] text", the milliseconds without leading zeros.
std::wstring FormatLogLine(const SYSTEMTIME& localTime, const std::wstring& text);
// "session_YYYYMMDD_HHMMSS_mmm_pidN.log".
std::wstring SessionLogFileName(const SYSTEMTIME& localTime, DWORD processId);
// The bytes appended to the file for one line: one byte per character, characters above U+00FF in
// the "\uXXXX" form (core/TextFile.h), then CR LF.
std::string EncodeLogFileLine(const std::wstring& line);

// Forgets the session file and the in-memory lines, as at process start. For tests, which run many
// sessions in one process.
void ResetSessionLogForTesting();

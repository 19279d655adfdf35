#include "base/SessionLog.h"

// How this works
//
// One mutex, the log lock, guards the session file's path and handle, every write to the file and
// the in-memory lines. WriteLog reads logLevel under SettingsLock first and releases it before
// taking the log lock, so the two are never held together.
//
// The file stays open between lines: one handle with append access only (every write lands at the
// end of the file) and full sharing, so other programs can read, rename or delete the file while
// the program runs. Nothing is buffered in the process: every line is one WriteFile, so a line
// WriteLog returned for is in the file even when the process is killed the next moment, and a crash
// loses at most the line being written. Opening and closing the file for every line cost hundreds
// of microseconds under Wine; a kept handle costs a few. What each line pays for besides its write
// is one question to the handle (its standard information, about 2 us): a file that was deleted
// while we hold it (Windows marks it delete-pending) is dropped at once and the line goes to a new
// file at the session path. Whether the file at the path is still the one the handle writes to (it
// exists and has the handle's size) costs a path lookup of about 8 us under Wine, so it is asked at
// most every 100 ms: a file renamed away gets the lines of up to 100 ms more, and then the session
// path has a file again (created when it is missing). Where a deletion waits for the last handle to
// close (Wine keeps the name and never says delete-pending), the handle is renewed every second.
//
// The file is one byte per character like the program's other text files; characters above U+00FF
// are written in the "\uXXXX" form (core/TextFile.h) so that none is lost from the file, while the
// in-memory copy shown in the Log tab keeps the text as it was. A line is written together with its
// CR LF in one write; when the write comes up short (a full disk) the line end is added, so that the
// next line never runs on.
//
// The main window hears of new lines through MSG_LOG_UPDATED, at most one outstanding: WriteLog
// posts only when no announcement is pending, and the window acknowledges when it refreshes the
// view (AcknowledgeLogUpdate). While the Log tab is hidden the window does not acknowledge, so a
// busy worker posts nothing at all. The refresh itself inserts only the lines the view has not
// shown yet at its top and cuts what fell off the 2000-line list at its bottom.

#include "base/AppMessages.h"
#include "base/DataPaths.h"
#include "base/Settings.h"
#include "core/Owners.h"
#include "core/RuleModel.h"
#include "core/TextFile.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <deque>
#include <mutex>

namespace {

std::mutex gLogLock;
std::wstring gLogPath;
UniqueHandle gLogFile;                // append handle on gLogPath, or none
std::uint64_t gLogFileOpenedMs = 0;   // tick when gLogFile was opened
std::uint64_t gLogPathCheckedMs = 0;  // tick of the last comparison of the path with the handle
// A handle is replaced after this long even when the path still matches it. Where a deletion waits
// for the last handle to close (Wine keeps the name until then, and nothing tells the handle), the
// deleted file then really goes, and the next line creates it again.
constexpr std::uint64_t kLogHandleRenewMs = 1000;
constexpr std::uint64_t kLogPathCheckMs = kSessionLogPathCheckMs;
std::deque<std::wstring> gLogLines;  // newest first
// Lines recorded since the process started, and the number of times the list was emptied: the log
// view compares them with what it shows to find the lines it still lacks.
std::uint64_t gLogSerial = 0;
std::uint64_t gLogGeneration = 0;
std::atomic<HWND> gLogView{nullptr};
std::atomic<bool> gLogUpdatePending{false};

// UI thread only: what the log view shows.
struct LogViewState {
    HWND view = nullptr;
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
    bool lines = false;          // the view shows log lines (not a notice)
    std::deque<size_t> lengths;  // lengths of the shown lines, newest first
    size_t textLength = 0;       // what the view should hold: the lines joined by CR LF
};
LogViewState gViewState;

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, (DWORD)(bytes.size() - done), &written, nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

HANDLE OpenLogFile(const std::wstring& path, DWORD disposition) {
    // Append access alone makes every write go to the end of the file, whoever else writes to it;
    // reading the attributes lets the handle's size be compared with the path's.
    return CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

void CloseLogFileLocked() {
    gLogFile.Close();
}

// True when the file at the path is still the one the handle writes to: it exists, is a file and
// has the handle's size. One renamed away fails the test (so, on Windows, does a deleted one).
bool LogFileStillAtPath(std::uint64_t handleSize) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(gLogPath.c_str(), GetFileExInfoStandard, &data))
        return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    return handleSize == (((std::uint64_t)data.nFileSizeHigh << 32) | (std::uint64_t)data.nFileSizeLow);
}

// Whether the kept handle may take the next line (under the log lock): not due for renewal, not
// delete-pending, and, when the path is due to be looked at, still the file at the path.
bool LogHandleStillGood(std::uint64_t now) {
    if (now - gLogFileOpenedMs >= kLogHandleRenewMs)
        return false;
    FILE_STANDARD_INFO info{};
    if (!GetFileInformationByHandleEx(gLogFile.handle, FileStandardInfo, &info, sizeof(info)) ||
        info.DeletePending)
        return false;
    if (now - gLogPathCheckedMs < kLogPathCheckMs)
        return true;
    gLogPathCheckedMs = now;
    return LogFileStillAtPath((std::uint64_t)info.EndOfFile.QuadPart);
}

// Appends one encoded line to the session file (under the log lock). False when the file cannot be
// opened or the line could not be written.
bool AppendToLogFileLocked(const std::string& bytes) {
    const std::uint64_t now = GetTickCount64();
    // Closed before the new open: a pending deletion completes only once the last handle is gone.
    if (gLogFile.valid() && !LogHandleStillGood(now))
        CloseLogFileLocked();
    if (!gLogFile.valid()) {
        gLogFile = UniqueHandle(OpenLogFile(gLogPath, OPEN_ALWAYS));
        gLogFileOpenedMs = gLogPathCheckedMs = now;
    }
    if (!gLogFile.valid())
        return false;
    if (WriteAll(gLogFile.handle, bytes))
        return true;
    // Never leave a line without its end.
    WriteAll(gLogFile.handle, "\r\n");
    CloseLogFileLocked();
    return false;
}

bool EnsureFolder(const std::wstring& folder) {
    if (CreateDirectoryW(folder.c_str(), nullptr))
        return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    // A file named "log" also answers "already exists"; only a folder can hold the session files.
    DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The part of OpenSessionLogFile that runs under the log lock.
void OpenSessionLogFileLocked() {
    if (!gLogPath.empty())
        return;
    std::wstring folder = GetLogDirectory();
    if (!EnsureFolder(folder)) {
        gLogPath = GetDataDirectory() + L"activity.log";
        return;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    gLogPath = folder + SessionLogFileName(now, GetCurrentProcessId());
    gLogLines.clear();
    gLogGeneration += 1;
    CloseLogFileLocked();
    gLogFile = UniqueHandle(OpenLogFile(gLogPath, CREATE_ALWAYS));
    gLogFileOpenedMs = gLogPathCheckedMs = GetTickCount64();
}

bool EndsWithDotLog(const std::wstring& name) {
    return name.size() >= 4 && LowerAscii(name.substr(name.size() - 4)) == L".log";
}

}  // namespace

std::wstring LogLevelText(int logLevel) {
    switch (static_cast<LogLevel>(logLevel)) {
        case LogLevel::None:
            return L"none";
        case LogLevel::Detailed:
            return L"detailed";
        case LogLevel::Standard:
            break;
    }
    return L"standard";  // also for a value out of range
}

bool LogLevelPasses(int configured, int level) {
    return static_cast<LogLevel>(configured) != LogLevel::None && configured >= level;
}

std::wstring BoolText(bool flag) {
    return flag ? L"true" : L"false";
}

namespace {

// Decimal digits without padding (the year, the milliseconds).
void AppendNumber(std::wstring& out, unsigned value) {
    wchar_t digits[10];
    int n = 0;
    do {
        digits[n++] = wchar_t(L'0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 10);
    while (n > 0)
        out += digits[--n];
}

void AppendTwoDigits(std::wstring& out, unsigned value) {
    out += wchar_t(L'0' + (value / 10) % 10);
    out += wchar_t(L'0' + value % 10);
}

}  // namespace

// "[" year "-" month "-" day " " hour ":" minute ":" second "." milliseconds "] " text, written by
// hand: every recorded line pays for it, and swprintf costs more than the rest of the line together.
std::wstring FormatLogLine(const SYSTEMTIME& t, const std::wstring& text) {
    std::wstring line;
    line.reserve(text.size() + 28);
    line += L'[';
    AppendNumber(line, t.wYear);
    line += L'-';
    AppendTwoDigits(line, t.wMonth);
    line += L'-';
    AppendTwoDigits(line, t.wDay);
    line += L' ';
    AppendTwoDigits(line, t.wHour);
    line += L':';
    AppendTwoDigits(line, t.wMinute);
    line += L':';
    AppendTwoDigits(line, t.wSecond);
    line += L'.';
    AppendNumber(line, t.wMilliseconds);
    line += L"] ";
    line += text;
    return line;
}

std::wstring SessionLogFileName(const SYSTEMTIME& t, DWORD processId) {
    wchar_t name[128];
    swprintf(name, 128, L"session_%04u%02u%02u_%02u%02u%02u_%03u_pid%lu.log", (unsigned)t.wYear,
             (unsigned)t.wMonth, (unsigned)t.wDay, (unsigned)t.wHour, (unsigned)t.wMinute,
             (unsigned)t.wSecond, (unsigned)t.wMilliseconds, (unsigned long)processId);
    return name;
}

std::string EncodeLogFileLine(const std::wstring& line) {
    // One pass into one buffer: the same bytes as ToSingleByte(EscapeWideChars(line)) + CR LF.
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(line.size() + 2);
    for (wchar_t c : line) {
        const unsigned u = (unsigned)c;
        if (u <= 0xFF) {
            out += (char)(unsigned char)u;
            continue;
        }
        const char escape[6] = {
            '\\', 'u', kHex[(u >> 12) & 0xF], kHex[(u >> 8) & 0xF], kHex[(u >> 4) & 0xF], kHex[u & 0xF]};
        out.append(escape, 6);
    }
    out += "\r\n";
    return out;
}

void WriteLog(const std::wstring& text, int level) {
    if (!LogLevelPasses(ReadLogLevel(), level))
        return;
    std::lock_guard<std::mutex> lock(gLogLock);
    if (gLogPath.empty())
        OpenSessionLogFileLocked();
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::wstring line = FormatLogLine(now, text);
    AppendToLogFileLocked(EncodeLogFileLine(line));
    gLogLines.push_front(std::move(line));
    gLogSerial += 1;
    while (gLogLines.size() > kMaxSessionLogLines)
        gLogLines.pop_back();
    // At most one announcement outstanding: the window acknowledges it when it refreshes.
    if (!gLogUpdatePending.exchange(true) && !PostToMainWindow(MSG_LOG_UPDATED))
        gLogUpdatePending.store(false);
}

void AcknowledgeLogUpdate() {
    gLogUpdatePending.store(false);
}

bool IsLogUpdatePending() {
    return gLogUpdatePending.load();
}

void LogDetailed(const std::wstring& text) {
    WriteLog(text, LogLevel::Detailed);
}

void OpenSessionLogFile() {
    std::lock_guard<std::mutex> lock(gLogLock);
    OpenSessionLogFileLocked();
}

void RotateSessionLogs(int keep) {
    if (keep < 0)
        keep = 30;
    std::wstring folder = GetLogDirectory();
    if (!EnsureFolder(folder))
        return;
    {
        // This session's file may be among those to go: its handle must not keep it alive.
        std::lock_guard<std::mutex> lock(gLogLock);
        CloseLogFileLocked();
    }
    struct Entry {
        std::uint64_t lastWrite;
        std::wstring path;
    };
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data;
    if (UniqueFindHandle find(FindFirstFileW((folder + L"*.log").c_str(), &data)); find.valid()) {
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            // "*.log" also matches longer extensions through 8.3 short names ("a.logx" is A~1.LOG).
            if (!EndsWithDotLog(data.cFileName))
                continue;
            std::uint64_t time = ((std::uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) |
                                 data.ftLastWriteTime.dwLowDateTime;
            entries.push_back({time, folder + data.cFileName});
        } while (FindNextFileW(find.handle, &data));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.lastWrite < b.lastWrite; });
    size_t remaining = entries.size();
    for (const Entry& entry : entries) {
        if (remaining <= (size_t)keep)
            break;
        DeleteFileW(entry.path.c_str());
        --remaining;
    }
}

void SetLogViewHandle(HWND logView) {
    gLogView.store(logView);
}

std::wstring BuildSessionLogText() {
    std::lock_guard<std::mutex> lock(gLogLock);
    if (gLogLines.empty())
        return gLogPath.empty() ? L"Current session log is not initialized yet."
                                : L"Current session log is empty.";
    size_t total = 0;
    for (const std::wstring& line : gLogLines)
        total += line.size() + 2;
    std::wstring text;
    text.reserve(total);
    bool first = true;
    for (const std::wstring& line : gLogLines) {
        if (!first)
            text += L"\r\n";
        text += line;
        first = false;
    }
    return text;
}

void GetSessionLogText() {
    HWND view = gLogView.load();
    if (view == nullptr || !IsWindow(view))
        return;
    LogViewState& shown = gViewState;
    if (shown.view != view) {
        shown = LogViewState{};
        shown.view = view;
        // Lines are inserted with EM_REPLACESEL, which (unlike WM_SETTEXT) keeps to the text limit.
        SendMessageW(view, EM_SETLIMITTEXT, 0, 0);
    }
    // Copy under the lock what the view lacks (only the new lines when it shows this generation's
    // lines and none of them have fallen off since), and do the window work after releasing it.
    std::vector<std::wstring> lines;
    std::wstring notice;
    bool incremental = false;
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(gLogLock);
        serial = gLogSerial;
        generation = gLogGeneration;
        if (gLogLines.empty()) {
            notice = gLogPath.empty() ? L"Current session log is not initialized yet."
                                      : L"Current session log is empty.";
        } else {
            const std::uint64_t fresh = serial - shown.serial;
            incremental = shown.lines && shown.generation == generation && serial >= shown.serial &&
                          fresh < gLogLines.size();
            const size_t count = incremental ? (size_t)fresh : gLogLines.size();
            lines.assign(gLogLines.begin(), gLogLines.begin() + (std::ptrdiff_t)count);
        }
    }
    if (!notice.empty()) {
        SetWindowTextW(view, notice.c_str());
        shown.lines = false;
        shown.lengths.clear();
        return;
    }
    // Someone else changed the text (or the control lost some): refill.
    if (incremental && (size_t)GetWindowTextLengthW(view) != shown.textLength)
        incremental = false;
    if (!incremental) {
        std::lock_guard<std::mutex> lock(gLogLock);
        lines.assign(gLogLines.begin(), gLogLines.end());
        serial = gLogSerial;
        generation = gLogGeneration;
    }
    if (incremental && lines.empty())
        return;
    size_t total = 0;
    for (const std::wstring& line : lines)
        total += line.size() + 2;
    std::wstring text;
    text.reserve(total);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += L"\r\n";
        text += lines[i];
    }
    if (!incremental) {
        SetWindowTextW(view, text.c_str());
        shown.lengths.clear();
        for (const std::wstring& line : lines)
            shown.lengths.push_back(line.size());
        shown.textLength = text.size();
    } else {
        // New lines go on top; the lines that fell off the list go from the bottom.
        text += L"\r\n";
        SendMessageW(view, WM_SETREDRAW, FALSE, 0);
        SendMessageW(view, EM_SETSEL, 0, 0);
        SendMessageW(view, EM_REPLACESEL, FALSE, (LPARAM)text.c_str());
        shown.textLength += text.size();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            shown.lengths.push_front(it->size());
        size_t cut = 0;
        while (shown.lengths.size() > kMaxSessionLogLines) {
            cut += shown.lengths.back() + 2;
            shown.lengths.pop_back();
        }
        if (cut > 0) {
            SendMessageW(view, EM_SETSEL, (WPARAM)(shown.textLength - cut), (LPARAM)shown.textLength);
            SendMessageW(view, EM_REPLACESEL, FALSE, (LPARAM)L"");
            shown.textLength -= cut;
        }
        // The view shows its top, as after a refill.
        SendMessageW(view, EM_SETSEL, 0, 0);
        SendMessageW(view, EM_SCROLLCARET, 0, 0);
        SendMessageW(view, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(view, nullptr, TRUE);
    }
    shown.lines = true;
    shown.serial = serial;
    shown.generation = generation;
}

std::wstring GetSessionLogPath() {
    std::lock_guard<std::mutex> lock(gLogLock);
    return gLogPath;
}

std::vector<std::wstring> GetSessionLogLines() {
    std::lock_guard<std::mutex> lock(gLogLock);
    return std::vector<std::wstring>(gLogLines.begin(), gLogLines.end());
}

void ResetSessionLogForTesting() {
    std::lock_guard<std::mutex> lock(gLogLock);
    CloseLogFileLocked();
    gLogPath.clear();
    gLogLines.clear();
    gLogGeneration += 1;
    gLogUpdatePending.store(false);
}

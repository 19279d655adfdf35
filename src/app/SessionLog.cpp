#include "app/SessionLog.h"

// How this works
//
// One mutex, the log lock, guards the session file's path, every write to the file and the in-memory
// lines. WriteLog reads logLevel under SettingsLock first and releases it before taking the log lock,
// so the two are never held together. The file is opened, appended to and closed for every line:
// nothing stays open, and a crash loses at most the line being written.
//
// The file is one byte per character like the program's other text files; characters above U+00FF
// are written in the "\uXXXX" form (core/TextFile.h) so that none is lost from the file, while the
// in-memory copy shown in the Log tab keeps the text as it was. A line is written together with its
// CR LF in one write; when the write comes up short (a full disk), the file is cut back to where the
// line began, or, if that fails, the line end is added, so that the next line never runs on.

#include "app/AppMessages.h"
#include "app/DataPaths.h"
#include "app/Settings.h"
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
std::deque<std::wstring> gLogLines;  // newest first
std::atomic<HWND> gLogView{nullptr};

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

// Appends one encoded line. False when the file cannot be opened or the line could not be written.
bool AppendToLogFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER zero{};
    LARGE_INTEGER start{};
    bool ok = SetFilePointerEx(file, zero, &start, FILE_END) != FALSE;
    if (ok && !WriteAll(file, bytes)) {
        ok = false;
        // Never leave a line without its end: take the partial line back, or finish it.
        if (!(SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file)))
            WriteAll(file, "\r\n");
    }
    CloseHandle(file);
    return ok;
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
    HANDLE file =
        CreateFileW(gLogPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

bool EndsWithDotLog(const std::wstring& name) {
    return name.size() >= 4 && LowerAscii(name.substr(name.size() - 4)) == L".log";
}

}  // namespace

std::wstring LogLevelText(int logLevel) {
    switch (logLevel) {
        case 0:
            return L"none";
        case 2:
            return L"detailed";
        default:
            return L"standard";
    }
}

bool LogLevelPasses(int configured, int level) {
    return configured != 0 && configured >= level;
}

std::wstring BoolText(bool flag) {
    return flag ? L"true" : L"false";
}

std::wstring FormatLogLine(const SYSTEMTIME& t, const std::wstring& text) {
    wchar_t stamp[64];
    swprintf(stamp, 64, L"[%u-%02u-%02u %02u:%02u:%02u.%u] ", (unsigned)t.wYear, (unsigned)t.wMonth,
             (unsigned)t.wDay, (unsigned)t.wHour, (unsigned)t.wMinute, (unsigned)t.wSecond,
             (unsigned)t.wMilliseconds);
    return stamp + text;
}

std::wstring SessionLogFileName(const SYSTEMTIME& t, DWORD processId) {
    wchar_t name[128];
    swprintf(name, 128, L"session_%04u%02u%02u_%02u%02u%02u_%03u_pid%lu.log", (unsigned)t.wYear,
             (unsigned)t.wMonth, (unsigned)t.wDay, (unsigned)t.wHour, (unsigned)t.wMinute,
             (unsigned)t.wSecond, (unsigned)t.wMilliseconds, (unsigned long)processId);
    return name;
}

std::string EncodeLogFileLine(const std::wstring& line) {
    return ToSingleByte(EscapeWideChars(line)) + "\r\n";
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
    AppendToLogFile(gLogPath, EncodeLogFileLine(line));
    gLogLines.push_front(std::move(line));
    while (gLogLines.size() > kMaxSessionLogLines)
        gLogLines.pop_back();
    PostToMainWindow(MSG_LOG_UPDATED);
}

void LogDetailed(const std::wstring& text) {
    WriteLog(text, 2);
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
    struct Entry {
        std::uint64_t lastWrite;
        std::wstring path;
    };
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*.log").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            // "*.log" also matches longer extensions through 8.3 short names ("a.logx" is A~1.LOG).
            if (!EndsWithDotLog(data.cFileName))
                continue;
            std::uint64_t time = ((std::uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) |
                                 data.ftLastWriteTime.dwLowDateTime;
            entries.push_back({time, folder + data.cFileName});
        } while (FindNextFileW(find, &data));
        FindClose(find);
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
    std::wstring text = BuildSessionLogText();
    SetWindowTextW(view, text.c_str());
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
    gLogPath.clear();
    gLogLines.clear();
}

/*
 * Reads and replaces whole files as bytes, and converts between those bytes and wide text. A write
 * goes to a uniquely named temporary beside the target, is flushed and closed, and only then
 * renamed over it, so a failed write leaves the old content in place. RemoveStaleAtomicTemporaries
 * clears temporaries left by other processes. When saving text, EscapeWideChars has to run before
 * ToSingleByte, which would otherwise turn characters above U+00FF into question marks.
 */
#include "core/TextFile.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

// The long path form lives with the path helpers, as for the matching reads.
#include "core/PathHelpers.h"

#include "core/Owners.h"

namespace {

// Gives each write in this process its own number, so that two threads saving the same path at
// once do not share a temporary.
std::atomic<unsigned> gTempCounter{0};

std::wstring LastErrorText(const wchar_t* what, DWORD code) {
    return std::wstring(what) + L" (error " + std::to_wstring(code) + L")";
}

// Counts the waits in ReplaceWithRetry, not the saves: one save can add up to 19.
std::atomic<unsigned long long> gReplaceRetryCount{0};

// Whether a refused rename over target may succeed a moment later. A sharing violation is another
// handle (an editor, a virus scanner, a backup tool) holding the file, which it lets go again.
// Access denied is ambiguous: Windows and Wine also answer it while another handle holds the target,
// but equally for a folder standing where the file should be or a read-only file, which no wait
// mends. So access denied counts as transient only for an existing plain file that is not read-only.
bool MayBeTransient(DWORD error, const std::wstring& target) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return true;
    if (error != ERROR_ACCESS_DENIED)
        return false;
    // A target that does not exist yields INVALID_FILE_ATTRIBUTES, so a denied rename into an
    // unwritable folder fails without waiting.
    DWORD attributes = GetFileAttributesW(ToLongPath(target).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// A target that another handle holds open refuses the rename for a moment; a short retry rides that
// out without blocking for long. Errors that cannot pass fail at once: an unwritable state file must
// not cost every save half a second.
bool ReplaceWithRetry(const std::wstring& from, const std::wstring& to, DWORD& lastError) {
    // Twenty attempts with a wait before all but the first: at most 19 * 25 = 475 ms of sleeping.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt > 0) {
            ++gReplaceRetryCount;
            Sleep(25);
        }
        if (MoveFileExW(ToLongPath(from).c_str(), ToLongPath(to).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        // Saved before MayBeTransient runs, because its own system calls can overwrite the
        // thread's last error.
        lastError = GetLastError();
        if (!MayBeTransient(lastError, to))
            return false;
    }
    return false;
}

}  // namespace

// An empty file is a success with empty bytes; on failure bytes is empty too, so only the result
// tells the two apart.
bool ReadFileBytes(const std::wstring& path, std::string& bytes, std::wstring* error) {
    bytes.clear();
    // Sharing read, write and delete lets other programs keep using the file, and even rename over
    // it, while it is being read.
    UniqueHandle h(CreateFileW(ToLongPath(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) {
        if (error)
            *error = LastErrorText(L"Cannot open file", GetLastError());
        return false;
    }
    // The size only serves to reserve memory. If it is unknown or 2 GiB and more, the loop below
    // still reads up to the end, growing the string as it goes.
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h.handle, &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 31))
        bytes.reserve((size_t)size.QuadPart);
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h.handle, buffer, sizeof(buffer), &got, nullptr)) {
            DWORD code = GetLastError();
            bytes.clear();
            if (error)
                *error = LastErrorText(L"Cannot read file", code);
            return false;
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    return true;
}

bool WriteFileAtomically(const std::wstring& path, const std::string& bytes, std::wstring* error) {
    // Process id and counter make a name such as "rules.rlz.tmp4120-0". It lies in the target's
    // own folder, which keeps the final rename on one volume. IsTemporaryCounter must recognise
    // this form, so change both together.
    std::wstring temp = path + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(gTempCounter.fetch_add(1));
    TemporaryFile made;
    // CREATE_NEW fails if the name already exists instead of overwriting that file.
    UniqueHandle h(CreateFileW(ToLongPath(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) {
        if (error)
            *error = LastErrorText(L"Cannot create temporary file", GetLastError());
        return false;
    }
    // Made by this write under a name no one else uses: removed on every failure below.
    made = TemporaryFile(temp);
    size_t done = 0;
    DWORD code = 0;
    while (done < bytes.size()) {
        // Writes at most 1 MiB per call, so 2.5 MiB takes three calls when each is written in
        // full. Since done advances by what was actually written, a short write simply continues
        // from there. With empty bytes the loop is skipped and the target becomes an empty file.
        DWORD chunk = (DWORD)std::min<size_t>(bytes.size() - done, 1u << 20);
        DWORD written = 0;
        if (!WriteFile(h.handle, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            code = GetLastError();
            break;
        }
        done += written;
    }
    bool ok = done == bytes.size();
    // The data has to reach the disk before the rename does; otherwise a power cut could leave the
    // target's name on a file with incomplete content.
    if (ok && !FlushFileBuffers(h.handle)) {
        code = GetLastError();
        ok = false;
    }
    // Close stands first in the condition so that it also runs after a failed write. The handle
    // shares nothing, so while it is open the file can be neither renamed nor deleted. An earlier
    // error code is kept.
    if (!h.Close() && ok) {
        code = GetLastError();
        ok = false;
    }
    if (!ok) {
        if (error)
            *error = LastErrorText(L"Cannot write file", code);
        return false;
    }
    if (!ReplaceWithRetry(temp, path, code)) {
        if (error)
            *error = LastErrorText(L"Cannot replace file", code);
        return false;
    }
    // Reached only once the rename has succeeded, when the temporary's name is gone and nothing is
    // left to remove.
    made.Commit();
    return true;
}

unsigned long long AtomicReplaceRetryCount() {
    return gReplaceRetryCount.load();
}

std::string ToSingleByte(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out += (unsigned)c <= 0xFF ? (char)(unsigned char)c : '?';
    return out;
}

// The step through unsigned char matters where char is signed: byte 0xE9 would otherwise widen to
// 0xFFE9 instead of 0x00E9.
std::wstring FromSingleByte(const std::string& bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out += (wchar_t)(unsigned char)c;
    return out;
}

std::wstring EscapeWideChars(const std::wstring& text) {
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        unsigned u = (unsigned)c;
        if (u <= 0xFF) {
            out += c;
            continue;
        }
        out += L"\\u";
        out += kHex[(u >> 12) & 0xF];
        out += kHex[(u >> 8) & 0xF];
        out += kHex[(u >> 4) & 0xF];
        out += kHex[u & 0xF];
    }
    return out;
}

int HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

unsigned WideEscapeAt(const std::wstring& text, size_t i) {
    if (i + 6 > text.size() || text[i] != L'\\' || text[i + 1] != L'u')
        return 0;
    unsigned value = 0;
    for (size_t k = 2; k < 6; ++k) {
        int digit = HexDigitValue(text[i + k]);
        if (digit < 0)
            return 0;
        value = (value << 4) | (unsigned)digit;
    }
    return value > 0xFF ? value : 0;
}

// Skips leading white space, takes one optional sign and stops at the first non-digit: " 12x"
// gives 12, and an empty field or one without digits gives 0. Numbers out of range saturate
// instead of wrapping.
int32_t ReadNumberField(const std::wstring& field) {
    size_t i = 0;
    while (i < field.size() && (field[i] == L' ' || (field[i] >= L'\t' && field[i] <= L'\r')))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == L'+' || field[i] == L'-')) {
        negative = field[i] == L'-';
        ++i;
    }
    // Capping at 2147483648 after each digit keeps the next multiplication well inside 64 bits.
    // Negated, the cap is exactly INT32_MIN; positive, it is lowered to INT32_MAX below.
    constexpr int64_t kBeyond = int64_t(INT32_MAX) + 1;  // enough to saturate either way
    int64_t value = 0;
    for (; i < field.size() && field[i] >= L'0' && field[i] <= L'9'; ++i) {
        value = value * 10 + (field[i] - L'0');
        if (value > kBeyond)
            value = kBeyond;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    return (int32_t)value;
}

std::wstring UnescapeWideChars(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (unsigned wide = WideEscapeAt(text, i)) {
            out += (wchar_t)wide;
            // The escape is six characters long; the loop's own increment adds the sixth.
            i += 5;
            continue;
        }
        out += text[i];
    }
    return out;
}

// "a\r\n\r\nb" gives "a", "" and "b". A line feed at the very end adds no empty last line, and an
// empty file gives no lines.
std::vector<std::string> SplitFileLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) {
            // A last line without a line feed is taken whole, including a carriage return at its
            // end.
            lines.push_back(bytes.substr(start));
            break;
        }
        size_t end = lf;
        if (end > start && bytes[end - 1] == '\r')
            --end;
        lines.push_back(bytes.substr(start, end - start));
        start = lf + 1;
    }
    return lines;
}

namespace {

// "<digits>-<digits>", as WriteFileAtomically appends after ".tmp".
bool IsTemporaryCounter(const std::wstring& text) {
    // Accepts "4120-0"; rejects "-0", "4120-" and "1-2-3", where the second dash fails the digit
    // test.
    size_t dash = text.find(L'-');
    if (dash == std::wstring::npos || dash == 0 || dash + 1 >= text.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != dash && (text[i] < L'0' || text[i] > L'9'))
            return false;
    }
    return true;
}

}  // namespace

void RemoveStaleAtomicTemporaries(const std::wstring& folder, const std::vector<std::wstring>& fileNames) {
    // The dash belongs to the comparison: without it process 412 would also take the files of
    // process 4120 for its own.
    const std::wstring own = std::to_wstring(GetCurrentProcessId()) + L"-";
    for (const std::wstring& fileName : fileNames) {
        const std::wstring prefix = fileName + L".tmp";
        WIN32_FIND_DATAW data{};
        UniqueFindHandle find(FindFirstFileExW(ToLongPath(JoinPath(folder, prefix + L"*")).c_str(),
                                               FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
        if (!find.valid())
            continue;
        // A continue inside this loop jumps to the FindNextFileW test, so skipped entries still
        // advance the search.
        do {
            std::wstring name = data.cFileName;
            // The name is checked again because a wildcard search can also match a file by its
            // short 8.3 name.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                name.compare(0, prefix.size(), prefix) != 0)
                continue;
            std::wstring counter = name.substr(prefix.size());
            if (!IsTemporaryCounter(counter) || counter.compare(0, own.size(), own) == 0)
                continue;
            // The result is ignored: a file that cannot be deleted stays, and the search goes on.
            DeleteFileW(ToLongPath(JoinPath(folder, name)).c_str());
        } while (FindNextFileW(find.handle, &data));
    }
}

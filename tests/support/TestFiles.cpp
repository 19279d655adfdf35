/*
 * Creates, reads, writes and deletes real files through the Win32 API. A TempFolder makes a
 * uniquely named root on construction and hands it to RemoveTree on destruction. WriteBytes relies
 * on MakeFolder to build missing parents, so a test can write a deep path in one call. Failures
 * are reported through return values, not exceptions.
 */
#include "support/TestFiles.h"

#include <windows.h>

#include <atomic>
#include <vector>

namespace test {

namespace {

std::atomic<unsigned> gFolderCounter{0};

std::wstring ParentOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring base(temp);
    if (!base.empty() && base.back() == L'\\')
        base.pop_back();
    for (;;) {
        // Process id, tick count and counter together keep names apart between processes and
        // between objects created in the same tick.
        root = base + L"\\sw-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(gFolderCounter++);
        if (CreateDirectoryW(root.c_str(), nullptr))
            break;
        // Only a name clash tries again, with the next counter value; any other error would repeat
        // forever, so it ends the loop.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
}

TempFolder::~TempFolder() {
    RemoveTree(root);
}

std::wstring TempFolder::Path(const std::wstring& relative) const {
    return relative.empty() ? root : root + L"\\" + relative;
}

bool MakeFolder(const std::wstring& path) {
    if (path.empty())
        return false;
    DWORD attrs = GetFileAttributesW(path.c_str());
    // An existing path counts as success only if it is a folder, not a file.
    if (attrs != INVALID_FILE_ATTRIBUTES)
        return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::wstring parent = ParentOf(path);
    // A parent of two characters is a bare drive such as "C:", where the recursion stops. For
    // C:\a\b it creates C:\a first, whose parent "C:" is left alone.
    if (!parent.empty() && parent.size() > 2)
        MakeFolder(parent);
    // Another process may create the folder after the check above, so "already exists" is
    // accepted.
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::wstring parent = ParentOf(path);
    if (!parent.empty())
        MakeFolder(parent);
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty content skips the write; written stays 0 and matches the size, so creating an empty
    // file succeeds.
    BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

std::string ReadBytes(const std::wstring& path) {
    // Sharing read, write and delete lets the file be read while another handle has it open for
    // writing.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    std::string out;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        out.append(buffer, got);
    CloseHandle(h);
    return out;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return;
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &fd);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = fd.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                // Children go first, because RemoveDirectoryW removes only empty folders.
                RemoveTree(path + L"\\" + name);
            } while (FindNextFileW(find, &fd));
            // The search handle is closed before the removal, since an open one would keep the
            // folder in use.
            FindClose(find);
        }
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryW(path.c_str());
    } else {
        // DeleteFileW refuses read-only files, so the attributes are cleared first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
}

std::wstring FromUnixPath(const std::string& unixPath) {
    std::wstring out = L"Z:";
    for (char c : unixPath)
        out += (c == '/') ? L'\\' : (wchar_t)(unsigned char)c;
    return out;
}

}  // namespace test

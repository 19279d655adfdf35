#pragma once
// Real files in a fresh temporary folder for each test: no mocks of the file system.

#include <cstdint>
#include <string>

namespace test {

// A new, empty folder under the Windows temporary folder, removed with everything in it when the
// object goes away.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Full path of a child, e.g. Path(L"a\\b.txt"); no trailing backslash on the folder itself.
    std::wstring Path(const std::wstring& relative = L"") const;

    std::wstring root;
};

// Writes bytes to a file, creating missing parent folders; returns false on failure.
bool WriteBytes(const std::wstring& path, const std::string& bytes);
// Reads a whole file; returns "" when it cannot be read (use Exists to tell apart).
std::string ReadBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
bool MakeFolder(const std::wstring& path);
// Deletes a folder tree (clearing read-only bits on the way).
void RemoveTree(const std::wstring& path);

// A Linux path (/tmp/x) as Wine sees it (Z:\tmp\x).
std::wstring FromUnixPath(const std::string& unixPath);

}  // namespace test

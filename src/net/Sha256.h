#pragma once
// SHA-256 with the system's CNG provider: of bytes in memory (the anonymous install id) and of a
// file (the downloaded installer). Digests are written as 64 lower-case hex digits.

#include <string>

// The digest of bytes, or empty when the provider fails.
std::wstring Sha256Hex(const std::string& bytes);

// The digest of a file read in pieces of 64 KiB, or empty when it cannot be read or hashed.
std::wstring FileSha256Hex(const std::wstring& path);

// True when expectedHex has exactly 64 characters and equals the file's digest, ignoring case.
bool VerifyFileSha256(const std::wstring& path, const std::wstring& expectedHex);

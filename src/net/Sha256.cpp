/*
 * Computes SHA-256 through one hasher object, fed by a byte string in a single call or by a file
 * piece by piece. A CNG call that fails during setup leaves hash_ null, and a failed step ends in
 * an empty result instead of a digest. VerifyFileSha256 counts that empty result as a mismatch.
 */
#include "net/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "core/RuleModel.h"

namespace {

constexpr DWORD kFilePiece = 65536;
constexpr ULONG kDigestBytes = 32;

// One hash in progress: the provider, its hash object and the hash handle, released together.
class Sha256Hasher {
  public:
    Sha256Hasher() {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            provider_ = nullptr;
            return;
        }
        DWORD objectLength = 0;
        ULONG got = 0;
        if (!BCRYPT_SUCCESS(BCryptGetProperty(provider_, BCRYPT_OBJECT_LENGTH, (PUCHAR)&objectLength,
                                              sizeof(objectLength), &got, 0)))
            return;
        // CNG keeps the state of the hash in this buffer, so it must be neither resized nor freed
        // while hash_ exists.
        object_.resize(objectLength);
        if (!BCRYPT_SUCCESS(BCryptCreateHash(provider_, &hash_, object_.data(), objectLength, nullptr, 0, 0)))
            hash_ = nullptr;
    }
    // The hash goes before its provider. Both go before object_, because members are destroyed
    // only after this body has run.
    ~Sha256Hasher() {
        if (hash_)
            BCryptDestroyHash(hash_);
        if (provider_)
            BCryptCloseAlgorithmProvider(provider_, 0);
    }
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    bool Ok() const { return hash_ != nullptr; }
    bool Add(const void* data, ULONG size) {
        return hash_ && BCRYPT_SUCCESS(BCryptHashData(hash_, (PUCHAR)data, size, 0));
    }
    // The digest as hex, or empty.
    std::wstring Finish() {
        unsigned char digest[kDigestBytes];
        // Finishing closes the hash for further data, so a hasher yields one digest.
        if (!hash_ || !BCRYPT_SUCCESS(BCryptFinishHash(hash_, digest, kDigestBytes, 0)))
            return L"";
        static const wchar_t kHex[] = L"0123456789abcdef";
        std::wstring hex;
        for (unsigned char byte : digest) {
            // The high half comes first: byte 0xA7 becomes "a7".
            hex += kHex[byte >> 4];
            hex += kHex[byte & 15];
        }
        return hex;
    }

  private:
    BCRYPT_ALG_HANDLE provider_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    std::vector<UCHAR> object_;
};

}  // namespace

std::wstring Sha256Hex(const std::string& bytes) {
    Sha256Hasher hasher;
    if (!hasher.Ok() || !hasher.Add(bytes.data(), (ULONG)bytes.size()))
        return L"";
    return hasher.Finish();
}

std::wstring FileSha256Hex(const std::wstring& path) {
    // Sharing for reading only keeps others from opening the file to write or delete it while it
    // is hashed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"";
    Sha256Hasher hasher;
    std::vector<char> piece(kFilePiece);
    bool ok = hasher.Ok();
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file, piece.data(), kFilePiece, &got, nullptr)) {
            ok = false;
            break;
        }
        // A successful read of 0 bytes is the end of the file. An empty file therefore gets the
        // valid digest of no bytes, not an empty result.
        if (got == 0)
            break;
        ok = hasher.Add(piece.data(), got);
    }
    CloseHandle(file);
    return ok ? hasher.Finish() : L"";
}

bool VerifyFileSha256(const std::wstring& path, const std::wstring& expectedHex) {
    // A wrong length is refused before the file is read.
    if (expectedHex.size() != 64)
        return false;
    std::wstring actual = FileSha256Hex(path);
    return !actual.empty() && actual == LowerAscii(expectedHex);
}

// The Sortwell half of the check by Python's zipfile (tests/external/ZipCheck.cmake): creates
// archives with the zip action and extends the ones Python seeded, in the Linux folder named by
// SORTWELL_ZIP_EXPORT_DIR, and writes manifest.txt saying what each archive must now hold. Run on
// its own (no folder given) it has nothing to do and skips.

#include "actions/ZipAction.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "engine/ActionQueue.h"
#include "support/ActionTestFiles.h"
#include "support/TestFiles.h"

namespace {

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

class ZipExternalExport : public testing::Test {
  protected:
    void SetUp() override {
        std::wstring unixFolder = test::EnvironmentVariable(L"SORTWELL_ZIP_EXPORT_DIR");
        if (unixFolder.empty()) {
            GTEST_SKIP() << "SORTWELL_ZIP_EXPORT_DIR is not set: run through the ZipCheck tests";
        }
        folder = test::FromUnixPath(std::string(unixFolder.begin(), unixFolder.end()));
        ASSERT_TRUE(test::Exists(folder + L"\\seeded.zip")) << "the Python seed step must run first";
    }

    // Zips one new file into the archive and records what it must hold.
    void Add(const std::wstring& archive, const std::wstring& fileName, const std::string& content,
             int policy, const std::wstring& expectedEntry, const char* mode = "add") {
        std::wstring source = sources.Path(fileName);
        ASSERT_TRUE(test::WriteBytes(source, content));
        QueuedAction action;
        action.path = source;
        action.actionType = 1;
        action.actionTarget = folder + L"\\" + archive;
        action.conflictPolicy = policy;
        ActionResult result = ExecuteZipAction(action);
        ASSERT_TRUE(result.ok && result.performed)
            << testing::PrintToString(fileName) << ": " << testing::PrintToString(result.message);
        ASSERT_FALSE(test::Exists(source));
        manifest += test::Utf8(archive) + "\t" + mode + "\t" + Hex(test::Utf8(expectedEntry)) + "\t" +
                    Hex(content) + "\n";
    }

    std::wstring folder;
    test::TempFolder sources;
    std::string manifest;
};

TEST_F(ZipExternalExport, WritesArchivesForPythonToCheck) {
    std::string binary(200 * 1024, '\0');
    unsigned state = 12345;
    for (char& c : binary) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "log line " + std::to_string(i) + "\r\n";
    }

    // A new archive, built entry by entry.
    Add(L"new.zip", L"binary.bin", binary, 0, L"binary.bin");
    Add(L"new.zip", L"log.txt", text, 0, L"log.txt");
    Add(L"new.zip", L"empty.dat", "", 0, L"empty.dat");
    Add(L"new.zip", L"with spaces & signs (1).txt", "spaces", 0, L"with spaces & signs (1).txt");
    Add(L"new.zip", L"\u041e\u0442\u0447\u0451\u0442.txt", "cyrillic", 0,
        L"\u041e\u0442\u0447\u0451\u0442.txt");
    Add(L"new.zip", L"\u62a5\u544a.txt", "chinese", 0, L"\u62a5\u544a.txt");
    Add(L"new.zip", L"log.txt", "second log", 2, L"log (1).txt");
    Add(L"new.zip", L"LOG.TXT", "third log", 2, L"LOG (2).TXT");
    Add(L"new.zip", L"empty.dat", "replaced empty", 1, L"empty.dat", "replace");

    // Archives Python wrote first, extended by the zip action.
    Add(L"seeded.zip", L"added.txt", "added by sortwell", 0, L"added.txt");
    Add(L"seeded.zip", L"keep.txt", "numbered by sortwell", 2, L"keep (1).txt");
    Add(L"seeded.zip", L"report.txt", "new report from sortwell", 1, L"report.txt", "replace");
    // Only A to Z fold: the same Cyrillic name with an upper-case extension is taken, so numbered.
    Add(L"seeded.zip", L"\u041f\u0440\u0438\u0432\u0435\u0442.TXT", "case differs", 2,
        L"\u041f\u0440\u0438\u0432\u0435\u0442 (1).TXT");
    // A lower-case Cyrillic letter is another name.
    Add(L"seeded.zip", L"\u043f\u0440\u0438\u0432\u0435\u0442.txt", "another name", 2,
        L"\u043f\u0440\u0438\u0432\u0435\u0442.txt");
    Add(L"seeded.zip", L"big.bin", binary, 2, L"big.bin");
    Add(L"streamed.zip", L"third.txt", "after a streamed archive", 0, L"third.txt");
    Add(L"streamed.zip", L"first.txt", "replaces the streamed entry", 1, L"first.txt", "replace");

    ASSERT_TRUE(test::WriteBytes(folder + L"\\manifest.txt", manifest));
}

}  // namespace

#pragma once
// Helpers for the tests of the settings, the window state, the session log and the status lines:
// a private data folder in a temporary folder (portable mode, or installed mode with the per-user
// folder redirected), a reset of the process-wide settings and session log, and a hidden stand-in
// main window with a status bar and a log view, pumped on the test's own thread.

#include <windows.h>

#include <string>
#include <vector>

#include "base/MakerIdentifiers.h"
#include "support/TestFiles.h"

namespace test {

// Values that belong to nobody, for the tests of a configured build: the reserved example domain
// and the example addresses printed in the address-format standards (BIP-173's bech32 address,
// EIP-55's checksummed address).
MakerIdentifiers ExampleMakerIdentifiers();

// While it lives, the program folder and the data folder are a fresh temporary folder (portable
// mode), or with installed=true the program folder is that folder and the data folder its
// "appdata\Sortwell\". Settings, categories and the session log start from scratch either way.
// The maker's identifiers are ExampleMakerIdentifiers(), as in a build configured with them; a test
// of a build without them sets its own after constructing the fixture.
struct AppStateFixture {
    explicit AppStateFixture(bool installed = false);
    ~AppStateFixture();
    AppStateFixture(const AppStateFixture&) = delete;
    AppStateFixture& operator=(const AppStateFixture&) = delete;

    // Data folder + relative (the data folder ends in a backslash).
    std::wstring DataPath(const std::wstring& relative = L"") const;
    // Program folder + relative.
    std::wstring ProgramPath(const std::wstring& relative = L"") const;

    TempFolder folder;
    MakerIdentifiers previousMaker;
    std::wstring dataFolder;
};

// Puts the built-in defaults into the live settings (logLevel included) and the built-in categories
// into the working list.
void ResetAppSettings();
// Sets logLevel under the settings lock.
void SetLogLevelForTest(int level);

// A hidden top-level window recorded as the main window while it lives, with a status bar and a
// read-only multi-line edit registered as the status bar and the log view.
struct StandInMainWindow {
    StandInMainWindow();
    ~StandInMainWindow();
    StandInMainWindow(const StandInMainWindow&) = delete;
    StandInMainWindow& operator=(const StandInMainWindow&) = delete;

    // Takes every waiting message for the window out of the queue, without dispatching it.
    std::vector<MSG> TakeMessages();
    std::wstring StatusText() const;
    std::wstring LogViewText() const;

    HWND window = nullptr;
    HWND statusBar = nullptr;
    HWND logView = nullptr;
};

// Splits text at CR LF.
std::vector<std::wstring> SplitCrLf(const std::wstring& text);
std::vector<std::string> SplitCrLf(const std::string& text);

}  // namespace test

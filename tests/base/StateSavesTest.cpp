// Saves of the rules and settings files that another program keeps from replacing the file: the
// failure is logged and shown, and the file is written again once it can be.

#include "base/StateSaves.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <mutex>

#include "base/DataPaths.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "base/StatusLines.h"
#include "core/RuleModel.h"
#include "core/RulesFile.h"
#include "support/AppStateFixture.h"
#include "support/TestFiles.h"

namespace {

int CountLog(const std::wstring& part) {
    int n = 0;
    for (const std::wstring& line : GetSessionLogLines())
        n += line.find(part) != std::wstring::npos ? 1 : 0;
    return n;
}

int CountStatus(const std::wstring& text) {
    int n = 0;
    for (const std::wstring& s : PeekPendingStatusTexts())
        n += s == text ? 1 : 0;
    return n;
}

struct SaveCase {
    const char* name;
    StateFile file;
    std::wstring (*path)();
    bool (*save)();
    const wchar_t* what;
    const wchar_t* statusKey;
    std::function<void()> change;
    std::string changed;  // bytes the file holds after the change
};

}  // namespace

TEST(StateSaves, ASaveRefusedByAnotherProgramIsReportedAndWrittenAgainLater) {
    // With the file held open without delete sharing, SaveRules returned false after half a second
    // and nobody was told: the user's edit was gone at exit.
    const SaveCase cases[] = {
        {"rules", StateFile::Rules, GetRulesFilePath, SaveRules, L"Rules", L"status.rules.save_failed",
         [] {
             std::lock_guard<std::mutex> lock(ModelLock());
             FolderEntry folder;
             folder.path = L"C:\\Changed";
             folder.enabled = true;
             GetRuleStore().folders.push_back(folder);
         },
         "C:\\\\Changed"},
        {"settings", StateFile::Settings, GetSettingsFilePath, SaveSettings, L"Settings",
         L"status.settings.save_failed",
         [] {
             std::lock_guard<std::mutex> lock(SettingsLock());
             GlobalSettings().sessionLogsToKeep = 17;
         },
         "sessionLogsToKeep=17"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::AppStateFixture state;
        test::StandInMainWindow window;  // status lines go to a main window
        {
            std::lock_guard<std::mutex> lock(ModelLock());
            GetRuleStore() = RuleStore{};
        }
        InstallStateSaveReporting();
        ResetStateSavesForTesting();
        ClearStatusQueues();
        const std::wstring path = c.path();
        ASSERT_TRUE(c.save());
        EXPECT_FALSE(IsStateSavePending(c.file));

        HANDLE held =
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        c.change();
        EXPECT_FALSE(c.save());
        EXPECT_TRUE(IsStateSavePending(c.file));
        EXPECT_EQ(CountLog(std::wstring(c.what) + L" could not be saved: path='" + path + L"' error='"), 1);
        EXPECT_EQ(CountStatus(Translate(c.statusKey)), 1);
        CloseHandle(held);
        EXPECT_EQ(test::ReadBytes(path).find(c.changed), std::string::npos);

        // The exit writes it again; the success is said once.
        RetryPendingStateSaves();
        EXPECT_FALSE(IsStateSavePending(c.file));
        EXPECT_NE(test::ReadBytes(path).find(c.changed), std::string::npos);
        EXPECT_EQ(CountLog(std::wstring(c.what) + L" saved again: path='" + path + L"'"), 1);
        ASSERT_TRUE(c.save());
        EXPECT_EQ(CountLog(std::wstring(c.what) + L" saved again"), 1);
        ResetStateSavesForTesting();
        SetRulesSaveObserver(nullptr);
        {
            std::lock_guard<std::mutex> lock(ModelLock());
            GetRuleStore() = RuleStore{};
        }
    }
}

// The dialogs the main window opens, and the one rule they all keep: whatever disables the main
// window enables it again when the dialog goes away, on every path.
//
// Before, About, Add rule, Edit and Copy from opened empty windows of classes with a default
// procedure, disabled the main window and nothing ever enabled it again: after closing the empty
// window the whole program was dead. Nothing was logged and the pending rule stayed.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/SessionLog.h"
#include "app/Startup.h"
#include "support/MainWindowHarness.h"
#include "support/TestFiles.h"
#include "ui/ControlIds.h"
#include "ui/FolderRuleLists.h"
#include "ui/MainWindow.h"
#include "ui/OwnedWindow.h"
#include "ui/RuleEditorHandoff.h"

namespace {

using test::MainWindowHarness;

// A visible window of this class owned by owner, if there is one.
HWND FindOwnedWindow(HWND owner, const wchar_t* className) {
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, className, nullptr)) != nullptr) {
        if (GetWindow(found, GW_OWNER) == owner && IsWindowVisible(found))
            return found;
    }
    return nullptr;
}

struct DialogCommand {
    const wchar_t* what;
    int command;
    const wchar_t* className;
    const wchar_t* failureLog;  // written when the dialog cannot be created
};

const DialogCommand kDialogCommands[] = {
    {L"Help > About", ID_MENU_HELP_ABOUT, L"AboutDialogClass", L"Failed to open About dialog: GetLastError="},
    {L"Add rule", ID_ADD_RULE, L"RuleDialogClass", L"Failed to open Add Rule dialog: GetLastError="},
    {L"Edit rule", ID_EDIT_RULE, L"RuleDialogClass", nullptr},  // Edit discards silently
    {L"Copy from", ID_COPY_RULE, L"CopyRuleDialogClass", L"Failed to open Copy Rule dialog: GetLastError="},
};

TEST(OwnedDialogs, EveryDialogCommandLeavesTheMainWindowUsable) {
    for (const DialogCommand& row : kDialogCommands) {
        SCOPED_TRACE(testing::Message() << std::string(row.what, row.what + wcslen(row.what)));
        MainWindowHarness h;
        test::SetLogLevelForTest(2);
        const std::wstring folder = h.state.folder.Path(L"watched");
        test::MakeFolder(folder);
        // A second folder with a rule, so that the copy dialog has something to offer and stays open.
        const std::wstring other = h.state.folder.Path(L"other");
        test::MakeFolder(other);
        test::SetModel({FolderEntry{folder, true, false}, FolderEntry{other, true, false}},
                       {test::MakeRule(folder, L"one", L"first"), test::MakeRule(other, L"two", L"second")});
        h.Create();
        ASSERT_TRUE(h.window);
        MainWindowHarness::SelectRow(GetFolderListWindow(), 0);
        h.Pump();
        MainWindowHarness::SelectRow(GetRuleListWindow(), 0);
        h.Pump();

        h.Click(row.command);
        if (HWND dialog = FindOwnedWindow(h.window, row.className)) {
            // A built dialog: the main window waits for it, and gets back when the frame is closed.
            EXPECT_FALSE(IsWindowEnabled(h.window));
            PostMessageW(dialog, WM_CLOSE, 0, 0);
            EXPECT_TRUE(h.PumpUntil([&] { return !IsWindow(dialog); }, 5000));
            h.PumpFor(100);
        } else {
            // Not built yet: the command takes its failure path.
            if (row.failureLog) {
                EXPECT_GE(h.CountLog(row.failureLog), 1);
            }
        }
        EXPECT_TRUE(IsWindowEnabled(h.window));
        EXPECT_FALSE(GetPendingRuleEdit().rule) << "the pending edit is discarded";
        EXPECT_EQ(GetPendingRuleEdit().editIndex, -1);
        EXPECT_EQ(FindOwnedWindow(h.window, row.className), nullptr);

        // The window still answers: another command works and its close box closes it.
        h.Click(ID_MENU_HELP_ABOUT);
        if (HWND about = FindOwnedWindow(h.window, L"AboutDialogClass")) {
            PostMessageW(about, WM_CLOSE, 0, 0);
            h.PumpUntil([&] { return !IsWindow(about); }, 5000);
        }
        EXPECT_TRUE(IsWindowEnabled(h.window));
    }
}

}  // namespace

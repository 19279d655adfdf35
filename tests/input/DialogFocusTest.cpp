// Where the keyboard focus goes when a dialog of the main window closes: back to the control that
// opened it, on the tab that is shown, under real keyboard input. In the input layer because the
// foreground window and the focus are shared by every process on the desktop.
//
// Before, after Settings > Edit extension categories > OK or Cancel the focus went to the folder
// list on the hidden Rules tab, so the next Space switched off the selected monitored folder,
// saved the rules and logged it. The rule editor gave the focus to the folder list too, and Copy
// from and the Tips address windows to whatever had it before the last switch of windows.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Startup.h"
#include "core/RuleModel.h"
#include "support/MainWindowHarness.h"
#include "support/RealInput.h"
#include "support/TestFiles.h"
#include "ui/AboutDialog.h"
#include "ui/AddressDialog.h"
#include "ui/CategoriesDialog.h"
#include "ui/ControlIds.h"
#include "ui/CopyRuleDialog.h"
#include "ui/MainWindow.h"
#include "ui/Pictures.h"
#include "ui/RuleEditor.h"
#include "ui/SettingsControls.h"
#include "ui/TipsTab.h"

namespace {

using test::MainWindowHarness;

bool AppFilter(MSG& msg) {
    return PreTranslateAppMessage(msg);
}

// The visible window of this class owned by owner, if there is one.
HWND FindOwnedWindow(HWND owner, const wchar_t* className) {
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, className, nullptr)) != nullptr)
        if (GetWindow(found, GW_OWNER) == owner && IsWindowVisible(found))
            return found;
    return nullptr;
}

bool FolderEnabled(size_t index) {
    const std::vector<FolderEntry>& folders = GetRuleStore().folders;  // the UI thread's own model
    return index < folders.size() && folders[index].enabled;
}

enum class Tab { Rules, Settings, Tips };

struct Opener {
    const char* what;
    Tab tab;
    int id;             // the button that opens the dialog
    bool settingsPage;  // the button is on the settings page
    const wchar_t* dialogClass;
    int closeId;  // the dialog's button that closes it; 0 for the frame's close box
    // Edit is disabled after a rule was edited (the refilled list has no selection): the focus then
    // goes to the folder list of the Rules tab, as after any other change that takes it from a
    // control.
    bool openerStaysEnabled = true;
};

const Opener kOpeners[] = {
    {"Settings > Edit extension categories > OK", Tab::Settings, ID_SET_EXTENSION_CATEGORIES, true,
     kCategoriesDialogClassName, ID_CATS_OK},
    {"Settings > Edit extension categories > Cancel", Tab::Settings, ID_SET_EXTENSION_CATEGORIES, true,
     kCategoriesDialogClassName, ID_CATS_CANCEL},
    {"Settings > Edit extension categories > close box", Tab::Settings, ID_SET_EXTENSION_CATEGORIES, true,
     kCategoriesDialogClassName, 0},
    {"Rules > Add rule > Cancel", Tab::Rules, ID_ADD_RULE, false, kRuleEditorClassName, IDCANCEL},
    {"Rules > Edit > OK", Tab::Rules, ID_EDIT_RULE, false, kRuleEditorClassName, IDOK, false},
    {"Rules > Edit > Cancel", Tab::Rules, ID_EDIT_RULE, false, kRuleEditorClassName, IDCANCEL},
    {"Rules > Copy from > close box", Tab::Rules, ID_COPY_RULE, false, kCopyRuleDialogClassName, 0},
    {"Tips > Bitcoin address > close box", Tab::Tips, ID_TIPS_BTC, false, kTipsAddressDialogClass, 0},
};

struct DialogFocus : ::testing::Test {
    void SetUp() override {
        test::SetLogLevelForTest(1);
        ASSERT_TRUE(StartGdiplusForTests());
        RegisterTipsWindowClasses(GetModuleHandleW(nullptr));
        InstallTipsHooks();
        for (const wchar_t* name : {L"A", L"B"}) {
            const std::wstring path = h.state.folder.Path(name);
            test::MakeFolder(path);
            folders.push_back({path, true, false});
        }
        Rule rule = test::MakeRule(folders[0].path, L"Bin logs", L"");
        rule.actionType = ActionType::Delete;
        test::SetModel(folders, {rule, test::MakeRule(folders[1].path, L"Other", L"")});
        h.Create(1024, 768);
        ASSERT_TRUE(h.window);
        ASSERT_TRUE(test::BringToFront(h.window));
        MainWindowHarness::SelectRow(GetFolderListWindow(), 0);
        MainWindowHarness::SelectRow(GetRuleListWindow(), 0);
        test::PumpInput(100, AppFilter);
    }

    void Show(Tab tab) {
        h.SelectTab(tab == Tab::Rules ? MainTab::Rules : tab == Tab::Settings ? MainTab::Settings : MainTab::Tips);
        test::PumpInput(50, AppFilter);
    }

    // Space on the focused button, as a keyboard user opens a dialog; the dialog it opened.
    HWND OpenBySpace(const Opener& o) {
        test::PressKey(VK_SPACE, false, AppFilter);
        HWND dialog = nullptr;
        h.PumpUntil([&] { return (dialog = FindOwnedWindow(h.window, o.dialogClass)) != nullptr; }, 5000);
        return dialog;
    }

    void Close(HWND dialog, int closeId) {
        if (closeId)
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(closeId, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, closeId)));
        else
            SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        // What the dialog posted on its way out (the rule editor's and the categories dialog's
        // closing message) is handled too.
        test::PumpInput(300, AppFilter);
    }

    MainWindowHarness h;
    std::vector<FolderEntry> folders;
};

TEST_F(DialogFocus, ReturnsToTheOpenerOnTheShownTabAndSpaceReachesOnlyIt) {
    for (const Opener& o : kOpeners) {
        SCOPED_TRACE(o.what);
        Show(o.tab);
        HWND opener = o.settingsPage ? SettingsControl(o.id) : h.Control(o.id);
        ASSERT_TRUE(opener && IsWindowVisible(opener) && IsWindowEnabled(opener));
        SetFocus(opener);
        HWND dialog = OpenBySpace(o);
        ASSERT_TRUE(dialog);
        Close(dialog, o.closeId);
        ASSERT_FALSE(IsWindow(dialog));
        ASSERT_EQ(GetForegroundWindow(), h.window);
        if (!o.openerStaysEnabled) {
            ASSERT_FALSE(IsWindowEnabled(opener));
            EXPECT_EQ(GetFocus(), GetFolderListWindow()) << "focus on id " << GetDlgCtrlID(GetFocus());
            MainWindowHarness::SelectRow(GetRuleListWindow(), 0);
            test::PumpInput(50, AppFilter);
            continue;
        }
        EXPECT_EQ(GetFocus(), opener) << "focus on id " << GetDlgCtrlID(GetFocus());

        // The next Space goes to the opener, which opens its dialog again; nothing hidden moves.
        dialog = OpenBySpace(o);
        EXPECT_TRUE(dialog) << "Space did not reach the opener";
        EXPECT_TRUE(FolderEnabled(0)) << "Space switched off the hidden folder";
        EXPECT_TRUE(MainWindowHarness::IsChecked(GetFolderListWindow(), 0));
        if (dialog)
            Close(dialog, 0);
        ASSERT_TRUE(FolderEnabled(0));
    }
    EXPECT_EQ(h.CountLog(L"Folder updated"), 0) << "no folder was switched";
}

// A dialog opened from the menu gives the focus back to the control that had it.
TEST_F(DialogFocus, AboutFromTheMenuReturnsToTheFocusedList) {
    HWND ruleList = GetRuleListWindow();
    SetFocus(ruleList);
    test::PumpInput(50, AppFilter);
    PostMessageW(h.window, WM_COMMAND, MAKEWPARAM(ID_MENU_HELP_ABOUT, 0), 0);
    HWND about = nullptr;
    ASSERT_TRUE(
        h.PumpUntil([&] { return (about = FindOwnedWindow(h.window, kAboutDialogClass)) != nullptr; }, 5000));
    test::PumpInput(100, AppFilter);
    Close(about, 0);
    ASSERT_EQ(GetForegroundWindow(), h.window);
    EXPECT_EQ(GetFocus(), ruleList);
}

}  // namespace

// The real main window at every width a user can give it, in English and German: the Rules tab's
// controls never overlap, stay inside the window, and every row button's caption fits the button in
// the font it is drawn with.
//
// Before, there was no minimum size (at 460 wide only the folder list showed and the splitter left
// the window), between about 700 and 745 wide the folder row's "Run all" lay under the rule row's
// "?" or "+", and German captions wrapped with "ausführen" touching both borders: the font fitting
// stopped at 11 pixels, the size of Wine's message font, so it never shrank anything.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Localization.h"
#include "support/MainWindowHarness.h"
#include "support/TestFiles.h"
#include "ui/ButtonFit.h"
#include "ui/ControlIds.h"
#include "ui/MainLayout.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowState.h"

namespace {

using test::MainWindowHarness;

const int kFittedIds[] = {ID_CHANGE_FOLDER, ID_RUN_ALL_FOLDERS, ID_EDIT_RULE,
                          ID_COPY_RULE,     ID_RUN_RULE,        ID_RUN_FOLDER_RULES};

struct Placed {
    HWND control;
    RECT rect;  // client coordinates of the main window
    std::wstring name;
};

std::wstring Caption(HWND control) {
    wchar_t text[256] = {};
    GetWindowTextW(control, text, 256);
    return text;
}

// The visible controls of the Rules tab below and beside the lists.
std::vector<Placed> RulesTabControls(HWND window) {
    std::vector<Placed> placed;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        const int id = GetDlgCtrlID(child);
        wchar_t className[64] = {};
        GetClassNameW(child, className, 64);
        const std::wstring cls = className;
        if (cls == L"msctls_statusbar32" || cls == L"SysTabControl32")
            continue;
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        placed.push_back({child, r, cls + L" " + std::to_wstring(id) + L" '" + Caption(child) + L"'"});
    }
    return placed;
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? char(c) : '?';
    return out;
}

// What is wrong at this size, or empty.
std::string Problems(HWND window) {
    std::string problems;
    RECT client{};
    GetClientRect(window, &client);
    const std::vector<Placed> controls = RulesTabControls(window);
    for (size_t i = 0; i < controls.size(); ++i) {
        const RECT& r = controls[i].rect;
        if (r.left < 0 || r.right > client.right)
            problems += " outside:" + Narrow(controls[i].name);
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (Overlap(r, controls[j].rect))
                problems += " overlap:" + Narrow(controls[i].name) + "/" + Narrow(controls[j].name);
    }
    const int splitX = GetSplitX();
    if (splitX + kSplitGrip > client.right || splitX - kSplitGrip < 0)
        problems += " splitter outside";
    for (int id : kFittedIds) {
        HWND button = GetDlgItem(window, id);
        RECT r{};
        GetClientRect(button, &r);
        // The caption's widest line in the font it is drawn with, inside the frame and focus rectangle.
        const int text = CaptionWidthWithFont(button);
        if (text > r.right - 8)
            problems += " clipped:" + Narrow(Caption(button)) + "(" + std::to_string(text) + " in " +
                        std::to_string(r.right) + ")";
        HDC dc = GetDC(button);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(button, dc);
        const std::wstring caption = Caption(button);
        const int lines = 1 + int(std::count(caption.begin(), caption.end(), L'\n'));
        if (lines > 2 || lines * metrics.tmHeight > r.bottom - 4)
            problems += " too tall:" + Narrow(caption);
    }
    return problems;
}

struct MainWindowFit : ::testing::Test {
    void UseLanguage(const wchar_t* code) {
        if (std::wstring(code) == L"de") {
            // The shipped German file, copied next to the program of the private install.
            wchar_t exe[MAX_PATH] = {};
            GetModuleFileNameW(nullptr, exe, MAX_PATH);
            std::wstring folder = exe;
            folder.resize(folder.find_last_of(L'\\') + 1);
            const std::string bytes = test::ReadBytes(folder + L"languages\\de.lgz");
            ASSERT_FALSE(bytes.empty());
            ASSERT_TRUE(test::WriteBytes(h.state.ProgramPath(L"languages\\de.lgz"), bytes));
            ScanLanguageFiles();
        }
        LoadLanguage(code);
    }
    MainWindowHarness h;
};

struct MainWindowFitIn : MainWindowFit, ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(MainWindowFitIn, EveryWidthFromTheMinimum) {
    {
        const wchar_t* language = GetParam();
        UseLanguage(language);
        h.Create(1024, 700);
        ASSERT_TRUE(h.window);
        // The window cannot be made smaller than its minimum size.
        SetWindowPos(h.window, nullptr, 0, 0, 460, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        h.Pump();
        RECT outer{}, client{};
        GetWindowRect(h.window, &outer);
        EXPECT_EQ(outer.right - outer.left, kMinWindowWidth);
        EXPECT_EQ(outer.bottom - outer.top, kMinWindowHeight);
        GetClientRect(h.window, &client);
        const int minimum = client.right;
        EXPECT_EQ(Problems(h.window), "") << "at the minimum size";

        // Widths up to 1,100, closely around the 700 pixel step where the rule row joins the folder
        // row (the pure layout's tests take every single width), each with the boundary
        // where the window put it, dragged far left and dragged far right (the drag accepts 134 ..
        // width - 155; the layout keeps both rows fitting).
        std::vector<int> widths{minimum};
        for (int width : {650, 699, 700, 710, 720, 730, 745, 760, 820, 900, 1024, 1100})
            widths.push_back(width);
        for (int width : widths) {
            SetSplitX(kSplitUnplaced);
            h.SetClientSize(width, 600);
            EXPECT_EQ(Problems(h.window), "") << "width " << width;
            for (int split : {134, width - 155}) {
                SetSplitX(split);
                SendMessageW(h.window, WM_SIZE, SIZE_RESTORED, 0);
                EXPECT_EQ(Problems(h.window), "") << "width " << width << " dragged to " << split;
            }
        }
        h.Destroy();
    }
    LoadLanguage(L"en");
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowFitIn, ::testing::Values(L"en", L"de"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             return std::wstring(info.param) == L"de" ? "German" : "English";
                         });

}  // namespace

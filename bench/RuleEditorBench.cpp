// How long the rule editor takes to open on a rule: the real editor window, created in this
// process on an edited rule of 1, 50 and 200 conditions (the kinds in turn: Name, Extension, Date
// before, Size, Contains, Date older than), timed from the creation call until it is shown, painted
// and its message queue is empty, that is until it answers the user (goal: under 0.5 s for every
// size). Rows beyond the first screenful are built afterwards, a slice at a time: reported too are
// the time until every row exists and the longest single message meanwhile (how long the window
// did not answer), and the number of child windows.
//
// Under Xvfb without a window manager, destroying a shown window stalls about 2 s inside Wine (see
// the README's Wine notes); that happens between rounds and is not counted.
//
// Options: --rounds R --sizes a,b,c.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/RuleModel.h"
#include "ui/RuleEditor.h"
#include "ui/RuleEditorHandoff.h"

#include "BenchSupport.h"

namespace {

constexpr wchar_t kFolder[] = L"C:\\Bench\\Inbox";

RuleCondition ConditionNumber(int i) {
    switch (i % 6) {
        case 0:
            return {ConditionKind::Name, 0, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"report_" + std::to_wstring(i) + L"*"};
        case 1:
            return {ConditionKind::Extension, 0, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"png,jpg,gif"};
        case 2:
            return {ConditionKind::Date, 1, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"2024-05-06"};
        case 3:
            return {ConditionKind::Size, 0, 0, SizeUnit::MB, TimeUnit::Seconds, std::to_wstring(i)};
        case 4:
            return {ConditionKind::Contains, 2, 0, SizeUnit::Bytes, TimeUnit::Seconds, L"quarterly"};
        default:
            return {ConditionKind::Date, 1, 2, SizeUnit::Bytes, TimeUnit::Days, std::to_wstring(i)};
    }
}

int CountChildren(HWND window) {
    int count = 0;
    EnumChildWindows(
        window,
        [](HWND, LPARAM counter) {
            ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

struct OpenTimes {
    double open = 0;     // from the creation call until it is shown, painted and waits for input
    double allRows = 0;  // until every row is built
    double longest = 0;  // the longest single message in between: how long the window did not answer
    int children = 0;
};

// Dispatches one queued message (timer messages only when withTimers); false when there was none.
// Notes the longest message.
bool PumpOnce(double& longest, bool withTimers = true) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, WM_TIMER - 1, PM_REMOVE) &&
        !PeekMessageW(&msg, nullptr, WM_TIMER + 1, 0xFFFFFFFF, PM_REMOVE) &&
        !(withTimers && PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)))
        return false;
    const double start = NowSeconds();
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    longest = std::max(longest, NowSeconds() - start);
    return true;
}

// False when the editor could not be created.
bool OpenOnce(int conditions, OpenTimes& times) {
    PendingRuleEdit& pending = GetPendingRuleEdit();
    pending.rule = std::make_unique<Rule>();
    pending.rule->folderPath = kFolder;
    pending.rule->name = L"Bench";
    pending.rule->actionType = ActionType::Delete;
    for (int i = 0; i < conditions; ++i)
        pending.rule->conditions.push_back(ConditionNumber(i));
    pending.isEdit = true;
    pending.editIndex = 0;
    pending.editFolderPath = kFolder;

    times = OpenTimes{};
    const double start = NowSeconds();
    HWND editor = CreateWindowExW(0, kRuleEditorClassName, L"Edit Rule", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 980, 430, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!editor)
        return false;
    ShowWindow(editor, SW_SHOW);
    UpdateWindow(editor);
    // Everything but the timer that builds the remaining rows.
    double ignored = 0;
    while (PumpOnce(ignored, false)) {
    }
    // Every control drawn, as the screen shows it.
    RedrawWindow(editor, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    times.open = NowSeconds() - start;
    const double limit = NowSeconds() + 120;
    while (GetRuleEditorView(editor).rowsBuilt < conditions && NowSeconds() < limit) {
        if (!PumpOnce(times.longest))
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    while (PumpOnce(times.longest)) {
    }
    times.allRows = NowSeconds() - start;
    times.children = CountChildren(editor);
    DestroyWindow(editor);
    while (PumpOnce(ignored)) {
    }
    ResetPendingRuleEdit();
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int rounds = 3;
    std::vector<int> sizes = {1, 50, 200};
    for (int i = 1; i + 1 < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--rounds") {
            rounds = std::max(1, _wtoi(argv[++i]));
        } else if (arg == L"--sizes") {
            sizes.clear();
            std::wstring list = argv[++i];
            size_t at = 0;
            while (at <= list.size()) {
                const size_t comma = std::min(list.find(L',', at), list.size());
                if (comma > at)
                    sizes.push_back(_wtoi(list.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        }
    }
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_DATE_CLASSES | ICC_UPDOWN_CLASS |
                                                         ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    if (!RegisterRuleEditorClass(GetModuleHandleW(nullptr))) {
        std::printf("cannot register the rule editor class\n");
        return 1;
    }
    std::printf("rule editor opened on an edited rule, %d rounds each (goal under 0.5 s)\n", rounds);
    for (int conditions : sizes) {
        double bestOpen = 1e9, worstOpen = 0, worstAll = 0, worstLongest = 0;
        int children = 0;
        for (int round = 0; round < rounds; ++round) {
            OpenTimes times;
            if (!OpenOnce(conditions, times)) {
                std::printf("  %d conditions: the editor could not be created\n", conditions);
                return 1;
            }
            bestOpen = std::min(bestOpen, times.open);
            worstOpen = std::max(worstOpen, times.open);
            worstAll = std::max(worstAll, times.allRows);
            worstLongest = std::max(worstLongest, times.longest);
            children = times.children;
        }
        std::printf(
            "  %4d conditions: open %.3f to %.3f s; all rows built after %.3f s, longest message "
            "meanwhile %.0f ms; %d child windows\n",
            conditions, bestOpen, worstOpen, worstAll, worstLongest * 1000, children);
    }
    return 0;
}

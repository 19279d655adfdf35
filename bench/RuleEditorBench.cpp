// How long the rule editor takes to open on a rule: the real editor window, created in this
// process on an edited rule of 1, 50 and 200 conditions (the kinds in turn: Name, Extension, Date
// before, Size, Contains, Date older than), timed from the creation call until it is shown, painted
// and its message queue is empty, that is until it answers the user. Reported per size: the best and
// the worst of the rounds and the number of child windows (goal: under 0.5 s for every size).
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

void PumpUntilIdle() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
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

// Seconds from the creation call until the editor is shown, painted and idle; -1 when it failed.
double OpenOnce(int conditions, int& children) {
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

    const double start = NowSeconds();
    HWND editor = CreateWindowExW(0, kRuleEditorClassName, L"Edit Rule", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 980, 430, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!editor)
        return -1;
    ShowWindow(editor, SW_SHOW);
    UpdateWindow(editor);
    PumpUntilIdle();
    // Every control drawn, as the screen shows it.
    RedrawWindow(editor, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpUntilIdle();
    const double took = NowSeconds() - start;
    children = CountChildren(editor);
    DestroyWindow(editor);
    PumpUntilIdle();
    ResetPendingRuleEdit();
    return took;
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
        double best = 1e9;
        double worst = 0;
        int children = 0;
        for (int round = 0; round < rounds; ++round) {
            const double took = OpenOnce(conditions, children);
            if (took < 0) {
                std::printf("  %d conditions: the editor could not be created\n", conditions);
                return 1;
            }
            best = std::min(best, took);
            worst = std::max(worst, took);
        }
        std::printf("  %4d conditions: best %.3f s, worst %.3f s, %d child windows\n", conditions, best, worst,
                    children);
    }
    return 0;
}

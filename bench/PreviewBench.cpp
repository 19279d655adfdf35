// Speed of the previews on real files, measured the way the windows get them: a request handed to
// the preview worker until its MSG_PREVIEW_READY arrives at a window, plus building the list's rows.
//
//   folder: a folder preview of a generated tree (default 10,000 files in 100 folders, walked
//           recursively) against 10 typical rules (extension lists, wildcards, a regex, size, date;
//           moves, a zip, both deletions), first match wins, 500 listed. Goal: within 1 s.
//   editor: the rule editor's first preview: the editor's input checked on the worker as the editor
//           does (validation without the name), then the rule's preview over a tree of 1,000 files
//           in 10 folders with the folder's other rules before it. Goal: within 300 ms.
//
// Options: --files N --folders M (folder preview tree) --editor-files K --rounds R --contains (adds a
// Contains rule, which reads every file it is asked about) --keep-tree.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/PreviewWorker.h"
#include "ui/PreviewList.h"
#include "ui/RuleValidation.h"

#include "BenchSupport.h"

namespace {

struct Options {
    int files = 10000;
    int folders = 100;
    int editorFiles = 1000;
    int rounds = 5;
    bool contains = false;
    bool keepTree = false;
};

const wchar_t* const kExtensions[] = {L"txt", L"jpg", L"pdf", L"docx", L"png",
                                      L"log", L"csv", L"mp3", L"zip",  L"dat"};

bool WriteSmallFile(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    WriteFile(file, "preview bench", 13, &written, nullptr);
    CloseHandle(file);
    return true;
}

// files spread over folders subfolders of root; names carry a counter, one in 20 "invoice" and one
// in 25 an IMG_ name. A marker remembers a finished tree for --keep-tree.
bool GenerateTree(const std::wstring& root, int files, int folders, bool keep) {
    const std::wstring marker =
        root + L"\\tree-" + std::to_wstring(files) + L"-" + std::to_wstring(folders) + L".done";
    if (keep && GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    RemoveTree(root);
    CreateDirectoryW(root.c_str(), nullptr);
    const double start = NowSeconds();
    const int perFolder = files / std::max(1, folders);
    int made = 0;
    for (int f = 0; f < folders; ++f) {
        const std::wstring folder = root + L"\\d" + std::to_wstring(f);
        CreateDirectoryW(folder.c_str(), nullptr);
        const int count = f == folders - 1 ? files - made : perFolder;
        for (int i = 0; i < count; ++i, ++made) {
            std::wstring stem = made % 20 == 0 ? L"invoice-" : made % 25 == 0 ? L"IMG_" : L"file";
            if (!WriteSmallFile(folder + L"\\" + stem + std::to_wstring(made) + L"." +
                                kExtensions[made % 10]))
                return false;
        }
    }
    WriteSmallFile(marker);
    std::printf("generated %d files in %d folders in %.1f s\n", made, folders, NowSeconds() - start);
    return true;
}

RuleCondition Condition(ConditionKind kind, int op1, int op2, const std::wstring& value) {
    RuleCondition condition;
    condition.kind = kind;
    condition.op1 = op1;
    condition.op2 = op2;
    condition.value = value;
    condition.sizeUnit = SizeUnit::MB;
    condition.timeUnit = TimeUnit::Days;
    return condition;
}

Rule BenchRule(const std::wstring& folder, const std::wstring& name, ActionType action,
               const std::wstring& target, std::vector<RuleCondition> conditions) {
    Rule rule;
    rule.active = true;
    rule.folderPath = folder;
    rule.name = name;
    rule.description = name;
    rule.actionType = action;
    rule.actionTarget = target;
    rule.createDestination = true;
    rule.conflictPolicy = ConflictPolicy::AppendNumeration;
    rule.excludeHidden = rule.excludeSystem = true;
    rule.conditions = std::move(conditions);
    return rule;
}

std::vector<Rule> TypicalRules(const std::wstring& root, bool contains) {
    using K = ConditionKind;
    const std::wstring out = root + L"-out\\";
    std::vector<Rule> rules = {
        BenchRule(root, L"Old files", ActionType::Delete, L"", {Condition(K::Date, 1, 2, L"3650")}),
        BenchRule(root, L"Huge", ActionType::Delete, L"", {Condition(K::Size, 0, 0, L"100")}),
        BenchRule(root, L"Invoices", ActionType::MoveOrRename, out + L"Invoices\\",
                  {Condition(K::Name, 0, 0, L"*invoice*")}),
        BenchRule(root, L"Camera", ActionType::MoveOrRename, out + L"Camera\\",
                  {Condition(K::Name, 1, 0, L"IMG_[0-9]+[.]jpg")}),
        BenchRule(root, L"Pictures", ActionType::MoveOrRename, out + L"Pictures\\",
                  {Condition(K::Extension, 0, 0, L"png,jpg,jpeg,gif,webp")}),
        BenchRule(root, L"Office", ActionType::MoveOrRename, out + L"Office\\",
                  {Condition(K::Extension, 0, 0, L"docx,xlsx,pptx")}),
        BenchRule(root, L"Music", ActionType::MoveOrRename, out + L"Music\\${EXTENSION}\\",
                  {Condition(K::Extension, 0, 0, L"mp3,flac,ogg")}),
        BenchRule(root, L"Archives", ActionType::MoveToZip, out + L"archives.zip",
                  {Condition(K::Extension, 0, 0, L"zip,7z,rar")}),
        BenchRule(root, L"Documents", ActionType::MoveOrRename, out + L"Docs\\",
                  {Condition(K::Extension, 0, 0, L"pdf"), Condition(K::Size, 1, 0, L"50")}),
        BenchRule(root, L"Logs", ActionType::Delete, L"", {Condition(K::Extension, 0, 0, L"log")}),
    };
    rules.back().skipRecycleBin = true;
    if (contains)
        rules[1] =
            BenchRule(root, L"Secret", ActionType::Delete, L"", {Condition(K::Contains, 2, 0, L"secret")});
    return rules;
}

// A message-only window the worker posts to.
HWND MakeWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SortwellPreviewBench";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                           nullptr);
}

// Milliseconds from the request until the result is announced and its rows are built.
double TimeOne(HWND window, PreviewWorker* worker, PreviewRequest request, PreviewPreparation prepare,
               PreviewResult& result) {
    const std::vector<Rule> rules = request.rules;
    const std::wstring folder = request.folder;
    const bool rulePreview = request.focusRule >= 0;
    const double start = NowMs();
    RequestPreview(worker, std::move(request), std::move(prepare));
    MSG message;
    while (GetMessageW(&message, window, 0, 0) > 0) {
        if (message.message == MSG_PREVIEW_READY && TakePreviewResult(worker, result))
            break;
    }
    const std::vector<PreviewRow> rows = rulePreview ? BuildRulePreviewRows(result, rules, folder)
                                                     : BuildFolderPreviewRows(result, rules, folder);
    const double elapsed = NowMs() - start;
    if (rows.empty() && result.matched > 0)
        std::printf("  (no rows built)\n");
    return elapsed;
}

// The first round is the one a user waits for after opening; the others show the spread.
void Report(const char* what, std::vector<double> times, const PreviewResult& result, double goalMs) {
    const double first = times.front();
    std::sort(times.begin(), times.end());
    std::printf("%s: %zu files examined, %zu matched, %zu listed\n", what, result.examined, result.matched,
                result.items.size());
    std::printf("  first %.0f ms, best %.0f ms, median %.0f ms, worst %.0f ms of %zu rounds (goal %.0f ms)\n",
                first, times.front(), times[times.size() / 2], times.back(), times.size(), goalMs);
}

int Run(const Options& options) {
    // Fixed names (not per process) so that --keep-tree finds the trees of an earlier run.
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"sortwell-previewbench-tree";
    const std::wstring editorRoot = std::wstring(temp) + L"sortwell-previewbench-editor";
    if (!GenerateTree(root, options.files, options.folders, options.keepTree) ||
        !GenerateTree(editorRoot, options.editorFiles, 10, options.keepTree)) {
        std::printf("could not generate the trees\n");
        return 1;
    }
    HWND window = MakeWindow();
    PreviewWorker* worker = StartPreviewWorker(window);
    if (!worker) {
        std::printf("the worker did not start\n");
        return 1;
    }

    // The folder preview: every round a fresh request, as Refresh makes it.
    std::vector<double> folderTimes;
    PreviewResult folderResult;
    for (int round = 0; round < options.rounds; ++round) {
        PreviewRequest request;
        request.folder = root;
        request.recursive = true;
        request.rules = TypicalRules(root, options.contains);
        folderTimes.push_back(TimeOne(window, worker, std::move(request), {}, folderResult));
    }
    std::printf("folder preview, 10 rules%s\n", options.contains ? " (one Contains)" : "");
    Report("  folder", folderTimes, folderResult, 1000);

    // The editor's first preview: a new rule after the folder's ten, its input as the editor holds it.
    std::vector<double> editorTimes;
    PreviewResult editorResult;
    for (int round = 0; round < options.rounds; ++round) {
        RuleEditorInput input;
        input.name = L"New rule";
        input.actionType = ActionType::MoveOrRename;
        input.destination = editorRoot + L"-out\\Text\\";
        input.createDestination = true;
        input.conflictPolicy = ConflictPolicy::AppendNumeration;
        input.conditions = {Condition(ConditionKind::Extension, 0, 0, L"txt,csv,dat")};
        PreviewRequest request;
        request.folder = editorRoot;
        request.recursive = true;
        request.rules = TypicalRules(editorRoot, options.contains);
        request.rules.push_back(Rule{});
        request.focusRule = int(request.rules.size()) - 1;
        RuleEditTarget target{editorRoot, false, -1, L""};
        target.checkName = false;
        PreviewPreparation prepare = [input, target](PreviewRequest& r, std::wstring& stoppedBy) {
            const RuleValidationResult checked = ValidateRuleInput(input, target);
            if (!checked.Valid()) {
                stoppedBy = checked.errors;
                return false;
            }
            Rule rule;
            CommitRuleInput(input, checked, false, rule);
            r.rules[size_t(r.focusRule)] = rule;
            return true;
        };
        editorTimes.push_back(TimeOne(window, worker, std::move(request), std::move(prepare), editorResult));
    }
    if (!editorResult.stoppedBy.empty())
        std::printf("editor preview stopped: %ls\n", editorResult.stoppedBy.c_str());
    Report("  editor", editorTimes, editorResult, 300);

    StopPreviewWorker(worker);
    DestroyWindow(window);
    if (!options.keepTree) {
        RemoveTree(root);
        RemoveTree(editorRoot);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        auto next = [&](int& value) {
            if (i + 1 < argc)
                value = std::max(1, _wtoi(argv[++i]));
        };
        if (arg == L"--files")
            next(options.files);
        else if (arg == L"--folders")
            next(options.folders);
        else if (arg == L"--editor-files")
            next(options.editorFiles);
        else if (arg == L"--rounds")
            next(options.rounds);
        else if (arg == L"--contains")
            options.contains = true;
        else if (arg == L"--keep-tree")
            options.keepTree = true;
    }
    return Run(options);
}

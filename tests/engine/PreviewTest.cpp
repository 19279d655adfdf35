// Previews on real folders: what the rules of a folder (or one rule) would do, computed by the
// scan's walk and matcher and the actions' own destination reading, and never changing a file. The
// worker that computes them for a window, and the run of a preview's listed files.

#include "engine/Preview.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "actions/MoveAction.h"
#include "base/Localization.h"
#include "core/PathHelpers.h"
#include "engine/ActionQueue.h"
#include "engine/FolderScan.h"
#include "engine/PreviewWorker.h"
#include "support/TestFiles.h"
#include "support/TreeSnapshot.h"
#include "support/TriggerHarness.h"

using test::ExtensionIs;
using test::Folder;
using test::MoveRule;
using test::NameIs;

namespace {

// Sets up small folders under a temporary root, runs preview requests over them and compares the
// listed items, counts and planned outcomes with what the rules should give. Most tests hand a
// request straight to ComputePreview, whose second argument is the question whether to stop; an
// empty one never stops it. The worker tests send the same requests to a PreviewWorker and learn
// of results from messages to ReadyWindow, so they have to pump that window before they read its
// counter. The run tests turn a preview's items into ListedFile entries for StartListedFilesScan,
// and need the model, the mode and the immediate setting in place first.
RuleCondition ContainsText(const std::wstring& text) {
    RuleCondition condition;
    condition.kind = ConditionKind::Contains;
    condition.op1 = int32_t(ContainsPosition::Anywhere);
    condition.op2 = int32_t(ContainsMode::Text);
    condition.value = text;
    return condition;
}

// The limit is text, as in the other conditions, and counts bytes. LargerThan is strict in use
// here: with "25" a file of 20 bytes fails and one of 36 bytes passes.
RuleCondition SizeLargerThan(const std::wstring& bytes) {
    RuleCondition condition;
    condition.kind = ConditionKind::Size;
    condition.op1 = int32_t(SizeComparison::LargerThan);
    condition.sizeUnit = SizeUnit::Bytes;
    condition.value = bytes;
    return condition;
}

RuleCondition ModifiedAfter(const std::wstring& date) {
    RuleCondition condition;
    condition.kind = ConditionKind::Date;
    condition.op1 = int32_t(DateField::Modified);
    condition.op2 = int32_t(DateComparison::After);
    condition.value = date;
    return condition;
}

// The order of the rules is their priority, and results refer to a rule by its index in this list.
// The focus rule and the shown limit keep their defaults, so the request previews the whole folder
// unless a test sets them afterwards.
PreviewRequest FolderRequest(const std::wstring& folder, std::vector<Rule> rules, bool recursive = false) {
    PreviewRequest request;
    request.folder = folder;
    request.recursive = recursive;
    request.rules = std::move(rules);
    return request;
}

// Sorted, so that no test depends on the order in which the walk meets the files. Expected lists
// must be written in the same character order, for example "three.txt" before "two.txt".
std::vector<std::wstring> ItemNames(const PreviewResult& result) {
    std::vector<std::wstring> names;
    for (const PreviewItem& item : result.items)
        names.push_back(SplitPath(item.path).name);
    std::sort(names.begin(), names.end());
    return names;
}

// The pointer leads into result.items and is good only as long as that result lives unchanged.
// Only the last part of the path is compared, so of two equal names in different subfolders the
// first listed one is found. Null means not listed, which is also the answer for a match beyond
// the shown limit.
const PreviewItem* ItemOf(const PreviewResult& result, const std::wstring& name) {
    for (const PreviewItem& item : result.items)
        if (SplitPath(item.path).name == name)
            return &item;
    return nullptr;
}

// A message-only window that counts the worker's announcements.
struct ReadyWindow {
    ReadyWindow() {
        WNDCLASSW wc{};
        // A window procedure has to be a plain function, so the lambda captures nothing and finds
        // its object through the window's user data.
        wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == MSG_PREVIEW_READY) {
                auto* self = reinterpret_cast<ReadyWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
                // The user data is zero until the constructor has stored the pointer, which
                // happens after the window exists.
                if (self)
                    ++self->announcements;
                return 0;
            }
            return DefWindowProcW(hwnd, message, wParam, lParam);
        };
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SortwellPreviewTestWindow";
        // From the second ReadyWindow in the same process on, this call fails because the class is
        // already there, and the window is created from the first registration.
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ReadyWindow() { DestroyWindow(window); }
    // The counter is raised inside DispatchMessageW, on the thread that pumps, so it needs no
    // lock. An announcement that was posted but not pumped is not counted yet.
    void Pump() {
        MSG message;
        while (PeekMessageW(&message, window, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    // Counts turns of the message loop, not time: the limit only keeps a broken run from hanging.
    bool PumpUntil(const std::function<bool()>& done) {
        for (int turn = 0; turn < 200000 && !done(); ++turn) {
            Pump();
            // A condition such as IsPreviewBusy can change without any message, so the wait ends
            // after 5 ms at the latest and the condition is asked again.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        // Asked once more after the loop, so a condition that came true in the last turn still
        // counts. The function may therefore be called twice in a row and should not change
        // anything.
        return done();
    }
    HWND window = nullptr;
    int announcements = 0;
};

}  // namespace

TEST(FolderPreview, EachFileGoesToTheFirstActiveRuleThatMatchesIt) {
    test::TempFolder root;
    const std::wstring folder = root.root;
    for (const wchar_t* name : {L"invoice-may.pdf", L"invoice-may.txt", L"report.pdf", L"notes.doc"})
        test::WriteBytes(root.Path(name), "x");
    Rule pdfs = MoveRule(folder, L"PDFs", root.Path(L"Docs\\"), {ExtensionIs(L"pdf")});
    Rule invoices = MoveRule(folder, L"Invoices", root.Path(L"Invoices\\"), {NameIs(L"*invoice*")});
    Rule everything = MoveRule(folder, L"Everything", root.Path(L"All\\"));
    everything.active = false;  // switched off: it takes nothing, though it matches every file

    const PreviewResult result = ComputePreview(FolderRequest(folder, {pdfs, invoices, everything}), {});

    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.examined, 4u);
    EXPECT_EQ(result.matched, 3u);
    // Rule 0 takes both PDFs. Rule 1 matches two invoices but gets only the text file, as the
    // other is already taken. The switched-off rule keeps its place with 0, so the positions stay
    // those of the request.
    EXPECT_EQ(result.matchedByRule, (std::vector<size_t>{2, 1, 0}));
    // Stops the test before the next line would dereference a null pointer.
    ASSERT_NE(ItemOf(result, L"invoice-may.pdf"), nullptr);
    EXPECT_EQ(ItemOf(result, L"invoice-may.pdf")->rule, 0) << "the earlier rule wins";
    EXPECT_EQ(ItemOf(result, L"invoice-may.txt")->rule, 1);
    EXPECT_EQ(ItemOf(result, L"report.pdf")->rule, 0);
    EXPECT_EQ(ItemOf(result, L"notes.doc"), nullptr);
    // The planned folder comes without the backslash that ends the rule's destination. Docs was
    // never made in this test, so the outcome says it would be created.
    EXPECT_EQ(ItemOf(result, L"report.pdf")->outcome.folder, root.Path(L"Docs"));
    EXPECT_TRUE(ItemOf(result, L"report.pdf")->outcome.createsFolder);
}

TEST(RulePreview, FilesAnEarlierRuleTakesFirstAreMarkedAndHaveNoOutcome) {
    test::TempFolder root;
    const std::wstring folder = root.root;
    for (const wchar_t* name : {L"invoice-may.pdf", L"invoice-may.txt", L"report.pdf"})
        test::WriteBytes(root.Path(name), "x");
    Rule pdfs = MoveRule(folder, L"PDFs", root.Path(L"Docs\\"), {ExtensionIs(L"pdf")});
    Rule invoices = MoveRule(folder, L"Invoices", root.Path(L"Invoices\\"), {NameIs(L"*invoice*")});
    PreviewRequest request = FolderRequest(folder, {pdfs, invoices});
    // An index into the request's rules. The earlier rule is still tried, to find out who takes a
    // file first, but report.pdf, which rule 1 does not match, is examined without being listed or
    // counted as matched.
    request.focusRule = 1;

    const PreviewResult result = ComputePreview(request, {});

    EXPECT_EQ(result.examined, 3u);
    EXPECT_EQ(result.matched, 2u) << "the files the previewed rule matches";
    // Part of the two matches, not in addition to them: invoice-may.pdf is matched by rule 1 and
    // taken by rule 0.
    EXPECT_EQ(result.takenFirst, 1u);
    EXPECT_EQ(ItemNames(result), (std::vector<std::wstring>{L"invoice-may.pdf", L"invoice-may.txt"}));
    EXPECT_EQ(ItemOf(result, L"invoice-may.pdf")->takenBy, 0);
    EXPECT_EQ(ItemOf(result, L"invoice-may.pdf")->outcome, PlannedOutcome{});
    // No earlier rule takes this file, so it has an outcome of its own.
    EXPECT_EQ(ItemOf(result, L"invoice-may.txt")->takenBy, -1);
    EXPECT_EQ(ItemOf(result, L"invoice-may.txt")->outcome.action, PlannedAction::Move);
}

TEST(Preview, ExclusionsAndEveryConditionKindCountAsInAScan) {
    test::TempFolder root;
    const std::wstring folder = root.root;
    for (const wchar_t* name : {L"plain.txt", L"locked.txt", L"secret.txt", L"core.txt"})
        test::WriteBytes(root.Path(name), "needle in a haystack");
    // 36 bytes against 20 in each of the other four, so the size case with a limit of 25 finds
    // this file alone. It also lacks the word the contains case looks for.
    test::WriteBytes(root.Path(L"other.txt"), "nothing here at all, but long enough");
    // Each attribute sits on a different file, so a wrong list shows which exclusion failed. They
    // are set after the contents are written, because a read-only file cannot be opened for
    // writing.
    ASSERT_TRUE(SetFileAttributesW(root.Path(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(root.Path(L"secret.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(root.Path(L"core.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));

    struct Case {
        const char* name;
        bool excludeReadOnly, excludeHidden, excludeSystem;
        std::vector<RuleCondition> conditions;
        std::vector<std::wstring> expected;
    };
    const std::vector<std::wstring> all = {L"core.txt", L"locked.txt", L"other.txt", L"plain.txt",
                                           L"secret.txt"};
    // In the contains case the exclusions leave other.txt and plain.txt, and the text then decides
    // for plain.txt. The date case has two conditions that must both hold: all five files were
    // just written and pass the date, and the name pattern leaves one.
    const Case cases[] = {
        {"no exclusions", false, false, false, {ExtensionIs(L"txt")}, all},
        {"read-only",
         true,
         false,
         false,
         {ExtensionIs(L"txt")},
         {L"core.txt", L"other.txt", L"plain.txt", L"secret.txt"}},
        {"hidden",
         false,
         true,
         false,
         {ExtensionIs(L"txt")},
         {L"core.txt", L"locked.txt", L"other.txt", L"plain.txt"}},
        {"system",
         false,
         false,
         true,
         {ExtensionIs(L"txt")},
         {L"locked.txt", L"other.txt", L"plain.txt", L"secret.txt"}},
        {"all three", true, true, true, {ExtensionIs(L"txt")}, {L"other.txt", L"plain.txt"}},
        // Contains reads the files, as a scan does.
        {"contains", true, true, true, {ContainsText(L"needle")}, {L"plain.txt"}},
        {"size", false, false, false, {SizeLargerThan(L"25")}, {L"other.txt"}},
        {"date", false, false, false, {ModifiedAfter(L"2000-01-01"), NameIs(L"p*")}, {L"plain.txt"}},
    };
    for (const Case& c : cases) {
        Rule rule = MoveRule(folder, L"r", root.Path(L"out\\"), c.conditions);
        rule.excludeReadOnly = c.excludeReadOnly;
        rule.excludeHidden = c.excludeHidden;
        rule.excludeSystem = c.excludeSystem;
        const PreviewResult result = ComputePreview(FolderRequest(folder, {rule}), {});
        EXPECT_EQ(ItemNames(result), c.expected) << c.name;
        // Excluded files and files that fail a condition are still examined, so the count is 5 in
        // all cases. The destination folder is never created, so it adds nothing to the walk.
        EXPECT_EQ(result.examined, 5u) << c.name;
    }
    // Windows refuses to delete a read-only file, so the attributes are put back before the
    // temporary folder goes out of scope.
    for (const wchar_t* name : {L"locked.txt", L"secret.txt", L"core.txt"})
        SetFileAttributesW(root.Path(name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Preview, WalksSubfoldersOnlyForARecursiveFolder) {
    test::TempFolder root;
    test::WriteBytes(root.Path(L"top.pdf"), "x");
    // Two levels down, so the recursive case shows that the walk goes on past the direct
    // subfolder.
    test::WriteBytes(root.Path(L"sub\\deep\\inner.pdf"), "x");
    Rule rule = MoveRule(root.root, L"PDFs", root.Path(L"out\\"), {ExtensionIs(L"pdf")});
    EXPECT_EQ(ItemNames(ComputePreview(FolderRequest(root.root, {rule}, false), {})),
              (std::vector<std::wstring>{L"top.pdf"}));
    EXPECT_EQ(ItemNames(ComputePreview(FolderRequest(root.root, {rule}, true), {})),
              (std::vector<std::wstring>{L"inner.pdf", L"top.pdf"}));
}

TEST(Preview, ListsTheFirstMatchesAndCountsTheRest) {
    test::TempFolder root;
    for (int i = 0; i < 7; ++i)
        test::WriteBytes(root.Path(L"f" + std::to_wstring(i) + L".txt"), "x");
    PreviewRequest request = FolderRequest(root.root, {MoveRule(root.root, L"all", root.Path(L"out\\"))});
    // Limits the listed items only. All seven matches are still counted, in total and for the
    // rule, so NotShown gives 7 - 3 = 4.
    request.shownLimit = 3;
    const PreviewResult result = ComputePreview(request, {});
    EXPECT_EQ(result.matched, 7u);
    EXPECT_EQ(result.items.size(), 3u);
    EXPECT_EQ(result.NotShown(), 4u);
    EXPECT_EQ(result.matchedByRule, (std::vector<size_t>{7}));
}

// Every action kind with the choices that would create or change something when acted on: new
// destination folders, a new and an existing archive, replacing, both deletions. The tree read back
// afterwards (names, sizes, attributes, times, bytes) is the tree before.
TEST(Preview, NeverChangesAFile) {
    test::TempFolder root;
    const std::wstring inbox = root.Path(L"Inbox");
    for (const wchar_t* name : {L"a.pdf", L"b.log", L"c.tmp", L"d.bak", L"e.txt", L"sub\\f.pdf"})
        test::WriteBytes(inbox + L"\\" + name, "content");
    // Same name as a file in the inbox, so the move has a conflict to plan, and with the overwrite
    // policy the outcome is Replace.
    test::WriteBytes(root.Path(L"Docs\\a.pdf"), "already there");
    // Plain text under an archive's name: opening it as a zip fails, which gives d.bak its planned
    // error.
    test::WriteBytes(root.Path(L"Existing.zip"), "not a zip archive");
    ASSERT_TRUE(SetFileAttributesW((inbox + L"\\e.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));

    Rule move = MoveRule(inbox, L"move", root.Path(L"Docs\\"), {ExtensionIs(L"pdf")});
    move.conflictPolicy = ConflictPolicy::Overwrite;
    Rule create =
        MoveRule(inbox, L"create", root.Path(L"New\\Deeper\\${EXTENSION}\\"), {ExtensionIs(L"log")});
    // There is no Archive folder in the tree, so c.tmp is planned into an archive that would have
    // to be made.
    Rule zip = MoveRule(inbox, L"zip", L"..\\Archive\\new.zip", {ExtensionIs(L"tmp")});
    zip.actionType = ActionType::MoveToZip;
    Rule bad = MoveRule(inbox, L"bad zip", root.Path(L"Existing.zip"), {ExtensionIs(L"bak")});
    bad.actionType = ActionType::MoveToZip;
    Rule recycle = MoveRule(inbox, L"recycle", L"", {ExtensionIs(L"txt")});
    recycle.actionType = ActionType::Delete;
    Rule permanent = recycle;
    permanent.name = L"permanent";
    permanent.skipRecycleBin = true;
    // Without conditions the rule matches every file. It comes last in the list, so it cannot take
    // a file from the five rules before it.
    permanent.conditions = {};
    const std::vector<Rule> rules = {move, create, zip, bad, recycle, permanent};

    // Taken after the last write of the set-up, so a difference found later points to the
    // previews.
    const std::vector<test::EntryState> before = test::SnapshotTree(root.root);
    // Two empty snapshots would compare equal and the test would prove nothing.
    ASSERT_FALSE(before.empty());
    PreviewResult result = ComputePreview(FolderRequest(inbox, rules, true), {});
    // Previews each rule alone as well, since a focus rule follows its own course through the
    // earlier rules. The results are dropped; only the tree compared below matters.
    for (int focus = 0; focus < int(rules.size()); ++focus) {
        PreviewRequest request = FolderRequest(inbox, rules, true);
        request.focusRule = focus;
        ComputePreview(request, {});
    }
    EXPECT_EQ(test::DescribeTreeChanges(before, test::SnapshotTree(root.root)), L"");

    // It did look at everything it would act on.
    EXPECT_EQ(result.matched, 6u);
    EXPECT_EQ(ItemOf(result, L"a.pdf")->outcome.conflict, PlannedConflict::Replace);
    EXPECT_TRUE(ItemOf(result, L"b.log")->outcome.createsFolder);
    EXPECT_TRUE(ItemOf(result, L"c.tmp")->outcome.newArchive);
    // A plan that would fail is still a match: the item stays in the list and carries the error
    // text.
    EXPECT_EQ(ItemOf(result, L"d.bak")->outcome.error, L"Failed to open existing zip archive.");
    EXPECT_EQ(ItemOf(result, L"e.txt")->outcome.action, PlannedAction::Recycle);
    EXPECT_EQ(ItemOf(result, L"f.pdf")->rule, 0);
    SetFileAttributesW((inbox + L"\\e.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Preview, StopsAtTheNextEntryOnceCancelled) {
    test::TempFolder root;
    for (int i = 0; i < 20; ++i)
        test::WriteBytes(root.Path(L"f" + std::to_wstring(i) + L".txt"), "x");
    size_t asked = 0;
    const PreviewRequest request =
        FolderRequest(root.root, {MoveRule(root.root, L"all", root.Path(L"out\\"))});
    // The first five questions are answered with no, the sixth and later ones with yes. How often
    // the walk asks for one file is left open, so the checks below demand only that it stopped
    // before all 20.
    const PreviewResult result = ComputePreview(request, [&] { return ++asked > 5; });
    EXPECT_TRUE(result.cancelled);
    EXPECT_LT(result.examined, 20u);
    // What was found before the stop is kept, and the list and the count still agree.
    EXPECT_EQ(result.items.size(), result.matched);
}

TEST(PreviewWorker, AnnouncesOnceUntilTakenAndKeepsOnlyTheNewestResult) {
    test::TempFolder first;
    test::TempFolder second;
    test::WriteBytes(first.Path(L"one.txt"), "x");
    test::WriteBytes(second.Path(L"two.txt"), "x");
    test::WriteBytes(second.Path(L"three.txt"), "x");
    ReadyWindow window;
    PreviewWorker* worker = StartPreviewWorker(window.window);
    ASSERT_NE(worker, nullptr);

    // Two results finish while nobody takes one: one announcement, and it brings the second.
    RequestPreview(worker, FolderRequest(first.root, {MoveRule(first.root, L"all", first.Path(L"out\\"))}));
    // Waits for the worker to be idle as well as for the message, so the first result is complete
    // and untaken when the second request goes in.
    ASSERT_TRUE(window.PumpUntil([&] { return window.announcements == 1 && !IsPreviewBusy(worker); }));
    RequestPreview(worker,
                   FolderRequest(second.root, {MoveRule(second.root, L"all", second.Path(L"out\\"))}));
    ASSERT_TRUE(window.PumpUntil([&] { return !IsPreviewBusy(worker); }));
    // A second announcement would still lie in the message queue, so it has to be pumped out
    // before the count can prove that there was none.
    window.Pump();
    EXPECT_EQ(window.announcements, 1);
    PreviewResult result;
    ASSERT_TRUE(TakePreviewResult(worker, result));
    EXPECT_EQ(ItemNames(result), (std::vector<std::wstring>{L"three.txt", L"two.txt"}));
    // Taking a result empties the worker's place for it, and that is also what lets the next one
    // be announced.
    EXPECT_FALSE(TakePreviewResult(worker, result)) << "taken once";

    // Taken, the next result is announced again; a preparation that finds nothing to walk says why.
    RequestPreview(worker, FolderRequest(first.root, {}), [](PreviewRequest&, std::wstring& why) {
        // The preparation runs before the walk. Returning false skips the walk, and the text
        // becomes the result's stoppedBy, with no file examined.
        why = L"the rule has an error";
        return false;
    });
    ASSERT_TRUE(window.PumpUntil([&] { return window.announcements == 2; }));
    ASSERT_TRUE(TakePreviewResult(worker, result));
    EXPECT_EQ(result.stoppedBy, L"the rule has an error");
    EXPECT_EQ(result.examined, 0u);
    // The worker posts to the window, so it is stopped while the window still exists.
    StopPreviewWorker(worker);
}

TEST(PreviewWorker, StoppingCancelsTheRunningPreviewAndNothingIsPostedAfterwards) {
    test::TempFolder root;
    for (int i = 0; i < 10; ++i)
        test::WriteBytes(root.Path(L"f" + std::to_wstring(i) + L".txt"), "x");
    ReadyWindow window;
    PreviewWorker* worker = StartPreviewWorker(window.window);
    ASSERT_NE(worker, nullptr);
    // The walk is held at its first file until it is told to stop.
    HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Written by the hook in the worker's thread and read by the test, hence atomic.
    std::atomic<bool> sawCancel{false};
    std::atomic<int> files{0};
    // Set before the request, or the walk could pass its first file unhindered. The hook refers to
    // local variables of this test, so it must be removed before they go.
    SetPreviewFileHookForTesting([&](const std::function<bool()>& cancelled) {
        ++files;
        SetEvent(reached);
        while (!cancelled())
            SwitchToThread();
        sawCancel = true;
    });
    RequestPreview(worker, FolderRequest(root.root, {MoveRule(root.root, L"all", root.Path(L"out\\"))}));
    // No messages are pumped here, so an announcement posted too early would still be waiting and
    // be counted at the end.
    ASSERT_EQ(WaitForSingleObject(reached, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(IsPreviewBusy(worker));
    StopPreviewWorker(worker);  // returns only once the worker has ended
    // Cleared only after the worker has ended, so the hook is not taken away while it is running.
    SetPreviewFileHookForTesting({});
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(files.load(), 1) << "the walk ended at the next entry";
    // Delivers whatever was posted up to the stop; without it the zero below would hold even if
    // there had been an announcement.
    window.Pump();
    EXPECT_EQ(window.announcements, 0);
    CloseHandle(reached);
}

TEST(PreviewRun, ActsOnExactlyTheListedFilesStillFirstForTheirRule) {
    test::TriggerHarness harness;
    test::TempFolder root;
    const std::wstring inbox = root.Path(L"Inbox");
    for (const wchar_t* name : {L"a.pdf", L"b.pdf", L"c.pdf"})
        test::WriteBytes(inbox + L"\\" + name, "x");
    Rule pdfs = MoveRule(inbox, L"PDFs", root.Path(L"Docs\\"), {ExtensionIs(L"pdf")});
    // Lets the test take c.pdf away from the rule later by changing just an attribute, with the
    // name and path as listed.
    pdfs.excludeHidden = true;
    test::SetModel({Folder(inbox)}, {{inbox, {pdfs}}});
    test::SetAppMode(AppMode::Running);
    // The actions run as part of the scan instead of waiting in the queue, so the moved files can
    // be checked as soon as it ends.
    test::SetScanImmediate(true);

    const PreviewResult shown = ComputePreview(FolderRequest(inbox, {pdfs}), {});
    ASSERT_EQ(shown.items.size(), 3u);
    // After the preview: a new file the rule would match, and one listed file that changed so that
    // the rule no longer matches it.
    test::WriteBytes(inbox + L"\\late.pdf", "x");
    ASSERT_TRUE(SetFileAttributesW((inbox + L"\\c.pdf").c_str(), FILE_ATTRIBUTE_HIDDEN));
    std::vector<ListedFile> files;
    // The rule index refers to the list the preview was given, so the run below must get the same
    // rules in the same order.
    for (const PreviewItem& item : shown.items)
        files.push_back(ListedFile{item.path, size_t(item.rule)});

    // Returns once the scan is started, not when it is done, so the results are read only after
    // the pump has seen it end.
    ASSERT_TRUE(StartListedFilesScan(inbox, {pdfs}, files));
    EXPECT_EQ(GetRunningScanKind(), ScanKind::Listed);
    ASSERT_TRUE(harness.PumpUntil([] { return !IsScanRunning(); }));

    EXPECT_TRUE(test::Exists(root.Path(L"Docs\\a.pdf")));
    EXPECT_TRUE(test::Exists(root.Path(L"Docs\\b.pdf")));
    EXPECT_TRUE(test::Exists(inbox + L"\\late.pdf")) << "not listed, not touched";
    // Listed but left alone: the run matches each file against the rules again, and the hidden
    // file is now excluded.
    EXPECT_TRUE(test::Exists(inbox + L"\\c.pdf"));
    SetFileAttributesW((inbox + L"\\c.pdf").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(harness.summaries.size(), 1u);
    // Three files were listed and c.pdf was skipped, which leaves two. The new late.pdf counts
    // nowhere.
    EXPECT_EQ(harness.summaries[0], L"Scan complete. 2 file(s) matched, 2 action(s) executed immediately.");
    EXPECT_TRUE(harness.HasLog(L"Preview run started for folder='" + inbox + L"' files=3"));
    EXPECT_TRUE(harness.HasLog(L"Preview run skipped: file='" + inbox + L"\\c.pdf' rule='PDFs'"));
    EXPECT_TRUE(harness.HasLog(L"Preview run finished for folder='" + inbox +
                               L"' matches=2 immediateExecuted=2 aborted=false"));
}

TEST(PreviewRun, FollowsTheModeAsEveryManualRunDoes) {
    test::TriggerHarness harness;
    test::TempFolder root;
    test::WriteBytes(root.Path(L"a.pdf"), "x");
    Rule pdfs = MoveRule(root.root, L"PDFs", root.Path(L"Docs\\"), {ExtensionIs(L"pdf")});
    test::SetModel({Folder(root.root)}, {{root.root, {pdfs}}});
    const std::vector<ListedFile> files = {ListedFile{root.Path(L"a.pdf"), 0}};

    test::SetAppMode(AppMode::Stopped);
    // In the stopped mode the start is refused, and the reason reaches the harness as a status
    // message, which has to be pumped first.
    EXPECT_FALSE(StartListedFilesScan(root.root, {pdfs}, files));
    harness.Pump();
    ASSERT_EQ(harness.statuses.size(), 1u);
    EXPECT_EQ(harness.statuses[0], Translate(L"status.manual_runs_disabled"));

    // Queued without immediate execution, as a scan queues.
    test::SetAppMode(AppMode::Running);
    test::SetScanImmediate(false);
    ASSERT_TRUE(StartListedFilesScan(root.root, {pdfs}, files));
    ASSERT_TRUE(harness.PumpUntil([] { return !IsScanRunning(); }));
    // The match is only put in the queue, so the file is still in its old place, and the summary
    // speaks of scheduling instead of executing.
    EXPECT_EQ(test::QueuedPaths(), (std::vector<std::wstring>{root.Path(L"a.pdf")}));
    EXPECT_TRUE(test::Exists(root.Path(L"a.pdf")));
    EXPECT_EQ(harness.summaries.back(), L"Scan complete. 1 file(s) matched and scheduled.");
}

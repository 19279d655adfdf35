// Speed of deciding whether files match rules, as change handling and the scans do for every file
// they consider.
//
//   matchbench.exe [--files N] [--disk-files M] [--rounds R]
//
// rules: ten typical rules (extension lists, wildcards, a regex, sizes, dates and one Contains) are
// evaluated against each of N files (default 100,000), once with all ten and once without the
// Contains rule. The files are real, so that attribute and content reads hit the file system:
// small files under the temporary folder in folders of 100, with varied names, sizes and
// last-write times, a few read-only or hidden. Under Wine creating and deleting a file take most
// of a millisecond, so only M of them (default 10,000) are put on disk and the N evaluations go
// round them in turn; a file's evaluation does the same reads whether or not it was seen before.
// Printed: rule evaluations per second, files per second (a file against every rule), the
// attribute and content reads done, and the matches of each rule.
// wildcards and regex: WildcardMatch and the name regex alone, a few patterns against the N
// generated names (all distinct) in memory: evaluations per second.
//
// Every measurement is the best of R rounds (default 1). The files are removed at the end.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "core/NameRegex.h"
#include "core/RuleMatching.h"
#include "core/RuleModel.h"
#include "core/WildcardMatch.h"

#include "BenchSupport.h"

namespace {

constexpr int kFilesPerFolder = 100;
constexpr int64_t kDay = 86400;

struct Options {
    int files = 100000;
    int diskFiles = 10000;
    int rounds = 1;
};

// A small deterministic generator, so every run builds the same tree.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed) {}
    uint32_t Next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

std::wstring Padded(uint32_t value, int digits) {
    std::wstring text = std::to_wstring(value);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, digits - text.size(), L'0');
    return text;
}

struct GeneratedFile {
    std::wstring name;
    std::string content;
    int64_t ageSeconds = 0;
    DWORD attributes = 0;  // 0, FILE_ATTRIBUTE_READONLY or FILE_ATTRIBUTE_HIDDEN
};

// What a downloads or desktop folder holds: camera pictures, screenshots, invoices, office files,
// installers, archives, media, notes and a few names without an extension.
GeneratedFile MakeGeneratedFile(Random& random, int index) {
    GeneratedFile generated;
    std::string header;
    const std::wstring n4 = Padded(random.Below(10000), 4);
    switch (random.Below(16)) {
        case 0:
        case 1:
            generated.name = L"IMG_" + n4 + (random.Below(2) ? L".JPG" : L".jpg");
            header = "\xFF\xD8\xFF\xE0";
            break;
        case 2:
            generated.name = L"DSC" + Padded(random.Below(100000), 5) + L".jpeg";
            header = "\xFF\xD8\xFF\xE1";
            break;
        case 3:
            generated.name = L"Screenshot 2024-0" + std::to_wstring(1 + random.Below(9)) + L"-1" +
                             std::to_wstring(random.Below(10)) + L" at 10." + Padded(random.Below(60), 2) +
                             L".png";
            header = "\x89PNG\r\n\x1A\n";
            break;
        case 4:
            generated.name = L"invoice_" + std::to_wstring(2020 + random.Below(6)) + L"_" +
                             Padded(1 + random.Below(12), 2) + L".pdf";
            header = "%PDF-1.7\n";
            break;
        case 5:
            generated.name =
                L"report-" + std::wstring(random.Below(2) ? L"final" : L"draft") + L"-" + n4 + L".docx";
            header = std::string("PK\x03\x04", 4);
            break;
        case 6:
            generated.name = L"budget " + n4 + L".xlsx";
            header = std::string("PK\x03\x04", 4);
            break;
        case 7:
            generated.name =
                (random.Below(2) ? L"setup-" : L"Installer_") + n4 + (random.Below(3) ? L".exe" : L".msi");
            header = "MZ";
            break;
        case 8:
            generated.name = L"backup-" + n4 + (random.Below(2) ? L".zip" : L".tar.gz");
            header = std::string("PK\x03\x04", 4);
            break;
        case 9:
            generated.name = L"song " + n4 + L".mp3";
            header = "ID3";
            break;
        case 10:
            generated.name = L"clip_" + n4 + (random.Below(2) ? L".mp4" : L".MOV");
            header = std::string(
                "\x00\x00\x00\x18"
                "ftyp",
                8);
            break;
        case 11:
        case 12:
            generated.name = L"notes " + n4 + (random.Below(2) ? L".txt" : L".md");
            header = random.Below(8) == 0 ? "CONFIDENTIAL\r\n" : "Meeting notes\r\n";
            break;
        case 13:
            generated.name = L"data_" + n4 + L".csv";
            header = "id;name;amount\r\n";
            break;
        case 14:
            generated.name = L"server-" + n4 + L".log";
            header = "2024-03-05 10:00:00 started\n";
            break;
        default:
            generated.name = random.Below(2) ? L"README-" + n4 : L"Makefile-" + n4;
            header = "text without an extension\n";
            break;
    }
    // Unique within the tree, whatever the random parts gave.
    generated.name.insert(0, Padded(static_cast<uint32_t>(index % kFilesPerFolder), 2) + L" ");
    // Mostly a few hundred bytes; one in twenty a few kilobytes, so size rules have work.
    const size_t size = random.Below(20) == 0 ? 2048 + random.Below(6144) : 16 + random.Below(600);
    generated.content = header;
    while (generated.content.size() < size)
        generated.content.push_back(static_cast<char>('a' + random.Below(26)));
    generated.content.resize(std::max(size, header.size()));
    // Changed at some moment during the last two years.
    generated.ageSeconds = static_cast<int64_t>(random.Below(730 * 24)) * 3600 + random.Below(3600);
    const uint32_t special = random.Below(100);
    generated.attributes = special == 0 ? FILE_ATTRIBUTE_READONLY : special == 1 ? FILE_ATTRIBUTE_HIDDEN : 0;
    return generated;
}

FILETIME FileTimeFromUnix(int64_t seconds) {
    const uint64_t ticks = kUnixEpochAsFileTime + static_cast<uint64_t>(seconds) * kFileTimeTicksPerSecond;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

int64_t NowUnixSeconds() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<int64_t>((ticks - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond);
}

bool WriteBenchFile(const std::wstring& path, const GeneratedFile& generated, int64_t now) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, generated.content.data(), static_cast<DWORD>(generated.content.size()),
                        &written, nullptr) &&
              written == generated.content.size();
    const FILETIME time = FileTimeFromUnix(now - generated.ageSeconds);
    ok = ok && SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    if (ok && generated.attributes != 0)
        ok = SetFileAttributesW(path.c_str(), generated.attributes) != FALSE;
    return ok;
}

struct BenchFile {
    std::wstring fullPath;
    std::wstring fileName;
};

// Generates count files, of which the first diskCount are written under root.
bool GenerateFiles(const std::wstring& root, int count, int diskCount, std::vector<BenchFile>& files) {
    RemoveTree(root);
    if (!CreateDirectoryW(root.c_str(), nullptr))
        return false;
    Random random(20240305);
    const int64_t now = NowUnixSeconds();
    std::wstring folder;
    for (int i = 0; i < count; ++i) {
        if (i % kFilesPerFolder == 0) {
            folder = root + L"\\d" + Padded(static_cast<uint32_t>(i / kFilesPerFolder), 4);
            if (i < diskCount && !CreateDirectoryW(folder.c_str(), nullptr))
                return false;
        }
        const GeneratedFile generated = MakeGeneratedFile(random, i);
        BenchFile file{folder + L"\\" + generated.name, generated.name};
        if (i < diskCount && !WriteBenchFile(file.fullPath, generated, now))
            return false;
        files.push_back(std::move(file));
    }
    return true;
}

RuleCondition Condition(ConditionKind kind, int32_t op1, int32_t op2, const std::wstring& value,
                        SizeUnit sizeUnit = SizeUnit::Bytes, TimeUnit timeUnit = TimeUnit::Seconds) {
    RuleCondition condition;
    condition.kind = kind;
    condition.op1 = op1;
    condition.op2 = op2;
    condition.value = value;
    condition.sizeUnit = sizeUnit;
    condition.timeUnit = timeUnit;
    return condition;
}

Rule MakeRule(const std::wstring& name, std::vector<RuleCondition> conditions,
              TriggerMode mode = TriggerMode::All) {
    Rule rule;
    rule.active = true;
    rule.name = name;
    rule.triggerMode = mode;
    rule.conditions = std::move(conditions);
    return rule;
}

constexpr int32_t kAnyOf = static_cast<int32_t>(ExtensionMatch::AnyOf);
constexpr int32_t kNoneOf = static_cast<int32_t>(ExtensionMatch::NoneOf);
constexpr int32_t kIs = static_cast<int32_t>(NameMatch::Is);
constexpr int32_t kRegex = static_cast<int32_t>(NameMatch::Regex);
constexpr int32_t kModified = static_cast<int32_t>(DateField::Modified);

// Ten rules a user might give a downloads folder. The Contains rule comes last so that it can be
// left out without changing the others; its extension condition first spares most files the read.
std::vector<Rule> TypicalRules(bool withContains) {
    std::vector<Rule> rules;
    rules.push_back(MakeRule(
        L"Pictures", {Condition(ConditionKind::Extension, kAnyOf, 0, L"jpg,jpeg,png,gif,heic,webp")}));
    Rule documents = MakeRule(
        L"Documents", {Condition(ConditionKind::Extension, kAnyOf, 0, L"pdf,doc,docx,xls,xlsx,odt,txt,md")});
    documents.excludeReadOnly = true;
    documents.excludeHidden = true;
    rules.push_back(documents);
    rules.push_back(MakeRule(L"Camera", {Condition(ConditionKind::Name, kIs, 0, L"* IMG_????.JPG")}));
    rules.push_back(MakeRule(L"Screenshots", {Condition(ConditionKind::Name, kIs, 0, L"*Screenshot *.png")}));
    rules.push_back(MakeRule(L"Invoices", {Condition(ConditionKind::Name, kRegex, 0,
                                                     L"\\d{2} invoice_(\\d{4})_(0[1-9]|1[0-2])\\.pdf")}));
    rules.push_back(MakeRule(
        L"Large media", {Condition(ConditionKind::Extension, kAnyOf, 0, L"mp3,mp4,mov,mkv"),
                         Condition(ConditionKind::Size, static_cast<int32_t>(SizeComparison::LargerThan), 0,
                                   L"2", SizeUnit::KB)}));
    rules.push_back(
        MakeRule(L"Old leftovers",
                 {Condition(ConditionKind::Date, kModified, static_cast<int32_t>(DateComparison::OlderThan),
                            L"1", SizeUnit::Bytes, TimeUnit::Years),
                  Condition(ConditionKind::Extension, kNoneOf, 0, L"exe,msi,zip")}));
    rules.push_back(MakeRule(L"Installers",
                             {Condition(ConditionKind::Name, kIs, 0, L"*setup*"),
                              Condition(ConditionKind::Extension, kAnyOf, 0, L"exe,msi")},
                             TriggerMode::Any));
    rules.push_back(
        MakeRule(L"Recent archives",
                 {Condition(ConditionKind::Extension, kAnyOf, 0, L"zip,gz,7z,rar"),
                  Condition(ConditionKind::Date, kModified, static_cast<int32_t>(DateComparison::NewerThan),
                            L"90", SizeUnit::Bytes, TimeUnit::Days)}));
    if (withContains) {
        rules.push_back(
            MakeRule(L"Confidential notes",
                     {Condition(ConditionKind::Extension, kAnyOf, 0, L"txt,md,csv,log"),
                      Condition(ConditionKind::Contains, static_cast<int32_t>(ContainsPosition::Anywhere),
                                static_cast<int32_t>(ContainsMode::Text), L"CONFIDENTIAL")}));
    }
    return rules;
}

struct RulePass {
    double seconds = 1e30;
    MatchTrace trace;
    std::vector<long long> matches;
};

// Takes count files against every rule, in rule order, as a scan of all rules does; the files on disk
// are the first diskCount and are taken in turn. The traced evaluation is RuleMatches itself plus
// three counters.
RulePass RunRules(const std::vector<Rule>& rules, const std::vector<BenchFile>& files, int count,
                  int diskCount, int rounds) {
    RulePass best;
    for (int round = 0; round < rounds; ++round) {
        RulePass pass;
        pass.matches.assign(rules.size(), 0);
        const double start = NowSeconds();
        for (int i = 0; i < count; ++i) {
            const BenchFile& file = files[static_cast<size_t>(i % diskCount)];
            for (size_t r = 0; r < rules.size(); ++r) {
                if (RuleMatchesTraced(rules[r], file.fullPath, file.fileName, pass.trace))
                    ++pass.matches[r];
            }
        }
        pass.seconds = NowSeconds() - start;
        if (pass.seconds < best.seconds)
            best = pass;
    }
    return best;
}

void PrintRulePass(const wchar_t* title, const std::vector<Rule>& rules, const RulePass& pass, int fileCount,
                   int diskCount) {
    const double evaluations = static_cast<double>(rules.size()) * static_cast<double>(fileCount);
    std::wprintf(L"%ls: %zu rules x %d files (%d on disk) in %.2f s\n", title, rules.size(), fileCount,
                 diskCount, pass.seconds);
    std::wprintf(L"  rule evaluations per second:  %.0f\n", evaluations / pass.seconds);
    std::wprintf(L"  files per second (all rules): %.0f\n", static_cast<double>(fileCount) / pass.seconds);
    std::wprintf(L"  attribute reads: %d, content reads: %d, conditions evaluated: %d\n",
                 pass.trace.attributeReads, pass.trace.contentReads, pass.trace.conditionsEvaluated);
    std::wprintf(L"  matches:");
    for (size_t r = 0; r < rules.size(); ++r) {
        std::wprintf(L"%ls %ls %lld", r == 0 ? L"" : L",", rules[r].name.c_str(), pass.matches[r]);
    }
    std::wprintf(L"\n");
}

// Patterns against every name, best of the rounds; returns evaluations per second and the matches
// of one round.
template <typename Match>
double RunPatterns(const std::vector<std::wstring>& patterns, const std::vector<BenchFile>& files, int rounds,
                   Match match, long long& matches) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        long long found = 0;
        const double start = NowSeconds();
        for (const BenchFile& file : files) {
            for (const std::wstring& pattern : patterns) {
                if (match(pattern, file.fileName))
                    ++found;
            }
        }
        best = std::min(best, NowSeconds() - start);
        matches = found;
    }
    return static_cast<double>(patterns.size()) * static_cast<double>(files.size()) / best;
}

bool ParseOptions(int argc, wchar_t** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--files" && i + 1 < argc) {
            options.files = _wtoi(argv[++i]);
        } else if (arg == L"--disk-files" && i + 1 < argc) {
            options.diskFiles = _wtoi(argv[++i]);
        } else if (arg == L"--rounds" && i + 1 < argc) {
            options.rounds = _wtoi(argv[++i]);
        } else {
            return false;
        }
    }
    options.diskFiles = std::min(options.diskFiles, options.files);
    return options.files >= 1 && options.diskFiles >= 1 && options.rounds >= 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fwprintf(stderr, L"usage: matchbench.exe [--files N] [--disk-files M] [--rounds R]\n");
        return 2;
    }
    const std::wstring root = ScratchFolderPath(L"matchbench");

    std::vector<BenchFile> files;
    files.reserve(static_cast<size_t>(options.files));
    double start = NowSeconds();
    if (!GenerateFiles(root, options.files, options.diskFiles, files)) {
        std::wprintf(L"could not generate the files under %ls (error %lu)\n", root.c_str(), GetLastError());
        RemoveTree(root);
        return 1;
    }
    std::wprintf(L"generated %zu files, %d of them on disk in %d folders under %%TEMP%%, in %.1f s\n",
                 files.size(), options.diskFiles, (options.diskFiles + kFilesPerFolder - 1) / kFilesPerFolder,
                 NowSeconds() - start);

    const std::vector<Rule> withContains = TypicalRules(true);
    const std::vector<Rule> withoutContains = TypicalRules(false);
    const RulePass full = RunRules(withContains, files, options.files, options.diskFiles, options.rounds);
    const RulePass light = RunRules(withoutContains, files, options.files, options.diskFiles, options.rounds);
    PrintRulePass(L"rules with Contains", withContains, full, options.files, options.diskFiles);
    PrintRulePass(L"rules without Contains", withoutContains, light, options.files, options.diskFiles);

    const std::vector<std::wstring> wildcards = {L"* IMG_????.JPG", L"*Screenshot *.png", L"*setup*",
                                                 L"*.tar.gz", L"*report-*-????.docx"};
    long long wildcardMatches = 0;
    const double wildcardRate = RunPatterns(
        wildcards, files, options.rounds,
        [](const std::wstring& pattern, const std::wstring& name) { return WildcardMatch(pattern, name); },
        wildcardMatches);
    std::wprintf(L"WildcardMatch: %zu patterns x %zu names, %lld matches\n", wildcards.size(), files.size(),
                 wildcardMatches);
    std::wprintf(L"  evaluations per second: %.0f\n", wildcardRate);

    const std::vector<std::wstring> regexes = {
        L"\\d{2} invoice_(\\d{4})_(0[1-9]|1[0-2])\\.pdf", L".*\\.(jpe?g|png|gif)",
        L"\\d+ (setup|installer)[-_]\\d{4}\\.(exe|msi)", L"(?!.*draft).*report-.*\\.docx", L"[^.]+"};
    long long regexMatches = 0;
    const double regexRate = RunPatterns(
        regexes, files, options.rounds,
        [](const std::wstring& pattern, const std::wstring& name) {
            return NameRegexFullMatch(pattern, name) == RegexOutcome::Match;
        },
        regexMatches);
    std::wprintf(L"name regex: %zu patterns x %zu names, %lld matches\n", regexes.size(), files.size(),
                 regexMatches);
    std::wprintf(L"  evaluations per second: %.0f\n", regexRate);

    start = NowSeconds();
    RemoveTree(root);
    const bool removed = GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES;
    std::wprintf(L"removed the files in %.1f s%ls\n", NowSeconds() - start, removed ? L"" : L" (NOT ALL)");

    // Every rule is meant to find some files; one that finds none means the generator or the
    // matching broke, and the figures above would not mean what they say.
    bool sane = removed;
    for (size_t r = 0; r < withContains.size(); ++r) {
        if (full.matches[r] == 0 && files.size() >= 1000) {
            std::wprintf(L"rule %ls matched nothing\n", withContains[r].name.c_str());
            sane = false;
        }
        if (r < withoutContains.size() && light.matches[r] != full.matches[r]) {
            std::wprintf(L"rule %ls matched differently in the two passes\n", withContains[r].name.c_str());
            sane = false;
        }
    }
    return sane ? 0 : 1;
}

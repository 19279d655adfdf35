// One resolver decides a taken name for the move and the zip action: what each policy makes of it,
// and which candidates it asks about.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actions/ConflictName.h"

namespace {

// One row of the table: the policy and the names in use, then the expected outcome, the new name
// and the exact list of candidates asked about, in order.
struct Case {
    const char* what;
    ConflictPolicy policy;
    std::set<std::wstring> taken;  // besides the name itself
    ConflictOutcome outcome;
    std::wstring name;  // for a numbered rename; the stamped forms are checked by their shape
    std::vector<std::wstring> asked;
};

TEST(ResolveConflictName, EachPolicyByName) {
    const std::wstring x = L"a.pdf";
    // The name itself counts as taken from the start and is never asked about. Numbering starts at
    // 1 and stops at the first free number, so with only (2) taken it asks once and settles on
    // (1). Policy values outside the enum skip, which leaves both files alone.
    const Case cases[] = {
        {"ignore", ConflictPolicy::Ignore, {}, ConflictOutcome::Skip, L"", {}},
        {"overwrite", ConflictPolicy::Overwrite, {}, ConflictOutcome::Replace, L"", {}},
        {"first number free",
         ConflictPolicy::AppendNumeration,
         {},
         ConflictOutcome::Rename,
         L"a (1).pdf",
         {L"a (1).pdf"}},
        {"numbers taken are passed",
         ConflictPolicy::AppendNumeration,
         {L"a (1).pdf", L"a (2).pdf"},
         ConflictOutcome::Rename,
         L"a (3).pdf",
         {L"a (1).pdf", L"a (2).pdf", L"a (3).pdf"}},
        {"a gap is filled",
         ConflictPolicy::AppendNumeration,
         {L"a (2).pdf"},
         ConflictOutcome::Rename,
         L"a (1).pdf",
         {L"a (1).pdf"}},
        {"a value the editor never writes",
         static_cast<ConflictPolicy>(7),
         {},
         ConflictOutcome::Skip,
         L"",
         {}},
        {"a negative value", static_cast<ConflictPolicy>(-1), {}, ConflictOutcome::Skip, L"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> asked;
        // The callback answers true for a taken name; it notes each question first, so needless
        // lookups show up as well.
        ConflictResolution resolution = ResolveConflictName(x, c.policy, [&](const std::wstring& candidate) {
            asked.push_back(candidate);
            return c.taken.count(candidate) > 0;
        });
        EXPECT_EQ(c.outcome, resolution.outcome) << c.what;
        EXPECT_EQ(c.name, resolution.name) << c.what;
        EXPECT_EQ(c.asked, asked) << c.what;
    }
}

// Numbers 1 to 9999 are tried, then the search ends. The outcome is still Rename but the name is
// empty, so a caller has to check the name before using it.
TEST(ResolveConflictName, EveryNumberTakenLeavesNoName) {
    int asked = 0;
    ConflictResolution resolution =
        ResolveConflictName(L"a.pdf", ConflictPolicy::AppendNumeration, [&](const std::wstring&) {
            ++asked;
            return true;
        });
    EXPECT_EQ(ConflictOutcome::Rename, resolution.outcome);
    EXPECT_EQ(L"", resolution.name);
    EXPECT_EQ(9999, asked);
}

TEST(ResolveConflictName, StampedFormsAreNeverChecked) {
    for (ConflictPolicy policy : {ConflictPolicy::AppendTimestamp, ConflictPolicy::AppendRandom}) {
        bool asked = false;
        ConflictResolution resolution = ResolveConflictName(L"report.pdf", policy, [&](const std::wstring&) {
            // The callback would call every name taken, yet a name comes back: a caller cannot
            // assume that a stamped name was found free.
            asked = true;
            return true;
        });
        EXPECT_EQ(ConflictOutcome::Rename, resolution.outcome);
        EXPECT_FALSE(asked);
        // report_YYYYMMDD_HHMMSS.pdf and report_XXXX.pdf
        const size_t length = policy == ConflictPolicy::AppendTimestamp ? 26 : 15;
        // "report_" has 7 characters and ".pdf" 4. A date, an underscore and a time add 8 + 1 + 6,
        // giving 26; four random characters give 15.
        EXPECT_EQ(length, resolution.name.size()) << testing::PrintToString(resolution.name);
        EXPECT_EQ(0u, resolution.name.find(L"report_"));
        EXPECT_EQ(L".pdf", resolution.name.substr(resolution.name.size() - 4));
    }
}

}  // namespace

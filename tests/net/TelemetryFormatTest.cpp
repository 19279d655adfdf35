// The telemetry event's pieces: escaping, the digest, the anonymous id, the body and the day stamp.

#include <gtest/gtest.h>

#include "net/Sha256.h"
#include "net/Telemetry.h"

namespace {

TEST(JsonEscape, EscapesQuotesBackslashesAndControlBytesAndKeepsTheRest) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string("\x00\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
        {"\x0b", "\\u000b"},
        // Bytes from 32 to 255 are copied unchanged (UTF-8 passes through).
        {"\x7f\x80\xc3\xa4\xff", "\x7f\x80\xc3\xa4\xff"},
        {" /<>", " /<>"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonEscape(c.in), c.out);
}

TEST(Sha256Hex, MatchesKnownDigests) {
    EXPECT_EQ(Sha256Hex(""), L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The salt is not an argument, so these two digests also pin its value: changing it gives every
// install a new anonymous id and breaks the constant in the server tests.
TEST(ComputeAnonInstallId, HashesTheUtf8OfIdBarAndSalt) {
    // Expected values computed with Python's hashlib over the same bytes.
    EXPECT_EQ(ComputeAnonInstallId(L"00000000-0000-0000-0000-000000000000"),
              L"7ad225c080f5a3f69b8928b58ca181f95cbea54f906f0bb450a5f1cdf3c58518");
    // One non-ASCII character shows which encoding is hashed: U+00E4 is the two bytes C3 A4 in
    // UTF-8, and hashing UTF-16 or a code page would give another digest.
    EXPECT_EQ(ComputeAnonInstallId(L"\u00e4"),
              L"5e8f7edabc0b366efa9c646d6f235a950934d5f18103cac5ca6117f3339ce195");
}

TEST(NewInstallId, IsALowerCaseGuidWithoutBraces) {
    std::wstring first, second;
    ASSERT_TRUE(NewInstallId(first));
    ASSERT_TRUE(NewInstallId(second));
    EXPECT_NE(first, second);
    // 32 hex digits and 4 hyphens make 36. Groups of 8, 4, 4, 4 and 12 digits put the hyphens at
    // 8, 13, 18 and 23.
    ASSERT_EQ(first.size(), 36u);
    for (size_t i = 0; i < first.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(first[i], L'-') << first;
        else
            EXPECT_TRUE((first[i] >= L'0' && first[i] <= L'9') || (first[i] >= L'a' && first[i] <= L'f'))
                << first;
    }
}

TEST(BuildLaunchEventBody, IsOneLineOfJsonInTheFixedMemberOrder) {
    std::string body;
    ASSERT_TRUE(BuildLaunchEventBody(L"abc", body));
    EXPECT_EQ(
        body,
        "{\"schema\":1,\"event\":\"launch_daily\",\"app_name\":\"Sortwell\",\"anon_install_id\":\"abc\","
        "\"app_version\":\"1.0\",\"platform\":\"windows\"}");
    // An empty id is refused, so no event can be built that lacks an identity.
    EXPECT_FALSE(BuildLaunchEventBody(L"", body));
}

TEST(FormatUtcDay, WritesFourTwoAndTwoDigits) {
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 1;
    t.wDay = 5;
    EXPECT_EQ(FormatUtcDay(t), L"2024-01-05");
    // A three-digit year shows the zero padding, which keeps every field at its fixed width.
    t.wYear = 987;
    t.wMonth = 12;
    t.wDay = 31;
    EXPECT_EQ(FormatUtcDay(t), L"0987-12-31");
    // Today is the UTC date, never the local one.
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    std::wstring today = TodayUtcDay();
    EXPECT_EQ(today.size(), 10u);
    // The clock is read twice, here and inside TodayUtcDay. In the last minute of a day the two
    // reads could fall on different dates, so the comparison is left out then.
    if (utc.wHour != 23 || utc.wMinute != 59) {
        EXPECT_EQ(today, FormatUtcDay(utc));
    }
}

}  // namespace

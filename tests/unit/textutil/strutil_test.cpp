// Tests of TrimStr, StrLeft and Trace.
#include "textutil/strutil.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qvtest::PrintTo;

// Runs TrimStr and StrLeft over tables of named cases, then checks StrLeft byte by byte and Trace
// by its return value. The destination buffers are filled with 'Z' before the calls, so that
// leftovers differ from written bytes. The tables fix the edge rules: TrimStr strips spaces in
// front but spaces and line feeds behind, and StrLeft takes a count below zero as zero.
struct TrimCase {
    const char* name;
    const char* src;
    const char* expected;
};

class TrimStrTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimStrTest, Trims)
{
    const TrimCase& c = GetParam();
    char dst[64];
    std::memset(dst, 'Z', sizeof dst);
    // Copied before the call, so the last check compares contents and notices a write into src.
    const std::string before = c.src;
    // Compares addresses: the function must return the very buffer it was given.
    EXPECT_EQ(TrimStr(dst, c.src), dst);
    EXPECT_STREQ(dst, c.expected);
    EXPECT_EQ(before, c.src) << "src must stay unchanged";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimStrTest,
    testing::Values(
        TrimCase{"SpacesBothEnds", "  abc  ", "abc"},
        TrimCase{"TrailingSpaceAndLineFeeds", "abc \n\n", "abc"},
        TrimCase{"MixedTrailingRun", "abc\n \n ", "abc"},
        TrimCase{"InnerBlanksStay", "a  b", "a  b"},
        TrimCase{"OnlySpaces", "   ", ""},
        TrimCase{"OnlyLineFeeds", "\n\n", ""},
        TrimCase{"Empty", "", ""},
        TrimCase{"LeadingTabStays", "\tabc", "\tabc"},
        TrimCase{"LeadingLineFeedStays", "\nabc", "\nabc"},
        TrimCase{"TrailingCrStays", "abc\r\n", "abc\r"},
        TrimCase{"TrailingTabStays", "abc\t ", "abc\t"},
        TrimCase{"SingleChar", " x ", "x"},
        TrimCase{"HighBytesKept", " \x84\xE1 ", "\x84\xE1"}),
    qvtest::RowName{});

struct LeftCase {
    const char* name;
    const char* src;
    // Signed on purpose of the cases below, which go down to the smallest int, written as
    // -2147483647 - 1 because 2147483648 does not fit an int.
    int n;
    const char* expected;
};

class StrLeftTest : public testing::TestWithParam<LeftCase> {};

TEST_P(StrLeftTest, CopiesAtMostN)
{
    const LeftCase& c = GetParam();
    char dst[16];
    std::memset(dst, 'Z', sizeof dst);
    EXPECT_EQ(StrLeft(dst, c.src, c.n), dst);
    EXPECT_STREQ(dst, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrLeftTest,
    testing::Values(
        LeftCase{"Cut", "abcdef", 4, "abcd"},
        LeftCase{"ShorterSource", "ab", 4, "ab"},
        LeftCase{"ExactLength", "abcd", 4, "abcd"},
        LeftCase{"Zero", "abc", 0, ""},
        LeftCase{"Negative", "abc", -1, ""},
        LeftCase{"VeryNegative", "abc", -2147483647 - 1, ""},
        LeftCase{"One", "abc", 1, "a"},
        LeftCase{"EmptySource", "", 3, ""}),
    qvtest::RowName{});

// The bytes of dst behind what StrLeft writes stay as they were: no padding,
// and a terminator only at dst[n] when the source was longer.
TEST(StrLeft, WritesNothingBehindItsResult)
{
    char dst[8];
    std::memset(dst, 'Z', sizeof dst);
    StrLeft(dst, "ab", 5);
    // Compares all 8 bytes, since a C string comparison would stop at the terminator. "ab" with n
    // = 5 may change only bytes 0 to 2.
    EXPECT_EQ(std::string(dst, sizeof dst), std::string("ab\0ZZZZZ", 8));

    std::memset(dst, 'Z', sizeof dst);
    StrLeft(dst, "abcdef", 1);
    EXPECT_EQ(std::string(dst, sizeof dst), std::string("a\0ZZZZZZ", 8));

    // Even with n = 0 one byte is written, the terminator at dst[0], so dst needs room for n + 1
    // bytes.
    std::memset(dst, 'Z', sizeof dst);
    StrLeft(dst, "abc", 0);
    EXPECT_EQ(std::string(dst, sizeof dst), std::string("\0ZZZZZZZ", 8));
}

TEST(Trace, ReturnsItsArgument)
{
    const char text[] = "Searching /home";
    // An address comparison again: Trace hands back the same pointer, and null comes back as null.
    EXPECT_EQ(Trace(text), text);
    EXPECT_EQ(Trace(nullptr), nullptr);
}

} // namespace

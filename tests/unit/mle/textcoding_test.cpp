// UTF-8 without a window: the validator over the model's pieces and fed
// piece after piece, with the cut between the pieces at every position and
// every byte at every place of its blocks; character steps and the x of
// positions never inside a sequence.
#include "mle/editor/rows.h"
#include "mle/editor/textcoding.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qvtest::PrintTo;

struct ValidRow {
    const char* name;
    std::string bytes;
    bool valid;
};

class Utf8Validity : public testing::TestWithParam<ValidRow> {};

TEST_P(Utf8Validity, SameVerdictWhereverThePiecesAreCutAndWhereverTheTextStarts)
{
    const ValidRow& r = GetParam();
    // Shifted by 0 to 64 ASCII bytes, so every byte falls at every place of
    // a block and of the four blocks tested at once while they are ASCII.
    for (std::size_t shift = 0; shift <= 64; ++shift) {
        const std::string text = std::string(shift, 'a') + r.bytes;
        for (std::size_t gap = 0; gap <= text.size(); ++gap) {
            if (shift <= 16) { // the stream below takes the longer shifts, at less cost
                mle::TextDoc doc;
                doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
                doc.Insert(static_cast<IPT>(gap), "x", 1); // moves the gap here
                doc.Delete(static_cast<IPT>(gap), 1);
                ASSERT_EQ(mle::IsValidUtf8(doc), r.valid) << "shift " << shift << ", gap at " << gap;
            }
            // Fed as two pieces cut at the gap, asked between them.
            mle::Utf8Stream stream;
            stream.Feed(text.data(), gap);
            (void)stream.Valid();
            stream.Feed(text.data() + gap, text.size() - gap);
            ASSERT_EQ(stream.Valid(), r.valid) << "fed in two, shift " << shift << ", cut at " << gap;
        }
        ASSERT_EQ(mle::IsValidUtf8(text), r.valid) << "shift " << shift;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Validity,
    testing::Values(ValidRow{"Empty", "", true}, ValidRow{"Ascii", "plain text\r\n", true},
                    ValidRow{"OneOfEachLength", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
                    ValidRow{"HighestOfEachLength", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},
                    ValidRow{"LoneContinuation", "a\x80", false}, ValidRow{"Latin1Byte", "caf\xE9", false},
                    ValidRow{"OverlongTwoBytes", "\xC1\xBF", false}, ValidRow{"OverlongThreeBytes", "\xE0\x9F\xBF", false},
                    ValidRow{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", false},
                    ValidRow{"Surrogate", "\xED\xA0\x80", false}, ValidRow{"PastU10FFFF", "\xF4\x90\x80\x80", false},
                    ValidRow{"LeadF5", "\xF5\x80\x80\x80", false}, ValidRow{"CutAtTheEnd", "\xE2\x82", false},
                    ValidRow{"LeadFollowedByAscii", "\xC3" "a", false},
                    ValidRow{"LeadBeforeALongAsciiRun", "\xE2\x82" + std::string(80, 'a'), false},
                    ValidRow{"FiveContinuations", "\xF0\x9F\x98\x80\x80", false}),
    qvtest::RowName{});

} // namespace

namespace {

// "a", "e" with a combining acute, a CJK ideograph, an emoji, an invalid
// byte, "x": where each character starts, and its columns.
const std::string kMixed = "a" "e\xCC\x81" "\xE4\xB8\xAD" "\xF0\x9F\x98\x80" "\xFF" "x";
const std::vector<IPT> kStarts = {0, 1, 4, 7, 11, 12, 13};

// A stand-in for Unicode's clusters: combining marks join the code point
// before them, and a zero-width joiner joins the code points on both sides.
void JoinedByMarks(std::u32string_view t, std::vector<std::size_t>& ends)
{
    ends.clear();
    for (std::size_t i = 1; i < t.size(); ++i)
        if (!((t[i] >= 0x300 && t[i] <= 0x36F) || t[i] == 0x200D || t[i - 1] == 0x200D))
            ends.push_back(i);
    if (!t.empty())
        ends.push_back(t.size());
}

class TwoForCjk : public mle::WideWidths {
public:
    double Width(char32_t c) const override { return c >= 0x4E00 && c <= 0x9FFF ? 2 : 1; }
};

TEST(CharSteps, StepOverWholeCharactersBothWays)
{
    mle::TextDoc doc;
    doc.Insert(0, kMixed.data(), static_cast<IPT>(kMixed.size()));
    const mle::Coding coding{mle::Encoding::Utf8, &JoinedByMarks};
    const mle::CharSteps steps(doc, coding);
    std::vector<IPT> forward = {0};
    while (forward.back() < doc.Length())
        forward.push_back(steps.After(forward.back()));
    EXPECT_EQ(forward, kStarts);
    std::vector<IPT> backward = {doc.Length()};
    while (backward.front() > 0)
        backward.insert(backward.begin(), steps.Before(backward.front()));
    EXPECT_EQ(backward, kStarts);
}

TEST(CharSteps, ClicksLandOnCharacterStartsAndWidthsFollowTheCharacters)
{
    mle::TextDoc doc;
    doc.Insert(0, kMixed.data(), static_cast<IPT>(kMixed.size()));
    const mle::Coding coding{mle::Encoding::Utf8, &JoinedByMarks};
    TwoForCjk wide;
    mle::Widths widths = mle::Widths::Columns();
    widths.wide = &wide;
    const mle::Layout layout(doc, widths, 0, coding);
    const mle::Row row{0, doc.Length()};
    // Columns: a 1, é 1, CJK 2, emoji 1, the invalid byte's marker 2, x 1.
    const std::vector<double> xs = {0, 1, 2, 4, 5, 7, 8};
    for (std::size_t i = 0; i < kStarts.size(); ++i)
        EXPECT_EQ(layout.XOf(row, kStarts[i]), xs[i]) << "character " << i;
    for (double x = 0; x <= 9; x += 0.25)
        EXPECT_NE(std::find(kStarts.begin(), kStarts.end(), layout.PosAtX(row, x)), kStarts.end()) << "x " << x;
}

// Measuring far into a row of megabytes on every key walked the whole row
// each time: later measures start from points noted on the way, and an edit
// forgets the points after it.
TEST(LongRows, MeasuresStartFromPointsNotedBeforeAndAnEditForgetsThoseAfterIt)
{
    class CountingWidths : public TwoForCjk {
    public:
        double Width(char32_t c) const override
        {
            ++asked;
            return TwoForCjk::Width(c);
        }
        mutable long asked = 0;
    };
    // Near enough for every measure to be walked, not estimated.
    std::string text;
    while (text.size() + kMixed.size() < mle::XMarks::kFar)
        text += kMixed;
    mle::TextDoc doc;
    doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
    const mle::Coding coding{mle::Encoding::Utf8, &JoinedByMarks};
    CountingWidths wide;
    mle::Widths widths = mle::Widths::Columns();
    widths.wide = &wide;
    mle::XMarks marks;
    const mle::Layout noted(doc, widths, 0, coding, &marks);
    const mle::Layout plain(doc, widths, 0, coding);
    const mle::Row row{0, doc.Length()};
    const IPT far = doc.Length() - static_cast<IPT>(kMixed.size()) + kStarts[2]; // a CJK character
    const double x = plain.XOf(row, far);
    EXPECT_EQ(noted.XOf(row, far), x);
    wide.asked = 0;
    EXPECT_EQ(noted.XOf(row, far + 3), x + 2);
    EXPECT_EQ(noted.PosAtX(row, x + 0.5), far);
    EXPECT_EQ(noted.PosAtX(row, 3.5), plain.PosAtX(row, 3.5));
    EXPECT_LT(wide.asked, mle::XMarks::kSpacing);
    double at;
    const IPT start = noted.StartNear(row, far, x, at);
    EXPECT_GT(start, far - 2 * mle::XMarks::kSpacing);
    EXPECT_EQ(at, plain.XOf(row, start));

    // A CJK character typed near the start moves everything after it two columns on.
    doc.Insert(12, "\xE4\xB8\xAD", 3);
    marks.Forget({12, 0, 3});
    const mle::Row longer{0, doc.Length()};
    EXPECT_EQ(noted.XOf(longer, far + 3), x + 2);
    EXPECT_EQ(noted.PosAtX(longer, x + 2.5), far + 3);
}

// Ctrl+End into a line of a gigabyte walked all of it: far from every point
// walked before, x is estimated from the widths nearby and measured on from
// there, so that the cursor, clicks and the keys around it agree.
TEST(LongRows, FarFromEveryPointWalkedXIsEstimatedAndMeasuredOnFromThere)
{
    class CountingWidths : public TwoForCjk {
    public:
        double Width(char32_t c) const override
        {
            ++asked;
            return TwoForCjk::Width(c);
        }
        mutable long asked = 0;
    };
    std::string text;
    while (text.size() < 40 * mle::XMarks::kFar)
        text += kMixed;
    mle::TextDoc doc;
    doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
    const mle::Coding coding{mle::Encoding::Utf8, &JoinedByMarks};
    CountingWidths wide;
    mle::Widths widths = mle::Widths::Columns();
    widths.wide = &wide;
    mle::XMarks marks;
    const mle::Layout noted(doc, widths, 0, coding, &marks);
    const mle::Layout plain(doc, widths, 0, coding);
    const mle::Row row{0, doc.Length()};
    const IPT end = doc.Length();
    const double exact = plain.XOf(row, end);
    wide.asked = 0;
    const double x = noted.XOf(row, end);
    EXPECT_LT(wide.asked, 2 * (mle::XMarks::kSpacing + mle::XMarks::kSample)) << "walked far";
    EXPECT_NEAR(x, exact, exact * 0.01);
    // Around the end every measure agrees with the others, as walked from there.
    const IPT before = end - 3 * static_cast<IPT>(kMixed.size());
    EXPECT_EQ(x - noted.XOf(row, before), exact - plain.XOf(row, before));
    EXPECT_EQ(noted.PosAtX(row, noted.XOf(row, before + kStarts[2]) + 0.5), before + kStarts[2]);
    EXPECT_EQ(noted.PosAtX(row, x + 10), end);
    // Near the start, still exact.
    EXPECT_EQ(noted.XOf(row, 1000 * static_cast<IPT>(kMixed.size())), plain.XOf(row, 1000 * static_cast<IPT>(kMixed.size())));
    // A click far in the middle lands where its x is estimated, and x from there agrees.
    const IPT middle = noted.PosAtX(row, exact / 2);
    EXPECT_NEAR(static_cast<double>(middle), static_cast<double>(end) / 2, static_cast<double>(end) * 0.01);
    EXPECT_NEAR(noted.XOf(row, middle), exact / 2, 2.5);
}

} // namespace

namespace {

// Counting agrees with stepping code point by code point, invalid bytes
// included, wherever the count starts and ends.
TEST(CountCharacters, AgreesWithDecodingFromEveryStartToEveryEnd)
{
    const std::string text = "plain ascii text " + kMixed + "\xE2\x82" "a\xC3\xA9\xF0\x9F\x98\x80 more ascii text";
    mle::TextDoc doc;
    doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
    doc.Insert(22, "x", 1); // the gap inside a sequence of kMixed
    doc.Delete(22, 1);
    std::vector<IPT> starts = {0};
    while (starts.back() < doc.Length())
        starts.push_back(starts.back() + mle::DecodeAt(doc, starts.back()).length);
    for (std::size_t a = 0; a < starts.size(); ++a)
        for (std::size_t b = a; b < starts.size(); ++b)
            ASSERT_EQ(mle::CountCharacters(doc, starts[a], starts[b], mle::Encoding::Utf8), static_cast<IPT>(b - a))
                << "from " << starts[a] << " to " << starts[b];
}

// The column far into a line of megabytes was counted from the line's start
// on every key: counts start from points noted before, which an edit at or
// before them forgets.
TEST(CountCharacters, FarIntoALongLineCountsFromPointsNotedBeforeAndAnEditForgetsThoseAfterIt)
{
    std::string text;
    while (text.size() < 200000)
        text += kMixed;
    mle::TextDoc doc;
    doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
    mle::CharCountMarks marks;
    const auto count = [&](IPT from, IPT to) { return marks.Count(doc, from, to, mle::Coding{}); };
    const auto plain = [&](IPT from, IPT to) { return mle::CountCharacters(doc, from, to, mle::Encoding::Utf8); };
    const IPT end = doc.Length();
    const IPT far = end - static_cast<IPT>(kMixed.size()) + kStarts[3]; // the emoji of the last copy
    for (IPT to : {end, far, end / 2 + kStarts[1], far + 4})
        EXPECT_EQ(count(0, to), plain(0, to)) << "to " << to;
    EXPECT_EQ(count(1, far), plain(1, far));
    EXPECT_EQ(count(0, far), plain(0, far));

    // A CJK character typed near the start: one character, three bytes more.
    const IPT before = count(0, far);
    doc.Insert(kStarts[5], "\xE4\xB8\xAD", 3);
    marks.Forget({kStarts[5], 0, 3});
    EXPECT_EQ(count(0, far + 3), before + 1);
    EXPECT_EQ(count(0, end + 3), plain(0, end + 3));
    doc.Insert(0, "\n", 1);
    marks.Forget({0, 0, 1});
    EXPECT_EQ(count(1, end + 4), plain(1, end + 4));
}

// Points past an edit keep their counts relative to each other, so that the
// column far on after typing near a line's start counts a short stretch:
// whatever the edits (two far apart, deletions over points, bytes that break
// a sequence), every count agrees with counting from the line's start.
TEST(CountCharacters, AfterEditsAnywhereCountsFarIntoALongLineStayExact)
{
    std::string text;
    while (text.size() < 300000)
        text += kMixed;
    mle::TextDoc doc;
    doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
    mle::CharCountMarks marks;
    const auto expectExact = [&](const std::string& after) {
        for (const IPT to : {doc.Length(), doc.Length() / 2, doc.Length() / 3 + 1, IPT{70000}})
            ASSERT_EQ(marks.Count(doc, 0, to, mle::Coding{}), mle::CountCharacters(doc, 0, to, mle::Encoding::Utf8))
                << "to " << to << " after " << after;
    };
    struct Edit {
        IPT pos;
        IPT removed;
        std::string added;
    };
    const std::vector<Edit> edits = {
        {0, 0, "\xE4\xB8\xAD"},        // typing at the start
        {5, 0, "\xE4\xB8\xAD"},        // and near it
        {9, 0, "ab"},                   // again, before the points moved
        {150000, 0, "x"},               // then far after them
        {20, 40000, ""},                // a deletion over several points
        {100, 0, "\xE4"},               // a lead byte that breaks what follows
        {60000, 3, "\xF0\x9F\x98\x80"},
    };
    expectExact("nothing");
    for (const Edit& e : edits) {
        doc.Delete(e.pos, e.removed);
        doc.Insert(e.pos, e.added.data(), static_cast<IPT>(e.added.size()));
        marks.Forget({e.pos, e.removed, static_cast<IPT>(e.added.size())});
        expectExact("an edit at " + std::to_string(e.pos));
    }
    // Two edits before any count, the second after the points the first moved.
    doc.Insert(3, "z", 1);
    marks.Forget({3, 0, 1});
    doc.Insert(200000, "\xC3\xA9", 2);
    marks.Forget({200000, 0, 2});
    expectExact("two edits");
}

// The column of a line of clusters far into it: each count agrees with
// the characters the cursor steps over, noted points or not, and a step
// back from each character's end comes to its start.
TEST(CountClusters, AgreeWithTheCursorsStepsFarIntoALongLine)
{
    const std::string piece = "e\xCC\x81\xCC\x80 \xD0\x9F\xD1\x80\xD0\xB8\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 x\xE4\xB8\xAD\xFF\xCC\x81"
                              "abcdefgh\xCC\x81";
    std::string text;
    while (text.size() < 100000)
        text += piece;
    mle::TextDoc doc;
    doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
    const mle::Coding coding{mle::Encoding::Utf8, &JoinedByMarks};
    const mle::CharSteps steps(doc, coding);
    mle::CharCountMarks marks;
    IPT chars = 0;
    for (IPT pos = 0; pos < doc.Length(); ++chars) {
        const IPT next = steps.After(pos);
        ASSERT_EQ(steps.Before(next), pos) << "at " << pos;
        pos = next;
        if (chars % 997 == 0 || pos == doc.Length()) {
            ASSERT_EQ(mle::CountClusters(doc, 0, pos, coding), chars + 1) << "to " << pos;
            ASSERT_EQ(marks.Count(doc, 0, pos, coding), chars + 1) << "to " << pos;
        }
    }
}

} // namespace

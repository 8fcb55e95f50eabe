// The column's count of user-perceived characters by Unicode's real rule
// (the view's boundary finder): the quick count, which skips plain text a
// block at a time, against the slow exact count, the cursor's own steps,
// over random texts and a few that once went wrong; and a long line counted
// a budget at a time.
#include "mle/editor/textcoding.h"
#include "qt/clusters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

const mle::Coding kCoding{mle::Encoding::Utf8, &mle::GraphemeEnds};

// The slow exact count: the characters the cursor steps over from one
// character's start to another's.
IPT StepsBetween(const mle::TextDoc& doc, IPT from, IPT to)
{
    const mle::CharSteps steps(doc, kCoding);
    IPT n = 0;
    for (IPT pos = from; pos < to; pos = steps.After(pos))
        ++n;
    return n;
}

// The text in several pieces, cut at random places.
void Fill(mle::TextDoc& doc, const std::string& text, std::mt19937& random)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t n = std::min<std::size_t>(text.size() - done, 1 + random() % 700);
        doc.Insert(doc.Length(), text.data() + done, static_cast<IPT>(n));
        done += n;
    }
    // The gap in the middle of the text: a second piece boundary.
    doc.Insert(doc.Length() / 2, "x", 1);
    doc.Delete(doc.Length() / 2, 1);
}

// Code points plain and joining, in UTF-8, and invalid bytes; plain ones
// come most often, so that blocks both of plain text and of mixed text occur.
// Left out: what Qt's boundary finder splits differently by what comes
// before (Thai AM, Devanagari vowel signs and virama, a mark after a
// private use character or after ©), where steps and count may differ.
const std::vector<const char*> kPlain = {
    "a", "b", "e", " ", "\t", "1", "\xC3\xA9" /* é */, "\xD0\xB4" /* д */,
    "\xCE\xBB" /* λ */, "\xE4\xB8\xAD" /* 中 */, "\xE3\x81\x8B" /* か */,
    "\xD5\x80" /* Armenian */, "\xCB\x90" /* ː */};
const std::vector<const char*> kJoining = {
    "\xCC\x81" /* U+0301 */, "\xCC\x88" /* U+0308 */, "\xE2\x80\x8D" /* ZWJ */, "\xEF\xB8\x8F" /* VS16 */,
    "\xF0\x9F\x91\xA8" /* man */, "\xF0\x9F\x91\x8D" /* thumbs up */, "\xF0\x9F\x8F\xBD" /* skin tone */,
    "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" /* flag DE */, "\xE1\x84\x80" /* L */, "\xE1\x85\xA1" /* V */,
    "\xE1\x86\xA8" /* T */, "\xEA\xB0\x80" /* 가 */, 
    "\xD8\x80" /* prepended U+0600 */,
    "\xD2\x83" /* Cyrillic titlo */, "\xD6\xB7" /* Hebrew patah */, "\xCD\x8F" /* CGJ */, "\xE2\x83\xA3" /* keycap */};
const std::vector<const char*> kInvalid = {"\xFF", "\x80", "\xE4\xB8", "\xC3", "\xED\xA0\x80"};

std::string RandomText(std::mt19937& random, std::size_t tokens)
{
    std::string text;
    for (std::size_t i = 0; i < tokens; ++i) {
        const unsigned pick = random() % 100;
        if (pick < 70)
            text += kPlain[random() % kPlain.size()];
        else if (pick < 97)
            text += kJoining[random() % kJoining.size()];
        else
            text += kInvalid[random() % kInvalid.size()];
        if (random() % 8 == 0) // runs of plain text long enough for whole blocks
            text += std::string(random() % 40, "abc \xD0\xB4"[random() % 4]);
    }
    return text;
}

TEST(ClusterCount, RandomTextsAgreeWithTheCursorsStepsFromEveryFewCharactersToTheEnd)
{
    std::mt19937 random(20261218);
    for (int round = 0; round < 60; ++round) {
        mle::TextDoc doc;
        const std::string text = RandomText(random, 50 + random() % 1500);
        Fill(doc, text, random);
        const mle::CharSteps steps(doc, kCoding);
        std::vector<IPT> starts = {0};
        while (starts.back() < doc.Length())
            starts.push_back(steps.After(starts.back()));
        for (std::size_t a = 0; a < starts.size(); a += 1 + random() % 40) {
            const std::size_t b = a + random() % (starts.size() - a);
            ASSERT_EQ(mle::CountClusters(doc, starts[a], starts[b], kCoding), static_cast<IPT>(b - a))
                << "round " << round << ", from " << starts[a] << " to " << starts[b];
        }
        ASSERT_EQ(mle::CountClusters(doc, 0, doc.Length(), kCoding), static_cast<IPT>(starts.size() - 1))
            << "round " << round;
    }
}

struct CountRow {
    const char* name;
    std::string text;
};

void PrintTo(const CountRow& row, std::ostream* os) { *os << row.name; }

class ClusterCountCases : public testing::TestWithParam<CountRow> {};

// Each text shifted by 0 to 16 bytes, so that what matters falls at every
// place of a block.
TEST_P(ClusterCountCases, AgreeWithTheCursorsSteps)
{
    for (std::size_t shift = 0; shift <= 16; ++shift) {
        const std::string text = std::string(shift, 'a') + GetParam().text;
        mle::TextDoc doc;
        doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
        ASSERT_EQ(mle::CountClusters(doc, 0, doc.Length(), kCoding), StepsBetween(doc, 0, doc.Length()))
            << "shift " << shift;
    }
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClusterCountCases,
    testing::Values(
        // A stress mark after a long Russian word: the word's letters once
        // filled the window of code points, and the mark then stood alone.
        CountRow{"StressMarkAfterALongCyrillicWord", " " + Repeat("\xD0\xB4", 31) + "\xCC\x81" " x"},
        CountRow{"MarkAfterABlockOfPlainText", Repeat("\xC3\xA9\xE4\xB8\xAD", 8) + "e\xCC\x81" + Repeat("\xD0\xB4", 9)},
        CountRow{"PrependedMarkBeforeCyrillic", "\xD8\x80\xD0\xB4\xD0\xB4" + Repeat("x", 20)},
        CountRow{"JoinedEmojiAfterPlainText", Repeat("\xD0\xB4", 15) + "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
        CountRow{"FlagsAcrossABlocksEnd", Repeat("x", 13) + Repeat("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 3)},
        CountRow{"SequenceCutAtABlocksEnd", Repeat("x", 15) + "\xE4\xB8" + Repeat("\xE4\xB8\xAD", 6)},
        CountRow{"HangulSyllableAndTrailingJamo", Repeat("\xD0\xB4", 16) + "\xEA\xB0\x80\xE1\x86\xA8" + Repeat("y", 16)}),
    [](const testing::TestParamInfo<CountRow>& info) { return std::string(info.param.name); });

// Far into a long line, the column counted a budget at a time: each call
// comes nearer and the last one is exact, also after a large paste at the
// line's start.
TEST(ClusterCount, ALongLineCountedABudgetAtATimeEndsExact)
{
    std::mt19937 random(7);
    std::string text;
    while (text.size() < 600000)
        text += RandomText(random, 200) + Repeat("plain words ", 200);
    mle::TextDoc doc;
    doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
    mle::CharCountMarks marks;
    const auto countInCalls = [&](IPT to, int& calls) {
        calls = 0;
        IPT count = -1;
        while (count < 0 && calls < 1000) {
            count = marks.Count(doc, 0, to, kCoding, 64 * 1024);
            ++calls;
        }
        return count;
    };
    int calls = 0;
    const IPT end = doc.Length();
    EXPECT_EQ(countInCalls(end, calls), mle::CountClusters(doc, 0, end, kCoding));
    EXPECT_GT(calls, 5);
    EXPECT_EQ(countInCalls(end - 1000, calls), mle::CountClusters(doc, 0, end - 1000, kCoding));
    EXPECT_EQ(calls, 1);

    const std::string paste = Repeat("pasted \xD0\xB4\xCC\x81 ", 20000);
    doc.Insert(0, paste.data(), static_cast<IPT>(paste.size()));
    marks.Forget({0, 0, static_cast<IPT>(paste.size())});
    EXPECT_EQ(countInCalls(doc.Length(), calls), mle::CountClusters(doc, 0, doc.Length(), kCoding));
    EXPECT_GT(calls, 1);
}

} // namespace

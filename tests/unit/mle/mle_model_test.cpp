// The edit control's text model: bytes, line index, search, replace-all
// and undo, without any window.
#include "mle/model/pagestore.h"
#include "mle/model/piecetree.h"
#include "mle/model/textdoc.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using mle::EditKind;
using mle::SearchCase;
using mle::TextDoc;
using qvtest::PrintTo;

namespace {

class MleText : public testing::Test {};
class MleUndo : public testing::Test {};

void Put(TextDoc& doc, std::string_view text, IPT pos = -1, EditKind kind = EditKind::Other)
{
    doc.Insert(pos < 0 ? doc.Length() : pos, text.data(), static_cast<IPT>(text.size()), kind);
}

// Leaves a piece boundary of the text at `pos`, the text unchanged.
void PieceBoundaryAt(TextDoc& doc, IPT pos)
{
    Put(doc, "#", pos);
    doc.Delete(pos, 1);
    doc.History().Clear();
}

// Long runs of one letter with a few random bytes here and there: large,
// yet with few lines, so that checking the line index after every step
// stays quick.
std::string SparseBytes(std::mt19937& rng, std::size_t n);

std::string RandomBytes(std::mt19937& rng, std::size_t n)
{
    // Heavy on the bytes that matter: NUL, CR, LF, CR LF and the high half.
    static const char special[] = {'\0', '\r', '\n', 'a', 'Z', ' ', '\x80', '\xff', '\xe9'};
    std::string s;
    while (s.size() < n) {
        const unsigned r = rng() % 16;
        if (r == 0)
            s += "\r\n";
        else if (r < 8)
            s += special[rng() % sizeof special];
        else
            s += static_cast<char>(rng() % 256);
    }
    s.resize(n);
    return s;
}

std::string SparseBytes(std::mt19937& rng, std::size_t n)
{
    std::string s(n, static_cast<char>('b' + rng() % 20)); // no letter the random runs replace
    for (int i = 0; i < 32; ++i) {
        const std::string bits = RandomBytes(rng, 16);
        s.replace(rng() % n, bits.size(), bits);
    }
    s.resize(n);
    return s;
}

} // namespace

TEST_F(MleText, ImportAndExportInOddChunksKeepEveryByte)
{
    std::mt19937 rng(7);
    const std::string original = RandomBytes(rng, 200000);
    TextDoc doc;
    IPT ipt = 0;
    for (std::size_t at = 0; at < original.size();) {
        const std::size_t n = std::min<std::size_t>(1 + rng() % 9001, original.size() - at);
        ipt += doc.Insert(ipt, original.data() + at, static_cast<IPT>(n), EditKind::Import);
        at += n;
    }
    ASSERT_EQ(doc.Length(), static_cast<IPT>(original.size()));
    EXPECT_EQ(doc.Check(), "");
    // Consecutive imports are one undo step.
    EXPECT_EQ(doc.History().Steps(), 1u);
    PieceBoundaryAt(doc, 12345); // export must read across the boundary
    std::string out;
    for (IPT pos = 0; pos < doc.Length();) {
        const IPT n = std::min<IPT>(1 + static_cast<IPT>(rng() % 7777), doc.Length() - pos);
        std::string piece(static_cast<std::size_t>(n), '\0');
        doc.CopyOut(pos, piece.data(), n);
        out += piece;
        pos += n;
    }
    EXPECT_TRUE(out == original);
}

// An empty text has no memory behind it yet: reading nothing out of it
// must not hand memcpy a null source (the sanitized run of these tests
// fails on that).
TEST_F(MleText, NothingIsCopiedOutOfAnEmptyText)
{
    TextDoc doc;
    char out[1] = {'x'};
    doc.CopyOut(0, out, 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(doc.Text(), "");
    Put(doc, "ab");
    doc.Delete(0, 2);
    EXPECT_EQ(doc.Text(), "");
}

// Texts whose line ends fall at every density the line scanner treats
// differently: none, a few or many per 64-byte block, on block edges, and
// a tail shorter than a block.
struct LineDensityCase {
    const char* name;
    std::size_t period; // an LF every `period` bytes; 0: none
};

class MleLineDensity : public testing::TestWithParam<LineDensityCase> {};

TEST_P(MleLineDensity, IndexFindsEveryLineEnd)
{
    const std::size_t period = GetParam().period;
    std::string text(10007, 'x');
    for (std::size_t i = 0; period != 0 && i < text.size(); ++i)
        if (i % period == period - 1)
            text[i] = '\n';
    const auto ends = static_cast<IPT>(std::count(text.begin(), text.end(), '\n'));
    TextDoc doc;
    Put(doc, text);
    EXPECT_EQ(doc.Lines(), ends + 1);
    EXPECT_EQ(doc.Check(), "");
    // Again into the middle, where the new starts go between old ones.
    Put(doc, text, 5003);
    EXPECT_EQ(doc.Lines(), 2 * ends + 1);
    EXPECT_EQ(doc.Check(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, MleLineDensity,
                         testing::Values(LineDensityCase{"none", 0}, LineDensityCase{"every_byte", 1},
                                         LineDensityCase{"five_per_block", 13}, LineDensityCase{"four_per_block", 16},
                                         LineDensityCase{"block_edges", 64}, LineDensityCase{"sparse", 63},
                                         LineDensityCase{"long_lines", 1000}),
                         qvtest::RowName{});

struct LineCase {
    const char* name;
    std::string text;
    std::vector<IPT> starts; // expected line starts
    std::vector<IPT> ends;   // expected LineEnd of each line
};

class MleLines : public testing::TestWithParam<LineCase> {};

TEST_P(MleLines, StartsEndsAndLineFromPosition)
{
    const LineCase& c = GetParam();
    TextDoc doc;
    Put(doc, c.text);
    ASSERT_EQ(doc.Lines(), static_cast<IPT>(c.starts.size()));
    for (IPT line = 0; line < doc.Lines(); ++line) {
        EXPECT_EQ(doc.LineStart(line), c.starts[line]) << "line " << line;
        EXPECT_EQ(doc.LineEnd(line), c.ends[line]) << "line " << line;
        const IPT next = line + 1 < doc.Lines() ? c.starts[line + 1] : doc.Length() + 1;
        for (IPT pos = c.starts[line]; pos < next; ++pos)
            EXPECT_EQ(doc.LineFromPosition(pos), line) << "pos " << pos;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MleLines,
    testing::Values(LineCase{"empty", "", {0}, {0}}, LineCase{"one_line_no_end", "abc", {0}, {3}},
                    LineCase{"LF_ends_with_empty_line", "a\nbc\n", {0, 2, 5}, {1, 4, 5}},
                    LineCase{"CRLF_is_one_end", "a\r\nb", {0, 3}, {1, 4}},
                    LineCase{"lone_CR_is_a_character", "a\rb\nc", {0, 4}, {3, 5}},
                    LineCase{"CR_CR_LF_keeps_first_CR", "a\r\r\n", {0, 4}, {2, 4}},
                    LineCase{"blank_lines", "\n\n", {0, 1, 2}, {0, 1, 2}},
                    LineCase{"NUL_is_a_character", std::string("a\0\nb", 4), {0, 3}, {2, 4}}),
    qvtest::RowName{});

TEST_F(MleText, LineEndBytesFollowTheFirstLineEnd)
{
    TextDoc doc;
    EXPECT_EQ(doc.LineEndBytes(), "\n");
    Put(doc, "a\r\nb\nc");
    EXPECT_EQ(doc.LineEndBytes(), "\r\n");
    doc.Delete(1, 1);
    EXPECT_EQ(doc.LineEndBytes(), "\n");
}

TEST_F(MleText, LineCountsStayRightWhenEditsJumpAround)
{
    TextDoc doc;
    std::string lines;
    for (int i = 0; i < 5000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    Put(doc, lines);
    // Near the last edit, far behind it, ahead of it, and edits that join lines.
    const IPT targets[] = {30000, 30010, 29990, 100, 40000, 39000, 5, 20000, 20001};
    for (const IPT t : targets) {
        Put(doc, "x\ny", t);
        ASSERT_EQ(doc.Check(), "") << "insert at " << t;
        doc.Delete(t / 2, 7);
        ASSERT_EQ(doc.Check(), "") << "delete at " << t / 2;
    }
}

// ---- Search and change-all, with a piece boundary at every position------------------------

struct SearchCaseRow {
    const char* name; // a picture: [match] in the text
    std::string text;
    std::string find;
    SearchCase sc;
    IPT start;
    IPT stop;
    IPT expected;
};

class MleSearch : public testing::TestWithParam<SearchCaseRow> {};

TEST_P(MleSearch, FindsTheSameWhereverAPieceEnds)
{
    const SearchCaseRow& c = GetParam();
    TextDoc doc;
    Put(doc, c.text);
    for (IPT boundary = 0; boundary <= doc.Length(); ++boundary) {
        PieceBoundaryAt(doc, boundary);
        EXPECT_EQ(doc.Find(c.start, c.stop, c.find, c.sc), c.expected) << "boundary at " << boundary;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MleSearch,
    testing::Values(
        SearchCaseRow{"fold_first___xx_ABc_abc", "xx ABc abc", "abc", SearchCase::Fold, 0, 100, 3},
        SearchCaseRow{"exact_skips___xx_ABc_abc", "xx ABc abc", "abc", SearchCase::Exact, 0, 100, 7},
        SearchCaseRow{"from_start___abc_ABC", "abc ABC", "abc", SearchCase::Fold, 1, 100, 4},
        SearchCaseRow{"must_end_by_stop___abc_AB_C", "abc ABC", "abc", SearchCase::Fold, 1, 6, -1},
        SearchCaseRow{"ends_at_stop___abc_ABC", "abc ABC", "abc", SearchCase::Fold, 1, 7, 4},
        SearchCaseRow{"stray_bytes_stay_as_they_are___e9_C9", "\xe9t\xc9T", "\xc9t", SearchCase::Fold, 0, 100, 2},
        SearchCaseRow{"longer_match___xx_KELVIN_y_by_k", "xx\u212Ay", "k", SearchCase::Fold, 0, 100, 2},
        SearchCaseRow{"shorter_match___a_s_LONG_S_S_by_LONG_S_twice", "as\u017FS", "\u017F\u017F", SearchCase::Fold, 0, 100, 1},
        SearchCaseRow{"mixed_lengths___aSTRA_capital_sharp_s_E_by_stra_sharp_s_e", "aSTRA\u1E9EE", "stra\u00DFe", SearchCase::Fold, 0, 100,
                      1},
        SearchCaseRow{"sequence_cut_by_stop___x_KELVIN", "x\u212A", "k", SearchCase::Fold, 0, 3, -1},
        SearchCaseRow{"non_letter_first___x_1A_1a", "x 1A 1a", "1a", SearchCase::Fold, 0, 100, 2},
        SearchCaseRow{"crlf_and_nul___a_NUL_CRLF", std::string("a\0\r\nb\r\n", 7), "\r\nb", SearchCase::Exact, 0,
                      100, 2},
        SearchCaseRow{"partial_then_full___aab", "aaab", "aab", SearchCase::Exact, 0, 100, 1},
        SearchCaseRow{"absent___abc", "abc", "abd", SearchCase::Fold, 0, 100, -1},
        SearchCaseRow{"longer_than_text___ab", "ab", "abc", SearchCase::Fold, 0, 100, -1},
        SearchCaseRow{"high_bytes___80_FF", "\x80\xff\x80\xff", "\xff\x80", SearchCase::Exact, 0, 100, 1},
        // Long enough that the first letter is looked for many bytes at a time.
        SearchCaseRow{"fold_far___x40_Abd_x30_aBC", std::string(40, 'x') + "Abd" + std::string(30, 'x') + "aBC", "abc",
                      SearchCase::Fold, 0, 100, 73},
        SearchCaseRow{"fold_far_upper_only___x70_ABC", std::string(70, 'x') + "ABC", "abc", SearchCase::Fold, 0, 100,
                      70},
        SearchCaseRow{"fold_dense_first_byte___a_p_x8_bR", "<<a><p><b<p>" + std::string(36, '<') + "<bR>", "<Br>",
                      SearchCase::Fold, 0, 100, 48}),
    qvtest::RowName{});

struct ChangeAllRow {
    const char* name;
    std::string text;
    std::string find;
    std::string replacement;
    SearchCase sc;
    IPT start;
    IPT stop;
    std::string expected;
    IPT count;
};

class MleChangeAll : public testing::TestWithParam<ChangeAllRow> {};

TEST_P(MleChangeAll, ReplacesAndUndoesWhereverAPieceEnds)
{
    const ChangeAllRow& c = GetParam();
    for (IPT boundary = 0; boundary <= static_cast<IPT>(c.text.size()); ++boundary) {
        TextDoc doc;
        Put(doc, c.text);
        PieceBoundaryAt(doc, boundary);
        const mle::ReplaceResult result = doc.ReplaceAll(c.start, c.stop, c.find, c.replacement, c.sc);
        ASSERT_EQ(result.count, c.count) << "boundary at " << boundary;
        ASSERT_EQ(doc.Text(), c.expected) << "boundary at " << boundary;
        ASSERT_EQ(doc.Check(), "") << "boundary at " << boundary;
        if (c.count == 0)
            continue;
        ASSERT_TRUE(doc.Undo());
        ASSERT_EQ(doc.Text(), c.text) << "undo, boundary at " << boundary;
        ASSERT_EQ(doc.Check(), "");
        ASSERT_TRUE(doc.Redo());
        ASSERT_EQ(doc.Text(), c.expected) << "redo, boundary at " << boundary;
        ASSERT_EQ(doc.Check(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MleChangeAll,
    testing::Values(
        ChangeAllRow{"shrink___a_BR_b_br_c", "a<BR>b<br>c", "<br>", "", SearchCase::Fold, 0, 100, "abc", 2},
        ChangeAllRow{"grow___x_x_x", "x x x", "x", "yyy", SearchCase::Exact, 0, 100, "yyy yyy yyy", 3},
        ChangeAllRow{"same_size_exact___Aa_aA", "Aa aA", "a", "b", SearchCase::Exact, 0, 100, "Ab bA", 2},
        ChangeAllRow{"range_only___ab_ab_ab", "ab ab ab", "ab", "X", SearchCase::Fold, 1, 7, "ab X ab", 1},
        ChangeAllRow{"no_overlap___aaaa", "aaaa", "aa", "b", SearchCase::Exact, 0, 100, "bb", 2},
        ChangeAllRow{"line_ends___LF_to_CRLF", "a\nb\n", "\n", "\r\n", SearchCase::Exact, 0, 100, "a\r\nb\r\n", 2},
        ChangeAllRow{"joins_lines___CRLF_away", "a\r\nb\r\nc", "\r\n", "", SearchCase::Exact, 0, 100, "abc", 2},
        ChangeAllRow{"entity___amp_lt", "&amp;lt; &LT;", "&lt;", "<", SearchCase::Fold, 0, 100, "&amp;lt; <", 1},
        ChangeAllRow{"none___abc", "abc", "x", "y", SearchCase::Fold, 0, 100, "abc", 0},
        // Ignoring case in UTF-8, matches of KELVIN SIGN and LONG S differ in length.
        ChangeAllRow{"uneven_grow___KELVIN_k_KELVIN", "\u212Ak\u212A", "k", "xy", SearchCase::Fold, 0, 100,
                     "xyxyxy", 3},
        ChangeAllRow{"lengths_3_2_4___k_LONG_S_ks_KELVIN_s", "k\u017F ks \u212As", "KS", "#", SearchCase::Fold, 0, 100,
                     "# # #", 3}),
    qvtest::RowName{});

// Every match in [start, stop) of `find`, left to right and without
// overlap, replaced: what ReplaceAll ought to leave.
std::string ReplacedExactly(const std::string& text, const std::string& find, const std::string& replacement,
                            std::size_t start, std::size_t stop)
{
    std::string out = text.substr(0, start);
    std::size_t at = start;
    for (std::size_t hit; (hit = text.find(find, at)) != std::string::npos && hit + find.size() <= stop;
         at = hit + find.size())
        out.append(text, at, hit - at).append(replacement);
    return out.append(text, at, std::string::npos);
}

struct HugeChangeAllRow {
    const char* name;
    std::string text;
    std::string find;
    std::string replacement;
    IPT start;
    IPT stop;
};

class MleHugeChangeAll : public testing::TestWithParam<HugeChangeAllRow> {};

// More matches than an undo record may hold positions and bytes for (the
// limit made small here): undo keeps the replaced text itself instead, and
// Undo, Redo and the steps before it still give back every byte.
TEST_P(MleHugeChangeAll, IsUndoneAndRedoneExactlyAndKeepsTheStepsBefore)
{
    const HugeChangeAllRow& c = GetParam();
    const std::string expected = ReplacedExactly(c.text, c.find, c.replacement, static_cast<std::size_t>(c.start),
                                                 std::min(c.text.size(), static_cast<std::size_t>(c.stop)));
    {
        TextDoc doc;
        Put(doc, c.text);
        doc.History().Seal();
        Put(doc, "!", 0, EditKind::Typing); // the edit before
        doc.History().SetRecordLimit(64);
        const IPT count = doc.ReplaceAll(c.start + 1, c.stop + 1, c.find, c.replacement, SearchCase::Exact).count;
        ASSERT_GT(static_cast<std::size_t>(count) * (c.find.size() + sizeof(IPT)), 64u) << "no more than the limit";
        ASSERT_TRUE(doc.Text() == "!" + expected);
        ASSERT_EQ(doc.Check(), "");
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(doc.Undo());
            ASSERT_TRUE(doc.Text() == "!" + c.text) << "undo " << round;
            ASSERT_EQ(doc.Check(), "");
            ASSERT_TRUE(doc.Redo());
            ASSERT_TRUE(doc.Text() == "!" + expected) << "redo " << round;
            ASSERT_EQ(doc.Check(), "");
        }
        ASSERT_TRUE(doc.Undo());
        ASSERT_TRUE(doc.Undo());
        EXPECT_TRUE(doc.Text() == c.text);
        ASSERT_TRUE(doc.Undo());
        EXPECT_EQ(doc.Text(), "");
        EXPECT_FALSE(doc.History().CanUndo());
        for (int step = 0; step < 3; ++step)
            ASSERT_TRUE(doc.Redo());
        EXPECT_TRUE(doc.Text() == "!" + expected);
        EXPECT_EQ(doc.Check(), "");
    }
}

// Matches of two lengths (k and the Kelvin sign fold alike), more than the
// records may hold: the new stretch trades places with the old one.
TEST(MleHugeChangeAllOfUnevenMatches, IsUndoneAndRedoneExactlyAndKeepsTheStepBefore)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += i % 3 ? "k-" : "\u212A.";
    std::string expected;
    for (int i = 0; i < 100; ++i)
        expected += i % 3 ? "#-" : "#.";
    {
        TextDoc doc;
        Put(doc, text);
        doc.History().Seal();
        Put(doc, "!", 0, EditKind::Typing);
        doc.History().SetRecordLimit(64);
        ASSERT_EQ(doc.ReplaceAll(1, doc.Length(), "K", "#", SearchCase::Fold).count, 100);
        ASSERT_EQ(doc.Text(), "!" + expected);
        ASSERT_EQ(doc.Check(), "");
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(doc.Undo());
            ASSERT_EQ(doc.Text(), "!" + text) << "undo " << round;
            ASSERT_TRUE(doc.Redo());
            ASSERT_EQ(doc.Text(), "!" + expected) << "redo " << round;
        }
        ASSERT_TRUE(doc.Undo());
        ASSERT_TRUE(doc.Undo());
        EXPECT_EQ(doc.Text(), text);
        EXPECT_EQ(doc.Check(), "");
    }
}

// Runs of a byte far longer than a stretch of the piece tree's Replace
// All, so that the old text must be kept as one whole.
std::string Runs(std::initializer_list<std::pair<std::size_t, char>> runs)
{
    std::string out;
    for (const auto& [n, c] : runs)
        out.append(n, c);
    return out;
}

constexpr std::size_t kOneMiB = std::size_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    Table, MleHugeChangeAll,
    testing::Values(
        HugeChangeAllRow{"shrink___every_byte", std::string(200, 'a'), "aa", "b", 0, 1000},
        HugeChangeAllRow{"grow___inside_a_range", "xy" + Runs({{100, 'a'}, {3, 'x'}, {100, 'a'}}), "a", "bcd", 10,
                         190},
        HugeChangeAllRow{"to_nothing___line_ends", Runs({{50, '\n'}, {1, 'q'}, {50, '\n'}}), "\n", "", 0, 1000},
        HugeChangeAllRow{"same_size___far_apart_in_a_large_text",
                         Runs({{20, 'a'}, {6 * kOneMiB, '-'}, {20, 'a'}, {5 * kOneMiB, '-'}, {20, 'a'}}), "a", "b", 0,
                         1 << 30}),
    qvtest::RowName{});

TEST_F(MleText, ChangeAllGrowsATextThatFillsItsFirstBlock)
{
    // 16 KiB, then 64 KiB more fills the store's first block (64 KiB) to
    // the byte; around that size a growing change-all must make room
    // before it writes.
    for (IPT extra = -2; extra <= 2; ++extra) {
        TextDoc doc;
        std::string text(16384, 'a');
        Put(doc, text);
        const std::string more(static_cast<std::size_t>(65536 + extra), 'b');
        Put(doc, more);
        text += more;
        ASSERT_EQ(doc.ReplaceAll(0, doc.Length(), std::string(100, 'a'), std::string(101, 'x'), SearchCase::Exact)
                      .count,
                  163);
        std::string expected;
        for (int i = 0; i < 163; ++i)
            expected += std::string(101, 'x');
        expected += std::string(84, 'a') + more;
        ASSERT_TRUE(doc.Text() == expected) << "extra " << extra;
        ASSERT_EQ(doc.Check(), "");
    }
}

TEST_F(MleText, ChangeAllThatWouldPassTheLimitChangesNothing)
{
    TextDoc doc;
    Put(doc, "a a a");
    doc.SetLimit(7); // "bb bb bb" would be 8 bytes
    const mle::ReplaceResult result = doc.ReplaceAll(0, 5, "a", "bb", SearchCase::Exact);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(result.refused, 1);
    EXPECT_EQ(doc.Text(), "a a a");
}

TEST_F(MleText, InsertTakesWhatFitsBelowTheLimit)
{
    TextDoc doc;
    doc.SetLimit(10);
    EXPECT_EQ(doc.Insert(0, "0123456789ABCDEF", 16), 10);
    EXPECT_EQ(doc.Text(), "0123456789");
    EXPECT_EQ(doc.Insert(5, "x", 1), 0);
    EXPECT_EQ(doc.Length(), 10);
}

// A text typed back to front, each byte in a piece of its own: every match
// runs over several pieces, and reading moves from piece to piece.
TEST_F(MleText, MatchesAndReadsRunAcrossManySmallPieces)
{
    const std::string text = "xaaab AAB aab\r\naAbaab ab";
    TextDoc doc;
    for (auto it = text.rbegin(); it != text.rend(); ++it)
        Put(doc, std::string(1, *it), 0);
    ASSERT_EQ(doc.Text(), text);
    for (IPT pos = 0; pos < doc.Length(); ++pos)
        ASSERT_EQ(doc.ByteAt(pos), text[static_cast<std::size_t>(pos)]) << "pos " << pos;
    EXPECT_EQ(doc.Find(0, doc.Length(), "aab", SearchCase::Exact), 2);
    EXPECT_EQ(doc.Find(3, doc.Length(), "aab", SearchCase::Exact), 10);
    EXPECT_EQ(doc.Find(3, doc.Length(), "aab", SearchCase::Fold), 6);
    EXPECT_EQ(doc.Find(0, doc.Length(), "b\r\na", SearchCase::Exact), 12);
    EXPECT_EQ(doc.Find(0, 22, "aab ab", SearchCase::Fold), -1);
    EXPECT_EQ(doc.Find(0, doc.Length(), "aab ab", SearchCase::Fold), 18);
    EXPECT_EQ(doc.LineFromPosition(15), 1);
    EXPECT_EQ(doc.LineStart(1), 15);
    ASSERT_EQ(doc.ReplaceAll(0, doc.Length(), "aab", "<>", SearchCase::Fold).count, 5);
    EXPECT_EQ(doc.Text(), "xa<> <> <>\r\n<><> ab");
    // What was read before an edit is not what is read after it.
    EXPECT_EQ(doc.ByteAt(2), '<');
    doc.Delete(0, 4);
    EXPECT_EQ(doc.ByteAt(2), '>');
    EXPECT_EQ(doc.Check(), "");
    ASSERT_TRUE(doc.Undo());
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.Text(), text);
    EXPECT_EQ(doc.Check(), "");
}

// Edits inside one piece cut it again and again; the pieces cut off must
// keep the tree balanced like any other (a few thousand of them here: a
// chain would be that deep).
TEST(MlePieceTree, EditsInsideOnePieceKeepTheTreeShallow)
{
    TextDoc doc;
    Put(doc, std::string(mle::PieceTree::kMaxPiece, 'a'));
    for (IPT pos = 8; pos < mle::PieceTree::kMaxPiece; pos += 8) {
        Put(doc, "x", pos + pos / 8 - 1);
        doc.History().Seal();
    }
    const auto& tree = static_cast<const mle::PieceTree&>(doc.Store());
    EXPECT_GT(tree.Pieces(), 4000u);
    EXPECT_LT(tree.Depth(), 64u);
    EXPECT_EQ(doc.Check(), "");
}

// Emptying a large text gives back the blocks that held it, whatever
// happened to it before.
TEST(MlePieceTree, EmptyingTheTextKeepsNoBlockButTheNewestOnceUndoLetsGo)
{
    TextDoc doc;
    const std::string chunk(32768, 'q');
    for (int i = 0; i < 256; ++i)
        Put(doc, chunk);
    ASSERT_EQ(doc.ReplaceAll(0, doc.Length(), "qqqq", "r", SearchCase::Exact).count, 2 << 20);
    Put(doc, "typed", 12345);
    const auto& tree = static_cast<const mle::PieceTree&>(doc.Store());
    EXPECT_GE(tree.Blocks(), 2u);
    doc.Delete(0, doc.Length());
    EXPECT_EQ(doc.Check(), "");
    EXPECT_GE(tree.Blocks(), 2u); // undo holds the deleted pieces
    doc.History().Clear();
    EXPECT_EQ(doc.Check(), "");
    EXPECT_LE(tree.Blocks(), 1u);
    EXPECT_EQ(tree.Pieces(), 0u);
}

// Each chunk of text gets a block of its own; a slice from its middle stays
// in the history while the rest of it dies in small copied deletions. The
// mostly dead blocks are compacted, the pieces undo holds move along, and
// undoing every step gives back every text on the way.
TEST(MlePieceTree, MostlyDeadBlocksAreCompactedWhileUndoKeepsItsText)
{
    constexpr IPT kChunk = 128 << 10;
    constexpr IPT kKept = 8 << 10; // deleted as one slice
    constexpr IPT kSmall = TextDoc::kCopyLimit;
    TextDoc doc;
    const auto& tree = static_cast<const mle::PieceTree&>(doc.Store());
    struct Step {
        IPT pos;
        std::string removed;
        std::string added;
    };
    std::vector<Step> steps;
    std::string text;
    std::mt19937 rng(7);
    auto del = [&](IPT pos, IPT n) {
        steps.push_back({pos, text.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(n)), ""});
        text.erase(static_cast<std::size_t>(pos), static_cast<std::size_t>(n));
        doc.Delete(pos, n);
    };
    std::size_t mostUsed = 0;
    for (int chunk = 0; chunk < 90; ++chunk) {
        const std::string bytes = SparseBytes(rng, kChunk);
        const IPT at = static_cast<IPT>(rng() % (text.size() + 1));
        Put(doc, bytes, at);
        steps.push_back({at, "", bytes});
        text.insert(static_cast<std::size_t>(at), bytes);
        del(at + kChunk / 2, kKept);
        for (IPT left = kChunk - kKept - 1; left > 0; left -= std::min(left, kSmall))
            del(at, std::min(left, kSmall));
        mostUsed = std::max(mostUsed, tree.UsedBytes());
        ASSERT_EQ(doc.Check(), "") << "chunk " << chunk;
        ASSERT_TRUE(doc.Text() == text) << "chunk " << chunk;
    }
    // 90 chunks of 128 KiB were written, 8 KiB and a byte of each live on.
    EXPECT_LT(tree.UsedBytes(), 2 * tree.LiveBytes() + (9u << 20));
    EXPECT_LT(mostUsed, std::size_t{90} * kChunk * 9 / 10);
    for (std::size_t i = steps.size(); i-- > 0;) {
        ASSERT_TRUE(doc.Undo());
        text.replace(static_cast<std::size_t>(steps[i].pos), steps[i].added.size(), steps[i].removed);
        if (i % 97 == 0 || steps[i].removed.size() == static_cast<std::size_t>(kKept)) {
            ASSERT_EQ(doc.Check(), "") << "undo " << i;
            ASSERT_TRUE(doc.Text() == text) << "undo " << i;
        }
    }
    EXPECT_EQ(doc.Length(), 0);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(doc.Redo());
    text.clear();
    for (int i = 0; i < 40; ++i)
        text.replace(static_cast<std::size_t>(steps[i].pos), steps[i].removed.size(), steps[i].added);
    EXPECT_EQ(doc.Check(), "");
    EXPECT_TRUE(doc.Text() == text);
}

// A Replace All over a whole large text writes it anew stretch by stretch;
// the text between two stretches must not stay behind in the blocks of the
// old text, or every one of them is kept and the document held twice.
TEST(MlePieceTree, ReplaceAllOverTheWholeTextGivesBackTheOldBlocks)
{
    TextDoc doc;
    std::string line(3999, '-');
    line += '\n';
    line.replace(10, 4, "caf\xC3\xA9");
    std::string chunk;
    while (chunk.size() < (std::size_t{1} << 20))
        chunk += line;
    for (int i = 0; i < 64; ++i) // 64 MiB, read a MiB at a time as a load does
        Put(doc, chunk);
    const auto& tree = static_cast<const mle::PieceTree&>(doc.Store());
    const std::size_t loaded = tree.Blocks();
    ASSERT_GT(loaded, 8u);
    const IPT matches = doc.ReplaceAll(0, doc.Length(), "caf\xC3\xA9", "th\xC3\xA9", SearchCase::Exact).count;
    ASSERT_EQ(matches, 64 * static_cast<IPT>(chunk.size() / line.size()));
    EXPECT_EQ(doc.Check(), "");
    // The new text takes blocks of a quarter of its length (four or five,
    // one of them partly filled by the load); of the old ones only those
    // holding the text before the first match and after the last may stay.
    // Kept pinned, all of them stay: 16.
    EXPECT_LE(tree.Blocks(), 8u);
    EXPECT_EQ(doc.Text(0, 20), std::string(10, '-') + "th\xC3\xA9" + std::string(6, '-'));
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.Text(0, static_cast<IPT>(chunk.size())), chunk);
    EXPECT_EQ(doc.Check(), "");
}

// Replace All gives back the pages of the pieces it frees as it goes; a
// text whose pieces lie out of order in their blocks, some of them held by
// undo, must keep every byte that is still read.
TEST(MlePieceTree, ReplaceAllOverScatteredPiecesKeepsEveryLiveByte)
{
    std::mt19937 rng(7);
    TextDoc doc;
    std::string text;
    for (int i = 0; i < 48; ++i) { // 12 MiB in quarter-MiB chunks, each put at a random place
        std::string chunk(std::size_t{1} << 18, static_cast<char>('a' + i % 20));
        for (std::size_t at = 0; at + 3 <= chunk.size(); at += 3 + rng() % 300)
            chunk.replace(at, 3, "xyz");
        const auto pos = static_cast<std::size_t>(rng() % (text.size() + 1));
        Put(doc, chunk, static_cast<IPT>(pos));
        text.insert(pos, chunk);
    }
    const std::string full = text;
    doc.Delete(5 << 20, 1 << 20); // kept by undo as pieces
    text.erase(5 << 20, 1 << 20);
    const std::string expected = ReplacedExactly(text, "xyz", "0123", 0, text.size());
    ASSERT_GT(doc.ReplaceAll(0, doc.Length(), "xyz", "0123", SearchCase::Exact).count, 40000);
    ASSERT_TRUE(doc.Text() == expected);
    ASSERT_EQ(doc.Check(), "");
    ASSERT_TRUE(doc.Undo());
    ASSERT_TRUE(doc.Text() == text);
    ASSERT_TRUE(doc.Undo());
    EXPECT_TRUE(doc.Text() == full);
    EXPECT_EQ(doc.Check(), "");
}

// ---- Undo ---------------------------------------------------------------------------

TEST_F(MleUndo, TypingMergesPerWordAndBackspacePerRun)
{
    TextDoc doc;
    for (const char ch : std::string("hello world"))
        Put(doc, std::string(1, ch), -1, EditKind::Typing);
    EXPECT_EQ(doc.History().Describe(), "[+0:6][+6:5]");
    doc.Delete(10, 1, EditKind::Backspace);
    doc.Delete(9, 1, EditKind::Backspace);
    EXPECT_EQ(doc.History().Describe(), "[+0:6][+6:5][-9:ld]");
    doc.Undo();
    EXPECT_EQ(doc.Text(), "hello world");
    doc.Undo();
    EXPECT_EQ(doc.Text(), "hello ");
    EXPECT_EQ(doc.History().Describe(), "[+0:6](+6:5)(-9:ld)");
    doc.Redo();
    EXPECT_EQ(doc.Text(), "hello world");
    // A new edit after undo drops what could be redone.
    Put(doc, "!", -1, EditKind::Typing);
    EXPECT_EQ(doc.History().Describe(), "[+0:6][+6:5][+11:1]");
}

TEST_F(MleUndo, SealAndGroupsDecideTheSteps)
{
    TextDoc doc;
    Put(doc, "a", -1, EditKind::Typing);
    doc.History().Seal(); // the cursor moved
    Put(doc, "b", -1, EditKind::Typing);
    {
        mle::UndoGroup group(doc.History());
        doc.Delete(0, 1);
        Put(doc, "XY", 0);
    }
    EXPECT_EQ(doc.History().Describe(), "[+0:1][+1:1][-0:a +0:2]");
    EXPECT_EQ(doc.Text(), "XYb");
    const auto where = doc.Undo();
    EXPECT_EQ(doc.Text(), "ab");
    ASSERT_TRUE(where);
    EXPECT_EQ(where->pos, 0);
    EXPECT_EQ(where->length, 1);
}

// A group survives Undo, Redo and a reset of the history in one defined
// way: they end it, and what the group's command records afterwards forms
// steps of its own. Script: a letter appends it, ( and ) begin and end a
// group, < undoes, > redoes, ! resets the history.
struct GroupScriptRow {
    const char* name;
    const char* script;
    std::string text;
    std::string history;
};

class MleUndoGroups : public testing::TestWithParam<GroupScriptRow> {};

TEST_P(MleUndoGroups, UndoRedoAndResetEndTheOpenGroup)
{
    const GroupScriptRow& row = GetParam();
    TextDoc doc;
    for (const char* op = row.script; *op; ++op) {
        switch (*op) {
        case '(': doc.History().BeginGroup(); break;
        case ')': doc.History().EndGroup(); break;
        case '<': doc.Undo(); break;
        case '>': doc.Redo(); break;
        case '!': doc.History().Clear(); break;
        default: Put(doc, std::string(1, *op)); break;
        }
        ASSERT_EQ(doc.Check(), "") << "after " << *op;
    }
    EXPECT_EQ(doc.Text(), row.text);
    EXPECT_EQ(doc.History().Describe(), row.history);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MleUndoGroups,
    testing::Values(GroupScriptRow{"undo_inside_a_group_then_edit_then_undo", "a(b<c<)", "a", "[+0:1](+1:1)"},
                    GroupScriptRow{"reset_inside_a_group_then_edit_then_undo", "a(b!c<)", "ab", "(+2:1)"},
                    GroupScriptRow{"reset_ends_nested_groups", "((a!b)c)<", "ab", "[+1:1](+2:1)"},
                    GroupScriptRow{"stale_end_after_reset_keeps_a_later_group", "(a!(bc)d)<", "abc", "[+1:1 +2:1](+3:1)"},
                    GroupScriptRow{"undo_then_redo_inside_a_group", "(x<>y<)", "x", "[+0:1](+1:1)"},
                    GroupScriptRow{"group_after_an_ended_one_is_one_step", "(a<)(bc)<", "", "(+0:1 +1:1)"}),
    qvtest::RowName{});

// Larger than a record may copy, and than the history's own budget: the
// deletion keeps the store's pieces, and the steps before it stay.
TEST_F(MleUndo, DeletionLargerThanTheRecordLimitIsUndoneAndRedoneExactly)
{
    TextDoc doc;
    Put(doc, "abc");
    std::string big(mle::UndoHistory::kMaxTotalBytes + 1, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i / 4093 % 26); // runs that no piece boundary lines up with
    Put(doc, big, 2); // "ab" big "c"
    const std::string full = doc.Text();
    doc.Delete(1, doc.Length() - 2); // "ac"
    Put(doc, "x", 1, EditKind::Typing);   // "axc"
    ASSERT_EQ(doc.Text(), "axc");

    ASSERT_TRUE(doc.Undo());
    ASSERT_TRUE(doc.Undo());
    EXPECT_TRUE(doc.Text() == full);
    EXPECT_EQ(doc.Check(), "");
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(doc.Text(), "ac");
    ASSERT_TRUE(doc.Undo());
    EXPECT_TRUE(doc.Text() == full);
    ASSERT_TRUE(doc.Undo()); // the insert before it
    EXPECT_EQ(doc.Text(), "abc");
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.Text(), "");
    EXPECT_FALSE(doc.History().CanUndo());
    ASSERT_TRUE(doc.Redo());
    ASSERT_TRUE(doc.Redo());
    ASSERT_TRUE(doc.Redo());
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(doc.Text(), "axc");
    EXPECT_EQ(doc.Check(), "");
}

TEST_F(MleUndo, RandomEditsAgreeWithAPlainString)
{
    std::mt19937 rng(20261216);
    TextDoc doc;
    // Each step is one undo step; states[i] is the text after i steps.
    std::vector<std::string> states{""};
    std::size_t current = 0;
    for (int round = 0; round < 3000; ++round) {
        const unsigned op = rng() % 12;
        std::string text = states[current];
        if (op < 4) {
            const IPT pos = static_cast<IPT>(rng() % (text.size() + 1));
            const std::string bytes = RandomBytes(rng, 1 + rng() % 40);
            Put(doc, bytes, pos);
            text.insert(static_cast<std::size_t>(pos), bytes);
        } else if (op < 6 && !text.empty()) {
            const IPT pos = static_cast<IPT>(rng() % text.size());
            const IPT n = static_cast<IPT>(1 + rng() % 30);
            doc.Delete(pos, n);
            text.erase(static_cast<std::size_t>(pos), static_cast<std::size_t>(n));
        } else if (op == 6) {
            const std::string find = rng() % 2 ? "\r\n" : "a";
            const std::string repl = rng() % 2 ? "" : "\nZZ";
            if (doc.ReplaceAll(0, doc.Length(), find, repl, SearchCase::Fold).count == 0)
                continue;
            std::string out;
            for (std::size_t i = 0; i < text.size();) {
                bool match = text.size() - i >= find.size();
                for (std::size_t j = 0; match && j < find.size(); ++j)
                    match = std::tolower(static_cast<unsigned char>(text[i + j])) == find[j];
                out += match ? repl : text.substr(i, 1);
                i += match ? find.size() : 1;
            }
            text = out;
        } else if (op == 10) {
            // Now and then a large paste, then a deletion of all but its
            // ends: a slice in the history, dead blocks once it lets go.
            if (rng() % 4 != 0)
                continue;
            const auto pos = static_cast<std::size_t>(rng() % (text.size() + 1));
            const std::string bytes = SparseBytes(rng, (5u << 10) + rng() % (8u << 10));
            Put(doc, bytes, static_cast<IPT>(pos));
            text.insert(pos, bytes);
            states.resize(current + 1);
            states.push_back(text);
            ++current;
            doc.Delete(static_cast<IPT>(pos + 1), static_cast<IPT>(bytes.size() - 2));
            text.erase(pos + 1, bytes.size() - 2);
        } else if (op == 11) {
            if (rng() % 4 != 0)
                continue;
            doc.History().Clear();
            states = {states[current]};
            current = 0;
            ASSERT_EQ(doc.Check(), "") << "round " << round;
            continue;
        } else if (op < 9) {
            if (current > 0) {
                ASSERT_TRUE(doc.Undo());
                --current;
            }
            ASSERT_EQ(doc.Check(), "") << "round " << round;
            ASSERT_TRUE(doc.Text() == states[current]) << "undo, round " << round;
            continue;
        } else {
            if (current + 1 < states.size()) {
                ASSERT_TRUE(doc.Redo());
                ++current;
            }
            ASSERT_EQ(doc.Check(), "") << "round " << round;
            ASSERT_TRUE(doc.Text() == states[current]) << "redo, round " << round;
            continue;
        }
        if (text == states[current])
            continue; // nothing changed, nothing recorded
        states.resize(current + 1);
        states.push_back(text);
        ++current;
        ASSERT_EQ(doc.Check(), "") << "round " << round;
        ASSERT_TRUE(doc.Text() == text) << "round " << round;
    }
}


// ---- The page store ----------------------------------------------------------------

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

bool KernelPopulatesPages()
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool ok = p != MAP_FAILED && madvise(p, page, MADV_POPULATE_WRITE) == 0;
    if (p != MAP_FAILED)
        munmap(p, page);
    return ok;
}

std::size_t ResidentBytes(const mle::PageStore& store)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((store.Capacity() + page - 1) / page);
    mincore(store.Data(), store.Capacity(), in.data());
    return page * static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
}

} // namespace

// Filled the way a file is loaded (grow, announce, write) while the
// prefaulter runs ahead: the contents stay whole across every move of the
// block, given-back pages read as zero, and so does what was never written.
TEST(MleStore, FillingWhileThePrefaulterRunsKeepsEveryByte)
{
    mle::PageStore store;
    auto fill = [](std::size_t at) { return static_cast<char>(at / 4096 * 37 + 1); };
    std::size_t written = 0;
    for (std::size_t step = 0; written < 80 * kMiB; ++step) {
        const std::size_t n = kMiB / 2 + step % 7 * 4096;
        if (written + n > store.Capacity())
            store.Grow(written + n + written / 16);
        store.WillWrite(written + n);
        for (std::size_t at = written; at < written + n; at += 4096)
            std::memset(store.Data() + at, fill(at), std::min<std::size_t>(4096, written + n - at));
        written += n;
    }
    store.Release(10 * kMiB, 20 * kMiB);
    store.Grow(store.Capacity() + 1); // moves or grows while nothing runs
    for (std::size_t at = 0; at < store.Capacity(); at += 4096) {
        const bool released = at >= 10 * kMiB && at < 20 * kMiB;
        const char want = at < written && !released ? fill(at) : 0;
        ASSERT_EQ(store.Data()[at], want) << "at " << at;
        ASSERT_EQ(store.Data()[std::min(at + 4095, store.Capacity() - 1)], at + 4095 < written && !released ? want : 0)
            << "at " << at + 4095;
    }
}

// The prefaulter makes pages resident ahead of the announced writes, but
// only a bounded stretch ahead however large the block is.
TEST(MleStore, PrefaultsAheadOfTheWriterButNoFurther)
{
    if (!KernelPopulatesPages())
        GTEST_SKIP() << "the kernel cannot populate pages";
    mle::PageStore store;
    store.Grow(512 * kMiB);
    store.WillWrite(8 * kMiB);
    // It starts a little past the writer, whose own pages it leaves alone.
    const std::size_t ahead = mle::PageStore::kPrefaultAhead - 4 * kMiB;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ResidentBytes(store) < ahead && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::size_t resident = ResidentBytes(store);
    EXPECT_GE(resident, ahead);
    EXPECT_LE(resident, mle::PageStore::kPrefaultAhead + 4 * kMiB);
}

// The one-pass scan for several terms, with each way of reading the buffer
// this processor has: a table of cases moved across the 16- and 32-byte
// blocks, and a seeded random run against std::string::find per term.
#include "filesearch/termscan.h"

#include "filesearch/termmatch.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

using qvtest::PrintTo;

using Hits = std::vector<std::pair<std::size_t, std::uint32_t>>; // place, bits of the terms there

// The portable method runs everywhere; the wide one joins only where the processor supports it, so
// the tests need no special machine.
std::vector<TermScanner::Method> Methods()
{
    std::vector<TermScanner::Method> methods{TermScanner::Method::Portable};
    if (TermScanner::Supported(TermScanner::Method::Wide))
        methods.push_back(TermScanner::Method::Wide);
    return methods;
}

// Used in failure messages, to tell which method gave the wrong hits.
const char* NameOf(TermScanner::Method method)
{
    return method == TermScanner::Method::Wide ? "wide" : "portable";
}

// Every place the scanner reports, going on one byte after each.
Hits ScanAll(const TermScanner& scanner, const std::string& text)
{
    Hits hits;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t from = 0;;) {
        // Find fills this in together with a hit, so it is read only after the check for
        // kNotFound.
        std::uint32_t which;
        const std::size_t at = scanner.Find(data, text.size(), from, &which);
        if (at == TermScanner::kNotFound)
            break;
        hits.emplace_back(at, which);
        // Going on by one byte, not by the length of the term, keeps overlapping hits: AA in
        // "aaaa" is reported at 0, 1 and 2.
        from = at + 1;
    }
    return hits;
}

// The plainest form: upper-case both, find each term everywhere.
Hits ReferenceHits(std::string text, const std::vector<std::string>& terms, std::uint32_t active)
{
    // Only the text is folded here; the terms must come in upper case already, as the scanner
    // expects them too.
    UpperCaseAZ(text);
    std::map<std::size_t, std::uint32_t> places;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        // Bit k of active stands for terms[k]; a term whose bit is clear is skipped, like one
        // dropped from the scanner.
        if (!(active >> k & 1))
            continue;
        // Several terms can start at one place, so their bits are joined: ABC as term 0 and AB as
        // term 1, both at place 0, give 1 | 2 = 3.
        for (std::size_t at = text.find(terms[k]); at != std::string::npos; at = text.find(terms[k], at + 1))
            places[at] |= std::uint32_t{1} << k;
    }
    // The map is ordered by place, which is the order in which ScanAll collects its hits, so the
    // two can be compared directly.
    return Hits(places.begin(), places.end());
}

// In hits, each pair is a place in the text and the bits of the terms that start there: {6, 1}
// means term 0 at byte 6.
struct ScanCase {
    const char* name;
    std::string text;
    std::vector<std::string> terms; // upper-cased, as the search hands them on
    Hits hits;
};

class ScanTable : public testing::TestWithParam<ScanCase> {};

// Each row again behind 0 to 40 bytes of padding, so that every hit falls
// at every place of a block and across block edges.
TEST_P(ScanTable, SameHitsAtEveryPlaceOfABlock)
{
    const ScanCase& c = GetParam();
    for (TermScanner::Method method : Methods()) {
        const TermScanner scanner(c.terms, method);
        for (std::size_t pad = 0; pad <= 40; ++pad) {
            Hits expected = c.hits;
            // Padding moves each hit by its own length and adds none, since no term in the table
            // holds a dot.
            for (auto& hit : expected)
                hit.first += pad;
            EXPECT_EQ(ScanAll(scanner, std::string(pad, '.') + c.text), expected) << NameOf(method) << ", padding " << pad;
        }
    }
}

// In the row with nine terms, NINTH is term 8, so its bit is 1 << 8 = 0x100. In LongText the
// second hit is at 300 + 7 + 100 = 407. The high bytes 0xC1 and 0xE1 differ by 32, like a letter's
// two cases, yet must not be folded into each other.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanTable,
    testing::Values(
        ScanCase{"LettersInEitherCase", "xxApPlExx", {"APPLE"}, {{2, 1}}},
        ScanCase{"EachTermItsBit", "pear, apple", {"APPLE", "PEAR"}, {{0, 2}, {6, 1}}},
        ScanCase{"TwoTermsAtOnePlace", "abcd", {"ABC", "AB", "BC"}, {{0, 3}, {1, 4}}},
        ScanCase{"OverlappingHitsOfOneTerm", "aaaa", {"AA"}, {{0, 1}, {1, 1}, {2, 1}}},
        ScanCase{"OneByteTerm", "a1a11", {"1"}, {{1, 1}, {3, 1}, {4, 1}}},
        ScanCase{"TwoByteTermBesideLongOne", "xyzzy zz", {"ZZ", "XYZZY"}, {{0, 2}, {2, 1}, {6, 1}}},
        ScanCase{"HighBytesOnlyThemselves", "\xE1\xC1\x81\xC1", {"\xC1"}, {{1, 1}, {3, 1}}},
        ScanCase{"HighByteTermIsNotFoldedToALetter", "\xC1\xE1", {"A"}, {}},
        ScanCase{"BytesBesideTheLettersStayThemselves", "@[`{@", {"`", "@"}, {{0, 2}, {2, 1}, {4, 2}}},
        ScanCase{"CrLfAndNulAreBytesLikeAnyOther", "a\r\nb\0c"s, {"\r\nB", "\0C"s}, {{1, 1}, {4, 2}}},
        ScanCase{"TermAtTheVeryEnd", std::string(40, 'x') + "END", {"END"}, {{40, 1}}},
        ScanCase{"TermCutByTheEndIsNotThere", std::string(40, 'x') + "EN", {"END"}, {}},
        ScanCase{"NearMissesOfTheFirstThreeBytes", "juniqer junjper jumiper juniper", {"JUNIPER"}, {{24, 1}}},
        ScanCase{"NearMissOfTheLastByte", "juniped juniper", {"JUNIPER"}, {{8, 1}}},
        ScanCase{"NineTermsShareEightBuckets", "ninth one",
                 {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINTH"}, {{0, 0x100}, {6, 1}}},
        ScanCase{"LongText", std::string(300, 'q') + "halibut" + std::string(100, 'q') + "sextant",
                 {"SEXTANT", "HALIBUT"}, {{300, 2}, {407, 1}}}),
    qvtest::RowName{});

TEST(TermScanner, DroppedTermsAreNoLongerFoundUntilReset)
{
    for (TermScanner::Method method : Methods()) {
        TermScanner scanner({"PEAR", "APPLE"}, method);
        const std::string text = std::string(50, '-') + "apple pear";
        // Drop takes term bits, not an index: 2 is APPLE, the second term. PEAR remains, at 50
        // dashes + 5 letters + 1 blank = 56.
        scanner.Drop(2);
        EXPECT_EQ(ScanAll(scanner, text), (Hits{{56, 1}})) << NameOf(method);
        // Drops add up, so now no term is left and the scan must report nothing.
        scanner.Drop(1);
        EXPECT_EQ(ScanAll(scanner, text), Hits{}) << NameOf(method);
        // Reset brings back both terms at once, without building a new scanner.
        scanner.Reset();
        EXPECT_EQ(ScanAll(scanner, text), (Hits{{50, 2}, {56, 1}})) << NameOf(method);
    }
}

TEST(TermScanner, MoreTermsThanItHoldsAreRefused)
{
    // One term above the limit must make the constructor throw, before any scan can start.
    EXPECT_THROW(TermScanner(std::vector<std::string>(TermScanner::kMaxTerms + 1, "A")), std::length_error);
}

TEST(TermScannerRandom, AgreesWithFindPerTerm)
{
    // With a fixed seed, the round number in a failure message is enough to find the same case
    // again.
    std::mt19937 rng(4711);
    // Letters of both cases, their neighbours '@' '[' '`' '{', line ends,
    // NUL and high bytes, some of which share a half with a letter.
    const std::string alphabet = "abcABC@[`{\r\n\0 \x80\xC1\xE1\xFF"s;
    auto randomBytes = [&](std::size_t n) {
        std::string s(n, ' ');
        for (char& c : s)
            c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::string> terms;
        for (std::size_t k = 0, n = 1 + rng() % 5; k < n; ++k) {
            std::string term = randomBytes(1 + rng() % 6);
            // The scanner looks for upper-case terms, so random lower-case letters have to be
            // folded before they are handed over.
            UpperCaseAZ(term);
            terms.push_back(term);
        }
        std::string text = randomBytes(rng() % 300);
        // Terms planted across block edges and at the very end.
        for (int plant = 0, n = static_cast<int>(rng() % 4); plant < n; ++plant) {
            std::string term = terms[rng() % terms.size()];
            // About half of the planted terms are put in lower case, so that hits depend on
            // folding the text; bytes other than A to Z stay as they are.
            if (rng() % 2)
                std::transform(term.begin(), term.end(), term.begin(),
                               [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
            const std::size_t edge = std::size_t{16} * (rng() % 20);
            // Either the end of the text or a place from 5 bytes before to 2 after a multiple of
            // 16: edge 32 gives 27 to 34. The inner minimum keeps the unsigned subtraction from
            // wrapping when the edge is 0.
            std::size_t at = rng() % 3 == 0 ? text.size() : edge + rng() % 5 - std::min<std::size_t>(edge, 2 + rng() % 4);
            // replace throws if the place lies past the end. At exactly the end it removes nothing
            // and appends the whole term.
            at = std::min(at, text.size());
            text.replace(at, std::min(term.size(), text.size() - at), term);
        }
        // One bit for each term: three terms give 7.
        const auto all = static_cast<std::uint32_t>((1u << terms.size()) - 1);
        // In about a quarter of the rounds only a random subset of the terms stays active, which
        // may be none.
        const auto active = rng() % 4 == 0 ? static_cast<std::uint32_t>(rng()) & all : all;
        const Hits expected = ReferenceHits(text, terms, active);
        for (TermScanner::Method method : Methods()) {
            TermScanner scanner(terms, method);
            // Drops just the terms that the reference skipped. With all terms active the mask is
            // 0, and the call must change nothing.
            scanner.Drop(all & ~active);
            ASSERT_EQ(ScanAll(scanner, text), expected) << "round " << round << ", " << NameOf(method);
        }
    }
}

} // namespace

// The matcher on texts given in memory: line ends in text mode, NUL bytes,
// case folding, And and Or, and every read size, so that a term cut between
// two reads is found all the same.
#include "filesearch/termmatch.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using qvtest::PrintTo;

// Runs the matcher over text, handing it at most readSize bytes per read.
bool MatchText(const std::string& text, const SearchTerms& terms, std::size_t readSize)
{
    FileMatcher matcher(terms, readSize);
    std::size_t at = 0;
    return matcher.Match([&](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, text.size() - at);
        std::copy_n(text.data() + at, n, buffer);
        at += n;
        return n;
    });
}

const std::vector<std::size_t> kReadSizes = {1, 2, 3, 5, 8, 16, 17, 64, FileMatcher::kDefaultReadSize};

struct MatchCase {
    const char* name;
    std::string text;
    std::vector<std::string> typed; // as typed into the four fields
    SearchMode mode;
    bool matches;
};

class MatchTable : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchTable, SameAnswerForEveryReadSize)
{
    const MatchCase& c = GetParam();
    const SearchTerms terms = MakeSearchTerms(c.typed, c.mode);
    for (std::size_t readSize : kReadSizes)
        EXPECT_EQ(MatchText(c.text, terms, readSize), c.matches) << "read size " << readSize;
}

const SearchMode And = SearchMode::And;
const SearchMode Or = SearchMode::Or;

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchTable,
    testing::Values(
        MatchCase{"OrOneTermOfTwo", "only beta\n", {"alpha", "beta"}, Or, true},
        MatchCase{"AndNeedsEveryTerm", "only beta\n", {"alpha", "beta"}, And, false},
        MatchCase{"AndTermsOnDifferentLines", "alpha\nsome\nbeta\n", {"alpha", "", "", "beta"}, And, true},
        MatchCase{"AndWithoutTermsMatchesAnything", "", {"", " ", "", ""}, And, true},
        MatchCase{"OrWithoutTermsMatchesNothing", "alpha", {"", " ", "", ""}, Or, false},
        MatchCase{"LettersAzMatchEitherCase", "ApPlE pie", {"apple"}, Or, true},
        MatchCase{"AccentedLettersAreNotFolded", "\x8EPFEL", {"\x84pfel"}, Or, false},
        MatchCase{"AccentedLettersMatchThemselves", "\x84PFEL", {"\x84pfel"}, Or, true},
        MatchCase{"PunctuationIsNotFolded", "a@b", {"a`b"}, Or, false},
        MatchCase{"InnerBlanksKept", "two  words", {"  two  words "}, Or, true},
        MatchCase{"InnerBlanksMustMatch", "two words", {"  two  words "}, Or, false},
        MatchCase{"TermAcrossLineEndNotFound", "alp\nha\n", {"alpha"}, Or, false},
        MatchCase{"LastLineWithoutLineEndIsWhole", "xyz", {"xyz"}, Or, true},
        MatchCase{"TermAtTheVeryStart", "needle and more", {"needle"}, Or, true},
        MatchCase{"LongLineFoundWhole", std::string(5000, 'a') + "needle" + std::string(3000, 'b'), {"needle"}, Or, true},
        MatchCase{"CrBeforeLfIsLineEnd", "abc\r\ndef", {"c\r"}, Or, false},
        MatchCase{"CrAtTheEndIsText", "abc\r", {"c\r"}, Or, true},
        MatchCase{"LoneCrIsText", "abc\rdef", {"c\rd"}, Or, true},
        MatchCase{"CrBeforeCrLfIsText", "abc\r\r\n", {"c\r"}, Or, true},
        MatchCase{"NulEndsTheLine", "abc\0def\n"s, {"def"}, Or, false},
        MatchCase{"NulLeavesTheLineStart", "abc\0def\n"s, {"abc"}, Or, true},
        MatchCase{"NulEndsOnlyItsLine", "abc\0def\ndef"s, {"def"}, Or, true},
        MatchCase{"NulThenAnotherHitInTheSameLine", "\0needle needle\nx"s, {"needle"}, Or, false},
        MatchCase{"TermWithLineFeedNeverFound", "a\nb", {"a\nb"}, Or, false},
        MatchCase{"TermWithLineFeedFailsAnd", "a\nb", {"a\nb", "a"}, And, false},
        MatchCase{"TermWithLineFeedLeavesOrTheOthers", "a\nb", {"a\nb", "b"}, Or, true},
        MatchCase{"RepeatedTermIsOneTerm", "apple", {"apple", "APPLE"}, And, true}),
    qvtest::RowName{});

// The rule in its plainest form: split into text-mode lines, cut each at
// its first NUL, upper-case a-z, look for the term.
bool LineHolds(std::string line, const std::string& term)
{
    line = line.substr(0, line.find('\0'));
    UpperCaseAZ(line);
    return line.find(term) != std::string::npos;
}

bool ReferenceMatch(const std::string& text, const SearchTerms& terms)
{
    std::vector<bool> found(terms.terms.size());
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t end = lf == std::string::npos ? text.size() : lf;
        std::string line = text.substr(start, end - start);
        if (lf != std::string::npos && !line.empty() && line.back() == '\r')
            line.pop_back();
        for (std::size_t k = 0; k < found.size(); ++k)
            found[k] = found[k] || LineHolds(line, terms.terms[k]);
        if (lf == std::string::npos)
            break;
        start = lf + 1;
    }
    const auto count = std::count(found.begin(), found.end(), true);
    if (terms.mode == SearchMode::And)
        return count == static_cast<long>(found.size());
    return count > 0;
}

TEST(FileMatcherRandom, AgreesWithLineByLineReading)
{
    std::mt19937 rng(1234);
    const std::string alphabet = "abAB\r\n\0 "s;
    auto randomText = [&](std::size_t n) {
        std::string s(n, ' ');
        for (char& c : s)
            c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string text = randomText(rng() % 60);
        std::vector<std::string> typed;
        for (std::size_t k = 0, n = 1 + rng() % 3; k < n; ++k) {
            std::string term = randomText(1 + rng() % 4);
            term.erase(std::remove(term.begin(), term.end(), '\0'), term.end());
            std::replace(term.begin(), term.end(), '\n', 'b');
            typed.push_back(term);
        }
        const SearchTerms terms = MakeSearchTerms(typed, rng() % 2 ? SearchMode::And : SearchMode::Or);
        if (terms.terms.empty())
            continue;
        const bool expected = ReferenceMatch(text, terms);
        for (std::size_t readSize : {1, 3, 7, 64})
            ASSERT_EQ(MatchText(text, terms, readSize), expected) << "round " << round << ", read size " << readSize;
    }
}

// Longer texts with high bytes and terms planted where a read ends and
// where the scan's blocks meet, so that a term cut between two reads, a CR
// at the end of a read and a NUL carried into the next one all occur.
TEST(FileMatcherRandom, AgreesWithLineByLineReadingAcrossReadEdges)
{
    std::mt19937 rng(9876);
    // Terms of their own bytes, in a filler that seldom holds them by chance,
    // so that the planted ones decide.
    const std::string termBytes = "abcABC\r\n @`\xC1"s;
    const std::string filler = "xyz. \n\r\0\x80\xE1"s;
    auto randomText = [&](std::size_t n, const std::string& bytes) {
        std::string s(n, ' ');
        for (char& c : s)
            c = rng() % 16 ? bytes[rng() % bytes.size()] : termBytes[rng() % termBytes.size()];
        return s;
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> typed;
        for (std::size_t k = 0, n = 1 + rng() % 4; k < n; ++k) {
            std::string term = randomText(1 + rng() % 5, termBytes);
            std::replace(term.begin(), term.end(), '\n', 'b');
            typed.push_back(term);
        }
        const SearchTerms terms = MakeSearchTerms(typed, rng() % 2 ? SearchMode::And : SearchMode::Or);
        if (terms.terms.empty())
            continue;
        const std::size_t readSize = 1 + rng() % 80;
        std::string text = randomText(rng() % 700, filler);
        for (int plant = 0, n = static_cast<int>(rng() % 5); plant < n; ++plant) {
            // What follows decides a term ending in CR; a NUL hides the rest of its line.
            const std::string follows[] = {"", "\n", "\r\n", "\0"s};
            const std::string term = terms.terms[rng() % terms.terms.size()] + follows[rng() % 4];
            const std::size_t edge = rng() % 2 ? readSize * (rng() % 10) : std::size_t{32} * (rng() % 20);
            const std::size_t at = std::min(text.size(), edge - std::min(edge, rng() % (term.size() + 1)));
            text.replace(at, std::min(term.size(), text.size() - at), term);
        }
        const bool expected = ReferenceMatch(text, terms);
        for (std::size_t size : {readSize, FileMatcher::kDefaultReadSize})
            ASSERT_EQ(MatchText(text, terms, size), expected) << "round " << round << ", read size " << size;
    }
}

} // namespace

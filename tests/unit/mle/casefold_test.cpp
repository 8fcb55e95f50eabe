// Ignoring case against a slow model that folds with Qt's QChar: over
// random texts of letters whose partners differ in length (KELVIN SIGN and
// k, LONG S and s, ẞ and ß) and texts split into many pieces, every match
// of Find and the text after Replace All are the model's, and Undo gives
// back the exact bytes.
#include "mle/model/casefold.h"
#include "mle/model/textdoc.h"

#include <QChar>
#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using mle::SearchCase;
using mle::TextDoc;

TEST(CaseFolding, EveryCodePointFoldsAsQtFoldsIt)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(mle::FoldCase(c), QChar::toCaseFolded(c)) << "U+" << std::hex << static_cast<unsigned>(c);
}

std::string Utf8(std::u32string_view text)
{
    const QByteArray bytes = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

using Matches = std::vector<std::pair<IPT, IPT>>; // (pos, length) in bytes

// Leftmost matches without overlap, character by character, and the text
// with each replaced.
Matches ModelMatches(std::u32string_view text, std::u32string_view find, std::string_view replacement,
                     std::string* replaced)
{
    Matches matches;
    replaced->clear();
    IPT pos = 0;
    for (std::size_t i = 0; i < text.size();) {
        bool match = text.size() - i >= find.size();
        for (std::size_t j = 0; match && j < find.size(); ++j)
            match = QChar::toCaseFolded(text[i + j]) == QChar::toCaseFolded(find[j]);
        const std::size_t n = match ? find.size() : 1;
        const std::string bytes = Utf8(text.substr(i, n));
        if (match) {
            matches.emplace_back(pos, static_cast<IPT>(bytes.size()));
            *replaced += replacement;
        } else {
            *replaced += bytes;
        }
        pos += static_cast<IPT>(bytes.size());
        i += n;
    }
    return matches;
}

// The text in pieces of 1 to 7 bytes, inserted from the last so that no
// two join: sequences are cut between pieces wherever they fall.
void PutInPieces(TextDoc& doc, const std::string& text, std::mt19937& rng)
{
    std::vector<std::size_t> cuts{0};
    while (cuts.back() < text.size())
        cuts.push_back(std::min(text.size(), cuts.back() + 1 + rng() % 7));
    for (std::size_t i = cuts.size() - 1; i > 0; --i)
        doc.Insert(0, text.data() + cuts[i - 1], static_cast<IPT>(cuts[i] - cuts[i - 1]));
    if (!text.empty()) { // and the boundary an insert and its deletion leave
        const IPT at = static_cast<IPT>(rng() % text.size());
        doc.Insert(at, "!", 1);
        doc.Delete(at, 1);
    }
    doc.History().Clear();
}

TEST(RandomFolding, FindAndReplaceAllAgreeWithTheModelAndUndoRestoresTheBytes)
{
    // ASCII, Latin-1, Greek sigmas, Cyrillic, LONG S, KELVIN SIGN, the sharp s
    // and its capital, the micro sign and mu.
    const std::u32string alphabet = U"aAkKsSe äÄéÉσΣςсСъЪ\u017F\u212A\u00DF\u1E9E\u00B5\u03BC\u039C";
    const char* const replacements[] = {"", "#", "\u1E9E\u1E9E", "xyz"};
    std::mt19937 rng(20261218);
    for (int trial = 0; trial < 400; ++trial) {
        std::u32string text, find;
        const std::size_t length = rng() % 80;
        for (std::size_t i = 0; i < length; ++i)
            text += alphabet[rng() % 12 < 4 ? rng() % 8 : rng() % alphabet.size()]; // letters that recur often
        for (std::size_t i = 0, n = 1 + rng() % 3; i < n; ++i)
            find += alphabet[rng() % 3 == 0 ? rng() % 8 : rng() % alphabet.size()];
        const std::string bytes = Utf8(text), findBytes = Utf8(find);
        const std::string replacement = replacements[rng() % 4];
        SCOPED_TRACE("text \"" + bytes + "\", find \"" + findBytes + "\", replacement \"" + replacement + "\"");
        std::string expected;
        const Matches want = ModelMatches(text, find, replacement, &expected);

        TextDoc doc;
        PutInPieces(doc, bytes, rng);
        Matches got;
        for (IPT pos = 0;;) {
            const mle::TextRange r = doc.FindMatch(pos, doc.Length(), findBytes, SearchCase::Fold);
            if (r.pos < 0)
                break;
            got.emplace_back(r.pos, r.length);
            pos = r.pos + r.length;
        }
        ASSERT_EQ(got, want);

        EXPECT_EQ(doc.ReplaceAll(0, doc.Length(), findBytes, replacement, SearchCase::Fold).count,
                  static_cast<IPT>(want.size()));
        ASSERT_EQ(doc.Text(), expected);
        ASSERT_EQ(doc.Check(), "");
        if (want.empty())
            continue;
        doc.Undo();
        ASSERT_EQ(doc.Text(), bytes);
        doc.Redo();
        ASSERT_EQ(doc.Text(), expected);
    }
}

} // namespace

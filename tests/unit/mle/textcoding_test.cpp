// Deciding UTF-8: the validator over the model's pieces, with the gap (and
// so the cut between the pieces) at every position, and at every length
// around its sixteen-byte blocks.
#include "mle/editor/textcoding.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <string>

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
    // Shifted by 0 to 16 ASCII bytes, so every byte falls at every place of a block.
    for (std::size_t shift = 0; shift <= 16; ++shift) {
        const std::string text = std::string(shift, 'a') + r.bytes;
        for (std::size_t gap = 0; gap <= text.size(); ++gap) {
            mle::TextDoc doc;
            doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
            doc.Insert(static_cast<IPT>(gap), "x", 1); // moves the gap here
            doc.Delete(static_cast<IPT>(gap), 1);
            ASSERT_EQ(mle::IsValidUtf8(doc), r.valid) << "shift " << shift << ", gap at " << gap;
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
                    ValidRow{"FiveContinuations", "\xF0\x9F\x98\x80\x80", false}),
    qvtest::RowName{});

} // namespace

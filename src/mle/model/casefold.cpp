// Case classes from the table of folded pairs, and the UTF-8 folding.
#include "mle/model/casefold.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace mle {

namespace foldtable {
// (folded, code point) for every code point that folds to another,
// ordered by the folded one, then the code point.
extern const char32_t pairs[][2];
extern const std::size_t pairCount;
} // namespace foldtable

int CaseClass(char32_t c, char32_t (&members)[kMaxCaseClass])
{
    const char32_t folded = FoldCase(c);
    int n = 0;
    members[n++] = folded;
    const auto* begin = foldtable::pairs;
    const auto* end = foldtable::pairs + foldtable::pairCount;
    const auto* it = std::lower_bound(begin, end, folded, [](const char32_t(&p)[2], char32_t f) { return p[0] < f; });
    for (; it != end && (*it)[0] == folded && n < kMaxCaseClass; ++it)
        members[n++] = (*it)[1];
    std::sort(members, members + n);
    return n;
}

const CaseFold& CaseFold::Utf8()
{
    static const CaseFold utf8 = [] {
        ByteTable bytes;
        for (int b = 0; b < 256; ++b)
            bytes[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
        return CaseFold(true, bytes);
    }();
    return utf8;
}

} // namespace mle

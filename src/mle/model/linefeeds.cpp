// Line feeds counted and found with SSE2 where it is there.
#include "mle/model/linefeeds.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mle {

IPT CountLineFeeds(const char* p, IPT n)
{
    IPT count = 0;
    IPT i = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        // Up to 255 blocks add their matches (-1 each) into byte counters
        // before the counters are summed up.
        __m128i sums = zero;
        // A byte counter wraps after 255, so a 256th block could turn a full column back into 0.
        // With n = 5000, the first round takes 4080 bytes, the second 912, and the last 8 go to
        // the plain loop.
        const IPT end = i + std::min<IPT>((n - i) / 16, 255) * 16;
        for (; i < end; i += 16)
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf));
        // Sums each half of eight counters separately, at most 8 * 255 = 2040, so reading 16 bits
        // of the upper half loses nothing.
        const __m128i total = _mm_sad_epu8(sums, zero);
        count += _mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4);
    }
#endif
    for (; i < n; ++i)
        count += p[i] == '\n';
    return count;
}

IPT NthLineFeed(const char* p, IPT n, IPT k)
{
    IPT i = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf)));
        const int found = std::popcount(mask);
        // From here on k counts only the LFs still wanted after this block.
        if (found < k) {
            k -= found;
            continue;
        }
        // Drops the k - 1 lowest matches; found >= k keeps a bit set. Mask 10010 with k = 2
        // becomes 10000, giving i + 4.
        while (--k > 0)
            mask &= mask - 1;
        return i + std::countr_zero(mask);
    }
#endif
    // k drops only on an LF, carrying on from the blocks above.
    for (; i < n; ++i)
        if (p[i] == '\n' && --k == 0)
            return i;
    return n;
}

} // namespace mle

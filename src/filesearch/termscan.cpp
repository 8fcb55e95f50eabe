// The one-pass search for several terms: a quick filter picks the places
// where some term may start, and each such place is compared in full.
#include "filesearch/termscan.h"

#include <algorithm>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_TERMSCAN_X86 1
#endif

namespace {

inline unsigned char UpperAZ(unsigned char c)
{
    return static_cast<unsigned char>(static_cast<unsigned>(c - 'a') < 26u ? c - ('a' - 'A') : c);
}

inline bool IsUpperAZ(unsigned char c)
{
    return static_cast<unsigned>(c - 'A') < 26u;
}

// A byte of the text masked with this equals a term byte A-Z only when it
// is that letter in either case; other term bytes need the byte itself.
inline unsigned char MaskFor(unsigned char c)
{
    return IsUpperAZ(c) ? 0xDF : 0xFF;
}

#ifdef QV_TERMSCAN_X86
#define QV_AVX2 __attribute__((target("avx2")))

QV_AVX2 inline __m256i BroadcastTable(const unsigned char* table)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// The bucket bits of the 32 bytes from at for one fingerprint place: a
// byte's bits are lowTable[its low half] AND highTable[its high half].
QV_AVX2 inline __m256i BucketsAt(const unsigned char* at, __m256i lowTable, __m256i highTable)
{
    const __m256i halfMask = _mm256_set1_epi8(0x0F);
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i lowHalf = _mm256_and_si256(bytes, halfMask);
    const __m256i highHalf = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), halfMask);
    return _mm256_and_si256(_mm256_shuffle_epi8(lowTable, lowHalf), _mm256_shuffle_epi8(highTable, highHalf));
}

// The first place from `from` where a term may start by its first three
// bytes and termsAt(place, bucketBits) says one does, or kNotFound. Stops
// short of the last 34 bytes, which the loads would overrun; *next is where
// the caller goes on byte by byte.
template <typename TermsAt>
QV_AVX2 std::size_t WideScan(const unsigned char (*low)[16], const unsigned char (*high)[16], const unsigned char* data,
                             std::size_t size, std::size_t from, std::size_t* next, TermsAt&& termsAt)
{
    constexpr std::size_t kBlock = 32;
    constexpr std::size_t kReach = kBlock + 2; // the loads reach two bytes past the block
    std::size_t p = from;
    if (size >= kReach) {
        const __m256i low0 = BroadcastTable(low[0]), low1 = BroadcastTable(low[1]), low2 = BroadcastTable(low[2]);
        const __m256i high0 = BroadcastTable(high[0]), high1 = BroadcastTable(high[1]), high2 = BroadcastTable(high[2]);
        const __m256i zero = _mm256_setzero_si256();
        for (; p <= size - kReach; p += kBlock) {
            const __m256i hit = _mm256_and_si256(
                _mm256_and_si256(BucketsAt(data + p, low0, high0), BucketsAt(data + p + 1, low1, high1)),
                BucketsAt(data + p + 2, low2, high2));
            auto places = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, zero)));
            if (!places)
                continue;
            alignas(32) unsigned char bits[kBlock];
            _mm256_store_si256(reinterpret_cast<__m256i*>(bits), hit);
            for (; places; places &= places - 1) {
                const unsigned i = static_cast<unsigned>(__builtin_ctz(places));
                if (termsAt(p + i, bits[i])) {
                    *next = p + i;
                    return p + i;
                }
            }
        }
    }
    *next = p;
    return TermScanner::kNotFound;
}
#endif

} // namespace

TermScanner::TermScanner(std::vector<std::string> terms)
    : TermScanner(std::move(terms), Supported(Method::Wide) ? Method::Wide : Method::Portable)
{
}

TermScanner::TermScanner(std::vector<std::string> terms, Method method) : terms_(std::move(terms)), method_(method)
{
    if (terms_.size() > kMaxTerms)
        throw std::length_error("too many search terms");
    if (!Supported(method_))
        method_ = Method::Portable;
    all_ = terms_.size() == kMaxTerms ? ~std::uint32_t{0} : (std::uint32_t{1} << terms_.size()) - 1;
    active_ = all_;
    Build();
}

bool TermScanner::Supported(Method method)
{
    if (method == Method::Portable)
        return true;
#ifdef QV_TERMSCAN_X86
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void TermScanner::Drop(std::uint32_t which)
{
    if (active_ & which) {
        active_ &= ~which;
        Build();
    }
}

void TermScanner::Reset()
{
    if (active_ != all_) {
        active_ = all_;
        Build();
    }
}

void TermScanner::Build()
{
    tables_ = Tables{};
    longestActive_ = 0;
    for (std::size_t k = 0; k < terms_.size(); ++k) {
        if (!(active_ >> k & 1))
            continue;
        const std::string& term = terms_[k];
        longestActive_ = std::max(longestActive_, term.size());
        const auto bucket = static_cast<unsigned char>(1u << (k % 8));
        for (std::size_t j = 0; j < 3; ++j) {
            if (j >= term.size()) {
                // Past a short term's end any byte will do; the full compare decides.
                for (std::size_t n = 0; n < 16; ++n) {
                    tables_.low[j][n] |= bucket;
                    tables_.high[j][n] |= bucket;
                }
                continue;
            }
            const auto c = static_cast<unsigned char>(term[j]);
            tables_.low[j][c & 0x0F] |= bucket;
            tables_.high[j][c >> 4] |= bucket;
            if (IsUpperAZ(c))
                tables_.high[j][(c | 0x20) >> 4] |= bucket; // the lower case differs only in the high half
        }
    }
}

// Which of the candidate terms lie at pos, compared in full.
std::uint32_t TermScanner::TermsAt(const unsigned char* data, std::size_t size, std::size_t pos,
                                   std::uint32_t candidates) const
{
    std::uint32_t found = 0;
    for (candidates &= active_; candidates; candidates &= candidates - 1) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(candidates));
        const std::string& term = terms_[k];
        if (term.size() > size - pos)
            continue;
        const auto* at = data + pos;
        std::size_t i = 0;
        while (i < term.size() && UpperAZ(at[i]) == static_cast<unsigned char>(term[i]))
            ++i;
        if (i == term.size())
            found |= std::uint32_t{1} << k;
    }
    return found;
}

std::size_t TermScanner::Find(const unsigned char* data, std::size_t size, std::size_t from, std::uint32_t* which) const
{
    *which = 0;
    if (!active_ || from >= size)
        return kNotFound;
    return method_ == Method::Wide ? FindWide(data, size, from, which) : FindPortable(data, size, from, which);
}

std::size_t TermScanner::FindWide(const unsigned char* data, std::size_t size, std::size_t from,
                                  std::uint32_t* which) const
{
    std::size_t p = from;
#ifdef QV_TERMSCAN_X86
    // Term k sits in bucket k % 8: repeating the bucket byte four times sets
    // bit k for every term of each bucket that passed.
    const auto termsAt = [&](std::size_t pos, unsigned char buckets) {
        *which = TermsAt(data, size, pos, buckets * 0x01010101u);
        return *which != 0;
    };
    const std::size_t at = WideScan(tables_.low, tables_.high, data, size, from, &p, termsAt);
    if (at != kNotFound)
        return at;
#endif
    for (; p < size; ++p)
        if ((*which = TermsAt(data, size, p, active_)))
            return p;
    return kNotFound;
}

std::size_t TermScanner::FindPortable(const unsigned char* data, std::size_t size, std::size_t from,
                                      std::uint32_t* which) const
{
    std::size_t p = from;
#ifdef __SSE2__
    // The first and the last byte of each active term, tested at 16 places
    // at once; the block's last place reads the longest term's last byte.
    struct Ends {
        __m128i first, firstMask, last, lastMask;
        std::size_t lastAt;
    };
    Ends ends[kMaxTerms];
    std::size_t count = 0;
    for (std::size_t k = 0; k < terms_.size(); ++k) {
        if (!(active_ >> k & 1))
            continue;
        const auto first = static_cast<unsigned char>(terms_[k].front());
        const auto last = static_cast<unsigned char>(terms_[k].back());
        ends[count++] = Ends{_mm_set1_epi8(static_cast<char>(first)), _mm_set1_epi8(static_cast<char>(MaskFor(first))),
                             _mm_set1_epi8(static_cast<char>(last)), _mm_set1_epi8(static_cast<char>(MaskFor(last))),
                             terms_[k].size() - 1};
    }
    for (; p < size && size - p >= longestActive_ + 15; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        __m128i hit = _mm_setzero_si128();
        for (std::size_t e = 0; e < count; ++e) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + ends[e].lastAt));
            hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(a, ends[e].firstMask), ends[e].first),
                                                  _mm_cmpeq_epi8(_mm_and_si128(b, ends[e].lastMask), ends[e].last)));
        }
        for (auto places = static_cast<unsigned>(_mm_movemask_epi8(hit)); places; places &= places - 1) {
            const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(places));
            if ((*which = TermsAt(data, size, at, active_)))
                return at;
        }
    }
#endif
    for (; p < size; ++p)
        if ((*which = TermsAt(data, size, p, active_)))
            return p;
    return kNotFound;
}

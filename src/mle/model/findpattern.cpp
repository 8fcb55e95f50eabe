// Preparing a Find text, and the scanners that find a match's candidates.
#include "mle/model/findpattern.h"

#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mle {

namespace {

constexpr std::size_t kMaxPairs = 8;
constexpr BytePair kAnyPair{0xFF, 0xFF, 0xFF, 0xFF};
// A byte outside any valid UTF-8 sequence, as a unit of the Find text:
// equal only to the same byte, never to a code point.
constexpr char32_t kStrayByte = 0x80000000;

struct ByteMask {
    unsigned char value, mask;
};

// The bytes of `set` as few (value, mask) tests: two bytes that differ only
// in 0x20 make one.
std::vector<ByteMask> Collapsed(const std::vector<unsigned char>& set)
{
    std::vector<ByteMask> out;
    for (unsigned char b : set) {
        const auto other = static_cast<unsigned char>(b ^ 0x20);
        const bool both = std::find(set.begin(), set.end(), other) != set.end();
        if (!both)
            out.push_back({b, 0});
        else if (b & 0x20)
            out.push_back({b, 0x20});
    }
    return out;
}

// Every first byte with every second.
std::vector<BytePair> Product(const std::vector<ByteMask>& first, const std::vector<ByteMask>& second)
{
    std::vector<BytePair> out;
    for (ByteMask a : first)
        for (ByteMask b : second)
            out.push_back({a.value, a.mask, b.value, b.mask});
    return out;
}

const std::vector<ByteMask> kAnyByte{{0xFF, 0xFF}};

// The valid UTF-8 sequence at q: its length, or 0 when q[0] starts none,
// or -1 when the bytes before limit are a valid start of one but cut.
int Sequence(const unsigned char* q, const unsigned char* limit, char32_t* cp)
{
    const unsigned char b = q[0];
    int n;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF; // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        c = b & 0x0F;
        lo = b == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        hi = b == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        c = b & 0x07;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        if (q + i >= limit)
            return -1;
        const unsigned char t = q[i];
        if (t < lo || t > hi)
            return 0;
        lo = 0x80;
        hi = 0xBF;
        c = c << 6 | (t & 0x3F);
    }
    *cp = c;
    return n;
}

std::string Utf8Of(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The first byte in [p, end) that is a or b; nullptr if none: one pass for
// both cases of a letter, however rare one of them is.
const char* FindEitherByte(const char* p, const char* end, char a, char b)
{
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    auto hits = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
    };
    for (; end - p >= 32; p += 32) {
        const unsigned mask = hits(p) | hits(p + 16) << 16;
        if (mask != 0)
            return p + std::countr_zero(mask);
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b)
            return p;
    return nullptr;
}

bool Takes(char c, unsigned char value, unsigned char mask)
{
    return (static_cast<unsigned char>(c) | mask) == value;
}

// The first p in [p, end) where p[0] and p[1] are the pair; nullptr if none.
// p[1] must be readable for every p < end. On mark-up, where the first byte
// ("<", "&") comes every few bytes, looking at the pair skips most of them
// at full speed instead of one call per candidate.
const char* FindPair(const char* p, const char* end, BytePair b)
{
#ifdef __SSE2__
    const __m128i mask0 = _mm_set1_epi8(static_cast<char>(b.mask0));
    const __m128i mask1 = _mm_set1_epi8(static_cast<char>(b.mask1));
    const __m128i v0 = _mm_set1_epi8(static_cast<char>(b.value0));
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(b.value1));
    for (; end - p >= 16; p += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, mask0), v0),
                                          _mm_cmpeq_epi8(_mm_or_si128(second, mask1), v1));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p)
        if (Takes(p[0], b.value0, b.mask0) && Takes(p[1], b.value1, b.mask1))
            return p;
    return nullptr;
}

// The same for any of several pairs; p[1] is read only below limit (a
// candidate right before it is taken on its first byte).
const char* FindAnyPair(const char* p, const char* end, const char* limit, const std::vector<BytePair>& pairs)
{
#ifdef __SSE2__
    __m128i v0[kMaxPairs], m0[kMaxPairs], v1[kMaxPairs], m1[kMaxPairs];
    const std::size_t k = pairs.size();
    for (std::size_t i = 0; i < k; ++i) {
        v0[i] = _mm_set1_epi8(static_cast<char>(pairs[i].value0));
        m0[i] = _mm_set1_epi8(static_cast<char>(pairs[i].mask0));
        v1[i] = _mm_set1_epi8(static_cast<char>(pairs[i].value1));
        m1[i] = _mm_set1_epi8(static_cast<char>(pairs[i].mask1));
    }
    for (; end - p >= 16 && limit - p >= 17; p += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        __m128i hit = _mm_setzero_si128();
        for (std::size_t i = 0; i < k; ++i)
            hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, m0[i]), v0[i]),
                                                  _mm_cmpeq_epi8(_mm_or_si128(second, m1[i]), v1[i])));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p)
        for (const BytePair& b : pairs)
            if (Takes(p[0], b.value0, b.mask0) && (p + 1 >= limit || Takes(p[1], b.value1, b.mask1)))
                return p;
    return nullptr;
}

} // namespace

FindPattern::FindPattern(std::string_view find, SearchCase sc, const CaseFold& fold) : find_(find)
{
    const auto m = static_cast<IPT>(find.size());
    minLength_ = maxLength_ = reach_ = m;
    if (find.empty())
        return;
    if (sc == SearchCase::Exact) {
        kind_ = Kind::Exact;
        checkFrom_ = 1;
        pairs_ = {{static_cast<unsigned char>(find[0]), 0, 0xFF, 0xFF}};
    } else if (fold.IsUtf8()) {
        PrepareUtf8(fold);
    } else {
        PrepareBytes(fold);
    }
    ChooseScanner();
}

// Byte for byte: the classes of the first two bytes are the candidates' pairs.
void FindPattern::PrepareBytes(const CaseFold& fold)
{
    kind_ = Kind::Bytes;
    table_ = fold.Table().data();
    folded_.resize(find_.size());
    for (std::size_t i = 0; i < find_.size(); ++i)
        folded_[i] = static_cast<char>(table_[static_cast<unsigned char>(find_[i])]);
    auto classOf = [this](char c) {
        std::vector<unsigned char> set;
        for (int b = 0; b < 256; ++b)
            if (table_[b] == static_cast<unsigned char>(c))
                set.push_back(static_cast<unsigned char>(b));
        return Collapsed(set);
    };
    const std::vector<ByteMask> first = classOf(folded_[0]);
    const std::vector<ByteMask> second = find_.size() >= 2 ? classOf(folded_[1]) : kAnyByte;
    if (first.size() * second.size() <= kMaxPairs) {
        pairs_ = Product(first, second);
        checkFrom_ = find_.size() >= 2 ? 2 : 1;
    } else if (first.size() <= kMaxPairs) {
        pairs_ = Product(first, kAnyByte);
        checkFrom_ = 1;
    } else {
        pairs_ = {kAnyPair};
        checkFrom_ = 0;
    }
}

// Code point by code point. A Find text whose letters have only ASCII
// partners (most English words; not "k" or "s", which KELVIN SIGN and LONG S
// fold to) is matched as bytes, as fast as ever.
void FindPattern::PrepareUtf8(const CaseFold& fold)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(find_.data());
    const unsigned char* const end = bytes + find_.size();
    std::vector<std::vector<std::string>> classes; // the members of each unit's class, as UTF-8
    bool asciiOnly = true;
    minLength_ = maxLength_ = 0;
    for (const unsigned char* q = bytes; q < end;) {
        char32_t cp = 0;
        const int n = *q < 0x80 ? (cp = *q, 1) : Sequence(q, end, &cp);
        std::vector<std::string> members;
        if (n <= 0) {
            units_.push_back(kStrayByte | *q);
            members.emplace_back(1, static_cast<char>(*q));
            asciiOnly = false;
            ++q;
        } else {
            char32_t cls[kMaxCaseClass];
            const int count = CaseClass(cp, cls);
            for (int i = 0; i < count; ++i) {
                members.push_back(Utf8Of(cls[i]));
                asciiOnly = asciiOnly && cls[i] < 0x80;
            }
            units_.push_back(FoldCase(cp));
            q += n;
        }
        IPT shortest = 4, longest = 1;
        for (const std::string& s : members) {
            shortest = std::min(shortest, static_cast<IPT>(s.size()));
            longest = std::max(longest, static_cast<IPT>(s.size()));
        }
        minLength_ += shortest;
        maxLength_ += longest;
        classes.push_back(std::move(members));
    }
    if (asciiOnly) {
        units_.clear();
        minLength_ = maxLength_ = static_cast<IPT>(find_.size());
        PrepareBytes(fold);
        return;
    }
    kind_ = Kind::Utf8;
    table_ = fold.Table().data();
    // Deciding a candidate may read the rest of a sequence past the longest match.
    reach_ = maxLength_ + 3;

    // A multi-byte member gives its own first two bytes; a one-byte member
    // goes with the first bytes of the second unit's members ("<" with "s",
    // "S" and the first byte of LONG S).
    std::vector<unsigned char> singles;
    for (const std::string& s : classes[0])
        if (s.size() == 1)
            singles.push_back(static_cast<unsigned char>(s[0]));
    std::vector<ByteMask> second = kAnyByte;
    if (classes.size() >= 2) {
        std::vector<unsigned char> set;
        for (const std::string& s : classes[1])
            if (std::find(set.begin(), set.end(), static_cast<unsigned char>(s[0])) == set.end())
                set.push_back(static_cast<unsigned char>(s[0]));
        second = Collapsed(set);
    }
    std::vector<ByteMask> first = Collapsed(singles);
    if (first.size() * second.size() > kMaxPairs)
        second = kAnyByte;
    pairs_ = Product(first, second);
    for (const std::string& s : classes[0])
        if (s.size() >= 2)
            pairs_.push_back({static_cast<unsigned char>(s[0]), 0, static_cast<unsigned char>(s[1]), 0});
    if (pairs_.size() > kMaxPairs)
        pairs_ = {kAnyPair};
}

void FindPattern::ChooseScanner()
{
    const bool anySecond = std::all_of(pairs_.begin(), pairs_.end(), [](BytePair b) { return b.mask1 == 0xFF; });
    if (anySecond && pairs_.size() == 1 && pairs_[0].mask0 == 0)
        scanner_ = Scanner::OneByte;
    else if (anySecond && pairs_.size() == 1 && pairs_[0].mask0 == 0x20)
        scanner_ = Scanner::EitherByte;
    else if (pairs_.size() == 1 && minLength_ >= 2)
        scanner_ = Scanner::OnePair;
    else
        scanner_ = Scanner::AnyPair;
}

const char* FindPattern::NextCandidate(const char* p, const char* end, const char* limit) const
{
    const BytePair& b = pairs_[0];
    switch (scanner_) {
    case Scanner::OneByte:
        return static_cast<const char*>(std::memchr(p, b.value0, static_cast<std::size_t>(end - p)));
    case Scanner::EitherByte:
        return FindEitherByte(p, end, static_cast<char>(b.value0), static_cast<char>(b.value0 & ~0x20));
    case Scanner::OnePair:
        return FindPair(p, end, b);
    case Scanner::AnyPair:
        break;
    }
    return FindAnyPair(p, end, limit, pairs_);
}

IPT FindPattern::MatchAt(const char* p, const char* limit, bool final) const
{
    const auto m = find_.size();
    switch (kind_) {
    case Kind::Exact:
        return std::memcmp(p + checkFrom_, find_.data() + checkFrom_, m - checkFrom_) == 0 ? static_cast<IPT>(m) : 0;
    case Kind::Bytes:
        for (std::size_t i = checkFrom_; i < m; ++i)
            if (table_[static_cast<unsigned char>(p[i])] != static_cast<unsigned char>(folded_[i]))
                return 0;
        return static_cast<IPT>(m);
    case Kind::Utf8:
        break;
    }
    return Utf8MatchAt(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(limit),
                       final);
}

IPT FindPattern::Utf8MatchAt(const unsigned char* p, const unsigned char* limit, bool final) const
{
    const unsigned char* q = p;
    for (const char32_t want : units_) {
        if (q >= limit)
            return final ? 0 : -1;
        char32_t got = *q;
        int n = 1;
        if (got < 0x80) {
            got = table_[got];
        } else {
            n = Sequence(q, limit, &got);
            if (n < 0 && !final)
                return -1;
            if (n <= 0) {
                got = kStrayByte | *q;
                n = 1;
            } else {
                got = FoldCase(got);
            }
        }
        if (got != want)
            return 0;
        q += n;
    }
    return static_cast<IPT>(q - p);
}

} // namespace mle

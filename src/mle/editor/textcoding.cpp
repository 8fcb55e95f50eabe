// Decoding, validating and stepping over the characters of a document.
#include "mle/editor/textcoding.h"

#include "charsetdetect.h"
#include "codepages.h"

#include <algorithm>
#include <cstring>
#include <limits>
#ifdef __x86_64__
#include <immintrin.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mle {

namespace {

// The code point at p[0, n), n >= 1, or one invalid byte.
template <class ByteAt>
CodePoint Decode(ByteAt byteAt, IPT n)
{
    const auto b0 = static_cast<unsigned char>(byteAt(0));
    if (b0 < 0x80)
        return {b0, 1};
    int length = 0;
    char32_t value = 0;
    unsigned char lo = 0x80; // the second byte's range excludes overlong
    unsigned char hi = 0xBF; // forms, surrogates and values past U+10FFFF
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
        lo = b0 == 0xE0 ? 0xA0 : 0x80;
        hi = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
        lo = b0 == 0xF0 ? 0x90 : 0x80;
        hi = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {kInvalidByte, 1};
    }
    if (n < length)
        return {kInvalidByte, 1};
    for (int i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(byteAt(i));
        if (b < lo || b > hi)
            return {kInvalidByte, 1};
        lo = 0x80;
        hi = 0xBF;
        value = (value << 6) | (b & 0x3F);
    }
    return {value, length};
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

constexpr char32_t kZeroWidthJoiner = 0x200D;

// A streaming validator: the pieces of a text may cut a sequence anywhere.
class Utf8Validator {
public:
    bool Feed(const unsigned char* p, std::size_t n)
    {
        std::size_t i = 0;
        while (i < n && ok_) {
            if (need_ == 0) {
                // Eight ASCII bytes at a time: most text is mostly ASCII.
                while (i + 8 <= n) {
                    std::uint64_t word;
                    std::memcpy(&word, p + i, 8);
                    if (word & 0x8080808080808080ULL)
                        break;
                    i += 8;
                }
                if (i == n)
                    break;
                Lead(p[i++]);
            } else {
                const unsigned char b = p[i++];
                if (b < lo_ || b > hi_)
                    ok_ = false;
                --need_;
                lo_ = 0x80;
                hi_ = 0xBF;
            }
        }
        return ok_;
    }
    bool Done() const { return ok_ && need_ == 0; }
    // No error so far (a sequence cut at the end may still be one).
    bool Clean() const { return ok_; }

private:
    void Lead(unsigned char b)
    {
        if (b < 0x80)
            return;
        if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need_ = 2;
            lo_ = b == 0xE0 ? 0xA0 : 0x80;
            hi_ = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need_ = 3;
            lo_ = b == 0xF0 ? 0x90 : 0x80;
            hi_ = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            ok_ = false;
        }
    }

    int need_ = 0;
    unsigned char lo_ = 0x80;
    unsigned char hi_ = 0xBF;
    bool ok_ = true;
};


#ifdef __x86_64__
// The same check sixteen bytes at a time (SSSE3), by looking up each byte's
// high nibble and its predecessor's two nibbles in three small tables, so
// that a byte pair that starts an error leaves a bit set in all three (the
// method of Keiser and Lemire); a block without high bits costs one test.
class SimdUtf8Validator {
public:
    __attribute__((target("ssse3"))) void Feed(const unsigned char* p, std::size_t n)
    {
        if (held_ > 0) {
            const std::size_t take = std::min(n, 16 - held_);
            std::memcpy(block_ + held_, p, take);
            held_ += take;
            p += take;
            n -= take;
            if (held_ < 16)
                return;
            Block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block_)));
            held_ = 0;
        }
        // Sixty-four bytes at a time while they are ASCII, as most text is:
        // one test for four blocks, and the state is what one ASCII block leaves.
        for (; n >= 64; p += 64, n -= 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
            if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) {
                error_ = _mm_or_si128(error_, incomplete_);
                incomplete_ = _mm_setzero_si128();
                previous_ = d;
                continue;
            }
            Block(a);
            Block(b);
            Block(c);
            Block(d);
        }
        for (; n >= 16; p += 16, n -= 16)
            Block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        std::memcpy(block_, p, n);
        held_ = n;
    }
    __attribute__((target("ssse3"))) bool Done()
    {
        // The rest padded with NUL: a sequence cut at the end then fails.
        std::memset(block_ + held_, 0, 16 - held_);
        Block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block_)));
        held_ = 0;
        return _mm_movemask_epi8(_mm_cmpeq_epi8(error_, _mm_setzero_si128())) == 0xFFFF;
    }
    __attribute__((target("ssse3"))) bool Clean() const
    {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(error_, _mm_setzero_si128())) == 0xFFFF;
    }

private:
    static constexpr std::uint8_t kTooShort = 1 << 0;
    static constexpr std::uint8_t kTooLong = 1 << 1;
    static constexpr std::uint8_t kOverlong3 = 1 << 2;
    static constexpr std::uint8_t kTooLarge = 1 << 3;
    static constexpr std::uint8_t kSurrogate = 1 << 4;
    static constexpr std::uint8_t kOverlong2 = 1 << 5;
    static constexpr std::uint8_t kTooLarge1000 = 1 << 6;
    static constexpr std::uint8_t kOverlong4 = 1 << 6;
    static constexpr std::uint8_t kTwoConts = 1 << 7;
    static constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

    __attribute__((target("ssse3"))) static __m128i Table(const std::uint8_t (&t)[16])
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    }
    __attribute__((target("ssse3"))) static __m128i High(__m128i v)
    {
        return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
    }

    __attribute__((target("ssse3"))) void Block(__m128i input)
    {
        if (_mm_movemask_epi8(input) == 0) {
            error_ = _mm_or_si128(error_, incomplete_);
            incomplete_ = _mm_setzero_si128();
            previous_ = input;
            return;
        }
        static const std::uint8_t kByte1High[16] = {
            kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
            kTwoConts, kTwoConts, kTwoConts, kTwoConts,
            kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
            kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
        static const std::uint8_t kByte1Low[16] = {
            kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
            kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000};
        static const std::uint8_t kByte2High[16] = {
            kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
            kTooShort, kTooShort, kTooShort, kTooShort};
        const __m128i prev1 = _mm_alignr_epi8(input, previous_, 15);
        const __m128i special = _mm_and_si128(
            _mm_and_si128(_mm_shuffle_epi8(Table(kByte1High), High(prev1)),
                          _mm_shuffle_epi8(Table(kByte1Low), _mm_and_si128(prev1, _mm_set1_epi8(0x0F)))),
            _mm_shuffle_epi8(Table(kByte2High), High(input)));
        // Third and fourth bytes of a sequence must be continuations.
        const __m128i prev2 = _mm_alignr_epi8(input, previous_, 14);
        const __m128i prev3 = _mm_alignr_epi8(input, previous_, 13);
        const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
        const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
        const __m128i must23 = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
        error_ = _mm_or_si128(error_, _mm_xor_si128(must23, special));
        // A lead byte among the last three that its sequence does not fit.
        const __m128i last = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                           static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1),
                                           static_cast<char>(0xC0 - 1));
        incomplete_ = _mm_subs_epu8(input, last);
        previous_ = input;
    }

    __m128i error_ = _mm_setzero_si128();
    __m128i incomplete_ = _mm_setzero_si128();
    __m128i previous_ = _mm_setzero_si128();
    unsigned char block_[16] = {};
    std::size_t held_ = 0;
};
#endif

} // namespace

const Coding& Coding::Bytes()
{
    static const Coding bytes{Encoding::Cp850, nullptr};
    return bytes;
}

CodePoint DecodeAt(const TextDoc& doc, IPT pos)
{
    return Decode([&](int i) { return doc.ByteAt(pos + i); }, std::min<IPT>(4, doc.Length() - pos));
}

CodePoint DecodeAt(std::string_view bytes, std::size_t pos)
{
    return Decode([&](int i) { return bytes[pos + static_cast<std::size_t>(i)]; },
                  static_cast<IPT>(std::min<std::size_t>(4, bytes.size() - pos)));
}

IPT CodePointStartBefore(const TextDoc& doc, IPT pos)
{
    for (IPT k = 1; k <= 4 && k <= pos; ++k) {
        const auto b = static_cast<unsigned char>(doc.ByteAt(pos - k));
        if (IsContinuation(b))
            continue;
        if (k > 1) {
            const CodePoint cp = DecodeAt(doc, pos - k);
            if (cp.value != kInvalidByte && cp.length == k)
                return pos - k;
        }
        break;
    }
    return pos - 1;
}

bool IsValidUtf8(const TextDoc& doc)
{
#ifdef __x86_64__
    if (__builtin_cpu_supports("ssse3")) {
        SimdUtf8Validator v;
        doc.ForEachPiece(0, doc.Length(), [&](const char* p, IPT n) {
            v.Feed(reinterpret_cast<const unsigned char*>(p), static_cast<std::size_t>(n));
        });
        return v.Done();
    }
#endif
    Utf8Validator v;
    bool ok = true;
    doc.ForEachPiece(0, doc.Length(), [&](const char* p, IPT n) {
        ok = ok && v.Feed(reinterpret_cast<const unsigned char*>(p), static_cast<std::size_t>(n));
    });
    return ok && v.Done();
}

struct Utf8Stream::State {
#ifdef __x86_64__
    bool simd = __builtin_cpu_supports("ssse3");
    SimdUtf8Validator fast;
#endif
    Utf8Validator slow;
    bool ok = true;
};

Utf8Stream::Utf8Stream() : state_(std::make_unique<State>()) {}

Utf8Stream::~Utf8Stream() = default;

void Utf8Stream::Reset()
{
    state_ = std::make_unique<State>();
}

void Utf8Stream::Feed(const char* bytes, std::size_t n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
#ifdef __x86_64__
    if (state_->simd) {
        state_->fast.Feed(p, n);
        return;
    }
#endif
    state_->ok = state_->ok && state_->slow.Feed(p, n);
}

bool Utf8Stream::Valid() const
{
    // Judged on copies: a sequence cut at the end of what came so far may
    // still be completed by the next piece.
#ifdef __x86_64__
    if (state_->simd) {
        SimdUtf8Validator v = state_->fast;
        return v.Done();
    }
#endif
    Utf8Validator v = state_->slow;
    return state_->ok && v.Done();
}

namespace {

// Where a validator first finds an error: the pieces go through it in
// slices, and the slice after which it reports one holds the error's end.
// Returns the start of that slice, the length for a sequence cut at the
// end, or -1 for a valid text.
template <class Validator>
IPT SliceWithFirstError(const TextDoc& doc, Validator& v)
{
    constexpr IPT kSlice = 64 * 1024;
    IPT pos = 0;
    IPT found = -1;
    doc.ForEachPiece(0, doc.Length(), [&](const char* p, IPT n) {
        for (IPT o = 0; o < n && found < 0; o += kSlice) {
            const IPT k = std::min(kSlice, n - o);
            v.Feed(reinterpret_cast<const unsigned char*>(p + o), static_cast<std::size_t>(k));
            if (!v.Clean())
                found = pos;
            pos += k;
        }
    });
    if (found < 0 && !v.Done())
        found = doc.Length();
    return found;
}

} // namespace

IPT FirstInvalidUtf8(const TextDoc& doc)
{
    IPT slice;
#ifdef __x86_64__
    if (__builtin_cpu_supports("ssse3")) {
        SimdUtf8Validator v;
        slice = SliceWithFirstError(doc, v);
    } else
#endif
    {
        Utf8Validator v;
        slice = SliceWithFirstError(doc, v);
    }
    if (slice < 0)
        return -1;
    // The validator may hold up to two blocks of 16 bytes before it judges
    // them: decode from a byte that continues no sequence before those.
    IPT pos = std::max<IPT>(0, slice - 40);
    while (pos > 0 && IsContinuation(static_cast<unsigned char>(doc.ByteAt(pos))))
        --pos;
    for (; pos < doc.Length(); ) {
        const CodePoint cp = DecodeAt(doc, pos);
        if (cp.value == kInvalidByte)
            return pos;
        pos += cp.length;
    }
    return -1;
}

Utf8Census CountUtf8(const TextDoc& doc, IPT from, IPT to)
{
    Utf8Census census;
    const std::string bytes = doc.Text(from, std::max<IPT>(0, to - from));
    const auto n = static_cast<IPT>(bytes.size());
    for (IPT i = 0; i < n;) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const CodePoint cp = Decode([&](int k) { return bytes[i + k]; }, std::min<IPT>(4, n - i));
        if (cp.value == kInvalidByte)
            ++census.stray;
        else
            ++census.sequences;
        i += cp.length;
    }
    return census;
}

bool StartsWithUtf16Mark(const TextDoc& doc)
{
    if (doc.Length() < 2)
        return false;
    const auto b0 = static_cast<unsigned char>(doc.ByteAt(0));
    const auto b1 = static_cast<unsigned char>(doc.ByteAt(1));
    return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
}

Encoding DetectEncoding(const TextDoc& doc)
{
    if (StartsWithUtf16Mark(doc))
        return Encoding::Cp850;
    const IPT bad = FirstInvalidUtf8(doc);
    if (bad < 0)
        return Encoding::Utf8;
    // The detectors read the text's start and the stretch after its first
    // stray byte, never the whole of a large file: the census of sequences
    // 1 MiB, the page's detectors (which cost far more a byte) 128 KiB.
    constexpr IPT kCensus = 1024 * 1024;
    constexpr IPT kSample = 128 * 1024;
    constexpr IPT kAround = 64 * 1024;
    const IPT head = std::min(doc.Length(), kCensus);
    Utf8Census census = CountUtf8(doc, 0, head);
    std::string sample = doc.Text(0, std::min(doc.Length(), kSample));
    if (bad >= head) {
        const IPT tail = std::min(doc.Length(), bad + kAround);
        const Utf8Census more = CountUtf8(doc, bad, tail);
        census.sequences += more.sequences;
        census.stray += more.stray;
    }
    if (bad >= kSample) {
        sample += '\n';
        sample += doc.Text(bad, std::min(doc.Length(), bad + kAround) - bad);
    }
    // Mostly UTF-8: valid sequences there, and stray bytes rare among them
    // (at most one in a hundred, or a handful).
    if (census.sequences > 0 && (census.stray * 100 <= census.sequences ||
                                 (census.stray <= 4 && census.stray <= census.sequences)))
        return Encoding::Utf8;
    return static_cast<Encoding>(codepage::DetectSingleByte(sample));
}

bool IsValidUtf8(std::string_view bytes)
{
    Utf8Validator v;
    return v.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) && v.Done();
}

IPT CountCharacters(const TextDoc& doc, IPT from, IPT to, Encoding encoding)
{
    if (SingleByte(encoding) || to <= from)
        return to - from;
    // One pass over the pieces, as DecodeAt counts: a valid sequence is one
    // character, and each byte of a broken one is a character of its own.
    IPT count = 0;
    int need = 0; // continuation bytes still expected
    int got = 0;  // continuation bytes taken since the lead
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    doc.ForEachPiece(from, to - from, [&](const char* piece, IPT n) {
        const auto* p = reinterpret_cast<const unsigned char*>(piece);
        for (IPT i = 0; i < n;) {
            if (need == 0) {
                // Eight ASCII bytes at a time.
                std::uint64_t word;
                if (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ULL) == 0)) {
                    count += 8;
                    i += 8;
                    continue;
                }
            }
            const unsigned char b = p[i++];
            if (need > 0 && b >= lo && b <= hi) {
                --need;
                ++got;
                lo = 0x80;
                hi = 0xBF;
                continue;
            }
            if (need > 0) // a broken sequence: its bytes so far count one each
                count += got;
            ++count;
            need = 0;
            got = 0;
            lo = 0x80;
            hi = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                need = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                need = 2;
                lo = b == 0xE0 ? 0xA0 : 0x80;
                hi = b == 0xED ? 0x9F : 0xBF;
            } else if (b >= 0xF0 && b <= 0xF4) {
                need = 3;
                lo = b == 0xF0 ? 0x90 : 0x80;
                hi = b == 0xF4 ? 0x8F : 0xBF;
            }
        }
    });
    return need > 0 ? count + got : count;
}

namespace {
// Nothing below U+0300 extends, joins or spaces the character before it,
// so a user-perceived character never goes on across one (a CR LF pair and
// the rare prepended marks aside).
constexpr char32_t kFirstJoining = 0x300;

} // namespace

namespace {

// Whether a code point may belong to the same character as the one before
// or after it (a mark, a joiner, a variation selector, a regional
// indicator, an emoji modifier, Hangul, a prepended mark, an Indic vowel
// sign...). Conservative, and decided by the first byte of its UTF-8
// sequence alone: Latin up to U+02FF, Greek, most Cyrillic and Armenian,
// the CJK ideographs and the private use area never join.
constexpr bool MayJoin(char32_t c)
{
    return (c >= 0x300 && c < 0x380) || (c >= 0x480 && c < 0x4C0) || (c >= 0x580 && c < 0x4000) ||
           (c >= 0xA000 && c < 0xE000) || c >= 0xF000;
}

constexpr bool IsRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// The marks written before the character they belong to (Arabic number
// signs, Malayalam dot reph, Kaithi and other Brahmi number signs).
constexpr bool IsPrepended(char32_t c)
{
    return (c >= 0x600 && c <= 0x605) || c == 0x6DD || c == 0x70F || c == 0x890 || c == 0x891 || c == 0x8E2 ||
           c == 0xD4E || c == 0x110BD || c == 0x110CD || c == 0x111C2 || c == 0x111C3 || c == 0x1193F ||
           c == 0x11941 || c == 0x11A3A || (c >= 0x11A84 && c <= 0x11A89) || c == 0x11D46 || c == 0x11F02;
}

// Counts user-perceived characters code point by code point: a code point
// that may join starts a run with the one before it, and only a run asks
// where its characters end. The run ends, as a cursor step would, at a code
// point below U+0300 or after CharSteps::kClusterWindow code points.
class ClusterCounter {
public:
    explicit ClusterCounter(ClusterEnds clusters) : clusters_(clusters) {}

    // A code point that does not join: it ends a run, except that a
    // prepended mark or a joiner at the run's end may take one more.
    void Plain(char32_t c)
    {
        if (!run_.empty()) {
            if (c >= kFirstJoining && MayJoin(run_.back()) && run_.size() < kWindow) {
                run_ += c;
                return;
            }
            Flush();
        }
        ++count_;
        last_ = c;
        lastAt_ = nullptr;
        hasLast_ = true;
    }
    void Joining(char32_t c)
    {
        // A regional indicator joins only the one that makes its flag (the
        // boundary finder may pair them wrongly after a mark): a flag starts
        // a run of its own, as a cursor step does.
        const bool indicator = IsRegionalIndicator(c);
        if (run_.size() >= kWindow ||
            (indicator && !run_.empty() && !IsRegionalIndicator(run_.back()) && !IsPrepended(run_.back())))
            Flush();
        if (run_.empty() && hasLast_ && !indicator) {
            --count_; // the code point before starts this run
            run_ = lastAt_ ? DecodeAt(std::string_view(reinterpret_cast<const char*>(lastAt_), 4), 0).value : last_;
        }
        hasLast_ = false;
        run_ += c;
    }
    void Invalid()
    {
        Flush();
        ++count_;
        hasLast_ = false;
    }
    // n code points that do not join, none pending before them; last the
    // start of the last of them, whole in memory that lasts as long as the
    // count (decoded only if a code point that joins comes next).
    void PlainRun(IPT n, const unsigned char* last)
    {
        count_ += n;
        lastAt_ = last;
        hasLast_ = true;
    }
    bool Pending() const { return !run_.empty(); }
    IPT Finish()
    {
        Flush();
        return count_;
    }
    void Flush()
    {
        if (run_.size() > 1) {
            clusters_(run_, ends_);
            count_ += static_cast<IPT>(ends_.size());
        } else {
            count_ += static_cast<IPT>(run_.size());
        }
        run_.clear();
    }

private:
    static constexpr std::size_t kWindow = CharSteps::kClusterWindow;
    ClusterEnds clusters_;
    IPT count_ = 0;
    std::u32string run_;
    std::vector<std::size_t> ends_;
    char32_t last_ = 0;
    const unsigned char* lastAt_ = nullptr; // when set, last_ is the code point there
    bool hasLast_ = false;
};

// Plain text at p[0, 16), which starts a code point: the bytes of the whole
// code points taken (0 when the block holds an invalid sequence or the lead
// byte of a code point that may join), their number in count, and the
// start of the last one in lastStart.
#ifdef __SSE2__
int PlainBlock(const unsigned char* p, IPT& count, int& lastStart)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (high == 0) {
        count = 16;
        lastStart = 15;
        return 16;
    }
    const auto in = [&](unsigned char lo, unsigned char hi) {
        const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
        return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(hi - lo))), t);
    };
    // Lead bytes of code points that never join (MayJoin), by length.
    const auto two = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(in(0xC2, 0xCB), in(0xCE, 0xD1)), in(0xD3, 0xD5))));
    const auto three = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(in(0xE4, 0xE9), in(0xEE, 0xEE))));
    const auto continuation = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))));
    if ((high & ~continuation & ~two & ~three) != 0)
        return 0;
    // Valid when the continuation bytes are exactly those the leads call for.
    const unsigned expected = (two << 1) | (three << 1) | (three << 2);
    if ((expected & 0xFFFF) != continuation)
        return 0;
    int take = 16;
    if (expected >> 16) // the last code point goes on past the block
        take = (three >> 14) & 1 ? 14 : 15;
    const unsigned starts = ~continuation & ((1u << take) - 1);
    count = __builtin_popcount(starts);
    lastStart = 31 - __builtin_clz(starts);
    return take;
}
#else
int PlainBlock(const unsigned char* p, IPT& count, int& lastStart)
{
    std::uint64_t words[2];
    std::memcpy(words, p, 16);
    if ((words[0] | words[1]) & 0x8080808080808080ULL)
        return 0;
    count = 16;
    lastStart = 15;
    return 16;
}
#endif

} // namespace

IPT CountClusters(const TextDoc& doc, IPT from, IPT to, const Coding& coding)
{
    if (SingleByte(coding.encoding) || !coding.clusters || to <= from)
        return CountCharacters(doc, from, to, coding.encoding);
    // Blocks of sixteen bytes of plain text (ASCII, most Latin, Cyrillic,
    // CJK) count their code points at once; only where a block holds a
    // code point that may join, or an invalid byte, are they taken one by
    // one, up to the block's end.
    ClusterCounter counter(coding.clusters);
    IPT at = from;   // the start of the piece in hand
    IPT skip = from; // bytes before it belong to a code point already taken
    doc.ForEachPiece(from, to - from, [&](const char* piece, IPT n) {
        const auto* p = reinterpret_cast<const unsigned char*>(piece);
        IPT i = std::max<IPT>(0, skip - at);
        IPT oneByOne = i; // code points are taken one at a time before this
        while (i < n) {
            if (i >= oneByOne && i + 16 <= n && !counter.Pending()) {
                IPT count = 0;
                int lastStart = 0;
                const int taken = PlainBlock(p + i, count, lastStart);
                if (taken > 0) {
                    counter.PlainRun(count, p + i + lastStart);
                    i += taken;
                    continue;
                }
                oneByOne = i + 16;
            }
            if (p[i] < 0x80) {
                counter.Plain(p[i++]);
                continue;
            }
            const CodePoint cp = i + 4 <= n ? DecodeAt(std::string_view(piece, n), i) : DecodeAt(doc, at + i);
            if (cp.value == kInvalidByte)
                counter.Invalid();
            else if (MayJoin(cp.value))
                counter.Joining(cp.value);
            else
                counter.Plain(cp.value);
            i += cp.length;
        }
        skip = at + i; // past the piece when a code point goes on into the next
        at += n;
    });
    return counter.Finish();
}

namespace {

// Whether counting up to pos and on from it adds up to counting across it:
// no character spans pos, and nothing before it waits for what comes
// after. An ASCII byte, or a code point that does not join after one that
// does not either.
bool CountsApart(const TextDoc& doc, IPT pos)
{
    const auto b = static_cast<unsigned char>(doc.ByteAt(pos));
    if (b < 0x80)
        return true;
    if (IsContinuation(b) || pos == 0)
        return false;
    const CodePoint cp = DecodeAt(doc, pos);
    if (cp.value == kInvalidByte || MayJoin(cp.value))
        return false;
    const CodePoint before = DecodeAt(doc, CodePointStartBefore(doc, pos));
    return before.value == kInvalidByte || !MayJoin(before.value);
}

} // namespace

IPT CharCountMarks::Count(const TextDoc& doc, IPT from, IPT to, const Coding& coding, IPT budget)
{
    if (SingleByte(coding.encoding) || to - from <= kSpacing)
        return CountClusters(doc, from, to, coding);
    if (budget < 0)
        budget = std::numeric_limits<IPT>::max();
    if (from != from_ || coding.encoding != coding_.encoding || coding.clusters != coding_.clusters) {
        from_ = from;
        coding_ = coding;
        marks_.clear();
        later_.clear();
    }
    if (!later_.empty() && to >= later_.front().pos) {
        // The points past the edits, counted anew from the last point
        // before them; when that stretch alone is more than the budget (a
        // large paste), they are counted over again, a budget at a time.
        const Mark base = marks_.empty() ? Mark{from, 0} : marks_.back();
        if (later_.front().pos - base.pos > budget) {
            later_.clear();
        } else {
            const IPT offset = base.count + CountClusters(doc, base.pos, later_.front().pos, coding) - later_.front().count;
            for (Mark& m : later_)
                marks_.push_back({m.pos, m.count + offset});
            later_.clear();
        }
    }
    auto it = std::upper_bound(marks_.begin(), marks_.end(), to, [](IPT p, const Mark& m) { return p < m.pos; });
    Mark at = it == marks_.begin() ? Mark{from, 0} : *std::prev(it);
    const bool extend = it == marks_.end();
    const IPT start = at.pos;
    while (to - at.pos > kSpacing) {
        if (at.pos - start > budget)
            return -1; // the points noted so far stay for the next call
        IPT next = at.pos + kSpacing;
        while (next < at.pos + kSpacing + 256 && next < to && !CountsApart(doc, next))
            ++next;
        if (next >= to || !CountsApart(doc, next))
            break;
        at = {next, at.count + CountClusters(doc, at.pos, next, coding)};
        if (extend && (later_.empty() || next < later_.front().pos))
            marks_.push_back(at);
    }
    return at.count + CountClusters(doc, at.pos, to, coding);
}

void CharCountMarks::Forget(const DocChange& c)
{
    const IPT delta = c.added - c.removed;
    if (c.pos < from_) {
        if (c.pos + c.removed >= from_) {
            from_ = -1; // the line's start changed
            marks_.clear();
            later_.clear();
            return;
        }
        // Before the line: everything moves with it.
        from_ += delta;
        for (Mark& m : marks_)
            m.pos += delta;
        for (Mark& m : later_)
            m.pos += delta;
        return;
    }
    // Points past the change count on as before, from a start whose count
    // changed by as much as the change's characters did: the next count
    // that reaches them finds by how much.
    const bool pending = !later_.empty();
    std::vector<Mark> moved;
    while (!marks_.empty() && marks_.back().pos >= c.pos) {
        if (!pending && marks_.back().pos >= c.pos + c.removed)
            moved.insert(moved.begin(), {marks_.back().pos + delta, marks_.back().count});
        marks_.pop_back();
    }
    if (!pending) {
        later_ = std::move(moved);
    } else if (c.pos < later_.front().pos) {
        std::erase_if(later_, [&](const Mark& m) { return m.pos < c.pos + c.removed; });
        for (Mark& m : later_)
            m.pos += delta;
    } else {
        // Past a second change they would count from another start: they go.
        std::erase_if(later_, [&](const Mark& m) { return m.pos >= c.pos; });
    }
}

std::size_t FitCharacters(std::string_view bytes, std::size_t limit, const Coding& coding)
{
    if (bytes.size() <= limit)
        return bytes.size();
    // Enough after the limit for the last character's window.
    const std::string_view head = bytes.substr(0, limit + 4 * CharSteps::kClusterWindow);
    TextDoc doc;
    doc.Insert(0, head.data(), static_cast<IPT>(head.size()));
    const CharSteps steps(doc, coding);
    IPT fits = 0;
    for (IPT next = steps.After(0); next > fits && next <= static_cast<IPT>(limit); next = steps.After(next))
        fits = next;
    return static_cast<std::size_t>(fits);
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u16string Utf8ToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const CodePoint cp = Decode([&](int k) { return bytes[i + k]; }, static_cast<IPT>(std::min<std::size_t>(4, bytes.size() - i)));
        i += cp.length;
        if (cp.value == kInvalidByte) {
            out += u'\uFFFD';
        } else if (cp.value >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp.value - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp.value - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp.value);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += '?';
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

// ---- Typing and the clipboard -------------------------------------------------

namespace {

bool IsControlByte(char b)
{
    const auto u = static_cast<unsigned char>(b);
    return u < 0x20 || u == 0x7F;
}

} // namespace

std::string TypedBytes(std::u32string_view text, Encoding encoding, bool* lacking)
{
    std::string bytes;
    bool lack = false;
    const codepage::Table* table = SingleByte(encoding) ? &codepage::TableOf(NumberOf(encoding)) : nullptr;
    for (const char32_t c : text) {
        if (c < 0x20 || c == 0x7F)
            continue;
        if (table)
            bytes += table->FromUnicode(c, lack);
        else
            AppendUtf8(bytes, c);
    }
    if (lacking && lack)
        *lacking = true;
    return bytes;
}

std::string PastedBytes(std::u16string_view text, Encoding encoding, bool* lacking)
{
    std::string bytes;
    if (!SingleByte(encoding)) {
        bytes = Utf16ToUtf8(text);
    } else {
        const codepage::Table& table = codepage::TableOf(NumberOf(encoding));
        bool lack = false;
        bytes.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
            bytes += c < 0x20 || c == 0x7F ? static_cast<char>(c) : table.FromUnicode(c, lack);
        }
        if (lacking && lack)
            *lacking = true;
    }
    for (char& b : bytes)
        if (IsControlByte(b) && b != '\t' && b != '\n' && b != '\r')
            b = '?';
    return bytes;
}

std::u16string CopiedText(std::string_view bytes, Encoding encoding)
{
    if (!SingleByte(encoding))
        return Utf8ToUtf16(bytes);
    const codepage::Table& table = codepage::TableOf(NumberOf(encoding));
    std::u16string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const char16_t c = table.ToUnicode(b);
        out.push_back(b == '\t' || b == '\n' || b == '\r' ? char16_t(b) : c == codepage::kUndefined ? u'\uFFFD' : c);
    }
    return out;
}

// ---- Character steps ---------------------------------------------------------------

namespace {

// A code point of a character (not a line end, a control byte or an invalid byte).
bool InCharacter(const TextDoc& doc, IPT pos, CodePoint& cp)
{
    if (static_cast<unsigned char>(doc.ByteAt(pos)) < 0x20)
        return false;
    cp = DecodeAt(doc, pos);
    return cp.value != kInvalidByte;
}

} // namespace

IPT CharSteps::CharAt(IPT pos, char32_t& first) const
{
    const auto b = static_cast<unsigned char>(doc_.ByteAt(pos));
    first = b;
    if (SingleByte(coding_.encoding) || b < 0x20)
        return doc_.PositionAfter(pos);
    CodePoint cp{b, 1};
    if (b >= 0x80) {
        cp = DecodeAt(doc_, pos);
        first = cp.value;
        if (cp.value == kInvalidByte)
            return pos + 1;
    }
    IPT end = pos + cp.length;
    CodePoint next;
    if (!coding_.clusters || end >= doc_.Length() || !InCharacter(doc_, end, next) || next.value < kFirstJoining)
        return end;
    // Between two code points of a character's start, the pair decides
    // (a regional indicator and a joined emoji sequence aside, and those
    // start here); most pairs part, and then the window ends there.
    std::vector<std::size_t> ends;
    coding_.clusters(std::u32string{cp.value, next.value}, ends);
    if (!ends.empty() && ends.front() == 1)
        return end;
    // The window of code points from pos, up to one that starts a character
    // for sure; the first character ends at one of them.
    std::u32string text{cp.value};
    std::vector<IPT> starts{pos};
    for (IPT p = end; p < doc_.Length() && static_cast<int>(text.size()) < kClusterWindow;) {
        if (!InCharacter(doc_, p, next) || next.value < kFirstJoining)
            break;
        text += next.value;
        starts.push_back(p);
        p += next.length;
        end = p;
    }
    coding_.clusters(text, ends);
    return ends.empty() || ends.front() >= starts.size() ? end : starts[ends.front()];
}

IPT CharSteps::After(IPT pos) const
{
    if (pos >= doc_.Length())
        return doc_.Length();
    char32_t first;
    return CharAt(pos, first);
}

IPT CharSteps::Before(IPT pos) const
{
    if (pos <= 0)
        return 0;
    if (SingleByte(coding_.encoding) || static_cast<unsigned char>(doc_.ByteAt(pos - 1)) < 0x80)
        return doc_.PositionBefore(pos);
    const IPT last = CodePointStartBefore(doc_, pos);
    CodePoint cp;
    if (!coding_.clusters || !InCharacter(doc_, last, cp) || cp.value < kFirstJoining)
        return last;
    std::vector<std::size_t> ends;
    if (last > 0 && !(cp.value >= 0x1F1E6 && cp.value <= 0x1F1FF)) {
        // As forward, the pair before pos decides unless a joiner or a
        // regional indicator wants more of what comes before.
        CodePoint before;
        const IPT start = CodePointStartBefore(doc_, last);
        if (!InCharacter(doc_, start, before))
            return last;
        // Brahmic scripts join a consonant over a virama by what comes before it.
        const bool brahmic = (before.value >= 0x0900 && before.value <= 0x1CFF) ||
                             (before.value >= 0xA800 && before.value <= 0xABFF) || before.value >= 0x10000;
        if (before.value != kZeroWidthJoiner && !brahmic) {
            coding_.clusters(std::u32string{before.value, cp.value}, ends);
            if (!ends.empty() && ends.front() == 1)
                return last;
        }
    }
    // The window of code points back to one that starts a character for sure.
    std::u32string text;
    std::vector<IPT> starts;
    for (IPT p = last; static_cast<int>(text.size()) < kClusterWindow;) {
        text += cp.value;
        starts.push_back(p);
        if (cp.value < kFirstJoining || p == 0)
            break;
        p = CodePointStartBefore(doc_, p);
        if (!InCharacter(doc_, p, cp))
            break;
    }
    std::reverse(text.begin(), text.end());
    std::reverse(starts.begin(), starts.end());
    coding_.clusters(text, ends);
    // The last character starts where the one before it ends.
    std::size_t start = 0;
    for (const std::size_t e : ends)
        if (e < text.size())
            start = e;
    return starts[start];
}

} // namespace mle

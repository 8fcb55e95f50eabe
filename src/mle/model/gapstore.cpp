// The gap buffer's edits and the upkeep of its line index.
#include "mle/model/gapstore.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mle {

namespace {

// Line starts are collected in batches of kLineBatch before they go into
// the line index; a batch needs 64 entries of slack (see CollectLineStarts).
constexpr int kLineBatch = 4096;
constexpr int kLineBatchSlack = 64;

// Appends base + i + 1 to batch[count...] for every LF at p[i], i < n, in
// order, and calls flush() whenever kLineBatch or more are pending. Lines
// are short in most texts, so 64 bytes are compared at a time and the LFs
// of a block are taken from its bit mask. Four slots are written whether
// or not the block has that many LFs and only the real ones are counted:
// that keeps branches that depend on the text out of the common case.
template <class Flush>
void CollectLineStarts(const char* p, IPT n, IPT base, IPT* batch, int& count, Flush&& flush)
{
    IPT i = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    auto isLf = [&](IPT at) { return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), lf); };
    auto bits = [](__m128i eq) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(eq))); };
    for (; i + 64 <= n; i += 64) {
        const __m128i e0 = isLf(i), e1 = isLf(i + 16), e2 = isLf(i + 32), e3 = isLf(i + 48);
        std::uint64_t mask = bits(e0) | bits(e1) << 16 | bits(e2) << 32 | bits(e3) << 48;
        // The LF count without a popcount instruction, which the baseline
        // x86-64 lacks: matches are -1 bytes, so negate, add and sum up.
        const __m128i ones = _mm_sub_epi8(zero, _mm_add_epi8(_mm_add_epi8(e0, e1), _mm_add_epi8(e2, e3)));
        const __m128i sums = _mm_sad_epu8(ones, zero);
        const int found = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        IPT* out = batch + count;
        const IPT start = base + i + 1;
        for (int k = 0; k < 4; ++k) {
            out[k] = start + std::countr_zero(mask); // 64 when no bit is left: not counted
            mask &= mask - 1;
        }
        for (int k = 4; mask != 0; ++k) {
            out[k] = start + std::countr_zero(mask);
            mask &= mask - 1;
        }
        count += found;
        if (count >= kLineBatch)
            flush();
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == '\n') {
            batch[count++] = base + i + 1;
            if (count >= kLineBatch)
                flush();
        }
    }
}

struct CopiedSlice final : TextSlice {
    std::string bytes;
    IPT Length() const override { return static_cast<IPT>(bytes.size()); }
};

} // namespace

std::unique_ptr<TextSlice> GapStore::Cut(IPT pos, IPT n)
{
    auto slice = std::make_unique<CopiedSlice>();
    slice->bytes.reserve(static_cast<std::size_t>(n));
    VisitSpans(
        pos, n,
        [](void* context, const char* p, IPT len) {
            static_cast<std::string*>(context)->append(p, static_cast<std::size_t>(len));
            return true;
        },
        &slice->bytes);
    Delete(pos, n);
    return slice;
}

void GapStore::Restore(IPT pos, TextSlice& slice)
{
    std::string& bytes = static_cast<CopiedSlice&>(slice).bytes;
    Insert(pos, bytes.data(), static_cast<IPT>(bytes.size()));
    std::string().swap(bytes);
}

TextSpan GapStore::SpanAt(IPT pos) const
{
    const IPT split = text_.GapStart();
    if (pos < split)
        return {0, text_.Front(), split};
    return {split, text_.Back(), text_.BackLength()};
}

void GapStore::VisitSpans(IPT pos, IPT n, SpanVisitor visit, void* context) const
{
    const IPT split = text_.GapStart();
    if (pos < split) {
        const IPT first = std::min(n, split - pos);
        if (!visit(context, text_.Front() + pos, first))
            return;
        pos += first;
        n -= first;
    }
    if (n > 0)
        visit(context, text_.Back() + (pos - split), n);
}

void GapStore::Insert(IPT pos, const char* bytes, IPT n)
{
    text_.Insert(pos, bytes, n);
    IndexInserted(pos, n);
}

void GapStore::Delete(IPT pos, IPT n)
{
    IndexDeleted(pos, n);
    text_.Delete(pos, n);
}

//   before:  [ front | gap ........ | a X b X c ]     X: spans of oldLength
//   during:  [ front a Y b | gap .... | X c ]         bytes move from behind
//   after:   [ front a Y b Y c | gap ........ ]       the gap to its front
// Writing never overtakes reading, since the gap is first made as large as
// the total growth.
void GapStore::ReplaceSpans(const IPT* positions, std::size_t count, IPT oldLength, const char* newBytes,
                            IPT newLength, bool perSpan)
{
    if (count == 0)
        return;
    const IPT first = positions[0];
    const IPT oldEnd = positions[count - 1] + oldLength;
    const auto growth = static_cast<IPT>(static_cast<std::int64_t>(count) * (newLength - oldLength));
    text_.GapTo(first);
    if (growth > 0)
        text_.RoomFor(growth);
    char* body = text_.RawBody();
    const std::ptrdiff_t gap = text_.GapLength();
    std::ptrdiff_t dst = first;
    IPT read = first;
    for (std::size_t i = 0; i < count; ++i) {
        const IPT keep = positions[i] - read;
        std::memmove(body + dst, body + read + gap, static_cast<std::size_t>(keep));
        dst += keep;
        std::memcpy(body + dst, newBytes + (perSpan ? i * static_cast<std::size_t>(newLength) : 0),
                    static_cast<std::size_t>(newLength));
        dst += newLength;
        read = positions[i] + oldLength;
    }
    const IPT length = Length() + growth;
    text_.SetLayout(static_cast<IPT>(dst), read + gap - dst, length);
    IndexDeleted(first, oldEnd - first);
    IndexInserted(first, oldEnd - first + growth);
}

// The one place where line ends are looked for: after bytes went in.
void GapStore::IndexInserted(IPT pos, IPT n)
{
    const IPT line = lines_.LineFromPosition(pos);
    lines_.InsertText(line, n);
    IPT batch[kLineBatch + kLineBatchSlack];
    int count = 0;
    IPT added = 0;
    auto flush = [&] {
        lines_.InsertLines(line + added, batch, count);
        added += count;
        count = 0;
    };
    IPT at = pos;
    auto scan = [&](const char* p, IPT len) {
        CollectLineStarts(p, len, at, batch, count, flush);
        at += len;
        return true;
    };
    VisitSpans(
        pos, n,
        [](void* context, const char* p, IPT len) { return (*static_cast<decltype(scan)*>(context))(p, len); },
        &scan);
    flush();
}

void GapStore::IndexDeleted(IPT pos, IPT n)
{
    const IPT first = lines_.LineFromPosition(pos);
    const IPT last = lines_.LineFromPosition(pos + n);
    lines_.RemoveLines(first + 1, last - first);
    lines_.InsertText(first, -n);
}

std::string GapStore::Check() const
{
    return lines_.Check(Length());
}

} // namespace mle

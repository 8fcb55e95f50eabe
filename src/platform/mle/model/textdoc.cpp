// The text: basic edits, line index upkeep, undo replay and search.
#include "mle/model/textdoc.h"

#include "mle/model/wordrule.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mle {

namespace {

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
bool IsLetter(unsigned char c) { return Fold(c) >= 'a' && Fold(c) <= 'z'; }

bool SameBytes(const char* p, std::string_view find, std::size_t from, bool fold)
{
    if (!fold)
        return std::memcmp(p + from, find.data() + from, find.size() - from) == 0;
    for (std::size_t i = from; i < find.size(); ++i)
        if (Fold(static_cast<unsigned char>(p[i])) != Fold(static_cast<unsigned char>(find[i])))
            return false;
    return true;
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

// A byte of the target as the scan compares it: ignoring case, a letter
// matches both of its cases, which OR 0x20 maps onto the lower one (no
// other byte maps onto a–z).
struct ScanByte {
    char value;
    bool anyCase;
};

ScanByte ScanByteOf(char c, bool fold)
{
    const auto u = static_cast<unsigned char>(c);
    return fold && IsLetter(u) ? ScanByte{static_cast<char>(Fold(u)), true} : ScanByte{c, false};
}

// The first p in [p, end) where p[0] and p[1] are the target's first two
// bytes; nullptr if none. p[1] must be readable for every p < end. On
// mark-up, where the first byte ("<", "&") comes every few bytes, looking
// at the pair skips most of them at full speed instead of one call per
// candidate.
const char* FindPair(const char* p, const char* end, ScanByte b0, ScanByte b1)
{
    auto same = [](char c, ScanByte b) { return (b.anyCase ? static_cast<char>(c | 0x20) : c) == b.value; };
#ifdef __SSE2__
    const __m128i case0 = _mm_set1_epi8(b0.anyCase ? 0x20 : 0);
    const __m128i case1 = _mm_set1_epi8(b1.anyCase ? 0x20 : 0);
    const __m128i v0 = _mm_set1_epi8(b0.value);
    const __m128i v1 = _mm_set1_epi8(b1.value);
    for (; end - p >= 16; p += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, case0), v0),
                                          _mm_cmpeq_epi8(_mm_or_si128(second, case1), v1));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p)
        if (same(p[0], b0) && same(p[1], b1))
            return p;
    return nullptr;
}

// Offset of the first match inside block[0, n) starting at or after `from`;
// -1 if none. Candidates come from memchr on the first byte (exact, or a
// one-byte target) or from FindPair on the first two (ignoring case). Each
// call reads the block only up to the match it returns plus the match's
// length, so finding every match is one pass over the block. (Ignoring
// case, the two cases of the first letter were once looked for by two
// memchr scans, each rescanned up to its next hit on every call: for a
// case that never occurs, the whole rest of the text once per match.)
IPT FindInBlock(const char* block, IPT n, IPT from, std::string_view find, bool fold)
{
    const IPT m = static_cast<IPT>(find.size());
    if (from > n - m)
        return -1;
    const char* const end = block + (n - m) + 1; // one past the last candidate
    const ScanByte b0 = ScanByteOf(find[0], fold);
    if (m >= 2 && fold) {
        const ScanByte b1 = ScanByteOf(find[1], fold);
        for (const char* q = block + from; (q = FindPair(q, end, b0, b1)); ++q)
            if (SameBytes(q, find, 2, true))
                return static_cast<IPT>(q - block);
        return -1;
    }
    for (const char* q = block + from; q < end; ++q) {
        q = b0.anyCase ? FindEitherByte(q, end, b0.value, static_cast<char>(b0.value - ('a' - 'A')))
                       : static_cast<const char*>(std::memchr(q, find[0], static_cast<std::size_t>(end - q)));
        if (!q)
            return -1;
        if (SameBytes(q, find, 1, fold))
            return static_cast<IPT>(q - block);
    }
    return -1;
}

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

} // namespace

std::string TextDoc::Text(IPT pos, IPT n) const
{
    std::string out(static_cast<std::size_t>(n), '\0');
    text_.CopyOut(pos, out.data(), n);
    return out;
}

IPT TextDoc::LineEnd(IPT line) const
{
    if (line >= Lines() - 1)
        return Length();
    const IPT start = LineStart(line);
    IPT end = LineStart(line + 1) - 1; // the LF
    if (end > start && ByteAt(end - 1) == '\r')
        --end;
    return end;
}

std::string_view TextDoc::LineEndBytes() const
{
    if (Lines() > 1) {
        const IPT lf = LineStart(1) - 1;
        if (lf > 0 && ByteAt(lf - 1) == '\r')
            return "\r\n";
    }
    return "\n";
}

// ---- Steps by character and word ---------------------------------------------------

IPT TextDoc::PositionBefore(IPT pos) const
{
    if (pos <= 0)
        return 0;
    return pos >= 2 && ByteAt(pos - 1) == '\n' && ByteAt(pos - 2) == '\r' ? pos - 2 : pos - 1;
}

IPT TextDoc::PositionAfter(IPT pos) const
{
    if (pos >= Length())
        return Length();
    return pos + 1 < Length() && ByteAt(pos) == '\r' && ByteAt(pos + 1) == '\n' ? pos + 2 : pos + 1;
}

IPT TextDoc::WordStartBefore(IPT pos) const
{
    while (pos > 0 && !IsWordByte(ByteAt(pos - 1)))
        --pos;
    while (pos > 0 && IsWordByte(ByteAt(pos - 1)))
        --pos;
    return pos;
}

IPT TextDoc::NextWordStart(IPT pos) const
{
    while (pos < Length() && IsWordByte(ByteAt(pos)))
        ++pos;
    while (pos < Length() && !IsWordByte(ByteAt(pos)))
        ++pos;
    return pos;
}

TextRange TextDoc::WordAt(IPT pos) const
{
    if (pos >= Length())
        return {pos, 0};
    const char byte = ByteAt(pos);
    if (!IsWordByte(byte))
        return {pos, byte == '\n' || byte == '\r' ? 0 : 1};
    IPT start = pos;
    IPT end = pos;
    while (start > 0 && IsWordByte(ByteAt(start - 1)))
        --start;
    while (end < Length() && IsWordByte(ByteAt(end)))
        ++end;
    return {start, end - start};
}

// ---- Edits with undo -------------------------------------------------------------

IPT TextDoc::Insert(IPT pos, const char* bytes, IPT n, EditKind kind)
{
    n = std::min(n, std::max(limit_ - Length(), IPT{0}));
    if (n <= 0)
        return 0;
    // Room first: running out of memory then leaves text and history as they were.
    text_.RoomFor(n);
    UndoRecord record;
    record.kind = RecordKind::Insert;
    record.edit = kind;
    record.pos = pos;
    record.length = n;
    if (kind == EditKind::Typing) {
        record.bytes.assign(bytes, static_cast<std::size_t>(n));
        record.hasBytes = true;
    }
    history_.Record(std::move(record));
    BasicInsert(pos, bytes, n);
    return n;
}

void TextDoc::Delete(IPT pos, IPT n, EditKind kind)
{
    n = std::min(n, Length() - pos);
    if (n <= 0)
        return;
    if (static_cast<std::size_t>(n) > UndoHistory::kMaxRecordBytes) {
        history_.Unrecordable();
    } else {
        UndoRecord record;
        record.kind = RecordKind::Delete;
        record.edit = kind;
        record.pos = pos;
        record.length = n;
        record.bytes = Text(pos, n);
        record.hasBytes = true;
        history_.Record(std::move(record));
    }
    BasicDelete(pos, n);
}

ReplaceResult TextDoc::ReplaceAll(IPT start, IPT stop, std::string_view find, std::string_view replacement,
                                  SearchCase sc)
{
    // The matches' positions grow in place (no copy on growth, unlike a vector).
    GapVector<IPT> found;
    ForEachMatch(start, stop, find, sc, [&found](IPT pos) {
        found.Insert(found.Length(), &pos, 1);
        return true;
    });
    const auto k = static_cast<std::int64_t>(found.Length());
    if (k == 0)
        return {};
    const IPT m = static_cast<IPT>(find.size());
    const IPT r = static_cast<IPT>(replacement.size());
    const std::int64_t newLength = Length() + k * (r - m);
    if (newLength > limit_)
        return {0, static_cast<IPT>(std::min<std::int64_t>(newLength - limit_, 0x7FFFFFFF))};

    if (r > m)
        text_.RoomFor(static_cast<IPT>(k * (r - m)));
    const IPT* positions = found.Front(); // appended at the end: all in front of the gap
    const std::size_t count = static_cast<std::size_t>(k);
    const bool keep = static_cast<std::size_t>(k * (m + static_cast<IPT>(sizeof(IPT)))) <= UndoHistory::kMaxRecordBytes;
    if (!keep) {
        history_.Unrecordable();
        BasicReplaceSpans(positions, count, m, replacement.data(), r, false);
        return {static_cast<IPT>(k), 0};
    }
    auto spans = std::make_unique<SpanEdit>();
    spans->positions.assign(positions, positions + count);
    spans->oldLength = m;
    spans->replacement.assign(replacement);
    spans->oldBytes.resize(count * static_cast<std::size_t>(m));
    char* out = spans->oldBytes.data();
    for (const IPT pos : spans->positions) {
        text_.CopyOut(pos, out, m);
        out += m;
    }
    UndoRecord record;
    record.kind = RecordKind::ReplaceSpans;
    record.pos = positions[0];
    record.spans = std::move(spans);
    history_.Record(std::move(record));
    BasicReplaceSpans(positions, count, m, replacement.data(), r, false);
    return {static_cast<IPT>(k), 0};
}

std::optional<TextRange> TextDoc::Undo()
{
    if (!history_.CanUndo())
        return std::nullopt;
    UndoStep& step = history_.TakeUndo();
    TextRange where{0, 0};
    bool redoable = true;
    for (auto it = step.rbegin(); it != step.rend(); ++it) {
        UndoRecord& r = *it;
        switch (r.kind) {
        case RecordKind::Insert:
            if (!r.hasBytes) {
                // Keep the bytes for redo, unless they are too many to keep.
                if (static_cast<std::size_t>(r.length) <= UndoHistory::kMaxRecordBytes) {
                    r.bytes = Text(r.pos, r.length);
                    r.hasBytes = true;
                    history_.BytesChanged(r.length);
                } else {
                    redoable = false;
                }
            }
            BasicDelete(r.pos, r.length);
            where = {r.pos, 0};
            break;
        case RecordKind::Delete:
            BasicInsert(r.pos, r.bytes.data(), r.length);
            where = {r.pos, r.length};
            break;
        case RecordKind::ReplaceSpans: {
            const SpanEdit& s = *r.spans;
            const IPT grow = static_cast<IPT>(s.replacement.size()) - s.oldLength;
            std::vector<IPT> now(s.positions.size());
            for (std::size_t i = 0; i < now.size(); ++i)
                now[i] = s.positions[i] + static_cast<IPT>(i) * grow;
            BasicReplaceSpans(now.data(), now.size(), static_cast<IPT>(s.replacement.size()), s.oldBytes.data(),
                              s.oldLength, true);
            where = {s.positions.front(), 0};
            break;
        }
        }
    }
    if (!redoable)
        history_.DropRedo();
    return where;
}

std::optional<TextRange> TextDoc::Redo()
{
    if (!history_.CanRedo())
        return std::nullopt;
    UndoStep& step = history_.TakeRedo();
    TextRange where{0, 0};
    for (UndoRecord& r : step) {
        switch (r.kind) {
        case RecordKind::Insert:
            BasicInsert(r.pos, r.bytes.data(), r.length);
            if (r.edit != EditKind::Typing) {
                // The bytes are in the text again; the record needs them only once undone.
                history_.BytesChanged(-static_cast<std::ptrdiff_t>(r.bytes.size()));
                std::string().swap(r.bytes);
                r.hasBytes = false;
            }
            where = {r.pos + r.length, 0};
            break;
        case RecordKind::Delete:
            BasicDelete(r.pos, r.length);
            where = {r.pos, 0};
            break;
        case RecordKind::ReplaceSpans: {
            const SpanEdit& s = *r.spans;
            BasicReplaceSpans(s.positions.data(), s.positions.size(), s.oldLength, s.replacement.data(),
                              static_cast<IPT>(s.replacement.size()), false);
            where = {s.positions.front(), 0};
            break;
        }
        }
    }
    return where;
}

// ---- Search ----------------------------------------------------------------------

template <class F>
void TextDoc::ForEachMatch(IPT start, IPT stop, std::string_view find, SearchCase sc, F&& f) const
{
    const IPT m = static_cast<IPT>(find.size());
    start = std::max(start, IPT{0});
    stop = std::min(stop, Length());
    if (m == 0 || stop - start < m)
        return;
    const bool fold = sc == SearchCase::Fold;
    const IPT split = text_.GapStart();
    IPT pos = start;
    if (pos < split) {
        // Matches wholly before the gap.
        const IPT blockEnd = std::min(stop, split);
        for (IPT at; (at = FindInBlock(text_.Front(), blockEnd, pos, find, fold)) >= 0; pos = at + m)
            if (!f(at))
                return;
        // Matches that straddle the gap.
        for (IPT at = std::max(pos, split - m + 1); at < split && at + m <= stop; ++at) {
            bool same = true;
            for (IPT i = 0; same && i < m; ++i)
                same = fold ? Fold(static_cast<unsigned char>(ByteAt(at + i))) ==
                                  Fold(static_cast<unsigned char>(find[static_cast<std::size_t>(i)]))
                            : ByteAt(at + i) == find[static_cast<std::size_t>(i)];
            if (same) {
                if (!f(at))
                    return;
                pos = at + m;
                at = pos - 1;
            }
        }
        pos = std::max(pos, split);
    }
    // Matches after the gap.
    if (stop > split) {
        for (IPT at; (at = FindInBlock(text_.Back(), stop - split, pos - split, find, fold)) >= 0;
             pos = split + at + m)
            if (!f(split + at))
                return;
    }
}

IPT TextDoc::Find(IPT start, IPT stop, std::string_view find, SearchCase sc) const
{
    IPT found = -1;
    ForEachMatch(start, stop, find, sc, [&found](IPT pos) {
        found = pos;
        return false;
    });
    return found;
}

// ---- Basic edits -------------------------------------------------------------------

void TextDoc::BasicInsert(IPT pos, const char* bytes, IPT n)
{
    text_.Insert(pos, bytes, n);
    IndexInserted(pos, n);
    Notify(pos, 0, n);
}

void TextDoc::BasicDelete(IPT pos, IPT n)
{
    IndexDeleted(pos, n);
    text_.Delete(pos, n);
    Notify(pos, n, 0);
}

//   before:  [ front | gap ........ | a X b X c ]     X: spans of oldLength
//   during:  [ front a Y b | gap .... | X c ]         bytes move from behind
//   after:   [ front a Y b Y c | gap ........ ]       the gap to its front
// Writing never overtakes reading, since the gap is first made as large as
// the total growth.
void TextDoc::BasicReplaceSpans(const IPT* positions, std::size_t count, IPT oldLength, const char* newBytes,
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
    Notify(first, oldEnd - first, oldEnd - first + growth);
}

// ---- The line index ----------------------------------------------------------------

// The one place where line ends are looked for: after bytes went in.
void TextDoc::IndexInserted(IPT pos, IPT n)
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
    ForEachPiece(pos, n, [&](const char* p, IPT len) {
        CollectLineStarts(p, len, at, batch, count, flush);
        at += len;
    });
    flush();
}

void TextDoc::IndexDeleted(IPT pos, IPT n)
{
    const IPT first = lines_.LineFromPosition(pos);
    const IPT last = lines_.LineFromPosition(pos + n);
    lines_.RemoveLines(first + 1, last - first);
    lines_.InsertText(first, -n);
}

void TextDoc::Notify(IPT pos, IPT removed, IPT added)
{
    if (listener_)
        listener_->DocChanged({pos, removed, added});
}

std::string TextDoc::Check() const
{
    std::string problem = lines_.Check(Length());
    if (!problem.empty())
        return problem;
    IPT lineEnds = 0;
    ForEachPiece(0, Length(), [&](const char* p, IPT len) {
        lineEnds += static_cast<IPT>(std::count(p, p + len, '\n'));
    });
    if (lineEnds != Lines() - 1)
        return std::to_string(lineEnds) + " line ends but " + std::to_string(Lines()) + " lines";
    for (IPT line = 1; line < Lines(); ++line)
        if (ByteAt(LineStart(line) - 1) != '\n')
            return "line " + std::to_string(line) + " does not follow a line end";
    return {};
}

} // namespace mle

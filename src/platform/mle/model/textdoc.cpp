// The text over its store: edits with undo, undo replay, search, and the
// steps by character and word.
#include "mle/model/textdoc.h"

#include "mle/model/gapstore.h"
#include "mle/model/linefeeds.h"
#include "mle/model/piecetree.h"
#include "mle/model/wordrule.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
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

// Calls g(offset) for each match inside block[0, n) starting at or after
// `from`, left to right and without overlap, until g returns false; false
// then. Candidates come from memchr on the first byte (exact, or a one-byte
// target) or from FindPair on the first two (ignoring case); the scan only
// ever reads forward, so all the matches of a block cost one pass over it.
template <class G>
bool MatchesInBlock(const char* block, IPT n, IPT from, std::string_view find, bool fold, G&& g)
{
    const IPT m = static_cast<IPT>(find.size());
    if (from > n - m)
        return true;
    const char* const end = block + (n - m) + 1; // one past the last candidate
    const ScanByte b0 = ScanByteOf(find[0], fold);
    const bool pair = m >= 2 && fold;
    const ScanByte b1 = pair ? ScanByteOf(find[1], fold) : b0;
    for (const char* q = block + from; q < end;) {
        if (pair)
            q = FindPair(q, end, b0, b1);
        else if (b0.anyCase)
            q = FindEitherByte(q, end, b0.value, static_cast<char>(b0.value - ('a' - 'A')));
        else
            q = static_cast<const char*>(std::memchr(q, find[0], static_cast<std::size_t>(end - q)));
        if (!q)
            return true;
        if (SameBytes(q, find, pair ? 2 : 1, fold)) {
            if (!g(static_cast<IPT>(q - block)))
                return false;
            q += m;
        } else {
            ++q;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<TextStore> MakeTextStore(TextModel model)
{
    if (model == TextModel::GapBuffer)
        return std::make_unique<GapStore>();
    return std::make_unique<PieceTree>();
}

namespace {
TextModel defaultModel = TextModel::PieceTree;
} // namespace

TextModel DefaultTextModel() { return defaultModel; }

void SetDefaultTextModel(TextModel model) { defaultModel = model; }

TextDoc::TextDoc(TextModel model) : model_(model), store_(MakeTextStore(model)) {}

TextDoc::~TextDoc() = default;

void TextDoc::SwapText(TextDoc& other)
{
    std::swap(model_, other.model_);
    std::swap(store_, other.store_);
    std::swap(history_, other.history_);
    cache_ = {};
    other.cache_ = {};
}

void TextDoc::CopyOut(IPT pos, char* out, IPT n) const
{
    ForEachPiece(pos, n, [&out](const char* p, IPT len) {
        std::memcpy(out, p, static_cast<std::size_t>(len));
        out += len;
    });
}

std::string TextDoc::Text(IPT pos, IPT n) const
{
    std::string out(static_cast<std::size_t>(n), '\0');
    CopyOut(pos, out.data(), n);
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
    store_->Reserve(n);
    history_.NoteTextLength(static_cast<std::size_t>(Length() + n));
    UndoRecord record;
    record.kind = RecordKind::Insert;
    record.edit = kind;
    record.pos = pos;
    record.length = n;
    if (kind == EditKind::Typing) {
        record.bytes = n == 1 ? std::string{bytes[0]} : std::string{bytes[0], bytes[n - 1]};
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
    history_.NoteTextLength(static_cast<std::size_t>(Length()));
    UndoRecord record;
    record.kind = RecordKind::Delete;
    record.edit = kind;
    record.pos = pos;
    record.length = n;
    if (n <= kCopyLimit) {
        record.bytes = Text(pos, n);
        record.hasBytes = true;
        history_.Record(std::move(record));
        BasicDelete(pos, n);
    } else {
        record.slice = BasicCut(pos, n);
        history_.Record(std::move(record));
    }
}

ReplaceResult TextDoc::ReplaceAll(IPT start, IPT stop, std::string_view find, std::string_view replacement,
                                  SearchCase sc)
{
    // The matches' positions and bytes go straight into the undo record,
    // growing in place (no copy on growth, unlike a vector or a string),
    // while a record can hold them. Past that, undo keeps the old stretch.
    auto spans = std::make_unique<SpanEdit>();
    GapVector<IPT>& found = spans->positions;
    bool keep = true;
    ForEachMatch(start, stop, find, sc, [&](IPT pos, const char* bytes) {
        found.Insert(found.Length(), &pos, 1);
        if (keep && static_cast<std::size_t>(found.Length()) * (find.size() + sizeof(IPT)) >
                        history_.RecordLimit()) {
            keep = false;
            spans->oldBytes.Delete(0, spans->oldBytes.Length());
        }
        if (keep)
            spans->oldBytes.Insert(spans->oldBytes.Length(), bytes, static_cast<IPT>(find.size()));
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
    history_.NoteTextLength(static_cast<std::size_t>(std::max<std::int64_t>(newLength, Length())));

    const IPT* positions = spans->Positions();
    const std::size_t count = static_cast<std::size_t>(k);
    const IPT stretch = positions[count - 1] + m - positions[0];
    store_->ReserveReplace(stretch, static_cast<IPT>(stretch + k * (r - m)));
    if (!keep) {
        UndoRecord record;
        record.kind = RecordKind::ReplaceText;
        record.pos = positions[0];
        record.length = stretch;
        record.newLength = static_cast<IPT>(stretch + k * (r - m));
        std::unique_ptr<TextSlice> old;
        BasicReplaceSpans(positions, count, m, replacement.data(), r, false, &old);
        record.slice = std::move(old);
        history_.Record(std::move(record));
        return {static_cast<IPT>(k), 0};
    }
    spans->oldLength = m;
    spans->replacement.assign(replacement);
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
    for (auto it = step.rbegin(); it != step.rend(); ++it) {
        UndoRecord& r = *it;
        switch (r.kind) {
        case RecordKind::Insert:
            // The inserted text is kept for redo as it stands in the store.
            KeepSlice(r, BasicCut(r.pos, r.length));
            where = {r.pos, 0};
            break;
        case RecordKind::Delete:
            if (r.slice)
                RestoreSlice(r);
            else
                BasicInsert(r.pos, r.bytes.data(), r.length);
            where = {r.pos, r.length};
            break;
        case RecordKind::ReplaceSpans: {
            const SpanEdit& s = *r.spans;
            const IPT grow = static_cast<IPT>(s.replacement.size()) - s.oldLength;
            std::vector<IPT> now(s.Count());
            for (std::size_t i = 0; i < now.size(); ++i)
                now[i] = s.Positions()[i] + static_cast<IPT>(i) * grow;
            BasicReplaceSpans(now.data(), now.size(), static_cast<IPT>(s.replacement.size()), s.OldBytes(),
                              s.oldLength, true);
            where = {s.Positions()[0], 0};
            break;
        }
        case RecordKind::ReplaceText:
            SwapSlice(r, r.newLength);
            where = {r.pos, 0};
            break;
        }
    }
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
            RestoreSlice(r);
            where = {r.pos + r.length, 0};
            break;
        case RecordKind::Delete:
            if (r.hasBytes)
                BasicDelete(r.pos, r.length);
            else
                KeepSlice(r, BasicCut(r.pos, r.length));
            where = {r.pos, 0};
            break;
        case RecordKind::ReplaceSpans: {
            const SpanEdit& s = *r.spans;
            BasicReplaceSpans(s.Positions(), s.Count(), s.oldLength, s.replacement.data(),
                              static_cast<IPT>(s.replacement.size()), false);
            where = {s.Positions()[0], 0};
            break;
        }
        case RecordKind::ReplaceText:
            SwapSlice(r, r.length);
            where = {r.pos, 0};
            break;
        }
    }
    return where;
}

// ---- Search ----------------------------------------------------------------------

// Matches inside one span are found by MatchesInBlock; a match that runs
// over the end of a span is looked for in a small window: the last m - 1
// bytes of what came before (the carry, all at or after the next candidate)
// joined with the first m - 1 bytes of the span.
template <class F>
void TextDoc::ForEachMatch(IPT start, IPT stop, std::string_view find, SearchCase sc, F&& f) const
{
    const IPT m = static_cast<IPT>(find.size());
    start = std::max(start, IPT{0});
    stop = std::min(stop, Length());
    if (m == 0 || stop - start < m)
        return;
    const bool fold = sc == SearchCase::Fold;
    IPT pos = start;     // the first position a match may start at
    IPT spanPos = start; // where the next span starts
    std::string carry;   // the bytes [spanPos - carry.size(), spanPos)
    std::string window;
    ForEachSpan(start, stop - start, [&](const char* p, IPT len) {
        auto found = [&](IPT at, const char* bytes) {
            pos = at + m;
            return f(at, bytes);
        };
        const IPT carryPos = spanPos - static_cast<IPT>(carry.size());
        if (!carry.empty()) {
            window.assign(carry).append(p, static_cast<std::size_t>(std::min(len, m - 1)));
            if (!MatchesInBlock(window.data(), static_cast<IPT>(window.size()), std::max(pos - carryPos, IPT{0}), find, fold,
                                [&](IPT at) { return found(carryPos + at, window.data() + at); }))
                return false;
        }
        if (!MatchesInBlock(p, len, std::max(pos - spanPos, IPT{0}), find, fold,
                            [&](IPT at) { return found(spanPos + at, p + at); }))
            return false;
        const IPT spanEnd = spanPos + len;
        const IPT keep = std::max(pos, spanEnd - (m - 1));
        if (keep >= spanPos) {
            carry.assign(p + (keep - spanPos), static_cast<std::size_t>(spanEnd - keep));
        } else {
            carry.erase(0, static_cast<std::size_t>(keep - carryPos));
            carry.append(p, static_cast<std::size_t>(len));
        }
        spanPos = spanEnd;
        return true;
    });
}

IPT TextDoc::Find(IPT start, IPT stop, std::string_view find, SearchCase sc) const
{
    IPT found = -1;
    ForEachMatch(start, stop, find, sc, [&found](IPT pos, const char*) {
        found = pos;
        return false;
    });
    return found;
}

// ---- Basic edits -------------------------------------------------------------------

void TextDoc::BasicInsert(IPT pos, const char* bytes, IPT n)
{
    if (recorder_)
        recorder_->Inserting(*this, pos, bytes, n);
    cache_ = {};
    store_->Insert(pos, bytes, n);
    Notify(pos, 0, n);
}

void TextDoc::BasicDelete(IPT pos, IPT n)
{
    if (recorder_)
        recorder_->Deleting(*this, pos, n);
    cache_ = {};
    store_->Delete(pos, n);
    Notify(pos, n, 0);
}

std::unique_ptr<TextSlice> TextDoc::BasicCut(IPT pos, IPT n)
{
    if (recorder_)
        recorder_->Deleting(*this, pos, n);
    cache_ = {};
    std::unique_ptr<TextSlice> slice = store_->Cut(pos, n);
    Notify(pos, n, 0);
    return slice;
}

void TextDoc::BasicRestore(IPT pos, TextSlice& slice)
{
    cache_ = {};
    const IPT n = slice.Length();
    if (recorder_)
        recorder_->Changing(*this);
    store_->Restore(pos, slice);
    if (recorder_) {
        IPT at = pos;
        ForEachSpan(pos, n, [&](const char* p, IPT len) {
            recorder_->Inserted(*this, at, p, len);
            at += len;
            return true;
        });
    }
    Notify(pos, 0, n);
}

void TextDoc::KeepSlice(UndoRecord& r, std::unique_ptr<TextSlice> slice)
{
    history_.BytesChanged(static_cast<std::ptrdiff_t>(slice->Length()));
    r.slice = std::move(slice);
}

void TextDoc::RestoreSlice(UndoRecord& r)
{
    history_.BytesChanged(-static_cast<std::ptrdiff_t>(r.slice->Length()));
    BasicRestore(r.pos, *r.slice);
    r.slice.reset();
}

void TextDoc::SwapSlice(UndoRecord& r, IPT n)
{
    std::unique_ptr<TextSlice> out = BasicCut(r.pos, n);
    RestoreSlice(r);
    KeepSlice(r, std::move(out));
}

void TextDoc::BasicReplaceSpans(const IPT* positions, std::size_t count, IPT oldLength, const char* newBytes,
                                IPT newLength, bool perSpan, std::unique_ptr<TextSlice>* old)
{
    if (count == 0)
        return;
    if (recorder_)
        recorder_->ReplacingSpans(*this, positions, count, oldLength, newBytes, newLength, perSpan);
    cache_ = {};
    const IPT first = positions[0];
    const IPT oldEnd = positions[count - 1] + oldLength;
    const auto growth = static_cast<IPT>(static_cast<std::int64_t>(count) * (newLength - oldLength));
    store_->ReplaceSpans(positions, count, oldLength, newBytes, newLength, perSpan, old);
    Notify(first, oldEnd - first, oldEnd - first + growth);
}

void TextDoc::Notify(IPT pos, IPT removed, IPT added)
{
    if (listener_)
        listener_->DocChanged({pos, removed, added});
}

std::string TextDoc::Check() const
{
    std::string problem = store_->Check();
    if (!problem.empty())
        return problem;
    // Every line starts after the line feed it follows, and is found from there.
    IPT line = 0;
    IPT at = 0;
    ForEachSpan(0, Length(), [&](const char* p, IPT len) {
        for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(p + len - q))));) {
            const IPT start = at + static_cast<IPT>(++q - p);
            ++line;
            if (LineStart(line) != start || LineFromPosition(start) != line) {
                problem = "line " + std::to_string(line) + " does not start after line end " + std::to_string(line);
                return false;
            }
        }
        at += len;
        return true;
    });
    if (!problem.empty())
        return problem;
    if (line != Lines() - 1)
        return std::to_string(line) + " line ends but " + std::to_string(Lines()) + " lines";
    if (LineStart(Lines()) != Length())
        return "the lines end at " + std::to_string(LineStart(Lines())) + ", the text at " + std::to_string(Length());
    return {};
}

} // namespace mle

// The text over its store: edits with undo, undo replay, search, and the
// steps by character and word.
#include "mle/model/textdoc.h"

#include "mle/model/gapvector.h"
#include "mle/model/linefeeds.h"
#include "mle/model/piecetree.h"
#include "mle/model/wordrule.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace mle {

// Keeps a text editable, undoable and searchable on top of a store of pieces. An edit is described
// in an undo record handed to the history, and is carried out by a Basic function, which tells the
// recorder, drops cache_, changes the store and then notifies the listener. Undo and Redo replay
// records through those same Basic functions without recording anew, and pass large text back and
// forth between store and record as slices. Positions in a record hold for the text as it stood
// just before that record's edit, so records must be undone in reverse and redone in order.
// Searching walks the store's spans, for a single match as for a replacement of all.
TextDoc::TextDoc() : store_(std::make_unique<PieceTree>()) {}

TextDoc::~TextDoc() = default;

// Text and undo history trade places together, since records hold positions that fit only their
// own text. The limit, the recorder and the listener stay with their object, and the listener is
// not told. Both caches are dropped because each object now has another store under it.
void TextDoc::SwapText(TextDoc& other)
{
    std::swap(store_, other.store_);
    std::swap(history_, other.history_);
    cache_ = {};
    other.cache_ = {};
}

// Joins the pieces of the range in text order; out must have room for n bytes, and no terminator
// is written.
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
    // The last line has no line feed to step back over, so it ends with the text; a line number
    // past it gets the same answer.
    if (line >= Lines() - 1)
        return Length();
    const IPT start = LineStart(line);
    IPT end = LineStart(line + 1) - 1; // the LF
    if (end > start && ByteAt(end - 1) == '\r')
        --end;
    return end;
}

// The first line end speaks for the whole text, also when later ones differ. A text without a line
// feed gets "\n".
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
    // CR LF counts as one step: in "a\r\nb" position 3 goes back to 1, never to 2 between the two
    // bytes. Other steps are one byte.
    return pos >= 2 && ByteAt(pos - 1) == '\n' && ByteAt(pos - 2) == '\r' ? pos - 2 : pos - 1;
}

IPT TextDoc::PositionAfter(IPT pos) const
{
    if (pos >= Length())
        return Length();
    // The mirror of PositionBefore: in "a\r\nb" position 1 goes to 3. A CR that ends the text is a
    // step of one byte.
    return pos + 1 < Length() && ByteAt(pos) == '\r' && ByteAt(pos + 1) == '\n' ? pos + 2 : pos + 1;
}

// Skips what lies between words first, then the word itself: in "foo  bar" position 5 goes to 3
// and then to 0. From inside a word the first loop does nothing, and the start of that word is
// found.
IPT TextDoc::WordStartBefore(IPT pos) const
{
    while (pos > 0 && !IsWordByte(ByteAt(pos - 1)))
        --pos;
    while (pos > 0 && IsWordByte(ByteAt(pos - 1)))
        --pos;
    return pos;
}

// Runs out of the word at pos first, then over what follows: in "foo  bar" position 1 goes to 3
// and then to 5. With no further word it ends at the text's length.
IPT TextDoc::NextWordStart(IPT pos) const
{
    while (pos < Length() && IsWordByte(ByteAt(pos)))
        ++pos;
    while (pos < Length() && !IsWordByte(ByteAt(pos)))
        ++pos;
    return pos;
}

// A word byte gives the whole run of word bytes around pos. Another byte gives a range of itself
// alone, and a line end or the end of the text an empty range at pos.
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
    // Text that does not fit under the limit is clipped, so callers must use the returned count
    // rather than n. The max covers a text already longer than the limit, where the room would
    // come out negative.
    n = std::min(n, std::max(limit_ - Length(), IPT{0}));
    if (n <= 0)
        return 0;
    // Room first: running out of memory then leaves text and history as they were.
    store_->Reserve(n);
    // The history hears the longer of the lengths before and after the edit: here the new one, in
    // Delete the old one, in ReplaceAll the larger of the two.
    history_.NoteTextLength(static_cast<std::size_t>(Length() + n));
    UndoRecord record;
    record.kind = RecordKind::Insert;
    record.edit = kind;
    record.pos = pos;
    record.length = n;
    if (kind == EditKind::Typing) {
        // Just the first and last byte, not the inserted text: typing "abc" leaves "ac". Replay
        // does not need the text here, as Undo cuts it out of the store and keeps it as a slice
        // for Redo.
        record.bytes = n == 1 ? std::string{bytes[0]} : std::string{bytes[0], bytes[n - 1]};
        record.hasBytes = true;
    }
    history_.Record(std::move(record));
    BasicInsert(pos, bytes, n);
    return n;
}

void TextDoc::Delete(IPT pos, IPT n, EditKind kind)
{
    // A range running past the end is shortened, and one that starts at or after the end comes out
    // as zero or less and changes nothing.
    n = std::min(n, Length() - pos);
    if (n <= 0)
        return;
    history_.NoteTextLength(static_cast<std::size_t>(Length()));
    UndoRecord record;
    record.kind = RecordKind::Delete;
    record.edit = kind;
    record.pos = pos;
    record.length = n;
    // Short text is copied into the record, and must be read before it is deleted. Longer text
    // leaves the store as a slice without a copy, so there the cut comes first and the record
    // follows. hasBytes later tells Redo which of the two it was.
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

// Finds all matches before it changes anything, then picks one of four ways: by whether the
// matches differ in length, and by whether their positions and old bytes fit in a record. The
// result holds the number of matches, or, with a count of 0, how many bytes the new text would be
// over the limit; in that case nothing was changed.
ReplaceResult TextDoc::ReplaceAll(IPT start, IPT stop, std::string_view find, std::string_view replacement,
                                  SearchCase sc, const CaseFold& fold)
{
    const FindPattern pattern(find, sc, fold);
    // The matches' positions and bytes go straight into the undo record,
    // growing in place (no copy on growth, unlike a vector or a string),
    // while a record can hold them; past that, undo keeps the old stretch.
    // Lengths are kept only where matches may differ in length.
    const bool varying = pattern.MinLength() != pattern.MaxLength();
    auto spans = std::make_unique<SpanEdit>();
    GapVector<IPT>& found = spans->positions;
    GapVector<IPT> lengths;
    std::int64_t oldTotal = 0; // the matches' bytes
    bool uneven = false;       // some match differs in length from the first
    bool keep = true;
    ForEachMatch(start, stop, pattern, [&](IPT pos, const char* bytes, IPT length) {
        found.Insert(found.Length(), &pos, 1);
        if (varying) {
            // Comparing with the first length is enough: if no match differs from it, all are
            // equal, and that length serves for all of them below.
            uneven = uneven || (lengths.Length() > 0 && length != lengths.Front()[0]);
            lengths.Insert(lengths.Length(), &length, 1);
        }
        oldTotal += length;
        // The cost of a record is its positions plus the old bytes. Once that passes the limit the
        // copied bytes are dropped for good, but positions and oldTotal go on growing, since the
        // replacement and the length check need them either way.
        if (keep && static_cast<std::size_t>(found.Length()) * sizeof(IPT) + static_cast<std::size_t>(oldTotal) >
                        history_.RecordLimit()) {
            keep = false;
            spans->oldBytes.Delete(0, spans->oldBytes.Length());
        }
        if (keep)
            spans->oldBytes.Insert(spans->oldBytes.Length(), bytes, length);
        return true;
    });
    const auto k = static_cast<std::int64_t>(found.Length());
    if (k == 0)
        return {};
    const IPT r = static_cast<IPT>(replacement.size());
    // Worked out in 64 bits, as k * r can be far larger than a text may be. With a length of 10,
    // three matches of 6 bytes in all and a replacement of 4 bytes, it is 10 - 6 + 12 = 16.
    const std::int64_t newLength = Length() - oldTotal + k * r;
    if (newLength > limit_)
        return {0, static_cast<IPT>(std::min<std::int64_t>(newLength - limit_, 0x7FFFFFFF))};
    history_.NoteTextLength(static_cast<std::size_t>(std::max<std::int64_t>(newLength, Length())));

    const IPT* positions = spans->Positions();
    const std::size_t count = static_cast<std::size_t>(k);
    if (uneven) {
        if (keep)
            ReplaceByLength(positions, lengths.Front(), count,
                            std::string_view(spans->OldBytes(), static_cast<std::size_t>(oldTotal)), replacement);
        else
            ReplaceStretch(positions, lengths.Front(), count, replacement);
        return {static_cast<IPT>(k), 0};
    }
    // A pattern whose matches may vary can still have found just one length, which then lets it
    // take the span path.
    const IPT m = varying ? lengths.Front()[0] : pattern.MinLength();
    // From the start of the first match to the end of the last: matches of 3 bytes at 2 and 10
    // give 11. Replaced by 5 bytes each, the stretch becomes 11 + 2 * 2 = 15.
    const IPT stretch = positions[count - 1] + m - positions[0];
    store_->ReserveReplace(stretch, static_cast<IPT>(stretch + k * (r - m)));
    // The store hands the old stretch back as a slice, which exists only after the edit, so the
    // record goes to the history last. Both lengths are kept: Undo cuts newLength bytes to swap
    // the old text in, Redo cuts length bytes.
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
    // positions still points into this SpanEdit. Moving the unique_ptr leaves the object where it
    // is, so the edit below can read the positions while the history holds the record.
    record.spans = std::move(spans);
    history_.Record(std::move(record));
    BasicReplaceSpans(positions, count, m, replacement.data(), r, false);
    return {static_cast<IPT>(k), 0};
}

// Matches of differing lengths, too many for span records: the new stretch
// is built once and trades places with the old one, which undo keeps as
// the store's pieces. The one copy is the new stretch itself.
void TextDoc::ReplaceStretch(const IPT* positions, const IPT* lengths, std::size_t count,
                             std::string_view replacement)
{
    const IPT first = positions[0];
    const IPT oldEnd = positions[count - 1] + lengths[count - 1];
    std::string stretch;
    stretch.reserve(static_cast<std::size_t>(oldEnd - first));
    // at is where the text not yet copied starts. With matches at 1 (1 byte) and 3 (2 bytes) in
    // "a1b22c" and the replacement "X", the loop adds nothing, "X", "b" and "X", giving "XbX" for
    // the stretch [1, 5).
    IPT at = first;
    for (std::size_t i = 0; i < count; ++i) {
        stretch += Text(at, positions[i] - at);
        stretch += replacement;
        at = positions[i] + lengths[i];
    }
    store_->ReserveReplace(oldEnd - first, static_cast<IPT>(stretch.size()));
    UndoRecord record;
    record.kind = RecordKind::ReplaceText;
    record.pos = first;
    record.length = oldEnd - first;
    record.newLength = static_cast<IPT>(stretch.size());
    // Cut and insertion are two basic edits, so the listener hears of two changes, while undo sees
    // a single record.
    record.slice = BasicCut(first, oldEnd - first);
    BasicInsert(first, stretch.data(), record.newLength);
    history_.Record(std::move(record));
}

// The matches of the first match's length go first, so that undo, which
// ends with them, puts the cursor at the first match; then the other
// lengths, shortest first. Each pass moves the matches after its own by
// what they grew or shrank: a pass per length, and few lengths.
void TextDoc::ReplaceByLength(const IPT* positions, const IPT* lengths, std::size_t count,
                              std::string_view oldBytes, std::string_view replacement)
{
    std::vector<IPT> order(lengths, lengths + count);
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    // Brings the first match's length to the front and leaves the rest ascending: 2, 3, 5 with a
    // first match of 5 bytes becomes 5, 2, 3.
    std::rotate(order.begin(), std::find(order.begin(), order.end(), lengths[0]),
                std::find(order.begin(), order.end(), lengths[0]) + 1);

    const IPT r = static_cast<IPT>(replacement.size());
    // Ties the records of all passes together, so that one undo takes back the whole replacement.
    UndoGroup group(history_);
    std::vector<IPT> now(positions, positions + count); // where each match is as the passes go
    std::vector<IPT> at;
    for (const IPT length : order) {
        auto spans = std::make_unique<SpanEdit>();
        at.clear();
        std::size_t from = 0; // where the match's bytes start in oldBytes
        IPT shift = 0;
        // Matches of 2, 3 and 2 bytes at 0, 5 and 10, replaced by 4 bytes: the pass for length 2
        // edits at 0 and 10 and moves now to 0, 7 and 12. The pass for length 3 then edits at 7.
        for (std::size_t i = 0; i < count; ++i) {
            const IPT n = lengths[i];
            if (n == length) {
                at.push_back(now[i]); // before this pass's edit, as the record keeps it
                spans->oldBytes.Insert(spans->oldBytes.Length(), oldBytes.data() + from, n);
            }
            now[i] += shift;
            if (n == length)
                shift += r - length;
            // oldBytes holds the bytes of all matches joined in order, so matches of other lengths
            // must be stepped over too.
            from += static_cast<std::size_t>(n);
        }
        // at is never empty here, because each length in order was taken from some match.
        const IPT stretch = at.back() + length - at.front();
        store_->ReserveReplace(stretch, static_cast<IPT>(stretch + static_cast<IPT>(at.size()) * (r - length)));
        spans->positions.Insert(0, at.data(), static_cast<IPT>(at.size()));
        spans->oldLength = length;
        spans->replacement.assign(replacement);
        UndoRecord rec;
        rec.kind = RecordKind::ReplaceSpans;
        rec.pos = at.front();
        rec.spans = std::move(spans);
        history_.Record(std::move(rec));
        BasicReplaceSpans(at.data(), at.size(), length, replacement.data(), r, false);
    }
}

// Takes back one step, last record first, and returns where the cursor or selection belongs, which
// the step's first record decides as it is replayed last. The step is changed in place: slices cut
// here stay in its records for Redo.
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
            // Deleted text comes back from the slice if it was long, else from the copied bytes,
            // which stay in the record and serve again after a redo.
            if (r.slice)
                RestoreSlice(r);
            else
                BasicInsert(r.pos, r.bytes.data(), r.length);
            where = {r.pos, r.length};
            break;
        case RecordKind::ReplaceSpans: {
            const SpanEdit& s = *r.spans;
            // The record has the positions before the edit, but the text now holds the
            // replacements, so match i has moved by i times the growth. With 3 bytes replaced by
            // 5, positions 2, 10 and 20 become 2, 12 and 24.
            const IPT grow = static_cast<IPT>(s.replacement.size()) - s.oldLength;
            std::vector<IPT> now(s.Count());
            for (std::size_t i = 0; i < now.size(); ++i)
                now[i] = s.Positions()[i] + static_cast<IPT>(i) * grow;
            // With perSpan set, the new bytes are the matches' own old bytes one after the other,
            // oldLength for each, rather than one text used for all.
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

// Replays the records first to last, so that the text before each is what it was at the original
// edit and the recorded positions hold unchanged.
std::optional<TextRange> TextDoc::Redo()
{
    if (!history_.CanRedo())
        return std::nullopt;
    UndoStep& step = history_.TakeRedo();
    TextRange where{0, 0};
    for (UndoRecord& r : step) {
        switch (r.kind) {
        case RecordKind::Insert:
            // Relies on Undo having cut the inserted text into the record; an insertion's record
            // has no slice before that.
            RestoreSlice(r);
            where = {r.pos + r.length, 0};
            break;
        case RecordKind::Delete:
            // With the bytes in the record a plain deletion will do. Otherwise the earlier undo
            // emptied the slice into the text, and it must be cut out again for the next undo.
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

// Matches inside one span are found there; a match that may run over the
// end of a span is looked for in a small window: the last reach - 1 bytes
// of what came before (the carry, all at or after the next candidate)
// joined with the first reach - 1 bytes of the span. A candidate that the
// bytes of a span do not decide is in the carry, and decided in the next
// window.
template <class F>
void TextDoc::ForEachMatch(IPT start, IPT stop, const FindPattern& pattern, F&& f) const
{
    using Scan = FindPattern::Scan;
    const IPT reach = pattern.Reach();
    start = std::max(start, IPT{0});
    stop = std::min(stop, Length());
    if (pattern.Empty() || stop - start < pattern.MinLength())
        return;
    IPT pos = start;     // the first position a match may start at
    IPT spanPos = start; // where the next span starts
    std::string carry;   // the bytes [spanPos - carry.size(), spanPos)
    std::string window;
    ForEachSpan(start, stop - start, [&](const char* p, IPT len) {
        // Moving pos past the match keeps matches from overlapping: "aa" is found once in "aaa".
        // The bytes given to f lie in the window or in the span, so f must copy what it wants to
        // keep.
        auto found = [&](IPT at, const char* bytes, IPT length) {
            pos = at + length;
            return f(at, bytes, length);
        };
        const IPT carryPos = spanPos - static_cast<IPT>(carry.size());
        const IPT spanEnd = spanPos + len;
        const bool final = spanEnd == stop;
        Scan scan = Scan::Done;
        if (!carry.empty()) {
            // With a reach of 4 and spans "xxab" and "cd", the carry is "xab" from position 1 and
            // the window "xabcd"; "abcd" is found at 1 in it, so at 2 in the text.
            const IPT joined = std::min(len, reach - 1);
            window.assign(carry).append(p, static_cast<std::size_t>(joined));
            // Candidates in the window may start in the carry only; those that start in the span
            // are left to the scan below, or they would be reported twice. The window counts as
            // final only if it takes in the whole last span, as otherwise more bytes follow it.
            scan = pattern.Matches(window.data(), static_cast<IPT>(window.size()), std::max(pos - carryPos, IPT{0}),
                                   static_cast<IPT>(carry.size()) - 1, final && joined == len,
                                   [&](IPT at, IPT length) { return found(carryPos + at, window.data() + at, length); });
            if (scan == Scan::Stopped)
                return false;
        }
        // A cut in the window is a short span's: its bytes all wait in the carry.
        if (scan != Scan::Cut &&
            pattern.Matches(p, len, std::max(pos - spanPos, IPT{0}), len, final,
                            [&](IPT at, IPT length) { return found(spanPos + at, p + at, length); }) == Scan::Stopped)
            return false;
        // What may still begin a match: the last reach - 1 bytes, or fewer if a match ended among
        // them, since its bytes are used up.
        const IPT keep = std::max(pos, spanEnd - (reach - 1));
        if (keep >= spanPos) {
            carry.assign(p + (keep - spanPos), static_cast<std::size_t>(spanEnd - keep));
        } else {
            // A span too short to fill the carry alone: with a reach of 4, the carry "xab" from
            // position 1 and the span "c" ending at 5, keep is 2, and the carry becomes "abc".
            carry.erase(0, static_cast<std::size_t>(keep - carryPos));
            carry.append(p, static_cast<std::size_t>(len));
        }
        spanPos = spanEnd;
        return true;
    });
}

// Gives the first match in [start, stop), or position -1 if there is none; returning false from
// the callback ends the walk at once.
TextRange TextDoc::FindMatch(IPT start, IPT stop, std::string_view find, SearchCase sc, const CaseFold& fold) const
{
    TextRange found{-1, 0};
    ForEachMatch(start, stop, FindPattern(find, sc, fold), [&found](IPT pos, const char*, IPT length) {
        found = {pos, length};
        return false;
    });
    return found;
}

// ---- Basic edits -------------------------------------------------------------------

void TextDoc::BasicInsert(IPT pos, const char* bytes, IPT n)
{
    // The recorder is called while the text is still the old one, the listener in Notify when it
    // is already the new one.
    if (recorder_)
        recorder_->Inserting(*this, pos, bytes, n);
    cache_ = {};
    store_->Insert(pos, bytes, n);
    Notify(pos, 0, n);
}

void TextDoc::BasicDelete(IPT pos, IPT n)
{
    // The recorder gets just the range, so it must be called while the bytes are still in the
    // store to be read.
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
    // Taken before the store links the slice's pieces back in, as the length is needed afterwards
    // to walk and report the restored range.
    const IPT n = slice.Length();
    if (recorder_)
        recorder_->Changing(*this);
    store_->Restore(pos, slice);
    // A slice gives no bytes of its own here, so the recorder is told of the change beforehand and
    // gets the text span by span once it can be read from the store.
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
    // The history is told how many bytes the record gains; RestoreSlice takes the same number off
    // again, so the two must stay paired.
    history_.BytesChanged(static_cast<std::ptrdiff_t>(slice->Length()));
    r.slice = std::move(slice);
}

void TextDoc::RestoreSlice(UndoRecord& r)
{
    history_.BytesChanged(-static_cast<std::ptrdiff_t>(r.slice->Length()));
    BasicRestore(r.pos, *r.slice);
    // The text belongs to the store again, and the record must not appear to hold it still.
    r.slice.reset();
}

// Trades the n bytes at the record's position for those in its slice. The old slice must be back
// in the text before the new one is kept, or it would be overwritten and lost. Swapping again with
// the other length brings back the earlier state.
void TextDoc::SwapSlice(UndoRecord& r, IPT n)
{
    std::unique_ptr<TextSlice> out = BasicCut(r.pos, n);
    RestoreSlice(r);
    KeepSlice(r, std::move(out));
}

// Positions are ascending and hold for the text before the edit. However many spans there are, the
// listener hears of one change: spans of 3 bytes at 2 and 10 replaced by 5 bytes each are reported
// as 11 bytes removed and 15 added at 2.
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

// Returns an empty string if all is well, else the first problem found. The store checks itself
// first, then its line lookups are compared with a plain scan for line feeds.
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
            // q steps past the line feed, which gives the next line's start and where to search
            // on: in a span at 10, a line feed at offset 4 makes the start 15.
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
    // Returning false above only ends the walk, so the problem has to be passed on here.
    if (!problem.empty())
        return problem;
    // There is one line more than line feeds, so an empty text has one line.
    if (line != Lines() - 1)
        return std::to_string(line) + " line ends but " + std::to_string(Lines()) + " lines";
    // The line number just past the last one must answer with the end of the text.
    if (LineStart(Lines()) != Length())
        return "the lines end at " + std::to_string(LineStart(Lines())) + ", the text at " + std::to_string(Length());
    return {};
}

} // namespace mle

// The edit control's text: bytes and their line index in a text store (a
// piece tree), undo history, and search. No cursor, no view: those belong
// to the control, which hears about changes through DocListener.
#pragma once

#include "mle/model/casefold.h"
#include "mle/model/editrecorder.h"
#include "mle/model/findpattern.h"
#include "mle/model/textstore.h"
#include "mle/model/undohistory.h"
#include "mle/model/textpos.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace mle {

// One change of the text: at pos, `removed` bytes gave way to `added` bytes.
struct DocChange {
    IPT pos;
    IPT removed;
    IPT added;
};

class DocListener {
public:
    virtual ~DocListener() = default;
    virtual void DocChanged(const DocChange& change) = 0;
};

struct TextRange {
    IPT pos;
    IPT length;
};

// What ReplaceAll did. When the result would pass the text limit nothing
// is replaced and `refused` says by how many bytes it would have.
struct ReplaceResult {
    IPT count = 0;
    IPT refused = 0;
};

// Lines break at LF; a CR before the LF belongs to the line end, a lone CR
// is an ordinary byte. Positions are byte offsets in [0, Length()].
//
// Reading keeps the span of the last byte read at hand, so even a const
// TextDoc is for one thread at a time.
class TextDoc {
public:
    // Deletions up to this long copy their bytes into the history (cheaper
    // than a slice, and they keep no block of the store alive); longer ones
    // keep the store's own pieces as a slice.
    static constexpr IPT kCopyLimit = 4096;

    TextDoc();
    ~TextDoc();
    TextDoc(const TextDoc&) = delete;
    TextDoc& operator=(const TextDoc&) = delete;

    IPT Length() const { return store_->Length(); }
    char ByteAt(IPT pos) const
    {
        // Bytes are mostly read in runs: the span of the last one holds the next.
        const IPT offset = pos - cache_.pos;
        if (offset >= 0 && offset < cache_.length)
            return cache_.data[offset];
        if (pos < 0 || pos >= Length())
            return '\0'; // outside the text: nothing to read
        cache_ = store_->SpanAt(pos);
        return cache_.data[pos - cache_.pos];
    }
    void CopyOut(IPT pos, char* out, IPT n) const;
    std::string Text(IPT pos, IPT n) const;
    std::string Text() const { return Text(0, Length()); }

    IPT Lines() const { return store_->Lines(); }
    // Start of a line; LineStart(Lines()) is the text length.
    IPT LineStart(IPT line) const { return store_->LineStart(line); }
    IPT LineFromPosition(IPT pos) const { return store_->LineFromPosition(pos); }
    // End of the line's text, before its LF or CR LF.
    IPT LineEnd(IPT line) const;
    // The line end Enter inserts: CR LF when the first line end is CR LF, else LF.
    std::string_view LineEndBytes() const;

    // One character back or forward from pos, within the text: a CR LF pair
    // is one character, so no step ever ends between its two bytes.
    IPT PositionBefore(IPT pos) const;
    IPT PositionAfter(IPT pos) const;
    // Word steps by the word rule (wordrule.h): back to the start of the
    // word before pos, and forward past the rest of this word and the
    // non-word bytes after it.
    IPT WordStartBefore(IPT pos) const;
    IPT NextWordStart(IPT pos) const;
    // The word holding pos; a single other byte when pos is on one that is
    // not a line end; empty at a line end or the end of the text.
    TextRange WordAt(IPT pos) const;

    // Calls f(const char* p, IPT n) for the consecutive contiguous pieces
    // of [pos, pos + n), in order; nothing moves.
    template <class F>
    void ForEachPiece(IPT pos, IPT n, F&& f) const
    {
        ForEachSpan(pos, n, [&f](const char* p, IPT len) {
            f(p, len);
            return true;
        });
    }
    // The same, stopping once f returns false.
    template <class F>
    void ForEachSpan(IPT pos, IPT n, F&& f) const
    {
        using Fn = std::remove_reference_t<F>;
        store_->VisitSpans(
            pos, n, [](void* context, const char* p, IPT len) -> bool { return (*static_cast<Fn*>(context))(p, len); },
            const_cast<void*>(static_cast<const void*>(&f)));
    }

    IPT Limit() const { return limit_; }
    void SetLimit(IPT limit) { limit_ = limit; }

    // Inserts what fits below the limit and returns how many bytes that was.
    IPT Insert(IPT pos, const char* bytes, IPT n, EditKind kind = EditKind::Other);
    // Where the store will keep the next n inserted bytes (TextStore::InsertRoom).
    char* InsertRoom(IPT n) { return store_->InsertRoom(n); }
    void Delete(IPT pos, IPT n, EditKind kind = EditKind::Other);
    // Search ignores case (SearchCase::Fold) as `fold` says; in UTF-8 a
    // match can be longer or shorter than the Find text.
    //
    // Replaces every match in [start, stop), left to right and without
    // overlap, in one pass over the text and as one undo step.
    ReplaceResult ReplaceAll(IPT start, IPT stop, std::string_view find, std::string_view replacement,
                             SearchCase sc, const CaseFold& fold = CaseFold::Utf8());
    // The first match starting at or after start and ending by stop; pos -1 if none.
    TextRange FindMatch(IPT start, IPT stop, std::string_view find, SearchCase sc,
                        const CaseFold& fold = CaseFold::Utf8()) const;
    IPT Find(IPT start, IPT stop, std::string_view find, SearchCase sc, const CaseFold& fold = CaseFold::Utf8()) const
    {
        return FindMatch(start, stop, find, sc, fold).pos;
    }

    // Undo and redo one step; the result is the range the cursor should
    // cover afterwards (the restored text, or an empty range where text went).
    std::optional<TextRange> Undo();
    std::optional<TextRange> Redo();
    UndoHistory& History() { return history_; }
    const UndoHistory& History() const { return history_; }

    void SetListener(DocListener* listener) { listener_ = listener; }
    // Trades texts with other: the bytes with their line index and undo
    // history. Each keeps its listener and its limit, and neither is told.
    // Nothing is copied, whatever the texts' sizes.
    void SwapText(TextDoc& other);
    // nullptr: changes are not recorded.
    void SetRecorder(EditRecorder* recorder) { recorder_ = recorder; }

    // Empty when text and line index agree; otherwise what is wrong.
    std::string Check() const;
    const TextStore& Store() const { return *store_; }

private:
    // The only ways bytes change. They keep the line index in step and tell
    // the listener; they record no undo.
    void BasicInsert(IPT pos, const char* bytes, IPT n);
    void BasicDelete(IPT pos, IPT n);
    // Deletes the range into a slice, and puts a slice back.
    std::unique_ptr<TextSlice> BasicCut(IPT pos, IPT n);
    void BasicRestore(IPT pos, TextSlice& slice);
    // A record's slice comes or goes, and the history's total with it.
    void KeepSlice(UndoRecord& r, std::unique_ptr<TextSlice> slice);
    void RestoreSlice(UndoRecord& r);
    // The n bytes at the record's place give way to its slice, and become it.
    void SwapSlice(UndoRecord& r, IPT n);
    // Replaces the spans at `positions`, each oldLength long, by newLength
    // bytes each: one shared replacement, or (perSpan) consecutive pieces of
    // newBytes, in one pass over the text. With `old`, the text from the
    // first span to the last comes back in it as a slice.
    void BasicReplaceSpans(const IPT* positions, std::size_t count, IPT oldLength, const char* newBytes,
                           IPT newLength, bool perSpan, std::unique_ptr<TextSlice>* old = nullptr);

    void Notify(IPT pos, IPT removed, IPT added);
    // Calls f(pos, bytes, length) for each match in [start, stop), left to
    // right and without overlap, with the matched bytes, until f returns false.
    template <class F>
    void ForEachMatch(IPT start, IPT stop, const FindPattern& pattern, F&& f) const;
    // Replace All's edit when the matches differ in length: those of each
    // length as one span record, in turn, all in one undo step.
    void ReplaceByLength(const IPT* positions, const IPT* lengths, std::size_t count, std::string_view oldBytes,
                         std::string_view replacement);
    // The same when the matches are too many to keep as span records.
    void ReplaceStretch(const IPT* positions, const IPT* lengths, std::size_t count, std::string_view replacement);

    std::unique_ptr<TextStore> store_;
    mutable TextSpan cache_; // the span ByteAt read last; emptied by every edit
    UndoHistory history_;
    IPT limit_ = 0x7FFFFFFF;
    DocListener* listener_ = nullptr;
    EditRecorder* recorder_ = nullptr;
};

} // namespace mle

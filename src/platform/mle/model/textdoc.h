// The edit control's text: bytes in a gap buffer, the line index beside
// them, undo history, and search. No cursor, no view: those belong to the
// control, which hears about changes through DocListener.
#pragma once

#include "mle/model/gapvector.h"
#include "mle/model/lineindex.h"
#include "mle/model/undohistory.h"
#include "pmtypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mle {

enum class SearchCase : std::uint8_t { Fold, Exact };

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
class TextDoc {
public:
    TextDoc() = default;
    TextDoc(const TextDoc&) = delete;
    TextDoc& operator=(const TextDoc&) = delete;

    IPT Length() const { return text_.Length(); }
    char ByteAt(IPT pos) const { return text_.ValueAt(pos); }
    void CopyOut(IPT pos, char* out, IPT n) const { text_.CopyOut(pos, out, n); }
    std::string Text(IPT pos, IPT n) const;
    std::string Text() const { return Text(0, Length()); }

    IPT Lines() const { return lines_.Lines(); }
    // Start of a line; LineStart(Lines()) is the text length.
    IPT LineStart(IPT line) const { return lines_.LineStart(line); }
    IPT LineFromPosition(IPT pos) const { return lines_.LineFromPosition(pos); }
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

    // Calls f(const char* p, IPT n) for the one or two contiguous pieces of
    // [pos, pos + n), without moving the gap.
    template <class F>
    void ForEachPiece(IPT pos, IPT n, F&& f) const
    {
        const IPT split = text_.GapStart();
        if (pos < split) {
            const IPT first = std::min(n, split - pos);
            f(text_.Front() + pos, first);
            pos += first;
            n -= first;
        }
        if (n > 0)
            f(text_.Back() + (pos - split), n);
    }

    IPT Limit() const { return limit_; }
    void SetLimit(IPT limit) { limit_ = limit; }

    // Inserts what fits below the limit and returns how many bytes that was.
    IPT Insert(IPT pos, const char* bytes, IPT n, EditKind kind = EditKind::Other);
    void Delete(IPT pos, IPT n, EditKind kind = EditKind::Other);
    // Replaces every match in [start, stop), left to right and without
    // overlap, in one pass over the text and as one undo step.
    ReplaceResult ReplaceAll(IPT start, IPT stop, std::string_view find, std::string_view replacement,
                             SearchCase sc);
    // The first match starting at or after start and ending by stop; -1 if none.
    IPT Find(IPT start, IPT stop, std::string_view find, SearchCase sc) const;

    // Undo and redo one step; the result is the range the cursor should
    // cover afterwards (the restored text, or an empty range where text went).
    std::optional<TextRange> Undo();
    std::optional<TextRange> Redo();
    UndoHistory& History() { return history_; }
    const UndoHistory& History() const { return history_; }

    void SetListener(DocListener* listener) { listener_ = listener; }

    // Empty when text and line index agree; otherwise what is wrong.
    std::string Check() const;

private:
    // The only three ways bytes change. They keep the line index in step
    // and tell the listener; they record no undo.
    void BasicInsert(IPT pos, const char* bytes, IPT n);
    void BasicDelete(IPT pos, IPT n);
    // Replaces the spans at `positions`, each oldLength long, by newLength
    // bytes each: one shared replacement, or (perSpan) consecutive pieces of
    // newBytes. Streams the text once behind the gap.
    void BasicReplaceSpans(const IPT* positions, std::size_t count, IPT oldLength, const char* newBytes,
                           IPT newLength, bool perSpan);

    void IndexInserted(IPT pos, IPT n);
    void IndexDeleted(IPT pos, IPT n);
    void Notify(IPT pos, IPT removed, IPT added);
    template <class F>
    void ForEachMatch(IPT start, IPT stop, std::string_view find, SearchCase sc, F&& f) const;

    GapVector<char> text_;
    LineIndex lines_;
    UndoHistory history_;
    IPT limit_ = 0x7FFFFFFF;
    DocListener* listener_ = nullptr;
};

} // namespace mle

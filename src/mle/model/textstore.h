// Where the bytes of a TextDoc live, and their line index: the one interface
// behind which the document's storage can be exchanged. TextDoc keeps undo,
// search and the steps by character and word above it.
#pragma once

#include "mle/model/textpos.h"

#include <cstddef>
#include <memory>
#include <string>

namespace mle {

// Contiguous bytes of the text: data[0, length) are the bytes at [pos, pos + length).
struct TextSpan {
    IPT pos = 0;
    const char* data = nullptr;
    IPT length = 0;
};

// Text taken out of a store and kept for undo, in the store's own form: the
// piece tree keeps the pieces themselves (references to its blocks, no
// copy). Belongs to the store it came from and must go before it.
class TextSlice {
public:
    virtual ~TextSlice() = default;
    virtual IPT Length() const = 0;
};

class TextStore {
public:
    // Called with consecutive spans; returns false to stop the visit.
    using SpanVisitor = bool (*)(void* context, const char* data, IPT length);

    virtual ~TextStore() = default;

    virtual IPT Length() const = 0;
    // Number of lines: line feeds + 1.
    virtual IPT Lines() const = 0;
    // Start of a line, 0 <= line <= Lines() (Lines() gives the length).
    virtual IPT LineStart(IPT line) const = 0;
    // The number of line feeds before pos.
    virtual IPT LineFromPosition(IPT pos) const = 0;

    // The contiguous span that holds pos, 0 <= pos < Length().
    virtual TextSpan SpanAt(IPT pos) const = 0;
    // Visits [pos, pos + n) as consecutive contiguous spans, in order.
    virtual void VisitSpans(IPT pos, IPT n, SpanVisitor visit, void* context) const = 0;

    // Makes room so that inserting n bytes next cannot run out of memory
    // for the bytes themselves; throws std::bad_alloc when there is none.
    virtual void Reserve(IPT n) = 0;
    // The same before ReplaceSpans over a stretch of `oldSize` bytes that
    // becomes `newSize` bytes long.
    virtual void ReserveReplace(IPT oldSize, IPT newSize) = 0;
    virtual void Insert(IPT pos, const char* bytes, IPT n) = 0;
    // Where the next n inserted bytes will be stored, for a store that keeps
    // them as they come: bytes written there and then inserted from there
    // are not copied. Valid until the next change; nullptr when the store
    // has no such place. Throws std::bad_alloc as Reserve does.
    virtual char* InsertRoom(IPT /*n*/) { return nullptr; }
    virtual void Delete(IPT pos, IPT n) = 0;
    // Deletes [pos, pos + n) and hands it over, to be put back by Restore.
    virtual std::unique_ptr<TextSlice> Cut(IPT pos, IPT n) = 0;
    // Puts a slice this store cut back in at pos; it is empty afterwards.
    virtual void Restore(IPT pos, TextSlice& slice) = 0;
    // Replaces the spans at `positions` (ascending, not overlapping), each
    // oldLength long, by newLength bytes each: one shared replacement, or
    // (perSpan) consecutive pieces of newBytes. With `old`, the text the
    // replacement took the place of (from the first span to the end of the
    // last) is handed over in it, as Cut would, instead of being given up.
    virtual void ReplaceSpans(const IPT* positions, std::size_t count, IPT oldLength, const char* newBytes,
                              IPT newLength, bool perSpan, std::unique_ptr<TextSlice>* old) = 0;

    // Empty when the bytes and their index agree; otherwise what is wrong.
    virtual std::string Check() const = 0;
};

} // namespace mle

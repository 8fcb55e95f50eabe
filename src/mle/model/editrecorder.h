// What records every change of a text as it happens: TextDoc calls it from
// its basic edits, before the bytes change, so the text it is handed is the
// text the change applies to. Undo and redo arrive as the changes they make.
#pragma once

#include "mle/model/textpos.h"

#include <cstddef>

namespace mle {

class TextDoc;

class EditRecorder {
public:
    virtual ~EditRecorder() = default;
    // Before a change whose bytes are told only once it is made (pieces that
    // undo kept, linked back in): the text is still as it was.
    virtual void Changing(const TextDoc& /*doc*/) {}
    // The bytes at [pos, pos + n) were inserted just now, after Changing.
    // Called span by span for a long insert, in order.
    virtual void Inserted(const TextDoc& doc, IPT pos, const char* bytes, IPT n) { Inserting(doc, pos, bytes, n); }
    virtual void Inserting(const TextDoc& doc, IPT pos, const char* bytes, IPT n) = 0;
    virtual void Deleting(const TextDoc& doc, IPT pos, IPT n) = 0;
    // The spans at positions (ascending, oldLength each) give way to newLength
    // bytes each: newBytes shared, or (perSpan) consecutive pieces of it.
    virtual void ReplacingSpans(const TextDoc& doc, const IPT* positions, std::size_t count, IPT oldLength,
                                const char* newBytes, IPT newLength, bool perSpan) = 0;
};

} // namespace mle

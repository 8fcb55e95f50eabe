// The gap buffer: the whole text in one block with a movable hole, and a
// line index of every line start beside it. Edits near the last one are
// cheap; an edit far from it moves all the bytes in between. Kept to
// compare the piece tree against.
#pragma once

#include "mle/model/gapvector.h"
#include "mle/model/lineindex.h"
#include "mle/model/textstore.h"

#include <algorithm>
#include <memory>
#include <string>

namespace mle {

class GapStore final : public TextStore {
public:
    IPT Length() const override { return text_.Length(); }
    IPT Lines() const override { return lines_.Lines(); }
    IPT LineStart(IPT line) const override { return lines_.LineStart(line); }
    IPT LineFromPosition(IPT pos) const override { return lines_.LineFromPosition(pos); }

    TextSpan SpanAt(IPT pos) const override;
    void VisitSpans(IPT pos, IPT n, SpanVisitor visit, void* context) const override;

    void Reserve(IPT n) override { text_.RoomFor(n); }
    void ReserveReplace(IPT oldSize, IPT newSize) override { text_.RoomFor(std::max(newSize - oldSize, IPT{0})); }
    void Insert(IPT pos, const char* bytes, IPT n) override;
    void Delete(IPT pos, IPT n) override;
    // A copy of the bytes: the gap buffer has no blocks to refer to.
    std::unique_ptr<TextSlice> Cut(IPT pos, IPT n) override;
    void Restore(IPT pos, TextSlice& slice) override;
    void ReplaceSpans(const IPT* positions, std::size_t count, IPT oldLength, const char* newBytes,
                      IPT newLength, bool perSpan) override;

    std::string Check() const override;

private:
    void IndexInserted(IPT pos, IPT n);
    void IndexDeleted(IPT pos, IPT n);

    GapVector<char> text_;
    LineIndex lines_;
};

} // namespace mle

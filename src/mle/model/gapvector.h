// A gap vector: elements in one block with a movable hole, so that edits
// near the last edit cost no more than the edit itself.
//
//   [ front ........ | gap ......... | back ........ ]
//   0            gapStart     gapStart+gapLength     capacity
//
// It knows elements and the block that holds them: moving the gap, making
// room (in a PageStore, which it tells of coming writes and gives large
// deletions back to), inserting, deleting, and adding a delta to a range of
// numeric elements. Raw access lets TextDoc's span replacement rearrange
// the block itself. Logical index i lives at i
// (front) or i + gapLength (back).
#pragma once

#include "mle/model/pagestore.h"
#include "mle/model/textpos.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace mle {

template <class T>
class GapVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    IPT Length() const { return length_; }
    IPT GapStart() const { return gapStart_; }
    std::ptrdiff_t GapLength() const { return gapLength_; }

    T ValueAt(IPT i) const { return i < gapStart_ ? Body()[i] : Body()[i + gapLength_]; }
    void SetValueAt(IPT i, T v) { (i < gapStart_ ? Body()[i] : Body()[i + gapLength_]) = v; }

    // The two halves as plain arrays (the back starts at logical index GapStart()).
    const T* Front() const { return Body(); }
    const T* Back() const { return Body() + gapStart_ + gapLength_; }
    IPT BackLength() const { return length_ - gapStart_; }

    // Moves the gap so that it starts before logical index pos.
    void GapTo(IPT pos)
    {
        assert(pos >= 0 && pos <= length_);
        if (pos == gapStart_)
            return;
        T* b = Body();
        if (gapLength_ > 0) {
            if (pos < gapStart_)
                std::memmove(b + pos + gapLength_, b + pos, sizeof(T) * (gapStart_ - pos));
            else
                std::memmove(b + gapStart_, b + gapStart_ + gapLength_, sizeof(T) * (pos - gapStart_));
        }
        gapStart_ = pos;
    }

    // Makes the gap at least n elements long. Growth adds a sixteenth of the
    // length, so the unused part that ever gets touched stays small.
    void RoomFor(IPT n)
    {
        if (gapLength_ >= n)
            return;
        const std::size_t oldCap = Capacity();
        std::size_t want = static_cast<std::size_t>(length_) + n + length_ / 16 + kMinGrowth;
        store_.Grow(want * sizeof(T));
        const std::size_t newCap = Capacity();
        T* b = Body();
        // The back moves to the end of the new block.
        const std::size_t tail = static_cast<std::size_t>(length_ - gapStart_);
        std::memmove(b + newCap - tail, b + oldCap - tail, sizeof(T) * tail);
        gapLength_ = static_cast<std::ptrdiff_t>(newCap - length_);
    }

    void Insert(IPT pos, const T* values, IPT n)
    {
        if (n <= 0)
            return;
        RoomFor(n);
        GapTo(pos);
        // Lets the store fault pages in ahead of a writer that fills it.
        store_.WillWrite(sizeof(T) * static_cast<std::size_t>(gapStart_ + n));
        std::memcpy(Body() + gapStart_, values, sizeof(T) * n);
        gapStart_ += n;
        gapLength_ -= n;
        length_ += n;
    }

    void Delete(IPT pos, IPT n)
    {
        assert(pos >= 0 && n >= 0 && pos + n <= length_);
        if (n <= 0)
            return;
        // Deleting at the gap's end or start needs no move.
        if (pos + n == gapStart_) {
            gapStart_ = pos;
        } else {
            GapTo(pos);
        }
        gapLength_ += n;
        length_ -= n;
        // A large deletion gives its pages back, so emptying a huge text
        // frees its memory.
        if (static_cast<std::size_t>(n) * sizeof(T) >= kReleaseBytes)
            store_.Release(sizeof(T) * gapStart_, sizeof(T) * (gapStart_ + gapLength_));
    }

    void CopyOut(IPT pos, T* out, IPT n) const
    {
        assert(pos >= 0 && n >= 0 && pos + n <= length_);
        if (n == 0)
            return; // an empty vector may have no block at all, and memcpy takes no null
        const IPT first = std::clamp(gapStart_ - pos, IPT{0}, n);
        std::memcpy(out, Body() + pos, sizeof(T) * first);
        std::memcpy(out + first, Body() + pos + first + gapLength_, sizeof(T) * (n - first));
    }

    // Adds delta to the elements [from, to).
    void RangeAddDelta(IPT from, IPT to, T delta)
    {
        T* b = Body();
        IPT i = from;
        for (const IPT end1 = std::min(to, gapStart_); i < end1; ++i)
            b[i] += delta;
        for (T* p = b + i + gapLength_, *e = b + to + gapLength_; p < e; ++p)
            *p += delta;
    }

    // Raw access for bulk operations that rearrange the block themselves
    // (see TextDoc's span replacement): the block, and a way to state the
    // new layout afterwards.
    T* RawBody() { return Body(); }
    void SetLayout(IPT gapStart, std::ptrdiff_t gapLength, IPT length)
    {
        gapStart_ = gapStart;
        gapLength_ = gapLength;
        length_ = length;
        assert(static_cast<std::size_t>(length_ + gapLength_) == Capacity());
    }

private:
    static constexpr IPT kMinGrowth = static_cast<IPT>((64 * 1024) / sizeof(T));
    static constexpr std::size_t kReleaseBytes = 1 << 20;

    T* Body() const { return reinterpret_cast<T*>(store_.Data()); }
    std::size_t Capacity() const { return store_.Capacity() / sizeof(T); }

    PageStore store_;
    IPT length_ = 0;
    IPT gapStart_ = 0;
    std::ptrdiff_t gapLength_ = 0;
};

} // namespace mle

// The piece tree: treap upkeep, the blocks the pieces point into, and the
// edits and look-ups over both.
#include "mle/model/piecetree.h"

#include "mle/model/linefeeds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unistd.h>
#include <utility>

namespace mle {

namespace {

constexpr std::size_t kMinBlock = std::size_t{64} << 10;
constexpr std::size_t kMaxBlock = std::size_t{64} << 20;
// Blocks given up are kept up to this much for the next ones: their pages
// are resident already, so a replacement that writes the text anew while
// it frees the old one touches little fresh memory. A small text keeps
// less, so that its memory stays near its size.
constexpr std::size_t kSpareBytes = std::size_t{64} << 20;
constexpr std::size_t kMinSpareBytes = std::size_t{4} << 20;
// Blocks may hold this many dead bytes beyond the live ones before they
// are compacted, so that small texts are never compacted at all.
constexpr std::size_t kCompactSlack = std::size_t{8} << 20;
// ReplaceSpans works in stretches of this many old bytes.
constexpr IPT kStretch = 4 << 20;
constexpr std::size_t kNodeChunk = 1024;
// Dead pages of the old text go back a huge page at a time.
constexpr std::size_t kReleaseStep = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

} // namespace

// A subtree cut out of the tree, kept for undo until it is put back or
// dropped; listed in the tree so that Compact and Check see its pieces.
class PieceTree::Slice final : public TextSlice {
public:
    Slice(PieceTree& tree, Node* root) : tree_(&tree), root_(root)
    {
        next_ = tree.slices_;
        if (next_)
            next_->prev_ = this;
        tree.slices_ = this;
        tree.sliceBytes_ += static_cast<std::size_t>(Length());
    }
    ~Slice() override
    {
        if (!tree_)
            return;
        PieceTree& tree = *tree_;
        Node* root = Take();
        tree.FreeTree(root);
    }
    Slice(const Slice&) = delete;
    Slice& operator=(const Slice&) = delete;

    IPT Length() const override { return Bytes(root_); }
    PieceTree* Tree() const { return tree_; }
    Node* Root() const { return root_; }
    const Slice* Next() const { return next_; }

    // Takes the pieces of an empty slice (made before the cut, so that
    // nothing can fail once the tree has changed).
    void Hold(Node* root)
    {
        root_ = root;
        tree_->sliceBytes_ += static_cast<std::size_t>(Length());
    }
    // Hands the pieces over and leaves the tree's list.
    Node* Take()
    {
        if (!tree_)
            return nullptr;
        tree_->sliceBytes_ -= static_cast<std::size_t>(Length());
        if (prev_)
            prev_->next_ = next_;
        else
            tree_->slices_ = next_;
        if (next_)
            next_->prev_ = prev_;
        tree_ = nullptr;
        prev_ = next_ = nullptr;
        return std::exchange(root_, nullptr);
    }
    // The tree is going: its node chunks take the pieces along.
    void Orphan()
    {
        tree_ = nullptr;
        root_ = nullptr;
    }

private:
    PieceTree* tree_;
    Node* root_;
    Slice* prev_ = nullptr;
    Slice* next_ = nullptr;
};

PieceTree::~PieceTree()
{
    // Blocks and node chunks go with their owners; slices that outlive the
    // tree are left empty.
    for (Slice* s = slices_; s;) {
        Slice* next = const_cast<Slice*>(s->Next());
        s->Orphan();
        s = next;
    }
}

template <class F>
void PieceTree::ForEachNode(F&& f) const
{
    struct Walk {
        F& f;
        void Visit(Node* t)
        {
            if (!t)
                return;
            Visit(t->left);
            f(t);
            Visit(t->right);
        }
    } walk{f};
    walk.Visit(root_);
    for (const Slice* s = slices_; s; s = s->Next())
        walk.Visit(s->Root());
}

void PieceTree::Update(Node* t)
{
    t->bytes = t->length + Bytes(t->left) + Bytes(t->right);
    t->subLfs = t->lfs + Lfs(t->left) + Lfs(t->right);
}

std::uint32_t PieceTree::NextPriority()
{
    // xorshift32: the same text edited the same way gives the same tree.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
}

// ---- Nodes -------------------------------------------------------------------------

void PieceTree::SpareNodes(std::size_t n)
{
    while (spareNodes_ < n) {
        auto chunk = std::make_unique<Node[]>(kNodeChunk);
        for (std::size_t i = 0; i < kNodeChunk; ++i) {
            chunk[i].left = freeNodes_;
            freeNodes_ = &chunk[i];
        }
        nodeChunks_.push_back(std::move(chunk));
        spareNodes_ += kNodeChunk;
    }
}

PieceTree::Node* PieceTree::NewNode(const char* data, IPT length, IPT lfs, std::uint32_t block)
{
    SpareNodes(1);
    Node* t = freeNodes_;
    freeNodes_ = t->left;
    --spareNodes_;
    *t = Node{nullptr, nullptr, data, length, lfs, length, lfs, NextPriority(), block};
    ++blocks_[block]->pieces;
    return t;
}

void PieceTree::FreeNode(Node* t)
{
    const std::uint32_t block = t->block;
    t->left = freeNodes_;
    freeNodes_ = t;
    ++spareNodes_;
    --blocks_[block]->pieces;
    ReleaseIfUnused(block);
}

void PieceTree::FreeTree(Node* t)
{
    if (!t)
        return;
    FreeTree(t->left);
    FreeTree(t->right);
    FreeNode(t);
}

// ---- The treap ---------------------------------------------------------------------

PieceTree::Node* PieceTree::Merge(Node* a, Node* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->priority > b->priority) {
        a->right = Merge(a->right, b);
        Update(a);
        return a;
    }
    b->left = Merge(a, b->left);
    Update(b);
    return b;
}

void PieceTree::Split(Node* t, IPT pos, Node*& l, Node*& r)
{
    if (!t) {
        l = r = nullptr;
        return;
    }
    const IPT leftBytes = Bytes(t->left);
    if (pos <= leftBytes) {
        Split(t->left, pos, l, t->left);
        Update(t);
        r = t;
    } else {
        Split(t->right, pos - leftBytes - t->length, t->right, r);
        Update(t);
        l = t;
    }
}

void PieceTree::CutAt(IPT pos)
{
    std::vector<Node*> path;
    IPT at = pos;
    Node* t = root_;
    while (t) {
        path.push_back(t);
        const IPT leftBytes = Bytes(t->left);
        if (at <= leftBytes) {
            if (at == leftBytes)
                return; // already between two pieces
            t = t->left;
        } else if (at >= leftBytes + t->length) {
            if (at == leftBytes + t->length)
                return;
            at -= leftBytes + t->length;
            t = t->right;
        } else {
            at -= leftBytes;
            break;
        }
    }
    if (!t)
        return;
    // t keeps its head; its tail becomes a piece of its own, linked in
    // right after it with a rank of its own.
    const IPT tail = t->length - at;
    const IPT headLfs = at <= tail ? CountLineFeeds(t->data, at) : t->lfs - CountLineFeeds(t->data + at, tail);
    Node* rest = NewNode(t->data + at, tail, t->lfs - headLfs, t->block);
    t->length = at;
    t->lfs = headLfs;
    for (Node* n : path) {
        n->bytes -= tail;
        n->subLfs -= rest->lfs;
    }
    Node* l;
    Node* r;
    Split(root_, pos, l, r);
    root_ = Merge(Merge(l, rest), r);
}

// A treap of the nodes in their order, in linear time: each node hangs the
// run of lower-priority nodes before it as its left subtree.
PieceTree::Node* PieceTree::Build(const std::vector<Node*>& nodes)
{
    std::vector<Node*> spine;
    for (Node* x : nodes) {
        Node* last = nullptr;
        while (!spine.empty() && spine.back()->priority < x->priority) {
            last = spine.back();
            spine.pop_back();
        }
        x->left = last;
        if (!spine.empty())
            spine.back()->right = x;
        spine.push_back(x);
    }
    if (spine.empty())
        return nullptr;
    // Sums bottom-up: children before parents.
    struct Sum {
        static void Of(Node* t)
        {
            if (!t)
                return;
            Of(t->left);
            Of(t->right);
            Update(t);
        }
    };
    Sum::Of(spine.front());
    return spine.front();
}

// ---- Blocks ------------------------------------------------------------------------

PieceTree::Block& PieceTree::RoomFor(std::size_t n)
{
    if (current_ != UINT32_MAX) {
        Block& b = *blocks_[current_];
        if (b.store.Capacity() - b.used >= n)
            return b;
    }
    std::unique_ptr<Block> block;
    const auto spare = std::find_if(spare_.begin(), spare_.end(),
                                    [n](const std::unique_ptr<Block>& b) { return b->store.Capacity() >= n; });
    if (spare != spare_.end()) {
        block = std::move(*spare);
        spare_.erase(spare);
        spareBytes_ -= block->store.Capacity();
        block->used = 0;
        block->pieces = 0;
    } else {
        // Blocks grow with the text, so that a large load needs few of them
        // and a small text little memory.
        const std::size_t size =
            RoundUp(std::max(n, std::clamp(static_cast<std::size_t>(Length()) / 4, kMinBlock, kMaxBlock)), kMinBlock);
        block = std::make_unique<Block>();
        block->store.Grow(size);
    }
    std::uint32_t index;
    if (!freeBlocks_.empty()) {
        index = freeBlocks_.back();
        freeBlocks_.pop_back();
        blocks_[index] = std::move(block);
    } else {
        index = static_cast<std::uint32_t>(blocks_.size());
        blocks_.push_back(std::move(block));
    }
    const std::uint32_t previous = current_;
    current_ = index;
    if (previous != UINT32_MAX)
        ReleaseIfUnused(previous);
    return *blocks_[current_];
}

void PieceTree::ReleaseIfUnused(std::uint32_t block)
{
    if (block == current_ || blocks_[block]->pieces != 0)
        return;
    usedBytes_ -= blocks_[block]->used;
    spareBytes_ += blocks_[block]->store.Capacity();
    if (block < deadRuns_.size()) {
        // Given up by a replacement that writes the text anew: its pages go
        // back now rather than wait among the spares while the new text
        // grows.
        deadRuns_[block] = {}; // the place may take another block
        blocks_[block]->store.Release(0, blocks_[block]->store.Capacity());
    }
    spare_.push_back(std::move(blocks_[block]));
    freeBlocks_.push_back(block);
    const std::size_t keep = std::clamp(static_cast<std::size_t>(Length()), kMinSpareBytes, kSpareBytes);
    while (spareBytes_ > keep) {
        spareBytes_ -= spare_.front()->store.Capacity();
        spare_.erase(spare_.begin());
    }
}

// Amortised: a compaction copies at most the live bytes of blocks that hold
// more dead bytes than live ones, and the next one waits until at least
// kCompactSlack (or an eighth of the text) more bytes have died.
void PieceTree::MaybeCompact()
{
    const std::size_t live = LiveBytes();
    const std::size_t dead = usedBytes_ - live;
    deadFloor_ = std::min(deadFloor_, dead);
    const std::size_t slack = std::max(kCompactSlack, live / 8);
    if (dead <= live + slack || dead <= deadFloor_ + slack)
        return;
    try {
        Compact();
    } catch (const std::bad_alloc&) {
        // No room for the copies: the blocks stay as they are, every piece
        // moved so far is whole.
    }
    deadFloor_ = usedBytes_ - LiveBytes();
}

void PieceTree::Compact()
{
    ++compactions_;
    std::vector<std::size_t> live(blocks_.size());
    ForEachNode([&live](const Node* t) { live[t->block] += static_cast<std::size_t>(t->length); });
    std::vector<bool> moving(blocks_.size());
    std::size_t toMove = 0;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i] && live[i] < blocks_[i]->used / 2) {
            moving[i] = true;
            toMove += live[i];
        }
    }
    // The newest block too, when it is mostly dead: new bytes then go to a
    // fresh one.
    if (current_ != UINT32_MAX && moving[current_]) {
        const std::uint32_t old = current_;
        current_ = UINT32_MAX;
        ReleaseIfUnused(old);
        if (!blocks_[old])
            moving[old] = false; // its place may take the new block
    }
    if (toMove > 0) {
        Block& dest = RoomFor(toMove);
        dest.store.WillWrite(dest.used + toMove);
        const std::uint32_t to = current_;
        ForEachNode([&](Node* t) {
            if (t->block >= moving.size() || !moving[t->block])
                return;
            const auto n = static_cast<std::size_t>(t->length);
            char* at = dest.store.Data() + dest.used;
            std::memcpy(at, t->data, n);
            --blocks_[t->block]->pieces;
            t->data = at;
            t->block = to;
            ++dest.pieces;
            dest.used += n;
            usedBytes_ += n;
        });
    }
    for (std::size_t i = 0; i < moving.size(); ++i)
        if (moving[i] && blocks_[i])
            ReleaseIfUnused(static_cast<std::uint32_t>(i));
}

// ---- Look-ups ----------------------------------------------------------------------

IPT PieceTree::Length() const { return Bytes(root_); }

IPT PieceTree::Lines() const { return Lfs(root_) + 1; }

IPT PieceTree::LineStart(IPT line) const
{
    if (line <= 0)
        return 0;
    if (line >= Lines())
        return Length();
    // The start of `line` follows its line-th line feed.
    IPT k = line;
    IPT base = 0;
    for (const Node* t = root_; t;) {
        const IPT leftLfs = Lfs(t->left);
        if (k <= leftLfs) {
            t = t->left;
        } else if (k <= leftLfs + t->lfs) {
            return base + Bytes(t->left) + NthLineFeed(t->data, t->length, k - leftLfs) + 1;
        } else {
            k -= leftLfs + t->lfs;
            base += Bytes(t->left) + t->length;
            t = t->right;
        }
    }
    return Length();
}

const PieceTree::Node* PieceTree::PieceAt(IPT pos, IPT& start, IPT& lfsBefore) const
{
    start = 0;
    lfsBefore = 0;
    for (const Node* t = root_; t;) {
        const IPT leftBytes = Bytes(t->left);
        if (pos < leftBytes) {
            t = t->left;
        } else if (pos < leftBytes + t->length) {
            start += leftBytes;
            lfsBefore += Lfs(t->left);
            return t;
        } else {
            start += leftBytes + t->length;
            lfsBefore += Lfs(t->left) + t->lfs;
            pos -= leftBytes + t->length;
            t = t->right;
        }
    }
    return nullptr;
}

IPT PieceTree::LineFromPosition(IPT pos) const
{
    IPT start;
    IPT lfsBefore;
    const Node* t = PieceAt(pos, start, lfsBefore);
    return t ? lfsBefore + CountLineFeeds(t->data, pos - start) : Lines() - 1;
}

TextSpan PieceTree::SpanAt(IPT pos) const
{
    IPT start;
    IPT lfsBefore;
    const Node* t = PieceAt(pos, start, lfsBefore);
    return t ? TextSpan{start, t->data, t->length} : TextSpan{Length(), nullptr, 0};
}

void PieceTree::VisitSpans(IPT pos, IPT n, SpanVisitor visit, void* context) const
{
    struct Walk {
        IPT from;
        IPT to;
        SpanVisitor visit;
        void* context;
        // Visits the part of t's subtree (starting at base) inside [from, to).
        bool Visit(const Node* t, IPT base) const
        {
            if (!t || from >= base + t->bytes || to <= base)
                return true;
            if (!Visit(t->left, base))
                return false;
            const IPT start = base + Bytes(t->left);
            const IPT end = start + t->length;
            const IPT a = std::max(from, start);
            const IPT b = std::min(to, end);
            if (a < b && !visit(context, t->data + (a - start), b - a))
                return false;
            return Visit(t->right, end);
        }
    };
    if (n > 0)
        Walk{pos, pos + n, visit, context}.Visit(root_, 0);
}

// ---- Edits -------------------------------------------------------------------------

void PieceTree::AddPieces(const char* data, IPT n, Node* extend, IPT& extended, std::vector<Node*>& out)
{
    extended = 0;
    if (extend && extend->block == current_ && extend->data + extend->length == data)
        extended = std::min(n, kMaxPiece - extend->length);
    for (IPT at = extended; at < n;) {
        const IPT length = std::min(n - at, kMaxPiece);
        out.push_back(NewNode(data + at, length, CountLineFeeds(data + at, length), current_));
        at += length;
    }
}

// Links n bytes that were just appended to the newest block in at pos.
void PieceTree::InsertNodes(IPT pos, const char* data, IPT n)
{
    // Everything that can fail comes first: nodes for every piece and for
    // the one split.
    SpareNodes(static_cast<std::size_t>(n / kMaxPiece) + 3);
    // The piece that ends at pos, and the path down to it: typing goes on
    // at the end of the piece it lengthened last.
    std::vector<Node*> path;
    Node* before = nullptr;
    if (pos > 0) {
        IPT at = pos - 1;
        for (Node* t = root_; t;) {
            path.push_back(t);
            const IPT leftBytes = Bytes(t->left);
            if (at < leftBytes) {
                t = t->left;
            } else if (at < leftBytes + t->length) {
                if (at == leftBytes + t->length - 1)
                    before = t;
                break;
            } else {
                at -= leftBytes + t->length;
                t = t->right;
            }
        }
    }
    std::vector<Node*> nodes;
    IPT extended = 0;
    AddPieces(data, n, before, extended, nodes);
    blocks_[current_]->used += static_cast<std::size_t>(n);
    usedBytes_ += static_cast<std::size_t>(n);
    if (extended > 0) {
        const IPT lfs = CountLineFeeds(data, extended);
        before->length += extended;
        before->lfs += lfs;
        for (Node* t : path) {
            t->bytes += extended;
            t->subLfs += lfs;
        }
    }
    if (nodes.empty())
        return;
    CutAt(pos + extended);
    Node* l;
    Node* r;
    Split(root_, pos + extended, l, r);
    root_ = Merge(Merge(l, Build(nodes)), r);
}

void PieceTree::Insert(IPT pos, const char* bytes, IPT n)
{
    if (n <= 0)
        return;
    Block& block = RoomFor(static_cast<std::size_t>(n));
    char* at = block.store.Data() + block.used;
    // No prefaulting ahead of a load's imports: on the virtual machine this
    // was measured on, pages the kernel faults in on a writer's behalf cost
    // several times those the writer faults in itself, and the second thread takes
    // a core the load needs (opening 1 GiB on 2 busy cores: medians of 1.5 s
    // and 2.0 s against 3.4 s and 3.0 s in two runs of five).
    if (bytes != at) // else written in place, into the room InsertRoom lent
        std::memcpy(at, bytes, static_cast<std::size_t>(n));
    InsertNodes(pos, at, n);
    MaybeCompact();
}

char* PieceTree::InsertRoom(IPT n)
{
    if (n <= 0)
        return nullptr;
    Block& block = RoomFor(static_cast<std::size_t>(n));
    return block.store.Data() + block.used;
}

void PieceTree::Delete(IPT pos, IPT n)
{
    DeleteRange(pos, n);
    MaybeCompact();
}

std::unique_ptr<TextSlice> PieceTree::Cut(IPT pos, IPT n)
{
    auto slice = std::make_unique<Slice>(*this, nullptr);
    if (n > 0)
        slice->Hold(Detach(pos, n));
    return slice;
}

void PieceTree::Restore(IPT pos, TextSlice& slice)
{
    auto& s = static_cast<Slice&>(slice);
    if (s.Tree() != this || !s.Root())
        return;
    SpareNodes(1);
    CutAt(pos);
    Node* middle = s.Take();
    Node* l;
    Node* r;
    Split(root_, pos, l, r);
    root_ = Merge(Merge(l, middle), r);
    MaybeCompact();
}

PieceTree::Node* PieceTree::Detach(IPT pos, IPT n)
{
    SpareNodes(2);
    CutAt(pos);
    CutAt(pos + n);
    Node* l;
    Node* middle;
    Node* r;
    Split(root_, pos, l, r);
    Split(r, n, middle, r);
    root_ = Merge(l, r);
    return middle;
}

void PieceTree::DeleteRange(IPT pos, IPT n)
{
    if (n > 0)
        FreeTree(Detach(pos, n));
}

// Room for the first stretch: the later ones mostly reuse what the earlier
// ones gave up.
void PieceTree::ReserveReplace(IPT /*oldSize*/, IPT newSize)
{
    if (newSize > 0)
        RoomFor(static_cast<std::size_t>(std::min(newSize, kStretch)));
    SpareNodes(static_cast<std::size_t>(std::min(newSize, kStretch) / kMaxPiece) + 5);
}

// The text from the first span to the last is written afresh into the
// newest block and takes the place of the old, a stretch of a few MiB at a
// time: the blocks the old text leaves go back as the new text is written,
// so a replacement over the whole text does not hold it twice.
//
// Kept for undo (`old`), the old text stays whole, so the stretches join
// up: the slice is the one range from the first span to the last, and the
// new text takes the place of all of it.
void PieceTree::ReplaceSpans(const IPT* positions, std::size_t count, IPT oldLength, const char* newBytes,
                             IPT newLength, bool perSpan, std::unique_ptr<TextSlice>* old)
{
    // Made first, so that nothing can fail once the tree has changed.
    std::unique_ptr<Slice> slice = old ? std::make_unique<Slice>(*this, nullptr) : nullptr;
    Node* kept = nullptr;
    deadRuns_.assign(old ? 0 : blocks_.size(), DeadRun{});
    IPT shift = 0; // what the stretches before did to the length
    for (std::size_t i = 0; i < count;) {
        std::size_t j = i + 1;
        while (j < count && positions[j] + oldLength - positions[i] <= kStretch)
            ++j;
        // The stretch also takes the text up to the next one, unless that
        // is far: a few bytes left between two stretches would keep the
        // whole block of the old text that holds them.
        IPT end = positions[j - 1] + oldLength;
        if (j < count && (old || positions[j] - end < kStretch))
            end = positions[j];
        ReplaceStretch(positions + i, j - i, shift, oldLength, end,
                       newBytes + (perSpan ? i * static_cast<std::size_t>(newLength) : 0), newLength, perSpan,
                       old ? &kept : nullptr);
        shift += static_cast<IPT>(j - i) * (newLength - oldLength);
        i = j;
    }
    deadRuns_.clear();
    if (old) {
        slice->Hold(kept);
        *old = std::move(slice);
    }
    MaybeCompact();
}

void PieceTree::ReplaceStretch(const IPT* positions, std::size_t count, IPT shift, IPT oldLength, IPT end,
                               const char* newBytes, IPT newLength, bool perSpan, Node** kept)
{
    const IPT first = positions[0] + shift;
    const IPT oldEnd = end + shift;
    const IPT size = oldEnd - first + static_cast<IPT>(static_cast<std::int64_t>(count) * (newLength - oldLength));
    if (size > 0) {
        Block& block = RoomFor(static_cast<std::size_t>(size));
        // Pages faulted in ahead are resident before the old text they
        // replace is gone: none beyond this stretch.
        block.store.WillWrite(block.used + static_cast<std::size_t>(size),
                              block.used + static_cast<std::size_t>(size));
    }
    SpareNodes(static_cast<std::size_t>(size / kMaxPiece) + 5);
    char* const out = size > 0 ? blocks_[current_]->store.Data() + blocks_[current_]->used : nullptr;
    struct Writer {
        const IPT* positions;
        std::size_t count;
        IPT shift;
        IPT oldLength;
        const char* newBytes;
        IPT newLength;
        bool perSpan;
        char* dst;
        IPT spanPos; // where the span being visited starts
        IPT read;    // the old bytes before this are written or replaced
        std::size_t next = 0;

        void Replacement()
        {
            if (newLength > 0) {
                std::memcpy(dst, newBytes + (perSpan ? next * static_cast<std::size_t>(newLength) : 0),
                            static_cast<std::size_t>(newLength));
                dst += newLength;
            }
            read = positions[next] + shift + oldLength;
            ++next;
        }
        void Span(const char* p, IPT n)
        {
            const IPT end = spanPos + n;
            for (;;) {
                const bool match = next < count && positions[next] + shift <= end;
                const IPT to = match ? positions[next] + shift : end;
                const IPT from = std::max(read, spanPos);
                if (from < to) {
                    std::memcpy(dst, p + (from - spanPos), static_cast<std::size_t>(to - from));
                    dst += to - from;
                    read = to;
                }
                if (!match)
                    break;
                Replacement();
            }
            spanPos = end;
        }
    } writer{positions, count, shift, oldLength, newBytes, newLength, perSpan, out, first, first};
    VisitSpans(
        first, oldEnd - first,
        [](void* context, const char* p, IPT n) {
            static_cast<Writer*>(context)->Span(p, n);
            return true;
        },
        &writer);
    while (writer.next < count) // empty spans at the very end
        writer.Replacement();
    if (oldEnd > first) {
        Node* dead = Detach(first, oldEnd - first);
        if (kept)
            *kept = Merge(*kept, dead);
        else
            FreeDeadText(dead);
    }
    if (size > 0)
        InsertNodes(first, out, size);
}

// No two pieces share a byte, and the pieces of a stretch mostly lie one
// after the other in their blocks: what they covered, and every page inside
// it, is dead once they go. Giving those pages back as the stretches pass
// keeps the old text from being held twice until its blocks are given up
// whole.
void PieceTree::FreeDeadText(Node* t)
{
    if (!t)
        return;
    FreeDeadText(t->left);
    Node* right = t->right;
    if (t->block < deadRuns_.size()) {
        Block& block = *blocks_[t->block];
        DeadRun& run = deadRuns_[t->block];
        // Whole huge pages of the address space: giving back part of one
        // splits it, and the memory then comes back in small pages, each
        // fault costing about as much as a huge one.
        const auto skew = reinterpret_cast<std::uintptr_t>(block.store.Data()) % kReleaseStep;
        auto hugePageAbove = [skew](std::size_t offset) { return RoundUp(offset + skew, kReleaseStep) - skew; };
        const auto from = static_cast<std::size_t>(t->data - block.store.Data());
        if (run.to != from || run.from == run.to)
            run = {from, from, hugePageAbove(from)};
        run.to = from + static_cast<std::size_t>(t->length);
        if (run.to >= run.released + kReleaseStep) {
            const std::size_t upTo = hugePageAbove(run.to + 1) - kReleaseStep;
            block.store.Release(run.released, upTo);
            run.released = upTo;
        }
    }
    FreeNode(t);
    FreeDeadText(right);
}

// ---- Checks ------------------------------------------------------------------------

std::size_t PieceTree::Pieces() const
{
    struct Count {
        static std::size_t Of(const Node* t) { return t ? 1 + Of(t->left) + Of(t->right) : 0; }
    };
    return Count::Of(root_);
}

std::size_t PieceTree::Depth() const
{
    struct Deepest {
        static std::size_t Of(const Node* t) { return t ? 1 + std::max(Of(t->left), Of(t->right)) : 0; }
    };
    return Deepest::Of(root_);
}

std::size_t PieceTree::Blocks() const
{
    return blocks_.size() - freeBlocks_.size();
}

std::string PieceTree::Check() const
{
    std::vector<std::size_t> pieces(blocks_.size());
    std::string problem;
    struct Walk {
        const PieceTree& tree;
        std::vector<std::size_t>& pieces;
        std::string& problem;
        void Visit(const Node* t)
        {
            if (!t || !problem.empty())
                return;
            Visit(t->left);
            Visit(t->right);
            if (!problem.empty())
                return;
            const Block* b = t->block < tree.blocks_.size() ? tree.blocks_[t->block].get() : nullptr;
            if (!b || t->data < b->store.Data() ||
                t->data + t->length > b->store.Data() + b->used)
                problem = "a piece lies outside its block";
            else if (t->length <= 0 || t->length > kMaxPiece)
                problem = "a piece of " + std::to_string(t->length) + " bytes";
            else if (t->lfs != CountLineFeeds(t->data, t->length))
                problem = "a piece counts " + std::to_string(t->lfs) + " line feeds but holds " +
                          std::to_string(CountLineFeeds(t->data, t->length));
            else if (t->bytes != t->length + Bytes(t->left) + Bytes(t->right) ||
                     t->subLfs != t->lfs + Lfs(t->left) + Lfs(t->right))
                problem = "a subtree's counts do not add up";
            else if ((t->left && t->left->priority > t->priority) || (t->right && t->right->priority > t->priority))
                problem = "a child outranks its parent";
            else
                ++pieces[t->block];
        }
    } walk{*this, pieces, problem};
    walk.Visit(root_);
    std::size_t sliceBytes = 0;
    for (const Slice* s = slices_; s && problem.empty(); s = s->Next()) {
        if (s->Tree() != this)
            return "a listed slice belongs to no tree";
        walk.Visit(s->Root());
        sliceBytes += static_cast<std::size_t>(s->Length());
    }
    if (!problem.empty())
        return problem;
    if (sliceBytes != sliceBytes_)
        return "slices hold " + std::to_string(sliceBytes) + " bytes but count " + std::to_string(sliceBytes_);
    std::size_t used = 0;
    for (const auto& b : blocks_)
        used += b ? b->used : 0;
    if (used != usedBytes_)
        return "blocks use " + std::to_string(used) + " bytes but count " + std::to_string(usedBytes_);
    if (usedBytes_ < LiveBytes())
        return "pieces point to more bytes than the blocks hold";
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (!blocks_[i])
            continue;
        if (blocks_[i]->pieces != pieces[i])
            return "block " + std::to_string(i) + " counts " + std::to_string(blocks_[i]->pieces) + " pieces but has " +
                   std::to_string(pieces[i]);
        if (pieces[i] == 0 && i != current_)
            return "block " + std::to_string(i) + " is kept without pieces";
    }
    return {};
}

} // namespace mle

// The piece tree: the text as a sequence of pieces, each a run of bytes in
// a block that never moves, kept in a treap (a binary search tree balanced
// by random priorities) whose nodes carry the byte and line-feed counts of
// their subtree. An edit cuts at most two pieces and links a few nodes, so
// it costs the same wherever it happens; a line start or a position's line
// is found by one descent and a scan of one piece.
//
// Bytes only ever go in at the end of the newest block: a load fills large
// blocks one after the other with no copy on growth, typing lengthens the
// piece it typed into, and a block whose pieces are all gone is given up
// (kept a while for reuse). The file is read into these blocks, never
// mapped, so what another program does to it later cannot touch the text.
//
// A cut takes the pieces of a range out of the tree whole, as a slice that
// undo keeps (a subtree of its own): no byte is copied, and putting them
// back links the subtree in again. Pieces in slices keep their blocks as
// pieces in the tree do. When the blocks hold more than about twice the
// bytes that pieces still point to, the blocks that are mostly dead are
// compacted: their pieces, in the tree and in slices, get copies of their
// bytes in the newest block, and the old blocks are given up.
//
//     blocks   [ab.....c] [..d...]  [efg..]        . dead bytes
//     tree      a-b-c-d                            slices: e-f-g
//     compact  [efg..] [abcdefg]                   (the new block)
#pragma once

#include "mle/model/pagestore.h"
#include "mle/model/textstore.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace mle {

class PieceTree final : public TextStore {
public:
    // Pieces never grow past this, so that finding a line feed inside one
    // scans little.
    static constexpr IPT kMaxPiece = 16 * 1024;

    PieceTree() = default;
    ~PieceTree() override;
    PieceTree(const PieceTree&) = delete;
    PieceTree& operator=(const PieceTree&) = delete;

    IPT Length() const override;
    IPT Lines() const override;
    IPT LineStart(IPT line) const override;
    IPT LineFromPosition(IPT pos) const override;

    TextSpan SpanAt(IPT pos) const override;
    void VisitSpans(IPT pos, IPT n, SpanVisitor visit, void* context) const override;

    void Reserve(IPT n) override { RoomFor(static_cast<std::size_t>(n)); }
    void ReserveReplace(IPT oldSize, IPT newSize) override;
    void Insert(IPT pos, const char* bytes, IPT n) override;
    char* InsertRoom(IPT n) override;
    void Delete(IPT pos, IPT n) override;
    std::unique_ptr<TextSlice> Cut(IPT pos, IPT n) override;
    void Restore(IPT pos, TextSlice& slice) override;
    void ReplaceSpans(const IPT* positions, std::size_t count, IPT oldLength, const char* newBytes,
                      IPT newLength, bool perSpan, std::unique_ptr<TextSlice>* old) override;

    std::string Check() const override;

    // How many pieces and blocks hold the text, and how deep the tree is
    // (for tests and benchmarks).
    std::size_t Pieces() const;
    std::size_t Blocks() const;
    std::size_t Depth() const;
    // Bytes written into blocks, and of those the bytes that pieces in the
    // tree or in slices still point to.
    std::size_t UsedBytes() const { return usedBytes_; }
    std::size_t LiveBytes() const { return static_cast<std::size_t>(Length()) + sliceBytes_; }
    // How many times blocks were compacted.
    std::size_t Compactions() const { return compactions_; }

private:
    class Slice;

    struct Node {
        Node* left;
        Node* right;
        const char* data; // the piece's bytes
        IPT length;       // of the piece
        IPT lfs;          // line feeds in the piece
        IPT bytes;        // of the subtree
        IPT subLfs;       // line feeds in the subtree
        std::uint32_t priority;
        std::uint32_t block;
    };
    // Bytes are only ever appended; pieces point into [0, used).
    struct Block {
        PageStore store;
        std::size_t used = 0;
        std::size_t pieces = 0; // nodes that point into the block
    };

    static IPT Bytes(const Node* t) { return t ? t->bytes : 0; }
    static IPT Lfs(const Node* t) { return t ? t->subLfs : 0; }
    static void Update(Node* t);

    // The piece holding pos, where it starts and the line feeds before it;
    // null at the end of the text.
    const Node* PieceAt(IPT pos, IPT& start, IPT& lfsBefore) const;

    Node* NewNode(const char* data, IPT length, IPT lfs, std::uint32_t block);
    void FreeNode(Node* t);
    void FreeTree(Node* t);
    // Keeps n nodes ready, so that the splits of an edit cannot fail halfway.
    void SpareNodes(std::size_t n);

    Node* Merge(Node* a, Node* b);
    // l: the first pos bytes of t; r: the rest. pos lies between two pieces.
    void Split(Node* t, IPT pos, Node*& l, Node*& r);
    // Makes pos lie between two pieces, cutting the piece it falls inside.
    void CutAt(IPT pos);
    Node* Build(const std::vector<Node*>& nodes);

    // The newest block with room for n more bytes.
    Block& RoomFor(std::size_t n);
    void ReleaseIfUnused(std::uint32_t block);
    // Compacts when the blocks hold much more than the live bytes; called
    // at the end of an edit, where nothing points into the blocks any more.
    void MaybeCompact();
    void Compact();
    // Calls f(Node*) for every piece in the tree, in order, then in slices.
    template <class F>
    void ForEachNode(F&& f) const;
    // Takes the pieces of [pos, pos + n) out of the tree, as a subtree.
    Node* Detach(IPT pos, IPT n);
    void DeleteRange(IPT pos, IPT n);
    // Appends n bytes (already in the newest block at its end) as pieces:
    // the first ones lengthen `extend` when it ends there.
    void AddPieces(const char* data, IPT n, Node* extend, IPT& extended, std::vector<Node*>& out);
    void InsertNodes(IPT pos, const char* data, IPT n);
    // ReplaceSpans over one stretch, from the first span to `end` (at or
    // after the last span's end); positions and end are before the edit,
    // shift is what the stretches before did to them. The old pieces are
    // appended to *kept when it is given, else freed.
    void ReplaceStretch(const IPT* positions, std::size_t count, IPT shift, IPT oldLength, IPT end,
                        const char* newBytes, IPT newLength, bool perSpan, Node** kept);
    // Frees the pieces of a subtree that nothing else points to, and gives
    // the pages they alone covered back to the system.
    void FreeDeadText(Node* t);
    std::uint32_t NextPriority();

    Node* root_ = nullptr;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<std::uint32_t> freeBlocks_; // empty places in blocks_
    std::vector<std::unique_ptr<Block>> spare_; // given up, oldest first
    std::size_t spareBytes_ = 0;
    std::uint32_t current_ = UINT32_MAX; // the block that takes new bytes
    std::vector<std::unique_ptr<Node[]>> nodeChunks_;
    Node* freeNodes_ = nullptr;
    std::size_t spareNodes_ = 0;
    std::uint32_t seed_ = 0x9E3779B9u;
    std::size_t usedBytes_ = 0;  // the sum of the blocks' used bytes
    std::size_t sliceBytes_ = 0; // the bytes of the pieces in slices
    Slice* slices_ = nullptr;    // every slice not yet put back or dropped
    // The dead bytes left after the last compaction (or fewer, since):
    // the next one waits until some more have died, so that a block that
    // cannot be compacted (the newest) is not looked at on every edit.
    std::size_t deadFloor_ = 0;
    std::size_t compactions_ = 0;
    // While ReplaceSpans runs, for each block: the run of bytes its pieces
    // gave up last, [from, to), and how far (from `from` on, page aligned)
    // its pages went back. Stretches die in text order, which is mostly
    // block order, so the runs grow across stretches.
    struct DeadRun {
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t released = 0;
    };
    std::vector<DeadRun> deadRuns_;
};

} // namespace mle

// Undo history of the text: records of (kind, position, bytes), grouped into
// steps, with one merge rule for typing.
#pragma once

#include "mle/model/gapvector.h"
#include "mle/model/textstore.h"
#include "mle/model/textpos.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace mle {

// Where an edit came from; decides which edits may merge into one step.
enum class EditKind : std::uint8_t { Other, Typing, Backspace, ForwardDelete, Import };

// ReplaceText: a Replace All whose spans were too many to keep; the whole
// stretch it rewrote is kept instead, as a slice.
enum class RecordKind : std::uint8_t { Insert, Delete, ReplaceSpans, ReplaceText };

// A batch of equal-length spans replaced by one replacement each, in one pass.
// Positions and bytes are only ever appended, so each is one array in
// front of its gap, and grew without being copied.
struct SpanEdit {
    GapVector<IPT> positions; // ascending, before the edit
    IPT oldLength = 0;        // length of every replaced span
    GapVector<char> oldBytes; // the spans' bytes, concatenated
    std::string replacement;  // what each span became

    std::size_t Count() const { return static_cast<std::size_t>(positions.Length()); }
    const IPT* Positions() const { return positions.Front(); }
    const char* OldBytes() const { return oldBytes.Front(); }
};

struct UndoRecord {
    RecordKind kind = RecordKind::Insert;
    EditKind edit = EditKind::Other;
    IPT pos = 0;
    IPT length = 0;
    // ReplaceText: [pos, pos + length) became this many bytes.
    IPT newLength = 0;
    // A small deletion: its bytes. Typing: the bytes the merge rule looks
    // at, the first and the last typed.
    std::string bytes;
    bool hasBytes = false;
    // The text of the record while it is out of the document: a larger
    // deletion once done, an insertion once undone, the old or the new
    // stretch of a ReplaceText. The store's own pieces, not a copy.
    std::unique_ptr<TextSlice> slice;
    std::unique_ptr<SpanEdit> spans; // ReplaceSpans only

    // What the record keeps alive: itself, its copies and its slice.
    std::size_t Bytes() const;
    // Of those, the bytes it copied.
    std::size_t CopiedBytes() const;
};

// A step of a long command (the HTML clean-up) can hold millions of
// records: a deque grows without moving the ones it has.
using UndoStep = std::deque<UndoRecord>;

// Steps [0, current) can be undone, [current, size) redone; every edit is
// recorded, whatever its size. Memory is bounded: the oldest steps go when
// the total passes the budget, kMaxTotalBytes beyond the longest the text
// has been since the history was cleared, and no record copies more than
// RecordLimit() (a Replace All of more matches keeps the text it replaced
// as a slice). Text held in slices costs what the blocks held anyway, so
// deleting or rewriting the whole of a large text can always be undone,
// and keeps no more memory than that text took.
class UndoHistory {
public:
    static constexpr std::size_t kMaxRecordBytes = std::size_t{64} << 20;
    static constexpr std::size_t kMaxTotalBytes = std::size_t{128} << 20;

    // The most a record may copy (kMaxRecordBytes; less in tests).
    std::size_t RecordLimit() const { return recordLimit_; }
    void SetRecordLimit(std::size_t bytes) { recordLimit_ = bytes; }

    // Adds a record after the current step, dropping what could be redone.
    void Record(UndoRecord record);

    // Records between the outermost Begin and End form one step. Undo,
    // Redo and Clear end every open group: what is recorded after them
    // until the group's End goes into steps of its own, and an End with no
    // group open does nothing. (A step cannot grow once undone, and a
    // cleared history has no step to grow.)
    void BeginGroup();
    void EndGroup();
    // The next record starts a new step (the cursor moved, a command ran).
    void Seal() { sealed_ = true; }

    bool CanUndo() const { return current_ > 0; }
    bool CanRedo() const { return current_ < steps_.size(); }
    // The step to undo or redo, with the current point moved past it; ends
    // every open group.
    UndoStep& TakeUndo();
    UndoStep& TakeRedo();
    // Forgets every step from the current point on.
    void DropRedo();
    // A record kept in the history grew or shrank (a slice came or went).
    void BytesChanged(std::ptrdiff_t delta) { totalBytes_ += delta; }
    // The text is this long now: the budget grows to it.
    void NoteTextLength(std::size_t length) { longestText_ = std::max(longestText_, length); }
    std::size_t Budget() const { return kMaxTotalBytes + longestText_; }
    // Forgets every step and ends every open group.
    void Clear();

    std::size_t TotalBytes() const { return totalBytes_; }
    std::size_t Steps() const { return steps_.size(); }
    // The whole history as text, for comparisons in tests.
    std::string Describe() const;

private:
    void CloseGroups();
    void Recount();
    void TrimToBudget();

    std::vector<UndoStep> steps_;
    std::size_t current_ = 0;
    std::size_t totalBytes_ = 0;
    std::size_t longestText_ = 0;
    std::size_t recordLimit_ = kMaxRecordBytes;
    int groupDepth_ = 0;
    // The newest step is the open group's: only while groupDepth_ > 0 and
    // that step is the last one and not undone.
    bool groupStarted_ = false;
    bool sealed_ = true;
};

// RAII for UndoHistory::BeginGroup / EndGroup.
class UndoGroup {
public:
    explicit UndoGroup(UndoHistory& history) : history_(history) { history_.BeginGroup(); }
    ~UndoGroup() { history_.EndGroup(); }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

private:
    UndoHistory& history_;
};

} // namespace mle

// Undo history of the text: records of (kind, position, bytes), grouped into
// steps, with one merge rule for typing.
#pragma once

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

enum class RecordKind : std::uint8_t { Insert, Delete, ReplaceSpans };

// A batch of equal-length spans replaced by one replacement each, in one pass.
struct SpanEdit {
    std::vector<IPT> positions; // ascending, before the edit
    IPT oldLength = 0;          // length of every replaced span
    std::string oldBytes;       // the spans' bytes, concatenated
    std::string replacement;    // what each span became
};

struct UndoRecord {
    RecordKind kind = RecordKind::Insert;
    EditKind edit = EditKind::Other;
    IPT pos = 0;
    IPT length = 0;
    // A small deletion: its bytes. Typing: the few bytes the merge rule
    // looks at.
    std::string bytes;
    bool hasBytes = false;
    // The text of the record while it is out of the document: a larger
    // deletion once done, an insertion once undone. The store's own pieces,
    // not a copy.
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

// Steps [0, current) can be undone, [current, size) redone. Memory is
// bounded: a record that would copy more than kMaxRecordBytes (a Replace
// All of very many matches) clears the history instead of being kept, and
// the oldest steps go when the total passes the budget: kMaxTotalBytes
// beyond the longest the text has been since the history was cleared.
// Text held in slices costs what the blocks held anyway, so deleting the
// whole of a large text can always be undone, and keeps no more memory
// than that text took.
class UndoHistory {
public:
    static constexpr std::size_t kMaxRecordBytes = std::size_t{64} << 20;
    static constexpr std::size_t kMaxTotalBytes = std::size_t{128} << 20;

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
    // An edit too large to record happened: nothing before it can be undone,
    // and the rest of an open group is not recorded either.
    void Unrecordable();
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
    void DropSteps();
    void CloseGroups();
    void Recount();
    void TrimToBudget();

    std::vector<UndoStep> steps_;
    std::size_t current_ = 0;
    std::size_t totalBytes_ = 0;
    std::size_t longestText_ = 0;
    int groupDepth_ = 0;
    // The newest step is the open group's: only while groupDepth_ > 0 and
    // that step is the last one and not undone.
    bool groupStarted_ = false;
    bool groupDiscarded_ = false;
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

// Undo history of the text: records of (kind, position, bytes), grouped into
// steps, with one merge rule for typing.
#pragma once

#include "pmtypes.h"

#include <cstddef>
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
    // Delete: the deleted bytes. Insert: empty until the record is undone
    // (the bytes are still in the text until then), except for typing, whose
    // few bytes the merge rule looks at.
    std::string bytes;
    bool hasBytes = false;
    std::unique_ptr<SpanEdit> spans; // ReplaceSpans only

    std::size_t Bytes() const;
};

using UndoStep = std::vector<UndoRecord>;

// Steps [0, current) can be undone, [current, size) redone. Memory is
// bounded: a record larger than kMaxRecordBytes clears the history instead
// of being kept (that edit cannot be undone), and the oldest steps go when
// the total passes kMaxTotalBytes.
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
    // A record kept in the history grew or shrank (bytes kept for redo).
    void BytesChanged(std::ptrdiff_t delta) { totalBytes_ += delta; }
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

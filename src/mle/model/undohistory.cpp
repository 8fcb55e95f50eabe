// Undo history: recording, the typing merge rule, grouping, the memory bound.
#include "mle/model/undohistory.h"

#include "mle/model/wordrule.h"

namespace mle {

namespace {

// May `next` join `last` (the only record of the newest step)?
bool CanMerge(const UndoRecord& last, const UndoRecord& next)
{
    // Only edits of the same kind and origin merge.
    if (last.kind != next.kind || last.edit != next.edit)
        return false;
    // A slice is joined to no other text.
    if (last.slice || next.slice)
        return false;
    switch (next.edit) {
    case EditKind::Typing:
        // Typing continues where it stopped...
        if (next.pos != last.pos + last.length || !last.hasBytes || next.bytes.empty())
            return false;
        // ...and a word typed after a space or punctuation is a new step.
        if (IsWordByte(next.bytes.front()) && !IsWordByte(last.bytes.back()))
            return false;
        return true;
    case EditKind::Backspace:
        // A run of backspaces eats backward from where the last one stopped.
        return next.pos + next.length == last.pos;
    case EditKind::ForwardDelete:
        // A run of Del keys eats forward at the same place.
        return next.pos == last.pos;
    case EditKind::Import:
        // Chunks of one transfer follow each other.
        return next.pos == last.pos + last.length;
    case EditKind::Other:
        // Commands are one step each.
        return false;
    }
    return false;
}

void Merge(UndoRecord& last, UndoRecord&& next)
{
    switch (next.edit) {
    case EditKind::Backspace:
        last.pos = next.pos;
        last.bytes.insert(0, next.bytes);
        break;
    case EditKind::Typing:
        // Only the first and the last typed byte are looked at again.
        last.bytes.resize(1);
        last.bytes += next.bytes.back();
        break;
    default:
        last.bytes += next.bytes;
        break;
    }
    last.length += next.length;
}

} // namespace

std::size_t UndoRecord::CopiedBytes() const
{
    std::size_t n = sizeof(UndoRecord) + bytes.size();
    if (spans)
        n += spans->Count() * sizeof(IPT) + static_cast<std::size_t>(spans->oldBytes.Length()) +
             spans->replacement.size();
    return n;
}

std::size_t UndoRecord::Bytes() const
{
    return CopiedBytes() + (slice ? static_cast<std::size_t>(slice->Length()) : 0);
}

void UndoHistory::Record(UndoRecord record)
{
    DropRedo();
    const std::size_t size = record.Bytes();
    if (groupDepth_ > 0 && groupStarted_) {
        steps_.back().push_back(std::move(record));
    } else if (groupDepth_ == 0 && !sealed_ && !steps_.empty() && steps_.back().size() == 1 &&
               CanMerge(steps_.back().front(), record)) {
        Merge(steps_.back().front(), std::move(record));
    } else {
        steps_.emplace_back();
        steps_.back().push_back(std::move(record));
        groupStarted_ = groupDepth_ > 0;
    }
    current_ = steps_.size();
    totalBytes_ += size;
    sealed_ = groupDepth_ > 0;
    TrimToBudget();
}

void UndoHistory::BeginGroup()
{
    if (groupDepth_++ == 0)
        groupStarted_ = false;
}

void UndoHistory::EndGroup()
{
    // Zero: the group was ended early by Undo, Redo or Clear.
    if (groupDepth_ > 0 && --groupDepth_ == 0)
        sealed_ = true;
}

void UndoHistory::CloseGroups()
{
    groupDepth_ = 0;
    groupStarted_ = false;
    sealed_ = true;
}

UndoStep& UndoHistory::TakeUndo()
{
    CloseGroups();
    return steps_[--current_];
}

UndoStep& UndoHistory::TakeRedo()
{
    CloseGroups();
    return steps_[current_++];
}

void UndoHistory::DropRedo()
{
    if (current_ == steps_.size())
        return;
    steps_.resize(current_);
    Recount();
}

void UndoHistory::Clear()
{
    steps_.clear();
    current_ = 0;
    totalBytes_ = 0;
    longestText_ = 0;
    CloseGroups();
}

void UndoHistory::Recount()
{
    totalBytes_ = 0;
    for (const UndoStep& step : steps_)
        for (const UndoRecord& r : step)
            totalBytes_ += r.Bytes();
}

void UndoHistory::TrimToBudget()
{
    const std::size_t budget = Budget();
    if (totalBytes_ <= budget)
        return;
    // Drop the oldest steps down to three quarters of the budget, so that
    // trimming happens seldom; keep the newest step even when it alone is
    // over the budget.
    std::size_t drop = 0;
    std::size_t total = totalBytes_;
    while (drop + 1 < steps_.size() && total > budget / 4 * 3) {
        for (const UndoRecord& r : steps_[drop])
            total -= r.Bytes();
        ++drop;
    }
    steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(drop));
    current_ -= drop;
    totalBytes_ = total;
}

// GCC 12 at -O3 warns that "literal" + std::string may copy the string onto
// itself: a false positive of its -Wrestrict on the inlined insert at the
// front of the temporary (GCC bug 105651); the literal and the string never
// overlap.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::string UndoHistory::Describe() const
{
    std::string out;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        out += i < current_ ? "[" : "(";
        for (const UndoRecord& r : steps_[i]) {
            if (&r != &steps_[i].front())
                out += ' ';
            switch (r.kind) {
            case RecordKind::Insert:
                out += "+" + std::to_string(r.pos) + ":" + std::to_string(r.length);
                break;
            case RecordKind::Delete:
                out += "-" + std::to_string(r.pos) + ":" + (r.hasBytes ? r.bytes : std::to_string(r.length) + " bytes");
                break;
            case RecordKind::ReplaceSpans:
                out += "*" + std::to_string(r.spans->Count()) + "x" + r.spans->replacement;
                break;
            case RecordKind::ReplaceText:
                out += "~" + std::to_string(r.pos) + ":" + std::to_string(r.length) + ">" +
                       std::to_string(r.newLength);
                break;
            }
        }
        out += i < current_ ? "]" : ")";
    }
    return out;
}
#pragma GCC diagnostic pop

} // namespace mle

// The line index with its pending step.
#include "mle/model/lineindex.h"

namespace mle {

LineIndex::LineIndex()
{
    const IPT initial[2] = {0, 0};
    starts_.Insert(0, initial, 2);
}

IPT LineIndex::LineFromPosition(IPT pos) const
{
    IPT lo = 0;
    IPT hi = Lines() - 1;
    if (pos >= LineStart(hi))
        return hi;
    // Invariant: LineStart(lo) <= pos < LineStart(hi).
    while (hi - lo > 1) {
        const IPT mid = lo + (hi - lo) / 2;
        if (LineStart(mid) <= pos)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void LineIndex::ApplyStep(IPT upTo)
{
    if (stepLength_ != 0)
        starts_.RangeAddDelta(stepLine_ + 1, upTo + 1, stepLength_);
    stepLine_ = upTo;
    if (stepLine_ >= Lines()) {
        stepLine_ = Lines();
        stepLength_ = 0;
    }
}

void LineIndex::BackStep(IPT to)
{
    if (stepLength_ != 0)
        starts_.RangeAddDelta(to + 1, stepLine_ + 1, -stepLength_);
    stepLine_ = to;
}

void LineIndex::InsertText(IPT line, IPT delta)
{
    if (stepLength_ == 0) {
        stepLine_ = line;
        stepLength_ = delta;
    } else if (line >= stepLine_) {
        ApplyStep(line);
        stepLength_ += delta;
    } else if (line >= stepLine_ - Lines() / 10) {
        // Close behind the step: undoing the few entries in between is
        // cheaper than pushing the step through the rest of the text.
        BackStep(line);
        stepLength_ += delta;
    } else {
        ApplyStep(Lines());
        stepLine_ = line;
        stepLength_ = delta;
    }
}

void LineIndex::InsertLines(IPT line, const IPT* positions, IPT n)
{
    if (n <= 0)
        return;
    if (stepLine_ < line)
        ApplyStep(line);
    // Entries up to stepLine_ hold final values, so the new ones can join them.
    starts_.Insert(line + 1, positions, n);
    stepLine_ += n;
}

void LineIndex::RemoveLines(IPT first, IPT n)
{
    if (n <= 0)
        return;
    if (stepLine_ < first + n - 1)
        ApplyStep(first + n - 1);
    starts_.Delete(first, n);
    stepLine_ -= n;
}

std::string LineIndex::Check(IPT textLength) const
{
    if (LineStart(0) != 0)
        return "first line does not start at 0";
    if (LineStart(Lines()) != textLength)
        return "final entry " + std::to_string(LineStart(Lines())) + " != length " + std::to_string(textLength);
    for (IPT line = 1; line <= Lines(); ++line) {
        if (LineStart(line) < LineStart(line - 1) || (line < Lines() && LineStart(line) == LineStart(line - 1)))
            return "line " + std::to_string(line) + " starts at " + std::to_string(LineStart(line)) +
                   " after " + std::to_string(LineStart(line - 1));
    }
    return {};
}

} // namespace mle

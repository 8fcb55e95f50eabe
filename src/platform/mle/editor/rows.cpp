// Display rows: breaking lines into rows, x positions, stepping between rows.
#include "mle/editor/rows.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace mle {

const Widths& Widths::Columns()
{
    static const Widths columns = [] {
        Widths w;
        w.advance.fill(1);
        w.tabWidth = 8;
        return w;
    }();
    return columns;
}

IPT Layout::WideCharAt(IPT pos, double x, char32_t& first, double& width) const
{
    const IPT end = CharSteps(doc_, coding_).CharAt(pos, first);
    if (first < 0x80)
        width = Advance(static_cast<unsigned char>(first), x);
    else if (first == kInvalidByte)
        width = w_.invalidWidth;
    else
        width = w_.wide ? w_.wide->Width(first) : w_.advance['m'];
    return end;
}

// Greedy breaking: a row is cut after its last blank, or before the character that does not fit
// when it has none. The rows join without gaps, and an empty line still gives one empty row.
std::vector<Row> Layout::RowsOfLine(IPT line) const
{
    const IPT start = doc_.LineStart(line);
    const IPT end = doc_.LineEnd(line);
    if (!Wraps())
        return {{start, end}};
    std::vector<Row> rows;
    IPT rowStart = start;
    IPT breakAt = -1; // just after the last blank of this row
    double x = 0;
    char32_t c;
    double adv;
    for (IPT pos = start, next; pos < end; pos = next) {
        next = CharAt(pos, x, c, adv);
        // The first character of a row stays even when wider than wrap_; without the second test
        // an empty row would be added before it.
        if (x + adv > wrap_ && pos > rowStart) {
            // With wrap_ 5 and widths of 1, "ab cdef" overflows at 'e' (5); the blank puts the cut
            // at 3, so the rows are 0-3 and 3-7.
            const IPT cut = breakAt > rowStart ? breakAt : pos;
            rows.push_back({rowStart, cut});
            rowStart = cut;
            breakAt = -1;
            x = 0;
            // What moves down to the new row is measured again from x 0; c and adv are then read
            // afresh, since this loop overwrites c and a tab's width depends on x.
            for (IPT q = cut; q < pos;) {
                double a;
                q = CharAt(q, x, c, a);
                x += a;
            }
            next = CharAt(pos, x, c, adv);
        }
        x += adv;
        if (c == ' ' || c == '\t')
            breakAt = next;
    }
    rows.push_back({rowStart, end});
    return rows;
}

// ---- XMarks ------------------------------------------------------------------------

void XMarks::Forget(IPT pos)
{
    if (rowStart_ < 0)
        return;
    if (pos <= rowStart_) {
        rowStart_ = -1;
        marks_.clear();
        return;
    }
    // A few bytes before too: what was typed at pos may join the character
    // before it, so that a point just before is no longer a character start.
    const IPT keep = pos - 8;
    while (!marks_.empty() && marks_.back().pos >= keep)
        marks_.pop_back();
}

// Points hold for one row start, one set of widths and one coding; a change in any of them drops
// them all. The row's end is not compared, so a shortened row, as in RowWidth, shares them.
void XMarks::Use(IPT start, const Widths& w, const Coding& c)
{
    const bool sameWidths = widths_.advance == w.advance && widths_.tabWidth == w.tabWidth && widths_.wide == w.wide &&
                            widths_.invalidWidth == w.invalidWidth;
    if (start == rowStart_ && sameWidths && coding_.encoding == c.encoding && coding_.joins == c.joins)
        return;
    rowStart_ = start;
    widths_ = w;
    coding_ = c;
    marks_.clear();
}

void Layout::Mark(const Row& row, IPT pos, double x) const
{
    if (!marks_ || row.end - row.start <= XMarks::kSpacing)
        return; // (StartNear readied the points of a long row)
    auto& marks = marks_->marks_;
    const IPT last = marks.empty() ? row.start : marks.back().pos;
    // Measuring again over marked text adds nothing, as pos is then below the last point; so
    // marks_ stays in ascending order, which StartNear's search and Forget rely on.
    if (pos - last >= XMarks::kSpacing)
        marks.push_back({pos, x});
}

IPT Layout::StartNear(const Row& row, IPT pos, double x, double& at) const
{
    at = 0;
    if (!marks_ || row.end - row.start <= XMarks::kSpacing)
        return row.start;
    marks_->Use(row.start, w_, coding_);
    const auto& marks = marks_->marks_;
    // The last point before both pos and x.
    auto it = std::upper_bound(marks.begin(), marks.end(), pos,
                               [](IPT p, const XMarks::Mark& m) { return p < m.pos; });
    // PosAtX knows x but not pos, so points beyond x are stepped over: with points at x 400 and
    // 800, an x of 500 starts from 400.
    while (it != marks.begin() && std::prev(it)->x > x)
        --it;
    if (it == marks.begin())
        return row.start;
    at = std::prev(it)->x;
    return std::prev(it)->pos;
}

// Beyond the row's end counts as its end; a pos inside a character gives the x after that
// character.
double Layout::XOf(const Row& row, IPT pos) const
{
    const IPT end = std::min(pos, row.end);
    double x;
    char32_t c;
    double adv;
    for (IPT q = StartNear(row, end, std::numeric_limits<double>::infinity(), x); q < end;) {
        Mark(row, q, x);
        q = CharAt(q, x, c, adv);
        x += adv;
    }
    return x;
}

IPT Layout::PosAtX(const Row& row, double x) const
{
    double at;
    char32_t c;
    double adv;
    for (IPT q = StartNear(row, row.end, x, at), next; q < row.end; q = next) {
        Mark(row, q, at);
        next = CharAt(q, at, c, adv);
        // The nearer edge wins: for a character from 20 to 30, an x of 24 gives its start and 25
        // the next position.
        if (x < at + adv / 2)
            return q;
        at += adv;
    }
    return row.end;
}

double Layout::RowWidth(const Row& row, IPT maxBytes) const
{
    if (row.end - row.start <= maxBytes)
        return XOf(row, row.end);
    // Too long to measure on every update: estimate the rest.
    const Row head{row.start, row.start + maxBytes};
    return XOf(head, head.end) + static_cast<double>(row.end - head.end) * w_.advance['m'];
}

// ---- RowCursor ---------------------------------------------------------------------

RowCursor::RowCursor(const Layout& layout, IPT line, int index) : layout_(&layout)
{
    Load(std::clamp<IPT>(line, 0, layout.Doc().Lines() - 1), index);
}

RowCursor RowCursor::At(const Layout& layout, IPT pos)
{
    RowCursor c(layout, layout.Doc().LineFromPosition(pos));
    // From the last row back, so a position where two rows meet belongs to the later one.
    for (int i = c.RowCount() - 1; i > 0; --i) {
        if (c.rows_[static_cast<std::size_t>(i)].start <= pos) {
            c.index_ = i;
            c.row_ = c.rows_[static_cast<std::size_t>(i)];
            break;
        }
    }
    return c;
}

void RowCursor::Load(IPT line, int index)
{
    line_ = line;
    if (layout_->Wraps()) {
        rows_ = layout_->RowsOfLine(line);
        // Lets Previous ask for the last row with an index far too large.
        index_ = std::clamp(index, 0, RowCount() - 1);
        row_ = rows_[static_cast<std::size_t>(index_)];
    } else {
        index_ = 0;
        row_ = {layout_->Doc().LineStart(line), layout_->Doc().LineEnd(line)};
    }
}

bool RowCursor::Next()
{
    if (index_ + 1 < RowCount()) {
        row_ = rows_[static_cast<std::size_t>(++index_)];
        return true;
    }
    if (line_ + 1 >= layout_->Doc().Lines())
        return false;
    Load(line_ + 1, 0);
    return true;
}

bool RowCursor::Previous()
{
    if (index_ > 0) {
        row_ = rows_[static_cast<std::size_t>(--index_)];
        return true;
    }
    if (line_ == 0)
        return false;
    Load(line_ - 1, std::numeric_limits<int>::max()); // its last row
    return true;
}

int RowCursor::Move(int rows)
{
    if (!layout_->Wraps()) {
        // A row is a line: go straight there.
        const IPT to = std::clamp<IPT>(line_ + rows, 0, layout_->Doc().Lines() - 1);
        const int moved = static_cast<int>(to - line_);
        if (moved != 0)
            Load(to, 0);
        return moved;
    }
    int moved = 0;
    while (moved < std::abs(rows) && (rows < 0 ? Previous() : Next()))
        ++moved;
    return rows < 0 ? -moved : moved;
}

// The end of a wrapped row is also the start of the next, where At would put the cursor; LastPos
// keeps it on this row.
IPT RowCursor::PosAtX(double x) const
{
    const IPT pos = layout_->PosAtX(row_, x);
    return pos == row_.end ? LastPos() : pos;
}

IPT RowCursor::LastPos() const
{
    if (LastOfLine() || row_.end == row_.start)
        return row_.end;
    // A whole character back, which may be several bytes; for rows 0-3 and 3-7 of one-byte
    // characters the first gives 2.
    return CharSteps(layout_->Doc(), layout_->GetCoding()).Before(row_.end);
}

} // namespace mle

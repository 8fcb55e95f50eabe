// Display rows: breaking lines into rows, x positions, stepping between rows.
#include "mle/editor/rows.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace mle {

// Finds the display row of a position, turns positions into x and back, and moves a cursor row by
// row. RowCursor asks Layout for rows; Layout::RowAt picks the segment and walks it with
// RowEndFrom, while XOf and PosAtX add up the widths that CharAt gives. Layout's const methods
// still write to the XMarks and WrapMarks they were handed, which outlast a single measure. Both
// check widths and coding at each Use but cannot see the text change, so Forget has to be told of
// every change before the next lookup.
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
    if (first == kInvalidByte) {
        width = w_.invalidWidth;
        return end;
    }
    // The UTF-8 length of the first code point, from its value: U+20AC takes 3 bytes, so a second
    // code point would begin at pos + 3. When the character ends there, second is 0 and the first
    // alone sets the width.
    const IPT length = first < 0x80 ? 1 : first < 0x800 ? 2 : first < 0x10000 ? 3 : 4;
    const char32_t second = pos + length < end ? DecodeAt(doc_, pos + length).value : 0;
    if (first < 0x80 && (second != kEmojiSelector || !w_.wide))
        width = Advance(static_cast<unsigned char>(first), x);
    else if (!w_.wide)
        width = w_.advance['m'];
    else if (second == 0)
        width = w_.wide->Width(first);
    else
        width = w_.wide->Width(first, second);
    return end;
}

std::vector<Row> Layout::RowsOfLine(IPT line) const
{
    const IPT start = doc_.LineStart(line);
    const IPT end = doc_.LineEnd(line);
    if (!Wraps())
        return {{start, end}};
    std::vector<Row> rows;
    // The rows.empty() test, like row == start below, lets an empty line through once, so that it
    // still gives one empty row.
    for (IPT segment = start; segment < end || rows.empty();) {
        const IPT segmentEnd = SegmentEnd(start, end, segment);
        for (IPT row = segment; row < segmentEnd || row == start;) {
            const IPT rowEnd = RowEndFrom(row, segmentEnd);
            rows.push_back({row, rowEnd});
            row = rowEnd;
            if (rowEnd == segmentEnd)
                break;
        }
        segment = segmentEnd;
    }
    return rows;
}

// Fills the row greedily and remembers the place after the last blank. With every byte 1 wide and
// a wrap of 8, "hello world" reaches x = 8 before the 'r'; 8 + 1 is too wide, so the row ends at
// 6, after the blank. A character that ends exactly at the wrap width still fits.
IPT Layout::RowEndFrom(IPT start, IPT end) const
{
    IPT breakAt = -1; // just after the last blank of this row
    double x = 0;
    char32_t c;
    double adv;
    for (IPT pos = start, next; pos < end; pos = next) {
        next = CharAt(pos, x, c, adv);
        // The test pos > start gives each row at least one character, however narrow the wrap;
        // without it a row could end where it starts and the callers' loops would not advance.
        if (x + adv > wrap_ && pos > start)
            return breakAt > start ? breakAt : pos;
        x += adv;
        if (c == ' ' || c == '\t')
            breakAt = next;
    }
    return end;
}

IPT Layout::CharStartFrom(IPT p, IPT lineEnd) const
{
    if (p >= lineEnd || coding_.encoding == Encoding::Cp850)
        return std::min(p, lineEnd);
    // Past continuation bytes: three at most can belong to a sequence begun before.
    for (int i = 0; i < 3 && p < lineEnd && (static_cast<unsigned char>(doc_.ByteAt(p)) & 0xC0) == 0x80; ++i)
        ++p;
    if (p >= lineEnd || static_cast<unsigned char>(doc_.ByteAt(p)) < 0x80)
        return std::min(p, lineEnd);
    // Past code points that join the character before.
    const CharSteps steps(doc_, coding_);
    // One step back and one on: a p that already starts a character comes back unchanged, one
    // inside a character moves to that character's end.
    return std::min(steps.After(steps.Before(p)), lineEnd);
}

IPT Layout::SegmentEnd(IPT lineStart, IPT lineEnd, IPT start) const
{
    const IPT bytes = SegmentBytes();
    // The division drops the few bytes by which a segment start was moved on. With 32768 bytes a
    // segment, starts at 32768 and at 32770 both give 65536 as the next multiple.
    const IPT next = lineStart + ((start - lineStart) / bytes + 1) * bytes;
    return next >= lineEnd ? lineEnd : CharStartFrom(next, lineEnd);
}

IPT Layout::SegmentStart(IPT lineStart, IPT lineEnd, IPT pos) const
{
    const IPT bytes = SegmentBytes();
    // Counts down because a multiple may have been moved past pos: if a character covers 32766 to
    // 32769, the second segment begins at 32769, and pos 32768 still belongs to the first.
    for (IPT k = (std::min(pos, lineEnd) - lineStart) / bytes; k > 0; --k) {
        // A segment begins a few bytes after its multiple, at a character start.
        const IPT start = CharStartFrom(lineStart + k * bytes, lineEnd);
        // A start equal to lineEnd would be an empty segment, so in a line of exactly 65536 bytes
        // the line's end falls in the segment from 32768. SegmentEnd keeps to the same rule.
        if (start <= pos && start < lineEnd)
            return start;
    }
    return lineStart;
}

Row Layout::RowAt(IPT lineStart, IPT lineEnd, IPT pos) const
{
    if (!Wraps())
        return {lineStart, lineEnd};
    const IPT segment = SegmentStart(lineStart, lineEnd, pos);
    const IPT segmentEnd = SegmentEnd(lineStart, lineEnd, segment);
    std::vector<IPT>* noted = nullptr;
    IPT row = segment;
    IPT rowEnd = -1; // not known yet
    if (wrapMarks_ && segmentEnd - segment > wrapMarks_->NotedAbove()) {
        noted = &wrapMarks_->Use(lineStart, segment, segmentEnd, wrap_, w_, coding_);
        // The list begins with the segment's own start, which is at or before pos, so there is an
        // entry before `after`. The entry at `after` is both the next row's start and this row's
        // end.
        const auto after = std::upper_bound(noted->begin(), noted->end(), pos);
        row = *std::prev(after);
        if (after != noted->end())
            rowEnd = *after;
    }
    for (;;) {
        if (rowEnd < 0) {
            rowEnd = RowEndFrom(row, segmentEnd);
            // Only the end of the last noted row is added, so the list has no gaps and
            // neighbouring entries bound one row. The segment's end is left out, being the next
            // segment's start.
            if (noted && row == noted->back() && rowEnd < segmentEnd)
                noted->push_back(rowEnd);
        }
        // A pos equal to rowEnd belongs to the next row, except at the segment's end, where this
        // walk has no next row.
        if (pos < rowEnd || rowEnd == segmentEnd)
            return {row, rowEnd};
        row = rowEnd;
        rowEnd = -1;
    }
}

Row Layout::RowAfter(IPT lineStart, IPT lineEnd, const Row& row) const
{
    // Its segment's end is a row start like any other.
    return RowAt(lineStart, lineEnd, row.end);
}

// ---- XMarks ------------------------------------------------------------------------

namespace {

bool SameWidths(const Widths& a, const Widths& b)
{
    // `wide` is compared by address: new widths given by the same object do not count as a change
    // here.
    return a.advance == b.advance && a.tabWidth == b.tabWidth && a.wide == b.wide && a.invalidWidth == b.invalidWidth;
}

bool SameCoding(const Coding& a, const Coding& b)
{
    return a.encoding == b.encoding && a.clusters == b.clusters;
}

// Moves the entries of a map by row or segment start past a change: those
// whose bytes lie wholly after it (`after`) move with their bytes; of the
// others, `keep` decides what stays.
template <class Map, class After, class Shift, class Keep>
void FollowChange(Map& map, const DocChange& c, After&& after, Shift&& shift, Keep&& keep)
{
    const IPT delta = c.added - c.removed;
    Map moved;
    for (auto it = map.begin(); it != map.end();) {
        // The iterator steps on before the node is extracted or erased, which would invalidate it.
        auto node = it++;
        if (after(node->first, node->second)) {
            auto entry = map.extract(node);
            shift(entry.mapped(), delta);
            entry.key() += delta;
            // Moved entries wait in a map of their own, so a shifted key can neither meet an entry
            // not yet visited nor be visited twice.
            moved.insert(std::move(entry));
        } else if (!keep(node->first, node->second)) {
            map.erase(node);
        }
    }
    // Where a moved key equals one that stayed, merge leaves the moved entry behind and it is
    // dropped.
    map.merge(moved);
}

} // namespace

void XMarks::Forget(const DocChange& c)
{
    // A few bytes before the change too: what was typed may join the
    // character before it, so that a point just before is no longer a
    // character start.
    const IPT keep = c.pos - 8;
    FollowChange(
        rows_, c, [&](IPT start, const RowMarks&) { return start >= c.pos + c.removed; },
        [](RowMarks& row, IPT delta) {
            // Only pos shifts, since x counts from the row's start. Replacing 2 bytes at 100 by 5
            // moves a row from 102 to 105 and its points by 3 as well.
            for (Mark& m : row.marks)
                m.pos += delta;
        },
        [&](IPT start, RowMarks& row) {
            if (start >= keep)
                return false;
            // Points are ascending, so those too near the change are all at the back; the x of the
            // others depends only on bytes before them.
            while (!row.marks.empty() && row.marks.back().pos >= keep)
                row.marks.pop_back();
            return true;
        });
}

// The reference holds until a later Use clears the rows or evicts this one. All rows share one set
// of widths and one coding, so a caller with others empties the whole store.
std::vector<XMarks::Mark>& XMarks::Use(IPT start, const Widths& w, const Coding& c)
{
    if (!SameWidths(widths_, w) || !SameCoding(coding_, c)) {
        rows_.clear();
        widths_ = w;
        coding_ = c;
    }
    // Room is made only for a start not yet held; the row with the lowest use count goes, which is
    // the one unused longest.
    if (rows_.size() >= kRows && rows_.find(start) == rows_.end()) {
        rows_.erase(std::min_element(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) {
            return a.second.used < b.second.used;
        }));
    }
    RowMarks& row = rows_[start];
    row.used = ++uses_;
    return row.marks;
}

// ---- WrapMarks ---------------------------------------------------------------------

void WrapMarks::Forget(const DocChange& c)
{
    const IPT keep = c.pos - 8;
    // Judged by the line's start, not the segment's: segments are cut at multiples counted from
    // the line's start, so a change earlier in the same line shifts the cuts themselves and its
    // later segments cannot just move along.
    FollowChange(
        segments_, c, [&](IPT, const Segment& s) { return s.lineStart > c.pos + c.removed; },
        [](Segment& s, IPT delta) {
            s.lineStart += delta;
            s.end += delta;
            for (IPT& start : s.starts)
                start += delta;
        },
        [&](IPT start, Segment& s) {
            if (start >= keep)
                return false;
            if (s.end >= keep) {
                // A row start stays while the change is past the row after it.
                const auto at = std::upper_bound(s.starts.begin(), s.starts.end(), keep);
                // With starts 0, 100, 200, 300 and keep at 250, the row holding 250 begins at 200,
                // so 200 and 300 go while 0 and 100 stay. The segment's own start at the front is
                // kept in any case, as RowAt relies on it.
                s.starts.erase(std::max(std::prev(at), s.starts.begin() + 1), s.starts.end());
                s.end = -1; // the segment's end may move
            }
            return true;
        });
}

std::vector<IPT>& WrapMarks::Use(IPT lineStart, IPT start, IPT end, double wrap, const Widths& w, const Coding& c)
{
    if (wrap != wrap_ || !SameWidths(widths_, w) || !SameCoding(coding_, c)) {
        segments_.clear();
        wrap_ = wrap;
        widths_ = w;
        coding_ = c;
    }
    auto it = segments_.find(start);
    // A negative end was left by Forget and matches any end; the true one is filled in below.
    if (it != segments_.end() && (it->second.lineStart != lineStart || (it->second.end != end && it->second.end >= 0)))
        segments_.erase(it); // another line's, or the segment moved
    if (segments_.size() >= kSegments && segments_.find(start) == segments_.end()) {
        segments_.erase(std::min_element(segments_.begin(), segments_.end(), [](const auto& a, const auto& b) {
            return a.second.used < b.second.used;
        }));
    }
    Segment& s = segments_[start];
    // An empty list marks an entry just made. Its first start is the segment's own, which RowAt
    // needs to find an entry at or before pos.
    if (s.starts.empty()) {
        s.lineStart = lineStart;
        s.starts.push_back(start);
    }
    s.end = end;
    s.used = ++uses_;
    return s.starts;
}

// Called for each character of a walk, so `due` turns most calls away with one comparison. It also
// guards marks: where NotingFor set none, due stays at the largest IPT.
void Layout::Noting::Note(IPT pos, double x)
{
    if (pos < due)
        return;
    // Between the points around pos, when far enough from both.
    const auto after = std::upper_bound(marks->begin(), marks->end(), pos,
                                        [](IPT p, const XMarks::Mark& m) { return p < m.pos; });
    const IPT before = after == marks->begin() ? rowStart : std::prev(after)->pos;
    // The first call at the row's start ends here, as the distance is 0: no point is set there and
    // due becomes the start plus 16384.
    if (pos - before < XMarks::kSpacing) {
        due = before + XMarks::kSpacing;
    } else if (after != marks->end() && after->pos - pos < XMarks::kSpacing) {
        due = after->pos + XMarks::kSpacing;
    } else {
        marks->insert(after, {pos, x});
        due = pos + XMarks::kSpacing;
    }
}

Layout::Noting Layout::NotingFor(const Row& row) const
{
    Noting noting;
    if (marks_ && row.end - row.start > XMarks::kSpacing) {
        noting.marks = &marks_->Use(row.start, w_, coding_);
        noting.rowStart = row.start;
        noting.due = row.start;
    }
    return noting;
}

// Picks the point to walk from, and may add an estimated one. Callers either bound it by pos with
// an infinite x (XOf) or by x with pos at the row's end (PosAtX).
IPT Layout::StartNear(const Row& row, IPT pos, double x, double& at) const
{
    at = 0;
    if (!marks_ || row.end - row.start <= XMarks::kSpacing)
        return row.start;
    auto& marks = marks_->Use(row.start, w_, coding_);
    // The last point before both pos and x.
    auto it = std::upper_bound(marks.begin(), marks.end(), pos,
                               [](IPT p, const XMarks::Mark& m) { return p < m.pos; });
    // Points ascend in x too, so stepping back stops at the last one not beyond x; with an
    // infinite x it takes no step.
    while (it != marks.begin() && std::prev(it)->x > x)
        --it;
    const XMarks::Mark from = it == marks.begin() ? XMarks::Mark{row.start, 0} : *std::prev(it);
    // Far from any point walked before (Ctrl+End in a line of a gigabyte):
    // x is estimated from the bytes per unit of width of a stretch nearby,
    // and from there on measured.
    const IPT limit = std::min(pos, row.end);
    if (limit - from.pos > XMarks::kFar) {
        const auto sampleFrom = [&](IPT start) {
            const IPT end = std::min(start + XMarks::kSample, row.end);
            double width = 0;
            char32_t c;
            double adv;
            for (IPT q = start; q < end;) {
                q = CharAt(q, width, c, adv);
                width += adv;
            }
            return end > start ? width / static_cast<double>(end - start) : 0;
        };
        IPT near;
        double perByte;
        if (x == std::numeric_limits<double>::infinity()) {
            // Sought by position: the estimate is set 16384 bytes short of the goal, so the last
            // stretch is really measured. For a limit of 1000000 that is 983616, or the next
            // character start.
            near = CharStartFrom(limit - XMarks::kSpacing, row.end);
            perByte = sampleFrom(near);
        } else {
            perByte = sampleFrom(from.pos);
            const double bytes = perByte > 0 ? (x - from.x) / perByte : 0;
            // Sought by x: at 1 unit a byte, 100000 units past the known point give 100000 bytes,
            // less 16384 leaves 83616, beyond kFar, so the jump is made. At 80000 units only 63616
            // remain, and the walk starts from the known point.
            near = bytes - XMarks::kSpacing > XMarks::kFar
                       ? CharStartFrom(from.pos + std::min<IPT>(static_cast<IPT>(bytes), limit - from.pos) -
                                           XMarks::kSpacing,
                                       row.end)
                       : from.pos;
        }
        // Tested again because backing off may have brought near within walking distance of the
        // known point.
        if (near - from.pos > XMarks::kFar) {
            double estimate = from.x + static_cast<double>(near - from.pos) * perByte;
            if (it != marks.end())
                estimate = std::min(estimate, it->x); // x keeps rising with pos
            it = marks.insert(it, {near, estimate});
            at = estimate;
            return near;
        }
    }
    at = from.x;
    return from.pos;
}

XMarks::Mark Layout::NextMark(const Row& row, IPT pos) const
{
    // One past the row's end, a position that a walk with q < row.end does not reach, so callers
    // need no separate test for none.
    const XMarks::Mark none{row.end + 1, 0};
    if (!marks_ || row.end - row.start <= XMarks::kSpacing)
        return none;
    const auto& marks = marks_->Use(row.start, w_, coding_);
    const auto it = std::upper_bound(marks.begin(), marks.end(), pos,
                                     [](IPT p, const XMarks::Mark& m) { return p < m.pos; });
    return it == marks.end() ? none : *it;
}

double Layout::XOf(const Row& row, IPT pos) const
{
    const IPT end = std::min(pos, row.end);
    double x;
    char32_t c;
    double adv;
    // (No point lies between the one it starts from and pos.)
    IPT q = StartNear(row, end, std::numeric_limits<double>::infinity(), x);
    // Whole characters are added, so a pos inside a character gives the x of that character's
    // right edge.
    for (Noting noting = NotingFor(row); q < end;) {
        noting.Note(q, x);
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
    IPT q = StartNear(row, row.end, x, at);
    // Held by value, since Note may insert into the same vector during the walk.
    XMarks::Mark next = NextMark(row, q);
    Noting noting = NotingFor(row);
    for (IPT after; q < row.end; q = after) {
        if (q >= next.pos) {
            // x from here on counts from the point (which may be an estimate).
            at = next.x;
            next = NextMark(row, q);
        }
        noting.Note(q, at);
        after = CharAt(q, at, c, adv);
        // The nearer edge wins: for a character 1 wide at x = 4, 4.4 gives its start and 4.5 goes
        // on to the next. An x beyond the row's last half character gives row.end.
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
    Load(std::clamp<IPT>(line, 0, layout.Doc().Lines() - 1), -1);
    for (; index > 0 && !LastOfLine(); --index)
        Next();
}

RowCursor RowCursor::At(const Layout& layout, IPT pos)
{
    const TextDoc& doc = layout.Doc();
    pos = std::clamp<IPT>(pos, 0, doc.Length());
    RowCursor c(layout);
    c.Load(doc.LineFromPosition(pos), pos);
    return c;
}

void RowCursor::Load(IPT line, IPT pos)
{
    const TextDoc& doc = layout_->Doc();
    line_ = line;
    lineStart_ = doc.LineStart(line);
    lineEnd_ = doc.LineEnd(line);
    // A negative pos asks for the first row. The clamp is for positions among the line end's
    // bytes, such as between CR and LF, which lie past lineEnd_.
    row_ = layout_->RowAt(lineStart_, lineEnd_, pos < 0 ? lineStart_ : std::clamp(pos, lineStart_, lineEnd_));
}

bool RowCursor::Next()
{
    if (!LastOfLine()) {
        row_ = layout_->RowAfter(lineStart_, lineEnd_, row_);
        return true;
    }
    if (line_ + 1 >= layout_->Doc().Lines())
        return false;
    Load(line_ + 1, -1);
    return true;
}

bool RowCursor::Previous()
{
    if (row_.start > lineStart_) {
        // Rows of a line leave no gaps, so the byte before this row's start lies in the row above.
        row_ = layout_->RowAt(lineStart_, lineEnd_, row_.start - 1);
        return true;
    }
    if (line_ == 0)
        return false;
    const IPT line = line_ - 1;
    Load(line, layout_->Doc().LineEnd(line)); // its last row
    return true;
}

int RowCursor::Move(int rows)
{
    if (!layout_->Wraps()) {
        // A row is a line: go straight there.
        const IPT to = std::clamp<IPT>(line_ + rows, 0, layout_->Doc().Lines() - 1);
        const int moved = static_cast<int>(to - line_);
        if (moved != 0)
            Load(to, -1);
        return moved;
    }
    int moved = 0;
    // Stops early when a step fails at either end of the text, so the result may be smaller than
    // asked; its sign follows the direction.
    while (moved < std::abs(rows) && (rows < 0 ? Previous() : Next()))
        ++moved;
    return rows < 0 ? -moved : moved;
}

IPT RowCursor::PosAtX(double x) const
{
    const IPT pos = layout_->PosAtX(row_, x);
    return pos == row_.end ? LastPos() : pos;
}

// For rows [0, 6) and [6, 11) of "hello world" this gives 5 on the first: position 6 would be
// shown at the start of the second, and a cursor put there would leave the row.
IPT RowCursor::LastPos() const
{
    if (LastOfLine() || row_.end == row_.start)
        return row_.end;
    return CharSteps(layout_->Doc(), layout_->GetCoding()).Before(row_.end);
}

} // namespace mle

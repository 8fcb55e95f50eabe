// Display rows: how the edit control's lines break into the rows shown on
// screen (wrapped or not), x positions within a row, and a cursor that
// steps from row to row across lines. Widths come from the view's font,
// or are plain columns where no font is involved. Cost follows what is
// shown, never the document's size nor a line's length: a row is found
// from a known row start near it, never by wrapping its line from the top.
//
// Wrapping a line of any length: a row start is all the wrap needs to go
// on (each row is filled from x = 0 while its characters fit, and ends
// after its last blank or before the character that did not fit), so rows
// are walked forward from any known row start. To find the row that
// shows a position without walking every row before it, a long line is cut
// into segments of a fixed number of bytes (WrapMarks::kSegment, moved on
// to the next character start), and a row always ends at a segment's end:
// a segment wraps as if it were a line of its own. The row of a position
// is then found by walking from its segment's start, or from a row start
// noted on an earlier walk of that segment (WrapMarks), and Ctrl+End or Up
// into a line of a gigabyte wrap no more than a segment or two. The price:
// one row in every segment of a long line may end short of the edge. Lines
// shorter than a segment wrap exactly as before.
//
// Without wrapping a row is a line, of any length; x far into it is
// measured from points noted on earlier walks of it, and estimated where no
// walk came near (XMarks): Ctrl+End into a line of a gigabyte walks a few
// kilobytes. Painting, clicks and vertical moves ask for x only on the rows
// shown, near where they are shown.
#pragma once

#include "mle/editor/textcoding.h"
#include "mle/model/textdoc.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace mle {

// After a character, asks for its emoji form (VARIATION SELECTOR-16).
inline constexpr char32_t kEmojiSelector = 0xFE0F;

// How wide the characters of a UTF-8 text that begin from U+0080 up are
// drawn, by their first code point; a character of several code points by
// its first two (second: the next in the character), since what follows
// can make an emoji of it (a variation selector, a skin tone, a joiner).
class WideWidths {
public:
    virtual ~WideWidths() = default;
    virtual double Width(char32_t c) const = 0;
    virtual double Width(char32_t first, char32_t /*second*/) const { return Width(first); }
};

// How wide each byte is drawn, and the distance between tab stops. In a
// UTF-8 text a character (a code point with those that join it) is as wide
// as its first code point: bytes below 0x80 by the table (unless an emoji
// variation selector follows), the others by `wide`, one unit each where
// there is none; an invalid byte shows as a marker `invalidWidth` wide.
struct Widths {
    std::array<double, 256> advance{};
    double tabWidth = 8;
    const WideWidths* wide = nullptr;
    double invalidWidth = 2;

    // Every byte one unit wide, tab stops every 8 units: rows measured in
    // character columns.
    static const Widths& Columns();
};

// A display row: bytes [start, end) of one line, its line end excluded.
struct Row {
    IPT start;
    IPT end;
};

// Where x stands at points far into long rows, so that measuring far into
// a row of megabytes walks from the nearest point before, not from the
// row's start. A point stays true while the bytes between its row's start
// and it, and the widths, stay as they were. Points are kept for the last
// rows measured (every row on screen), each row named by its start.
class XMarks {
public:
    // Points are set this many bytes apart, in rows longer than that.
    static constexpr IPT kSpacing = 16 * 1024;
    // Farther than this from the points walked, x is not walked to but
    // estimated (from the widths of kSample bytes nearby), and a point set
    // there. From such a point on, x counts from its estimate: where the
    // walk from before it reaches it, the text may overlap by or leave a gap
    // of the estimate's error. Only a jump far into a line sets one.
    static constexpr IPT kFar = 4 * kSpacing;
    static constexpr IPT kSample = 4096;

    // The text changed: the points of the rows after the change move with
    // their bytes; those at and after the change are forgotten.
    void Forget(const DocChange& change);

    struct Mark {
        IPT pos;
        double x;
    };

private:
    friend class Layout;
    struct RowMarks {
        std::vector<Mark> marks; // ascending in pos and x, none at the row's start
        std::uint64_t used = 0;
    };
    // The points of the row beginning at start, measured with w and c;
    // those of other widths go, and those of rows unused longest when there
    // are many.
    std::vector<Mark>& Use(IPT start, const Widths& w, const Coding& c);

    static constexpr std::size_t kRows = 256;
    Widths widths_;
    Coding coding_;
    std::map<IPT, RowMarks> rows_;
    std::uint64_t uses_ = 0;
};

// Row starts of wrapped long lines noted on earlier walks, per segment
// (see the head of this file), so that Up, the cursor's row and the rows
// above the screen come from a lookup and a walk of one row. A row start
// stays true while the bytes from its segment's start up to the row after
// it stay as they were (what follows a row can pull its first word up).
class WrapMarks {
public:
    // Bytes in a segment of a long line: walked in about a millisecond.
    static constexpr IPT kSegment = 32 * 1024;

    // segment: the segment length (small ones for tests).
    explicit WrapMarks(IPT segment = kSegment) : segment_(segment) {}
    IPT SegmentBytes() const { return segment_; }
    // Segments of these many bytes or fewer are walked, not noted.
    IPT NotedAbove() const { return segment_ / 16; }

    // As XMarks::Forget.
    void Forget(const DocChange& change);

private:
    friend class Layout;
    struct Segment {
        IPT lineStart;
        IPT end;
        std::vector<IPT> starts; // of rows from the segment's start on, ascending
        std::uint64_t used = 0;
    };
    // The noted rows of the segment [start, end) of the line at lineStart.
    std::vector<IPT>& Use(IPT lineStart, IPT start, IPT end, double wrap, const Widths& w, const Coding& c);

    static constexpr std::size_t kSegments = 64;
    IPT segment_;
    double wrap_ = 0;
    Widths widths_;
    Coding coding_;
    std::map<IPT, Segment> segments_; // by their start
    std::uint64_t uses_ = 0;
};

class Layout {
public:
    // wrapWidth <= 0: no wrapping. marks: where x was measured before in
    // long rows; wrapMarks: row starts found before in long lines (none:
    // every measure starts at the row's start, every row is found by a
    // walk from its segment's start).
    Layout(const TextDoc& doc, const Widths& widths, double wrapWidth, const Coding& coding = Coding::Bytes(),
           XMarks* marks = nullptr, WrapMarks* wrapMarks = nullptr)
        : doc_(doc), w_(widths), wrap_(wrapWidth), coding_(coding), marks_(marks), wrapMarks_(wrapMarks)
    {
    }

    bool Wraps() const { return wrap_ > 0; }
    double WrapWidth() const { return wrap_; }
    const TextDoc& Doc() const { return doc_; }
    const Widths& GetWidths() const { return w_; }
    const Coding& GetCoding() const { return coding_; }
    // The rows of a line: one without wrapping, else broken after the last
    // blank that fits (or anywhere, for a word longer than the row), and at
    // the end of each segment. Walks the whole line: for tests and short lines.
    std::vector<Row> RowsOfLine(IPT line) const;
    // The row of the line [lineStart, lineEnd) that shows pos; at the
    // boundary of two wrapped rows, the later one.
    Row RowAt(IPT lineStart, IPT lineEnd, IPT pos) const;
    // The row after row, which is not its line's last.
    Row RowAfter(IPT lineStart, IPT lineEnd, const Row& row) const;
    // The segment of the line [lineStart, lineEnd) that holds pos (a line's
    // end is in its last), and where the segment that begins at start ends.
    IPT SegmentStart(IPT lineStart, IPT lineEnd, IPT pos) const;
    IPT SegmentEnd(IPT lineStart, IPT lineEnd, IPT start) const;
    // x of pos within its row, from the row's left edge.
    double XOf(const Row& row, IPT pos) const;
    // The position nearest to x within row (end inclusive).
    IPT PosAtX(const Row& row, double x) const;
    // Width of a row, looking at no more than maxBytes of it.
    double RowWidth(const Row& row, IPT maxBytes) const;
    // A character start in row at or before pos whose x is at most x, as
    // far on as the points measured before reach; its x in `at`. A walk on
    // from there takes x from each point it reaches (NextMark).
    IPT StartNear(const Row& row, IPT pos, double x, double& at) const;
    // The first point noted after pos in row; past the row's end if none.
    XMarks::Mark NextMark(const Row& row, IPT pos) const;
    // Width of a byte drawn at x from the row's left edge (tabs reach the next stop).
    double Advance(unsigned char byte, double x) const
    {
        return byte == '\t' ? (static_cast<int>(x / w_.tabWidth) + 1) * w_.tabWidth - x : w_.advance[byte];
    }
    // The character at pos (inside a row): where it ends, its first code
    // point (see CharSteps::CharAt) and its width drawn at x.
    IPT CharAt(IPT pos, double x, char32_t& first, double& width) const
    {
        const auto b = static_cast<unsigned char>(doc_.ByteAt(pos));
        if (SingleByte(coding_.encoding) || (b < 0x80 && (pos + 1 >= doc_.Length() ||
                                                                 static_cast<unsigned char>(doc_.ByteAt(pos + 1)) < 0x80))) {
            first = b;
            width = Advance(b, x);
            return pos + 1;
        }
        return WideCharAt(pos, x, first, width);
    }

private:
    IPT WideCharAt(IPT pos, double x, char32_t& first, double& width) const;
    IPT SegmentBytes() const { return wrapMarks_ ? wrapMarks_->SegmentBytes() : WrapMarks::kSegment; }
    // The first character start at or after p (before lineEnd), or lineEnd.
    IPT CharStartFrom(IPT p, IPT lineEnd) const;
    // Where the row that begins at start ends, in a segment ending at end.
    IPT RowEndFrom(IPT start, IPT end) const;
    // Notes x at character starts while walking a long row, kSpacing apart.
    struct Noting {
        std::vector<XMarks::Mark>* marks = nullptr;
        IPT rowStart = 0;
        IPT due = std::numeric_limits<IPT>::max(); // no note before
        void Note(IPT pos, double x);
    };
    Noting NotingFor(const Row& row) const;

    const TextDoc& doc_;
    const Widths& w_;
    double wrap_;
    const Coding& coding_;
    XMarks* marks_;
    WrapMarks* wrapMarks_;
};

// One display row, named by its line and where it starts, that steps to
// the next or previous row across line boundaries. Without wrapping a row is
// a line and steps cost nothing but the line's bounds; wrapped, a step costs
// a row's walk (or a segment's, the first time, going up).
class RowCursor {
public:
    // Row `index` of `line` (as far as the line goes), line kept inside the
    // text. Walks `index` rows.
    RowCursor(const Layout& layout, IPT line, int index = 0);
    // The row that shows pos; at the boundary of two wrapped rows, the later one.
    static RowCursor At(const Layout& layout, IPT pos);

    IPT Line() const { return line_; }
    const Row& Current() const { return row_; }
    bool LastOfLine() const { return row_.end == lineEnd_; }
    bool operator==(const RowCursor& other) const { return line_ == other.line_ && row_.start == other.row_.start; }

    // One row down or up; false (staying put) at the end or start of the text.
    bool Next();
    bool Previous();
    // Down by `rows` rows (up when negative) as far as the text goes;
    // returns how many rows it went.
    int Move(int rows);

    // The position nearest to x on this row. The end of a wrapped row that
    // is not its line's last is the next row's start, so the position
    // before it stands for that end here.
    IPT PosAtX(double x) const;
    // The last position on this row (see PosAtX).
    IPT LastPos() const;

private:
    explicit RowCursor(const Layout& layout) : layout_(&layout) {}
    // The row of line that shows pos.
    void Load(IPT line, IPT pos);

    const Layout* layout_;
    IPT line_ = 0;
    IPT lineStart_ = 0;
    IPT lineEnd_ = 0;
    Row row_{0, 0};
};

} // namespace mle

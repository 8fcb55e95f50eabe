// Display rows: how the edit control's lines break into the rows shown on
// screen (wrapped or not), x positions within a row, and a cursor that
// steps from row to row across lines. Widths come from the view's font,
// or are plain columns where no font is involved. Everything works on one
// line at a time, so cost follows what is shown, never the document's size.
#pragma once

#include "mle/editor/textcoding.h"
#include "mle/model/textdoc.h"

#include <array>
#include <vector>

namespace mle {

// How wide the code points from U+0080 up of a UTF-8 text are drawn.
class WideWidths {
public:
    virtual ~WideWidths() = default;
    virtual double Width(char32_t c) const = 0;
};

// How wide each byte is drawn, and the distance between tab stops. In a
// UTF-8 text a character (a code point with those that join it) is as wide
// as its first code point: bytes below 0x80 by the table, the others by
// `wide`, one unit each where there is none; an invalid byte shows as a
// marker `invalidWidth` wide.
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

// Where x stands at points far into one long row, so that measuring far
// into a row of megabytes walks from the nearest point before, not from the
// row's start. A point stays true while the bytes between the row's start
// and it, and the widths, stay as they were: whoever owns the text forgets
// the points at and after an edit.
class XMarks {
public:
    // Points are set this many bytes apart, in rows longer than that.
    static constexpr IPT kSpacing = 16 * 1024;

    // Bytes from pos on changed.
    void Forget(IPT pos);

private:
    friend class Layout;
    struct Mark {
        IPT pos;
        double x;
    };
    // Readies the points for row (beginning at start) measured with w and c:
    // those of another row or other widths go.
    void Use(IPT start, const Widths& w, const Coding& c);

    IPT rowStart_ = -1;
    Widths widths_;
    Coding coding_;
    std::vector<Mark> marks_; // ascending in pos and x, none at the row's start
};

class Layout {
public:
    // wrapWidth <= 0: no wrapping. marks: where x was measured before in a
    // long row (none: every measure starts at the row's start).
    Layout(const TextDoc& doc, const Widths& widths, double wrapWidth, const Coding& coding = Coding::Bytes(),
           XMarks* marks = nullptr)
        : doc_(doc), w_(widths), wrap_(wrapWidth), coding_(coding), marks_(marks)
    {
    }

    bool Wraps() const { return wrap_ > 0; }
    double WrapWidth() const { return wrap_; }
    const TextDoc& Doc() const { return doc_; }
    const Widths& GetWidths() const { return w_; }
    const Coding& GetCoding() const { return coding_; }
    // The rows of a line: one without wrapping, else broken after the last
    // blank that fits (or anywhere, for a word longer than the row).
    std::vector<Row> RowsOfLine(IPT line) const;
    // x of pos within its row, from the row's left edge.
    double XOf(const Row& row, IPT pos) const;
    // The position nearest to x within row (end inclusive).
    IPT PosAtX(const Row& row, double x) const;
    // Width of a row, looking at no more than maxBytes of it.
    double RowWidth(const Row& row, IPT maxBytes) const;
    // A character start in row at or before pos whose x is at most x, as
    // far on as the points measured before reach; its x in `at`.
    IPT StartNear(const Row& row, IPT pos, double x, double& at) const;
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
    // Notes x at pos (a character start) while walking a long row.
    void Mark(const Row& row, IPT pos, double x) const;

    const TextDoc& doc_;
    const Widths& w_;
    double wrap_;
    const Coding& coding_;
    XMarks* marks_;
};

// One display row, named by its line and its index among that line's rows,
// that steps to the next or previous row across line boundaries. Without
// wrapping a row is a line and steps cost nothing but the line's bounds.
class RowCursor {
public:
    // Row `index` of `line`, both kept inside the text.
    RowCursor(const Layout& layout, IPT line, int index = 0);
    // The row that shows pos; at the boundary of two wrapped rows, the later one.
    static RowCursor At(const Layout& layout, IPT pos);

    IPT Line() const { return line_; }
    int Index() const { return index_; }
    const Row& Current() const { return row_; }
    bool LastOfLine() const { return index_ + 1 == RowCount(); }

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
    int RowCount() const { return rows_.empty() ? 1 : static_cast<int>(rows_.size()); }
    void Load(IPT line, int index);

    const Layout* layout_;
    IPT line_ = 0;
    int index_ = 0;
    Row row_{0, 0};
    std::vector<Row> rows_; // the line's rows when wrapping; empty otherwise
};

} // namespace mle

// Rows that hold right-to-left text (Hebrew, Arabic and the other scripts
// written that way, or an explicit right-to-left mark) are laid out by the
// Unicode bidirectional algorithm through QTextLayout: each run reads in its
// own direction and Arabic letters join. Every other row keeps the glyph by
// glyph path of mlepaint.cpp, and pays only a byte test of what it shows.
//
// The paragraph direction of a line is that of its first strong character
// (looked for in its first kDirectionBytes bytes; left to right when none
// is there); rows are still drawn from the left edge, so that scrolling,
// wrapping and the x of the other rows stay as they are. The bidirectional
// order is found per row: a wrapped line is ordered row by row, as a
// paragraph broken into lines is. A row longer than kWholeRow bytes (a long
// line without wrapping) is laid out only around what is shown, a window
// that starts where the editor's own x measure puts it.
#pragma once

#include "mle/editor/rows.h"

#include <QTextLayout>
#include <memory>
#include <vector>

class QPainter;

namespace mle {

struct Metrics;
struct PaintState;

// Whether a code point is written right to left (by its block) or starts
// right-to-left text (RLM, RLE, RLO, RLI).
bool IsRightToLeft(char32_t c);
// Whether bytes [start, end) of a UTF-8 text hold such a code point; bytes
// that cannot begin one are passed over without decoding.
bool HoldsRightToLeft(const TextDoc& doc, IPT start, IPT end);

// Where the cursor at pos is drawn, from the left edge of its row: where
// the bidirectional layout puts it in a row laid out so, else at the x the
// layout measures.
double CursorX(const Layout& layout, const Metrics& metrics, const Row& row, IPT pos);

class BidiRow {
public:
    static constexpr IPT kWholeRow = 8 * 1024;
    // Characters laid out on either side of what is shown, in longer rows.
    static constexpr int kMarginChars = 64;
    static constexpr IPT kDirectionBytes = 4096;
    // Bytes looked at for right-to-left text in a longer row before it is walked.
    static constexpr IPT kLookAhead = 2 * XMarks::kFar;

    // The row laid out as far as x from fromX to toX (from the row's left
    // edge) needs; null when that part holds nothing right to left, or the
    // text is not UTF-8 (no single-byte page has such letters).
    static std::unique_ptr<BidiRow> Of(const Layout& layout, const Metrics& metrics, const Row& row, double fromX,
                                       double toX);

    // Where the cursor at pos is drawn, from the row's left edge.
    double XOf(IPT pos) const;
    // The position whose cursor is nearest to x; the end of the part laid out at most.
    IPT PosAtX(double x) const;
    // Draws the row's text, its selected part and the cursor as PaintRow
    // does; left is the x of the row's left edge, y its top.
    void Paint(QPainter& painter, const Metrics& metrics, double left, int y, bool lastRow,
               const PaintState& state) const;

    BidiRow(const BidiRow&) = delete;
    BidiRow& operator=(const BidiRow&) = delete;

private:
    BidiRow() = default;
    // The UTF-16 index of the text laid out where the byte pos begins.
    int IndexOf(IPT pos) const;

    Row row_{};
    IPT from_ = 0; // the part laid out: [from_, to_)
    IPT to_ = 0;
    double x_ = 0; // of from_, from the row's left edge
    std::vector<IPT> bytes_; // per UTF-16 unit: its code point's byte; then to_
    QTextLayout text_;
};

} // namespace mle

// How the edit control's text is laid out and painted: font metrics per
// byte, display rows (wrapped or not), x positions, and the paint function.
// Everything works on one line at a time, so cost follows what is shown,
// never the document's size.
#pragma once

#include "mle/model/textdoc.h"

#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QRect>
#include <array>
#include <vector>

class QPainter;

namespace mle {

// Advance of every byte drawn through code page 850, the tab stop width
// (8 spaces) and the line height, all from one font; and each byte's glyph
// in that font, so that rows are drawn as glyph runs without shaping.
struct Metrics {
    std::array<qreal, 256> advance{};
    qreal tabWidth = 64;
    int lineHeight = 16;
    int ascent = 12;
    QFont font;
    QRawFont raw;
    std::array<quint32, 256> glyph{}; // 0: the font lacks it; drawn as text

    static Metrics FromFont(const QFont& font);
};

// A display row: bytes [start, end) of one line, its line end excluded.
struct Row {
    IPT start;
    IPT end;
};

class Layout {
public:
    // wrapWidth <= 0: no wrapping.
    Layout(const TextDoc& doc, const Metrics& metrics, qreal wrapWidth) : doc_(doc), m_(metrics), wrap_(wrapWidth) {}

    bool Wraps() const { return wrap_ > 0; }
    const Metrics& GetMetrics() const { return m_; }
    // The rows of a line: one without wrapping, else broken after the last
    // blank that fits (or anywhere, for a word longer than the row).
    std::vector<Row> RowsOfLine(IPT line) const;
    // The row holding pos and its index among its line's rows. A position at
    // the boundary of two wrapped rows belongs to the later one.
    Row RowOf(IPT pos, int* index = nullptr) const;
    // x of pos within its row, from the row's left edge.
    qreal XOf(const Row& row, IPT pos) const;
    // The position nearest to x within row (end inclusive).
    IPT PosAtX(const Row& row, qreal x) const;
    // Width of a row, looking at no more than maxBytes of it.
    qreal RowWidth(const Row& row, IPT maxBytes) const;

    // The glyph drawn for a byte.
    static QChar Glyph(unsigned char byte);

private:
    qreal Advance(unsigned char byte, qreal x) const
    {
        return byte == '\t' ? (static_cast<int>(x / m_.tabWidth) + 1) * m_.tabWidth - x : m_.advance[byte];
    }

    const TextDoc& doc_;
    const Metrics& m_;
    qreal wrap_;
};

// What to paint: from row `topRow` of line `topLine` down to the bottom of
// `area`, shifted left by xOffset.
struct PaintState {
    IPT topLine = 0;
    int topRow = 0;
    qreal xOffset = 0;
    QRect area;
    QRect dirty; // only rows meeting it are painted; empty: the whole area
    IPT selStart = 0;
    IPT selEnd = 0;
    IPT cursor = -1; // -1: no cursor drawn
    QColor text = Qt::black;
    QColor base = Qt::white;
    QColor highlight = Qt::darkBlue;
    QColor highlightedText = Qt::white;
};

// Paints the visible rows of doc; the painter's font must be the one the
// layout's metrics came from.
void PaintText(QPainter& painter, const Layout& layout, const TextDoc& doc, const PaintState& state);

} // namespace mle

// How the edit control's rows are drawn: the font's metrics per byte and
// the paint function. Painting is a plain function of the text, the rows
// and a painter, so it works without a shown window.
#pragma once

#include "mle/editor/rows.h"
#include "mle/view/wideglyphs.h"

#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QRect>
#include <array>
#include <memory>

class QPainter;

namespace mle {

// The widths of every byte drawn through the text's single-byte page (or,
// in UTF-8, of the bytes below 0x80) and the tab stops (8 spaces), the line
// height, and each byte's glyph in the font, so that rows are drawn as
// glyph runs without shaping; the same for the characters of UTF-8 texts
// beyond ASCII, found as they are first shown.
struct Metrics {
    Widths widths;
    int lineHeight = 16;
    int ascent = 12;
    QFont font;
    QRawFont raw;
    unsigned page = 0; // the code page the byte tables are of
    std::array<quint32, 256> glyph{}; // 0: the font lacks it; drawn as text
    std::array<bool, 256> marker{};   // drawn as a framed marker of its value
    std::shared_ptr<WideGlyphs> wide;

    static Metrics FromFont(const QFont& font, unsigned page);
    // The byte tables for another code page (UTF-8: its bytes below 0x80).
    void UsePage(unsigned page);
};

// The glyph drawn for a byte of a page.
QChar GlyphOf(unsigned page, unsigned char byte);

// What to paint: from the row of line `topLine` that starts at topRowStart
// down to the bottom of `area`, shifted left by xOffset.
struct PaintState {
    IPT topLine = 0;
    IPT topRowStart = 0;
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

// Paints the visible rows; the painter's font must be the one the metrics
// (and the layout's widths) came from.
void PaintText(QPainter& painter, const Layout& layout, const Metrics& metrics, const PaintState& state);

} // namespace mle

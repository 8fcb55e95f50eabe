// Metrics and painting of the edit control's rows.
#include "mle/view/mlepaint.h"

#include "cp850.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <cmath>

namespace mle {

Metrics Metrics::FromFont(const QFont& font)
{
    Metrics m;
    const QFontMetricsF fm(font);
    for (int b = 0; b < 256; ++b)
        m.widths.advance[b] = fm.horizontalAdvance(GlyphOf(static_cast<unsigned char>(b)));
    m.widths.tabWidth = std::max<qreal>(1, 8 * fm.horizontalAdvance(QLatin1Char(' ')));
    m.lineHeight = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
    m.ascent = static_cast<int>(std::ceil(fm.ascent()));
    m.font = font;
    m.raw = QRawFont::fromFont(font);
    if (m.raw.isValid()) {
        for (int b = 0; b < 256; ++b) {
            const QChar c = GlyphOf(static_cast<unsigned char>(b));
            quint32 index = 0;
            int count = 1;
            if (m.raw.supportsCharacter(c) && m.raw.glyphIndexesForChars(&c, 1, &index, &count))
                m.glyph[b] = index;
        }
    }
    return m;
}

QChar GlyphOf(unsigned char byte)
{
    // NUL is blank, as on the PC screen; everything else has a glyph.
    return byte == 0 ? QChar(u' ') : QChar(cp850::ToUnicode(byte));
}

namespace {

// Draws one row: runs of bytes with the same selection state become glyph
// runs at the layout's own x positions (no shaping, so painting costs what
// the visible bytes cost); bytes whose glyph the font lacks go through
// drawText and its fallback fonts.
void PaintRow(QPainter& p, const Layout& layout, const Metrics& m, const Row& row, bool lastRow, int y,
              const PaintState& s)
{
    const TextDoc& doc = layout.Doc();
    const qreal left = s.area.left() - s.xOffset; // the row's x = 0
    const qreal baseline = y + m.ascent;
    qreal x = left;
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    qreal runX = 0;
    bool runSelected = false;
    auto flush = [&] {
        if (glyphs.isEmpty())
            return;
        if (runSelected)
            p.fillRect(QRectF(runX, y, x - runX, m.lineHeight), s.highlight);
        p.setPen(runSelected ? s.highlightedText : s.text);
        QGlyphRun run;
        run.setRawFont(m.raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        run.setUnderline(m.font.underline());
        run.setStrikeOut(m.font.strikeOut());
        p.drawGlyphRun(QPointF(0, 0), run);
        glyphs.clear();
        positions.clear();
    };
    bool clipped = false;
    for (IPT q = row.start; q < row.end; ++q) {
        const auto b = static_cast<unsigned char>(doc.ByteAt(q));
        const qreal adv = layout.Advance(b, x - left);
        if (x + adv < s.area.left()) {
            x += adv;
            continue;
        }
        if (x > s.area.right()) {
            clipped = true;
            break;
        }
        const bool selected = q >= s.selStart && q < s.selEnd;
        if (selected != runSelected)
            flush();
        if (glyphs.isEmpty()) {
            runX = x;
            runSelected = selected;
        }
        if (b == '\t' || b == ' ' || b == 0 || m.glyph[b] == 0) {
            // Blanks draw nothing; a glyph the font lacks is drawn alone.
            flush();
            if (selected)
                p.fillRect(QRectF(x, y, adv, m.lineHeight), s.highlight);
            if (b != '\t' && b != ' ' && b != 0) {
                p.setPen(selected ? s.highlightedText : s.text);
                p.drawText(QPointF(x, baseline), QString(GlyphOf(b)));
            }
            x += adv;
            runX = x;
            continue;
        }
        glyphs.push_back(m.glyph[b]);
        positions.push_back(QPointF(x, baseline));
        x += adv;
    }
    flush();
    // A selected line end shows as a blank's width of highlight.
    if (lastRow && !clipped && s.selStart <= row.end && s.selEnd > row.end)
        p.fillRect(QRectF(x, y, m.widths.advance[' '], m.lineHeight), s.highlight);
    if (s.cursor >= row.start && (s.cursor < row.end || (s.cursor == row.end && lastRow))) {
        const qreal cx = left + layout.XOf(row, s.cursor);
        if (cx >= s.area.left() - 1 && cx <= s.area.right())
            p.fillRect(QRectF(cx, y, 2, m.lineHeight), s.text);
    }
}

} // namespace

void PaintText(QPainter& painter, const Layout& layout, const Metrics& metrics, const PaintState& state)
{
    const QRect dirty = state.dirty.isEmpty() ? state.area : state.dirty.intersected(state.area);
    painter.save();
    painter.setClipRect(dirty);
    painter.fillRect(dirty, state.base);
    const int lineHeight = metrics.lineHeight;
    int y = state.area.top();
    IPT line = state.topLine;
    int index = state.topRow;
    if (!layout.Wraps() && dirty.top() - y >= lineHeight) {
        // Without wrapping a row is a line: rows above the dirty part are skipped unread.
        const int skip = (dirty.top() - y) / lineHeight;
        line += skip;
        y += skip * lineHeight;
        index = 0;
    }
    if (line < layout.Doc().Lines()) {
        RowCursor row(layout, line, index);
        for (bool more = true; more && y <= dirty.bottom(); more = row.Next()) {
            if (y + lineHeight > dirty.top())
                PaintRow(painter, layout, metrics, row.Current(), row.LastOfLine(), y, state);
            y += lineHeight;
        }
    }
    painter.restore();
}

} // namespace mle

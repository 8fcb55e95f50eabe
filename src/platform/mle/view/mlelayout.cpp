// Layout and painting of the edit control's rows.
#include "mle/view/mlelayout.h"

#include "mle/model/cp850.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <cmath>

namespace mle {

// Measures a font byte by byte, breaks lines into display rows, converts between positions and x,
// and paints the visible rows. FromFont fills the tables that Layout then reads through
// references, so the metrics and the document must outlive the layout. PaintText walks down from
// the top line, gets rows from RowsOfLine and draws them with PaintRow. A tab's width depends on
// where it starts, so measuring begins at the row's left edge, and painting has to follow the same
// tab rule as Layout or the cursor would drift from the glyphs.
Metrics Metrics::FromFont(const QFont& font)
{
    Metrics m;
    const QFontMetricsF fm(font);
    for (int b = 0; b < 256; ++b)
        m.advance[b] = fm.horizontalAdvance(Layout::Glyph(static_cast<unsigned char>(b)));
    // Advance divides by this width, so it must not be zero even for a font whose blank has no
    // width.
    m.tabWidth = std::max<qreal>(1, 8 * fm.horizontalAdvance(QLatin1Char(' ')));
    // Rounded up to whole pixels; the minimum of 1 keeps PaintText moving down the area.
    m.lineHeight = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
    m.ascent = static_cast<int>(std::ceil(fm.ascent()));
    m.font = font;
    m.raw = QRawFont::fromFont(font);
    if (m.raw.isValid()) {
        for (int b = 0; b < 256; ++b) {
            const QChar c = Layout::Glyph(static_cast<unsigned char>(b));
            quint32 index = 0;
            int count = 1;
            // If the font lacks the character the entry stays 0, which sends the byte to drawText
            // in PaintRow.
            if (m.raw.supportsCharacter(c) && m.raw.glyphIndexesForChars(&c, 1, &index, &count))
                m.glyph[b] = index;
        }
    }
    return m;
}

QChar Layout::Glyph(unsigned char byte)
{
    // NUL is blank, as on the PC screen; everything else has a glyph.
    return byte == 0 ? QChar(u' ') : QChar(Cp850ToUnicode(byte));
}

std::vector<Row> Layout::RowsOfLine(IPT line) const
{
    const IPT start = doc_.LineStart(line);
    const IPT end = doc_.LineEnd(line);
    if (!Wraps())
        return {{start, end}};
    std::vector<Row> rows;
    IPT rowStart = start;
    IPT breakAt = -1; // just after the last blank of this row
    qreal x = 0;
    for (IPT pos = start; pos < end; ++pos) {
        const auto b = static_cast<unsigned char>(doc_.ByteAt(pos));
        // A row takes at least one byte, so wrapping moves on even when the width is narrower than
        // a character.
        if (x + Advance(b, x) > wrap_ && pos > rowStart) {
            // With advances of 10 and a width of 50, "ab cdef" overflows at the "e". The last
            // blank gives a break at 3, so the rows are [0, 3) and [3, 7), and "cd" is carried
            // over with x = 20.
            const IPT next = breakAt > rowStart ? breakAt : pos;
            rows.push_back({rowStart, next});
            rowStart = next;
            breakAt = -1;
            x = 0;
            for (IPT q = next; q < pos; ++q)
                x += Advance(static_cast<unsigned char>(doc_.ByteAt(q)), x);
        }
        x += Advance(b, x);
        if (b == ' ' || b == '\t')
            breakAt = pos + 1;
    }
    // An empty line still gives one empty row, which RowOf depends on when it takes the last
    // index.
    rows.push_back({rowStart, end});
    return rows;
}

Row Layout::RowOf(IPT pos, int* index) const
{
    const std::vector<Row> rows = RowsOfLine(doc_.LineFromPosition(pos));
    std::size_t i = rows.size() - 1;
    // Searching from the end gives a shared boundary to the later row: with rows [0, 3) and [3,
    // 7), position 3 is in row 1.
    while (i > 0 && rows[i].start > pos)
        --i;
    if (index)
        *index = static_cast<int>(i);
    return rows[i];
}

qreal Layout::XOf(const Row& row, IPT pos) const
{
    qreal x = 0;
    // A position beyond the row, such as one inside the line end, measures as the row's end.
    for (IPT q = row.start, end = std::min(pos, row.end); q < end; ++q)
        x += Advance(static_cast<unsigned char>(doc_.ByteAt(q)), x);
    return x;
}

IPT Layout::PosAtX(const Row& row, qreal x) const
{
    qreal at = 0;
    for (IPT q = row.start; q < row.end; ++q) {
        const qreal adv = Advance(static_cast<unsigned char>(doc_.ByteAt(q)), at);
        // The middle of a character decides. With advances of 10, x = 14 gives the position after
        // the first byte and x = 16 the one after the second.
        if (x < at + adv / 2)
            return q;
        at += adv;
    }
    return row.end;
}

qreal Layout::RowWidth(const Row& row, IPT maxBytes) const
{
    if (row.end - row.start <= maxBytes)
        return XOf(row, row.end);
    // Too long to measure on every update: estimate the rest.
    const Row head{row.start, row.start + maxBytes};
    // For a row of 5000 bytes and a limit of 1000, the last 4000 count as the width of "m" each.
    return XOf(head, head.end) + static_cast<qreal>(row.end - head.end) * m_.advance['m'];
}

namespace {

// Draws one row: runs of bytes with the same selection state become glyph
// runs at the layout's own x positions (no shaping, so painting costs what
// the visible bytes cost); bytes whose glyph the font lacks go through
// drawText and its fallback fonts.
void PaintRow(QPainter& p, const Layout& layout, const TextDoc& doc, const Row& row, bool lastRow, int y,
              const PaintState& s)
{
    const Metrics& m = layout.GetMetrics();
    const qreal left = s.area.left() - s.xOffset; // the row's x = 0
    const qreal baseline = y + m.ascent;
    qreal x = left;
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    qreal runX = 0;
    bool runSelected = false;
    // The highlight reaches from runX to the current x, so this must be called before x moves past
    // a byte that is not in the run.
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
        // The tab rule of Layout::Advance, with the row's left edge taken off because x is in
        // painter coordinates here.
        const qreal adv = b == '\t' ? (static_cast<int>((x - left) / m.tabWidth) + 1) * m.tabWidth - (x - left)
                                    : m.advance[b];
        // Bytes left of the area are not drawn but still counted, since the x of what follows
        // depends on them.
        if (x + adv < s.area.left()) {
            x += adv;
            continue;
        }
        // Nothing further right can show, so the rest of a long row is not read. x is then not at
        // the row's end, and clipped keeps the line end's highlight from being drawn there.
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
                p.drawText(QPointF(x, baseline), QString(Layout::Glyph(b)));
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
        p.fillRect(QRectF(x, y, m.advance[' '], m.lineHeight), s.highlight);
    // At the boundary of two wrapped rows the cursor shows only on the later one, as in RowOf;
    // only a line's last row draws it at its end.
    if (s.cursor >= row.start && (s.cursor < row.end || (s.cursor == row.end && lastRow))) {
        const qreal cx = left + layout.XOf(row, s.cursor);
        // The bar is 2 pixels wide, so starting 1 pixel left of the area it is still partly
        // visible.
        if (cx >= s.area.left() - 1 && cx <= s.area.right())
            p.fillRect(QRectF(cx, y, 2, m.lineHeight), s.text);
    }
}

} // namespace

void PaintText(QPainter& painter, const Layout& layout, const TextDoc& doc, const PaintState& state)
{
    const QRect dirty = state.dirty.isEmpty() ? state.area : state.dirty.intersected(state.area);
    painter.save();
    painter.setClipRect(dirty);
    painter.fillRect(dirty, state.base);
    const int lineHeight = layout.GetMetrics().lineHeight;
    int y = state.area.top();
    for (IPT line = state.topLine; line < doc.Lines() && y <= dirty.bottom(); ++line) {
        // Without wrapping a line is one row: rows above the dirty part are skipped unread.
        if (!layout.Wraps() && y + lineHeight <= dirty.top()) {
            y += lineHeight;
            continue;
        }
        // With wrapping, lines above the dirty part must be laid out too, as their number of rows
        // decides where the next line starts.
        const std::vector<Row> rows = layout.RowsOfLine(line);
        // Only the top line may begin part way through its rows; later lines start at row 0.
        for (std::size_t i = line == state.topLine ? static_cast<std::size_t>(state.topRow) : 0;
             i < rows.size() && y <= dirty.bottom(); ++i) {
            if (y + lineHeight > dirty.top())
                PaintRow(painter, layout, doc, rows[i], i + 1 == rows.size(), y, state);
            y += lineHeight;
        }
    }
    painter.restore();
}

} // namespace mle

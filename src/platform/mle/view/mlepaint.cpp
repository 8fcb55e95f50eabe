// Metrics and painting of the edit control's rows.
#include "mle/view/mlepaint.h"

#include "codepages.h"
#include "mle/view/bidirow.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <cmath>

namespace mle {

Metrics Metrics::FromFont(const QFont& font, unsigned page)
{
    Metrics m;
    const QFontMetricsF fm(font);
    m.widths.tabWidth = std::max<qreal>(1, 8 * fm.horizontalAdvance(QLatin1Char(' ')));
    m.lineHeight = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
    m.ascent = static_cast<int>(std::ceil(fm.ascent()));
    m.font = font;
    m.raw = QRawFont::fromFont(font);
    const qreal cell = fm.horizontalAdvance(QLatin1Char('m'));
    m.wide = std::make_shared<WideGlyphs>(font, m.raw, cell);
    m.widths.wide = m.wide.get();
    m.widths.invalidWidth = 2 * cell;
    m.UsePage(page);
    return m;
}

void Metrics::UsePage(unsigned number)
{
    page = number;
    const codepage::Table& table = codepage::TableOf(number);
    const QFontMetricsF fm(font);
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        // NUL, undefined bytes and the invisible ones are framed markers,
        // so that every byte of a file shows.
        marker[b] = number == codepage::kUtf8 ? b == 0 : table.ShownAsMarker(byte);
        const QChar c = GlyphOf(number, byte);
        widths.advance[b] = marker[b] ? widths.invalidWidth : fm.horizontalAdvance(c);
        glyph[b] = 0;
        quint32 index = 0;
        int count = 1;
        if (!marker[b] && raw.isValid() && raw.supportsCharacter(c) && raw.glyphIndexesForChars(&c, 1, &index, &count))
            glyph[b] = index;
    }
}

QChar GlyphOf(unsigned page, unsigned char byte)
{
    const char16_t c = codepage::TableOf(page).ToUnicode(byte);
    return c == codepage::kUndefined || byte == 0 ? QChar(u' ') : QChar(c);
}

namespace {

// Draws one row: runs of characters with the same selection state and font
// become glyph runs at the layout's own x positions (no shaping, so painting
// costs what the visible characters cost); a glyph no font has, a character
// of several code points (a letter with a combining mark) is drawn with
// drawText and its shaping; an invalid byte of a UTF-8 text, and a byte of
// a single-byte page that would show as nothing, as a framed marker of its value.
void PaintRow(QPainter& p, const Layout& layout, const Metrics& m, const Row& row, bool lastRow, int y,
              const PaintState& s)
{
    const TextDoc& doc = layout.Doc();
    const bool bytes = SingleByte(layout.GetCoding().encoding);
    const qreal left = s.area.left() - s.xOffset; // the row's x = 0
    const qreal baseline = y + m.ascent;
    if (const auto bidi = BidiRow::Of(layout, m, row, s.area.left() - left, s.area.right() - left)) {
        bidi->Paint(p, m, left, y, lastRow, s);
        return;
    }
    // Far into a long row, from the nearest point measured before.
    qreal skipped;
    const IPT from = layout.StartNear(row, row.end, s.area.left() - left, skipped);
    qreal x = left + skipped;
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    qreal runX = 0;
    bool runSelected = false;
    int runFont = WideGlyphs::kEditorFont;
    auto flush = [&] {
        if (glyphs.isEmpty())
            return;
        if (runSelected)
            p.fillRect(QRectF(runX, y, x - runX, m.lineHeight), s.highlight);
        p.setPen(runSelected ? s.highlightedText : s.text);
        QGlyphRun run;
        run.setRawFont(runFont == WideGlyphs::kEditorFont ? m.raw : m.wide->Font(runFont));
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        run.setUnderline(m.font.underline());
        run.setStrikeOut(m.font.strikeOut());
        p.drawGlyphRun(QPointF(0, 0), run);
        glyphs.clear();
        positions.clear();
    };
    bool clipped = false;
    char32_t c;
    qreal adv;
    XMarks::Mark mark = layout.NextMark(row, from);
    for (IPT q = from, next; q < row.end; q = next) {
        if (q >= mark.pos) {
            x = left + mark.x; // as the layout counts x from here on
            mark = layout.NextMark(row, q);
        }
        next = layout.CharAt(q, x - left, c, adv);
        if (x + adv < s.area.left()) {
            x += adv;
            continue;
        }
        if (x > s.area.right()) {
            clipped = true;
            break;
        }
        const bool selected = q >= s.selStart && q < s.selEnd;
        int font = WideGlyphs::kEditorFont;
        quint32 glyph = 0;
        qreal offset = 0; // of the glyph within the character's cells
        QString alone;    // drawn by itself
        const QFont* aloneFont = &m.font;
        const bool marker = c == kInvalidByte || (next == q + 1 && (bytes || c < 0x80) && m.marker[c]);
        if (marker) {
            alone = QString::asprintf("%02X", static_cast<unsigned char>(doc.ByteAt(q)));
        } else if (next == q + 1 && (bytes || c < 0x80)) {
            if (c != '\t' && c != ' ') {
                glyph = m.glyph[c];
                if (glyph == 0)
                    alone = GlyphOf(m.page, static_cast<unsigned char>(c));
            }
        } else {
            const WideGlyphs::Glyph& g = m.wide->Of(c);
            const int length = DecodeAt(doc, q).length;
            if (g.font >= 0 && length == next - q) {
                font = g.font;
                glyph = g.index;
                offset = g.offset;
            } else {
                const std::string sequence = doc.Text(q, next - q);
                alone = QString::fromUtf8(sequence.data(), static_cast<qsizetype>(sequence.size()));
                const char32_t second = length < next - q ? DecodeAt(sequence, static_cast<std::size_t>(length)).value : 0;
                aloneFont = &m.wide->TextFont(c, second);
            }
        }
        if (glyph == 0) {
            // Blanks draw nothing; the others here are drawn alone.
            flush();
            if (selected)
                p.fillRect(QRectF(x, y, adv, m.lineHeight), s.highlight);
            if (!alone.isEmpty()) {
                p.setPen(selected ? s.highlightedText : s.text);
                if (marker) {
                    p.drawRect(QRectF(x + 0.5, y + 0.5, adv - 1, m.lineHeight - 1));
                    QFont small = m.font;
                    small.setPointSizeF(std::max(4.0, m.font.pointSizeF() * 0.75));
                    p.save();
                    p.setFont(small);
                    p.drawText(QRectF(x, y, adv, m.lineHeight), Qt::AlignCenter, alone);
                    p.restore();
                } else {
                    // Centred in its cells, as the glyphs of a fixed-pitch layout are.
                    const qreal shift =
                        m.wide->FixedPitch() ? (adv - QFontMetricsF(*aloneFont).horizontalAdvance(alone)) / 2 : 0;
                    if (aloneFont != &m.font)
                        p.setFont(*aloneFont);
                    p.drawText(QPointF(x + shift, baseline), alone);
                    if (aloneFont != &m.font)
                        p.setFont(m.font);
                }
            }
            x += adv;
            runX = x;
            continue;
        }
        if (selected != runSelected || font != runFont)
            flush();
        if (glyphs.isEmpty()) {
            runX = x;
            runSelected = selected;
            runFont = font;
        }
        glyphs.push_back(glyph);
        positions.push_back(QPointF(x + offset, baseline));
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
    const bool skip = !layout.Wraps() && dirty.top() - y >= lineHeight;
    if (skip) {
        // Without wrapping a row is a line: rows above the dirty part are skipped unread.
        const int rows = (dirty.top() - y) / lineHeight;
        line += rows;
        y += rows * lineHeight;
    }
    if (line < layout.Doc().Lines()) {
        RowCursor row = layout.Wraps() ? RowCursor::At(layout, state.topRowStart) : RowCursor(layout, line);
        for (bool more = true; more && y <= dirty.bottom(); more = row.Next()) {
            if (y + lineHeight > dirty.top())
                PaintRow(painter, layout, metrics, row.Current(), row.LastOfLine(), y, state);
            y += lineHeight;
        }
    }
    painter.restore();
}

} // namespace mle

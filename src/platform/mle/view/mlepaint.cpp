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

// What one character of a row is drawn as: a glyph of a glyph run, or by
// itself (a glyph no font has; a character of several code points, such as
// a letter with a combining mark, drawn with its shaping; the framed marker
// of an invalid byte of a UTF-8 text or of a byte of a single-byte page
// that would show as nothing). Tabs and spaces draw nothing.
struct Cell {
    int font = WideGlyphs::kEditorFont;
    quint32 glyph = 0; // 0: not part of a glyph run
    qreal offset = 0;  // of the glyph within the character's cells
    QString alone;     // drawn by itself
    const QFont* aloneFont = nullptr;
    bool marker = false;
};

// The character c at q, up to next; bytes: the text is of a single-byte page.
Cell CellOf(const TextDoc& doc, const Metrics& m, bool bytes, IPT q, IPT next, char32_t c)
{
    Cell cell;
    cell.aloneFont = &m.font;
    cell.marker = c == kInvalidByte || (next == q + 1 && (bytes || c < 0x80) && m.marker[c]);
    if (cell.marker) {
        cell.alone = QString::asprintf("%02X", static_cast<unsigned char>(doc.ByteAt(q)));
    } else if (next == q + 1 && (bytes || c < 0x80)) {
        if (c != '\t' && c != ' ') {
            cell.glyph = m.glyph[c];
            if (cell.glyph == 0)
                cell.alone = GlyphOf(m.page, static_cast<unsigned char>(c));
        }
    } else {
        const WideGlyphs::Glyph& g = m.wide->Of(c);
        const int length = DecodeAt(doc, q).length;
        if (g.font >= 0 && length == next - q) {
            cell.font = g.font;
            cell.glyph = g.index;
            cell.offset = g.offset;
        } else {
            const std::string sequence = doc.Text(q, next - q);
            cell.alone = QString::fromUtf8(sequence.data(), static_cast<qsizetype>(sequence.size()));
            const char32_t second = length < next - q ? DecodeAt(sequence, static_cast<std::size_t>(length)).value : 0;
            cell.aloneFont = &m.wide->TextFont(c, second);
        }
    }
    return cell;
}

// Glyphs of one font and selection state, gathered at the layout's own x
// positions and drawn as one glyph run: no shaping, so painting costs what
// the visible characters cost.
class RunPainter {
public:
    RunPainter(QPainter& p, const Metrics& m, const PaintState& s, int y) : p_(p), m_(m), s_(s), y_(y) {}

    // A glyph of the character at x.
    void Add(const Cell& cell, qreal x, qreal baseline, bool selected)
    {
        if (selected != selected_ || cell.font != font_)
            Flush(x);
        if (glyphs_.isEmpty()) {
            x_ = x;
            selected_ = selected;
            font_ = cell.font;
        }
        glyphs_.push_back(cell.glyph);
        positions_.push_back(QPointF(x + cell.offset, baseline));
    }

    // Draws the glyphs gathered, whose run ends at x.
    void Flush(qreal x)
    {
        if (glyphs_.isEmpty())
            return;
        if (selected_)
            p_.fillRect(QRectF(x_, y_, x - x_, m_.lineHeight), s_.highlight);
        p_.setPen(selected_ ? s_.highlightedText : s_.text);
        QGlyphRun run;
        run.setRawFont(font_ == WideGlyphs::kEditorFont ? m_.raw : m_.wide->Font(font_));
        run.setGlyphIndexes(glyphs_);
        run.setPositions(positions_);
        run.setUnderline(m_.font.underline());
        run.setStrikeOut(m_.font.strikeOut());
        p_.drawGlyphRun(QPointF(0, 0), run);
        glyphs_.clear();
        positions_.clear();
    }

private:
    QPainter& p_;
    const Metrics& m_;
    const PaintState& s_;
    const int y_;
    QVector<quint32> glyphs_;
    QVector<QPointF> positions_;
    qreal x_ = 0;
    bool selected_ = false;
    int font_ = WideGlyphs::kEditorFont;
};

// A framed marker of a byte's value, in a smaller size of the font.
void PaintMarker(QPainter& p, const Metrics& m, const QString& value, qreal x, int y, qreal adv)
{
    p.drawRect(QRectF(x + 0.5, y + 0.5, adv - 1, m.lineHeight - 1));
    QFont small = m.font;
    small.setPointSizeF(std::max(4.0, m.font.pointSizeF() * 0.75));
    p.save();
    p.setFont(small);
    p.drawText(QRectF(x, y, adv, m.lineHeight), Qt::AlignCenter, value);
    p.restore();
}

// A character that is no part of a glyph run, in its cells [x, x + adv).
void PaintAlone(QPainter& p, const Metrics& m, const Cell& cell, qreal x, int y, qreal adv, bool selected,
                const PaintState& s)
{
    if (selected)
        p.fillRect(QRectF(x, y, adv, m.lineHeight), s.highlight);
    if (cell.alone.isEmpty())
        return; // a blank
    p.setPen(selected ? s.highlightedText : s.text);
    if (cell.marker) {
        PaintMarker(p, m, cell.alone, x, y, adv);
        return;
    }
    // Centred in its cells, as the glyphs of a fixed-pitch layout are.
    const qreal shift =
        m.wide->FixedPitch() ? (adv - QFontMetricsF(*cell.aloneFont).horizontalAdvance(cell.alone)) / 2 : 0;
    if (cell.aloneFont != &m.font)
        p.setFont(*cell.aloneFont);
    p.drawText(QPointF(x + shift, y + m.ascent), cell.alone);
    if (cell.aloneFont != &m.font)
        p.setFont(m.font);
}

// Where painting the characters of a row stopped.
struct RowEnd {
    qreal x = 0;          // after the last character drawn
    bool clipped = false; // the area's right edge cut the row short
};

// Draws the characters of a row that the area shows; left is the x of the
// row's left edge, y its top.
RowEnd PaintChars(QPainter& p, const Layout& layout, const Metrics& m, const Row& row, qreal left, int y,
                  const PaintState& s)
{
    const bool bytes = SingleByte(layout.GetCoding().encoding);
    const qreal baseline = y + m.ascent;
    // Far into a long row, from the nearest point measured before.
    qreal skipped;
    const IPT from = layout.StartNear(row, row.end, s.area.left() - left, skipped);
    RowEnd end{left + skipped, false};
    qreal& x = end.x;
    RunPainter run(p, m, s, y);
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
            end.clipped = true;
            break;
        }
        const bool selected = q >= s.selStart && q < s.selEnd;
        const Cell cell = CellOf(layout.Doc(), m, bytes, q, next, c);
        if (cell.glyph == 0) {
            run.Flush(x);
            PaintAlone(p, m, cell, x, y, adv, selected, s);
        } else {
            run.Add(cell, x, baseline, selected);
        }
        x += adv;
    }
    run.Flush(x);
    return end;
}

// Draws one row: a row holding right-to-left text through its bidirectional
// layout, any other character by character; then a selected line end and
// the cursor.
void PaintRow(QPainter& p, const Layout& layout, const Metrics& m, const Row& row, bool lastRow, int y,
              const PaintState& s)
{
    const qreal left = s.area.left() - s.xOffset; // the row's x = 0
    if (const auto bidi = BidiRow::Of(layout, m, row, s.area.left() - left, s.area.right() - left)) {
        bidi->Paint(p, m, left, y, lastRow, s);
        return;
    }
    const RowEnd end = PaintChars(p, layout, m, row, left, y, s);
    // A selected line end shows as a blank's width of highlight.
    if (lastRow && !end.clipped && s.selStart <= row.end && s.selEnd > row.end)
        p.fillRect(QRectF(end.x, y, m.widths.advance[' '], m.lineHeight), s.highlight);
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

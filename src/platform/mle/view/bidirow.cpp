// Rows laid out by the bidirectional algorithm.
#include "mle/view/bidirow.h"

#include "mle/view/mlepaint.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace mle {

bool IsRightToLeft(char32_t c)
{
    // U+FEFF closes the block of Arabic forms but is the byte order mark.
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x202B ||
           c == 0x202E || c == 0x2067;
}

namespace {

// The lead bytes of the UTF-8 forms of the code points above: D6-DF
// (U+0580-U+07FF), E0 (U+0800-U+0FFF), E2 (the marks), EF (U+F000-U+FFFF)
// and F0 (U+10000-U+3FFFF).
bool MayLeadRightToLeft(unsigned char b)
{
    return (b >= 0xD6 && b <= 0xE0) || b == 0xE2 || b == 0xEF || b == 0xF0;
}

// The direction of the first strong character of text, passing over what
// an isolate holds; none when there is no strong one.
std::optional<Qt::LayoutDirection> FirstStrong(std::string_view text)
{
    int isolates = 0;
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint cp = DecodeAt(text, i);
        i += static_cast<std::size_t>(cp.length);
        if (cp.value == kInvalidByte)
            continue;
        switch (QChar::direction(cp.value)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++isolates;
            break;
        case QChar::DirPDI:
            isolates = std::max(0, isolates - 1);
            break;
        case QChar::DirL:
            if (isolates == 0)
                return Qt::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0)
                return Qt::RightToLeft;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

// The part of a long row to lay out: from kMarginChars characters before
// the one at fromX to as many after toX, and the x of its start.
void WindowOf(const Layout& layout, const Row& row, double fromX, double toX, IPT& from, double& x, IPT& to)
{
    double at;
    IPT q = layout.StartNear(row, row.end, fromX, at);
    XMarks::Mark mark = layout.NextMark(row, q);
    // The starts of the last characters walked, for the margin before fromX.
    std::array<XMarks::Mark, BidiRow::kMarginChars> recent{};
    std::size_t walked = 0;
    auto earliest = [&] { return walked > recent.size() ? recent[walked % recent.size()] : recent[0]; };
    bool found = false;
    int after = 0;
    char32_t c;
    double adv;
    for (IPT next; q < row.end; q = next) {
        if (q >= mark.pos) {
            at = mark.x;
            mark = layout.NextMark(row, q);
        }
        next = layout.CharAt(q, at, c, adv);
        if (!found) {
            recent[walked++ % recent.size()] = {q, at};
            found = at + adv >= fromX;
        } else if (at > toX && ++after > BidiRow::kMarginChars) {
            break;
        }
        at += adv;
    }
    const XMarks::Mark start = walked > 0 ? earliest() : XMarks::Mark{q, at};
    from = start.pos;
    x = start.x;
    to = q;
}

// Bytes [from, to) of a UTF-8 text as UTF-16; starts gets the byte each
// UTF-16 unit's code point begins at, then to.
QString Utf16Of(const TextDoc& doc, IPT from, IPT to, std::vector<IPT>& starts)
{
    const std::string bytes = doc.Text(from, to - from);
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    starts.reserve(bytes.size() + 1);
    for (std::size_t i = 0; i < bytes.size();) {
        const CodePoint cp = DecodeAt(bytes, i);
        // An invalid byte or a NUL shows as the replacement character here.
        const char32_t c = cp.value == kInvalidByte || cp.value == 0 ? char32_t{0xFFFD} : cp.value;
        const IPT at = from + static_cast<IPT>(i);
        if (QChar::requiresSurrogates(c)) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
            starts.push_back(at);
        } else {
            text += QChar(static_cast<char16_t>(c));
        }
        starts.push_back(at);
        i += static_cast<std::size_t>(cp.length);
    }
    starts.push_back(to);
    return text;
}

// Lays text out as one unwrapped line in the editor's font and tab stops,
// in the direction given (else the one its text starts with).
void LayOutLine(QTextLayout& layout, const QString& text, const Metrics& metrics,
                std::optional<Qt::LayoutDirection> direction)
{
    QTextOption option;
    option.setTextDirection(direction.value_or(Qt::LayoutDirectionAuto));
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(metrics.widths.tabWidth);
    layout.setText(text);
    layout.setFont(metrics.font);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(std::numeric_limits<int>::max() / 256.0);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

} // namespace

bool HoldsRightToLeft(const TextDoc& doc, IPT start, IPT end)
{
    bool found = false;
    IPT at = start;
    doc.ForEachSpan(start, end - start, [&](const char* p, IPT n) {
        for (IPT i = 0; i < n; ++i) {
            // Eight bytes at a time while none is 0xD6 or above (ASCII,
            // Latin, Greek, Cyrillic): the high bit set and the low seven
            // at 0x56 or more carry into the high bit when 0x2A is added.
            std::uint64_t eight;
            while (n - i >= 8 && (std::memcpy(&eight, p + i, 8),
                                  (((eight & 0x7F7F7F7F7F7F7F7Fu) + 0x2A2A2A2A2A2A2A2Au) & eight & 0x8080808080808080u) == 0))
                i += 8;
            if (i < n && MayLeadRightToLeft(static_cast<unsigned char>(p[i])) &&
                IsRightToLeft(DecodeAt(doc, at + i).value)) {
                found = true;
                return false;
            }
        }
        at += n;
        return true;
    });
    return found;
}

std::unique_ptr<BidiRow> BidiRow::Of(const Layout& layout, const Metrics& metrics, const Row& row, double fromX,
                                     double toX)
{
    if (SingleByte(layout.GetCoding().encoding))
        return nullptr;
    const TextDoc& doc = layout.Doc();
    const IPT lineStart = layout.Wraps() ? doc.LineStart(doc.LineFromPosition(row.start)) : row.start;
    // Whether the line's first strong character, before `before`, is right to left.
    auto lineRightToLeft = [&](IPT before) {
        const IPT end = std::min(lineStart + kDirectionBytes, before);
        return lineStart < end && HoldsRightToLeft(doc, lineStart, end) &&
               FirstStrong(doc.Text(lineStart, end - lineStart)) == Qt::RightToLeft;
    };
    IPT from = row.start;
    IPT to = row.end;
    double x = 0;
    if (row.end - row.start > kWholeRow) {
        // Bytes first, from the point measured before the part shown (never
        // farther than XMarks::kFar) on: a row with nothing right to left
        // there is not walked twice.
        double at;
        const IPT near = layout.StartNear(row, row.end, fromX, at);
        if (!HoldsRightToLeft(doc, near, std::min(row.end, near + kLookAhead)) && !lineRightToLeft(near))
            return nullptr;
        WindowOf(layout, row, fromX, toX, from, x, to);
    }
    // A row with nothing right to left of its own (a later row of a wrapped
    // line, the part shown of a long one) is ordered right to left only
    // when its line begins so.
    if (!HoldsRightToLeft(doc, from, to) && !lineRightToLeft(from))
        return nullptr;
    const IPT prefixEnd = std::min(lineStart + kDirectionBytes, to);
    const std::optional<Qt::LayoutDirection> direction = FirstStrong(doc.Text(lineStart, prefixEnd - lineStart));

    std::unique_ptr<BidiRow> r(new BidiRow);
    r->row_ = row;
    r->from_ = from;
    r->to_ = to;
    r->x_ = x;
    LayOutLine(r->text_, Utf16Of(doc, from, to, r->bytes_), metrics, direction);
    return r;
}

double CursorX(const Layout& layout, const Metrics& metrics, const Row& row, IPT pos)
{
    const double x = layout.XOf(row, pos);
    const auto bidi = BidiRow::Of(layout, metrics, row, x, x);
    return bidi ? bidi->XOf(pos) : x;
}

int BidiRow::IndexOf(IPT pos) const
{
    const auto it = std::lower_bound(bytes_.begin(), bytes_.end(), std::clamp(pos, from_, to_));
    return static_cast<int>(it - bytes_.begin());
}

double BidiRow::XOf(IPT pos) const
{
    int index = IndexOf(pos);
    return x_ + text_.lineAt(0).cursorToX(&index);
}

IPT BidiRow::PosAtX(double x) const
{
    const int index = text_.lineAt(0).xToCursor(x - x_);
    return bytes_[static_cast<std::size_t>(std::clamp<int>(index, 0, static_cast<int>(bytes_.size()) - 1))];
}

void BidiRow::Paint(QPainter& p, const Metrics& m, double left, int y, bool lastRow, const PaintState& s) const
{
    const QTextLine line = text_.lineAt(0);
    // Baselines line up with the other rows'; nothing strays out of the row.
    const QPointF origin(left + x_, y + m.ascent - line.ascent());
    const QRectF band(s.area.left(), y, s.area.width(), m.lineHeight);
    p.save();
    p.setClipRect(band, Qt::IntersectClip);
    p.setPen(s.text);
    text_.draw(&p, origin);
    // The selected characters, where their glyphs ended up: one rectangle
    // per run they fall in, the row's height, drawn over in the selection's colours.
    const IPT selFrom = std::max(s.selStart, from_);
    const IPT selTo = std::min(s.selEnd, to_);
    if (selFrom < selTo) {
        const int index = IndexOf(selFrom);
        QPainterPath selected;
        for (const QGlyphRun& run : line.glyphRuns(index, IndexOf(selTo) - index)) {
            const QRectF box = run.boundingRect();
            selected.addRect(QRectF(origin.x() + box.left(), y, box.width(), m.lineHeight));
        }
        selected.setFillRule(Qt::WindingFill);
        p.fillPath(selected, s.highlight);
        p.setClipPath(selected, Qt::IntersectClip);
        p.setPen(s.highlightedText);
        text_.draw(&p, origin);
    }
    p.restore();
    // A selected line end shows as a blank's width of highlight after the text.
    const double end = origin.x() + line.naturalTextWidth();
    if (lastRow && to_ == row_.end && s.selStart <= row_.end && s.selEnd > row_.end)
        p.fillRect(QRectF(end, y, m.widths.advance[' '], m.lineHeight), s.highlight);
    if (s.cursor >= std::max(row_.start, from_) && s.cursor <= to_ &&
        (s.cursor < row_.end || (s.cursor == row_.end && lastRow))) {
        const double cx = left + XOf(s.cursor);
        if (cx >= s.area.left() - 1 && cx <= s.area.right())
            p.fillRect(QRectF(cx, y, 2, m.lineHeight), s.text);
    }
}

} // namespace mle

// Glyphs and widths of the characters beyond ASCII.
#include "mle/view/wideglyphs.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

namespace mle {

bool IsJoiner(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    return c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

WideGlyphs::WideGlyphs(const QFont& font, const QRawFont& raw, double cell)
    : font_(font), cell_(cell), fixedPitch_(QFontInfo(font).fixedPitch()), fonts_{raw}
{
}

const WideGlyphs::Glyph& WideGlyphs::Of(char32_t c) const
{
    const auto it = glyphs_.find(c);
    if (it != glyphs_.end())
        return it->second;
    return glyphs_.emplace(c, Find(c)).first->second;
}

int WideGlyphs::FontIndex(const QRawFont& raw) const
{
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == raw)
            return static_cast<int>(i);
    fonts_.push_back(raw);
    return static_cast<int>(fonts_.size() - 1);
}

WideGlyphs::Glyph WideGlyphs::Find(char32_t c) const
{
    const QString text = QString::fromUcs4(&c, 1);
    Glyph g{-1, 0, QFontMetricsF(font_).horizontalAdvance(text)};
    const QRawFont& raw = fonts_[kEditorFont];
    const bool mark = IsJoiner(c);
    if (!mark && raw.isValid() && raw.supportsCharacter(c)) {
        QList<quint32> indexes = raw.glyphIndexesForString(text);
        if (indexes.size() == 1 && indexes[0] != 0) {
            g = {kEditorFont, indexes[0], raw.advancesForGlyphIndexes(indexes).value(0).x()};
        }
    } else if (!mark) {
        // Where Qt's font fallback finds the glyph: one run of one glyph
        // can be drawn with the others; anything else is drawn as text.
        QTextLayout layout(text, font_);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1 && runs[0].glyphIndexes()[0] != 0) {
            const QRawFont fallback = runs[0].rawFont();
            g = {FontIndex(fallback), runs[0].glyphIndexes()[0],
                 fallback.advancesForGlyphIndexes(runs[0].glyphIndexes()).value(0).x()};
        }
    }
    if (fixedPitch_ || g.width <= 0)
        g.width = g.width > cell_ * 1.5 ? 2 * cell_ : cell_;
    return g;
}

} // namespace mle

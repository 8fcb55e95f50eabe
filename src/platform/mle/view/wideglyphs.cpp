// Glyphs and widths of the characters beyond ASCII.
#include "mle/view/wideglyphs.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <clocale>
#include <cwchar>
#include <locale.h>
#include <vector>

namespace mle {

namespace {

bool IsRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool IsSkinTone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool IsSymbol(char32_t c) { return QChar::category(c) == QChar::Symbol_Other; }

// Whether a code point is East Asian Wide or Fullwidth, by the C library's
// table read in its C.UTF-8 locale (which glibc always has), without
// touching the program's own locale. Nothing below U+1100 is, nor anything
// past plane 3; the planes below are read once into a bitmap (a
// millisecond), since a long line asks for every character it walks.
bool EastAsianWide(char32_t c)
{
    constexpr char32_t kFirst = 0x1100;
    constexpr char32_t kEnd = 0x40000;
    static const std::vector<bool> wide = [] {
        std::vector<bool> bits(kEnd);
        const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (utf8 == locale_t{})
            return bits;
        const locale_t before = ::uselocale(utf8);
        for (char32_t w = kFirst; w < kEnd; ++w)
            bits[w] = ::wcwidth(static_cast<wchar_t>(w)) == 2;
        ::uselocale(before);
        ::freelocale(utf8);
        return bits;
    }();
    return c >= kFirst && c < kEnd && wide[c];
}

// What an emoji font draws as an emoji: one shown wide that is a symbol or a
// regional indicator, or a keycap.
bool EmojiLike(char32_t first, char32_t second)
{
    return Cells(first, second) == 2 &&
           (IsSymbol(first) || IsRegionalIndicator(first) || (first < 0x80 && second == kEmojiSelector));
}

} // namespace

int Cells(char32_t first, char32_t second)
{
    if (first < 0x80) {
        const bool keycap = (first >= '0' && first <= '9') || first == '#' || first == '*';
        return keycap && second == kEmojiSelector ? 2 : 1;
    }
    if (IsRegionalIndicator(first) || second == kEmojiSelector)
        return 2;
    if ((IsSkinTone(second) || second == 0x200D) && IsSymbol(first))
        return 2;
    return EastAsianWide(first) ? 2 : 1;
}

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
    return c == 0x200D || IsSkinTone(c) || (c >= 0xE0020 && c <= 0xE007F);
}

WideGlyphs::WideGlyphs(const QFont& font, const QRawFont& raw, double cell)
    : font_(font), emoji_(font), cell_(cell), fonts_{raw}
{
    // Some fixed-pitch faces (Noto Sans Mono) are not reported as such:
    // equal advances of narrow and wide letters tell.
    const QFontMetricsF fm(font);
    fixedPitch_ = QFontInfo(font).fixedPitch() ||
                  (fm.horizontalAdvance(QLatin1Char('i')) == cell && fm.horizontalAdvance(QLatin1Char('W')) == cell &&
                   fm.horizontalAdvance(QLatin1Char('.')) == cell);
    // fontconfig's generic family of the emoji fonts, colour ones first.
    emoji_.setFamilies({QStringLiteral("emoji")});
    emojiRaw_ = QRawFont::fromFont(emoji_);
}

double WideGlyphs::Width(char32_t c) const
{
    return fixedPitch_ ? Cells(c) * cell_ : Of(c).width;
}

double WideGlyphs::Width(char32_t first, char32_t second) const
{
    return fixedPitch_ ? Cells(first, second) * cell_ : Of(first).width;
}

bool WideGlyphs::EmojiFontHas(char32_t first, char32_t second) const
{
    return EmojiLike(first, second) && emojiRaw_.isValid() && emojiRaw_.supportsCharacter(first);
}

const QFont& WideGlyphs::TextFont(char32_t first, char32_t second) const
{
    return EmojiFontHas(first, second) ? emoji_ : font_;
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
    Glyph g{-1, 0, QFontMetricsF(font_).horizontalAdvance(text), 0};
    const QRawFont& raw = fonts_[kEditorFont];
    const bool mark = IsJoiner(c);
    // An emoji from the emoji font before the editor's: a monochrome face
    // may have an outline of it.
    const QRawFont* own = EmojiFontHas(c, 0) ? &emojiRaw_ : raw.isValid() && raw.supportsCharacter(c) ? &raw : nullptr;
    if (!mark && own) {
        QList<quint32> indexes = own->glyphIndexesForString(text);
        if (indexes.size() == 1 && indexes[0] != 0)
            g = {FontIndex(*own), indexes[0], own->advancesForGlyphIndexes(indexes).value(0).x(), 0};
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
                 fallback.advancesForGlyphIndexes(runs[0].glyphIndexes()).value(0).x(), 0};
        }
    }
    if (fixedPitch_) {
        const double cells = Cells(c) * cell_;
        g.offset = g.width > 0 ? (cells - g.width) / 2 : 0;
        g.width = cells;
    } else if (g.width <= 0) {
        g.width = cell_;
    }
    return g;
}

} // namespace mle

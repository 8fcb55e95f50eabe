// The glyphs and widths of the characters from U+0080 up in a UTF-8 text,
// found once for each code point: in the editor's font where it has them,
// an emoji in the system's emoji font (in colour where that is a colour
// font), else in the font Qt falls back to (CJK). With a fixed-pitch font
// a character takes the cells Unicode gives it (Cells), its glyph centred
// in them, whatever the width of the glyph the fallback found; with a
// proportional font it is as wide as its glyph.
#pragma once

#include "mle/editor/rows.h"

#include <QFont>
#include <QRawFont>
#include <unordered_map>
#include <vector>

namespace mle {

class WideGlyphs : public WideWidths {
public:
    // A glyph of fonts Font(font); font < 0: the character is drawn as text.
    struct Glyph {
        int font;
        quint32 index;
        double width;  // of the character
        double offset; // of the glyph from the character's left edge
    };
    static constexpr int kEditorFont = 0;

    WideGlyphs(const QFont& font, const QRawFont& raw, double cell);
    const Glyph& Of(char32_t c) const;
    double Width(char32_t c) const override;
    double Width(char32_t first, char32_t second) const override;
    const QRawFont& Font(int font) const { return fonts_[static_cast<std::size_t>(font)]; }
    bool FixedPitch() const { return fixedPitch_; }
    // The font that draws a character of several code points as text (its
    // first two code points; see Cells): the emoji font for an emoji that
    // it has, else the editor's.
    const QFont& TextFont(char32_t first, char32_t second) const;

private:
    Glyph Find(char32_t c) const;
    int FontIndex(const QRawFont& raw) const;
    bool EmojiFontHas(char32_t first, char32_t second) const;

    QFont font_;
    QFont emoji_;
    QRawFont emojiRaw_;
    double cell_;
    bool fixedPitch_;
    mutable std::vector<QRawFont> fonts_; // [kEditorFont] is the editor's
    mutable std::unordered_map<char32_t, Glyph> glyphs_;
};

// The cells a character takes in a fixed-pitch layout, by its first code
// point and the next one in it (0: none): two for East Asian Wide and
// Fullwidth characters (the C library's wcwidth in C.UTF-8, whose tables
// follow Unicode's EastAsianWidth.txt) and for emoji shown as emoji: a
// regional indicator (a flag is a pair of them), a symbol followed by a skin
// tone or a zero-width joiner, and a symbol or keycap base followed by the
// emoji variation selector; one for any other, marks included.
int Cells(char32_t first, char32_t second = 0);

// Whether a code point joins the character before it: combining marks,
// variation selectors, emoji modifiers, tag characters and the zero-width
// joiner, as Qt's Unicode data has them.
bool IsJoiner(char32_t c);

} // namespace mle

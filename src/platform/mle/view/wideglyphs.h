// The glyphs and widths of the code points from U+0080 up in a UTF-8 text,
// found once for each: in the editor's font where it has them, else in the
// font Qt falls back to (CJK, emoji). With a fixed-pitch font a character
// takes one cell or, when its glyph is wider than one and a half, two.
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
        double width;
    };
    static constexpr int kEditorFont = 0;

    WideGlyphs(const QFont& font, const QRawFont& raw, double cell);
    const Glyph& Of(char32_t c) const;
    double Width(char32_t c) const override { return Of(c).width; }
    const QRawFont& Font(int font) const { return fonts_[static_cast<std::size_t>(font)]; }

private:
    Glyph Find(char32_t c) const;
    int FontIndex(const QRawFont& raw) const;

    QFont font_;
    double cell_;
    bool fixedPitch_;
    mutable std::vector<QRawFont> fonts_; // [kEditorFont] is the editor's
    mutable std::unordered_map<char32_t, Glyph> glyphs_;
};

// Whether a code point joins the character before it: combining marks,
// variation selectors, emoji modifiers, tag characters and the zero-width
// joiner, as Qt's Unicode data has them.
bool IsJoiner(char32_t c);

} // namespace mle

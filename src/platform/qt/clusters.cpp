#include "clusters.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace mle {

namespace {

// Whether c may belong to the character before it: marks, format characters
// (the zero-width joiner), regional indicators, emoji modifiers and the
// Hangul jamo that follow a leading one. Anything else starts a character
// unless a prepended mark comes before it.
bool MayJoin(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
        return true;
    default:
        break;
    }
    // Letters that extend or space the one before (Thai and Lao AM, the
    // half-width voiced sound marks) have a letter's category.
    return (c >= 0x1F1E6 && c <= 0x1F1FF) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0x1100 && c <= 0x11FF) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) || c == 0x0E33 || c == 0x0EB3 ||
           c == 0xFF9E || c == 0xFF9F;
}

bool MayPrepend(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format || (c >= 0x1100 && c <= 0x11FF) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0x0600 && c <= 0x08FF) ||
           c == 0x0D4E || (c >= 0x110BD && c <= 0x111C3);
}

} // namespace

void GraphemeEnds(std::u32string_view text, std::vector<std::size_t>& ends)
{
    ends.clear();
    // Most text (Cyrillic, Greek, CJK) has nothing that joins: one
    // character each, without building a string for the finder.
    bool plain = true;
    for (std::size_t i = 1; i < text.size() && plain; ++i)
        plain = !MayJoin(text[i]) && !MayPrepend(text[i - 1]);
    if (plain) {
        for (std::size_t i = 1; i <= text.size(); ++i)
            ends.push_back(i);
        return;
    }
    const QString utf16 = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, utf16);
    // The finder counts UTF-16 units; a code point beyond U+FFFF is two. It
    // may put a boundary between the two (regional indicators after a
    // spacing mark): the code point stays whole, and is ended once.
    std::size_t point = 0;
    qsizetype unit = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        while (unit < next) {
            unit += text[point] > 0xFFFF ? 2 : 1;
            ++point;
        }
        if (ends.empty() || ends.back() != point)
            ends.push_back(point);
    }
}

} // namespace mle

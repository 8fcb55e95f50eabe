#include "mle/view/clusters.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace mle {

void GraphemeEnds(std::u32string_view text, std::vector<std::size_t>& ends)
{
    ends.clear();
    const QString utf16 = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, utf16);
    // The finder counts UTF-16 units; a code point beyond U+FFFF is two.
    std::size_t point = 0;
    qsizetype unit = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        while (unit < next) {
            unit += text[point] > 0xFFFF ? 2 : 1;
            ++point;
        }
        ends.push_back(point);
    }
}

} // namespace mle

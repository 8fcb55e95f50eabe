// Where user-perceived characters end, by Qt's Unicode data: the editor's
// character steps and column count ask here, and so do the entry fields
// that take UTF-8.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace mle {

// Extended grapheme clusters (QTextBoundaryFinder) of text: ends gets the
// index just past each, in code points, ascending.
void GraphemeEnds(std::u32string_view text, std::vector<std::size_t>& ends);

} // namespace mle

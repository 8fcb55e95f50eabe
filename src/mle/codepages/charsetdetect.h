// Which single-byte code page a text that is not UTF-8 most likely is, by
// its bytes: libuchardet names the language-typical pages (Cyrillic, Greek,
// Central European, Turkish); among the Western pages, which it cannot tell
// apart (and of which it does not know code page 850), a scorer of where
// each byte's character stands in its word decides. Windows-1252 where
// nothing is clear.
#pragma once

#include <string_view>

namespace codepage {

// A code page number of Pages() (never UTF-8).
unsigned DetectSingleByte(std::string_view sample);

// The Western pages' scorer alone: the best of code page 850, Windows-1252,
// ISO-8859-1 and ISO-8859-15; `preferred` wins a tie (0: none).
unsigned BestWestern(std::string_view sample, unsigned preferred);

} // namespace codepage

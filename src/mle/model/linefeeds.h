// Counting and finding line feeds in a run of bytes, 16 bytes at a time
// where the processor allows.
#pragma once

#include "mle/model/textpos.h"

namespace mle {

// The number of LF bytes in p[0, n).
IPT CountLineFeeds(const char* p, IPT n);
// The offset of the k-th LF (k >= 1) in p[0, n); n when there are fewer.
IPT NthLineFeed(const char* p, IPT n, IPT k);

} // namespace mle

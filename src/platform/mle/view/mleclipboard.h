// The system clipboard behind the edit control's Clipboard interface.
#pragma once

#include "mle/editor/clipboard.h"

namespace mle {

Clipboard& SystemClipboard();

} // namespace mle

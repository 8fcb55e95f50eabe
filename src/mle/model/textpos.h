// A position in the edit control's text: a byte offset, signed 32-bit. The
// same type as the windowing layer's IPT, so that either header may come
// first.
#pragma once

#include <cstdint>

using IPT = std::int32_t;

// Decoding of the platform's version-1 bitmaps (toolbar pictures and the
// images of pointers) into Qt images.
#pragma once

#include <QImage>
#include <cstddef>

// A version-1 bitmap with 1, 4 or 8 bits per pixel as an RGB32 image; a null
// image when the bytes are not such a bitmap (bad header, truncated data).
QImage DecodeBitmap(const unsigned char* data, std::size_t size);

// A pointer image: the colour bitmap, made transparent where the mask (twice
// the height: XOR mask in the lower half, AND mask in the upper) has AND 1
// and XOR 0. ARGB32; null when either part is malformed or they disagree in size.
QImage DecodePointerImage(const unsigned char* colour, std::size_t colourSize, const unsigned char* mask,
                          std::size_t maskSize);

// Decoder of the version-1 bitmap layout: 14-byte file header, 12-byte info
// header, a colour table of blue-green-red triples, rows bottom up padded to
// 4 bytes.
#include "menubitmap.h"

#include <cstdint>

namespace {

// Reads palette bitmaps from raw bytes, assembling numbers low byte first so that neither
// alignment nor the machine's byte order matters. Parse checks the headers and sizes and fills a
// ParsedBitmap, which points into the caller's bytes and owns nothing. The two decoders then fetch
// pixels through Index and Colour without further range checks, so they may only run after Parse
// has succeeded.
unsigned U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t U32(const unsigned char* p) { return U16(p) | (std::uint32_t(U16(p + 2)) << 16); }

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 12;

// A bitmap as the file lays it out; the palette index of pixel (x, row)
// where row counts from the bottom.
struct ParsedBitmap {
    int cx = 0, cy = 0, bits = 0;
    const unsigned char* table = nullptr;
    const unsigned char* pixels = nullptr;
    std::size_t rowBytes = 0;

    unsigned Index(int x, int rowFromBottom) const
    {
        const unsigned char* row = pixels + rowBytes * std::size_t(rowFromBottom);
        const int bit = x * bits;
        // The leftmost pixel sits in the highest bits. With 4 bits, x = 3 starts at bit 12: byte
        // 1, shift 8 - 4 - 4 = 0, the low half. This works because pixels of 1, 4 or 8 bits never
        // cross a byte boundary.
        return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }
    QRgb Colour(unsigned index) const
    {
        const unsigned char* t = table + 3 * index;
        return qRgb(t[2], t[1], t[0]);
    }
};

bool Parse(const unsigned char* data, std::size_t size, ParsedBitmap* out)
{
    if (!data || size < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M')
        return false;
    const std::uint32_t offBits = U32(data + 10);
    const unsigned char* info = data + kFileHeader;
    if (U32(info) != kInfoHeader || U16(info + 8) != 1)
        return false;
    ParsedBitmap l;
    l.cx = int(U16(info + 4));
    l.cy = int(U16(info + 6));
    l.bits = int(U16(info + 10));
    if (l.bits != 1 && l.bits != 4 && l.bits != 8)
        return false;
    // The full table is required, 48 bytes at 4 bits, so every index a pixel can hold has an
    // entry.
    const std::size_t tableSize = 3 * (std::size_t(1) << l.bits);
    // Rounds up to whole 32-bit units: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2 units,
    // 8 bytes.
    l.rowBytes = ((std::size_t(l.cx) * std::size_t(l.bits) + 31) / 32) * 4;
    // offBits > size must be tested before the subtraction, which would otherwise wrap around.
    if (offBits < kFileHeader + kInfoHeader + tableSize || offBits > size
        || size - offBits < l.rowBytes * std::size_t(l.cy))
        return false;
    l.table = info + kInfoHeader;
    l.pixels = data + offBits;
    *out = l;
    return true;
}

} // namespace

QImage DecodeBitmap(const unsigned char* data, std::size_t size)
{
    ParsedBitmap l;
    if (!Parse(data, size, &l))
        return QImage();
    QImage image(l.cx, l.cy, QImage::Format_RGB32);
    for (int y = 0; y < l.cy; ++y) {
        auto line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < l.cx; ++x)
            line[x] = l.Colour(l.Index(x, l.cy - 1 - y));
    }
    return image;
}

QImage DecodePointerImage(const unsigned char* colour, std::size_t colourSize, const unsigned char* mask,
                          std::size_t maskSize)
{
    ParsedBitmap c, m;
    if (!Parse(colour, colourSize, &c) || !Parse(mask, maskSize, &m) || m.bits != 1 || m.cx != c.cx
        || m.cy != 2 * c.cy)
        return QImage();
    QImage image(c.cx, c.cy, QImage::Format_ARGB32);
    for (int y = 0; y < c.cy; ++y) {
        auto line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int fromBottom = c.cy - 1 - y;
        for (int x = 0; x < c.cx; ++x) {
            // For a 32-row image, y = 0 gives fromBottom 31: the AND bit comes from mask row 63,
            // the XOR bit from row 31.
            const bool andBit = m.Index(x, c.cy + fromBottom) != 0;
            const bool xorBit = m.Index(x, fromBottom) != 0;
            if (andBit && !xorBit)
                line[x] = qRgba(0, 0, 0, 0);
            else if (andBit) // inverts the screen: shown as black, the nearest we can do
                line[x] = qRgba(0, 0, 0, 255);
            else
                line[x] = c.Colour(c.Index(x, fromBottom)) | 0xFF000000u;
        }
    }
    return image;
}

// Build-time export of the program icon for the desktop's icon theme: PNG
// files at the theme's sizes and a scalable SVG, all from one picture grid
// (see grid.h). No dependencies beyond the standard library.
//
// Usage: qv_icongen GRID.txt OUT_PREFIX SIDE...
// writes OUT_PREFIX-SIDE.png for each SIDE and OUT_PREFIX.svg.
//
// A PNG is the picture scaled to SIDE x SIDE: each pixel is the mean of the
// grid pixels it covers, weighted by the area covered (alpha premultiplied),
// so the picture keeps its shape and colours at any size. The SVG draws each
// run of like pixels of a row as one rectangle: the same picture, exactly.
#include "grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- Scaling --------------------------------------------------------------------

using Rgba = std::array<std::uint8_t, 4>;

// Rows top first, RGBA per pixel.
std::vector<Rgba> Scaled(const Grid& g, int side)
{
    std::vector<Rgba> out(std::size_t(side) * side);
    const double sx = double(g.cx) / side, sy = double(g.cy) / side;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            double sum[4] = {0, 0, 0, 0}; // premultiplied r, g, b and alpha, area-weighted
            for (int gy = int(y0); gy < std::min(g.cy, int(std::ceil(y1))); ++gy) {
                const double h = std::min<double>(gy + 1, y1) - std::max<double>(gy, y0);
                for (int gx = int(x0); gx < std::min(g.cx, int(std::ceil(x1))); ++gx) {
                    const double w = (std::min<double>(gx + 1, x1) - std::max<double>(gx, x0)) * h;
                    if (w <= 0 || g.IsTransparent(gx, gy))
                        continue;
                    const Rgb c = g.ColourAt(gx, gy);
                    sum[0] += w * c.r;
                    sum[1] += w * c.g;
                    sum[2] += w * c.b;
                    sum[3] += w;
                }
            }
            Rgba& px = out[std::size_t(y) * side + x];
            const double area = sx * sy;
            if (sum[3] <= 0) {
                px = {0, 0, 0, 0};
                continue;
            }
            for (int k = 0; k < 3; ++k)
                px[k] = std::uint8_t(std::lround(sum[k] / sum[3]));
            px[3] = std::uint8_t(std::lround(255 * std::min(1.0, sum[3] / area)));
        }
    }
    return out;
}

// ---- PNG, uncompressed (stored deflate blocks): enough for an icon ----------

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(v >> s));
}

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    PutBE32(png, std::uint32_t(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBE32(png, Crc32(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> Stored(const std::vector<std::uint8_t>& raw)
{
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
        pos += n;
        if (last)
            break;
    }
    PutBE32(z, (b << 16) | a);
    return z;
}

std::string Png(const std::vector<Rgba>& pixels, int side)
{
    std::vector<std::uint8_t> raw; // filter byte 0, then RGBA per row
    for (int y = 0; y < side; ++y) {
        raw.push_back(0);
        for (int x = 0; x < side; ++x) {
            const Rgba& px = pixels[std::size_t(y) * side + x];
            raw.insert(raw.end(), px.begin(), px.end());
        }
    }
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    PutBE32(ihdr, std::uint32_t(side));
    PutBE32(ihdr, std::uint32_t(side));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, no interlace
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", Stored(raw));
    Chunk(png, "IEND", {});
    return std::string(png.begin(), png.end());
}

// ---- SVG ------------------------------------------------------------------------

std::string Svg(const Grid& g)
{
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << g.cx * 4 << "\" height=\"" << g.cy * 4
        << "\" viewBox=\"0 0 " << g.cx << ' ' << g.cy << "\" shape-rendering=\"crispEdges\">\n"
        << "<title>Quorvane</title>\n";
    for (int y = 0; y < g.cy; ++y) {
        for (int x = 0; x < g.cx;) {
            int end = x + 1;
            while (end < g.cx && g.rows[y][end] == g.rows[y][x])
                ++end;
            if (!g.IsTransparent(x, y)) {
                const Rgb c = g.ColourAt(x, y);
                char fill[8];
                std::snprintf(fill, sizeof fill, "#%02X%02X%02X", c.r, c.g, c.b);
                svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x << "\" height=\"1\" fill=\""
                    << fill << "\"/>\n";
            }
            x = end;
        }
    }
    svg << "</svg>\n";
    return svg.str();
}

int Run(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: qv_icongen GRID.txt OUT_PREFIX SIDE...\n");
        return 2;
    }
    const Grid g = ReadGrid(argv[1]);
    const std::string prefix = argv[2];
    for (int i = 3; i < argc; ++i) {
        const int side = std::atoi(argv[i]);
        if (side <= 0 || side > 1024)
            Fail(argv[i], "a side from 1 to 1024 pixels");
        const std::string path = prefix + "-" + std::to_string(side) + ".png";
        if (!WriteIfChanged(path, Png(Scaled(g, side), side)))
            Fail(path, "cannot write");
    }
    if (!WriteIfChanged(prefix + ".svg", Svg(g)))
        Fail(prefix + ".svg", "cannot write");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return RunTool("qv_icongen", Run, argc, argv);
}

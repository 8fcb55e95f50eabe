// Build-time compiler of the picture grids under src/resources/art into the
// platform's version-1 bitmap layout, emitted as C++ byte arrays, plus a PNG
// of one image for the desktop's icon theme. No dependencies beyond the
// standard library: it runs before anything else is built.
//
// Usage: qv_bmpgen OUT.cpp [--png SIDE GRID.txt OUT.png]... [bitmap:ID=GRID.txt]... [pointer:ID=GRID.txt,...]...
// (--png: the picture centred on a transparent square SIDE pixels wide, at least its own size)
//
// Grid file: lines starting with '#' are comments; directives, then pixels:
//   size CX CY          picture size in pixels
//   bits 4|8            bits per pixel of the colour table (16 or 256 entries)
//   palette FILE        legend file (relative to this grid), lines "C INDEX RRGGBB [name]"
//   color C INDEX RRGGBB   one more legend entry
//   transparent C       the character of transparent pixels (pointers only)
//   rows                followed by CY lines of CX characters, top row first
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct Grid {
    std::string path;
    int cx = 0, cy = 0, bits = 4;
    std::vector<Rgb> table;          // 2^bits entries
    std::map<char, int> legend;      // character -> colour index
    char transparent = 0;            // 0: none
    std::vector<std::string> rows;   // top row first
};

[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw std::runtime_error(where + ": " + what);
}

Rgb ParseRgb(const std::string& where, const std::string& hex)
{
    if (hex.size() != 6)
        Fail(where, "colour must be RRGGBB: " + hex);
    unsigned long v = std::stoul(hex, nullptr, 16);
    return Rgb{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

void AddColour(Grid& g, const std::string& where, std::istringstream& in)
{
    std::string ch, hex;
    int index = -1;
    in >> ch >> index >> hex;
    if (ch.size() != 1 || index < 0 || index >= (1 << g.bits))
        Fail(where, "bad legend entry");
    if (g.legend.count(ch[0]))
        Fail(where, std::string("character defined twice: ") + ch);
    g.legend[ch[0]] = index;
    g.table[index] = ParseRgb(where, hex);
}

void ReadLegend(Grid& g, const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in)
        Fail(file.string(), "cannot open");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        AddColour(g, file.string() + ":" + std::to_string(n), ls);
    }
}

Grid ReadGrid(const std::string& path)
{
    Grid g;
    g.path = path;
    std::ifstream in(path);
    if (!in)
        Fail(path, "cannot open");
    std::string line;
    int n = 0;
    bool inRows = false;
    while (std::getline(in, line)) {
        ++n;
        std::string where = path + ":" + std::to_string(n);
        if (inRows) {
            if (int(g.rows.size()) == g.cy)
                break;
            if (int(line.size()) != g.cx)
                Fail(where, "row is " + std::to_string(line.size()) + " wide, not " + std::to_string(g.cx));
            for (char c : line)
                if (c != g.transparent && !g.legend.count(c))
                    Fail(where, std::string("character not in the legend: '") + c + "'");
            g.rows.push_back(line);
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key == "size") {
            ls >> g.cx >> g.cy;
        } else if (key == "bits") {
            ls >> g.bits;
            if (g.bits != 4 && g.bits != 8)
                Fail(where, "bits must be 4 or 8");
            g.table.assign(std::size_t(1) << g.bits, Rgb{});
        } else if (key == "palette") {
            std::string file;
            ls >> file;
            if (g.table.empty())
                Fail(where, "bits must come before the palette");
            ReadLegend(g, std::filesystem::path(path).parent_path() / file);
        } else if (key == "color") {
            if (g.table.empty())
                Fail(where, "bits must come before colours");
            AddColour(g, where, ls);
        } else if (key == "transparent") {
            std::string ch;
            ls >> ch;
            if (ch.size() != 1)
                Fail(where, "transparent takes one character");
            g.transparent = ch[0];
        } else if (key == "rows") {
            inRows = true;
        } else {
            Fail(where, "unknown directive " + key);
        }
    }
    if (g.cx <= 0 || g.cy <= 0 || int(g.rows.size()) != g.cy)
        Fail(path, "size missing or wrong number of rows");
    return g;
}

void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Version-1 layout: 14-byte file header (usType "BM", cbSize = all bytes,
// hot spot, offBits), 12-byte info header (cbFix 12, 16-bit cx and cy,
// planes 1, bit count), 2^bits blue-green-red triples, then the rows bottom
// up, each padded to a multiple of 4 bytes.
std::vector<std::uint8_t> Encode(int cx, int cy, int bits, const std::vector<Rgb>& table, int xHot, int yHot,
                                 const std::vector<std::vector<int>>& topDownIndexes)
{
    const std::uint32_t rowBytes = ((std::uint32_t(cx) * bits + 31) / 32) * 4;
    const std::uint32_t offBits = 14 + 12 + 3 * std::uint32_t(table.size());
    const std::uint32_t total = offBits + rowBytes * std::uint32_t(cy);
    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.push_back('B');
    out.push_back('M');
    Put32(out, total);
    Put16(out, unsigned(xHot));
    Put16(out, unsigned(yHot));
    Put32(out, offBits);
    Put32(out, 12);
    Put16(out, unsigned(cx));
    Put16(out, unsigned(cy));
    Put16(out, 1);
    Put16(out, unsigned(bits));
    for (const Rgb& c : table) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
    }
    for (int y = cy - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(rowBytes, 0);
        for (int x = 0; x < cx; ++x) {
            unsigned v = unsigned(topDownIndexes[y][x]);
            int bit = x * bits; // from the row's most significant bit
            row[bit / 8] |= std::uint8_t(v << (8 - bits - bit % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<std::vector<int>> Indexes(const Grid& g)
{
    std::vector<std::vector<int>> px(g.cy, std::vector<int>(g.cx, 0));
    for (int y = 0; y < g.cy; ++y)
        for (int x = 0; x < g.cx; ++x) {
            char c = g.rows[y][x];
            px[y][x] = c == g.transparent ? 0 : g.legend.at(c);
        }
    return px;
}

std::vector<std::uint8_t> EncodeColour(const Grid& g, bool hotSpotCentre)
{
    return Encode(g.cx, g.cy, g.bits, g.table, hotSpotCentre ? g.cx / 2 : 0, hotSpotCentre ? g.cy / 2 : 0,
                  Indexes(g));
}

// A pointer's mask: 1 bit per pixel, twice the picture's height. Bottom half
// (first in the file) the XOR mask, top half the AND mask; a transparent
// pixel has AND 1 and XOR 0, a painted pixel AND 0 and XOR 0.
std::vector<std::uint8_t> EncodeMask(const Grid& g)
{
    std::vector<std::vector<int>> px(2 * g.cy, std::vector<int>(g.cx, 0));
    for (int y = 0; y < g.cy; ++y)
        for (int x = 0; x < g.cx; ++x)
            px[y][x] = g.rows[y][x] == g.transparent ? 1 : 0; // top-down: AND half first
    return Encode(g.cx, 2 * g.cy, 1, {Rgb{0, 0, 0}, Rgb{255, 255, 255}}, g.cx / 2, g.cy / 2, px);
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

// canvas > the picture's size: the picture centred on a transparent square.
std::vector<std::uint8_t> Png(const Grid& g, int canvas)
{
    const int side = std::max({canvas, g.cx, g.cy});
    const int left = (side - g.cx) / 2, top = (side - g.cy) / 2;
    std::vector<std::uint8_t> raw; // filter byte 0, then RGBA per row
    for (int y = -top; y < side - top; ++y) {
        raw.push_back(0);
        for (int x = -left; x < side - left; ++x) {
            char c = y >= 0 && y < g.cy && x >= 0 && x < g.cx ? g.rows[y][x] : g.transparent;
            if (c == g.transparent) {
                raw.insert(raw.end(), {0, 0, 0, 0});
            } else {
                Rgb rgb = g.table[g.legend.at(c)];
                raw.insert(raw.end(), {rgb.r, rgb.g, rgb.b, 255});
            }
        }
    }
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

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    PutBE32(ihdr, std::uint32_t(side));
    PutBE32(ihdr, std::uint32_t(side));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, no interlace
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

// ---- Output --------------------------------------------------------------------

void EmitArray(std::ostream& out, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    out << "const unsigned char " << name << "[" << bytes.size() << "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            out << "\n   ";
        out << ' ' << unsigned(bytes[i]) << ',';
    }
    out << "\n};\n";
}

bool WriteIfChanged(const std::string& path, const std::string& content)
{
    std::ifstream old(path, std::ios::binary);
    if (old) {
        std::ostringstream ss;
        ss << old.rdbuf();
        if (ss.str() == content)
            return true;
    }
    std::ofstream out(path, std::ios::binary);
    out << content;
    return bool(out);
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

int Run(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qv_bmpgen OUT.cpp [--png SIDE GRID OUT.png]... [bitmap:ID=GRID]... [pointer:ID=GRID,...]...\n");
        return 2;
    }
    std::ostringstream out;
    out << "// Generated by qv_bmpgen from the grids in src/resources/art; do not edit.\n"
        << "#include \"resources/resources.h\"\n\nnamespace {\n\n";
    std::ostringstream bitmaps, pointers;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--png" && i + 3 < argc) {
            Grid g = ReadGrid(argv[i + 2]);
            std::vector<std::uint8_t> png = Png(g, std::atoi(argv[i + 1]));
            if (!WriteIfChanged(argv[i + 3], std::string(png.begin(), png.end())))
                Fail(argv[i + 3], "cannot write");
            i += 3;
        } else if (arg.rfind("bitmap:", 0) == 0) {
            std::size_t eq = arg.find('=');
            std::string id = arg.substr(7, eq - 7);
            Grid g = ReadGrid(arg.substr(eq + 1));
            EmitArray(out, "bmp" + id, EncodeColour(g, false));
            bitmaps << "    {" << id << ", bmp" << id << ", sizeof bmp" << id << "},\n";
        } else if (arg.rfind("pointer:", 0) == 0) {
            std::size_t eq = arg.find('=');
            std::string id = arg.substr(8, eq - 8);
            int n = 0;
            for (const std::string& file : Split(arg.substr(eq + 1), ',')) {
                Grid g = ReadGrid(file);
                if (!g.transparent)
                    Fail(file, "a pointer image needs a transparent character");
                std::string name = "ptr" + id + "_" + std::to_string(n++);
                EmitArray(out, name + "_colour", EncodeColour(g, true));
                EmitArray(out, name + "_mask", EncodeMask(g));
                pointers << "    {" << id << ", " << name << "_colour, sizeof " << name << "_colour, " << name
                         << "_mask, sizeof " << name << "_mask},\n";
            }
        } else {
            Fail(arg, "unknown argument");
        }
    }
    out << "\n} // namespace\n\n"
        << "const ResBitmap kResBitmaps[] = {\n" << bitmaps.str() << "};\n"
        << "const std::size_t kResBitmapCount = sizeof kResBitmaps / sizeof kResBitmaps[0];\n\n"
        << "const ResPointerImage kResPointerImages[] = {\n" << pointers.str() << "};\n"
        << "const std::size_t kResPointerImageCount = sizeof kResPointerImages / sizeof kResPointerImages[0];\n";
    if (!WriteIfChanged(argv[1], out.str()))
        Fail(argv[1], "cannot write");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv_bmpgen: %s\n", e.what());
        return 1;
    }
}

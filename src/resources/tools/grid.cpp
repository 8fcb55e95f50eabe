// Reading the picture grids.
#include "grid.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Turns six hex digits into a colour: FF8000 becomes 0xFF8000, and the shifts by 16, 8 and 0, each
// cut to a byte, give 255, 128 and 0.
Rgb ParseRgb(const std::string& where, const std::string& hex)
{
    // Six digits keep the value within 24 bits, so the three bytes hold all of it.
    if (hex.size() != 6)
        Fail(where, "colour must be RRGGBB: " + hex);
    unsigned long v = std::stoul(hex, nullptr, 16);
    return Rgb{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Shared by a grid's own "color" lines and the lines of a legend file. The table must already be
// sized by "bits", which ReadGrid checks before either use. Words after the colour are not read,
// which is how a legend line can carry a name.
void AddColour(Grid& g, const std::string& where, std::istringstream& in)
{
    std::string ch, hex;
    // Stays -1 when the line ends after the character, so the range check below refuses it.
    int index = -1;
    in >> ch >> index >> hex;
    if (ch.size() != 1 || index < 0 || index >= (1 << g.bits))
        Fail(where, "bad legend entry");
    if (g.legend.count(ch[0]))
        Fail(where, std::string("character defined twice: ") + ch);
    g.legend[ch[0]] = index;
    // Two characters may share an index; the colour read last then holds for both.
    g.table[index] = ParseRgb(where, hex);
}

void ReadLegend(Grid& g, const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in)
        Fail(file.string(), "cannot open");
    std::string line;
    // Comments and blank lines are counted too, so that an error names the line an editor shows.
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        AddColour(g, file.string() + ":" + std::to_string(n), ls);
    }
}

} // namespace

[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw std::runtime_error(where + ": " + what);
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
        // From here on '#' and empty lines are pixel data, no longer comments. The size, legend
        // and transparent character must therefore come before "rows", as each row is checked
        // against them at once.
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
            // An empty table is also the sign, tested below, that no "bits" line has been read.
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
    // Catches a file that ends early, such as 15 rows for a height of 16. Lines after the last row
    // were never read.
    if (g.cx <= 0 || g.cy <= 0 || int(g.rows.size()) != g.cy)
        Fail(path, "size missing or wrong number of rows");
    return g;
}

bool WriteIfChanged(const std::string& path, const std::string& content)
{
    // Binary mode on both sides, so the comparison and the written file are byte for byte.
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

int RunTool(const char* tool, int (*run)(int argc, char** argv), int argc, char** argv)
{
    try {
        // The tool's own status passes through unchanged; only a thrown std::exception becomes 1.
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", tool, e.what());
        return 1;
    }
}

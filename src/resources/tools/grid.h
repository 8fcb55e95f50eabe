// The picture grids under src/resources/art, as the build-time tools read
// them. No dependencies beyond the standard library.
//
// Grid file: lines starting with '#' are comments; directives, then pixels:
//   size CX CY          picture size in pixels
//   bits 4|8            bits per pixel of the colour table (16 or 256 entries)
//   palette FILE        legend file (relative to this grid), lines "C INDEX RRGGBB [name]"
//   color C INDEX RRGGBB   one more legend entry
//   transparent C       the character of transparent pixels (pointers only)
//   rows                followed by CY lines of CX characters, top row first
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

    bool IsTransparent(int x, int y) const { return rows[y][x] == transparent; }
    Rgb ColourAt(int x, int y) const { return table[legend.at(rows[y][x])]; }
};

// Throws std::runtime_error "WHERE: WHAT".
[[noreturn]] void Fail(const std::string& where, const std::string& what);

// Reads and checks a grid file; throws on any fault, naming the line.
Grid ReadGrid(const std::string& path);

// Writes content unless the file holds it already, so that what depends on
// the file is not rebuilt for nothing. False when it cannot be written.
bool WriteIfChanged(const std::string& path, const std::string& content);

// Runs a tool's work; a failure is printed as "TOOL: WHERE: WHAT" and ends it with 1.
int RunTool(const char* tool, int (*run)(int argc, char** argv), int argc, char** argv);

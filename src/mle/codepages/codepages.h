// The encodings a document can be read in: UTF-8 and the single-byte code
// pages of legacy Linux and Windows text. Each single-byte page is a fixed
// 256-entry table (byte -> character), built from the C library's iconv
// the first time the page is used, so no table is typed by hand. The low
// control bytes show as the PC's graphic glyphs (U+263A ...) in every page,
// so that nothing in a file is invisible.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace codepage {

// Code page numbers, as the edit control's messages carry them.
inline constexpr unsigned kUtf8 = 1208;

struct Page {
    unsigned number;
    const char* name;      // as the status line and the menus show it
    const char* iconvName; // as iconv spells it
    const char* aliases;   // further iconv spellings, '|' between them
};

// UTF-8 first, then the single-byte pages in the order the menus list them.
std::span<const Page> Pages();
const Page* Find(unsigned number);
// A page by any of its iconv names (case aside), its shown name or its number.
const Page* ByName(std::string_view name);

// A byte no character of the page stands for.
inline constexpr char16_t kUndefined = 0xFFFF;

class Table {
public:
    // The character of a byte: kUndefined where the page has none.
    char16_t ToUnicode(unsigned char byte) const { return toUnicode_[byte]; }
    // Whether the byte is drawn as a framed marker of its value: NUL, an
    // undefined byte, a control of the upper half and the no-break space,
    // which would otherwise show as nothing.
    bool ShownAsMarker(unsigned char byte) const { return marker_[byte]; }
    // The byte of a character; '?' for a character the page lacks or has
    // only as the glyph of a control byte (lacking is then set).
    char FromUnicode(char32_t c, bool& lacking) const;

private:
    friend const Table& TableOf(unsigned number);
    std::array<char16_t, 256> toUnicode_{};
    std::array<bool, 256> marker_{};
    // (character, byte) of the bytes typing may produce, sorted by character.
    std::array<std::pair<char16_t, unsigned char>, 128> reverse_{};
    int reverseCount_ = 0;
};

// The table of a single-byte page (code page 850's for any other number).
// Safe to call from any thread.
const Table& TableOf(unsigned number);
// Builds every table on a thread of its own, so that the first change to a
// page does not wait for iconv (about 30 ms for them all).
void PrepareTables();

} // namespace codepage

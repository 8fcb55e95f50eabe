// The encodings' list and the single-byte tables, read from iconv.
#include "codepages.h"

#include "cp850.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <string>
#include <thread>

namespace codepage {

namespace {

// Lists the code pages and turns the single-byte ones into lookup tables. Find and ByName search
// the list directly, while TableOf builds a page's table on first request by asking iconv for one
// byte at a time, then derives the marker flags and the sorted reverse list from the result. The
// tables live in static storage, one per entry at the same index, and PrepareTables merely
// requests them all early. UTF-8 must stay the first entry, because TableOf takes index 0 to mean
// that no single-byte page was found.
constexpr Page kPages[] = {
    {kUtf8, "UTF-8", "UTF-8", "UTF8"},
    {1252, "Windows-1252", "WINDOWS-1252", "CP1252|MS-ANSI"},
    {28591, "ISO-8859-1", "ISO-8859-1", "ISO8859-1|ISO_8859-1|LATIN1|L1|CP819|IBM819"},
    {28605, "ISO-8859-15", "ISO-8859-15", "ISO8859-15|ISO_8859-15|LATIN-9|LATIN9"},
    {850, "CP850", "IBM850", "CP850|850"},
    {437, "CP437", "IBM437", "CP437|437"},
    {1250, "Windows-1250", "WINDOWS-1250", "CP1250|MS-EE"},
    {28592, "ISO-8859-2", "ISO-8859-2", "ISO8859-2|ISO_8859-2|LATIN2|L2"},
    {1251, "Windows-1251", "WINDOWS-1251", "CP1251|MS-CYRL"},
    {28595, "ISO-8859-5", "ISO-8859-5", "ISO8859-5|ISO_8859-5|CYRILLIC"},
    {20866, "KOI8-R", "KOI8-R", "KOI8R"},
    {21866, "KOI8-U", "KOI8-U", "KOI8U"},
    {866, "CP866", "IBM866", "CP866|866"},
    {28597, "ISO-8859-7", "ISO-8859-7", "ISO8859-7|ISO_8859-7|GREEK|ELOT_928"},
    {1253, "Windows-1253", "WINDOWS-1253", "CP1253|MS-GREEK"},
    {1254, "Windows-1254", "WINDOWS-1254", "CP1254|MS-TURK"},
};

bool SameName(std::string_view a, std::string_view b)
{
    // The casts matter: toupper is undefined for a negative value, which a plain char of 0x80 or
    // above can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The character iconv reads for one byte of the page; kUndefined where it
// reads none (or the page cannot be opened).
char16_t Convert(iconv_t cd, unsigned char byte)
{
    char in = static_cast<char>(byte);
    char32_t out = 0;
    char* inp = &in;
    auto* outp = reinterpret_cast<char*>(&out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    // Puts the descriptor back in its initial state, so that a byte that failed before cannot
    // affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Exactly one UTF-32 unit must come out: outLeft stays above 0 if iconv took the byte but
    // wrote no character, and a value above 0xFFFF would be cut short by the cast.
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1) || outLeft != 0 || out > 0xFFFF)
        return kUndefined;
    return static_cast<char16_t>(out);
}

void Build(std::array<char16_t, 256>& chars, const Page& page)
{
    // Naming the byte order keeps iconv from putting a byte order mark before the character, which
    // would fill the four bytes of room in Convert.
    iconv_t cd = iconv_open("UTF-32LE", page.iconvName);
    for (int b = 0; b < 256; ++b) {
        if (b < 0x20 || b == 0x7F)
            chars[b] = cp850::ToUnicode(static_cast<unsigned char>(b)); // the PC glyphs; NUL stays 0
        else if (b < 0x7F)
            chars[b] = static_cast<char16_t>(b);
        else
            chars[b] = cd == reinterpret_cast<iconv_t>(-1) ? kUndefined : Convert(cd, static_cast<unsigned char>(b));
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
}

} // namespace

std::span<const Page> Pages()
{
    return kPages;
}

const Page* Find(unsigned number)
{
    for (const Page& p : kPages)
        if (p.number == number)
            return &p;
    return nullptr;
}

const Page* ByName(std::string_view name)
{
    for (const Page& p : kPages) {
        if (SameName(name, p.name) || SameName(name, p.iconvName) || name == std::to_string(p.number))
            return &p;
        std::string_view rest = p.aliases;
        while (!rest.empty()) {
            // With no bar left, bar is npos and substr(0, bar) yields the whole last alias; rest
            // then becomes empty and ends the loop.
            const std::size_t bar = rest.find('|');
            if (SameName(name, rest.substr(0, bar)))
                return &p;
            rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        }
    }
    return nullptr;
}

char Table::FromUnicode(char32_t c, bool& lacking) const
{
    // Printable ASCII is the same in every page and is not in reverse_, which holds upper-half
    // bytes only. A tab or U+263A therefore ends as '?'.
    if (c >= 0x20 && c < 0x7F)
        return static_cast<char>(c);
    const auto end = reverse_.begin() + reverseCount_;
    const auto it = std::lower_bound(reverse_.begin(), end, c, [](const auto& p, char32_t v) { return p.first < v; });
    if (it != end && it->first == c)
        return static_cast<char>(it->second);
    // The flag is set here but never cleared, so one flag can gather the result of a whole string
    // if the caller starts it at false.
    lacking = true;
    return '?';
}

const Table& TableOf(unsigned number)
{
    static std::array<Table, std::size(kPages)> tables;
    static std::array<std::once_flag, std::size(kPages)> built;
    std::size_t index = 0;
    for (std::size_t i = 0; i < std::size(kPages); ++i)
        if (kPages[i].number == number && number != kUtf8)
            index = i;
    // For 1208 or an unlisted 999 the loop leaves index at 0, and code page 850's entry, index 4,
    // is used instead.
    if (index == 0)
        index = static_cast<std::size_t>(Find(850) - kPages);
    Table& table = tables[index];
    // Threads asking for the same page wait here until its table is complete. Nothing writes to it
    // afterwards, so the returned reference can be read without a lock.
    std::call_once(built[index], [&] {
        Build(table.toUnicode_, kPages[index]);
        for (int b = 0; b < 256; ++b) {
            const char16_t c = table.toUnicode_[b];
            table.marker_[b] = b == 0 || c == kUndefined || (c >= 0x80 && c <= 0x9F) || c == 0xA0;
            // Typing may produce the upper half's characters; the control
            // bytes' glyphs and the controls of the upper half it may not.
            if (b >= 0x80 && c != kUndefined && !(c >= 0x80 && c <= 0x9F))
                table.reverse_[table.reverseCount_++] = {c, static_cast<unsigned char>(b)};
        }
        // FromUnicode's binary search needs this order. The unused tail of the array stays outside
        // the sort, as its zero entries would otherwise come first.
        std::sort(table.reverse_.begin(), table.reverse_.begin() + table.reverseCount_);
    });
    return table;
}

void PrepareTables()
{
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            for (const Page& p : kPages)
                TableOf(p.number);
        }).detach();
    });
}

} // namespace codepage

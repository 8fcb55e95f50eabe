// Detecting a single-byte code page: libuchardet and the Western scorer.
#include "charsetdetect.h"

#include "codepages.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <uchardet/uchardet.h>

namespace codepage {

namespace {

enum class Kind { Letter, Upper, Punctuation, Graphic, Symbol, Control };

bool IsAsciiLetter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool IsAsciiLower(unsigned char b) { return b >= 'a' && b <= 'z'; }

Kind KindOf(char16_t c)
{
    if (c == kUndefined || (c >= 0x80 && c <= 0x9F))
        return Kind::Control;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x152 || c == 0x160 || c == 0x178 || c == 0x17D)
        return Kind::Upper;
    if ((c >= 0xDF && c <= 0x24F && c != 0xF7) || c == 0xAA || c == 0xBA || c == 0xB5 || (c >= 0x386 && c <= 0x3CE) ||
        (c >= 0x400 && c <= 0x4FF))
        return Kind::Letter;
    if ((c >= 0xA0 && c <= 0xBF) || (c >= 0x2010 && c <= 0x203A) || c == 0x20AC)
        return Kind::Punctuation;
    if (c >= 0x2500 && c <= 0x25FF)
        return Kind::Graphic;
    return Kind::Symbol;
}

// How plausible the text is read through one page: each byte of the upper
// half scores by what it would be and what stands beside it. Letters inside
// words, typographic punctuation at word edges (and the apostrophe inside
// them) and box drawing beside box drawing are plausible; a capital after a
// small letter, a quotation mark inside a word and a control byte are not.
long Score(std::string_view s, const Table& t)
{
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    auto isLetter = [&](std::size_t i) {
        const unsigned char b = at(i);
        if (b < 0x80)
            return IsAsciiLetter(b);
        const Kind k = KindOf(t.ToUnicode(b));
        return k == Kind::Letter || k == Kind::Upper;
    };
    auto isLower = [&](std::size_t i) {
        const unsigned char b = at(i);
        return b < 0x80 ? IsAsciiLower(b) : KindOf(t.ToUnicode(b)) == Kind::Letter;
    };
    long score = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char b = at(i);
        if (b < 0x80)
            continue;
        const bool before = i > 0 && isLetter(i - 1);
        const bool after = i + 1 < s.size() && isLetter(i + 1);
        const char16_t c = t.ToUnicode(b);
        switch (KindOf(c)) {
        case Kind::Upper:
            if (i > 0 && isLower(i - 1)) {
                score -= 2;
                break;
            }
            [[fallthrough]];
        case Kind::Letter:
            score += (before ? 1 : 0) + (after ? 1 : 0);
            break;
        case Kind::Punctuation:
            if (c == 0x2019 && before && after)
                score += 2;
            else
                score += before && after ? -1 : 1;
            break;
        case Kind::Graphic: {
            // Runs of box drawing are how DOS texts draw tables and frames.
            auto graphic = [&](std::size_t k) { return at(k) >= 0x80 && KindOf(t.ToUnicode(at(k))) == Kind::Graphic; };
            const int beside = (i > 0 && graphic(i - 1) ? 1 : 0) + (i + 1 < s.size() && graphic(i + 1) ? 1 : 0);
            score += beside == 0 ? -2 : beside + 1;
            break;
        }
        case Kind::Symbol:
            score -= before && after ? 1 : 0;
            break;
        case Kind::Control:
            score -= 4;
            break;
        }
    }
    return score;
}

bool HasAnyOf(std::string_view s, std::string_view bytes)
{
    return s.find_first_of(bytes) != std::string_view::npos;
}

bool HasUpperControlRange(std::string_view s)
{
    for (const char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80 && static_cast<unsigned char>(ch) <= 0x9F)
            return true;
    return false;
}

std::string Uchardet(std::string_view sample)
{
    std::unique_ptr<uchardet, void (*)(uchardet_t)> ud(uchardet_new(), uchardet_delete);
    if (!ud)
        return {};
    uchardet_handle_data(ud.get(), sample.data(), sample.size());
    uchardet_data_end(ud.get());
    const char* name = uchardet_get_charset(ud.get());
    return name ? name : "";
}

// Whether every byte of the upper half in the sample is the same character
// in both pages: then either reads the text alike.
bool ReadAlike(std::string_view s, unsigned a, unsigned b)
{
    const Table& ta = TableOf(a);
    const Table& tb = TableOf(b);
    std::array<bool, 256> seen{};
    for (const char ch : s)
        seen[static_cast<unsigned char>(ch)] = true;
    for (int byte = 0x80; byte < 256; ++byte)
        if (seen[byte] && ta.ToUnicode(static_cast<unsigned char>(byte)) != tb.ToUnicode(static_cast<unsigned char>(byte)))
            return false;
    return true;
}

// The page libuchardet names, as one of ours; 0 for a Western or unknown one.
unsigned Named(const std::string& name, std::string_view sample)
{
    // Bytes of 0x80-0x9F are controls in the ISO pages: their Windows
    // sisters, which put letters and punctuation there, are meant.
    const bool upperControls = HasUpperControlRange(sample);
    if (name == "WINDOWS-1250")
        return 1250;
    if (name == "ISO-8859-2")
        return upperControls ? 1250 : 28592;
    if (name == "WINDOWS-1251" || name == "MAC-CYRILLIC")
        return 1251;
    if (name == "ISO-8859-5")
        return 28595;
    if (name == "IBM866")
        return 866;
    if (name == "KOI8-R") // Ukrainian letters where KOI8-R has box drawing
        return HasAnyOf(sample, "\xA4\xA6\xA7\xAD\xB4\xB6\xB7\xBD") ? 21866 : 20866;
    if (name == "WINDOWS-1253")
        return 1253;
    if (name == "ISO-8859-7")
        return upperControls ? 1253 : 28597;
    if (name == "WINDOWS-1254" || name == "ISO-8859-9")
        return 1254;
    return 0;
}

} // namespace

unsigned BestWestern(std::string_view sample, unsigned preferred)
{
    // In the order that wins a tie when `preferred` is not among the best.
    static constexpr unsigned kWestern[] = {1252, 28591, 28605, 850};
    unsigned best = 1252;
    long bestScore = 0;
    bool first = true;
    std::array<long, std::size(kWestern)> scores{};
    for (std::size_t i = 0; i < std::size(kWestern); ++i) {
        scores[i] = Score(sample, TableOf(kWestern[i]));
        if (first || scores[i] > bestScore) {
            best = kWestern[i];
            bestScore = scores[i];
            first = false;
        }
    }
    for (std::size_t i = 0; i < std::size(kWestern); ++i)
        if (kWestern[i] == preferred && scores[i] == bestScore)
            return preferred;
    return best;
}

unsigned DetectSingleByte(std::string_view sample)
{
    const std::string name = Uchardet(sample);
    unsigned preferred = 0;
    if (name == "ISO-8859-1")
        preferred = 28591;
    else if (name == "ISO-8859-15")
        preferred = 28605;
    const unsigned western = BestWestern(sample, preferred);
    const unsigned named = Named(name, sample);
    // A short text of letters that a Western page has as well ("café")
    // reads alike in both, and the Western page is the likelier; a text
    // that reads clearly better in the Western page (box drawing that the
    // detector took for Greek) is Western too.
    if (named != 0 && !ReadAlike(sample, named, western) &&
        Score(sample, TableOf(named)) >= Score(sample, TableOf(western)))
        return named;
    return western;
}

} // namespace codepage

// How a document's bytes make characters: a single-byte code page (every
// byte one character, by the page's table) or UTF-8 (a valid sequence is one
// code point, any other byte stands alone). The cursor steps, widths and typing of the editor ask
// here, so no edit can split a sequence; the bytes themselves never change.
// No Qt: where Unicode's user-perceived characters (extended grapheme
// clusters) end comes from whoever shows the text, as a plain function.
#pragma once

#include "mle/model/textdoc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mle {

// An encoding is named by its code page number (codepages.h): UTF-8 or one
// of the single-byte pages.
enum class Encoding : std::uint16_t { Utf8 = 1208, Cp850 = 850 };

inline bool SingleByte(Encoding e) { return e != Encoding::Utf8; }
inline unsigned NumberOf(Encoding e) { return static_cast<unsigned>(e); }

// Where the user-perceived characters of a stretch of code points end:
// ends gets the index just past each, ascending, the last text.size().
// nullptr: every code point stands alone.
using ClusterEnds = void (*)(std::u32string_view text, std::vector<std::size_t>& ends);

struct Coding {
    Encoding encoding = Encoding::Utf8;
    ClusterEnds clusters = nullptr;

    // Every byte one character, as a single-byte page has it.
    static const Coding& Bytes();
};

// ---- UTF-8 ----------------------------------------------------------------------

// A byte that is not part of a valid sequence decodes as itself, one byte long.
inline constexpr char32_t kInvalidByte = 0xFFFFFFFF;

struct CodePoint {
    char32_t value; // kInvalidByte: an invalid byte
    int length;     // in bytes, 1 to 4
};

// The code point that starts at pos (pos < Length()): overlong forms,
// surrogates and values past U+10FFFF are invalid, as are bytes of a cut
// sequence.
CodePoint DecodeAt(const TextDoc& doc, IPT pos);
CodePoint DecodeAt(std::string_view bytes, std::size_t pos);
// The start of the code point (or invalid byte) that ends at pos > 0.
IPT CodePointStartBefore(const TextDoc& doc, IPT pos);

// Whether the whole text is valid UTF-8: one pass over the model's pieces,
// eight ASCII bytes at a time where it can.
bool IsValidUtf8(const TextDoc& doc);
bool IsValidUtf8(std::string_view bytes);
// The same check of a text fed in order, piece after piece, as it comes in:
// each piece is checked while it is still in the cache.
class Utf8Stream {
public:
    Utf8Stream();
    ~Utf8Stream();
    Utf8Stream(const Utf8Stream&) = delete;
    Utf8Stream& operator=(const Utf8Stream&) = delete;
    // Forgets what was fed: an empty text.
    void Reset();
    void Feed(const char* bytes, std::size_t n);
    // Whether all that was fed is valid UTF-8 and ends with a whole sequence.
    bool Valid() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
// The first byte that is not part of a valid sequence; -1 when there is none.
// The pass ends soon after that byte.
IPT FirstInvalidUtf8(const TextDoc& doc);

// Valid sequences of two bytes or more, and bytes outside any valid
// sequence, in [from, to).
struct Utf8Census {
    IPT sequences = 0;
    IPT stray = 0;
};
Utf8Census CountUtf8(const TextDoc& doc, IPT from, IPT to);

// How a loaded text is read, by its bytes: valid UTF-8, or mostly UTF-8
// with rare stray bytes, is UTF-8; a text starting with a UTF-16 byte order
// mark is shown as bytes of code page 850; anything else is the single-byte
// page the detector names. Reads the validator's one pass and a few MiB.
Encoding DetectEncoding(const TextDoc& doc);
// Whether the text starts with a UTF-16 byte order mark.
bool StartsWithUtf16Mark(const TextDoc& doc);

// The number of characters (code points, each invalid byte one) in
// [from, to); bytes in a single-byte page.
IPT CountCharacters(const TextDoc& doc, IPT from, IPT to, Encoding encoding);

// The number of user-perceived characters in [from, to) (a line's
// stretch): code points with those that join them, each invalid byte one;
// bytes in a single-byte page; the same characters that CharSteps steps
// over. Only a run around a code point that may join (a mark, a joiner,
// Hangul, an emoji...) asks coding.clusters, so plain text counts sixteen
// bytes at a time.
IPT CountClusters(const TextDoc& doc, IPT from, IPT to, const Coding& coding);

// CountClusters from one start (a line's) to points far after it, noted
// on the way, so that the column far into a line of megabytes is counted
// from the nearest point before it. Whoever owns the text tells it of each
// change: the points after a change keep their counts relative to each
// other, and the next count that reaches them counts only the stretch from
// the last point before the change to the first after it.
class CharCountMarks {
public:
    static constexpr IPT kSpacing = 16 * 1024;

    // With a budget (bytes, >= 0), a count that would take more than about
    // that many bytes past the nearest point returns -1 instead; the points
    // it noted on the way stay, so that calls one after another finish it.
    IPT Count(const TextDoc& doc, IPT from, IPT to, const Coding& coding, IPT budget = -1);
    void Forget(const DocChange& change);

private:
    struct Mark {
        IPT pos; // counts apart: no character spans it
        IPT count;
    };
    IPT from_ = -1;
    Coding coding_;
    std::vector<Mark> marks_; // ascending
    // Past the changes since the last count that reached them: positions
    // true, counts off by one amount, all after marks_.
    std::vector<Mark> later_;
};

// How many bytes of UTF-8 text, at most limit, hold whole characters (as
// CharSteps steps over them): where a field of limited length cuts.
std::size_t FitCharacters(std::string_view bytes, std::size_t limit, const Coding& coding);

void AppendUtf8(std::string& out, char32_t c);
// Clipboard text: UTF-16 from and to UTF-8. An invalid byte becomes U+FFFD
// on its way out; an unpaired surrogate on its way in becomes "?".
std::u16string Utf8ToUtf16(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view text);

// ---- Letter case ---------------------------------------------------------------------

// How Find ignores case in the encoding: by Unicode's simple case folding
// in UTF-8; in a single-byte page, a byte folds to another of the same page
// whose character folds alike. Safe to call from any thread.
const CaseFold& CaseFoldOf(Encoding encoding);

// ---- Typing and the clipboard -------------------------------------------------

// Typed characters as bytes of the encoding; control characters are dropped,
// and in a single-byte page every character that it lacks or draws only as
// the glyph of a control byte (such as the bullet) becomes "?" and sets
// *lacking.
std::string TypedBytes(std::u32string_view text, Encoding encoding, bool* lacking = nullptr);
// Clipboard text as bytes of the encoding: tab, CR and LF stay; other
// control characters become "?", and so do the characters a single-byte
// page lacks, as in typing.
std::string PastedBytes(std::u16string_view text, Encoding encoding, bool* lacking = nullptr);
// Bytes as clipboard text: a byte a single-byte page leaves undefined, like
// an invalid byte of UTF-8, becomes U+FFFD.
std::u16string CopiedText(std::string_view bytes, Encoding encoding);

// ---- Character steps ---------------------------------------------------------------

// One character back or forward from pos: a CR LF pair, a byte of a
// single-byte page, or in UTF-8 a user-perceived character as
// Coding::clusters says. Only a window of code points around pos is asked,
// back to one below U+0300 (nothing below it joins the one before) and
// never more than kClusterWindow, so a step costs the same on a huge line.
class CharSteps {
public:
    static constexpr int kClusterWindow = 32;

    CharSteps(const TextDoc& doc, const Coding& coding) : doc_(doc), coding_(coding) {}

    IPT After(IPT pos) const;
    IPT Before(IPT pos) const;
    // The character at pos: its end, and its first code point (the byte
    // itself in a single-byte page; kInvalidByte for an invalid byte).
    IPT CharAt(IPT pos, char32_t& first) const;

private:
    const TextDoc& doc_;
    const Coding& coding_;
};

} // namespace mle

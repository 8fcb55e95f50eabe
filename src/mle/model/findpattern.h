// A Find text prepared for one search: which bytes may start a match, and
// whether a match starts at a candidate, exactly or ignoring case (by the
// document's CaseFold). Ignoring case in UTF-8, a match may be longer or
// shorter than the Find text: "K" (three bytes, KELVIN SIGN) matches "k".
#pragma once

#include "mle/model/casefold.h"
#include "mle/model/textpos.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mle {

enum class SearchCase : std::uint8_t { Fold, Exact };

// A candidate's first two bytes, each as (byte | mask) == value: a mask of
// 0x20 takes both bytes that differ only there (the two cases of an ASCII
// letter), and mask and value 0xFF take any byte.
struct BytePair {
    unsigned char value0, mask0, value1, mask1;
};

class FindPattern {
public:
    FindPattern(std::string_view find, SearchCase sc, const CaseFold& fold);

    bool Empty() const { return find_.empty(); }
    // The shortest and longest a match can be, in bytes.
    IPT MinLength() const { return minLength_; }
    IPT MaxLength() const { return maxLength_; }
    // How many bytes from a candidate on checking it may read: a UTF-8
    // sequence cut at the end of what it has is decided once it has them.
    IPT Reach() const { return reach_; }

    enum class Scan : std::uint8_t {
        Done,    // every candidate decided
        Stopped, // g asked to stop
        Cut,     // a candidate needs bytes past the block: it and those after wait for them
    };
    // Calls g(offset, length) for each match starting in block[from,
    // lastStart], left to right and without overlap, until g returns false.
    // `final`: nothing follows the block, so a match must end within it.
    template <class G>
    Scan Matches(const char* block, IPT n, IPT from, IPT lastStart, bool final, G&& g) const
    {
        lastStart = std::min(lastStart, n - minLength_);
        if (from > lastStart)
            return Scan::Done;
        const char* const end = block + lastStart + 1; // one past the last candidate
        const char* const limit = block + n;
        for (const char* q = block + from; q < end;) {
            q = NextCandidate(q, end, limit);
            if (!q)
                return Scan::Done;
            const IPT length = MatchAt(q, limit, final);
            if (length > 0) {
                if (!g(static_cast<IPT>(q - block), length))
                    return Scan::Stopped;
                q += length;
            } else if (length < 0) {
                return Scan::Cut;
            } else {
                ++q;
            }
        }
        return Scan::Done;
    }

private:
    enum class Kind : std::uint8_t {
        Exact, // the bytes as they are
        Bytes, // byte by byte through the fold table: every match as long as the text
        Utf8,  // code point by code point through Unicode's folding
    };
    // How candidates are found: memchr on the first byte, a pass for either
    // of two first bytes, FindPair on one pair, or on any of several pairs.
    enum class Scanner : std::uint8_t { OneByte, EitherByte, OnePair, AnyPair };

    void PrepareBytes(const CaseFold& fold);
    void PrepareUtf8(const CaseFold& fold);
    void ChooseScanner();
    const char* NextCandidate(const char* p, const char* end, const char* limit) const;
    // The length of the match at p (p < limit); 0 when there is none, -1
    // when the bytes up to limit do not decide it and more may follow.
    IPT MatchAt(const char* p, const char* limit, bool final) const;
    IPT Utf8MatchAt(const unsigned char* p, const unsigned char* limit, bool final) const;

    std::string_view find_;
    Kind kind_ = Kind::Exact;
    Scanner scanner_ = Scanner::OneByte;
    IPT minLength_ = 0;
    IPT maxLength_ = 0;
    IPT reach_ = 0;
    const unsigned char* table_ = nullptr; // the fold table (Bytes; ASCII for Utf8)
    std::string folded_;                   // Bytes: the Find text through the table
    std::size_t checkFrom_ = 0;            // Bytes, Exact: bytes the scanner has already compared
    std::vector<char32_t> units_;          // Utf8: the Find text's folded code points
    std::vector<BytePair> pairs_;          // what a candidate starts with
};

} // namespace mle

// Letter case as Find ignores it: Unicode simple case folding (one code
// point to one, no change of length) for UTF-8 text, and a 256-byte table
// for a single-byte code page. The Unicode data is a two-stage table that
// casefoldgen writes at build time.
#pragma once

#include <array>
#include <cstdint>

namespace mle {

namespace foldtable {
// Code points from here on fold to themselves.
inline constexpr char32_t kLimit = 0x20000;
inline constexpr int kBlockBits = 7;
// The block of deltas for each 128 code points below kLimit.
extern const std::uint8_t blockOf[kLimit >> kBlockBits];
extern const std::int32_t delta[][1 << kBlockBits];
} // namespace foldtable

// The simple case folding of c (c itself when it has none).
inline char32_t FoldCase(char32_t c)
{
    if (c >= foldtable::kLimit)
        return c;
    const int block = foldtable::blockOf[c >> foldtable::kBlockBits];
    return static_cast<char32_t>(static_cast<std::int32_t>(c) +
                                 foldtable::delta[block][c & ((1 << foldtable::kBlockBits) - 1)]);
}

// No more code points than this fold alike.
inline constexpr int kMaxCaseClass = 8;

// The code points that fold as c does, c among them, ascending; their number.
int CaseClass(char32_t c, char32_t (&members)[kMaxCaseClass]);

// How ignoring case compares the bytes of a document.
class CaseFold {
public:
    using ByteTable = std::array<unsigned char, 256>;

    // UTF-8: every letter by its code point's simple folding.
    static const CaseFold& Utf8();
    // A single-byte page: bytes[b] is the byte b folds to.
    static CaseFold Bytes(const ByteTable& bytes) { return CaseFold(false, bytes); }

    bool IsUtf8() const { return utf8_; }
    // For a page, its table; for UTF-8, the folding of ASCII (bytes from
    // 0x80 on are parts of sequences and stay as they are).
    const ByteTable& Table() const { return bytes_; }

private:
    CaseFold(bool utf8, const ByteTable& bytes) : utf8_(utf8), bytes_(bytes) {}

    bool utf8_;
    ByteTable bytes_;
};

} // namespace mle

// Finds where any of a few search terms lies in a buffer, in one pass over
// it however many terms there are. The terms are upper-cased (a-z only); a
// byte of the buffer matches a letter A-Z of a term in either case, and
// every other byte only itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TermScanner {
public:
    // How the buffer is read:
    //   Portable  tests the first and the last byte of every term at each of
    //             16 places at once (SSE2; byte by byte elsewhere);
    //   Wide      looks up the first three bytes of every term at each of 32
    //             places at once in tables indexed by the bytes' halves
    //             (AVX2, where the processor has it).
    enum class Method { Portable, Wide };

    static constexpr std::size_t kMaxTerms = 32;
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    TermScanner() = default;
    // terms: upper-cased, none empty, at most kMaxTerms (more throws
    // std::length_error). Reads with the fastest method the processor has.
    explicit TermScanner(std::vector<std::string> terms);
    TermScanner(std::vector<std::string> terms, Method method);

    static bool Supported(Method method);

    // The first start at or after from where an active term lies wholly
    // within data[0, size), or kNotFound. *which gets bit k set for each
    // active terms[k] that lies there.
    std::size_t Find(const unsigned char* data, std::size_t size, std::size_t from, std::uint32_t* which) const;

    // The terms of the bits in which are no longer looked for, until Reset.
    void Drop(std::uint32_t which);
    // Every term is looked for again.
    void Reset();

private:
    // Each term goes to bucket k % 8; a table byte holds one bit per bucket.
    struct Tables {
        alignas(16) unsigned char low[3][16];  // by the low half of byte j of a term
        alignas(16) unsigned char high[3][16]; // by the high half
    };

    void Build();
    std::uint32_t TermsAt(const unsigned char* data, std::size_t size, std::size_t pos, std::uint32_t candidates) const;
    std::size_t FindPortable(const unsigned char* data, std::size_t size, std::size_t from, std::uint32_t* which) const;
    std::size_t FindWide(const unsigned char* data, std::size_t size, std::size_t from, std::uint32_t* which) const;

    std::vector<std::string> terms_;
    Method method_ = Method::Portable;
    std::uint32_t all_ = 0;
    std::uint32_t active_ = 0;
    std::size_t longestActive_ = 0;
    Tables tables_{};
};

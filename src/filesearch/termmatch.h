// Which files hold the search terms: the terms as the search uses them, and a
// matcher that reads a file in text mode, a window at a time, and decides
// whether it holds all terms (And) or any term (Or).
#pragma once

#include "filesearch/termscan.h"

#include "pmdos.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

enum class SearchMode { Or, And };

inline constexpr int kSearchTermCount = 4;

// Upper-cases a-z in place; every other byte, 0x80 and above included, stays.
void UpperCaseAZ(std::string& text);
void UpperCaseAZ(char* text);

// One term as typed: upper-cased (a-z only), then cut of leading blanks and
// trailing blanks and line feeds. Empty means the term is not in use.
std::string PrepareSearchTerm(std::string_view typed);

// The terms in use, in field order, and how they combine.
struct SearchTerms {
    std::vector<std::string> terms; // prepared, none empty
    SearchMode mode = SearchMode::Or;
};
// From up to four typed terms; those empty after preparing are left out.
SearchTerms MakeSearchTerms(const std::vector<std::string>& typed, SearchMode mode);

// Decides files for one set of terms. A term counts when it lies within one
// line of the file read in text mode (a CR LF pair is one line end), however
// long the line, and before the line's first NUL byte; letters a-z match A-Z.
// The file is read only until the answer is known, each window once for
// all the terms. Holds its window buffer, so one matcher serves many files;
// not shared between threads.
class FileMatcher {
public:
    // Or stops at the first term found: a file of a few hundred KB is then
    // mostly left unread, where one large read would copy all of it.
    static constexpr std::size_t kDefaultReadSize = 64 * 1024;

    explicit FileMatcher(const SearchTerms& terms, std::size_t readSize = kDefaultReadSize);

    // Reads the open file from where it stands. A read error counts as the
    // end of the file.
    bool MatchFile(HFILE hf);

    // The same over any source: read(buffer, size) fills up to size bytes and
    // returns how many; fewer than asked means the end.
    template <typename Read>
    bool Match(Read&& read);

private:
    struct Term {
        std::size_t length;
        bool endsInCr; // a CR just before an LF belongs to the line end
    };

    // What a window may know about the line it starts in.
    struct Window {
        const unsigned char* data;
        std::size_t size;
        bool atEnd;      // nothing follows the window
        bool nulCarried; // a NUL in the line before the window's first byte
        mutable signed char nulInside = -1; // a NUL somewhere in the window; -1 until asked

        bool MayHideTerms() const
        {
            if (nulInside < 0)
                nulInside = std::memchr(data, 0, size) != nullptr;
            return nulCarried || nulInside;
        }
    };

    bool DecidedInWindow(const Window& w, std::size_t* foundCount);
    std::uint32_t WithinLine(const Window& w, std::size_t at, std::uint32_t which) const;
    static bool NulBeforeInLine(const Window& w, std::size_t pos, std::size_t* lineEnd);
    static bool NulCarriedTo(const Window& w, std::size_t pos);

    SearchMode mode_;
    std::vector<Term> terms_; // by their place in scanner_
    TermScanner scanner_;
    bool unfindable_ = false; // some term holds a line feed: no line can hold it
    std::size_t longest_ = 0;
    std::size_t readSize_;
    std::vector<unsigned char> buffer_;
};

template <typename Read>
bool FileMatcher::Match(Read&& read)
{
    // Decided before a byte is read: And with nothing to find lists every file,
    // Or with nothing to find none.
    if (terms_.empty())
        return mode_ == SearchMode::And && !unfindable_;
    if (mode_ == SearchMode::And && unfindable_)
        return false;

    scanner_.Reset();
    std::size_t foundCount = 0; // And: terms found so far
    std::size_t kept = 0;    // bytes carried over from the last window
    bool nulCarried = false; // a NUL in the line before the window's start
    for (;;) {
        const std::size_t got = read(reinterpret_cast<char*>(buffer_.data() + kept), readSize_);
        const Window w{buffer_.data(), kept + got, got < readSize_, nulCarried};
        if (DecidedInWindow(w, &foundCount))
            return true;
        if (w.atEnd)
            return false;
        // Keep the last bytes: a term may start there and end in the next read.
        // The next window is then
        //   [ last `longest_` bytes of this one | next read ]
        // Starts in the kept part are tried again, which changes nothing, and
        // a term ending in CR at the very end learns there what follows it.
        const std::size_t from = w.size > longest_ ? w.size - longest_ : 0;
        nulCarried = NulCarriedTo(w, from);
        std::memmove(buffer_.data(), buffer_.data() + from, w.size - from);
        kept = w.size - from;
    }
}

// The search terms and the text-mode matcher of the file search.
#include "filesearch/termmatch.h"

#include "textutil/strutil.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

inline unsigned char UpperAZ(unsigned char c)
{
    return static_cast<unsigned char>(static_cast<unsigned>(c - 'a') < 26u ? c - ('a' - 'A') : c);
}

inline unsigned char MaskFor(unsigned char c)
{
    return static_cast<unsigned>(c - 'A') < 26u ? 0xDF : 0xFF;
}

// The bytes between the first and the last equal the term's, a-z taken as A-Z.
inline bool InnerBytesMatch(const unsigned char* at, const unsigned char* term, std::size_t length)
{
    for (std::size_t i = 1; i + 1 < length; ++i)
        if (UpperAZ(at[i]) != term[i])
            return false;
    return true;
}

// The first start at or after from where the term lies in data (a-z taken
// as A-Z), or kNone. A 16-byte filter on the first and the last byte of the
// term picks the places worth comparing in full; a byte of the text masked
// with 0xDF equals a letter A-Z only when it is that letter in either case.
std::size_t FindUpperCased(const unsigned char* data, std::size_t size, std::size_t from, const std::string& text,
                           unsigned char firstMask, unsigned char lastMask)
{
    const std::size_t length = text.size();
    if (size < length || from > size - length)
        return kNone;
    const std::size_t lastStart = size - length;
    const auto* term = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t p = from;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(static_cast<char>(term[0]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(term[length - 1]));
    const __m128i firstMaskV = _mm_set1_epi8(static_cast<char>(firstMask));
    const __m128i lastMaskV = _mm_set1_epi8(static_cast<char>(lastMask));
    for (; lastStart - p >= 15 && p <= lastStart; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + length - 1));
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(a, firstMaskV), first),
                                          _mm_cmpeq_epi8(_mm_and_si128(b, lastMaskV), last));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask; mask &= mask - 1) {
            const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(mask));
            if (InnerBytesMatch(data + at, term, length))
                return at;
        }
    }
#endif
    for (; p <= lastStart; ++p)
        if ((data[p] & firstMask) == term[0] && (data[p + length - 1] & lastMask) == term[length - 1] &&
            InnerBytesMatch(data + p, term, length))
            return p;
    return kNone;
}

} // namespace

void UpperCaseAZ(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(UpperAZ(static_cast<unsigned char>(c)));
}

void UpperCaseAZ(char* text)
{
    for (; *text; ++text)
        *text = static_cast<char>(UpperAZ(static_cast<unsigned char>(*text)));
}

std::string PrepareSearchTerm(std::string_view typed)
{
    // Up to the first NUL, as a text field would hold it.
    std::string upper(typed.substr(0, std::min(typed.size(), typed.find('\0'))));
    UpperCaseAZ(upper);
    std::string trimmed(upper.size(), '\0');
    TrimStr(trimmed.data(), upper.c_str());
    trimmed.resize(std::strlen(trimmed.c_str()));
    return trimmed;
}

SearchTerms MakeSearchTerms(const std::vector<std::string>& typed, SearchMode mode)
{
    SearchTerms terms;
    terms.mode = mode;
    for (const std::string& t : typed)
        if (std::string prepared = PrepareSearchTerm(t); !prepared.empty())
            terms.terms.push_back(std::move(prepared));
    return terms;
}

FileMatcher::FileMatcher(const SearchTerms& terms, std::size_t readSize)
    : mode_(terms.mode), readSize_(std::max<std::size_t>(readSize, 1))
{
    for (const std::string& text : terms.terms) {
        if (text.find('\n') != std::string::npos) {
            unfindable_ = true; // never inside a line; Or goes on with the others
            continue;
        }
        const auto first = static_cast<unsigned char>(text.front());
        const auto last = static_cast<unsigned char>(text.back());
        terms_.push_back(Term{text, MaskFor(first), MaskFor(last), last == '\r'});
        longest_ = std::max(longest_, text.size());
    }
    buffer_.resize(longest_ + readSize_);
}

bool FileMatcher::MatchFile(HFILE hf)
{
    return Match([hf](char* buffer, std::size_t size) -> std::size_t {
        ULONG got = 0;
        if (DosRead(hf, buffer, static_cast<ULONG>(size), &got) != NO_ERROR)
            return 0;
        return got;
    });
}

// Whether a NUL lies between the start of the line holding pos and pos.
// When it does, *lineEnd is where the line ends in the window (its LF), or
// the window's size.
bool FileMatcher::NulBeforeInLine(const Window& w, std::size_t pos, std::size_t* lineEnd)
{
    const auto* lf = static_cast<const unsigned char*>(::memrchr(w.data, '\n', pos));
    const std::size_t lineStart = lf ? static_cast<std::size_t>(lf - w.data) + 1 : 0;
    const bool nul = (!lf && w.nulCarried) || std::memchr(w.data + lineStart, 0, pos - lineStart) != nullptr;
    if (nul) {
        const auto* next = static_cast<const unsigned char*>(std::memchr(w.data + pos, '\n', w.size - pos));
        *lineEnd = next ? static_cast<std::size_t>(next - w.data) : w.size;
    }
    return nul;
}

// Whether the line that holds byte pos has a NUL before it.
bool FileMatcher::NulCarriedTo(const Window& w, std::size_t pos)
{
    if (!w.MayHideTerms())
        return false;
    std::size_t unused;
    return NulBeforeInLine(w, pos, &unused);
}

bool FileMatcher::TermInWindow(const Term& term, const Window& w) const
{
    const std::size_t length = term.text.size();
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = FindUpperCased(w.data, w.size, from, term.text, term.firstMask, term.lastMask);
        if (at == kNone)
            return false;
        const std::size_t end = at + length;
        if (term.endsInCr) {
            if (end == w.size && !w.atEnd)
                return false; // the next read tells whether an LF follows; the window keeps this place
            if (end < w.size && w.data[end] == '\n') {
                from = at + 1; // the CR is part of the line end here
                continue;
            }
        }
        std::size_t lineEnd;
        if (!w.MayHideTerms() || !NulBeforeInLine(w, at, &lineEnd))
            return true;
        // A NUL ends the line for the search: nothing later in it counts.
        if (lineEnd == w.size)
            return false;
        from = lineEnd + 1;
    }
}

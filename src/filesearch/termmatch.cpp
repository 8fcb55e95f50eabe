// The search terms and the text-mode matcher of the file search.
#include "filesearch/termmatch.h"

#include "textutil/strutil.h"

#include <algorithm>

namespace {

inline unsigned char UpperAZ(unsigned char c)
{
    return static_cast<unsigned char>(static_cast<unsigned>(c - 'a') < 26u ? c - ('a' - 'A') : c);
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
    std::vector<std::string> findable;
    for (const std::string& text : terms.terms) {
        if (text.find('\n') != std::string::npos) {
            unfindable_ = true; // never inside a line; Or goes on with the others
            continue;
        }
        findable.push_back(text);
        terms_.push_back(Term{text.size(), text.back() == '\r'});
        longest_ = std::max(longest_, text.size());
    }
    scanner_ = TermScanner(std::move(findable));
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

// The terms of which that lie at `at` within the line, as far as the
// window can tell: a term ending in CR does not where that CR is the line
// end, nor, for now, where the window ends right after it (the next window
// starts with this place again and sees what follows).
std::uint32_t FileMatcher::WithinLine(const Window& w, std::size_t at, std::uint32_t which) const
{
    for (std::uint32_t rest = which; rest; rest &= rest - 1) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(rest));
        if (!terms_[k].endsInCr)
            continue;
        const std::size_t end = at + terms_[k].length;
        if ((end == w.size && !w.atEnd) || (end < w.size && w.data[end] == '\n'))
            which &= ~(std::uint32_t{1} << k);
    }
    return which;
}

// Looks for the terms still missing through the window in one pass; true
// once the file is known to match. And drops each term found from the
// scan and counts it in *foundCount.
bool FileMatcher::DecidedInWindow(const Window& w, std::size_t* foundCount)
{
    std::size_t from = 0;
    for (;;) {
        std::uint32_t which;
        const std::size_t at = scanner_.Find(w.data, w.size, from, &which);
        if (at == TermScanner::kNotFound)
            return false;
        from = at + 1;
        which = WithinLine(w, at, which);
        if (!which)
            continue;
        std::size_t lineEnd;
        if (w.MayHideTerms() && NulBeforeInLine(w, at, &lineEnd)) {
            // A NUL ends the line for the search: nothing later in it counts.
            if (lineEnd == w.size)
                return false;
            from = lineEnd + 1;
            continue;
        }
        if (mode_ == SearchMode::Or)
            return true;
        *foundCount += static_cast<std::size_t>(__builtin_popcount(which));
        if (*foundCount == terms_.size())
            return true;
        scanner_.Drop(which);
    }
}

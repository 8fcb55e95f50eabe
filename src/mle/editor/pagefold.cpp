// The fold tables of the single-byte pages, from each page's characters and
// Unicode's simple case folding, made the first time a page is searched.
#include "mle/editor/textcoding.h"

#include "codepages.h"

#include <map>
#include <memory>
#include <mutex>

namespace mle {

namespace {

// Each byte folds to the lowest byte of the page whose character folds to
// the same: a letter whose partner the page lacks stays as it is.
CaseFold::ByteTable PageFold(const codepage::Table& page)
{
    char32_t folded[256];
    for (int b = 0; b < 256; ++b) {
        const char16_t c = page.ToUnicode(static_cast<unsigned char>(b));
        folded[b] = c == codepage::kUndefined ? 0xFFFFFFFF - static_cast<char32_t>(b) : FoldCase(c);
    }
    CaseFold::ByteTable bytes;
    for (int b = 0; b < 256; ++b) {
        int lowest = 0;
        while (folded[lowest] != folded[b])
            ++lowest;
        bytes[b] = static_cast<unsigned char>(lowest);
    }
    return bytes;
}

} // namespace

const CaseFold& CaseFoldOf(Encoding encoding)
{
    if (!SingleByte(encoding))
        return CaseFold::Utf8();
    static std::mutex mutex;
    static std::map<unsigned, std::unique_ptr<const CaseFold>> pages;
    const std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<const CaseFold>& fold = pages[NumberOf(encoding)];
    if (!fold)
        fold = std::make_unique<const CaseFold>(CaseFold::Bytes(PageFold(codepage::TableOf(NumberOf(encoding)))));
    return *fold;
}

} // namespace mle

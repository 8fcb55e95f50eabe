// HTML import: tags removed, entities decoded to code page 850 (or UTF-8 in a
// UTF-8 page), in place in one buffer.
#include "documents/htmlconvert.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cp850.h"
#include "pmdos.h"

#include <sys/mman.h>

namespace {

constexpr std::size_t kMaxNameLength = 5; // the name is StrLeft(name, start, 5)
constexpr std::size_t kReadPiece = std::size_t{1} << 30; // asked of one read

// Numeric rows by code: the byte, or -1 for a code without a row.
constexpr std::array<short, 256> MakeNumericRows()
{
    std::array<short, 256> rows{};
    for (short& r : rows)
        r = -1;
    // Codes that give the ASCII character of the same code.
    for (int c : {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                  58, 59, 60, 61, 62, 63, 64, 91, 92, 93, 123, 124, 125})
        rows[c] = static_cast<short>(c);
    struct Mapped { int code; int byte; };
    for (Mapped m : {Mapped{95, 0xC4}, {166, 0x7C}, {167, 0xF5}, {172, 0xAA},
                     {173, 0x2D}, {177, 0xF1}, {183, 0xFA}, {196, 0x8E},
                     {214, 0x99}, {215, 0x78}, {220, 0x9A}, {223, 0xE1},
                     {228, 0x84}, {246, 0x94}, {247, 0x2F}, {252, 0x81}})
        rows[m.code] = static_cast<short>(m.byte);
    return rows;
}
constexpr std::array<short, 256> kNumericRows = MakeNumericRows();

bool NameIs(const char* name, const char (&row)[5])
{
    return std::memcmp(name, row, 4) == 0;
}

// The passes look at the text 64 bytes at a time: a bit mask of the bytes
// equal to c tells where the next tag or entity starts without a call per byte.
constexpr std::size_t kBlock = 64;

// Bit i is set where p[i] == c, for the 64 bytes at p.
inline std::uint64_t ByteMask(const char* p, char c)
{
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
        mask |= static_cast<std::uint64_t>(bits) << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kBlock; ++i)
        mask |= static_cast<std::uint64_t>(p[i] == c) << i;
    return mask;
#endif
}

// Position of the first c in text[from, end), or end.
inline std::size_t FindByte(const char* text, std::size_t from, std::size_t end, char c)
{
    for (; from + kBlock <= end; from += kBlock)
        if (const std::uint64_t mask = ByteMask(text + from, c))
            return from + static_cast<std::size_t>(__builtin_ctzll(mask));
    if (from >= end)
        return end;
    const void* hit = std::memchr(text + from, c, end - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text) : end;
}

// Moves text[read, read + len) to write, where write <= read and end bounds
// the text. When the gap between them is a whole block, it copies in blocks
// of 64 and may overwrite up to 63 bytes behind write + len: those lie before
// read + len, so no byte still to be read is touched.
inline void MoveRun(char* text, std::size_t write, std::size_t read, std::size_t len, std::size_t end)
{
    if (read == write || len == 0)
        return;
    if (read - write >= kBlock && read + len + kBlock <= end) {
        for (std::size_t i = 0; i < len; i += kBlock)
            std::memcpy(text + write + i, text + read + i, kBlock);
    } else {
        std::memmove(text + write, text + read, len);
    }
}

// Removes every tag; returns the length of what is left.
//
// Per block, with open = the "<" bits and close = the ">" bits, the bytes
// inside a tag follow from one addition: adding open to ~close starts a carry
// at each "<" that runs over every byte that is not ">" and stops on the next
// ">", which it sets. So in sum = ~close + open + carry-in, a byte is inside a
// tag when its sum bit equals its close bit (0 for a byte the carry ran over,
// 1 for the ">" it stopped at), and every "<" is inside one. The carry out
// says whether the block ends inside a tag.
std::size_t TagPass(char* text, std::size_t end)
{
    std::size_t read = 0, write = 0;
    std::uint64_t inTag = 0;
    for (; read + kBlock <= end; read += kBlock) {
        const std::uint64_t open = ByteMask(text + read, '<');
        const std::uint64_t close = ByteMask(text + read, '>');
        if ((open | close | inTag) == 0) {
            MoveRun(text, write, read, kBlock, end);
            write += kBlock;
            continue;
        }
        std::uint64_t sum;
        const bool carry1 = __builtin_add_overflow(~close, open, &sum);
        const bool carry2 = __builtin_add_overflow(sum, inTag, &sum);
        inTag = (carry1 || carry2) ? 1 : 0;
        std::uint64_t keep = ~open & (sum ^ close);
        // Far enough behind, each run moves as one whole block (see MoveRun).
        const bool wholeBlocks = read - write >= kBlock && read + 2 * kBlock <= end;
        while (keep) {
            const unsigned start = static_cast<unsigned>(__builtin_ctzll(keep));
            const std::uint64_t rest = ~(keep >> start);
            const unsigned len = rest ? static_cast<unsigned>(__builtin_ctzll(rest)) : 64 - start;
            if (wholeBlocks)
                std::memcpy(text + write, text + read + start, kBlock);
            else
                MoveRun(text, write, read + start, len, end);
            write += len;
            keep = start + len >= 64 ? 0 : keep & (~std::uint64_t{0} << (start + len));
        }
    }
    for (; read < end; ++read) {
        const char c = text[read];
        if (inTag)
            inTag = c != '>';
        else if (c == '<')
            inTag = 1;
        else
            text[write++] = c;
    }
    return write;
}

// Whether text is valid UTF-8 with at least one sequence of two bytes or more.
bool HoldsUtf8(const char* text, std::size_t length)
{
    bool multiByte = false;
    for (std::size_t i = 0; i < length;) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        multiByte = true;
        const int need = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
        if (need < 0 || i + static_cast<std::size_t>(need) >= length)
            return false;
        // The second byte's range keeps out overlong forms, surrogates and values past U+10FFFF.
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        const unsigned char lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        if (b1 < lo || b1 > hi)
            return false;
        for (int k = 2; k <= need; ++k)
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
                return false;
        i += static_cast<std::size_t>(need) + 1;
    }
    return multiByte;
}

// Whether a <meta> element within the first 1,024 bytes declares charset=utf-8 (or utf8).
bool DeclaresUtf8(const char* text, std::size_t length)
{
    std::string head(text, std::min<std::size_t>(length, 1024));
    for (char& c : head)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (std::size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
        const std::size_t close = std::min(head.find('>', meta), head.size());
        const std::size_t charset = head.find("charset=", meta);
        if (charset >= close)
            continue;
        std::size_t at = charset + 8;
        while (at < close && (head[at] == '"' || head[at] == '\'' || head[at] == ' '))
            ++at;
        if (head.compare(at, 5, "utf-8") == 0 || head.compare(at, 4, "utf8") == 0)
            return true;
    }
    return false;
}

// Replaces every entity by its byte or by nothing; returns the new length.
// In a UTF-8 page a byte of the upper half is written as the UTF-8 of its
// code page 850 character, which never takes more room than the entity.
std::size_t EntityPass(char* text, std::size_t end, bool utf8)
{
    std::size_t read = 0, write = 0;
    while (read < end) {
        const std::size_t amp = FindByte(text, read, end, '&');
        MoveRun(text, write, read, amp - read, end);
        write += amp - read;
        if (amp == end)
            break;

        // The name: StrLeft of five bytes from its start, cut at the first ";".
        std::size_t nameStart = amp + 1;
        if (nameStart < end && text[nameStart] == '#')
            ++nameStart;
        const std::size_t nameEnd = std::min(nameStart + kMaxNameLength, end);
        std::size_t nameLength = 0;
        while (nameStart + nameLength < nameEnd && text[nameStart + nameLength] != ';')
            ++nameLength;

        // A ";" right behind the "&" does not end the entity.
        const std::size_t semi = amp + 2 < end ? FindByte(text, amp + 2, end, ';') : end;

        // write <= amp < nameStart: the name has been read before this store.
        const int byte = HtmlEntityByte(text + nameStart, nameLength);
        if (byte >= 0x80 && utf8) {
            const char16_t c = cp850::ToUnicode(static_cast<unsigned char>(byte));
            if (c < 0x800) {
                text[write++] = static_cast<char>(0xC0 | (c >> 6));
            } else {
                text[write++] = static_cast<char>(0xE0 | (c >> 12));
                text[write++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            }
            text[write++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (byte >= 0) {
            text[write++] = static_cast<char>(byte);
        }
        read = semi + 1; // past the end when the entity runs to the end of the text
    }
    return write;
}

std::string Reason(int err)
{
    return std::strerror(err);
}

} // namespace

bool IsHtmlPath(const char* path)
{
    if (!path)
        return false;
    std::string upper(path);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper.find(".HTM") != std::string::npos;
}

int HtmlEntityByte(const char* name, std::size_t len)
{
    if (len == 0)
        return -1;
    if (name[0] >= '1' && name[0] <= '9') {
        // A decimal code without leading zeros; every row is below 256.
        if (len > 3)
            return -1;
        int code = 0;
        for (std::size_t i = 0; i < len; ++i) {
            if (name[i] < '0' || name[i] > '9')
                return -1;
            code = code * 10 + (name[i] - '0');
        }
        return code < 256 ? kNumericRows[code] : -1;
    }
    switch (len) {
    case 2:
        if (name[1] != 't')
            return -1;
        if (name[0] == 'l')
            return 0x3C;
        if (name[0] == 'g')
            return 0x3E;
        return -1;
    case 3:
        return std::memcmp(name, "amp", 3) == 0 ? 0x26 : -1;
    case 4:
        if (NameIs(name, "auml")) return 0x84;
        if (NameIs(name, "Auml")) return 0x8E;
        if (NameIs(name, "ouml")) return 0x94;
        if (NameIs(name, "Ouml")) return 0x99;
        if (NameIs(name, "uuml")) return 0x81;
        if (NameIs(name, "Uuml")) return 0x9A;
        if (NameIs(name, "quot")) return 0x22;
        return -1;
    case 5:
        return std::memcmp(name, "szlig", 5) == 0 ? 0xE1 : -1;
    default:
        return -1;
    }
}

std::size_t HtmlToTextInPlace(char* text, std::size_t length)
{
    if (const void* zero = std::memchr(text, '\0', length))
        length = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
    // Whether the page is UTF-8 is judged on the page as it came.
    const bool utf8 = HoldsUtf8(text, length) || DeclaresUtf8(text, length);
    std::size_t result = TagPass(text, length);
    result = EntityPass(text, result, utf8);
    if (result < length)
        text[result] = '\0';
    return result;
}

HtmlText::HtmlText(HtmlText&& other) noexcept
    : bytes_(other.bytes_), size_(other.size_), mapped_(other.mapped_)
{
    other.bytes_ = nullptr;
    other.size_ = other.mapped_ = 0;
}

HtmlText& HtmlText::operator=(HtmlText&& other) noexcept
{
    if (this != &other) {
        Release();
        bytes_ = other.bytes_;
        size_ = other.size_;
        mapped_ = other.mapped_;
        other.bytes_ = nullptr;
        other.size_ = other.mapped_ = 0;
    }
    return *this;
}

HtmlText::~HtmlText()
{
    Release();
}

void HtmlText::Release()
{
    if (bytes_)
        ::munmap(bytes_, mapped_);
    bytes_ = nullptr;
    size_ = mapped_ = 0;
}

bool ReadHtmlFileConverted(const char* path, HtmlText& out, std::string& error)
{
    out.Release();
    error.clear();
    // The file layer opens regular files only: a FIFO or a device is refused
    // before a byte is read, so the read never blocks or runs without end.
    HFILE hf = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(path, &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                        OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, nullptr);
    if (rc != NO_ERROR) {
        error = DosErrorText(rc);
        return false;
    }
    auto fail = [&](APIRET failure) {
        error = DosErrorText(failure);
        DosClose(hf);
        out.Release();
        return false;
    };
    // The size of the file as opened: the position of its end.
    LONGLONG end = 0;
    if ((rc = DosSetFilePtrL(hf, 0, FILE_END, &end)) != NO_ERROR || (rc = DosSetFilePtrL(hf, 0, FILE_BEGIN, nullptr)))
        return fail(rc);

    // One block of size + 1 bytes from fresh pages, which come zeroed: a file
    // that shrinks meanwhile leaves zeros, which end the text, and one that
    // grows is read up to the size taken here. Large pages, where the system
    // offers them, spare most of the page faults of a large file.
    const auto size = static_cast<std::size_t>(end);
    const std::size_t mapped = size + 1;
    void* block = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        error = Reason(errno);
        DosClose(hf);
        return false;
    }
    if (mapped >= (std::size_t{2} << 20))
        ::madvise(block, mapped, MADV_HUGEPAGE);
    out.bytes_ = static_cast<char*>(block);
    out.mapped_ = mapped;

    // A read asks for at most kReadPiece bytes; a shorter count is the end.
    std::size_t got = 0;
    while (got < size) {
        const auto want = static_cast<ULONG>(std::min(size - got, kReadPiece));
        ULONG n = 0;
        if ((rc = DosRead(hf, out.bytes_ + got, want, &n)) != NO_ERROR)
            return fail(rc);
        got += n;
        if (n < want)
            break;
    }
    DosClose(hf);
    out.size_ = HtmlToTextInPlace(out.bytes_, size);
    return true;
}

bool ReadHtmlFileConverted(const char* path, std::string& out, std::string& error)
{
    out.clear();
    HtmlText text;
    if (!ReadHtmlFileConverted(path, text, error))
        return false;
    try {
        out.assign(text.data(), text.size());
    } catch (const std::bad_alloc&) {
        error = Reason(ENOMEM);
        return false;
    }
    return true;
}

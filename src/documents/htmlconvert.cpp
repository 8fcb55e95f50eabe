// HTML import: tags removed, entities decoded to code page 850, in place in one buffer.
#include "documents/htmlconvert.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxNameLength = 5; // the name is StrLeft(name, start, 5)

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

// Removes every tag; returns the length of what is left.
std::size_t TagPass(char* text, std::size_t end)
{
    std::size_t read = 0, write = 0;
    while (read < end) {
        const char* open = static_cast<const char*>(std::memchr(text + read, '<', end - read));
        const std::size_t runEnd = open ? static_cast<std::size_t>(open - text) : end;
        if (write != read)
            std::memmove(text + write, text + read, runEnd - read);
        write += runEnd - read;
        if (!open)
            break;
        const char* close = static_cast<const char*>(std::memchr(open + 1, '>', end - runEnd - 1));
        if (!close)
            break; // an unclosed "<" takes the rest
        read = static_cast<std::size_t>(close - text) + 1;
    }
    return write;
}

// Replaces every entity by its byte or by nothing; returns the new length.
std::size_t EntityPass(char* text, std::size_t end)
{
    std::size_t read = 0, write = 0;
    while (read < end) {
        const char* amp = static_cast<const char*>(std::memchr(text + read, '&', end - read));
        const std::size_t runEnd = amp ? static_cast<std::size_t>(amp - text) : end;
        if (write != read)
            std::memmove(text + write, text + read, runEnd - read);
        write += runEnd - read;
        if (!amp)
            break;

        std::size_t nameStart = runEnd + 1;
        if (nameStart < end && text[nameStart] == '#')
            ++nameStart;
        std::size_t nameLength = nameStart < end ? std::min(kMaxNameLength, end - nameStart) : 0;
        if (const void* cut = std::memchr(text + nameStart, ';', nameLength))
            nameLength = static_cast<std::size_t>(static_cast<const char*>(cut) - (text + nameStart));

        // A ";" right behind the "&" does not end the entity.
        const std::size_t searchFrom = runEnd + 2;
        const char* semi = searchFrom < end
            ? static_cast<const char*>(std::memchr(text + searchFrom, ';', end - searchFrom))
            : nullptr;

        // write <= runEnd < nameStart: the name has been read before this store.
        const int byte = HtmlEntityByte(text + nameStart, nameLength);
        if (byte >= 0)
            text[write++] = static_cast<char>(byte);
        if (!semi)
            break; // the entity runs to the end of the text
        read = static_cast<std::size_t>(semi - text) + 1;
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
    std::size_t result = TagPass(text, length);
    result = EntityPass(text, result);
    if (result < length)
        text[result] = '\0';
    return result;
}

bool ReadHtmlFileConverted(const char* path, std::string& out, std::string& error)
{
    out.clear();
    error.clear();
    // Refuse anything but a regular file before opening it: opening a FIFO
    // or a device can block or have effects of its own.
    struct stat st;
    if (::stat(path, &st) != 0) {
        error = Reason(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = Reason(EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = Reason(errno);
        return false;
    }
    // The path may have been replaced between stat and open.
    if (::fstat(fd, &st) != 0) {
        error = Reason(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? Reason(EISDIR) : "not a regular file";
        ::close(fd);
        return false;
    }

    // The size is taken once; a file that shrinks meanwhile leaves zeros,
    // which end the text, and one that grows is read up to that size.
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    try {
        out.assign(size + 1, '\0');
    } catch (const std::bad_alloc&) {
        ::close(fd);
        out.clear();
        error = Reason(ENOMEM);
        return false;
    }
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out.data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = Reason(errno);
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(HtmlToTextInPlace(out.data(), size));
    return true;
}

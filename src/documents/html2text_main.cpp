// quorvane-html2text FILE: writes to standard output the bytes the editor imports for FILE as an HTML page.
#include "documents/htmlconvert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

constexpr const char* kProgram = "quorvane-html2text";

// Writes all of data to fd, retrying short writes; false with errno set on failure.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n"
                             "Writes FILE converted from HTML to plain text (code page 850) to standard output.\n",
                     kProgram);
        return 2;
    }
    const char* path = argv[1];
    HtmlText text;
    std::string error;
    if (!ReadHtmlFileConverted(path, text, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, path, error.c_str());
        return 1;
    }
    if (!WriteAll(STDOUT_FILENO, text.data(), text.size())) {
        std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(errno));
        return 1;
    }
    return 0;
}

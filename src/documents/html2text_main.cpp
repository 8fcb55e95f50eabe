// quorvane-html2text FILE: writes to standard output the bytes the editor imports for FILE as an HTML page.
#include "documents/htmlconvert.h"
#include "textutil/progoptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Takes one FILE from the command line, converts it wholly in memory and only then writes, so a
// page that cannot be read leaves standard output empty. A failed read or write is told on
// standard error and ends with status 1.
const ProgramUsage kProgram{
    "quorvane-html2text",
    "usage: quorvane-html2text [--] FILE\n"
    "Writes FILE converted from HTML to plain text (code page 850) to standard output.\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "  --         the argument after it is FILE, even if it starts with -\n"};

// Writes all of data to fd, retrying short writes; false with errno set on failure.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    // One write may take only part: if 4 of 10 bytes go out, data moves on by 4 and 6 remain.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal came before any byte was written, so the same range is tried again.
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
    const char* path = nullptr;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // optionsDone is tested first, so in "-- --" the second one is FILE.
        if (optionsDone || !IsOption(arg)) {
            if (path)
                return UsageError(kProgram, "one FILE only");
            path = argv[i];
        } else if (arg == "--") {
            optionsDone = true;
        } else if (const std::optional<int> status = StandardOption(arg, kProgram)) {
            return *status;
        } else {
            return UsageError(kProgram, "unknown option ", arg);
        }
    }
    if (!path)
        return UsageError(kProgram, "no FILE given");
    // This type selects the overload that keeps the converted bytes in their mapping, without the
    // string overload's copy.
    HtmlText text;
    std::string error;
    if (!ReadHtmlFileConverted(path, text, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram.name, path, error.c_str());
        return 1;
    }
    if (!WriteAll(STDOUT_FILENO, text.data(), text.size())) {
        std::fprintf(stderr, "%s: write error: %s\n", kProgram.name, std::strerror(errno));
        return 1;
    }
    return 0;
}

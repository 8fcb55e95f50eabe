// --help, --version and the usage error of the programs.
#include "progoptions.h"

#include <cstdio>

#ifndef QV_VERSION
#error "QV_VERSION must be defined by the build"
#endif

std::optional<int> StandardOption(std::string_view arg, const ProgramUsage& program)
{
    if (arg == "--help" || arg == "-h") {
        std::fputs(program.usage, stdout);
        return 0;
    }
    if (arg == "--version") {
        std::printf("%s %s\n", program.name, QV_VERSION);
        return 0;
    }
    // An empty result, unlike status 0, tells the caller that nothing was printed and the argument
    // is still its own to handle.
    return std::nullopt;
}

int UsageError(const ProgramUsage& program, std::string_view what, std::string_view arg)
{
    // A string_view need not end in a zero byte, so each is printed with its length as an int
    // precision.
    std::fprintf(stderr, "%s: %.*s%.*s\n", program.name, int(what.size()), what.data(), int(arg.size()), arg.data());
    std::fputs(program.usage, stderr);
    return 2;
}

bool IsOption(std::string_view arg)
{
    // The size is tested first, so an empty argument never has its first byte read.
    return arg.size() > 1 && arg[0] == '-';
}

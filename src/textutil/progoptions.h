// What the three programs' command lines share: --help and --version print
// to standard output and end the program with 0, an unknown option prints
// the usage to standard error and ends it with 2. No display is needed.
#pragma once

#include <optional>
#include <string_view>

struct ProgramUsage {
    const char* name;  // as the user calls it, e.g. "quorvane-search"
    const char* usage; // the help text; its first line is "usage: NAME ..."
};

// --help (or -h) and --version: prints and returns the exit status 0.
// Any other argument: nullopt.
std::optional<int> StandardOption(std::string_view arg, const ProgramUsage& program);

// Prints "NAME: WHAT ARG" and the usage to standard error; returns 2.
int UsageError(const ProgramUsage& program, std::string_view what, std::string_view arg = {});

// An argument that is an option: it starts with "-" and is not "-" alone.
bool IsOption(std::string_view arg);

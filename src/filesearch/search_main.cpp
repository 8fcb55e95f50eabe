// quorvane-search [--and] [--dirs FILE] TERM...: the editor's file search
// from the command line. Prints the path of each found file, one per line,
// in the order the editor would list them.
#include "filesearch/orderedsearch.h"
#include "filesearch/searchwalk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kProgram = "quorvane-search";

constexpr const char* kUsage =
    "usage: %s [--and] [--dirs FILE] TERM...\n"
    "Prints the files that hold any TERM (all of them with --and), one to four terms,\n"
    "letters a-z matching A-Z. The files searched are those directly in the\n"
    "directories listed one per line in FILE (default: dirs.lst in the current\n"
    "directory). Exit status: 0 found, 1 nothing found, 2 usage or list error.\n";

struct Options {
    SearchMode mode = SearchMode::Or;
    std::string dirList = kDirListName;
    std::vector<std::string> terms;
};

int UsageError(const char* what, const char* arg)
{
    std::fprintf(stderr, "%s: %s%s\n", kProgram, what, arg);
    std::fprintf(stderr, kUsage, kProgram);
    return 2;
}

// 0 to go on, otherwise the exit status.
int ParseArguments(int argc, char** argv, Options* options)
{
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            options->terms.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--and") {
            options->mode = SearchMode::And;
        } else if (arg == "--dirs") {
            if (++i == argc)
                return UsageError("--dirs needs a file", "");
            options->dirList = argv[i];
        } else if (arg.rfind("--dirs=", 0) == 0) {
            options->dirList = arg.substr(7);
        } else if (arg == "-h" || arg == "--help") {
            std::printf(kUsage, kProgram);
            return -1;
        } else {
            return UsageError("unknown option ", arg.c_str());
        }
    }
    if (options->terms.empty() || options->terms.size() > kSearchTermCount)
        return UsageError("give one to four terms", "");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const int status = ParseArguments(argc, argv, &options))
        return status < 0 ? 0 : status;

    const SearchTerms terms = MakeSearchTerms(options.terms, options.mode);
    // The walk runs on this thread; the readers take the other cores.
    const unsigned readers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    bool foundAny = false;
    const APIRET rc = RunOrderedSearch(options.dirList.c_str(), terms, readers, [&](const std::string& path) {
        foundAny = true;
        std::fwrite(path.data(), 1, path.size(), stdout);
        std::fputc('\n', stdout);
    });
    if (rc != NO_ERROR) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram, options.dirList.c_str(), DosErrorText(rc));
        return 2;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(errno));
        return 2;
    }
    return foundAny ? 0 : 1;
}

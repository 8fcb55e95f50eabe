// quorvane-search [--and] [--null] [--dirs FILE] TERM...: the editor's file
// search from the command line. Prints the path of each found file, one per
// line (or each ended by a NUL byte), in the order the editor would list them.
#include "filesearch/orderedsearch.h"
#include "filesearch/searchwalk.h"
#include "textutil/progoptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const ProgramUsage kProgram{
    "quorvane-search",
    "usage: quorvane-search [--and] [--null] [--dirs FILE] TERM...\n"
    "Prints the files that hold any TERM (all of them with --and), one to four terms,\n"
    "letters a-z matching A-Z. The files searched are those directly in the\n"
    "directories listed one per line in FILE (default: dirs.lst in the current\n"
    "directory).\n"
    "  --and          a file must hold every TERM\n"
    "  --dirs FILE    the list of directories to search\n"
    "  -0, --null     end each path with a NUL byte instead of a line end\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n"
    "  --             the arguments after it are terms, even if they start with -\n"
    "Exit status: 0 found, 1 nothing found, 2 usage or list error.\n"};

struct Options {
    SearchMode mode = SearchMode::Or;
    std::string dirList = kDirListName;
    std::vector<std::string> terms;
    char pathEnd = '\n'; // NUL with --null: a file name may hold a line end
};

// 0 to go on, -1 to end with status 0, otherwise the exit status.
int ParseArguments(int argc, char** argv, Options* options)
{
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsDone || !IsOption(arg)) {
            options->terms.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--and") {
            options->mode = SearchMode::And;
        } else if (arg == "-0" || arg == "--null") {
            options->pathEnd = '\0';
        } else if (arg == "--dirs") {
            if (++i == argc)
                return UsageError(kProgram, "--dirs needs a file");
            options->dirList = argv[i];
        } else if (arg.rfind("--dirs=", 0) == 0) {
            options->dirList = arg.substr(7);
        } else if (StandardOption(arg, kProgram)) {
            return -1; // help or version printed
        } else {
            return UsageError(kProgram, "unknown option ", arg);
        }
    }
    if (options->terms.empty() || options->terms.size() > kSearchTermCount)
        return UsageError(kProgram, "give one to four terms");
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
        std::fputc(options.pathEnd, stdout);
    });
    if (rc != NO_ERROR) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram.name, options.dirList.c_str(), DosErrorText(rc));
        return 2;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error: %s\n", kProgram.name, std::strerror(errno));
        return 2;
    }
    return foundAny ? 0 : 1;
}

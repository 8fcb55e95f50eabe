// The editor's own figure for one command on one file, through the program as
// a user drives it (commands, with the dialogs' answers scripted). Prints the
// seconds from the command until the text is shown again (or the memory
// ratio), nothing else, and exits 1 when the result is not what the command
// should leave.
// Usage: qv_measure replace FILE TARGET REPLACEMENT   Replace All from the top
//        qv_measure replace-memory FILE TARGET REPLACEMENT
//                                                     the same, but prints its peak
//                                                     memory, the text included, over
//                                                     the file's size
//        qv_measure clean FILE                        the HTML clean-up
// FILE is loaded as text: a page is not converted on loading.
#include "benchprogram.h"

#include "testhooks/pmscript.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace benchprogram;

std::string LowerAz(std::string s)
{
    for (char& c : s)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return s;
}

// A size field of /proc/self/status ("VmRSS:", "VmHWM:"), in bytes.
std::size_t StatusBytes(const char* field)
{
    std::size_t kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, std::strlen(field)) == 0)
                kib = std::strtoull(line + std::strlen(field), nullptr, 10);
        std::fclose(f);
    }
    return kib << 10;
}

// Makes the peak (VmHWM) start again from what is resident now.
void ResetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

int Usage()
{
    std::fprintf(stderr, "usage: qv_measure replace FILE TARGET REPLACEMENT\n"
                         "       qv_measure replace-memory FILE TARGET REPLACEMENT\n"
                         "       qv_measure clean FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    const bool memory = command == "replace-memory";
    if (!(((command == "replace" || memory) && argc == 5) || (command == "clean" && argc == 3)))
        return Usage();

    const fs::path dir = fs::temp_directory_path() / ("quorvane-measure-" + std::to_string(::getpid()));
    Start(dir / "config");
    // A name without ".htm", so that loading keeps the bytes as they are.
    const fs::path text = dir / "text.txt";
    fs::create_symlink(fs::absolute(argv[2]), text);
    // The program's own memory, without the text.
    const std::size_t empty = StatusBytes("VmRSS:");
    TimeLoad(text);
    ResetPeak();

    bool right = false;
    double figure = 0; // seconds, or the memory ratio
    if (command == "replace" || memory) {
        const std::string target = argv[3];
        figure = TimeReplaceAll(target, argv[4]);
        if (memory) {
            // What Replace All took at its peak, the text it holds included,
            // against the text it was given.
            const std::size_t peak = StatusBytes("VmHWM:");
            figure = static_cast<double>(peak > empty ? peak - empty : 0) /
                      static_cast<double>(fs::file_size(argv[2]));
        }
        // Every match went, letter case aside, unless the replacement holds one.
        right = LowerAz(target) == LowerAz(argv[4]) || LowerAz(EditorText()).find(LowerAz(target)) == std::string::npos;
    } else {
        figure = TimeCleanup();
        right = !EditorText().empty();
    }
    fs::remove_all(dir);
    for (const std::string& what : pmscript::Unexpected())
        std::fprintf(stderr, "qv_measure: unexpected modal: %s\n", what.c_str());
    std::printf("%.4f\n", figure);
    return right ? 0 : 1;
}

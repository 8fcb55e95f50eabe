// The editor's own figure for one command on one file, through the program as
// a user drives it (commands, with the dialogs' answers scripted). Prints the
// seconds from the command until the text is shown again, nothing else, and
// exits 1 when the result is not what the command should leave.
// Usage: qv_measure replace FILE TARGET REPLACEMENT   Replace All from the top
//        qv_measure clean FILE                        the HTML clean-up
// FILE is loaded as text: a page is not converted on loading.
#include "benchprogram.h"

#include "testhooks/pmscript.h"

#include <cstdio>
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

int Usage()
{
    std::fprintf(stderr, "usage: qv_measure replace FILE TARGET REPLACEMENT\n"
                         "       qv_measure clean FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (!((command == "replace" && argc == 5) || (command == "clean" && argc == 3)))
        return Usage();

    const fs::path dir = fs::temp_directory_path() / ("quorvane-measure-" + std::to_string(::getpid()));
    Start(dir / "config");
    // A name without ".htm", so that loading keeps the bytes as they are.
    const fs::path text = dir / "text.txt";
    fs::create_symlink(fs::absolute(argv[2]), text);
    TimeLoad(text);

    bool right = false;
    double seconds = 0;
    if (command == "replace") {
        const std::string target = argv[3];
        seconds = TimeReplaceAll(target, argv[4]);
        // Every match went, letter case aside, unless the replacement holds one.
        right = LowerAz(target) == LowerAz(argv[4]) || LowerAz(EditorText()).find(LowerAz(target)) == std::string::npos;
    } else {
        seconds = TimeCleanup();
        right = !EditorText().empty();
    }
    fs::remove_all(dir);
    for (const std::string& what : pmscript::Unexpected())
        std::fprintf(stderr, "qv_measure: unexpected modal: %s\n", what.c_str());
    std::printf("%.4f\n", seconds);
    return right ? 0 : 1;
}

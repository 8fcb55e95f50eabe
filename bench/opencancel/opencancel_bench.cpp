// File > Open, then Cancel, on a huge document: the editor is emptied while
// the dialog is up and the document comes back afterwards. Prints the time
// of the whole command (dialog answered at once) against the time the same
// text took to load, measured in the same run, and the resident memory
// before and after; the text must come back whole, and nothing is copied,
// so the command should cost a few microseconds and no memory.
// Usage: opencancel_bench [MiB]   (default 1024)
#include "benchprogram.h"

#include "common/globals.h"
#include "pmmle.h"
#include "testhooks/pmscript.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using benchprogram::Clock;
using benchprogram::HandleEvents;
using benchprogram::Since;

double ResidentMiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

std::filesystem::path GenerateFile(std::size_t mib)
{
    const std::filesystem::path path = "/tmp/quorvane-opencancel-bench-" + std::to_string(mib) + "mib.txt";
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) == mib << 20)
        return path;
    std::string block;
    for (int i = 0; block.size() < (std::size_t{1} << 20); ++i)
        block += "line " + std::to_string(i) + " of a generated text, to be set aside and brought back\n";
    block.resize(std::size_t{1} << 20);
    block.back() = '\n';
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < mib; ++i)
        out << block;
    return path;
}

IPT Length()
{
    return static_cast<IPT>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr)));
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const std::filesystem::path file = GenerateFile(mib);
    const std::filesystem::path config = std::filesystem::temp_directory_path() / ("qv-opencancel-" + std::to_string(::getpid()));
    benchprogram::Start(config);
    const double load = benchprogram::TimeLoad(file);
    const IPT length = Length();
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(length), MPFROMLONG(length));
    HandleEvents();

    const double before = ResidentMiB();
    pmscript::AnswerFileDialog(std::nullopt);
    const Clock::time_point t0 = Clock::now();
    WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(IDM_OPEN, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    HandleEvents();
    const double openCancel = Since(t0);
    const double after = ResidentMiB();

    const bool whole = Length() == length &&
                       LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL), nullptr)) ==
                           static_cast<ULONG>(length);
    std::printf("Open, then Cancel, on a %zu MiB text: %.6f s, %.6f of its load (%.3f s); "
                "resident %.0f MiB before, %.0f MiB after; text and cursor back: %s\n",
                mib, openCancel, openCancel / load, load, before, after, whole ? "yes" : "NO");
    std::filesystem::remove_all(config);
    std::fflush(stdout);
    std::_Exit(whole ? 0 : 1); // tearing the huge text down measures nothing
}

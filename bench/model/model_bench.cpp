// The text model on a huge document, through the program as a user drives
// it, in a process of its own. Prints, in one run:
//  - opening a generated 1 GiB file until its first screen is painted, as a
//    ratio to `cat FILE > /dev/null` measured in the same run;
//  - the CPU time of the first key typed after Ctrl+Home, after Ctrl+End and
//    after a jump to the middle, and of the keys after it at the same place
//    (each with the repaint it causes);
//  - Undo and Redo of an edit far from the last one;
//  - Find of an absent word through the whole text;
//  - peak memory against the file size;
//  - Replace All of about 1,000,000 matches in 100 MB, as a ratio to
//    `perl -pe 's/foo/bar/gi'` on the same bytes.
// The program runs twice; each figure is the better of its two.
// Usage: model_bench [MiB]   (default 1024)
#include "benchprogram.h"
#include "replacedoc.h"

#include "common/globals.h"
#include "documents/documents.h"
#include "mle/model/textdoc.h"
#include "pmmle.h"
#include "qt/windowinternals.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using benchprogram::Clock;
using benchprogram::HandleEvents;
using benchprogram::Since;
using benchprogram::TimeCommand;

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Lines of 20 to 109 letters and blanks, LF ended, repeated to `bytes`.
std::string GenerateFile(std::size_t bytes)
{
    const std::string path = "/tmp/quorvane-model-bench-" + std::to_string(bytes >> 20) + "mib.txt";
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        const bool ok = static_cast<std::size_t>(std::ftell(f)) == bytes;
        std::fclose(f);
        if (ok)
            return path;
    }
    std::fprintf(stderr, "generating %zu bytes in %s...\n", bytes, path.c_str());
    std::string block;
    unsigned seed = 1;
    while (block.size() < (std::size_t{1} << 20)) {
        seed = seed * 1103515245 + 12345;
        const std::size_t len = 20 + (seed >> 16) % 90;
        for (std::size_t i = 0; i < len; ++i)
            block += (i % 7 == 6) ? ' ' : static_cast<char>('a' + (seed >> (i % 16)) % 26);
        block += '\n';
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    for (std::size_t written = 0; written < bytes;) {
        const std::size_t n = std::min(block.size(), bytes - written);
        std::fwrite(block.data(), 1, n, f);
        written += n;
    }
    std::fclose(f);
    return path;
}

// The document of the editing benchmark's Replace All, in a file.
std::string GenerateReplaceFile(std::size_t bytes, std::size_t* matches)
{
    const std::string doc = qvbench::GenerateReplaceDocument(bytes, matches);
    const std::string path = "/tmp/quorvane-model-bench-replace.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(doc.data(), 1, doc.size(), f);
    std::fclose(f);
    return path;
}

// ---- In the measuring process ------------------------------------------------------

struct Cost {
    double cpuMs;
    double wallMs;
};

// One key as the keyboard sends it, and the repaint it causes.
Cost Key(QWidget* editor, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    const double cpu = CpuSeconds();
    const Clock::time_point t0 = Clock::now();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(editor, &press);
    HandleEvents();
    return {(CpuSeconds() - cpu) * 1e3, Since(t0) * 1e3};
}

IPT TextLength() { return static_cast<IPT>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr))); }

// Prints "name value" lines for the parent to collect.
int Measure(const std::string& file, const std::string& replaceFile)
{
    const std::filesystem::path config = "/tmp/quorvane-model-bench-config-" + std::to_string(getpid());
    benchprogram::Start(config);
    QWidget* editor = WidgetOf(hwndMLE);
    editor->setFocus();
    auto out = [](const char* name, double value) { std::printf("%s %.6f\n", name, value); };

    Clock::time_point t0 = Clock::now();
    double cpu = CpuSeconds();
    LoadFile(file.c_str());
    HandleEvents();
    out("open", Since(t0));
    out("open_cpu", CpuSeconds() - cpu);
    const IPT length = TextLength();

    Key(editor, Qt::Key_Home, Qt::ControlModifier);
    out("home_first", Key(editor, Qt::Key_X, Qt::NoModifier, "x").cpuMs);
    out("home_next", Key(editor, Qt::Key_X, Qt::NoModifier, "x").cpuMs);
    Key(editor, Qt::Key_End, Qt::ControlModifier);
    out("end_first", Key(editor, Qt::Key_Z, Qt::NoModifier, "z").cpuMs);
    out("end_next", Key(editor, Qt::Key_Z, Qt::NoModifier, "z").cpuMs);
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(length / 2), MPFROMLONG(length / 2));
    HandleEvents();
    out("middle_first", Key(editor, Qt::Key_M, Qt::NoModifier, "m").cpuMs);
    std::vector<double> typing;
    for (int i = 0; i < 51; ++i)
        typing.push_back(Key(editor, Qt::Key_A, Qt::NoModifier, QString(QChar('a' + i % 26))).cpuMs);
    out("middle_next", Median(typing));
    // The typing in the middle is undone where it happened; the step before
    // it, at the end of the text, is the far one.
    Key(editor, Qt::Key_Z, Qt::ControlModifier);
    out("undo_far", Key(editor, Qt::Key_Z, Qt::ControlModifier).cpuMs);
    out("redo_far", Key(editor, Qt::Key_Y, Qt::ControlModifier).cpuMs);

    std::string absent = "quorvane";
    MLE_SEARCHDATA search{};
    search.cb = sizeof search;
    search.pchFind = absent.data();
    search.cchFind = static_cast<SHORT>(absent.size());
    search.iptStart = 0;
    search.iptStop = -1;
    t0 = Clock::now();
    WinSendMsg(hwndMLE, MLM_SEARCH, MPFROMLONG(0), MPFROMP(&search));
    out("find_absent", Since(t0));

    LoadFile(replaceFile.c_str());
    HandleEvents();
    std::string find = "foo";
    std::string replacement = "bar";
    search.pchFind = find.data();
    search.cchFind = 3;
    search.pchReplace = replacement.data();
    search.cchReplace = 3;
    search.iptStart = 0;
    search.iptStop = -1;
    t0 = Clock::now();
    WinSendMsg(hwndMLE, MLM_SEARCH, MPFROMLONG(MLFSEARCH_CHANGEALL), MPFROMP(&search));
    HandleEvents();
    out("replace_all", Since(t0));
    search.iptStart = 0;
    out("replace_left", LONGFROMMR(WinSendMsg(hwndMLE, MLM_SEARCH, MPFROMLONG(0), MPFROMP(&search))));
    t0 = Clock::now();
    Key(editor, Qt::Key_Z, Qt::ControlModifier);
    out("replace_undo", Since(t0));
    std::fflush(stdout);
    std::filesystem::remove_all(config);
    return 0;
}

// ---- In the parent -----------------------------------------------------------------

struct Run {
    std::map<std::string, double> figures;
    double peakMiB = 0;
};

Run RunModel(const std::string& self, const std::string& file, const std::string& replaceFile)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        execl(self.c_str(), self.c_str(), "--measure", file.c_str(), replaceFile.c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    Run run;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "warning: a run ended abnormally\n");
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos)
            run.figures[line.substr(0, blank)] = std::atof(line.c_str() + blank + 1);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return run;
}

Run Better(Run a, const Run& b)
{
    for (const auto& [key, value] : b.figures) {
        const auto it = a.figures.find(key);
        if (it == a.figures.end() || value < it->second)
            a.figures[key] = value;
    }
    a.peakMiB = std::max(a.peakMiB, b.peakMiB);
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 4 && std::string(argv[1]) == "--measure")
        return Measure(argv[2], argv[3]);
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const std::string file = GenerateFile(std::min<std::size_t>(mib << 20, 0x7FFFFFFF));
    std::size_t matches = 0;
    const std::string replaceFile = GenerateReplaceFile(100 << 20, &matches);
    const std::string self = argv[0];

    const std::string quoted = "'" + file + "'";
    TimeCommand("cat " + quoted + " > /dev/null", 1); // into the page cache
    const double catBefore = TimeCommand("cat " + quoted + " > /dev/null", 3);
    // Twice: the first process to fill a GiB after the file was read pays
    // for the kernel making huge pages free. Each figure is the better of
    // the two runs; memory the higher.
    Run tree = RunModel(self, file, replaceFile);
    tree = Better(tree, RunModel(self, file, replaceFile));
    const double cat = std::min(catBefore, TimeCommand("cat " + quoted + " > /dev/null", 3));
    const double perl = TimeCommand("perl -pe 's/foo/bar/gi' '" + replaceFile + "' > /dev/null", 3);

    const double fileMiB = static_cast<double>(std::min<std::size_t>(mib << 20, 0x7FFFFFFF)) / 1048576.0;
    std::printf("text model on a %.0f MiB file (%s); Replace All on 100 MiB with %zu matches\n\n", fileMiB,
                file.c_str(), matches);
    std::printf("| %-52s | %12s |\n", "", "piece tree");
    std::printf("|%s|%s|\n", std::string(54, '-').c_str(), std::string(14, '-').c_str());
    auto row = [&](const char* label, const char* key, double scale, const char* unit, double yardstick = 0) {
        auto cell = [&](const Run& r) {
            char text[64];
            const auto it = r.figures.find(key);
            if (it == r.figures.end())
                std::snprintf(text, sizeof text, "-");
            else if (yardstick > 0)
                std::snprintf(text, sizeof text, "%.2f%s (%.1fx)", it->second * scale, unit, it->second / yardstick);
            else
                std::snprintf(text, sizeof text, "%.2f%s", it->second * scale, unit);
            return std::string(text);
        };
        std::printf("| %-52s | %12s |\n", label, cell(tree).c_str());
    };
    row("open until painted, s (x cat)", "open", 1, "", cat);
    row("  CPU of the open, s", "open_cpu", 1, "");
    row("Ctrl+Home, first key: CPU ms", "home_first", 1, "");
    row("  next key there: CPU ms", "home_next", 1, "");
    row("Ctrl+End, first key: CPU ms", "end_first", 1, "");
    row("  next key there: CPU ms", "end_next", 1, "");
    row("jump to the middle, first key: CPU ms", "middle_first", 1, "");
    row("  typing there, median of 51 keys: CPU ms", "middle_next", 1, "");
    row("Undo of an edit far from the last: CPU ms", "undo_far", 1, "");
    row("Redo of it: CPU ms", "redo_far", 1, "");
    row("Find of an absent word through the text, s", "find_absent", 1, "");
    row("Replace All, s (x perl)", "replace_all", 1, "", perl);
    row("  matches left after it", "replace_left", 1, "");
    row("  its Undo, s", "replace_undo", 1, "");
    std::printf("| %-52s | %12.0f |\n", "peak memory, MiB over the file size", tree.peakMiB - fileMiB);
    std::printf("\ncat FILE > /dev/null: %.3f s; perl -pe 's/foo/bar/gi' on the 100 MiB file: %.3f s\n", cat, perl);
    std::printf("targets (piece tree): open <= 3x cat: %s; first key <= 16 ms: %s; next keys <= 2 ms: %s; "
                "memory <= file + 200 MiB: %s\n",
                tree.figures["open"] <= 3 * cat ? "met" : "NOT met",
                std::max({tree.figures["home_first"], tree.figures["end_first"], tree.figures["middle_first"],
                          tree.figures["undo_far"], tree.figures["redo_far"]}) <= 16
                    ? "met"
                    : "NOT met",
                std::max({tree.figures["home_next"], tree.figures["end_next"], tree.figures["middle_next"]}) <= 2
                    ? "met"
                    : "NOT met",
                tree.peakMiB - fileMiB <= 200 ? "met" : "NOT met");
    std::remove(replaceFile.c_str());
    return 0;
}

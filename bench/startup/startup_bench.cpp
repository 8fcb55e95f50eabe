// Start-up and typing on a huge file. Prints, in one run:
//  - the editor's start-up with the file on its command line until the text is
//    in the edit control and its first screen is painted, as a ratio to
//    `cat FILE > /dev/null` measured alternately in the same run (medians),
//    beside what reading the file into fresh memory costs at the least
//    (large reads into ordinary pages, and into huge pages) and the time
//    until the first screen shows while the file is still being read;
//  - the editor's peak memory against the file size;
//  - the median time to type one character in the middle of the document and
//    repaint the edit control.
// Usage: startup_bench QUORVANE_BINARY [FILE]   (default: a generated 1 GiB file)
#include "common/globals.h"
#include "shell/startup.h"

#include "pmmle.h"
#include "testhooks/pmscript.h"
#include "qt/windowinternals.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct RunResult {
    double seconds;
    long maxRssKiB;
};

// Runs a program with stdout to /dev/null and waits for it.
RunResult RunProcess(const std::vector<std::string>& args, const char* exitHook = nullptr)
{
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        if (exitHook)
            setenv(exitHook, "1", 1);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "warning: %s exited abnormally\n", args[0].c_str());
    return {seconds, usage.ru_maxrss};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string GenerateFile(size_t bytes)
{
    std::string path = "/tmp/quorvane-bench-1gib.txt";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        std::fseek(f, 0, SEEK_END);
        bool ok = static_cast<size_t>(std::ftell(f)) == bytes;
        std::fclose(f);
        if (ok)
            return path;
    }
    std::fprintf(stderr, "generating %zu bytes in %s...\n", bytes, path.c_str());
    f = std::fopen(path.c_str(), "wb");
    std::string line;
    std::string block;
    unsigned seed = 1;
    while (block.size() < (1u << 20)) {
        seed = seed * 1103515245 + 12345;
        size_t len = 20 + (seed >> 16) % 90; // lines of 20 to 109 characters
        line.assign(len, 'a');
        for (size_t i = 0; i < len; ++i)
            line[i] = (i % 7 == 6) ? ' ' : static_cast<char>('a' + (seed >> (i % 16)) % 26);
        block += line + "\n";
    }
    size_t written = 0;
    while (written < bytes) {
        size_t n = std::min(block.size(), bytes - written);
        std::fwrite(block.data(), 1, n, f);
        written += n;
    }
    std::fclose(f);
    return path;
}

// Maps and touches as many fresh bytes as the file holds: the least any editor
// pays that keeps the text in its own memory.
int TouchFreshMemory(size_t bytes)
{
    auto p = static_cast<volatile char*>(
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    for (size_t i = 0; i < bytes; i += 4096)
        p[i] = 1;
    return 0;
}

// Counts the paints of the edit control and its children.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Reads the file the ways a loader can: into one reused buffer (what cat
// pays); straight into fresh anonymous memory in ordinary pages ("fresh") or
// in pages the kernel is asked to back with huge pages ("huge"), in 2 MiB
// aligned 64 MiB blocks as the text store allocates them (the editor reads
// into its blocks in place, so this is its floor); or through a reused 1 MiB
// buffer copied into such huge-page blocks ("copy": what a copy adds).
int ReadFloor(const std::string& mode, const std::string& file)
{
    constexpr size_t kRead = size_t{8} << 20;
    constexpr size_t kBuffer = size_t{1} << 20;
    constexpr size_t kBlock = size_t{64} << 20;
    constexpr size_t kHuge = size_t{2} << 20;
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0)
        return 1;
    std::vector<char> buffer(mode == "reused" ? size_t{128} << 10 : kBuffer);
    if (mode == "reused") {
        while (read(fd, buffer.data(), buffer.size()) > 0) {
        }
        return 0;
    }
    for (;;) {
        // Over-allocated by a huge page, so that the block can start on one.
        auto raw = static_cast<char*>(mmap(nullptr, kBlock + kHuge, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
        char* block = raw + (-reinterpret_cast<uintptr_t>(raw) & (kHuge - 1));
        if (mode != "fresh")
            madvise(block, kBlock, MADV_HUGEPAGE);
        for (size_t used = 0; used < kBlock;) {
            ssize_t n;
            if (mode == "copy") {
                n = read(fd, buffer.data(), std::min(kBuffer, kBlock - used));
                if (n > 0)
                    std::memcpy(block + used, buffer.data(), static_cast<size_t>(n));
            } else {
                n = read(fd, block + used, std::min(kRead, kBlock - used));
            }
            if (n <= 0)
                return n < 0;
            used += static_cast<size_t>(n);
        }
    }
}

// In this process: start the program on the file, then type in the middle.
int MeasureTyping(const std::string& file)
{
    pmscript::Enable();
    std::string program = "quorvane";
    char* argv[] = {program.data(), const_cast<char*>(file.c_str()), nullptr};
    StartUp(2, argv);
    QWidget* editor = WidgetOf(hwndMLE);
    QCoreApplication::processEvents(); // shown, exposed and painted once
    QCoreApplication::processEvents();
    auto length = static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr)));
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(length / 2), MPFROMLONG(length / 2));
    WinSendMsg(hwndMLE, MLM_SETFIRSTCHAR, MPFROMLONG(length / 2), nullptr);
    editor->setFocus();
    PaintCounter counter;
    for (QWidget* w : editor->findChildren<QWidget*>())
        w->installEventFilter(&counter);
    editor->installEventFilter(&counter);
    std::vector<double> times;
    for (int i = 0; i < 101; ++i) {
        auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(editor, &press);
        // The event loop repaints what the key changed, as it does for a user.
        QCoreApplication::processEvents();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    auto after = static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr)));
    std::printf("typing in the middle: median %.3f ms per character and the repaint it causes (first %.1f ms, max %.1f ms, %d typed, %d paints)\n",
                Median(times), times.front(), *std::max_element(times.begin(), times.end()), after - length,
                counter.paints);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--typing")
        return MeasureTyping(argv[2]);
    if (argc >= 4 && std::string(argv[1]) == "--read")
        return ReadFloor(argv[2], argv[3]);
    if (argc >= 3 && std::string(argv[1]) == "--touch")
        return TouchFreshMemory(std::strtoull(argv[2], nullptr, 10));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s QUORVANE_BINARY [FILE]\n", argv[0]);
        return 2;
    }
    const std::string editor = argv[1];
    const std::string file = argc > 2 ? argv[2] : GenerateFile(size_t{1} << 30);
    FILE* f = std::fopen(file.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const double fileMiB = std::ftell(f) / 1048576.0;
    std::fclose(f);

    std::vector<double> cat, touch, reads4k, readsHuge, readsCopied, first, start, ratios, touchRatios, floorRatios;
    long peak = 0;
    const std::string self = argv[0];
    const std::string fileBytes = std::to_string(static_cast<size_t>(fileMiB * 1048576.0));
    RunProcess({"cat", file}); // warm the page cache
    for (int i = 0; i < 5; ++i) {
        double c = RunProcess({"cat", file}).seconds;
        double t = RunProcess({self, "--touch", fileBytes}).seconds;
        double r4k = RunProcess({self, "--read", "fresh", file}).seconds;
        double rHuge = RunProcess({self, "--read", "huge", file}).seconds;
        double rCopy = RunProcess({self, "--read", "copy", file}).seconds;
        first.push_back(RunProcess({editor, file}, "QUORVANE_EXIT_AFTER_FIRST_PAINT").seconds);
        RunResult s = RunProcess({editor, file}, "QUORVANE_EXIT_AFTER_PAINT");
        cat.push_back(c);
        touch.push_back(t);
        reads4k.push_back(r4k);
        readsHuge.push_back(rHuge);
        readsCopied.push_back(rCopy);
        start.push_back(s.seconds);
        ratios.push_back(s.seconds / c);
        touchRatios.push_back(s.seconds / t);
        floorRatios.push_back(s.seconds / std::min(rHuge, rCopy));
        peak = std::max(peak, s.maxRssKiB);
    }
    std::printf("file: %s, %.0f MiB\n", file.c_str(), fileMiB);
    std::printf("cat FILE > /dev/null: median %.3f s\n", Median(cat));
    std::printf("touching as much fresh memory: median %.3f s\n", Median(touch));
    std::printf("reads into fresh memory: median %.3f s in 4 KiB pages, %.3f s in huge pages (the floor for a text"
                " kept in memory), %.3f s through a reused 1 MiB buffer copied into huge pages\n",
                Median(reads4k), Median(readsHuge), Median(readsCopied));
    std::printf("start-up until the first screen shows, the rest still being read: median %.3f s\n", Median(first));
    std::printf("start-up until the whole text is in and painted: median %.3f s, ratio to cat %.2f, to fresh memory"
                " %.2f, to the faster reads into huge pages %.2f (medians of pairs)\n",
                Median(start), Median(ratios), Median(touchRatios), Median(floorRatios));
    std::printf("peak memory: %.0f MiB = file size + %.0f MiB\n", peak / 1024.0, peak / 1024.0 - fileMiB);
    std::fflush(stdout);

    // Typing runs in a process of its own, so its memory is not counted above.
    pid_t pid = fork();
    if (pid == 0) {
        execl(self.c_str(), self.c_str(), "--typing", file.c_str(), nullptr);
        _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
    return 0;
}

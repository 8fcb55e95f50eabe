// Undo of large deletions and the memory that dead text holds, on the editor
// without a window (Ctrl+A, Del and Ctrl+Z run the commands their keys run).
// Each part in a process of its own, so that peak memory is its own:
//  - a 1 GiB text, loaded in 1 MiB chunks as a file is: Ctrl+A, Del, a typed
//    "x", then Ctrl+Z twice; the time of each and the peak resident memory
//    against the text (targets: Del and Undo <= 100 ms, no second GiB);
//  - pasting 1 MB and deleting all but one byte of it, 1,000 times: the
//    resident memory before and after, against the text plus the text the
//    undo history keeps (target: about 2x at most);
//  - Replace All of about 1,000,000 matches in 100 MB: its peak resident
//    memory, the text included, against the text (target: <= 1.25);
//  - Replace All of about 10,000,000 matches in 1 GiB, too many for the
//    matches' positions to be kept for undo, then Ctrl+Z and Ctrl+Y: their
//    times and the exact bytes each gives back.
// Usage: model_undo_bench [MiB]   (default 1024)
#include "mle/editor/clipboard.h"
#include "mle/editor/editor.h"
#include "mle/model/piecetree.h"
#include "replacedoc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using mle::Command;

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// This process's CPU time, all threads: on a busy machine a steadier figure
// than the wall clock.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double MiB(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

std::size_t ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) << 10;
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

class HeldClipboard : public mle::Clipboard {
public:
    std::u16string text;
    std::u16string Text() const override { return text; }
    void SetText(const std::u16string& t) override { text = t; }
};

const mle::PieceTree& Tree(const mle::Editor& editor)
{
    return static_cast<const mle::PieceTree&>(editor.Doc().Store());
}

// Lines of 20 to 109 letters, LF ended.
std::string Lines(std::size_t bytes)
{
    std::string out;
    out.reserve(bytes + 128);
    unsigned seed = 1;
    while (out.size() < bytes) {
        seed = seed * 1103515245 + 12345;
        const std::size_t len = 20 + (seed >> 16) % 90;
        for (std::size_t i = 0; i < len; ++i)
            out += i % 7 == 6 ? ' ' : static_cast<char>('a' + (seed >> (i % 16)) % 26);
        out += '\n';
    }
    out.resize(bytes);
    return out;
}

int DeleteAllAndUndo(std::size_t mib)
{
    HeldClipboard clipboard;
    mle::Editor editor(clipboard);
    const std::string chunk = Lines(std::size_t{1} << 20);
    for (std::size_t i = 0; i < mib; ++i)
        editor.Import(editor.Doc().Length(), chunk);
    editor.ResetUndo(); // as a load leaves it
    const IPT length = editor.Doc().Length();
    const std::size_t loaded = ResidentBytes();

    Clock::time_point t0 = Clock::now();
    editor.Execute(Command::SelectAll);
    editor.Execute(Command::Delete);
    const double del = Since(t0);
    editor.Type(U"x");
    t0 = Clock::now();
    editor.Execute(Command::Undo); // the typed x
    editor.Execute(Command::Undo); // the deletion
    const double undo = Since(t0);
    const bool restored = editor.Doc().Length() == length && editor.Doc().Text(0, 1 << 20) == chunk &&
                          editor.Doc().Text(length - (1 << 20), 1 << 20) == chunk;
    t0 = Clock::now();
    editor.Execute(Command::Redo);
    const double redo = Since(t0);
    const bool redone = editor.Doc().Length() == 0;
    editor.Execute(Command::Undo);

    std::printf("Ctrl+A, Del, type \"x\", Ctrl+Z twice on %.0f MiB: Del %.3f ms, the two undos %.3f ms, redo %.3f ms "
                "(target <= 100 ms: %s); %s\n",
                MiB(static_cast<std::size_t>(length)), del * 1e3, undo * 1e3, redo * 1e3,
                del <= 0.1 && undo <= 0.1 && redo <= 0.1 ? "met" : "NOT met",
                restored && redone ? "undo gave back every byte, redo took it again" : "WRONG TEXT");
    std::printf("  resident memory: %.0f MiB loaded, %.0f MiB after, peak %.0f MiB = %.2f x the text "
                "(target: no second GiB: %s)\n",
                MiB(loaded), MiB(ResidentBytes()), MiB(PeakResidentBytes()),
                static_cast<double>(PeakResidentBytes()) / static_cast<double>(length),
                PeakResidentBytes() < loaded + (std::size_t{256} << 20) ? "met" : "NOT met");
    return restored && redone ? 0 : 1;
}

int PasteAndDeleteAllButOne()
{
    constexpr int kRounds = 1000;
    constexpr std::size_t kPaste = 1'000'000;
    HeldClipboard clipboard;
    const std::string lines = Lines(kPaste);
    clipboard.text.assign(lines.begin(), lines.end());
    mle::Editor editor(clipboard);
    const std::size_t before = ResidentBytes();
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        const IPT at = editor.Doc().Length();
        editor.SetSelection(at, at);
        editor.Execute(Command::Paste);
        editor.SetSelection(at + 1, at + static_cast<IPT>(kPaste));
        editor.Execute(Command::Delete);
    }
    const double seconds = Since(t0);
    const std::size_t after = ResidentBytes();
    const auto text = static_cast<std::size_t>(editor.Doc().Length());
    const std::size_t kept = editor.Doc().History().TotalBytes();
    const double ratio = static_cast<double>(after - before) / static_cast<double>(text + kept);
    std::printf("Paste 1 MB and delete all but one byte of it, %d times (%.2f s): %zu bytes of text, %.0f MiB kept "
                "by undo\n",
                kRounds, seconds, text, MiB(kept));
    std::printf("  resident memory %.0f MiB before, %.0f MiB after; blocks hold %.0f MiB for %.0f MiB live\n",
                MiB(before), MiB(after), MiB(Tree(editor).UsedBytes()), MiB(Tree(editor).LiveBytes()));
    std::printf("  growth / (text + undo's text) = %.2f (target: about 2 at most: %s)\n", ratio,
                ratio <= 2.2 ? "met" : "NOT met");
    // The last deletion, the last paste and the deletion before it.
    editor.Execute(Command::Undo);
    bool back = editor.Doc().Length() == static_cast<IPT>(text + kPaste - 1);
    editor.Execute(Command::Undo);
    editor.Execute(Command::Undo);
    back = back && editor.Doc().Length() == static_cast<IPT>(text + kPaste - 2);
    std::printf("  the newest steps still undo: %s\n", back ? "yes" : "NO");
    return back ? 0 : 1;
}

// Loads text into the editor in 1 MiB chunks, as a file is loaded.
void Load(mle::Editor& editor, std::string_view text)
{
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    for (std::size_t at = 0; at < text.size(); at += kChunk)
        editor.Import(editor.Doc().Length(), text.substr(at, kChunk));
    editor.ResetUndo(); // as a load leaves it
}

// A checksum of the whole text (FNV-1a, 64 bits), read piece by piece.
std::uint64_t Checksum(const mle::TextDoc& doc)
{
    std::uint64_t h = 14695981039346656037ull;
    doc.ForEachPiece(0, doc.Length(), [&h](const char* p, IPT n) {
        for (IPT i = 0; i < n; ++i)
            h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    });
    return h;
}

int ReplaceAllPeakMemory()
{
    std::size_t matches = 0;
    HeldClipboard clipboard;
    mle::Editor editor(clipboard);
    const std::size_t empty = StatusBytes("VmRSS:");
    std::size_t bytes = 0;
    {
        const std::string doc = qvbench::GenerateReplaceDocument(100'000'000, &matches);
        bytes = doc.size();
        Load(editor, doc);
    }
    const std::size_t loaded = StatusBytes("VmRSS:");
    ResetPeak();
    const Clock::time_point t0 = Clock::now();
    const double cpu0 = CpuSeconds();
    const IPT count = editor.ReplaceAll(0, editor.Doc().Length(), "foo", "bar", mle::SearchCase::Fold);
    const double seconds = Since(t0);
    const double cpu = CpuSeconds() - cpu0;
    const std::size_t peak = StatusBytes("VmHWM:");
    const double ratio = static_cast<double>(peak - empty) / static_cast<double>(bytes);
    const bool right = static_cast<std::size_t>(count) == matches &&
                       editor.Doc().Find(0, editor.Doc().Length(), "foo", mle::SearchCase::Fold) < 0;
    std::printf("Replace All of %zu matches in %.0f MB (%.3f s, CPU %.3f s): resident %.0f MiB loaded, peak %.0f MiB\n",
                matches, static_cast<double>(bytes) / 1e6, seconds, cpu, MiB(loaded - empty), MiB(peak - empty));
    std::printf("  peak memory / text = %.2f (target <= 1.25: %s); %s\n", ratio, ratio <= 1.25 ? "met" : "NOT met",
                right ? "every match replaced" : "WRONG RESULT");
    return right ? 0 : 1;
}

int HugeReplaceAllUndo(std::size_t mib)
{
    std::size_t matches = 0;
    HeldClipboard clipboard;
    mle::Editor editor(clipboard);
    {
        const std::string doc = qvbench::GenerateReplaceDocument(mib << 20, &matches);
        Load(editor, doc);
    }
    const std::uint64_t before = Checksum(editor.Doc());
    const IPT length = editor.Doc().Length();
    const std::size_t loaded = StatusBytes("VmRSS:");
    ResetPeak();
    Clock::time_point t0 = Clock::now();
    const IPT count = editor.ReplaceAll(0, length, "foo", "bar", mle::SearchCase::Fold);
    const double replace = Since(t0);
    const std::size_t replacePeak = StatusBytes("VmHWM:");
    const std::uint64_t after = Checksum(editor.Doc());
    ResetPeak();
    t0 = Clock::now();
    editor.Execute(Command::Undo);
    const double undo = Since(t0);
    const bool undone = editor.Doc().Length() == length && Checksum(editor.Doc()) == before;
    t0 = Clock::now();
    editor.Execute(Command::Redo);
    const double redo = Since(t0);
    const std::size_t undoPeak = StatusBytes("VmHWM:");
    const bool redone = Checksum(editor.Doc()) == after;
    std::printf("Replace All of %ld matches in %.0f MiB (%.2f s), then Ctrl+Z: %.3f ms, Ctrl+Y: %.3f ms (target "
                "<= 300 ms: %s); %s\n",
                static_cast<long>(count), MiB(static_cast<std::size_t>(length)), replace, undo * 1e3, redo * 1e3,
                undo <= 0.3 && redo <= 0.3 ? "met" : "NOT met",
                undone && redone ? "undo gave back every byte, redo the replaced text" : "WRONG TEXT");
    std::printf("  resident memory: %.0f MiB loaded, peak %.0f MiB in Replace All, %.0f MiB in Ctrl+Z and Ctrl+Y "
                "(target: no more than Replace All took: %s)\n",
                MiB(loaded), MiB(replacePeak), MiB(undoPeak), undoPeak <= replacePeak ? "met" : "NOT met");
    return undone && redone ? 0 : 1;
}

template <class F>
int InChild(F&& part)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const int status = part();
        std::fflush(stdout);
        _exit(status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    int failed = InChild([mib] { return DeleteAllAndUndo(mib); });
    failed |= InChild([] { return PasteAndDeleteAllButOne(); });
    failed |= InChild([] { return ReplaceAllPeakMemory(); });
    failed |= InChild([mib] { return HugeReplaceAllUndo(mib); });
    return failed;
}

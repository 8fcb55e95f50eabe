// What the journal of unsaved changes costs and how fast it brings a text back:
//   keys   a key typed in the middle of a 1 GiB text, through the widget with
//          the repaint of its row, without and with a journal (medians, in
//          turns); the journal's size after 10,000 typed characters
//   replace Replace All of 1,000,000 matches in 100 MB, without and with a
//          journal (the recording on the editor's thread, and the writing
//          the writer thread does); the journal's size
//   recover recovering 10,000 typed characters in a 1 GiB file (the
//          question answered Yes)
//   load    the yardstick for recover: a plain load of the same file, in a
//          process of its own
// Usage: journal_bench keys|replace|recover|load [MiB] (default 1024)
#include "benchprogram.h"
#include "common/globals.h"
#include "documents/journal.h"
#include "dos/journal.h"
#include "mle/model/textdoc.h"
#include "mle/view/mleclipboard.h"
#include "mle/view/mlejournal.h"
#include "mle/view/mleview.h"
#include "pmjournal.h"
#include "pmwin.h"
#include "testhooks/pmscript.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string Line(int i)
{
    char line[128];
    std::snprintf(line, sizeof line, "%06d The quick brown fox jumps over the lazy dog, again & again.\r\n", i);
    return line;
}

// 32 KiB of lines, for building big texts fast.
std::string Chunk()
{
    std::string s;
    for (int i = 0; s.size() < 32768; ++i)
        s += Line(i);
    s.resize(32768);
    return s;
}

long long FileSize(const std::string& path)
{
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(n);
}

fs::path Scratch(const char* name)
{
    const fs::path dir = fs::temp_directory_path() / ("quorvane-journal-bench-" + std::to_string(::getpid())) / name;
    fs::create_directories(dir);
    return dir;
}

JOURNALHEADER BigHeader(LONGLONG length)
{
    JOURNALHEADER h;
    h.path = "/nowhere/big.txt";
    h.length = length;
    return h;
}

void Keys(std::size_t total)
{
    mle::Editor editor(mle::SystemClipboard());
    MleView view(NULLHANDLE, editor, MLS_VSCROLL | MLS_HSCROLL);
    view.resize(1200, 900);
    view.show();
    QApplication::processEvents();
    const std::string chunk = Chunk();
    IPT ipt = 0;
    for (std::size_t at = 0; at < total; at += chunk.size())
        ipt += editor.Import(ipt, chunk);
    const mle::TextDoc& doc = editor.Doc();
    const IPT middle = doc.LineStart(doc.Lines() / 2) + 10;
    editor.SetSelection(middle, middle);
    QApplication::processEvents();
    auto keys = [&](int n) {
        std::vector<double> times;
        for (int i = 0; i < n; ++i) {
            auto k = Clock::now();
            QKeyEvent key(QEvent::KeyPress, i % 2 ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
                          i % 2 ? QString() : QString(QChar('a' + i % 26)));
            QApplication::sendEvent(&view, &key);
            QApplication::processEvents();
            times.push_back(Seconds(k) * 1e6);
        }
        return times;
    };
    const fs::path folder = Scratch("keys");
    HJOURNAL hj = DosJournalOpen(folder.string(), BigHeader(doc.Length()));
    mle::JournalRecorder recorder(hj);
    keys(21); // the gap moves to the cursor first
    std::vector<double> without;
    std::vector<double> with;
    for (int turn = 0; turn < 6; ++turn) {
        editor.SetRecorder(turn % 2 ? &recorder : nullptr);
        auto& into = turn % 2 ? with : without;
        const std::vector<double> t = keys(100);
        into.insert(into.end(), t.begin(), t.end());
    }
    std::printf("text: %.0f MiB\n", static_cast<double>(doc.Length()) / (1 << 20));
    std::printf("key typed in the middle with repaint of its row: median %.0f us without a journal, %.0f us with "
                "one (ratio %.2f)\n",
                Median(without), Median(with), Median(with) / Median(without));
    // 10,000 characters typed, alone in a journal of their own.
    editor.SetRecorder(nullptr);
    DosJournalClose(hj, TRUE);
    hj = DosJournalOpen(folder.string(), BigHeader(doc.Length()));
    mle::JournalRecorder typing(hj);
    editor.SetRecorder(&typing);
    for (int i = 0; i < 10000; ++i) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar('a' + i % 26)));
        QApplication::sendEvent(&view, &key);
        if (i % 100 == 0)
            QApplication::processEvents();
    }
    DosJournalFlush(hj);
    std::printf("journal after typing 10,000 characters: %lld bytes\n", FileSize(DosJournalPath(hj)));
    editor.SetRecorder(nullptr);
    DosJournalClose(hj, TRUE);
}

void Replace(std::size_t mib)
{
    // One "fox" per 100-byte line: 1,000,000 matches in 100 MB.
    std::string text;
    text.reserve(mib << 20);
    for (int i = 0; text.size() + 100 <= (mib << 20); ++i) {
        std::string line = Line(i);
        line.resize(98, ' ');
        text += line + "\r\n";
    }
    const fs::path folder = Scratch("replace");
    auto run = [&](bool journal, double* recording, double* writing, long long* size) {
        mle::Editor editor(mle::SystemClipboard());
        editor.Import(0, text);
        editor.ResetUndo();
        HJOURNAL hj = journal ? DosJournalOpen(folder.string(), BigHeader(editor.Doc().Length())) : nullptr;
        mle::JournalRecorder recorder(hj);
        if (journal)
            editor.SetRecorder(&recorder);
        auto t = Clock::now();
        const IPT n = editor.ReplaceAll(0, editor.Doc().Length(), "fox", "wolf", mle::SearchCase::Exact);
        *recording = Seconds(t);
        if (journal) {
            t = Clock::now();
            DosJournalFlush(hj);
            *writing = Seconds(t);
            *size = FileSize(DosJournalPath(hj));
            editor.SetRecorder(nullptr);
            DosJournalClose(hj, TRUE);
        }
        return n;
    };
    std::vector<double> without, with, writes;
    long long size = 0;
    IPT matches = 0;
    for (int i = 0; i < 7; ++i) { // in turns: the machine's noise falls on both
        double r = 0, w = 0;
        matches = run(false, &r, &w, &size);
        without.push_back(r);
        run(true, &r, &w, &size);
        with.push_back(r);
        writes.push_back(w);
    }
    const double base = Median(without);
    std::printf("Replace All of %d matches in %zu MiB: %.3f s without a journal, %.3f s with one (+%.1f %% on the "
                "editor's thread); the writer thread writes it in %.3f s (+%.1f %% in all)\n",
                matches, mib, base, Median(with), 100 * (Median(with) - base) / base, Median(writes),
                100 * (Median(with) + Median(writes) - base) / base);
    std::printf("journal after that Replace All: %lld bytes\n", size);
}

// plain: the yardstick, in a process of its own as the recovery is (a first
// load pays for fresh memory, which a later one reuses).
void Recover(std::size_t total, bool plain)
{
    const fs::path dir = Scratch("recover");
    const fs::path file = dir / "big.txt";
    const std::string chunk = Chunk();
    JOURNALHEADER header;
    header.path = file.string();
    {
        std::ofstream out(file, std::ios::binary);
        HHASH hh = DosHashStart();
        for (std::size_t at = 0; at < total; at += chunk.size()) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            DosHashAdd(hh, chunk.data(), chunk.size());
        }
        header.hash = DosHashEnd(hh);
        header.length = static_cast<LONGLONG>(total);
    }
    DosQueryFileIdentity(file.c_str(), &header.identity);
    header.codePage = 1208;
    benchprogram::Start(dir / "config");
    if (plain) {
        std::printf("a plain load of the %.0f MiB file just after start: %.2f s\n",
                    static_cast<double>(total) / (1 << 20), benchprogram::TimeLoad(file));
        return;
    }
    // 10,000 characters typed in 100 places, as a program that ended left them.
    HJOURNAL hj = DosJournalOpen(DosRecoveryFolder(), header);
    dosimpl::JournalStart(hj, false, static_cast<IPT>(total), [](auto&&) {});
    for (int place = 0; place < 100; ++place)
        for (int i = 0; i < 100; ++i)
            dosimpl::JournalInsert(hj, static_cast<IPT>(total / 100 * place) + i, "k", 1);
    DosJournalClose(hj, FALSE);
    pmscript::AnswerMessageBox(MBID_YES);
    auto t = Clock::now();
    OfferRecovery(hwndFrame);
    benchprogram::HandleEvents();
    const double recover = Seconds(t);
    const std::size_t length = benchprogram::EditorText().size();
    std::printf("recovery of 10,000 characters typed in a %.0f MiB file (%s), from the question's Yes: %.2f s\n",
                static_cast<double>(total) / (1 << 20), length == total + 10000 ? "recovered" : "NOT RECOVERED",
                recover);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string what = argc > 1 ? argv[1] : "keys";
    const std::size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : (what == "replace" ? 100 : 1024);
    const std::size_t total = std::min<std::size_t>(mib << 20, 0x7FFFFFFF) / 32768 * 32768;
    int status = 0;
    if (what == "recover" || what == "load") {
        Recover(total, what == "load");
    } else {
        QApplication app(argc, argv);
        if (what == "keys")
            Keys(total);
        else if (what == "replace")
            Replace(mib);
        else
            status = 2;
    }
    fs::remove_all(fs::temp_directory_path() / ("quorvane-journal-bench-" + std::to_string(::getpid())));
    std::fflush(nullptr);
    std::_Exit(status);
}

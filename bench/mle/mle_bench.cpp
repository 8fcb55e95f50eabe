// Micro benchmark of the edit control on a huge document. Prints each figure
// with a yardstick measured in the same run:
//   import of SIZE bytes in 32 KiB chunks        vs memcpy of the same bytes
//   peak memory                                    vs the text size
//   a key typed in the middle of the text, through the widget: edit and
//   repaint of what changed (median); a full repaint of one screen (median)
//   search for an absent string, replace-all       vs memcpy
// Usage: mle_bench [MiB] (default 1024).
#include "mle/model/textdoc.h"
#include "mle/view/mleclipboard.h"
#include "mle/view/mleview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Peak and current resident memory in MiB, from /proc.
double ProcStatusMiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return 0;
}

// 32 KiB of ~64-byte lines, CR LF ended, so that a document of them has the
// line density the targets are stated for.
std::string Chunk()
{
    std::string s;
    for (int i = 0; s.size() < 32768; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%06d The quick brown fox jumps over the lazy dog, again & again.\r\n", i);
        s += line;
    }
    s.resize(32768);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype/dejavu");
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const std::size_t total = std::min<std::size_t>(mib << 20, 0x7FFFFFFF) / 32768 * 32768;
    const std::string chunk = Chunk();
    QApplication app(argc, argv);
    mle::Editor editor(mle::SystemClipboard());
    MleView view(NULLHANDLE, editor, MLS_VSCROLL | MLS_HSCROLL);
    view.resize(1200, 900);
    view.show();
    QApplication::processEvents();
    const double rssStart = ProcStatusMiB("VmRSS:");

    // Yardstick: the same bytes copied into fresh memory.
    double memcpySeconds;
    {
        auto t = Clock::now();
        char* dst = static_cast<char*>(std::malloc(total));
        for (std::size_t at = 0; at < total; at += chunk.size())
            std::memcpy(dst + at, chunk.data(), chunk.size());
        memcpySeconds = Seconds(t);
        volatile char sink = dst[total / 2];
        (void)sink;
        std::free(dst);
    }

    const mle::TextDoc& doc = view.GetEditor().Doc();
    auto t = Clock::now();
    IPT ipt = 0;
    for (std::size_t at = 0; at < total; at += chunk.size())
        ipt += view.GetEditor().Import(ipt, chunk);
    const double importSeconds = Seconds(t);
    const double textMiB = static_cast<double>(total) / (1 << 20);
    std::printf("document: %.0f MiB, %d lines\n", textMiB, doc.Lines());
    std::printf("import in 32 KiB chunks: %.3f s; memcpy: %.3f s; ratio %.2f\n", importSeconds, memcpySeconds,
                importSeconds / memcpySeconds);
    std::printf("resident after import: %.0f MiB over start = text + %.0f MiB\n",
                ProcStatusMiB("VmRSS:") - rssStart, ProcStatusMiB("VmRSS:") - rssStart - textMiB);

    // Typing in the middle: the key event, the edit, and the repaint of
    // what changed, as the widget does it.
    const IPT middle = doc.LineStart(doc.Lines() / 2) + 10;
    view.GetEditor().SetSelection(middle, middle);
    QApplication::processEvents();
    std::vector<double> typing;
    std::vector<double> editing;
    for (int i = 0; i < 201; ++i) {
        auto k = Clock::now();
        // A letter, then Backspace: the line keeps its length, as in ordinary typing.
        QKeyEvent key(QEvent::KeyPress, i % 2 ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
                      i % 2 ? QString() : QString(QChar('a' + i % 26)));
        QApplication::sendEvent(&view, &key);
        editing.push_back(Seconds(k) * 1e6);
        QApplication::processEvents();
        typing.push_back(Seconds(k) * 1e6);
    }
    // The same keys with the whole text area repainted at once after each
    // (unchanged rows come from the row cache).
    std::vector<double> typingFull;
    for (int i = 0; i < 101; ++i) {
        auto k = Clock::now();
        QKeyEvent key(QEvent::KeyPress, i % 2 ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
                      i % 2 ? QString() : QString(QChar('a' + i % 26)));
        QApplication::sendEvent(&view, &key);
        view.viewport()->repaint();
        typingFull.push_back(Seconds(k) * 1e6);
    }
    // A wheel notch (three rows): the rows still shown move in the row cache.
    std::vector<double> wheel;
    for (int i = 0; i < 101; ++i) {
        auto k = Clock::now();
        const QPointF at(20, 20);
        QWheelEvent notch(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, i % 2 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &notch);
        QApplication::processEvents();
        wheel.push_back(Seconds(k) * 1e6);
    }
    std::sort(wheel.begin(), wheel.end());
    // Every row painted afresh: what scrolling by a screen costs.
    std::vector<double> repaint;
    for (int i = 0; i < 51; ++i) {
        auto k = Clock::now();
        view.SetFirstChar(doc.LineStart(doc.Lines() / 2 + (i % 2) * 100));
        view.viewport()->repaint();
        repaint.push_back(Seconds(k) * 1e6);
    }
    std::sort(typing.begin(), typing.end());
    std::sort(editing.begin(), editing.end());
    std::printf("key typed in the middle (letter or Backspace), the edit alone: median %.0f us\n", editing[editing.size() / 2]);
    std::sort(repaint.begin(), repaint.end());
    std::printf("key typed in the middle (letter or Backspace), edit + repaint of its row: median %.0f us (first, moving the gap: %.0f us)\n",
                typing[typing.size() / 2], typing.back());
    std::sort(typingFull.begin(), typingFull.end());
    std::printf("key typed in the middle, edit + repaint of the whole text area: median %.0f us\n",
                typingFull[typingFull.size() / 2]);
    std::printf("scroll by a wheel notch and repaint: median %.0f us\n", wheel[wheel.size() / 2]);
    std::printf("scroll by a screen, all %dx%d pixels painted afresh: median %.0f us\n", view.viewport()->width(),
                view.viewport()->height(), repaint[repaint.size() / 2]);

    // Search for what is not there: the whole text, both halves of the gap.
    t = Clock::now();
    const IPT none = doc.Find(0, doc.Length(), "lazy cat", mle::SearchCase::Fold);
    const double searchSeconds = Seconds(t);
    std::printf("search (folding, absent, %s): %.3f s = %.2f x memcpy\n", none < 0 ? "not found" : "found?!",
                searchSeconds, searchSeconds / memcpySeconds);

    // Replace-all of a word on every line, then its undo.
    t = Clock::now();
    const IPT replaced = view.GetEditor().ReplaceAll(0, doc.Length(), "fox", "wolf", mle::SearchCase::Exact);
    const double replaceSeconds = Seconds(t);
    std::printf("replace-all, %d matches growing the text: %.3f s = %.2f x memcpy\n", replaced, replaceSeconds,
                replaceSeconds / memcpySeconds);
    t = Clock::now();
    const bool undone = view.GetEditor().Execute(mle::Command::Undo);
    std::printf("its undo (%s): %.3f s\n", undone ? "done" : "not kept", Seconds(t));
    std::printf("peak resident: %.0f MiB over start = text + %.0f MiB\n", ProcStatusMiB("VmHWM:") - rssStart,
                ProcStatusMiB("VmHWM:") - rssStart - textMiB);
    return 0;
}

// Benchmark of UTF-8 documents, each figure beside its ASCII yardstick
// measured in the same run:
//   load of a 100 MiB file (read in 32 KiB chunks, import, decide the
//   encoding): UTF-8 text, Latin-1 text           vs ASCII text of the same size
//   a change of encoding of the SIZE MiB text, to the repainted screen
//   a key typed in the middle of a UTF-8 text of SIZE MiB, edit and repaint
//   a full screen painted: mixed Latin, Cyrillic, CJK vs ASCII
// Usage: utf8_bench [SIZE MiB for typing] (default 1024).
#include "codepages.h"
#include "mle/editor/editor.h"
#include "mle/view/mleclipboard.h"
#include "mle/view/mleview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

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

// About 32 KiB of lines of German in Latin-1.
std::string Latin1Lines()
{
    const std::string line = "Gr\xFC\xDF" "e aus M\xFCnchen, caf\xE9 und K\xE4se f\xFCr 10 \xA4, sch\xF6n und gr\xFCn.\n";
    std::string text;
    while (text.size() + line.size() <= 32768)
        text += line;
    return text;
}

// About 32 KiB of lines: ASCII, or German, Russian and Chinese text.
std::string Lines(bool utf8)
{
    const std::string line = utf8 ? "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen, \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                                    "\xD0\xBC\xD0\xB8\xD1\x80, \xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C caf\xC3\xA9 10 \xE2\x82\xAC\n"
                                  : "Greetings from Munich, hello world, hello there, coffee 10 EUR...\n";
    std::string text;
    while (text.size() + line.size() <= 32768)
        text += line;
    return text;
}

std::string WriteTemp(const std::string& chunk, std::size_t total, const char* name)
{
    const std::string path = std::string("/tmp/utf8_bench_") + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    for (std::size_t at = 0; at < total; at += chunk.size())
        std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    return path;
}

double lastDecision = 0; // seconds the last Load spent deciding the encoding

// What a load does: 32 KiB reads imported one by one, then the encoding.
double Load(const std::string& path, mle::Encoding& decided)
{
    mle::Editor editor(mle::SystemClipboard());
    const auto t = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(32768);
    IPT ipt = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        ipt += editor.Import(ipt, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    ::close(fd);
    const auto d = Clock::now();
    decided = editor.DecideEncoding();
    lastDecision = Seconds(d);
    return Seconds(t);
}

// Median time of painting the whole text area of the view afresh.
double PaintScreen(MleView& view)
{
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    std::vector<double> times;
    for (int i = 0; i < 31; ++i) {
        const auto t = Clock::now();
        QPainter painter(&image);
        view.PaintTo(painter, image.rect());
        painter.end();
        times.push_back(Seconds(t) * 1e6);
    }
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    QApplication app(argc, argv);
    codepage::PrepareTables(); // as the program does when it registers the edit control

    // Loading: the two files are read and decided alternately, five times each.
    const std::size_t loadSize = std::size_t(100) << 20;
    const std::string asciiPath = WriteTemp(Lines(false), loadSize, "ascii");
    const std::string utf8Path = WriteTemp(Lines(true), loadSize, "utf8");
    const std::string latin1Path = WriteTemp(Latin1Lines(), loadSize, "latin1");
    std::vector<double> ascii, utf8, latin1, asciiDecision, latin1Decision;
    mle::Encoding a = mle::Encoding::Cp850, u = mle::Encoding::Cp850, l = mle::Encoding::Utf8;
    for (int i = 0; i < 5; ++i) {
        ascii.push_back(Load(asciiPath, a));
        asciiDecision.push_back(lastDecision);
        utf8.push_back(Load(utf8Path, u));
        latin1.push_back(Load(latin1Path, l));
        latin1Decision.push_back(lastDecision);
    }
    std::remove(asciiPath.c_str());
    std::remove(utf8Path.c_str());
    std::remove(latin1Path.c_str());
    std::printf("load of 100 MiB of Latin-1 with the encoding detected (page %u): %.3f s; ratio to ASCII %.2f "
                "(deciding alone: Latin-1 %.1f ms, ASCII %.1f ms)\n",
                mle::NumberOf(l), Median(latin1), Median(latin1) / Median(ascii), Median(latin1Decision) * 1e3,
                Median(asciiDecision) * 1e3);
    std::printf("load of 100 MiB with the encoding decided: ASCII %.3f s (%s), UTF-8 %.3f s (%s); ratio %.2f\n",
                Median(ascii), a == mle::Encoding::Utf8 ? "UTF-8" : "CP850", Median(utf8),
                u == mle::Encoding::Utf8 ? "UTF-8" : "CP850", Median(utf8) / Median(ascii));
    {
        mle::TextDoc doc;
        const std::string text = Lines(true);
        for (int i = 0; i < 3200; ++i)
            doc.Insert(doc.Length(), text.data(), static_cast<IPT>(text.size()));
        const auto t = Clock::now();
        const bool valid = mle::IsValidUtf8(doc);
        std::printf("the validator alone over 100 MiB of UTF-8 text: %.3f s (%s)\n", Seconds(t), valid ? "valid" : "?!");
    }

    // A screen of each.
    mle::Editor editor(mle::SystemClipboard());
    MleView view(NULLHANDLE, editor, MLS_VSCROLL | MLS_HSCROLL);
    view.resize(1200, 900);
    view.show();
    QApplication::processEvents();
    editor.SetText(Lines(false));
    const double asciiPaint = PaintScreen(view);
    editor.SetText(Lines(true));
    const double utf8Paint = PaintScreen(view);
    std::printf("a full screen painted (%dx%d): ASCII %.0f us, mixed UTF-8 %.0f us; ratio %.2f\n",
                view.viewport()->width(), view.viewport()->height(), asciiPaint, utf8Paint, utf8Paint / asciiPaint);

    // Typing in the middle of a huge UTF-8 text.
    const std::size_t total = std::min<std::size_t>(mib << 20, 0x7FFFFFFF) / 32768 * 32768;
    const std::string chunk = Lines(true);
    editor.SetText("");
    const mle::TextDoc& doc = editor.Doc();
    IPT ipt = 0;
    for (std::size_t at = 0; at + chunk.size() <= total; at += chunk.size())
        ipt += editor.Import(ipt, chunk);
    editor.DecideEncoding();
    const IPT middle = doc.LineStart(doc.Lines() / 2) + 10;
    editor.SetSelection(middle, middle);
    QApplication::processEvents();
    std::vector<double> typing;
    for (int i = 0; i < 201; ++i) {
        const auto k = Clock::now();
        // A letter beyond ASCII, then Backspace.
        QKeyEvent key(QEvent::KeyPress, i % 2 ? Qt::Key_Backspace : Qt::Key_Udiaeresis, Qt::NoModifier,
                      i % 2 ? QString() : QString(QChar(0xFC)));
        QApplication::sendEvent(&view, &key);
        QApplication::processEvents();
        typing.push_back(Seconds(k) * 1e6);
    }
    std::printf("key typed in the middle of %.0f MiB of UTF-8 (%s), edit + repaint: median %.0f us, slowest %.0f us\n",
                static_cast<double>(doc.Length()) / (1 << 20),
                editor.GetEncoding() == mle::Encoding::Utf8 ? "UTF-8" : "CP850", Median(typing),
                *std::max_element(typing.begin(), typing.end()));

    // The same text read in another encoding, to the repainted screen.
    std::vector<double> changes;
    for (int i = 0; i < 11; ++i) {
        const auto t = Clock::now();
        editor.SetEncoding(i % 2 ? mle::Encoding::Utf8 : static_cast<mle::Encoding>(1252));
        view.viewport()->repaint();
        changes.push_back(Seconds(t) * 1e3);
    }
    std::printf("encoding of %.0f MiB changed, to the repainted screen: median %.2f ms, slowest %.2f ms (target 50 ms)\n",
                static_cast<double>(doc.Length()) / (1 << 20), Median(changes),
                *std::max_element(changes.begin(), changes.end()));
    return 0;
}

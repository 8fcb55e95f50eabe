// Benchmark of rows holding right-to-left text, each figure beside its
// ASCII yardstick measured in the same run:
//   a full screen painted: Hebrew, Arabic and mixed lines vs ASCII lines
//   the byte test alone over an ASCII screen's rows (what left-to-right
//   rows pay), against painting that screen
//   a screen in the middle of a line of SIZE MiB, scrolled there, with
//   Hebrew words all along it vs an ASCII line of the same size
// Usage: bidi_bench [SIZE MiB] (default 64).
#include "codepages.h"
#include "mle/editor/editor.h"
#include "mle/view/bidirow.h"
#include "mle/view/mleclipboard.h"
#include "mle/view/mleview.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point since)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Lines of about 100 bytes until size.
std::string Lines(const std::vector<std::string>& words, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += words[i % words.size()];
        text += (i % 9 == 8) ? "\n" : " ";
    }
    return text;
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
        times.push_back(Micros(t));
    }
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    QApplication app(argc, argv);
    codepage::PrepareTables();

    mle::Editor editor(mle::SystemClipboard());
    MleView view(NULLHANDLE, editor, MLS_VSCROLL | MLS_HSCROLL);
    view.resize(1200, 900);
    view.show();
    QApplication::processEvents();

    const std::vector<std::string> ascii = {"lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing",
                                            "elit", "sed"};
    const std::vector<std::string> rtl = {"שלום", "עולם", "abc", "מרחבא", "مرحبا", "بالعالم", "123", "def",
                                          "كتاب"};
    editor.SetText(Lines(ascii, 64 * 1024));
    const double asciiPaint = PaintScreen(view);
    editor.SetText(Lines(rtl, 64 * 1024));
    const double rtlPaint = PaintScreen(view);
    std::printf("a full screen painted (%dx%d, %s): ASCII %.0f us, Hebrew/Arabic/mixed %.0f us; ratio %.2f\n",
                view.viewport()->width(), view.viewport()->height(),
                editor.GetEncoding() == mle::Encoding::Utf8 ? "UTF-8" : "not UTF-8?!", asciiPaint, rtlPaint,
                rtlPaint / asciiPaint);
    editor.SetSelection(0, 200);
    const double rtlSelected = PaintScreen(view);
    std::printf("the same with a selection over two rows: %.0f us; ratio %.2f\n", rtlSelected, rtlSelected / asciiPaint);
    editor.SetSelection(0, 0);

    // What rows without right-to-left text pay: the byte test of each row shown.
    editor.SetText(Lines(ascii, 64 * 1024) + "\xC3\xA9"); // UTF-8, as a file with one accent is
    const double asciiAgain = PaintScreen(view);
    {
        const mle::TextDoc& doc = editor.Doc();
        const int rows = view.viewport()->height() / view.GetMetrics().lineHeight + 1;
        std::vector<mle::Row> shown;
        for (int line = 0; line < rows; ++line)
            shown.push_back({doc.LineStart(line), doc.LineEnd(line)});
        std::vector<double> times;
        bool any = false;
        for (int i = 0; i < 31; ++i) {
            const auto t = Clock::now();
            for (const mle::Row& row : shown)
                any |= mle::HoldsRightToLeft(doc, row.start, row.end);
            times.push_back(Micros(t));
        }
        std::printf("the byte test of an ASCII screen's %d rows: %.1f us (%s), %.2f%% of painting it (%.0f us)\n",
                    rows, Median(times), any ? "found?!" : "none found", 100 * Median(times) / asciiAgain,
                    asciiAgain);
    }

    // The middle of a long line, without wrapping.
    const std::size_t size = mib << 20;
    auto longLine = [&](const std::vector<std::string>& words) {
        std::string text;
        text.reserve(size + 64);
        for (std::size_t i = 0; text.size() < size; ++i) {
            text += words[i % words.size()];
            text += ' ';
        }
        return text;
    };
    auto middle = [&] {
        view.ReturnTo({0, 0, 0});
        QApplication::processEvents();
        editor.SetSelection(static_cast<IPT>(size / 2), static_cast<IPT>(size / 2)); // scrolls there
        QApplication::processEvents();
        return PaintScreen(view);
    };
    const std::vector<std::string> cyrillic = {"привет", "мир", "abc", "книга", "слово", "дом", "123", "def",
                                               "письмо"};
    editor.SetText(longLine(ascii) + "\xC3\xA9");
    const double asciiLong = middle();
    editor.SetText(longLine(cyrillic));
    const double cyrillicLong = middle();
    editor.SetText(longLine(rtl));
    const double rtlLong = middle();
    std::printf("the middle of a line of %zu MiB painted, scrolled there: ASCII %.0f us, Cyrillic %.0f us, "
                "with Hebrew/Arabic %.0f us; ratio %.2f to ASCII, %.2f to Cyrillic\n",
                mib, asciiLong, cyrillicLong, rtlLong, rtlLong / asciiLong, rtlLong / cyrillicLong);
    return 0;
}

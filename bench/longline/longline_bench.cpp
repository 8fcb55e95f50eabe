// Keys in one very long line, through the program as a user drives it: a
// generated file of a single line of words (ASCII; Russian and Chinese words
// in UTF-8; or mostly ASCII with some accented letters and a few combining
// marks) is opened, then each figure is the CPU time of keys with
// the repaint they cause and the status line's update after them:
//  - typing at the end of the line, word wrap off and on (median);
//  - Up and Down in the middle of a wrapped line (median);
//  - turning word wrap on with the cursor at the end;
//  - the first Ctrl+End after the open (wrap off, then after an edit at the
//    line's start, and with wrap on), and typing at the end after that edit;
//  - how long, in CPU, the status line's column takes to be known after the
//    first Ctrl+End, counted in slices while the program is idle;
// against the budget of 2 ms per key. A figure whose keys cost too much
// stops after a few seconds of keys (marked "~").
// Usage: longline_bench [MiB...]   (default: 8 120; add 1024 for a 1 GiB line)
#include "benchprogram.h"

#include "common/globals.h"
#include "documents/documents.h"
#include "pmmle.h"
#include "qt/windowinternals.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using benchprogram::HandleEvents;

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

enum class Words { Ascii, Wide, Latin };

const char* NameOf(Words words)
{
    switch (words) {
    case Words::Ascii: return "ASCII";
    case Words::Wide: return "UTF-8 (Russian, Chinese, Latin)";
    case Words::Latin: return "UTF-8 (ASCII, some accented letters, a few combining marks)";
    }
    return "";
}

// One line of words, no line end, `bytes` long.
std::string GenerateLine(std::size_t bytes, Words words)
{
    const char* const suffix[] = {"mib.txt", "mib-utf8.txt", "mib-latin.txt"};
    const std::string path = "/tmp/quorvane-longline-" + std::to_string(bytes >> 20) + suffix[static_cast<int>(words)];
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) == bytes)
        return path;
    const char* const ascii[] = {"alpha ", "bravo ", "charlie ", "delta ", "echo ", "foxtrot ", "golf ", "hotel "};
    const char* const wide[] = {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ", "\xD0\xBC\xD0\xB8\xD1\x80 ",
                                "\xE4\xBD\xA0\xE5\xA5\xBD ", "caf\xC3\xA9 ", "\xE4\xB8\x96\xE7\x95\x8C ",
                                "\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE ", "word ", "\xC3\xBC\xC3\x9F "};
    // Accents one word in a few, a combining acute one in a hundred.
    const char* const latin[] = {"alpha ", "caf\xC3\xA9 ", "bravo ", "delta ", "na\xC3\xAFve ", "echo ",
                                 "golf ", "hotel ", "Stra\xC3\x9F" "e ", "foxtrot "};
    std::string block;
    unsigned seed = 7;
    while (block.size() < (std::size_t{1} << 20)) {
        seed = seed * 1103515245 + 12345;
        const unsigned pick = seed >> 16;
        if (words == Words::Ascii)
            block += ascii[pick % 8];
        else if (words == Words::Wide)
            block += wide[pick % 8];
        else
            block += pick % 100 == 0 ? "ro\xCC\x81se " : latin[pick % 10];
    }
    block.resize(std::size_t{1} << 20);
    while ((static_cast<unsigned char>(block.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(block.back()) >= 0xC0)
        block.back() = ' '; // no sequence cut at the block's end
    FILE* f = std::fopen(path.c_str(), "wb");
    for (std::size_t written = 0; written < bytes; written += block.size())
        std::fwrite(block.data(), 1, std::min(block.size(), bytes - written), f);
    std::fclose(f);
    return path;
}

// The status line's next tick, as its timer runs it: the line and column
// of the cursor.
void StatusTick()
{
    WinSendMsg(hwndClient, WM_TIMER, MPFROMSHORT(1), nullptr);
}

// A key with the repaint it causes and the status line's tick after it.
double KeyMs(QWidget* editor, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    const double cpu = CpuSeconds();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(editor, &press);
    HandleEvents();
    StatusTick();
    return (CpuSeconds() - cpu) * 1e3;
}

double WrapMs(bool on)
{
    if ((fWordWrap != 0) == on)
        return 0;
    const double cpu = CpuSeconds();
    WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(IDM_WORDWRAP, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    HandleEvents();
    StatusTick();
    return (CpuSeconds() - cpu) * 1e3;
}

// The median of up to `keys` runs of key(i), stopping once they cost 4 s.
template <class F>
std::string Median(int keys, F&& key)
{
    std::vector<double> ms;
    double spent = 0;
    for (int i = 0; i < keys && spent < 4000; ++i) {
        ms.push_back(key(i));
        spent += ms.back();
    }
    std::sort(ms.begin(), ms.end());
    char text[64];
    std::snprintf(text, sizeof text, "%s%.2f", static_cast<int>(ms.size()) < keys ? "~" : "", ms[ms.size() / 2]);
    return text;
}

std::string Ms(double ms)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", ms);
    return text;
}

void Row(const char* what, const std::string& ms)
{
    std::printf("| %-62s | %10s |\n", what, ms.c_str());
    std::fflush(stdout);
}

// The CPU the status line's column still takes once a key has been
// handled: the slices it is counted in while the program is idle.
double ColumnMs()
{
    const double cpu = CpuSeconds();
    char status[256];
    for (int i = 0; i < 1000000; ++i) {
        WinQueryWindowText(hwndStatus, sizeof status, status);
        if (!std::strstr(status, "col: ..."))
            break;
        HandleEvents();
    }
    return (CpuSeconds() - cpu) * 1e3;
}

void Measure(QWidget* editor, std::size_t mib, Words words)
{
    const std::string file = GenerateLine(mib << 20, words);
    WrapMs(false);
    LoadFile(file.c_str());
    HandleEvents();
    StatusTick();
    ColumnMs();
    std::printf("\n%zu MiB in one line, %s\n", mib, NameOf(words));
    std::printf("| %-62s | %10s |\n|%s|%s|\n", "CPU per key, ms", "", std::string(64, '-').c_str(),
                std::string(12, '-').c_str());
    const auto typeAt = [&](int i) { return KeyMs(editor, Qt::Key_A, Qt::NoModifier, QString(QChar('a' + i % 26))); };
    Row("wrap off: first Ctrl+End after the open", Ms(KeyMs(editor, Qt::Key_End, Qt::ControlModifier)));
    Row("wrap off: the column known after that (idle slices)", Ms(ColumnMs()));
    Row("wrap off: typing at the end", Median(21, typeAt));
    // An edit near the start moves every byte after it.
    KeyMs(editor, Qt::Key_Home, Qt::ControlModifier);
    KeyMs(editor, Qt::Key_X, Qt::NoModifier, "x");
    Row("wrap off: Ctrl+End after an edit at the start", Ms(KeyMs(editor, Qt::Key_End, Qt::ControlModifier)));
    Row("wrap off: the column known after that (idle slices)", Ms(ColumnMs()));
    Row("wrap off: typing at the end after an edit at the start", Median(21, typeAt));
    Row("turning wrap on at the end", Ms(WrapMs(true)));
    Row("wrap on: typing at the end", Median(21, typeAt));
    KeyMs(editor, Qt::Key_Home, Qt::ControlModifier);
    Row("wrap on: typing at the start", Median(21, typeAt));
    Row("wrap on: Ctrl+End", Ms(KeyMs(editor, Qt::Key_End, Qt::ControlModifier)));
    const auto length = LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr));
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(length / 2), MPFROMLONG(length / 2));
    HandleEvents();
    Row("wrap on: Up in the middle", Median(21, [&](int) { return KeyMs(editor, Qt::Key_Up); }));
    Row("wrap on: Down in the middle", Median(21, [&](int) { return KeyMs(editor, Qt::Key_Down); }));
    Row("wrap on: typing in the middle", Median(21, typeAt));
    Row("wrap on: PgUp in the middle", Median(11, [&](int) { return KeyMs(editor, Qt::Key_PageUp); }));
    Row("turning wrap off in the middle", Ms(WrapMs(false)));
    Row("wrap off: Up and Down in the middle", Median(21, [&](int i) { return KeyMs(editor, i % 2 ? Qt::Key_Down : Qt::Key_Up); }));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // LONGLINE_WORDS=accented (say) measures only the texts whose name holds it.
    const char* only = std::getenv("LONGLINE_WORDS");
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty())
        sizes = {8, 120};
    const std::filesystem::path config = "/tmp/quorvane-longline-bench-config-" + std::to_string(getpid());
    benchprogram::Start(config);
    QWidget* editor = WidgetOf(hwndMLE);
    editor->setFocus();
    std::printf("budget: 2 ms of CPU per key\n");
    for (const std::size_t mib : sizes) {
        for (const Words words : {Words::Ascii, Words::Wide, Words::Latin})
            if (!only || std::strstr(NameOf(words), only))
                Measure(editor, mib, words);
    }
    std::filesystem::remove_all(config);
    return 0;
}

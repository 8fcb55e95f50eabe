// The editing services on big texts, through the program as a user drives
// it (commands, with the dialogs' answers scripted). Prints, in one run:
//  - the HTML clean-up of a generated page (5 MB with about 100,000 tags, and
//    100 MB) from the command until the text is shown again, against loading
//    the same bytes into the editor, and the longest slice of its tag
//    removal (how long the window cannot answer; target about 50 ms);
//  - Replace All of about 1,000,000 matches in a 100 MB document, and of
//    "error" by "ERROR" in a 12.8 MB lower-case log (where the upper case of
//    the first letter never occurs), against perl and sed on the same bytes,
//    and of "ошибка" by "ОШИБКА" in a Cyrillic log of the same size, where
//    case is folded by Unicode's rules, against perl reading UTF-8 (-CSD)
//    and against the ASCII log's time;
//  - the HTML clean-up of a real page, the Node.js API reference of Debian's
//    nodejs package, when it is installed (QV_BENCH_REAL_PAGE names another);
// Usage: editing_bench [--cleanup-only] [CLEANUP_MB...]   (default: 5 100; 0: none)
#include "benchprogram.h"
#include "replacedoc.h"
#include "common/globals.h"
#include "documents/documents.h"
#include "editing/editing.h"
#include "shell/startup.h"

#include "pmdlg.h"
#include "pmmle.h"
#include "testhooks/pmscript.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace benchprogram;
namespace fs = std::filesystem;

// A page of table rows, paragraphs and list items with running text:
// listed tags, tags with attributes and entities, about one tag per 50 bytes.
std::string GeneratePage(std::size_t bytes, std::size_t* tags)
{
    static const char* const kRows[] = {
        "<tr><td class=\"num\">%d</td><td>Wert &amp; Menge der Zeile, wie sie im Bericht steht</td>"
        "<td align=right>%d,00</td></tr>\r\n",
        "<p>Die Datei enth&auml;lt <b>%d</b> Zeilen &lt;alt&gt; und weitere Angaben zu jedem Eintrag, "
        "siehe <a href=\"page%d.html\">mehr</a>.</p>\r\n",
        "<li><span style=\"color:red\">Eintrag %d</span> mit einer kurzen Beschreibung &quot;%d&quot;<br>\r\n",
        "<TD>%d</TD><TD><I>kursiv</I> gesetzter Text &#160; und <EM>%d</EM> Hervorhebungen</TD>\r\n",
    };
    static const int kTagsPerRow[] = {8, 6, 4, 8};
    static const char* const kText[] = {
        "Der folgende Abschnitt beschreibt die Werte der Tabelle und wie sie zustande kommen.\r\n"
        "Alle Angaben ohne Gew&auml;hr; Stand des Berichts ist der letzte Monat.\r\n",
        "Each row lists one entry of the report with its amount and a short note on where it came from.\r\n"
        "Figures are rounded to whole units; see the appendix for the method.\r\n",
        "Weitere Hinweise stehen im Anhang, der auch die Quellen der Daten nennt und erkl&auml;rt,\r\n"
        "wie die Summen gebildet wurden und welche Eintr&auml;ge nicht mitgez&auml;hlt sind.\r\n",
    };
    std::mt19937 random(2024);
    std::string page = "<html><head><title>Tabelle</title></head><body><table>\r\n";
    *tags = 6;
    char line[512];
    for (int i = 0; page.size() < bytes; ++i) {
        const std::size_t k = random() % std::size(kRows);
        std::snprintf(line, sizeof line, kRows[k], i, i * 7);
        page += line;
        page += kText[random() % std::size(kText)];
        page += "Siehe auch die Erl&auml;uterungen am Ende des Dokuments.\r\n";
        *tags += kTagsPerRow[k];
    }
    page += "</table></body></html>\r\n";
    *tags += 3;
    return page;
}

// A lower-case log of about `bytes` bytes, about one "error" per 60 bytes.
std::string GenerateLog(std::size_t bytes, std::size_t* matches)
{
    static const char* const kMessages[] = {
        "worker %d: error: connection reset by peer\n",
        "worker %d: retrying request %d after error\n",
        "cache: error reading block %d, error count %d\n",
        "scheduler: job %d finished in %d ms\n",
        "http: get /api/items/%d returned an error (status %d)\n",
    };
    static const int kErrors[] = {1, 1, 2, 0, 1};
    std::mt19937 random(13);
    std::string log;
    log.reserve(bytes + 128);
    *matches = 0;
    char line[160];
    for (int i = 0; log.size() < bytes; ++i) {
        const std::size_t k = random() % std::size(kMessages);
        std::snprintf(line, sizeof line, "%02d:%02d:%02d.%03d ", i / 36000 % 24, i / 600 % 60, i / 10 % 60,
                      i % 10 * 100);
        log += line;
        std::snprintf(line, sizeof line, kMessages[k], static_cast<int>(random() % 10000),
                      static_cast<int>(random() % 1000));
        log += line;
        *matches += static_cast<std::size_t>(kErrors[k]);
    }
    return log;
}

// The log again in Russian, in UTF-8 (two bytes a letter), about one
// "ошибка" per 110 bytes.
std::string GenerateCyrillicLog(std::size_t bytes, std::size_t* matches)
{
    static const char* const kMessages[] = {
        "обработчик %d: ошибка: соединение сброшено\n",
        "повтор запроса %d после сбоя, ошибка %d\n",
        "кэш: ошибка чтения блока %d, ошибка номер %d\n",
        "планировщик: задание %d выполнено за %d мс\n",
        "сервер: запрос /api/items/%d вернул ошибка (код %d)\n",
    };
    static const int kErrors[] = {1, 1, 2, 0, 1};
    std::mt19937 random(13);
    std::string log;
    log.reserve(bytes + 256);
    *matches = 0;
    char line[256];
    for (int i = 0; log.size() < bytes; ++i) {
        const std::size_t k = random() % std::size(kMessages);
        std::snprintf(line, sizeof line, "%02d:%02d:%02d.%03d ", i / 36000 % 24, i / 600 % 60, i / 10 % 60,
                      i % 10 * 100);
        log += line;
        std::snprintf(line, sizeof line, kMessages[k], static_cast<int>(random() % 10000),
                      static_cast<int>(random() % 1000));
        log += line;
        *matches += static_cast<std::size_t>(kErrors[k]);
    }
    return log;
}

// What replacing every match of `find`, letter case aside, makes of `text`.
std::string ReplacedIgnoringCase(const std::string& text, const std::string& find, const std::string& replacement)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool match = text.size() - i >= find.size();
        for (std::size_t j = 0; match && j < find.size(); ++j)
            match = lower(text[i + j]) == lower(find[j]);
        out += match ? replacement : text.substr(i, 1);
        i += match ? find.size() : 1;
    }
    return out;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The clean-up of `page` from the command until the text is shown again,
// and the same requests sent by the main thread to itself. Returns the
// time until shown; the cleaned text in *cleaned.
double BenchCleanup(const fs::path& dir, const std::string& page, const std::string& what, std::string* cleaned)
{
    const fs::path path = dir / "page.txt"; // not converted on loading
    WriteFile(path, page);
    const double load = TimeLoad(path);

    const double clean = TimeCleanup();

    const std::string text = EditorText();

    // The same requests sent by the main thread to itself: the work without
    // the hand-off between the threads.
    TimeLoad(path);
    const Clock::time_point t1 = Clock::now();
    WinEnableWindowUpdate(hwndMLE, FALSE);
    CleanHtmlText(hwndMLE);
    WinSendMsg(hwndMLE, MLM_SETFIRSTCHAR, MPFROMLONG(0), nullptr);
    WinEnableWindowUpdate(hwndMLE, TRUE);
    HandleEvents();
    const double sameThread = Since(t1);
    const bool same = EditorText() == text;

    std::printf("HTML clean-up of %s: %.3f s until shown again, %zu bytes left, %s\n", what.c_str(), clean,
                text.size(), text.find('<') == std::string::npos ? "no mark-up left" : "mark-up left");
    std::printf("  the same requests on the main thread: %.3f s (ratio %.2f)%s; loading the page: %.3f s (ratio %.1f)\n",
                sameThread, clean / sameThread, same ? "" : " DIFFERENT RESULT", load, clean / load);
    if (cleaned)
        *cleaned = text;
    return clean;
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct SliceFigures {
    std::size_t slices = 0;
    double longest = 0;    // wall time, seconds
    double longestCpu = 0; // CPU time of the main thread: what other processes take is left out
    double median = 0;
};

// The tag removal as the clean-up's thread has the main thread run it:
// slice after slice, all in one undo step; each slice timed on its own.
SliceFigures CleanupSlices(const fs::path& dir, const std::string& page)
{
    const fs::path path = dir / "page.txt";
    WriteFile(path, page);
    TimeLoad(path);
    WinSendMsg(hwndMLE, MLM_BEGINUNDOGROUP, nullptr, nullptr);
    SliceFigures f;
    std::vector<double> times;
    for (IPT searchPoint = 0;;) {
        const Clock::time_point t0 = Clock::now();
        const double cpu0 = ThreadCpuSeconds();
        const auto next = static_cast<IPT>(LONGFROMMR(HtmlCleanSlice(MPFROMHWND(hwndMLE), MPFROMLONG(searchPoint))));
        times.push_back(Since(t0));
        f.longestCpu = std::max(f.longestCpu, ThreadCpuSeconds() - cpu0);
        if (next <= 0)
            break;
        searchPoint = next - 1;
    }
    WinSendMsg(hwndMLE, MLM_ENDUNDOGROUP, nullptr, nullptr);
    HandleEvents();
    f.slices = times.size();
    std::sort(times.begin(), times.end());
    f.longest = times.back();
    f.median = times[times.size() / 2];
    return f;
}

void BenchGeneratedCleanup(const fs::path& dir, std::size_t megabytes)
{
    std::size_t tags = 0;
    const std::string page = GeneratePage(megabytes << 20, &tags);
    char what[100];
    std::snprintf(what, sizeof what, "a generated %.1f MB page with %zu tags", page.size() / 1e6, tags);
    std::string text;
    const double clean = BenchCleanup(dir, page, what, &text);
    if (text.find('<') != std::string::npos)
        std::printf("  MARK-UP LEFT in a page whose every tag closes\n");
    if (megabytes == 5)
        std::printf("  target for 5 MB / 100,000 tags: <= 1 s: %s\n", clean <= 1.0 ? "met" : "NOT met");
    const SliceFigures f = CleanupSlices(dir, page);
    std::printf("  the tag removal in %zu slices of up to 2,048 tags, one undo step: median %.1f ms, longest %.1f ms, "
                "longest CPU time %.1f ms (target: about 50 ms: %s)\n",
                f.slices, f.median * 1e3, f.longest * 1e3, f.longestCpu * 1e3, f.longestCpu <= 0.05 ? "met" : "NOT met");
}

// A real page: the Node.js API reference that Debian's nodejs package ships
// (or the page named by QV_BENCH_REAL_PAGE), when it is there. The cleaned
// text may be kept (QV_BENCH_CLEANED_OUT) to compare builds byte for byte.
void BenchRealCleanup(const fs::path& dir)
{
    const char* named = std::getenv("QV_BENCH_REAL_PAGE");
    const fs::path page = named ? named : "/usr/share/doc/nodejs/api/all.html";
    std::ifstream in(page, std::ios::binary);
    if (!in) {
        std::printf("HTML clean-up of a real page: skipped, %s is absent (Debian's nodejs package ships it)\n",
                    page.c_str());
        return;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    char what[600];
    std::snprintf(what, sizeof what, "the real page %s (%.1f MB, %zu \"<\")", page.c_str(), bytes.size() / 1e6,
                  static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '<')));
    std::string text;
    const double clean = BenchCleanup(dir, bytes, what, &text);
    std::printf("  target for the real page: <= 1 s: %s\n", clean <= 1.0 ? "met" : "NOT met");
    if (const char* out = std::getenv("QV_BENCH_CLEANED_OUT"))
        WriteFile(out, text);
}

struct ReplaceFigures {
    double replace;
    double perl;
};

// Replace All of `find` by `replacement` over `doc` through the Replace
// dialog, as a user runs it, against perl and sed ignoring case on the same bytes.
ReplaceFigures BenchReplaceAll(const fs::path& dir, const std::string& doc, std::size_t matches, const std::string& find,
                       const std::string& replacement)
{
    const fs::path path = dir / "doc.txt";
    WriteFile(path, doc);
    TimeLoad(path);
    const double replace = TimeReplaceAll(find, replacement);

    const bool right = EditorText() == ReplacedIgnoringCase(doc, find, replacement);
    const std::string quoted = "'" + path.string() + "'";
    const std::string perlCommand = "perl -pe 's/" + find + "/" + replacement + "/gi' FILE > /dev/null";
    const std::string sedCommand = "sed 's/" + find + "/" + replacement + "/gI' FILE > /dev/null";
    auto withFile = [&quoted](std::string command) { return command.replace(command.find("FILE"), 4, quoted); };
    const double perl = TimeCommand(withFile(perlCommand), 3);
    const double sed = TimeCommand(withFile(sedCommand), 3);
    std::printf("Replace All \"%s\" -> \"%s\" of %zu matches in %.1f MB: %.3f s (%s)\n", find.c_str(),
                replacement.c_str(), matches, doc.size() / 1e6, replace,
                right ? "every match replaced" : "WRONG RESULT");
    std::printf("  %-50s %.3f s  (ratio perl / Replace All %.1f)\n", perlCommand.c_str(), perl, perl / replace);
    std::printf("  %-50s %.3f s  (ratio sed / Replace All %.1f)\n", sedCommand.c_str(), sed, sed / replace);
    return {replace, perl};
}

// Replace All of `find` ignoring case over the UTF-8 `doc`, against perl
// reading and writing UTF-8, whose output is also the expected text.
double BenchReplaceAllUtf8(const fs::path& dir, const std::string& doc, std::size_t matches, const std::string& find,
                           const std::string& replacement)
{
    const fs::path path = dir / "doc.txt";
    const fs::path perlOut = dir / "perl.txt";
    WriteFile(path, doc);
    TimeLoad(path);
    const double replace = TimeReplaceAll(find, replacement);
    const std::string quoted = "'" + path.string() + "'";
    const std::string perlCommand = "perl -CSD -Mutf8 -pe 's/" + find + "/" + replacement + "/gi' FILE";
    std::string command = perlCommand;
    command.replace(command.find("FILE"), 4, quoted);
    const double perl = TimeCommand(command + " > /dev/null", 3);
    TimeCommand(command + " > '" + perlOut.string() + "'", 1);
    std::ifstream in(perlOut, std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::printf("Replace All \"%s\" -> \"%s\" of %zu matches in %.1f MB of UTF-8: %.3f s (%s)\n", find.c_str(),
                replacement.c_str(), matches, doc.size() / 1e6, replace,
                EditorText() == expected ? "the same as perl's" : "DIFFERENT FROM PERL'S");
    std::printf("  %-50s %.3f s  (ratio perl / Replace All %.1f)\n", (perlCommand + " > /dev/null").c_str(), perl,
                perl / replace);
    return replace;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::size_t> cleanupSizes;
    bool replace = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--cleanup-only")
            replace = false;
        else
            cleanupSizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
    if (cleanupSizes.empty())
        cleanupSizes = {5, 100};

    const fs::path dir = fs::temp_directory_path() / ("quorvane-editing-bench-" + std::to_string(::getpid()));
    Start(dir / "config");

    for (std::size_t mb : cleanupSizes)
        if (mb > 0)
            BenchGeneratedCleanup(dir, mb);
    BenchRealCleanup(dir);
    if (replace) {
        std::size_t matches = 0;
        const std::string doc = qvbench::GenerateReplaceDocument(std::size_t{100} << 20, &matches);
        const ReplaceFigures big = BenchReplaceAll(dir, doc, matches, "foo", "bar");
        std::printf("  target: faster than perl: %s\n", big.replace < big.perl ? "met" : "NOT met");
        const std::string log = GenerateLog(12'800'000, &matches);
        const ReplaceFigures logFigures = BenchReplaceAll(dir, log, matches, "error", "ERROR");
        std::printf("  target: <= 1 s: %s\n", logFigures.replace <= 1.0 ? "met" : "NOT met");
        const double asciiUtf8 = BenchReplaceAllUtf8(dir, log, matches, "error", "ERROR");
        const std::string cyrillic = GenerateCyrillicLog(12'800'000, &matches);
        const double cyrillicTime = BenchReplaceAllUtf8(dir, cyrillic, matches, "ошибка", "ОШИБКА");
        std::printf("  ratio Cyrillic / ASCII log %.2f (target: <= 3: %s)\n", cyrillicTime / asciiUtf8,
                    cyrillicTime <= 3 * asciiUtf8 ? "met" : "NOT met");
    }

    fs::remove_all(dir);
    for (const std::string& what : pmscript::Unexpected())
        std::printf("unexpected modal: %s\n", what.c_str());
    return 0;
}

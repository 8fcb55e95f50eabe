// HTML import benchmark helper: generates a realistic page, and times the in-memory conversion against memcpy.
#include "documents/htmlconvert.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Words are drawn by index modulo the table's size, so adding, removing or reordering entries
// changes the whole page that follows, and timings on the old and new pages no longer compare.
const char* const kWords[] = {
    "the", "editor", "file", "text", "page", "window", "search", "Menge", "Wert", "und",
    "Tabelle", "configuration", "of", "a", "to", "in", "is", "Datei", "Fenster", "system",
    "character", "line", "document", "with", "for", "Ergebnis", "Zeichen", "program", "data", "value"};
const char* const kEntities[] = {
    "&auml;", "&ouml;", "&uuml;", "&szlig;", "&Auml;", "&lt;", "&gt;", "&amp;", "&quot;",
    "&nbsp;", "&#160;", "&#38;", "&#60;", "&#95;", "&copy;", "&#228;", "&mdash;"};
// Opening and closing tag of one pair, written around a single word, so inline mark-up is always
// balanced and never nested.
const char* const kInline[][2] = {
    {"<b>", "</b>"}, {"<i>", "</i>"}, {"<code>", "</code>"}, {"<span class=\"note\">", "</span>"},
    {"<a href=\"https://example.org/docs/page.html?id=42&amp;lang=de\">", "</a>"}};

// Writes about megabytes of HTML: articles of headings, paragraphs, lists and
// tables, inline mark-up, entities and CR LF line ends, seeded for repeatability.
std::string Generate(std::size_t bytes)
{
    // The standard fixes the output of mt19937 for a given seed, and the plain modulo below keeps
    // picks independent of the library, which a standard distribution would not.
    std::mt19937 random(1993);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::string out;
    out.reserve(bytes + 4096);
    out += "<!DOCTYPE html>\r\n<html lang=\"de\">\r\n<head>\r\n<meta charset=\"cp850\">\r\n"
           "<title>Benchmark page</title>\r\n<style>p { margin: 0 }</style>\r\n</head>\r\n<body>\r\n";
    // Appends words to out. A roll of 0 to 7 wraps the word in a tag pair, 8 to 15 puts an entity
    // directly before it, and the other 84 % stay plain. Every twelfth word ends in CR LF instead
    // of a space, counted afresh in each call: a paragraph of 30 words breaks after words 12 and
    // 24, while headings, list items and cells are too short to break.
    auto sentence = [&](std::size_t words) {
        for (std::size_t i = 0; i < words; ++i) {
            const std::size_t roll = pick(100);
            if (roll < 8) {
                const auto& tag = kInline[pick(std::size(kInline))];
                out += tag[0];
                out += kWords[pick(std::size(kWords))];
                out += tag[1];
            } else if (roll < 16) {
                out += kEntities[pick(std::size(kEntities))];
                out += kWords[pick(std::size(kWords))];
            } else {
                out += kWords[pick(std::size(kWords))];
            }
            out += (i % 12 == 11) ? "\r\n" : " ";
        }
    };
    // The size is tested only between articles, so the page ends with a whole article and runs
    // somewhat past bytes.
    for (unsigned article = 0; out.size() < bytes; ++article) {
        out += "<div class=\"article\" id=\"a" + std::to_string(article) + "\">\r\n<h2>";
        sentence(3 + pick(5));
        out += "</h2>\r\n";
        for (std::size_t p = 1 + pick(4); p > 0; --p) {
            out += "<p>";
            sentence(20 + pick(60));
            out += "</p>\r\n";
        }
        if (pick(3) == 0) {
            out += "<ul>\r\n";
            for (std::size_t li = 2 + pick(5); li > 0; --li) {
                out += "  <li>";
                sentence(3 + pick(8));
                out += "</li>\r\n";
            }
            out += "</ul>\r\n";
        }
        if (pick(5) == 0) {
            out += "<table border=\"1\">\r\n";
            for (std::size_t row = 2 + pick(4); row > 0; --row) {
                out += "<tr>";
                for (int cell = 0; cell < 3; ++cell) {
                    out += "<td align=\"left\">";
                    sentence(1 + pick(3));
                    out += "</td>";
                }
                out += "</tr>\r\n";
            }
            out += "</table>\r\n";
        }
        out += "</div>\r\n";
    }
    out += "</body>\r\n</html>\r\n";
    return out;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper middle value: 10,
// 20, 30, 40 gives 30.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F> double Seconds(F f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int Convert(const char* path, int reps)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string page = s.str();
    // A file that cannot be opened also leaves the string empty, so one test covers both cases.
    if (page.empty()) {
        std::fprintf(stderr, "bench_html: %s: empty or unreadable\n", path);
        return 1;
    }
    std::vector<char> work(page.size() + 1);
    std::vector<double> convert, copy;
    std::size_t result = 0;
    // The conversion overwrites its input, so each round needs the fresh copy; otherwise the
    // second would time text already converted.
    for (int i = 0; i < reps; ++i) {
        // The yardstick copies the page into the work buffer; the conversion
        // then runs on that copy, so its time excludes the copy.
        copy.push_back(Seconds([&] { std::memcpy(work.data(), page.data(), page.size()); }));
        convert.push_back(Seconds([&] { result = HtmlToTextInPlace(work.data(), page.size()); }));
    }
    const double mb = page.size() / 1e6;
    const double tConvert = Median(convert), tCopy = Median(copy);
    // Both speeds count input bytes. For 100 MB, 0.05 s to convert and 0.01 s to copy print 2000
    // and 10000 MB/s, ratio 0.200: the conversion runs at a fifth of memcpy's speed.
    std::printf("in memory:  HtmlToTextInPlace %8.0f MB/s   memcpy %8.0f MB/s   ratio %.3f   (%.1f MB -> %.1f MB, median of %d)\n",
                mb / tConvert, mb / tCopy, tCopy / tConvert, mb, result / 1e6, reps);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "generate") == 0) {
        // Fractions work: 0.5 asks for 500,000 bytes.
        const double mb = argc >= 4 ? std::atof(argv[3]) : 100.0;
        const std::string page = Generate(static_cast<std::size_t>(mb * 1e6));
        std::ofstream(argv[2], std::ios::binary).write(page.data(), static_cast<std::streamsize>(page.size()));
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "convert") == 0)
        return Convert(argv[2], argc >= 4 ? std::atoi(argv[3]) : 5);
    std::fprintf(stderr, "usage: bench_html generate FILE [MB] | convert FILE [REPS]\n");
    return 2;
}

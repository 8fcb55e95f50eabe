// File search benchmark helper: writes a corpus of text files in several
// directories and a directory list naming them, seeded for repeatability.
// Usage: bench_filesearch DIR MEGABYTES FILES DIRECTORIES
// The four terms the benchmark searches for are planted in mixed case in
// about 30 %, 20 %, 10 % and 5 % of the files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kWords[] = {
    "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on", "not",
    "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they", "you",
    "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when", "will",
    "would", "who", "so", "no", "editor", "file", "text", "window", "search", "directory", "character",
    "line", "document", "program", "value", "system", "result", "number", "between", "through", "because",
    "configuration", "implementation", "Datei", "Fenster", "Ergebnis", "Zeichen", "Tabelle", "Wert", "und"};

struct Planted {
    const char* spellings[3];
    unsigned percent;
};
const Planted kTerms[] = {
    {{"marmalade", "Marmalade", "MARMALADE"}, 30},
    {{"sextant", "Sextant", "SEXTANT"}, 20},
    {{"halibut", "Halibut", "HALIBUT"}, 10},
    {{"juniper", "Juniper", "JUNIPER"}, 5},
};

// About size bytes of lines of words, with the chosen terms somewhere inside.
std::string FileText(std::mt19937& random, std::size_t size, const std::vector<const char*>& terms)
{
    std::string text;
    text.reserve(size + 128);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < terms.size(); ++i)
        at.push_back(random() % (size + 1));
    std::size_t column = 0;
    while (text.size() < size) {
        const char* word = kWords[random() % std::size(kWords)];
        for (std::size_t i = 0; i < terms.size(); ++i)
            if (at[i] <= text.size()) {
                word = terms[i];
                at[i] = static_cast<std::size_t>(-1);
                break;
            }
        text += word;
        column += std::strlen(word) + 1;
        if (column > 70 + random() % 20) {
            text += random() % 8 ? "\n" : "\r\n";
            column = 0;
        } else {
            text += ' ';
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_filesearch DIR MEGABYTES FILES DIRECTORIES\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::size_t total = std::strtoull(argv[2], nullptr, 10) << 20;
    const unsigned files = static_cast<unsigned>(std::atoi(argv[3]));
    const unsigned dirs = static_cast<unsigned>(std::atoi(argv[4]));
    if (files == 0 || dirs == 0)
        return 2;
    std::mt19937 random(20240607);
    std::ofstream list(root / "dirs.lst", std::ios::binary);
    for (unsigned d = 0; d < dirs; ++d) {
        const std::filesystem::path dir = root / ("d" + std::to_string(d));
        std::filesystem::create_directories(dir);
        list << dir.string() << "\n";
    }
    // Sizes from an eighth of the mean to eight times it, averaging about the mean.
    const std::size_t mean = total / files;
    for (unsigned f = 0; f < files; ++f) {
        const std::size_t size = random() % 16 == 0 ? mean * 4 + random() % (mean * 4 + 1)
                                                     : mean / 8 + random() % (mean * 21 / 20 + 1);
        std::vector<const char*> terms;
        for (const Planted& t : kTerms)
            if (random() % 100 < t.percent)
                terms.push_back(t.spellings[random() % 3]);
        const std::filesystem::path path =
            root / ("d" + std::to_string(f % dirs)) / ("file" + std::to_string(f) + ".txt");
        std::ofstream(path, std::ios::binary) << FileText(random, size, terms);
    }
    return 0;
}

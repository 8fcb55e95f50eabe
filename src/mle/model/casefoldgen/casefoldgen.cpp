// Writes the case folding tables of mle/model/casefold.h as C++ source, from
// Qt's simple case folding (QChar::toCaseFolded), so that the editor's model
// folds every letter without linking Qt.
// Usage: casefoldgen OUTPUT.cpp
#include <QChar>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace {

// Walks the code points below kLimit in blocks of 128, keeping for each the distance to its folded
// form. Equal blocks are stored once and found through blockOf, while every code point that
// changes also leaves a pair for the search in CaseClass. All checks of the data come before the
// output is opened, so a failed one leaves an existing file as it was.
constexpr char32_t kLimit = 0x20000; // as foldtable::kLimit
constexpr int kBlockBits = 7;
constexpr int kBlock = 1 << kBlockBits;
// Must equal kMaxCaseClass in casefold.h: CaseClass stops at that many members, so a larger value
// here would let it drop some silently.
constexpr std::size_t kMaxCaseClass = 8;

using Block = std::array<std::int32_t, kBlock>;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: casefoldgen OUTPUT.cpp\n");
        return 2;
    }
    // FoldCase returns anything from kLimit on unchanged, so a folding up there would be lost.
    for (char32_t c = kLimit; c <= 0x10FFFF; ++c)
        if (QChar::toCaseFolded(c) != c) {
            std::fprintf(stderr, "casefoldgen: U+%04X folds, beyond the table's limit\n", static_cast<unsigned>(c));
            return 1;
        }

    std::vector<Block> blocks;
    std::map<Block, int> known;
    std::vector<int> blockOf;
    std::vector<std::pair<char32_t, char32_t>> pairs;
    std::map<char32_t, std::size_t> classSize;
    for (char32_t start = 0; start < kLimit; start += kBlock) {
        Block deltas{};
        for (int i = 0; i < kBlock; ++i) {
            const char32_t c = start + static_cast<char32_t>(i);
            const char32_t folded = QChar::toCaseFolded(c);
            // Distances rather than targets make blocks repeat: U+0041 to U+0061 gives 32, and
            // every block without foldings is all zeros.
            deltas[i] = static_cast<std::int32_t>(folded) - static_cast<std::int32_t>(c);
            if (folded != c) {
                pairs.emplace_back(folded, c);
                // FoldCase looks up only once, so a folded form must fold to itself.
                if (QChar::toCaseFolded(folded) != folded) {
                    std::fprintf(stderr, "casefoldgen: U+%04X folds twice\n", static_cast<unsigned>(c));
                    return 1;
                }
                // The added one is the folded form itself, which has no pair: seven pairs make a
                // class of eight and pass, an eighth stops the run.
                if (++classSize[folded] + 1 > kMaxCaseClass) {
                    std::fprintf(stderr, "casefoldgen: too many code points fold to U+%04X\n",
                                 static_cast<unsigned>(folded));
                    return 1;
                }
            }
        }
        // For a block seen before, emplace changes nothing and gives back the earlier entry with
        // its index.
        const auto [it, added] = known.emplace(deltas, static_cast<int>(blocks.size()));
        if (added)
            blocks.push_back(deltas);
        blockOf.push_back(it->second);
    }
    // blockOf holds std::uint8_t, so the highest index is 255.
    if (blocks.size() > 256) {
        std::fprintf(stderr, "casefoldgen: %zu blocks do not fit a byte\n", blocks.size());
        return 1;
    }
    // Gathered by code point, but CaseClass searches by the folded one, which comes first in each
    // pair.
    std::sort(pairs.begin(), pairs.end());

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Written by casefoldgen from QChar::toCaseFolded; not to be edited.\n"
                      "#include \"mle/model/casefold.h\"\n\n#include <cstddef>\n\nnamespace mle::foldtable {\n\n");
    std::fprintf(out, "const std::uint8_t blockOf[kLimit >> kBlockBits] = {");
    for (std::size_t i = 0; i < blockOf.size(); ++i)
        std::fprintf(out, "%s%d,", i % 32 ? "" : "\n", blockOf[i]);
    std::fprintf(out, "\n};\n\nconst std::int32_t delta[][1 << kBlockBits] = {\n");
    for (const Block& b : blocks) {
        std::fprintf(out, "{");
        for (int i = 0; i < kBlock; ++i)
            std::fprintf(out, "%s%d,", i % 16 ? "" : "\n", b[i]);
        std::fprintf(out, "\n},\n");
    }
    // A const array at namespace scope is local to its source file unless declared extern first,
    // and casefold.h does not declare these two.
    std::fprintf(out, "};\n\nextern const char32_t pairs[][2];\nextern const std::size_t pairCount;\n\n"
                      "const char32_t pairs[][2] = {");
    for (std::size_t i = 0; i < pairs.size(); ++i)
        std::fprintf(out, "%s{0x%X,0x%X},", i % 8 ? "" : "\n", static_cast<unsigned>(pairs[i].first),
                     static_cast<unsigned>(pairs[i].second));
    std::fprintf(out, "\n};\nconst std::size_t pairCount = %zu;\n\n} // namespace mle::foldtable\n", pairs.size());
    return std::fclose(out) == 0 ? 0 : 1;
}

// The document Replace All is measured on, shared by the benchmarks that
// time it: words in lines, about one match of "foo" (in any case) per 100
// bytes, the same bytes in every run.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace qvbench {

inline std::string GenerateReplaceDocument(std::size_t bytes, std::size_t* matches)
{
    static const char* const kWords[] = {"Foo", "foo", "FOO", "alpha", "beta", "gamma", "delta", "fob",
                                         "editor", "text", "fo", "oof", "window", "line", "of", "the", "and",
                                         "search", "replace", "a", "document", "with", "bytes", "file"};
    std::mt19937 random(7);
    std::string doc;
    doc.reserve(bytes + 128);
    *matches = 0;
    while (doc.size() < bytes) {
        for (int w = 0; w < 12; ++w) {
            // One word in 20 is a match.
            std::size_t k = random() % 60;
            k = k < 3 ? k : 3 + k % (std::size(kWords) - 3);
            doc += kWords[k];
            doc += ' ';
            *matches += k < 3;
        }
        doc += "\n";
    }
    return doc;
}

} // namespace qvbench

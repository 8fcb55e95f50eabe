// A seeded random run of edits on the text model against a plain
// std::string: inserts (a few bytes, and now and then tens of KiB), deletes,
// Replace All, Undo and Redo, and now and then a paste of up to 1 MiB of
// which all but two bytes are deleted at once (undo keeps the deletion as
// the store's pieces; the blocks it leaves mostly dead are compacted once
// the history lets go), checked after every operation around where it
// happened and in full every thousand. Too long for the test suite; run by
// bench/model/run.
// Usage: model_random_run [OPERATIONS] [SEED]   (default 1000000 20261217)
#include "mle/model/piecetree.h"
#include "mle/model/textdoc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using mle::EditKind;
using mle::SearchCase;
using mle::TextDoc;

// What one step did to the plain string: at pos, `removed` gave way to `added`.
struct Step {
    std::size_t pos;
    std::string removed;
    std::string added;
};

std::string RandomBytes(std::mt19937& rng, std::size_t n)
{
    static const char special[] = {'\0', '\r', '\n', 'a', 'A', 'Z', ' ', '\x80', '\xff'};
    std::string s;
    while (s.size() < n) {
        const unsigned r = rng() % 16;
        if (r == 0)
            s += "\r\n";
        else if (r < 9)
            s += special[rng() % sizeof special];
        else
            s += static_cast<char>(rng() % 256);
    }
    s.resize(n);
    return s;
}

// Replace All as the model defines it, on the plain string; counts the matches.
std::string ReplacedAll(const std::string& text, const std::string& find, const std::string& repl, bool fold,
                        IPT& count)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    std::string out;
    out.reserve(text.size());
    count = 0;
    for (std::size_t i = 0; i < text.size();) {
        bool match = text.size() - i >= find.size();
        for (std::size_t j = 0; match && j < find.size(); ++j)
            match = fold ? lower(text[i + j]) == lower(find[j]) : text[i + j] == find[j];
        if (match) {
            out += repl;
            i += find.size();
            ++count;
        } else {
            out += text[i++];
        }
    }
    return out;
}

int Fail(long op, const char* what, const std::string& detail = {})
{
    std::printf("operation %ld: %s %s\n", op, what, detail.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const long operations = argc > 1 ? std::atol(argv[1]) : 1000000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 20261217u;
    std::mt19937 rng(seed);
    TextDoc doc;
    std::string text;
    std::vector<Step> undo;
    std::vector<Step> redo;
    long counts[6] = {};
    const auto t0 = std::chrono::steady_clock::now();
    for (long op = 0; op < operations; ++op) {
        if (op % 50000 == 0) {
            // The history stays well inside its budget, so none of it is trimmed.
            doc.History().Clear();
            undo.clear();
            redo.clear();
        }
        unsigned r = rng() % 100;
        if (r < 30 && text.size() > (128u << 10))
            r += 30; // a delete instead: the text stays around 100 KiB
        std::size_t at = 0;
        if (r < 30) {
            at = rng() % (text.size() + 1);
            const std::string bytes = RandomBytes(rng, rng() % 500 == 0 ? 1 + rng() % 40000 : 1 + rng() % 40);
            if (doc.Insert(static_cast<IPT>(at), bytes.data(), static_cast<IPT>(bytes.size())) !=
                static_cast<IPT>(bytes.size()))
                return Fail(op, "insert refused");
            text.insert(at, bytes);
            undo.push_back({at, "", bytes});
            redo.clear();
            ++counts[0];
        } else if (r < 60) {
            if (text.empty())
                continue;
            at = rng() % text.size();
            const std::size_t n =
                std::min<std::size_t>(rng() % 500 == 0 ? 1 + rng() % 30000 : 1 + rng() % 60, text.size() - at);
            doc.Delete(static_cast<IPT>(at), static_cast<IPT>(n));
            undo.push_back({at, text.substr(at, n), ""});
            text.erase(at, n);
            redo.clear();
            ++counts[1];
        } else if (r == 60 && rng() % 8 == 0) {
            at = rng() % (text.size() + 1);
            const std::string bytes = RandomBytes(rng, (64u << 10) + rng() % (960u << 10));
            if (doc.Insert(static_cast<IPT>(at), bytes.data(), static_cast<IPT>(bytes.size())) !=
                static_cast<IPT>(bytes.size()))
                return Fail(op, "insert refused");
            text.insert(at, bytes);
            undo.push_back({at, "", bytes});
            doc.Delete(static_cast<IPT>(at + 1), static_cast<IPT>(bytes.size() - 2));
            undo.push_back({at + 1, bytes.substr(1, bytes.size() - 2), ""});
            text.erase(at + 1, bytes.size() - 2);
            redo.clear();
            ++counts[5];
        } else if (r < 62) {
            static const char* const kFinds[] = {"a", "\r\n", "aZ", "\n"};
            static const char* const kRepls[] = {"", "\nZZ", "b", "\r\n"};
            const std::string find = kFinds[rng() % 4];
            const std::string repl = kRepls[rng() % 4];
            const bool fold = rng() % 2 != 0;
            IPT expected = 0;
            const std::string after = ReplacedAll(text, find, repl, fold, expected);
            const IPT count =
                doc.ReplaceAll(0, doc.Length(), find, repl, fold ? SearchCase::Fold : SearchCase::Exact).count;
            if (count != expected)
                return Fail(op, "replace-all counts differ", std::to_string(count) + " vs " + std::to_string(expected));
            if (count > 0) {
                undo.push_back({0, text, after});
                redo.clear();
                text = after;
            }
            ++counts[2];
        } else if (r < 84) {
            const bool undone = doc.Undo().has_value();
            if (undone != !undo.empty())
                return Fail(op, "undo disagrees on whether there is a step");
            if (undone) {
                const Step s = undo.back();
                undo.pop_back();
                text.replace(s.pos, s.added.size(), s.removed);
                redo.push_back(s);
                at = s.pos;
            }
            ++counts[3];
        } else {
            const bool redone = doc.Redo().has_value();
            if (redone != !redo.empty())
                return Fail(op, "redo disagrees on whether there is a step");
            if (redone) {
                const Step s = redo.back();
                redo.pop_back();
                text.replace(s.pos, s.removed.size(), s.added);
                undo.push_back(s);
                at = s.pos;
            }
            ++counts[4];
        }
        if (doc.Length() != static_cast<IPT>(text.size()))
            return Fail(op, "lengths differ", std::to_string(doc.Length()) + " vs " + std::to_string(text.size()));
        // Around the edit, and one byte anywhere.
        const std::size_t from = at >= 16 ? at - 16 : 0;
        const std::size_t n = std::min<std::size_t>(48, text.size() - std::min(from, text.size()));
        if (from < text.size() && doc.Text(static_cast<IPT>(from), static_cast<IPT>(n)) != text.substr(from, n))
            return Fail(op, "bytes differ near", std::to_string(at));
        if (!text.empty()) {
            const std::size_t any = rng() % text.size();
            if (doc.ByteAt(static_cast<IPT>(any)) != text[any])
                return Fail(op, "byte differs at", std::to_string(any));
        }
        if (op % 1000 == 999) {
            if (doc.Text() != text)
                return Fail(op, "texts differ");
            const std::string problem = doc.Check();
            if (!problem.empty())
                return Fail(op, "check:", problem);
        }
    }
    if (doc.Text() != text || !doc.Check().empty())
        return Fail(operations, "texts differ at the end");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%ld random operations on the piece tree (seed %u: %ld inserts, %ld deletes, %ld Replace All, %ld undo, "
                "%ld redo, %ld large pastes deleted but for two bytes): the text agrees with std::string byte for "
                "byte after every one (%.1f s, final length %zu)\n",
                operations, seed, counts[0], counts[1], counts[2], counts[3],
                counts[4], counts[5], seconds, text.size());
    const auto& tree = static_cast<const mle::PieceTree&>(doc.Store());
    std::printf("  blocks compacted %zu times; they hold %zu bytes for %zu live (text and undo's slices)\n",
                tree.Compactions(), tree.UsedBytes(), tree.LiveBytes());
    return 0;
}

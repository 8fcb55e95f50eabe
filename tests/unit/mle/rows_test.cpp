// Wrapped rows of long lines, found from row starts noted on earlier walks,
// against a plain model that wraps every line from its start: the rows a
// cursor steps through, the row of every position, and both again after
// edits before, inside and after the part walked before.
#include "mle/editor/editor.h"
#include "mle/editor/rows.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvtest::PrintTo;

// Columns: CJK ideographs two, every other character one.
class TwoForCjk : public mle::WideWidths {
public:
    double Width(char32_t c) const override { return c >= 0x4E00 && c <= 0x9FFF ? 2 : 1; }
};

struct ModelRow {
    IPT start;
    IPT end;
    bool operator==(const ModelRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ModelRow& r)
{
    return os << "[" << r.start << ", " << r.end << ")";
}

// Every row of a valid UTF-8 text without tabs: each line is cut every
// `segment` bytes (moved on past continuation bytes), and each piece wraps
// on its own: a row takes characters while they fit in `wrap` columns and
// breaks after its last blank, or before the character that did not fit.
std::vector<ModelRow> ModelRows(const std::string& text, IPT segment, double wrap)
{
    auto width = [&](IPT p, IPT& next) {
        const auto b = static_cast<unsigned char>(text[p]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        next = p + n;
        return n == 3 && b == 0xE4 ? 2.0 : 1.0; // the tests' CJK are U+4Exx
    };
    std::vector<ModelRow> rows;
    const auto length = static_cast<IPT>(text.size());
    for (IPT line = 0; line <= length;) {
        IPT lineEnd = static_cast<IPT>(text.find('\n', line));
        if (lineEnd < 0)
            lineEnd = length;
        std::vector<IPT> cuts;
        for (IPT k = line + segment; k < lineEnd; k += segment) {
            IPT c = k;
            while (c < lineEnd && (static_cast<unsigned char>(text[c]) & 0xC0) == 0x80)
                ++c;
            if (c < lineEnd)
                cuts.push_back(c);
        }
        cuts.push_back(lineEnd);
        IPT piece = line;
        for (const IPT pieceEnd : cuts) {
            IPT start = piece;
            do {
                double x = 0;
                IPT breakAt = -1;
                IPT end = pieceEnd;
                for (IPT p = start, next; p < pieceEnd; p = next) {
                    const double w = width(p, next);
                    if (x + w > wrap && p > start) {
                        end = breakAt > start ? breakAt : p;
                        break;
                    }
                    x += w;
                    if (text[p] == ' ')
                        breakAt = next;
                }
                rows.push_back({start, end});
                start = end;
            } while (start < pieceEnd);
            piece = pieceEnd;
        }
        line = lineEnd + 1;
    }
    return rows;
}

// The model's row that shows pos: at a boundary, the later one.
ModelRow ModelRowAt(const std::vector<ModelRow>& rows, IPT pos)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool lastOfLine = i + 1 == rows.size() || rows[i + 1].start != rows[i].end;
        if (rows[i].start <= pos && (pos < rows[i].end || (pos == rows[i].end && lastOfLine)))
            return rows[i];
    }
    return {-1, -1};
}

struct LongLine {
    const char* name;
    std::string text;
    double wrap;
};

// Text of words, or of one long word, in lines of these many bytes.
std::string Repeat(const std::string& unit, std::size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += unit;
    return s;
}

class WrappedLongLines : public testing::TestWithParam<LongLine> {
protected:
    static constexpr IPT kSegment = 64;

    void SetUp() override
    {
        widths_.wide = &wide_;
        Load(GetParam().text);
    }
    void Load(const std::string& text)
    {
        text_ = text;
        doc_.Delete(0, doc_.Length());
        doc_.Insert(0, text.data(), static_cast<IPT>(text.size()));
        marks_.Forget({0, 0, 0});
    }
    void Edit(IPT pos, IPT removed, const std::string& added)
    {
        doc_.Delete(pos, removed);
        doc_.Insert(pos, added.data(), static_cast<IPT>(added.size()));
        marks_.Forget({pos, removed, static_cast<IPT>(added.size())});
        text_.replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(removed), added);
    }
    mle::Layout Layout() { return mle::Layout(doc_, widths_, GetParam().wrap, coding_, nullptr, &marks_); }
    std::vector<ModelRow> Model() const { return ModelRows(text_, kSegment, GetParam().wrap); }

    // Every position's row against the model, in the order of `positions`.
    void ExpectEveryRowAt(const std::vector<IPT>& positions, const char* when)
    {
        const mle::Layout layout = Layout();
        const std::vector<ModelRow> model = Model();
        for (const IPT pos : positions) {
            const mle::Row row = mle::RowCursor::At(layout, pos).Current();
            ASSERT_EQ((ModelRow{row.start, row.end}), ModelRowAt(model, pos)) << "pos " << pos << " " << when;
        }
    }
    std::vector<IPT> Positions(bool backwards) const
    {
        std::vector<IPT> all;
        for (IPT p = 0; p <= static_cast<IPT>(text_.size()); ++p)
            if (p == static_cast<IPT>(text_.size()) || (static_cast<unsigned char>(text_[p]) & 0xC0) != 0x80)
                all.push_back(p);
        if (backwards)
            std::reverse(all.begin(), all.end());
        return all;
    }

    TwoForCjk wide_;
    mle::Widths widths_ = mle::Widths::Columns();
    mle::Coding coding_{mle::Encoding::Utf8, nullptr};
    mle::TextDoc doc_;
    mle::WrapMarks marks_{kSegment};
    std::string text_;
};

TEST_P(WrappedLongLines, StepsDownAndUpThroughTheModelsRows)
{
    const mle::Layout layout = Layout();
    const std::vector<ModelRow> model = Model();
    std::vector<ModelRow> down;
    mle::RowCursor row(layout, 0);
    do
        down.push_back({row.Current().start, row.Current().end});
    while (row.Next());
    EXPECT_EQ(down, model);
    // Up from the end with nothing noted yet, as Ctrl+End then Up does.
    marks_.Forget({0, 0, 0});
    mle::RowCursor last = mle::RowCursor::At(layout, doc_.Length());
    std::vector<ModelRow> up;
    do
        up.insert(up.begin(), {last.Current().start, last.Current().end});
    while (last.Previous());
    EXPECT_EQ(up, model);
}

TEST_P(WrappedLongLines, EveryPositionIsOnTheModelsRowWhateverWasWalkedBefore)
{
    ExpectEveryRowAt(Positions(true), "walking back from the end");
    ExpectEveryRowAt(Positions(false), "walking on from the start");
    marks_.Forget({0, 0, 0});
    ExpectEveryRowAt(Positions(false), "from nothing noted");
}

// Edits after, inside and before what was walked: what is still noted must
// still be true, and what is not must be found again.
TEST_P(WrappedLongLines, AfterEditsEveryPositionIsStillOnTheModelsRow)
{
    const IPT length = doc_.Length();
    struct Change {
        IPT pos;
        IPT removed;
        std::string added;
    };
    // The first word of a row in the middle made shorter: it may move up.
    const std::vector<ModelRow> model = Model();
    const std::size_t middle = model.size() / 2;
    const std::vector<Change> changes = {
        {model[middle].start + 1, 2, ""},
        {model[middle + 1].start + 10, 10, ""},
        {model[middle + 4].start + 10, 10, ""},
        {length - 1, 0, "xyz "},          // after everything walked
        {length / 2, 0, "a "},            // inside
        {length / 2 + 3, 5, ""},          // a deletion inside
        {3, 0, "longerword \xE4\xB8\xAD"}, // near the start
        {0, 0, "\n"},                     // a new line before it all
        {1, 2, "wide\xE4\xB8\xAD\xE4\xB8\xAD"},
    };
    for (const Change& c : changes) {
        ExpectEveryRowAt(Positions(true), "before the edit");
        IPT pos = std::min(c.pos, doc_.Length());
        while (pos > 0 && (static_cast<unsigned char>(text_[pos]) & 0xC0) == 0x80)
            --pos; // at a character start
        IPT removed = c.removed;
        while (pos + removed < doc_.Length() && (static_cast<unsigned char>(text_[pos + removed]) & 0xC0) == 0x80)
            ++removed;
        Edit(pos, std::min(removed, doc_.Length() - pos), c.added);
        ExpectEveryRowAt(Positions(true), ("after an edit at " + std::to_string(pos)).c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WrappedLongLines,
    testing::Values(
        LongLine{"WordsInOneLine", Repeat("alpha be gamma delta ", 1000), 12},
        LongLine{"LongWordsAfterShortOnes", Repeat("a abcdefghijklmnopqrstuvwx ", 800), 20},
        LongLine{"OneWordLongerThanEverySegment", Repeat("abcdefghijklmnopqrstuvwxyz", 700), 10},
        LongLine{"CyrillicAndCjkWords",
                 Repeat("\xD0\xBF\xD1\x80\xD0\xB8 \xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD caf\xC3\xA9 ", 1500), 9},
        LongLine{"ALongLineAmongShortOnes", "short\n\nab cd\n" + Repeat("word ", 900) + "\nend\n", 11},
        LongLine{"RowsWiderThanASegment", Repeat("ab ", 1000), 500}),
    qvtest::RowName{});

// Up and Down far into a long line keep to the cursor's column, row by row,
// across segment ends, as they do in a short line.
TEST(WrappedLongLine, UpAndDownMoveRowByRowAcrossSegmentEnds)
{
    class Client : public mle::EditorClient {
    public:
        double WrapWidth() const override { return 20; }
    } client;
    class NoClipboard : public mle::Clipboard {
    public:
        std::u16string Text() const override { return {}; }
        void SetText(const std::u16string&) override {}
    } clipboard;
    mle::Editor editor(clipboard);
    editor.SetClient(&client);
    const std::string text = Repeat("one two three four five six seven ", 3 * mle::WrapMarks::kSegment);
    editor.SetText(text);
    // The expected cursor after a move to model row r at column `column`:
    // the end of a row not its line's last stands for the start of the next.
    const IPT column = 5;
    auto expected = [&](const std::vector<ModelRow>& rows, std::size_t r) {
        const ModelRow& row = rows[r];
        const bool last = r + 1 == rows.size() || rows[r + 1].start != row.end;
        return row.start + std::min(column, row.end - row.start - (last ? 0 : 1));
    };
    // Around the end of the first segment: from a row below it, up past it
    // and down again; then the same after typing there.
    std::vector<ModelRow> model = ModelRows(text, mle::WrapMarks::kSegment, 20);
    std::size_t r = 0;
    while (model[r].start < mle::WrapMarks::kSegment)
        ++r;
    EXPECT_NE(model[r].start, model[r - 1].start + 20) << "the row before the segment's end ends short";
    r += 40;
    editor.SetSelection(model[r].start + column, model[r].start + column);
    for (int i = 0; i < 80; ++i) {
        editor.Execute(mle::Command::LineUp);
        ASSERT_EQ(editor.Cursor(), expected(model, --r)) << "up " << i;
    }
    for (int i = 0; i < 120; ++i) {
        editor.Execute(mle::Command::LineDown);
        ASSERT_EQ(editor.Cursor(), expected(model, ++r)) << "down " << i;
    }
    editor.Type(U"more words ");
    const std::string typed = editor.Doc().Text();
    model = ModelRows(typed, mle::WrapMarks::kSegment, 20);
    r = 0;
    while (model[r].end <= editor.Cursor())
        ++r;
    const IPT typedColumn = editor.Cursor() - model[r].start;
    for (int i = 0; i < 120; ++i) {
        editor.Execute(mle::Command::LineUp);
        const ModelRow& row = model[--r];
        ASSERT_EQ(editor.Cursor(), row.start + std::min(typedColumn, row.end - row.start - 1)) << "up after typing " << i;
    }
    // Ctrl+End, then up: the last rows of the line, found from its last segment.
    editor.Execute(mle::Command::DocEnd);
    r = model.size() - 1;
    const IPT endColumn = editor.Cursor() - model[r].start;
    for (int i = 0; i < 60; ++i) {
        editor.Execute(mle::Command::LineUp);
        const ModelRow& row = model[--r];
        ASSERT_EQ(editor.Cursor(), row.start + std::min(endColumn, row.end - row.start - 1)) << "up from the end " << i;
    }
    editor.SetClient(nullptr);
}

} // namespace

// libFuzzer target for the edit control's editor and text model: random
// moves, typing (inserting and overwriting), edits, word deletes, the
// clipboard, undo groups, undo, redo, resets of the history, read-only,
// small text limits, Replace All, wrapped rows and both encodings.
// After every step the text and its line index must agree and the
// selection must lie in the text; at the end, undoing every step must give
// back the text as it was at the last reset, and redoing them the text as
// it was at the end. Built only with -DQUORVANE_FUZZ=ON (clang); see
// fuzz/CMakeLists.txt.
#include "mle/editor/editor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class FuzzClipboard : public mle::Clipboard {
public:
    std::u16string Text() const override { return text_; }
    void SetText(const std::u16string& text) override { text_ = text; }

private:
    std::u16string text_;
};

// Rows wrapped at a width the input chooses, pages of a few rows.
class FuzzClient : public mle::EditorClient {
public:
    double wrapWidth = 0;
    int pageRows = 3;
    double WrapWidth() const override { return wrapWidth; }
    int PageRows() const override { return pageRows; }
};

[[noreturn]] void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "editor fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

// Text the input chooses, heavy on the bytes that matter: CR, LF, NUL,
// blanks, letters of both cases, the high half, and whole UTF-8 sequences
// (two, three and four bytes, a combining accent) that the cursor must
// step over as one.
std::string Bytes(FuzzedDataProvider& in, std::size_t most)
{
    using namespace std::string_view_literals;
    static const std::string_view kAlphabet[] = {"a", "B", "b", " ", "\n", "\r", "\0"sv, "\t",
                                            ".", "\x80", "\xe9", "\xff", "\xc3\xa9", "\xe2\x82\xac",
                                            "\xf0\x9f\x98\x80", "\xcc\x81", "\xe6\x97\xa5"};
    const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, most);
    std::string s;
    for (std::size_t i = 0; i < n && in.remaining_bytes() > 0; ++i) {
        const auto b = in.ConsumeIntegral<std::uint8_t>();
        if (b >= 200)
            s += static_cast<char>(b);
        else
            s += kAlphabet[b % std::size(kAlphabet)];
    }
    return s;
}

std::u32string Typed(FuzzedDataProvider& in)
{
    static const char32_t kChars[] = {U'a', U'Z', U' ', U'\n', U'\t', U'é', U'€', U'☺', 0x1F, 0x7F, U'.', 0x0301, 0x1F600, U'日'};
    std::u32string s;
    const int n = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < n; ++i)
        s += kChars[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kChars) - 1)];
    return s;
}

void CheckState(const mle::Editor& editor)
{
    const mle::TextDoc& doc = editor.Doc();
    if (std::string problem = doc.Check(); !problem.empty())
        Fail("line index:", problem);
    if (editor.Anchor() < 0 || editor.Cursor() < 0 || editor.Anchor() > doc.Length() ||
        editor.Cursor() > doc.Length())
        Fail("selection outside the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    FuzzClipboard clipboard;
    FuzzClient client;
    mle::Editor editor(clipboard);
    editor.SetClient(&client);
    editor.SetText(Bytes(in, 64));
    editor.ResetUndo();
    std::string atReset = editor.Doc().Text();
    // Growth is bounded so that each input stays quick.
    constexpr IPT kMostText = 1 << 16;

    while (in.remaining_bytes() > 0) {
        const mle::TextDoc& doc = editor.Doc();
        const auto pos = [&] { return in.ConsumeIntegralInRange<IPT>(-2, doc.Length() + 2); };
        const bool small = doc.Length() < kMostText;
        switch (in.ConsumeIntegralInRange(0, 18)) {
        case 0: {
            const auto command = static_cast<mle::Command>(in.ConsumeIntegralInRange<int>(
                static_cast<int>(mle::Command::CharLeft), static_cast<int>(mle::Command::ToggleOverwrite)));
            if (command == mle::Command::Paste && !small)
                break;
            editor.Execute(command, in.ConsumeBool(), Typed(in));
            break;
        }
        case 1:
            editor.Type(Typed(in));
            break;
        case 2:
            editor.Execute(mle::Command::Undo);
            break;
        case 3:
            editor.Execute(mle::Command::Redo);
            break;
        case 4:
            editor.BeginUndoGroup();
            break;
        case 5:
            editor.EndUndoGroup();
            break;
        case 6:
            editor.ResetUndo();
            atReset = doc.Text();
            break;
        case 7:
            editor.SetReadOnly(in.ConsumeBool());
            break;
        case 8:
            // Small limits, below the text's length too.
            editor.SetLimit(in.ConsumeBool() ? in.ConsumeIntegralInRange<IPT>(0, 40)
                                             : doc.Length() + in.ConsumeIntegralInRange<IPT>(0, 8));
            break;
        case 9: {
            const IPT anchor = pos();
            editor.SetSelection(anchor, pos());
            break;
        }
        case 10:
            if (small)
                editor.ReplaceSelection(Bytes(in, 12));
            break;
        case 11:
            if (small) {
                const IPT at = pos();
                editor.Import(at, Bytes(in, 12));
            }
            break;
        case 12: {
            const IPT at = pos();
            editor.DeleteRange(at, in.ConsumeIntegralInRange<IPT>(-1, 12));
            break;
        }
        case 13:
            editor.SetText(Bytes(in, 40));
            break;
        case 14:
            if (small) {
                const IPT start = pos();
                const IPT stop = pos();
                const std::string find = Bytes(in, 3);
                const std::string replacement = Bytes(in, 4);
                editor.ReplaceAll(start, stop, find, replacement,
                                  in.ConsumeBool() ? mle::SearchCase::Fold : mle::SearchCase::Exact);
            }
            break;
        case 15: {
            const IPT at = pos();
            if (in.ConsumeBool())
                editor.Click(at, in.ConsumeBool());
            else
                editor.DragTo(at);
            break;
        }
        case 16:
            editor.SelectWordAt(pos());
            break;
        case 17:
            client.wrapWidth = in.ConsumeIntegralInRange(0, 12);
            client.pageRows = in.ConsumeIntegralInRange(0, 5);
            break;
        case 18:
            if (in.ConsumeBool())
                editor.DecideEncoding();
            else
                editor.SetEncoding(in.ConsumeBool() ? mle::Encoding::Utf8 : mle::Encoding::Cp850);
            break;
        }
        CheckState(editor);
    }

    // Every step undone gives the text of the last reset; every step redone
    // the text of the end.
    while (editor.EndUndoGroup()) {
    }
    editor.SetReadOnly(false);
    const std::string atEnd = editor.Doc().Text();
    int steps = 0;
    while (editor.Execute(mle::Command::Undo))
        ++steps;
    CheckState(editor);
    if (editor.Doc().Text() != atReset)
        Fail("undoing every step did not give back the text of the last reset");
    for (int i = 0; i < steps; ++i)
        if (!editor.Execute(mle::Command::Redo))
            Fail("a step could not be redone");
    CheckState(editor);
    if (editor.Doc().Text() != atEnd)
        Fail("redoing every step did not give back the text of the end");
    editor.SetClient(nullptr);
    return 0;
}

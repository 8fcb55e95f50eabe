// The edit control's editor without any window or GUI library: commands on
// small texts, each row a picture of the text and the selection before and
// after ("a^bc|d": "bc" selected from the anchor ^ to the cursor |).
#include "mle/editor/editor.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using mle::Command;

namespace {

using qvtest::PrintTo;

// ---- Pictures, a clipboard and a client of our own ----------------------------------

struct Picture {
    // Offsets count bytes of the text without the marks: "a^bc|d" is the text "abcd" with the
    // anchor at 1 and the cursor at 3.
    std::string text;
    IPT anchor = 0;
    IPT cursor = 0;
};

// `|` marks the cursor and `^` the anchor where the two differ.
Picture Parse(std::string_view picture)
{
    // A mark's offset is the length of the text gathered so far. The marks themselves are never
    // added, so a mark does not shift the one after it. A text under test therefore cannot hold a
    // `|` or `^` of its own. Draw is the way back, and the tests compare its result with a
    // picture.
    Picture p;
    bool anchored = false;
    for (const char c : picture) {
        if (c == '|') {
            p.cursor = static_cast<IPT>(p.text.size());
        } else if (c == '^') {
            p.anchor = static_cast<IPT>(p.text.size());
            anchored = true;
        } else {
            p.text += c;
        }
    }
    // Without a `^` the selection is empty. Were the anchor left at 0, "a|b" would select the "a".
    if (!anchored)
        p.anchor = p.cursor;
    return p;
}

std::string Draw(const mle::Editor& editor)
{
    // The inverse of Parse. The text is taken as raw bytes, so an invalid or high byte appears in
    // the picture as itself. Where anchor and cursor are equal, neither condition below holds and
    // only `|` is drawn, which is why an expected picture of an empty selection must not hold a
    // `^`.
    std::string text = editor.Doc().Text();
    const auto anchor = static_cast<std::size_t>(editor.Anchor());
    const auto cursor = static_cast<std::size_t>(editor.Cursor());
    // The later mark goes in first, so that the earlier one's offset holds.
    if (anchor > cursor)
        text.insert(anchor, "^");
    text.insert(cursor, "|");
    if (anchor < cursor)
        text.insert(anchor, "^");
    return text;
}

class TestClipboard : public mle::Clipboard {
public:
    // The clipboard is one UTF-16 string in a public field: tests preset it before a Paste and
    // look at it after a Copy or Cut, without going through the editor.
    std::u16string Text() const override { return text; }
    void SetText(const std::u16string& t) override { text = t; }
    std::u16string text;
};

// Rows are measured in columns; wrapWidth > 0 wraps them at that many.
class TestClient : public mle::EditorClient {
public:
    // Read from the field at each call, so a test sets wrapWidth before it gives the editor a
    // text.
    double WrapWidth() const override { return wrapWidth; }
    // A page is two rows: PageDown from the first of four lines ends on the third.
    int PageRows() const override { return 2; }
    // Rows add up with their sign, so two pages down and one up leave 2 + 2 - 2 = 2.
    void ScrollRows(int rows) override { scrolled += rows; }
    // Notices are kept in the order they come, each with its number, so a test can count one kind,
    // look at the last one or compare the whole list.
    void Notify(mle::Notice notice, std::uint32_t data) override { notices.emplace_back(notice, data); }

    double wrapWidth = 0;
    int scrolled = 0;
    std::vector<std::pair<mle::Notice, std::uint32_t>> notices;
};

// googletest builds a new fixture for each test and each table row, so no text, undo step,
// clipboard or notice passes from one to the next.
class EditorTest : public testing::Test {
protected:
    // The client is set in the constructor's body, when the members exist, and taken away in the
    // destructor's body, before they are destroyed. The editor thus has no client left to call
    // while it goes away.
    EditorTest() { editor.SetClient(&client); }
    ~EditorTest() override { editor.SetClient(nullptr); }

    // The text and selection of a picture, with nothing to undo.
    void Start(std::string_view picture)
    {
        // The order matters. SetText is itself an undo step and puts the cursor at the start, so
        // the history is dropped after it and the selection set after it. The notices are cleared
        // last, so that whatever this setup reported is not counted by the test. The clipboard and
        // the client's scrolled rows stay as they are.
        const Picture p = Parse(picture);
        editor.SetText(p.text);
        editor.ResetUndo();
        editor.SetSelection(p.anchor, p.cursor);
        client.notices.clear();
    }

    // Runs a script of blank-separated words: a command's name, "Shift+"
    // before a move to extend the selection, or "Type:" and what is typed.
    // Returns the last command's result.
    bool Run(std::string_view script)
    {
        // An empty script returns false. Later words overwrite the result, so a refused command in
        // the middle of a script shows only in the text, not in what Run returns.
        bool done = false;
        while (!script.empty()) {
            // Without a further blank, find gives npos, and the minimum turns that into the end of
            // the script.
            const std::size_t end = std::min(script.find(' '), script.size());
            std::string_view word = script.substr(0, end);
            // The blank goes with the word, but after the last word there is none: end + 1 would
            // then pass the end, which remove_prefix does not allow. Two blanks in a row would
            // leave an empty word, which CommandNamed reports as a failure.
            script.remove_prefix(std::min(end + 1, script.size()));
            if (word.starts_with("Type:")) {
                std::u32string typed;
                // Each byte becomes one code point; UTF-8 is not decoded here. The step through
                // unsigned char keeps a byte above 0x7F from being extended with its sign where
                // char is signed: 0xE9 would become 0xFFFFFFE9. Since blanks part the words, a
                // script cannot type a blank; tests that need other characters call Type
                // themselves.
                for (const char c : word.substr(5))
                    typed += static_cast<char32_t>(static_cast<unsigned char>(c));
                done = editor.Type(typed);
                continue;
            }
            // "Shift+" is six characters long and is cut off before the name is looked up, so the
            // table of names needs no entries for extended moves.
            const bool extend = word.starts_with("Shift+");
            if (extend)
                word.remove_prefix(6);
            done = editor.Execute(CommandNamed(word), extend);
        }
        return done;
    }

    static Command CommandNamed(std::string_view name)
    {
        // A command that a new row names must be added here; the lookup goes through the pairs in
        // order and compares the whole name, case included.
        static const std::pair<std::string_view, Command> kNames[] = {
            {"CharLeft", Command::CharLeft},   {"CharRight", Command::CharRight}, {"WordLeft", Command::WordLeft},
            {"WordRight", Command::WordRight}, {"LineUp", Command::LineUp},       {"LineDown", Command::LineDown},
            {"RowHome", Command::RowHome},     {"RowEnd", Command::RowEnd},       {"DocHome", Command::DocHome},
            {"DocEnd", Command::DocEnd},       {"PageUp", Command::PageUp},       {"PageDown", Command::PageDown},
            {"Backspace", Command::Backspace}, {"Delete", Command::Delete},       {"Newline", Command::Newline},
            {"Tab", Command::Tab},             {"Undo", Command::Undo},           {"Redo", Command::Redo},
            {"Cut", Command::Cut},             {"Copy", Command::Copy},           {"Paste", Command::Paste},
            {"Clear", Command::Clear},         {"SelectAll", Command::SelectAll},
            {"DeleteWordLeft", Command::DeleteWordLeft}, {"DeleteWordRight", Command::DeleteWordRight},
            {"ToggleOverwrite", Command::ToggleOverwrite},
        };
        for (const auto& [n, command] : kNames)
            if (n == name)
                return command;
        // ADD_FAILURE marks the test as failed and goes on, which a function with a return value
        // needs: googletest's FAIL returns without one. The script then runs on with Command::None
        // in place of the misspelt name.
        ADD_FAILURE() << "no command named " << name;
        return Command::None;
    }

    std::size_t Notices(mle::Notice notice) const
    {
        // Counts what came since Start last cleared the list, whatever number came with each
        // notice.
        std::size_t n = 0;
        for (const auto& [c, data] : client.notices)
            n += c == notice;
        return n;
    }

    // Members are built in the order they are declared. The editor takes the clipboard in its
    // constructor, so the clipboard must stand before it; the editor, declared last, is also
    // destroyed first.
    TestClipboard clipboard;
    TestClient client;
    mle::Editor editor{clipboard};
};

// ---- Commands: one table per behaviour ----------------------------------------------

struct CommandRow {
    // One row is a picture, a script and the picture expected after it. The scripts use the words
    // that Run reads, and a row without a wrap width runs with unwrapped lines.
    const char* name;
    const char* before;
    const char* script;
    const char* after;
    double wrapWidth = 0;
};

// EditorTest is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class EditorCommands : public EditorTest, public testing::WithParamInterface<CommandRow> {
protected:
    void RunRow()
    {
        // The width is set before Start, so the text is never laid out at another one. The
        // script's result is not looked at: the picture tells whether a command acted. Check is
        // asked after every row as well, so an edit that draws right but leaves Check something to
        // report still fails.
        const CommandRow& row = GetParam();
        client.wrapWidth = row.wrapWidth;
        Start(row.before);
        Run(row.script);
        EXPECT_EQ(Draw(editor), row.after);
        EXPECT_EQ(editor.Doc().Check(), "");
    }
};

// Each table needs a suite of its own: rows added to a shared suite would run under every TEST_P
// of that suite. The bodies are the same and the classes differ in name only.
class EditorMoves : public EditorCommands {};
class EditorEdits : public EditorCommands {};
class EditorUndo : public EditorCommands {};

TEST_P(EditorMoves, MoveAsThePictureShows) { RunRow(); }
TEST_P(EditorEdits, EditAsThePictureShows) { RunRow(); }
TEST_P(EditorUndo, UndoAndRedoSelectWhatChanged) { RunRow(); }

// Vertical moves keep the column they set out from, not the one they land on: from column 2 of
// "abc", Down stops at 1 behind the short "x", and the next Down is back at 2. A horizontal move
// or typing sets a new column. Wrapped at 4, "abc def ghi" has the rows "abc ", "def " and "ghi".
// End on the second stops at 7, before the blank, because 8 already belongs to the third. A tab
// reaches to column 8, so Down from column 8 lands just behind it.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorMoves,
    testing::Values(
        CommandRow{"Right steps over CR LF", "a|\r\nb", "CharRight", "a\r\n|b"},
        CommandRow{"Left steps over CR LF", "a\r\n|b", "CharLeft", "a|\r\nb"},
        CommandRow{"Right over a lone CR", "a|\rb", "CharRight", "a\r|b"},
        CommandRow{"Left at the start stays", "|ab", "CharLeft", "|ab"},
        CommandRow{"Shift Right extends", "|ab", "Shift+CharRight", "^a|b"},
        CommandRow{"Shift Left extends backwards over CR LF", "a\r\n|b", "Shift+CharLeft", "a|\r\n^b"},
        CommandRow{"Left collapses a selection to its start", "a^bc|d", "CharLeft", "a|bcd"},
        CommandRow{"Right collapses a selection to its end", "a|bc^d", "CharRight", "abc|d"},
        CommandRow{"Word right skips the word and the blanks", "|ab, cd", "WordRight", "ab, |cd"},
        CommandRow{"Word left goes to the word start", "ab, cd|", "WordLeft", "ab, |cd"},
        CommandRow{"Word left skips blanks first", "ab, |cd", "WordLeft", "|ab, cd"},
        CommandRow{"Underscore digits and high bytes are word bytes", "|a_1\xE9 b", "WordRight", "a_1\xE9 |b"},
        CommandRow{"Down keeps the column over a short line", "ab|c\nx\nabcd", "LineDown LineDown", "abc\nx\nab|cd"},
        CommandRow{"Down on a short line stops at its end", "ab|c\nx", "LineDown", "abc\nx|"},
        CommandRow{"Up from the third line", "abc\nx\nab|cd", "LineUp", "abc\nx|\nabcd"},
        CommandRow{"Up on the first line stays", "ab|c\nx", "LineUp", "ab|c\nx"},
        CommandRow{"Down on the last line stays", "x\nab|c", "LineDown", "x\nab|c"},
        CommandRow{"Down after End keeps the column End reached", "|ab\nabcdefg\nabcdefgh",
                   "DocHome LineDown RowEnd LineDown", "ab\nabcdefg\nabcdefg|h"},
        CommandRow{"Down after Left keeps the new column", "a|bc\nx\nabcd", "LineDown CharLeft LineDown",
                   "abc\nx\n|abcd"},
        CommandRow{"Down after Home keeps the new column", "ab|c\nxyz\nabcd", "LineDown RowHome LineDown",
                   "abc\nxyz\n|abcd"},
        CommandRow{"Up after a word move keeps the new column", "abcdef\n|ab cd", "LineUp LineDown WordRight LineUp",
                   "abc|def\nab cd"},
        CommandRow{"Down after typing keeps the typed column", "ab|c\nx\nabcd", "LineDown Type:yz LineDown",
                   "abc\nxyz\nabc|d"},
        CommandRow{"Page keys keep the column", "ab|c\nx\nabcd", "PageDown", "abc\nx\nab|cd"},
        CommandRow{"Down counts tabs as columns", "abcdefgh|i\n\tx", "LineDown", "abcdefghi\n\t|x"},
        CommandRow{"Shift Down extends by a line", "a|b\ncd", "Shift+LineDown", "a^b\nc|d"},
        CommandRow{"Home goes to the row start", "ab\ncd|", "RowHome", "ab\n|cd"},
        CommandRow{"End stops before CR LF", "|ab\r\ncd", "RowEnd", "ab|\r\ncd"},
        CommandRow{"Ctrl Home goes to the start", "ab\nc|d", "DocHome", "|ab\ncd"},
        CommandRow{"Ctrl End goes to the end", "|ab\ncd", "DocEnd", "ab\ncd|"},
        CommandRow{"Shift Ctrl Home selects back to the start", "ab\nc|d", "Shift+DocHome", "|ab\nc^d"},
        CommandRow{"Page down moves a page of rows", "a|b\nc\nd\ne", "PageDown", "ab\nc\nd|\ne"},
        CommandRow{"Page up stops at the first line", "ab\nc|d", "PageUp", "a|b\ncd"},
        CommandRow{"Select all", "a|b", "SelectAll", "^ab|"},
        CommandRow{"Down moves by wrapped rows", "|abc def ghi", "LineDown", "abc |def ghi", 4},
        CommandRow{"End stays on its wrapped row", "abc |def ghi", "RowEnd", "abc def| ghi", 4},
        CommandRow{"Home of a wrapped row", "abc de|f ghi", "RowHome", "abc |def ghi", 4},
        CommandRow{"Down from the last wrapped row goes to the next line", "abc def g|hi\nxy", "LineDown",
                   "abc def ghi\nx|y", 4},
        CommandRow{"Up from the next line goes to the last wrapped row", "abc def ghi\nx|y", "LineUp",
                   "abc def g|hi\nxy", 4}),
    qvtest::RowName{});

// Enter takes the line end the document already has, and LF where it has none. Overwriting goes
// character by character and never eats a line end: in "a|b\r\ncd", typing xyz puts x in the place
// of b, then y and z are inserted before the CR LF. The literal with \x7F is split in two because
// a following b would be read as a further hex digit. With a selection, a word delete removes just
// that and not the word beside it.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorEdits,
    testing::Values(
        CommandRow{"Backspace takes CR LF", "a\r\n|b", "Backspace", "a|b"},
        CommandRow{"Backspace takes one byte", "ab|", "Backspace", "a|"},
        CommandRow{"Backspace takes a lone CR alone", "a\r|b", "Backspace", "a|b"},
        CommandRow{"Backspace at the start does nothing", "|ab", "Backspace", "|ab"},
        CommandRow{"Backspace deletes the selection", "a^bc|d", "Backspace", "a|d"},
        CommandRow{"Del takes CR LF", "a|\r\nb", "Delete", "a|b"},
        CommandRow{"Del at the end does nothing", "ab|", "Delete", "ab|"},
        CommandRow{"Del deletes the selection", "a|bc^d", "Delete", "a|d"},
        CommandRow{"Clear deletes the selection", "a^bc|d", "Clear", "a|d"},
        CommandRow{"Clear without a selection does nothing", "a|b", "Clear", "a|b"},
        CommandRow{"Enter in a CR LF document", "a\r\nb|", "Newline", "a\r\nb\r\n|"},
        CommandRow{"Enter in an LF document", "a|", "Newline", "a\n|"},
        CommandRow{"Enter replaces the selection", "^ab|", "Newline", "\n|"},
        CommandRow{"Tab", "a|b", "Tab", "a\t|b"},
        CommandRow{"Typing replaces the selection", "^ab|c", "Type:xy", "xy|c"},
        CommandRow{"Typing drops control characters", "|", "Type:a\x01\x7F" "b", "ab|"},
        // Ctrl+Backspace and Ctrl+Del take what a word move would cross.
        CommandRow{"Ctrl Backspace deletes back to the word start", "ab c|d", "DeleteWordLeft", "ab |d"},
        CommandRow{"Ctrl Backspace takes the blanks and the word before", "ab, cd  |x", "DeleteWordLeft", "ab, |x"},
        CommandRow{"Ctrl Backspace takes a line end whole", "ab\r\n|cd", "DeleteWordLeft", "|cd"},
        CommandRow{"Ctrl Backspace at the start does nothing", "|ab", "DeleteWordLeft", "|ab"},
        CommandRow{"Ctrl Del deletes to the next word start", "a|b, cd", "DeleteWordRight", "a|cd"},
        CommandRow{"Ctrl Del from blanks stops at the word", "ab|  cd", "DeleteWordRight", "ab|cd"},
        CommandRow{"Ctrl Del keeps to the word rule", "|a_1\xE9 b", "DeleteWordRight", "|b"},
        CommandRow{"Ctrl Del at the end does nothing", "ab|", "DeleteWordRight", "ab|"},
        CommandRow{"Word deletes take a selection only", "a^bc|d ef", "DeleteWordRight", "a|d ef"},
        // Overwrite: typed characters take the place of those after the cursor.
        CommandRow{"Overwrite replaces what follows", "a|bcd", "ToggleOverwrite Type:xy", "axy|d"},
        CommandRow{"Overwrite stops at the line end", "a|b\r\ncd", "ToggleOverwrite Type:xyz", "axyz|\r\ncd"},
        CommandRow{"Overwrite at the end appends", "ab|", "ToggleOverwrite Type:x", "abx|"},
        CommandRow{"Overwrite replaces a selection as inserting does", "^ab|cd", "ToggleOverwrite Type:x", "x|cd"},
        CommandRow{"Overwrite leaves Enter inserting", "a|bc", "ToggleOverwrite Newline", "a\n|bc"},
        CommandRow{"Insert twice inserts again", "a|b", "ToggleOverwrite ToggleOverwrite Type:x", "ax|b"}),
    qvtest::RowName{});

// Undo selects what it brings back and leaves a plain cursor where it only takes text away. Typing
// in one go is one step until a word begins after punctuation or the cursor moves; Backspaces in a
// row are also joined, so two of them on "abc" come back together as "a^bc|". Word deletes are
// never joined: "ab cd ef" loses "ef", then "cd ", and one Undo returns just "cd ". An overwritten
// character is part of the typing step: "ax|c" goes back to "a^b|c".
INSTANTIATE_TEST_SUITE_P(
    Table, EditorUndo,
    testing::Values(
        CommandRow{"Undo of typing puts the cursor where it began", "ab|", "Type:cd Undo", "ab|"},
        CommandRow{"Undo of a deletion selects the bytes it restores", "a^bc|d", "Delete Undo", "a^bc|d"},
        CommandRow{"Undo of Backspace over CR LF restores the pair", "a\r\n|b", "Backspace Undo", "a^\r\n|b"},
        CommandRow{"Redo puts the cursor behind the text", "ab|", "Type:cd Undo Redo", "abcd|"},
        CommandRow{"A word typed after punctuation is a step of its own", "|", "Type:hi. Type:there Undo", "hi.|"},
        CommandRow{"A move between typing starts a new step", "|", "Type:ab CharLeft Type:x Undo", "a|b"},
        CommandRow{"Backspaces in a row are one step", "abc|", "Backspace Backspace Undo", "a^bc|"},
        CommandRow{"Replacing a selection is one step", "^ab|", "Type:x Undo", "^ab|"},
        CommandRow{"Each word delete is one step", "ab cd ef|", "DeleteWordLeft DeleteWordLeft Undo", "ab ^cd |"},
        CommandRow{"A word delete after Backspace is a step of its own", "abc de|", "Backspace DeleteWordLeft Undo",
                   "abc ^d|"},
        CommandRow{"Ctrl Del then Undo", "|ab cd", "DeleteWordRight Undo", "^ab |cd"},
        CommandRow{"Undo of an overwritten character brings it back", "a|bc", "ToggleOverwrite Type:x Undo", "a^b|c"},
        CommandRow{"Nothing to undo", "a|b", "Undo", "a|b"},
        CommandRow{"Nothing to redo", "a|b", "Redo", "a|b"}),
    qvtest::RowName{});

// ---- The clipboard, through code page 850 -------------------------------------------

struct ClipboardRow {
    // The document's side of a row is in bytes and the clipboard's in UTF-16, so each row also
    // shows the conversion between them.
    const char* name;
    const char* before;
    std::u16string clipboardBefore;
    const char* script;
    const char* after;
    std::u16string clipboardAfter;
};

// A Copy or Cut must change the clipboard and a Paste must leave it, so both sides are compared
// after each script.
class EditorClipboard : public EditorTest, public testing::WithParamInterface<ClipboardRow> {};

TEST_P(EditorClipboard, TextAndClipboardAsThePictureShows)
{
    const ClipboardRow& row = GetParam();
    Start(row.before);
    clipboard.text = row.clipboardBefore;
    Run(row.script);
    EXPECT_EQ(Draw(editor), row.after);
    EXPECT_TRUE(clipboard.text == row.clipboardAfter);
}

// No row sets an encoding; it follows from the bytes of the text. In the text with \x84, that byte
// is copied as U+201E and \x01 as the glyph U+263A. In the text "\xFF", a pasted U+00E4 becomes
// the byte \x84, and the euro sign, which that page lacks, a question mark. For line ends, CR LF,
// a lone LF and a lone CR each count as one: "1\r\n2\n3\r4\r" pasted into an LF document becomes
// four lines ended by LF, not five. The conversion belongs to the paste, so one Undo takes back
// both.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorClipboard,
    testing::Values(
        ClipboardRow{"Copy keeps the text", "a^bc|d", u"", "Copy", "a^bc|d", u"bc"},
        ClipboardRow{"Copy without a selection keeps the clipboard", "a|b", u"old", "Copy", "a|b", u"old"},
        ClipboardRow{"Cut", "a|bc^d", u"", "Cut", "a|d", u"bc"},
        ClipboardRow{"Copy shows bytes through the detected Windows-1252", "^x\r\n\x84\x01 |y", u"", "Copy",
                     "^x\r\n\x84\x01 |y", u"x\r\n\u201E\u263A "},
        ClipboardRow{"Paste replaces the selection", "a^bc|d", u"XYZ", "Paste", "aXYZ|d", u"XYZ"},
        ClipboardRow{"Pasted lines take CR LF in a CR LF document", "a\r\nb|", u"1\n2\r\n3", "Paste",
                     "a\r\nb1\r\n2\r\n3|", u"1\n2\r\n3"},
        ClipboardRow{"Pasted lines keep LF in an LF document", "a\nb|", u"1\n2", "Paste", "a\nb1\n2|", u"1\n2"},
        ClipboardRow{"Pasted CR LF becomes LF in an LF document", "a\nb|", u"1\r\n2\r\n", "Paste", "a\nb1\n2\n|",
                     u"1\r\n2\r\n"},
        ClipboardRow{"Mixed pasted line ends take the LF document's", "a\nb|", u"1\r\n2\n3\r4\r", "Paste",
                     "a\nb1\n2\n3\n4\n|", u"1\r\n2\n3\r4\r"},
        ClipboardRow{"Mixed pasted line ends take the CR LF document's", "a\r\nb|", u"\r1\n2\r\n\r\n3\r", "Paste",
                     "a\r\nb\r\n1\r\n2\r\n\r\n3\r\n|", u"\r1\n2\r\n\r\n3\r"},
        ClipboardRow{"A text without a line end takes LF", "a^b|", u"1\r\n2", "Paste", "a1\n2|", u"1\r\n2"},
        ClipboardRow{"Undo takes a converted paste back in one step", "a\n^b|", u"1\r\n2\r3", "Paste Undo",
                     "a\n^b|", u"1\r\n2\r3"},
        ClipboardRow{"Characters the code page lacks paste as question marks", "\xFF|", u"\u00E4\u20AC", "Paste",
                     "\xFF\x84?|", u"\u00E4\u20AC"},
        ClipboardRow{"Pasting nothing changes nothing", "a^b|", u"", "Paste", "a^b|", u""}),
    qvtest::RowName{});

// ---- Read-only: every command that changes the text is refused ----------------------

struct ReadOnlyRow {
    // The rows share one starting state, so a row gives just its script, the picture after it and
    // the last command's result.
    const char* name;
    const char* script;
    const char* after; // from "a^b|"
    bool done;         // what the last command returned
};

class EditorReadOnly : public EditorTest, public testing::WithParamInterface<ReadOnlyRow> {};

TEST_P(EditorReadOnly, RefusesEditsAndAllowsTheRest)
{
    const ReadOnlyRow& row = GetParam();
    // "a^b|" with a step to undo (the typing) and one to redo (the z).
    Start("|");
    // Typing leaves "ab|", Shift+CharLeft selects the b backwards, and z replaces it: "az|". Undo
    // brings the b back selected, now with the cursor behind it. The typing of "ab" is still there
    // to undo and the z to redo, so a false from Undo or Redo means refused, not that there was
    // nothing to do.
    Run("Type:ab Shift+CharLeft Type:z Undo");
    ASSERT_EQ(Draw(editor), "a^b|");
    // Set after the script above, whose typing and Undo would otherwise be refused. The clipboard
    // is filled as well, so that Paste has something to refuse.
    editor.SetReadOnly(true);
    clipboard.text = u"pasted";
    EXPECT_EQ(Run(row.script), row.done);
    EXPECT_EQ(Draw(editor), row.after);
    // Comparing with a string_view compares the characters; two const char pointers would compare
    // addresses. Copy alone may change the clipboard. Cut is refused as a whole: it does not fall
    // back to copying.
    EXPECT_TRUE(clipboard.text == (row.script == std::string_view("Copy") ? u"b" : u"pasted"));
}

// The selected b gives every deleting command something to delete, so an unchanged picture shows
// the refusal. The last three rows are the commands that leave the text alone: CharLeft collapses
// the selection to its start, Copy keeps it, and SelectAll widens it.
INSTANTIATE_TEST_SUITE_P(Table, EditorReadOnly,
                         testing::Values(ReadOnlyRow{"Typing", "Type:x", "a^b|", false},
                                         ReadOnlyRow{"Backspace", "Backspace", "a^b|", false},
                                         ReadOnlyRow{"Del", "Delete", "a^b|", false},
                                         ReadOnlyRow{"Ctrl Backspace", "DeleteWordLeft", "a^b|", false},
                                         ReadOnlyRow{"Ctrl Del", "DeleteWordRight", "a^b|", false},
                                         ReadOnlyRow{"Enter", "Newline", "a^b|", false},
                                         ReadOnlyRow{"Tab", "Tab", "a^b|", false},
                                         ReadOnlyRow{"Undo", "Undo", "a^b|", false},
                                         ReadOnlyRow{"Redo", "Redo", "a^b|", false},
                                         ReadOnlyRow{"Cut", "Cut", "a^b|", false},
                                         ReadOnlyRow{"Paste", "Paste", "a^b|", false},
                                         ReadOnlyRow{"Clear", "Clear", "a^b|", false},
                                         ReadOnlyRow{"Moves still move", "CharLeft", "a|b", true},
                                         ReadOnlyRow{"Copy still copies", "Copy", "a^b|", true},
                                         ReadOnlyRow{"Select all still selects", "SelectAll", "^ab|", true}),
                         qvtest::RowName{});

TEST_F(EditorTest, ReadOnlyOffEditsAgain)
{
    // The same Backspace is tried twice: the first must leave the selection in place, or the
    // second would not end at "a|".
    Start("a^b|");
    editor.SetReadOnly(true);
    EXPECT_FALSE(Run("Backspace"));
    editor.SetReadOnly(false);
    EXPECT_TRUE(Run("Backspace"));
    EXPECT_EQ(Draw(editor), "a|");
}

// ---- Requests, notifications and the selection ---------------------------------------

TEST_F(EditorTest, RequestsOfTheProgramChangeAReadOnlyText)
{
    // Read-only stops commands, not these calls: "ab" becomes "abcd", then "<abcd", and
    // DeleteRange takes the byte at 1, the a. The cursor is expected at 1, where the byte was
    // deleted. SetText then puts it at the start.
    Start("ab|");
    editor.SetReadOnly(true);
    editor.ReplaceSelection("cd");
    editor.Import(0, "<");
    editor.DeleteRange(1, 1);
    EXPECT_EQ(Draw(editor), "<|bcd");
    editor.SetText("new");
    EXPECT_EQ(Draw(editor), "|new");
}

TEST_F(EditorTest, OwnerHearsOfAChangeOncePerActionAndOfWhatDidNotFit)
{
    Start("|");
    editor.SetLimit(5);
    // Three edits fill the text to its limit of 5 bytes, "abcd" and a tab. Notifying wraps them as
    // one action, so one Change is reported for the three.
    editor.Notifying([&] { return Run("Type:ab Type:cd Tab"); });
    EXPECT_EQ(Notices(mle::Notice::Change), 1u);
    editor.Notifying([&] { return Run("CharLeft DocEnd"); });
    EXPECT_EQ(Notices(mle::Notice::Change), 1u) << "moves change nothing";
    editor.Notifying([&] { return Run("Type:xyz"); });
    EXPECT_EQ(Draw(editor), "abcd\t|");
    EXPECT_EQ(Notices(mle::Notice::Change), 1u);
    // An ASSERT, because the next line reads the last notice and the list must not be empty there.
    // The count of Change stays at 1 above: typing of which nothing fits changes nothing.
    ASSERT_EQ(Notices(mle::Notice::Overflow), 1u);
    EXPECT_EQ(client.notices.back().second, 3u); // all three refused: the text is full
    EXPECT_TRUE(editor.Changed());
}

TEST_F(EditorTest, PageKeysScrollThenMoveAsManyRows)
{
    Start("|a\nb\nc\nd\ne");
    // Pages of two rows go from a to c and on to e; Shift+PageUp leaves the anchor at e and takes
    // the cursor back to c.
    Run("PageDown PageDown Shift+PageUp");
    EXPECT_EQ(client.scrolled, 2);
    EXPECT_EQ(Draw(editor), "a\nb\n|c\nd\n^e");
}

TEST_F(EditorTest, SelectionKeepsToItsTextWhenTheProgramEditsAroundIt)
{
    Start("ab^cd|ef");
    // An insertion before both ends moves both, from 2 and 4 to 4 and 6. One exactly at the cursor
    // does not move it. In "12abcd<>ef" the match "bcd" covers 3 to 6 and holds the anchor at 4
    // and the cursor at 6, so both go to 3. The end 100 lies beyond the 10 bytes of the text and
    // must do no harm.
    editor.Import(0, "12");
    EXPECT_EQ(Draw(editor), "12ab^cd|ef");
    editor.Import(6, "<>"); // at the cursor: the cursor stays before it
    EXPECT_EQ(Draw(editor), "12ab^cd|<>ef");
    editor.ReplaceAll(0, 100, "BCD", "", mle::SearchCase::Fold); // both ends inside: they go to where it was
    EXPECT_EQ(Draw(editor), "12a|<>ef");
}

TEST_F(EditorTest, AClickOrADragSetsTheColumnOfVerticalMoves)
{
    Start("abc|d\nx\nabcd\nabcd\nabcd");
    // Down from column 3 stops at the end of "x" with 3 still remembered. The click at 1 must
    // replace it, or the two moves that follow would end at column 3 of the third line instead of
    // 1.
    Run("LineDown");
    editor.Click(1, false);
    Run("LineDown LineDown");
    EXPECT_EQ(Draw(editor), "abcd\nx\na|bcd\nabcd\nabcd");
    // Offset 14 is column 2 of the fourth line, which starts at 12. The drag keeps the anchor at
    // 8, and Shift+LineDown goes on from column 2 to offset 19.
    editor.DragTo(14);
    Run("Shift+LineDown");
    EXPECT_EQ(Draw(editor), "abcd\nx\na^bcd\nabcd\nab|cd");
}

TEST_F(EditorTest, ClickMovesDragExtendsAndDoubleClickSelectsAWord)
{
    Start("|hello world\nsecond");
    // A click sets both ends to 14 and a drag moves the cursor alone, here to before the anchor.
    // With true as its second argument a click extends as a drag does, so the anchor stays at 14.
    // A double click sets both ends anew: the word at 8 runs from 6 to 11.
    editor.Click(14, false);
    editor.DragTo(4);
    EXPECT_EQ(Draw(editor), "hell|o world\nse^cond");
    editor.Click(2, true);
    EXPECT_EQ(Draw(editor), "he|llo world\nse^cond");
    editor.SelectWordAt(8);
    EXPECT_EQ(Draw(editor), "hello ^world|\nsecond");
    editor.SelectWordAt(5); // a blank: itself
    EXPECT_EQ(Draw(editor), "hello^ |world\nsecond");
    editor.SelectWordAt(11); // a line end: nothing
    EXPECT_EQ(Draw(editor), "hello world|\nsecond");
}

TEST_F(EditorTest, TripleClickSelectsTheLineWithItsLineEnd)
{
    Start("|ab\r\ncd\nef");
    // The lines start at 0, 4 and 7 of the 9 bytes. A line's end belongs to its line, so offset 6,
    // the LF, still selects from 4 to 7, and the cursor lands at the start of the next line.
    // Offset 9, the end of the text, is part of the last line.
    editor.SelectLineAt(1);
    EXPECT_EQ(Draw(editor), "^ab\r\n|cd\nef");
    editor.SelectLineAt(6); // on the LF itself
    EXPECT_EQ(Draw(editor), "ab\r\n^cd\n|ef");
    editor.SelectLineAt(9); // the last line has no end
    EXPECT_EQ(Draw(editor), "ab\r\ncd\n^ef|");
}

TEST_F(EditorTest, PasteAtTakesTheTextAsOneStepAndLeavesTheClipboard)
{
    Start("ab\r\n^cd|");
    clipboard.text = u"clip";
    EXPECT_EQ(editor.SelectedText(), u"cd");
    // The text goes in at 1, away from the selected "cd", which is neither replaced nor kept
    // selected. The LF becomes CR LF as in the document, and the two characters become UTF-8, two
    // bytes and three.
    EXPECT_TRUE(editor.PasteAt(1, u"1\n\u00E4\u20AC"));
    EXPECT_EQ(Draw(editor), "a1\r\n\xC3\xA4\xE2\x82\xAC|b\r\ncd") << "as Paste: the document's line ends and encoding";
    EXPECT_TRUE(clipboard.text == u"clip");
    Run("Undo");
    EXPECT_EQ(editor.Doc().Text(), "ab\r\ncd");
    editor.SetReadOnly(true);
    EXPECT_FALSE(editor.PasteAt(0, u"x"));
    EXPECT_EQ(editor.Doc().Text(), "ab\r\ncd");
}

TEST_F(EditorTest, InsertTellsTheOwnerOfOverwrite)
{
    Start("|");
    Run("ToggleOverwrite ToggleOverwrite");
    // The whole list is compared, so switching the mode sends one notice each time, with 1 for on
    // and 0 for off, and no Change comes along.
    EXPECT_EQ(client.notices, (std::vector<std::pair<mle::Notice, std::uint32_t>>{{mle::Notice::Overwrite, 1}, {mle::Notice::Overwrite, 0}}));
    EXPECT_FALSE(editor.Overwrite());
}

// What the Edit commands can act on: the context menu enables by this.
TEST_F(EditorTest, CommandsCanActWhereThereIsSomethingToActOn)
{
    const Command kAsked[] = {Command::Undo, Command::Cut, Command::Copy, Command::Paste, Command::Clear,
                              Command::SelectAll};
    // One digit per command in the order of kAsked: Undo, Cut, Copy, Paste, Clear, SelectAll.
    auto can = [&] {
        std::string out;
        for (const Command c : kAsked)
            out += editor.CanExecute(c) ? '1' : '0';
        return out;
    };
    Start("a|b");
    EXPECT_EQ(can(), "000001") << "no selection, nothing to undo or paste";
    clipboard.text = u"x";
    // A selected b makes Cut, Copy and Clear possible, and the filled clipboard Paste. Undo stays
    // 0, because a move is not an undo step.
    Run("Shift+CharRight");
    EXPECT_EQ(can(), "011111");
    Run("SelectAll");
    EXPECT_EQ(can(), "011110") << "all selected already";
    // The z replaces the whole text: now there is a step to undo, no selection, and a text that
    // can be selected again.
    Run("Type:z");
    EXPECT_EQ(can(), "100101");
    editor.SetReadOnly(true);
    Run("SelectAll");
    EXPECT_EQ(can(), "001000") << "read-only: only Copy";
    // The clipboard still holds "x" here, but read-only has not been lifted, so Paste stays 0 too.
    Start("|");
    EXPECT_EQ(can(), "000000") << "an empty text has nothing to select";
}

TEST_F(EditorTest, TypingGoesThroughCodePage850)
{
    Start("|");
    // Set after Start, because SetText chooses the encoding by the bytes it gets. In this page é
    // is the single byte 0x82, and the euro sign is missing.
    editor.SetEncoding(mle::Encoding::Cp850);
    editor.Type(U"\u00E9\u20AC\u263A");
    EXPECT_EQ(editor.Doc().Text(), "\x82??") << "a control byte's glyph types as ?, never as the control byte";
}

TEST_F(EditorTest, SetTextIsOneUndoStepAndAFreshHistoryForgetsIt)
{
    Start("old|");
    editor.SetText("new text");
    EXPECT_EQ(Draw(editor), "|new text");
    EXPECT_TRUE(editor.Execute(Command::Undo));
    EXPECT_EQ(editor.Doc().Text(), "old");
    // This SetText could be undone like the first one; ResetUndo drops it, and anything to redo
    // with it. Start relies on this.
    editor.SetText("next document");
    editor.ResetUndo();
    EXPECT_FALSE(editor.Execute(Command::Undo));
    EXPECT_FALSE(editor.Execute(Command::Redo));
    EXPECT_EQ(editor.Doc().Text(), "next document");
}

// A text set aside comes back with its selection, undo steps, changed state
// and encoding; a change of the empty text in its place forgets it, since it
// could only come back over that change.
TEST_F(EditorTest, ATextSetAsideComesBackWholeUnlessTheTextChangedMeanwhile)
{
    Start("|");
    editor.SetEncoding(mle::Encoding::Cp850);
    Run("Type:abc CharLeft CharLeft");
    // The anchor is set behind the cursor, so that the test notices if the selection came back the
    // other way round. The changed flag is cleared after the typing, which had set it.
    editor.SetSelection(3, 1);
    editor.SetChanged(false);

    editor.SetTextAside();
    EXPECT_EQ(Draw(editor), "|");
    EXPECT_EQ(editor.GetEncoding(), mle::Encoding::Utf8);
    EXPECT_FALSE(editor.CanExecute(Command::Undo));
    EXPECT_TRUE(editor.RestoreTextAside());
    EXPECT_EQ(Draw(editor), "a|bc^");
    EXPECT_EQ(editor.GetEncoding(), mle::Encoding::Cp850);
    EXPECT_FALSE(editor.Changed());
    // The typed "abc" is one step, and neither the moves nor the selection added any, so a single
    // Undo empties the text.
    EXPECT_TRUE(editor.Execute(Command::Undo));
    EXPECT_EQ(editor.Doc().Text(), "");
    EXPECT_FALSE(editor.RestoreTextAside()) << "brought back once";

    Run("Type:kept");
    editor.SetTextAside();
    // Importing into the empty text is a change, so the text set aside is given up and "loaded"
    // stays.
    editor.Import(0, "loaded");
    EXPECT_FALSE(editor.RestoreTextAside());
    EXPECT_EQ(editor.Doc().Text(), "loaded");
}

TEST_F(EditorTest, AnUndoGroupIsOneStepAndPairsNest)
{
    Start("ab|");
    EXPECT_FALSE(editor.EndUndoGroup()) << "an end without a begin";
    editor.BeginUndoGroup();
    // On its own, the move between c and x would start a new undo step, and so would the Delete
    // after DocHome. Inside the group one Undo takes back c, x and the deletion together.
    Run("Type:c CharLeft Type:x");
    editor.BeginUndoGroup();
    Run("DocHome Delete");
    // This ends the inner pair; the outer group stays open until the second call. Both return true
    // because each has its own begin.
    EXPECT_TRUE(editor.EndUndoGroup());
    EXPECT_TRUE(editor.EndUndoGroup());
    EXPECT_EQ(editor.Doc().Text(), "bxc");
    Run("Undo");
    EXPECT_EQ(editor.Doc().Text(), "ab");
}

// ---- Display rows ---------------------------------------------------------------------

TEST(MleLayout, WrapsAfterBlanksOrInsideLongWords)
{
    mle::TextDoc doc;
    const std::string text = "aaa bbb ccc\nabcdefghij\n\tx";
    doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
    mle::Widths w;
    // With 10 for every character and a wrap at 65, six characters fit and a seventh would need
    // 70. "aaa bbb" is seven, so the row breaks after the blank, which stays on the upper row.
    // "abcdefghij" has no blank and breaks after its sixth letter. The tab is 80 wide, more than a
    // row holds, and still gets a row to itself, so each row takes at least one character.
    w.advance.fill(10);
    w.tabWidth = 80;
    const mle::Layout layout(doc, w, 65);
    auto rows = [&](IPT line) {
        std::string out;
        for (const mle::Row& r : layout.RowsOfLine(line))
            out += "[" + doc.Text(r.start, r.end - r.start) + "]";
        return out;
    };
    EXPECT_EQ(rows(0), "[aaa ][bbb ][ccc]");
    EXPECT_EQ(rows(1), "[abcdef][ghij]");
    EXPECT_EQ(rows(2), "[\t][x]");
    // A wrap width of 0 means no wrapping. The end of the third line is then at 80 for the tab
    // plus 10 for the x, and x position 24 is nearest to the boundary at 20, before the third
    // character.
    const mle::Layout flat(doc, w, 0);
    EXPECT_EQ(flat.RowsOfLine(0).size(), 1u);
    EXPECT_EQ(flat.XOf(flat.RowsOfLine(2).front(), doc.Length()), 90);
    EXPECT_EQ(flat.PosAtX(flat.RowsOfLine(0).front(), 24), 2);
}

// Walks every row of a text down and up again, wrapped and not.
TEST(MleRowCursor, StepsThroughEveryRowBothWays)
{
    mle::TextDoc doc;
    const std::string text = "abc def ghi\n\nxy\r\nlast";
    doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
    // The empty line must give an empty row, and the CR LF must not show up in "xy". In the
    // wrapped pass "abc " and "last" fill their rows exactly and must not break early.
    for (const double wrap : {0.0, 4.0}) {
        const mle::Layout layout(doc, mle::Widths::Columns(), wrap);
        std::vector<std::string> down;
        mle::RowCursor row(layout, 0);
        // The row is taken before each step, since Next returns false on the last row and stays
        // there. The walk up can therefore start from the same cursor, and putting each row in
        // front gives both lists the same order.
        do
            down.push_back(doc.Text(row.Current().start, row.Current().end - row.Current().start));
        while (row.Next());
        std::vector<std::string> up;
        do
            up.insert(up.begin(), doc.Text(row.Current().start, row.Current().end - row.Current().start));
        while (row.Previous());
        EXPECT_EQ(down, up);
        const std::vector<std::string> expected =
            wrap == 0 ? std::vector<std::string>{"abc def ghi", "", "xy", "last"}
                      : std::vector<std::string>{"abc ", "def ", "ghi", "", "xy", "last"};
        EXPECT_EQ(down, expected);

        mle::RowCursor far(layout, 0);
        // Move stops at the ends and returns how many rows it really went, negative for up: 3 and
        // -3 unwrapped, 5 and -5 wrapped.
        EXPECT_EQ(far.Move(100), static_cast<int>(down.size()) - 1);
        EXPECT_EQ(far.Move(-100), -(static_cast<int>(down.size()) - 1));
        // A position at the boundary of two wrapped rows is on the later one.
        const mle::RowCursor at = mle::RowCursor::At(layout, 4);
        EXPECT_EQ(at.Current().start, wrap == 0 ? 0 : 4);
    }
}

} // namespace

namespace {

// Changing the encoding re-reads the same bytes: an end of the selection
// inside a character of the new encoding moves to its start, so that typing
// cannot split it (typed before, "x" went between E2 82 and AC).
TEST_F(EditorTest, ChangingTheEncodingMovesTheSelectionToCharacterStarts)
{
    // The a is at 0, the euro sign takes 1 to 3, b is at 4, the blank at 5, the e at 6 and its
    // accent at 7 and 8. In code page 850 each byte is a character, so the cursor may stand at 3;
    // read as UTF-8, that is before the last byte of the euro sign, and it goes back to 1. The
    // literal is split because b is a hex digit.
    editor.SetText("a\xE2\x82\xAC" "b e\xCC\x81");
    editor.SetEncoding(mle::Encoding::Cp850);
    editor.SetSelection(6, 3); // inside the combining sequence, inside the euro sign
    editor.ResetUndo();
    editor.SetChanged(false);
    editor.SetEncoding(mle::Encoding::Utf8);
    EXPECT_EQ(editor.Cursor(), 1);
    EXPECT_EQ(editor.Anchor(), 6) << "e with its combining acute starts at 6";
    editor.SetSelection(3, 3);
    editor.SetEncoding(mle::Encoding::Cp850);
    editor.SetEncoding(mle::Encoding::Utf8);
    editor.Type(U"x");
    EXPECT_EQ(editor.Doc().Text(0, editor.Doc().Length()), "ax\xE2\x82\xAC" "b e\xCC\x81");
}

TEST_F(EditorTest, ChangingTheEncodingKeepsTheTextTheUndoHistoryAndTheChangedFlag)
{
    editor.SetText("caf\xE9");
    editor.ResetUndo();
    editor.SetSelection(4, 4);
    editor.Type(U"!");
    // Cleared after the typing, so a flag found set below could only come from the change of
    // encoding. The step to undo is the typed "!".
    editor.SetChanged(false);
    editor.SetEncoding(static_cast<mle::Encoding>(850));
    EXPECT_EQ(editor.Doc().Text(0, 5), "caf\xE9!");
    EXPECT_FALSE(editor.Changed());
    EXPECT_TRUE(editor.Doc().History().CanUndo());
    EXPECT_TRUE(editor.SelectedText().empty());
    editor.SetSelection(0, 5);
    EXPECT_TRUE(editor.SelectedText() == u"caf\u00DA!") << "0xE9 is Ú in code page 850";
}

// ---- Find and Replace All ignoring case ----------------------------------------------

struct FoldRow {
    // The encoding is given as a page number and cast to mle::Encoding; 1208 marks the rows in
    // UTF-8.
    const char* name;
    unsigned encoding;
    std::string text;
    std::string find;
    IPT pos; // of the first match; -1: none
    IPT length;
    std::string replaced; // every match by "#"
};

// Every letter folds, by Unicode's simple folding in UTF-8 (a match may be
// longer or shorter than the Find text) and by the page's own letters in a
// single-byte page.
const FoldRow kFoldRows[] = {
    {"cyrillic___x_SYESH_by_syesh", 1208, "x \xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C",
     "\xD1\x81\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C", 2, 10, "x #"},
    {"ligature___COEUR_by_coeur", 1208, "CŒUR cœur", "cœur", 0, 5, "# #"},
    {"umlaut___AEpfel_by_aepfel", 1208, "Äpfel", "äpfel", 0, 6, "#"},
    {"sigma___SIGMA_sigma_final_by_final_sigma", 1208, "Σ σ ς", "ς", 0, 2, "# # #"},
    {"sharp_s___STRA_capital_sharp_s_E_by_stra_sharp_s_e", 1208, "STRAẞE straße", "straße", 0, 8, "# #"},
    {"sharp_s_is_not_ss___strasse_by_stra_sharp_s_e", 1208, "strasse", "straße", -1, 0, "strasse"},
    {"kelvin_sign___5_KELVIN_k_K_by_k", 1208, "5 \u212A k K", "k", 2, 3, "5 # # #"},
    {"long_s___long_s_s_by_S", 1208, "\u017Fs", "S", 0, 2, "##"},
    {"kelvin_within_a_word___o_KELVIN_ay_by_OKAY", 1208, "o\u212Aay okay", "OKAY", 0, 6, "# #"},
    {"windows_1252___aepfel_AEPFEL_by_AEpfel", 1252, "\xE4pfel \xC4PFEL", "\xC4pfel", 0, 5, "# #"},
    {"windows_1252___y_diaeresis_and_its_capital", 1252, "\xFF\x9F", "\x9F", 0, 1, "##"},
    {"cp850___aepfel_AEPFEL_by_AEpfel", 850, "\x84pfel \x8EPFEL", "\x8Epfel", 0, 5, "# #"},
};

class EditorFold : public EditorTest, public testing::WithParamInterface<FoldRow> {};

TEST_P(EditorFold, FindsReplacesAllAndUndoesExactly)
{
    const FoldRow& row = GetParam();
    // SetText chooses an encoding by itself, so the row's own is set after it. The history is
    // reset last, which leaves ReplaceAll as the one step for the Undo below.
    editor.SetText(row.text);
    editor.SetEncoding(static_cast<mle::Encoding>(row.encoding));
    editor.ResetUndo();
    const mle::TextRange found = editor.Find(0, editor.Doc().Length(), row.find, mle::SearchCase::Fold);
    EXPECT_EQ(found.pos, row.pos);
    if (row.pos >= 0) {
        EXPECT_EQ(found.length, row.length);
    }
    editor.ReplaceAll(0, editor.Doc().Length(), row.find, "#", mle::SearchCase::Fold);
    EXPECT_EQ(editor.Doc().Text(), row.replaced);
    // One Undo must bring back every replaced match with its own bytes, for instance KELVIN SIGN,
    // k and K, which were all replaced by "#". In the row without a match there is nothing to
    // undo, and the text before and after is the same.
    editor.Execute(Command::Undo);
    EXPECT_EQ(editor.Doc().Text(), row.text);
    editor.Execute(Command::Redo);
    EXPECT_EQ(editor.Doc().Text(), row.replaced);
}

INSTANTIATE_TEST_SUITE_P(Pairs, EditorFold, testing::ValuesIn(kFoldRows), qvtest::RowName());

// A file read straight into the room the text lends goes in without a copy,
// chunk after chunk, across the ends of the blocks that hold it.
TEST_F(EditorTest, ImportsReadIntoTheLentRoomStayWhereTheyWereRead)
{
    // Every seventh line, starting with the first, ends in CR LF and the others in LF, so the
    // count of lines is tested with both.
    std::string file;
    for (int i = 0; file.size() < 300'000; ++i)
        file += "line " + std::to_string(i) + (i % 7 ? "\n" : "\r\n");
    // 300,000 bytes and a little more take eight chunks, the last one about half full.
    constexpr std::size_t kChunk = 40'000;
    for (std::size_t at = 0; at < file.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, file.size() - at);
        // The memcpy stands for reading a file into the room. The same address is then handed to
        // Import at the end of the text, and that is what lets it keep the bytes where they are.
        char* room = editor.ImportRoom(static_cast<IPT>(n));
        ASSERT_NE(room, nullptr);
        std::memcpy(room, file.data() + at, n);
        ASSERT_EQ(editor.Import(editor.Doc().Length(), std::string_view(room, n)), static_cast<IPT>(n));
        const char* stored = nullptr;
        // Asks for the piece that holds the chunk's first byte and keeps its address. If that is
        // the address of the room, the bytes were taken over in place; the comparison of the whole
        // text below covers the rest of each chunk.
        editor.Doc().ForEachPiece(static_cast<IPT>(at), 1, [&](const char* p, IPT) { stored = p; });
        EXPECT_EQ(stored, room) << "copied at " << at;
    }
    EXPECT_EQ(editor.Doc().Text(), file);
    // Each LF ends a line and the CR before it adds none. The file ends with a line end, so the
    // empty line behind it is the one added.
    EXPECT_EQ(editor.Doc().Lines(), static_cast<IPT>(std::count(file.begin(), file.end(), '\n') + 1));
    editor.DecideEncoding();
    EXPECT_EQ(editor.GetEncoding(), mle::Encoding::Utf8);
}

// Imports at the end are checked for UTF-8 as they come; any other change
// must leave the decision to the whole text.
TEST_F(EditorTest, TheEncodingOfImportedTextFollowsEveryChangeAfterTheImports)
{
    struct Case {
        const char* name;
        std::function<void(mle::Editor&)> steps;
        bool utf8;
    };
    // The length is asked at each call, so a second import lands behind the first.
    auto importAtEnd = [](mle::Editor& e, std::string_view bytes) { e.Import(e.Doc().Length(), bytes); };
    // The deletions turn C3 A9 t C3 A9 first into A9 t C3 A9 and then into A9 t A9, where both A9
    // stand alone. In the case after a change, the last import is plain ASCII at the end, yet the
    // E9 put in front must still count. In the last case the bad byte is gone before C3 A9 comes,
    // so it must no longer count.
    const std::vector<Case> cases = {
        {"a sequence split between imports",
         [&](mle::Editor& e) { importAtEnd(e, "caf\xC3"); importAtEnd(e, "\xA9 ok"); }, true},
        {"a sequence cut at the end", [&](mle::Editor& e) { importAtEnd(e, "caf\xC3"); }, false},
        {"a deletion that cuts a sequence",
         [&](mle::Editor& e) { importAtEnd(e, "\xC3\xA9t\xC3\xA9"); e.DeleteRange(0, 1); e.DeleteRange(2, 1); }, false},
        {"an import before the end",
         [&](mle::Editor& e) { importAtEnd(e, "abc"); e.Import(1, "\xE9"); }, false},
        {"an import at the end after a change",
         [&](mle::Editor& e) { importAtEnd(e, "abc"); e.Import(0, "\xE9"); importAtEnd(e, "d"); }, false},
        {"a new text after an emptied one",
         [&](mle::Editor& e) { importAtEnd(e, "\xE9"); e.DeleteRange(0, 1); importAtEnd(e, "\xC3\xA9"); },
         true},
    };
    for (const Case& c : cases) {
        // A new editor for each case, so nothing learnt about earlier imports carries over. It has
        // no client, which importing and deciding do not need here.
        mle::Editor fresh(clipboard);
        c.steps(fresh);
        fresh.DecideEncoding();
        // Both sides are compared as true or false: where the bytes are not UTF-8, it does not
        // matter here which other encoding is chosen.
        EXPECT_EQ(fresh.GetEncoding() == mle::Encoding::Utf8, c.utf8) << c.name;
    }
}

} // namespace

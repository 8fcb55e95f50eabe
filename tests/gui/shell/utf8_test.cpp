// UTF-8 documents through the program: the bytes of a loaded file decide
// how it is read; keys, typing, the clipboard, Find, the status line and
// the clean-up follow; every byte is saved as it was.
#include "program.h"
#include "rows.h"

#include "common/globals.h"
#include "documents/documents.h"
#include "editing/editing.h"

#include "mle/view/mleview.h"
#include "pmdlg.h"
#include "pmmle.h"
#include "qt/windowinternals.h"
#include "testhooks/pmscript.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace {

using qvtest::PrintTo;

// "Grüße", "café", Cyrillic, CJK, an emoji and e with a combining acute.
const std::string kGruesse = "Gr\xC3\xBC\xC3\x9F" "e";
// The first line ends in CR LF and the other two in LF, so a save that evened out line ends would
// show up. The literal is split before "e" because a hex escape takes in all the hex digits that
// follow it.
const std::string kMixed = "Gr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9\r\n"
                           "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"
                           "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 e\xCC\x81\n";

class Utf8Test : public ProgramTest {
protected:
    // encoding: as given on the command line; empty: the bytes decide.
    void Open(const std::string& bytes, const std::string& encoding = {})
    {
        // A test may call this more than once: the file is overwritten and start-up runs again in
        // the same process, so the clipboard carries over.
        WriteFile(Path("doc.txt"), bytes);
        if (encoding.empty())
            Start({Path("doc.txt").string()});
        else
            Start({"--encoding", encoding, Path("doc.txt").string()});
        // The tests count their keys from offset 0, so the caret is put there whatever position
        // the load left.
        WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    }
    ULONG CodePage() { return LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYCODEPAGE, nullptr, nullptr)); }
    std::string Saved()
    {
        Command(IDM_SAVE);
        return ReadFile(Path("doc.txt"));
    }
    MleView& View() { return *qobject_cast<MleView*>(WidgetOf(hwndMLE)); }
    void Key(int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&View(), &press);
    }
    // ProgramTest::Start stops the status timer, so a test sends its message, id 1, before it
    // reads the status line or the encoding field.
    void Tick() { WinSendMsg(hwndClient, WM_TIMER, MPFROMSHORT(1), nullptr); }
    QImage Painted()
    {
        QImage image(300, 40, QImage::Format_RGB32);
        QPainter painter(&image);
        View().PaintTo(painter, image.rect());
        return image;
    }
};

// ---- The encoding a load decides, and saving every byte back ------------------------

struct LoadRow {
    const char* name;
    std::string bytes;
    ULONG codePage;
};

class Utf8Loads : public Utf8Test, public ::testing::WithParamInterface<LoadRow> {};

TEST_P(Utf8Loads, DecideTheEncodingAndSaveEveryByteBack)
{
    const LoadRow& r = GetParam();
    Open(r.bytes);
    EXPECT_EQ(CodePage(), r.codePage);
    // An edit made and taken back, then Save: the file is as it was.
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(3), MPFROMLONG(3));
    // Offset 3 lies inside the ü of kMixed, between C3 and BC, so the round trip also covers a
    // position that is no character boundary. Backspace has to remove just the X for the bytes to
    // match again.
    Key(Qt::Key_X, "X");
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Saved(), r.bytes);
}

// The stray E9 leaves the file UTF-8 because valid sequences, ü and ß, stand beside it. The last
// three rows have bytes above 7F but no valid sequence: C0 AF spells a slash in two bytes, ED A0
// 80 is the surrogate U+D800, and E2 82 lacks the third byte that would make it a euro sign.
INSTANTIATE_TEST_SUITE_P(
    Files, Utf8Loads,
    ::testing::Values(LoadRow{"MixedUtf8IsUtf8", kMixed, MLE_CP_UTF8},
                      LoadRow{"AsciiIsUtf8", "plain ASCII\n", MLE_CP_UTF8},
                      LoadRow{"OneStrayByteAmongUtf8IsUtf8", "caf\xE9 " + kGruesse, MLE_CP_UTF8},
                      LoadRow{"OverlongFormIsWindows1252", "a\xC0\xAF", 1252},
                      LoadRow{"SurrogateIsWindows1252", "a\xED\xA0\x80", 1252},
                      LoadRow{"CutSequenceAtTheEndIsWindows1252", "ab\xE2\x82", 1252}),
    qvtest::RowName());

// ---- Keys and typing step over whole characters ----------------------------------

struct KeyRow {
    const char* name;
    std::string text;
    std::vector<std::pair<int, QString>> keys;
    std::string after;
    std::string encoding = {}; // empty: the bytes decide
};

class Utf8Keys : public Utf8Test, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(Utf8Keys, EditWholeCharacters)
{
    const KeyRow& r = GetParam();
    Open(r.text, r.encoding);
    for (const auto& [key, text] : r.keys)
        Key(key, text);
    EXPECT_EQ(Text(), r.after);
}

const QString kEAcute = QString(QChar(0xE9));
const QString kEuro = QString(QChar(0x20AC));

// In the first row three Rights pass G, r and ü, four bytes, so X lands at offset 4, before ß. In
// CodePage850StepsOverBytes the C3 A9 that UTF-8 reads as é counts as two characters: two Rights
// reach offset 2 and Backspace takes only A9.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Keys,
    ::testing::Values(
        KeyRow{"RightThreeTimesInGruesseThenX", kGruesse, {{Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_X, "X"}},
               "Gr\xC3\xBCX\xC3\x9F" "e"},
        KeyRow{"BackspaceAfterEAcuteRemovesTwoBytes", "caf\xC3\xA9", {{Qt::Key_End, {}}, {Qt::Key_Backspace, {}}}, "caf"},
        KeyRow{"DelTakesALetterWithItsCombiningMark", "e\xCC\x81x", {{Qt::Key_Delete, {}}}, "x"},
        KeyRow{"LeftStepsOverEmojiAndCjk", "a\xE4\xB8\xAD\xF0\x9F\x98\x80",
               {{Qt::Key_End, {}}, {Qt::Key_Left, {}}, {Qt::Key_Left, {}}, {Qt::Key_X, "X"}},
               "aX\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        KeyRow{"OverwriteReplacesAWholeCharacter", "caf\xC3\xA9!",
               {{Qt::Key_End, {}}, {Qt::Key_Left, {}}, {Qt::Key_Left, {}}, {Qt::Key_Insert, {}}, {Qt::Key_E, "e"}},
               "cafe!"},
        KeyRow{"AKeyWhoseTextIsBeyondUFFFFTypesIt", "a", {{Qt::Key_End, {}}, {0x1F600, QString::fromUtf8("\xF0\x9F\x98\x80")}},
               "a\xF0\x9F\x98\x80"},
        KeyRow{"TypingIntoUtf8WritesUtf8", "", {{Qt::Key_Eacute, kEAcute}, {0x20AC, kEuro}}, "\xC3\xA9\xE2\x82\xAC"},
        KeyRow{"TypingIntoCodePage850WritesItsBytes", "\xFF", {{Qt::Key_End, {}}, {Qt::Key_Eacute, kEAcute}, {0x20AC, kEuro}},
               "\xFF\x82?", "IBM850"},
        KeyRow{"CodePage850StepsOverBytes", "\xC3\xA9\xFFz",
               {{Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Backspace, {}}}, "\xC3\xFFz", "ibm850"},
        KeyRow{"TypingIntoLatin1WritesItsBytes", "caf\xE9", {{Qt::Key_End, {}}, {Qt::Key_Eacute, kEAcute}, {0x20AC, kEuro}},
               "caf\xE9\xE9?", "latin1"},
        KeyRow{"TypingIntoWindows1252WritesTheEuro", "caf\xE9", {{Qt::Key_End, {}}, {0x20AC, kEuro}}, "caf\xE9\x80",
               "cp1252"}),
    qvtest::RowName());

// ---- A character is what a reader sees: an extended grapheme cluster ----------------

struct ClusterRow {
    const char* name;
    std::string bytes; // one user-perceived character of several code points
};

// The neighbours a and b show whether a key takes too little or too much: a leftover code point or
// a missing letter changes the text.
class Utf8Clusters : public Utf8Test, public ::testing::WithParamInterface<ClusterRow> {
protected:
    // Opens "a", the character, "b"; the keys; the text after them.
    std::string After(const std::vector<std::pair<int, QString>>& keys)
    {
        Open("a" + GetParam().bytes + "b");
        for (const auto& [key, text] : keys)
            Key(key, text);
        return Text();
    }
};

TEST_P(Utf8Clusters, EveryKeyTakesTheCharacterWhole)
{
    const std::string c = GetParam().bytes;
    const QString typed = QString::fromStdString(c);
    EXPECT_EQ(After({{Qt::Key_Home, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_X, "X"}}), "a" + c + "Xb")
        << "Right";
    EXPECT_EQ(After({{Qt::Key_End, {}}, {Qt::Key_Left, {}}, {Qt::Key_Left, {}}, {Qt::Key_X, "X"}}), "aX" + c + "b")
        << "Left";
    EXPECT_EQ(After({{Qt::Key_End, {}}, {Qt::Key_Left, {}}, {Qt::Key_Backspace, {}}}), "ab") << "Backspace";
    EXPECT_EQ(After({{Qt::Key_Home, {}}, {Qt::Key_Right, {}}, {Qt::Key_Delete, {}}}), "ab") << "Del";
    EXPECT_EQ(After({{Qt::Key_Home, {}}, {Qt::Key_Right, {}}, {Qt::Key_Insert, {}}, {Qt::Key_X, "x"}}), "axb")
        << "overwriting the character";
    // The typed text replaces a alone, though it holds several code points; one replacement per
    // code point would eat into what follows. Insert has to switch overwriting on here although
    // the case before did so too, which works only if a new start begins in insert mode.
    EXPECT_EQ(After({{Qt::Key_Home, {}}, {Qt::Key_Insert, {}}, {Qt::Key_unknown, typed}}), c + c + "b")
        << "overwriting with the character takes one";
    EXPECT_EQ(After({{Qt::Key_End, {}}, {Qt::Key_unknown, typed}, {Qt::Key_Backspace, {}}}), "a" + c + "b")
        << "typing it and Backspace";
    // The caret stands before b; a is column 1 and the character column 2, which gives 3 however
    // many bytes or code points it has.
    After({{Qt::Key_Home, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}}});
    Tick();
    EXPECT_EQ(Status(), "line: 1     col: 3    ");
}

// Each row joins its code points for a different reason, from a combining mark to a virama between
// two consonants. The family is the longest: four emoji of four bytes and three joiners of three
// make 25 bytes that count as one character.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Clusters,
    ::testing::Values(ClusterRow{"EWithCombiningAcute", "e\xCC\x81"},
                      ClusterRow{"FlagOfTwoRegionalIndicators", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
                      ClusterRow{"FamilyJoinedByZeroWidthJoiners",
                                 "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                                 "\xE2\x80\x8D\xF0\x9F\x91\xA6"},
                      ClusterRow{"ThumbWithSkinTone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
                      ClusterRow{"HangulJamoSyllable", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"},
                      ClusterRow{"DevanagariConjunct", "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7"}),
    qvtest::RowName());

TEST_F(Utf8Test, AnInputMethodCommitBeyondUFFFFIsTyped)
{
    Open("a");
    Key(Qt::Key_End);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xF0\x9F\x98\x80"));
    QApplication::sendEvent(&View(), &commit);
    EXPECT_EQ(Text(), "a\xF0\x9F\x98\x80");
}

TEST_F(Utf8Test, PastingWebTextWritesNoControlByte)
{
    Open("\xFF", "IBM850");
    // Code page 850 pictures the bullet, heart and smiley only as the glyphs of control bytes 07,
    // 03 and 01. Pasting must not write those bytes, so each becomes '?', as does the real 07 at
    // the end; é has its own byte, 82.
    QApplication::clipboard()->setText(QString::fromUtf8("\xE2\x80\xA2 \xE2\x99\xA5 \xE2\x98\xBA \xC3\xA9\x07"));
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(1), MPFROMLONG(1));
    WinSendMsg(hwndMLE, MLM_PASTE, nullptr, nullptr);
    EXPECT_EQ(Text(), "\xFF? ? ? \x82?");
    Open("");
    // The clipboard still holds the same text. UTF-8 can write the three signs, so only the
    // control character turns into '?'.
    WinSendMsg(hwndMLE, MLM_PASTE, nullptr, nullptr);
    EXPECT_EQ(Text(), "\xE2\x80\xA2 \xE2\x99\xA5 \xE2\x98\xBA \xC3\xA9?");
    // Copy gives the characters back.
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(3));
    WinSendMsg(hwndMLE, MLM_COPY, nullptr, nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), QString(QChar(0x2022)));
}

TEST_F(Utf8Test, StatusColumnCountsCharactersAndTheFieldNamesTheEncoding)
{
    auto field = [this] {
        Tick();
        CHAR text[32] = "";
        WinQueryWindowText(hwndEncoding, sizeof text, text);
        return std::string(text);
    };
    Open(kGruesse);
    Key(Qt::Key_End);
    Tick();
    // Grüße has five characters in seven bytes; columns count from 1, so the end is column 6, not
    // 8.
    EXPECT_EQ(Status(), "line: 1     col: 6    ");
    EXPECT_EQ(field(), "UTF-8");
    Open("caf\xE9");
    Key(Qt::Key_End);
    Tick();
    EXPECT_EQ(Status(), "line: 1     col: 5    ");
    EXPECT_EQ(field(), "Windows-1252");
    Open("\xEF\xBB\xBF" "caf\xC3\xA9");
    Tick();
    EXPECT_EQ(field(), "UTF-8 BOM");
    Command(IDM_NEW);
    EXPECT_EQ(field(), "UTF-8") << "a new document is UTF-8";
}

// Far into a long line the column is counted while the program is idle:
// Ctrl+End returns at once, the status line shows "col: ..." and then the
// column, also after an edit at the line's start.
TEST_F(Utf8Test, StatusColumnFarIntoALongLineIsCountedInSlicesAndThenShown)
{
    // "café é word ": 15 bytes, 12 characters (one é with a combining acute).
    std::string line;
    // The line is 3,000,000 bytes long and has 2,400,000 characters, so the caret's column is too
    // far off to be counted within one tick.
    const int copies = 200000;
    for (int i = 0; i < copies; ++i)
        line += "caf\xC3\xA9 e\xCC\x81 word ";
    Open(line);
    const auto column = [](long col) {
        char text[64];
        std::snprintf(text, sizeof text, "line: %-5d col: %-5ld", 1, col);
        return std::string(text);
    };
    // Pumping gives the idle count its turns. The limit of 10000 makes a count that never ends
    // fail the comparison instead of hanging the test.
    const auto counted = [this] {
        for (int i = 0; i < 10000 && Status().find("col: ...") != std::string::npos; ++i)
            Pump();
        return Status();
    };
    Key(Qt::Key_End);
    Tick();
    EXPECT_EQ(Status(), "line: 1     col: ...");
    EXPECT_EQ(counted(), column(12L * copies + 1));

    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    // Shifts every offset after it by one, so a column remembered from the first count is out of
    // date: the end is now 2400002.
    Key(Qt::Key_X, "x");
    Key(Qt::Key_End);
    Tick();
    EXPECT_EQ(counted(), column(12L * copies + 2));
}

// ---- Find: the field gives the document's encoding, within 50 bytes -----------------

class Utf8Find : public Utf8Test {
protected:
    // Types `typed` into the Find field as characters and presses OK.
    void Find(const QString& typed)
    {
        // The answer is registered before IDM_FIND because the dialog is modal and would otherwise
        // open with nobody to answer it. Clearing first leaves typed as the whole target, also on
        // a second search in the same test.
        pmscript::AnswerDialog([typed](HWND dlg) {
            auto* field = qobject_cast<QLineEdit*>(WidgetOf(WinWindowFromID(dlg, ID_FINDTARGET)));
            field->clear();
            field->insert(typed);
            WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
        });
        Command(IDM_FIND);
    }
    LONG Sel(ULONG which)
    {
        return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYSEL, MPFROMLONG(which), nullptr)));
    }
};

TEST_F(Utf8Find, FindSelectsTheWordInEitherEncoding)
{
    Open("Ein caf\xC3\xA9 und Einf\xC3\xBChrung");
    Find(QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(Sel(MLFQS_MINSEL), 4);
    EXPECT_EQ(Sel(MLFQS_MAXSEL), 9);
    // The capital Ü is C3 9C and the ü in the text C3 BC, so ignoring case has to work beyond
    // ASCII.
    Find(QString::fromUtf8("EINF\xC3\xBCHRUNG"));
    EXPECT_EQ(Sel(MLFQS_MINSEL), 14);
    Open("\xFF" "caf\x82", "IBM850");
    Find(QString::fromUtf8("caf\xC3\xA9"));
    // After the leading FF the word is four bytes in code page 850, since é is the single byte 82:
    // 1 to 5.
    EXPECT_EQ(Sel(MLFQS_MINSEL), 1);
    EXPECT_EQ(Sel(MLFQS_MAXSEL), 5);
    EXPECT_TRUE(pmscript::MessageBoxes().empty());
}

TEST_F(Utf8Find, TheFieldKeepsFiftyBytesWithoutCuttingACharacter)
{
    Open("x");
    pmscript::AnswerMessageBox(MBID_OK); // not found
    Find(QString(26, QChar(0xE9))); // 52 bytes
    std::string fits;
    for (int i = 0; i < 25; ++i)
        fits += "\xC3\xA9";
    EXPECT_EQ(std::string(szFindText), fits);
}

// Text pasted into the field is cut to 50 bytes where a character ends:
// never the "e" of an "e" with a combining acute, nor half of a flag.
TEST_F(Utf8Find, APasteIntoTheFieldIsCutWhereACharacterEnds)
{
    struct Row {
        std::string pasted;
        std::string kept;
    };
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    // In the first row 49 bytes leave room for the e alone, but not for its mark, so both go. In
    // the second, 44 plus a flag is 52: half of it would fit, yet none is kept. In the third, 38 +
    // 8 + 3 + 1 is exactly 50, so only the last b is lost.
    const Row rows[] = {
        {std::string(49, 'a') + "e\xCC\x81", std::string(49, 'a')},
        {std::string(44, 'a') + flag + flag, std::string(44, 'a')},
        {std::string(38, 'a') + flag + "e\xCC\x81" + "bb", std::string(38, 'a') + flag + "e\xCC\x81" + "b"},
    };
    Open("x");
    for (const Row& row : rows) {
        QApplication::clipboard()->setText(QString::fromUtf8(row.pasted.data(), qsizetype(row.pasted.size())));
        pmscript::AnswerMessageBox(MBID_OK); // not found
        pmscript::AnswerDialog([](HWND dlg) {
            auto* field = qobject_cast<QLineEdit*>(WidgetOf(WinWindowFromID(dlg, ID_FINDTARGET)));
            field->clear();
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QApplication::sendEvent(field, &paste);
            WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
        });
        Command(IDM_FIND);
        EXPECT_EQ(std::string(szFindText), row.kept) << row.pasted;
    }
}

// ---- Bytes outside a sequence, and the clean-up --------------------------------------

TEST_F(Utf8Test, AnInvalidByteShowsAsAMarkerOfItsValueAndIsSaved)
{
    Open("ab");
    const QImage plain = Painted();
    // Inserted by a request of the program, as the clean-up's are.
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(1), MPFROMLONG(1));
    // MLM_INSERT takes bytes, so E9 goes in as it is, where a typed é would be encoded as two. It
    // opens a three-byte sequence that b cannot continue, which leaves it invalid.
    WinSendMsg(hwndMLE, MLM_INSERT, const_cast<char*>("\xE9"), nullptr);
    EXPECT_EQ(CodePage(), MLE_CP_UTF8) << "the encoding stays with the document";
    const QImage marked = Painted();
    EXPECT_NE(marked, plain);
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(1), MPFROMLONG(2));
    WinSendMsg(hwndMLE, MLM_INSERT, const_cast<char*>("\xE8"), nullptr);
    EXPECT_NE(Painted(), marked) << "the marker shows which byte it is";
    EXPECT_EQ(Saved(), "a\xE8" "b");
}

TEST_F(Utf8Test, CleanUpWritesEntitiesInTheDocumentsEncoding)
{
    // The first text is plain ASCII and opens as UTF-8; the FF of the second marks it for opening
    // as code page 850, where ä is 84 and ß is E1.
    for (const auto& [before, after] : {std::pair<std::string, std::string>{"&auml;&szlig;", "\xC3\xA4\xC3\x9F"},
                                        {"\xFF&auml;&szlig;", "\xFF\x84\xE1"}}) {
        Open(before, before[0] == '\xFF' ? "IBM850" : "");
        Command(IDM_HTMLCLEAN);
        // The clean-up may still be at work on its thread when Command returns; messages are
        // dispatched until the flag clears, and only then is the text read.
        while (fCleanThreadRunning)
            Pump();
        EXPECT_EQ(Text(), after);
    }
}

} // namespace

// Files in their own characters, through the real program with real keys
// and clicks: the encoding a load detects and the status line's word on it,
// typing in the document's encoding, the encoding changed from its field and
// from the context menu (same bytes), --encoding, and Find's characters
// across documents and encodings.
#include "program.h"

#include "common/globals.h"
#include "editing/editing.h"

#include "mle/view/mleview.h"
#include "pmdlg.h"
#include "pmmle.h"
#include "qt/windowinternals.h"
#include "testhooks/pmscript.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>

namespace {

// Some literals are split because a hex escape takes in every hex digit after it: written in one
// piece, the "e" following \xDF would become part of the escape.
const char* const kLatin1 = "Caf\xE9 r\xE9sum\xE9 na\xEFve / Z\xFCrich Gr\xF6\xDF" "e \xC4pfel\n";
const QString kLatin1Text = QString::fromUtf8("Café résumé naïve / Zürich Größe Äpfel\n");
// The first line is valid UTF-8. In the second, E9 is followed by a blank and not by a
// continuation byte, which makes it the one stray byte.
const char* const kStrayLog = "Gr\xC3\xB6\xC3\x9F" "e Stra\xC3\x9F" "e\ncaf\xE9 ok\n";
// The bytes 80, 93, 94 and 96 are printable in Windows-1252 but control codes in ISO-8859-1, which
// is what tells the two apart here.
const char* const kSmartQuotes = "He said \x93hello\x94 \x96 it costs 5 \x80\n";

class EncodingTest : public ProgramTest {
protected:
    // Writes the same doc.txt each time and starts the program on it, with the options before the
    // path. The bytes come as a std::string, so content with NULs needs an explicit length.
    void Open(const std::string& bytes, std::vector<std::string> options = {})
    {
        WriteFile(Path("doc.txt"), bytes);
        options.push_back(Path("doc.txt").string());
        Start(options);
    }
    ULONG CodePage() { return LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYCODEPAGE, nullptr, nullptr)); }
    std::string Field()
    {
        // The timer message is sent by hand, so the field is read after an update and the test
        // need not wait for the real timer.
        WinSendMsg(hwndClient, WM_TIMER, MPFROMSHORT(1), nullptr);
        CHAR text[32] = "";
        WinQueryWindowText(hwndEncoding, sizeof text, text);
        return text;
    }
    MleView& View() { return *qobject_cast<MleView*>(WidgetOf(hwndMLE)); }
    // Delivers the key straight to the editor's view, whatever has the focus. The editor gets the
    // key code and the typed text separately, so a character key needs both.
    void Key(int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&View(), &press);
        Pump();
    }
    // Goes through the clipboard to get characters instead of the document's bytes. It leaves
    // everything selected, so a test that types afterwards must set the cursor first.
    QString Copied()
    {
        WinSendMsg(hwndMLE, MLM_SELECTALL, nullptr, nullptr);
        WinSendMsg(hwndMLE, MLM_COPY, nullptr, nullptr);
        return QApplication::clipboard()->text();
    }
    std::string Saved()
    {
        Command(IDM_SAVE);
        return ReadFile(Path("doc.txt"));
    }
    QMenu* Popup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    // Chooses the item named `name` of an open menu with the mouse.
    void Choose(QMenu* menu, const QString& name)
    {
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            // The label may hold a mnemonic mark and, behind a tab, a shortcut; both are cut off
            // before comparing. text() returns a copy, so the menu itself is unchanged.
            if (a->text().remove('&').section('\t', 0, 0) == name) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                Pump();
                // The click may close the menu, so the loop must not go on through its actions.
                return;
            }
        }
        ADD_FAILURE() << "no item " << name.toStdString();
    }
    QAction* Checked(QMenu* menu)
    {
        for (QAction* a : menu->actions())
            if (a->isChecked())
                return a;
        return nullptr;
    }
    QImage Painted()
    {
        QImage image(300, 40, QImage::Format_RGB32);
        QPainter painter(&image);
        View().PaintTo(painter, image.rect());
        return image;
    }
};

TEST_F(EncodingTest, ALatin1FileShowsItsLettersAndTypingWritesLatin1)
{
    Open(kLatin1);
    // Either page will do: all the accented bytes in kLatin1 are C0 or above, where Windows-1252
    // and ISO-8859-1 agree.
    EXPECT_TRUE(CodePage() == 1252 || CodePage() == 28591) << CodePage();
    const std::string field = Field();
    EXPECT_TRUE(field == "Windows-1252" || field == "ISO-8859-1") << field;
    EXPECT_EQ(Status(), " File: " + Path("doc.txt").string() + "   Bytes read:" + std::to_string(std::strlen(kLatin1)) +
                            "   Not UTF-8: shown as " + field);
    EXPECT_EQ(Copied(), kLatin1Text);
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(4), MPFROMLONG(4)); // after "Café"
    Key(Qt::Key_Eacute, QString(QChar(0xE9)));
    // "Café" is four bytes in Latin-1, so position 4 lies behind it. The typed letter must be
    // saved as the single byte E9, with the rest of the file following unchanged.
    EXPECT_EQ(Saved(), std::string("Caf\xE9\xE9") + (kLatin1 + 4));
}

TEST_F(EncodingTest, AUtf8LogWithOneStrayByteStaysUtf8WithAMarker)
{
    Open(kStrayLog);
    EXPECT_EQ(CodePage(), MLE_CP_UTF8);
    EXPECT_EQ(Field(), "UTF-8");
    EXPECT_EQ(Status(), " File: " + Path("doc.txt").string() + "   Bytes read:" + std::to_string(std::strlen(kStrayLog)))
        << "nothing to say about the encoding";
    // The stray byte takes a marker's width.
    const mle::Metrics& m = View().GetMetrics();
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    Key(Qt::Key_Udiaeresis, QString(QChar(0xFC)));
    EXPECT_EQ(Saved(), std::string("\xC3\xBC") + kStrayLog) << "ü as C3 BC, the stray byte kept";
    const mle::Layout rows = View().GetEditor().Rows();
    // The first line takes 16 bytes with its newline, since ö and ß are two bytes each, and the ü
    // typed in front adds 2. The second line thus starts at 18 and is 7 bytes long; offset 4 is
    // just behind the stray byte.
    const IPT line2 = 2 + 16;
    EXPECT_DOUBLE_EQ(rows.XOf({line2, line2 + 7}, line2 + 4),
                     m.widths.advance['c'] + m.widths.advance['a'] + m.widths.advance['f'] + m.widths.invalidWidth);
}

TEST_F(EncodingTest, TheFieldAndTheContextMenuChangeTheEncodingOverTheSameBytes)
{
    Open(kSmartQuotes);
    EXPECT_EQ(CodePage(), 1252u);
    EXPECT_EQ(Copied(), QString::fromUtf8("He said “hello” – it costs 5 €\n"));
    // Typing a letter and deleting it leaves the text as it was but puts something in the undo
    // history, for the check at the end.
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(3), MPFROMLONG(3));
    Key(Qt::Key_X, "x");
    Key(Qt::Key_Backspace);
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(2), MPFROMLONG(5));
    // Remembered and not assumed, because what matters is that changing the encoding leaves the
    // flag alone.
    const bool modified = LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYCHANGED, nullptr, nullptr)) != 0;

    // A click on the field: the encodings, Windows-1252 checked.
    QWidget* field = WidgetOf(hwndEncoding);
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    Pump();
    QMenu* menu = Popup();
    ASSERT_NE(menu, nullptr) << "a click on the field opens the encodings";
    ASSERT_NE(Checked(menu), nullptr);
    EXPECT_EQ(Checked(menu)->text().remove('&'), "Windows-1252");
    Choose(menu, "CP850");
    EXPECT_EQ(CodePage(), 850u);
    EXPECT_EQ(Field(), "CP850");
    // No byte has changed, only its reading: in CP850 the bytes 93, 94, 96 and 80 are ô, ö, û and
    // Ç.
    EXPECT_EQ(Copied(), QString::fromUtf8("He said ôhelloö û it costs 5 Ç\n"));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYCHANGED, nullptr, nullptr)) != 0, modified)
        << "the modified flag stays";

    // Back through the context menu's Encoding submenu, from the keyboard.
    Key(Qt::Key_Menu);
    menu = Popup();
    ASSERT_NE(menu, nullptr);
    QAction* encodings = menu->actions().last();
    EXPECT_EQ(encodings->text().remove('&'), "Encoding");
    ASSERT_NE(encodings->menu(), nullptr);
    EXPECT_EQ(Checked(encodings->menu())->text().remove('&'), "CP850");
    // The submenu has to be open on the screen before Choose can click in it, so it is opened with
    // the Right key first.
    menu->setActiveAction(encodings);
    QTest::keyClick(menu, Qt::Key_Right);
    Pump();
    Choose(encodings->menu(), "Windows-1252");
    EXPECT_EQ(CodePage(), 1252u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, MLM_UNDO, nullptr, nullptr)), TRUE) << "the undo history stays";
    // Redo takes back the undo just made, so the document is again as it was after the Backspace
    // and the saved bytes can be compared with the original.
    WinSendMsg(hwndMLE, MLM_REDO, nullptr, nullptr);
    EXPECT_EQ(Saved(), kSmartQuotes) << "the same bytes throughout";
}

TEST_F(EncodingTest, TheCommandLineNamesTheEncodingAsIconvDoes)
{
    const std::string koi8 = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2\n"; // Привет, мир
    Open(koi8, {"--encoding", "koi8-r"});
    // 20866 is the code page number of KOI8-R.
    EXPECT_EQ(CodePage(), 20866u);
    EXPECT_EQ(Status(), " File: " + Path("doc.txt").string() + "   Bytes read:" + std::to_string(koi8.size()))
        << "the user chose it: nothing to tell";
    EXPECT_EQ(Field(), "KOI8-R");
    EXPECT_EQ(Copied(), QString::fromUtf8("Привет, мир\n"));
}

TEST_F(EncodingTest, TypingACharacterThePageLacksTellsOnce)
{
    Open(kLatin1, {"--encoding", "ISO-8859-1"});
    Key(Qt::Key_End);
    // The euro sign does not exist in ISO-8859-1, so it goes in as a question mark and the status
    // line says so.
    Key(0x20AC, QString(QChar(0x20AC)));
    EXPECT_EQ(Status(), " Characters that ISO-8859-1 lacks were typed as ?");
    WinSendMsg(hwndClient, WM_TIMER, MPFROMSHORT(1), nullptr);
    EXPECT_EQ(Status(), " Characters that ISO-8859-1 lacks were typed as ?") << "kept until the cursor moves";
    Key(Qt::Key_Home);
    // Home has moved the cursor, so this tick replaces the notice with the position. The status
    // still shows column 1 after the next key because no further tick has been sent.
    WinSendMsg(hwndClient, WM_TIMER, MPFROMSHORT(1), nullptr);
    Key(0x20AC, QString(QChar(0x20AC)));
    EXPECT_EQ(Status(), "line: 1     col: 1    ") << "told once";
    // The first question mark was typed at the end of the line, before the newline, and the second
    // at its start. The substr drops the newline so that it can follow the last mark.
    EXPECT_EQ(Saved(), std::string("?") + std::string(kLatin1).substr(0, std::strlen(kLatin1) - 1) + "?\n");
}

TEST_F(EncodingTest, AUtf16FileIsShownAsBytesWithANotice)
{
    // The length is given because the text contains NULs, at which the plain constructor would
    // stop. The first two bytes are the little-endian byte order mark.
    const std::string utf16("\xFF\xFEH\0i\0\n\0", 8);
    Open(utf16);
    EXPECT_EQ(CodePage(), MLE_CP_850);
    EXPECT_EQ(Status(), " File: " + Path("doc.txt").string() +
                            "   Bytes read:8   UTF-16 is not edited as text: shown as bytes in CP850");
    EXPECT_EQ(Saved(), utf16);
}

TEST_F(EncodingTest, NulAndTheNoBreakSpaceOfCodePage850AreVisible)
{
    // The picture with a plain blank is the reference: a NUL or FF drawn as nothing would look the
    // same as it.
    Open("A B", {"--encoding", "IBM850"});
    const QImage space = Painted();
    Open(std::string("A\0B", 3), {"--encoding", "IBM850"});
    EXPECT_NE(Painted(), space) << "NUL";
    Open("A\xFF" "B", {"--encoding", "IBM850"});
    EXPECT_NE(Painted(), space) << "the no-break space";
}

// ---- Find keeps characters ----------------------------------------------------------

class EncodingFind : public EncodingTest {
protected:
    // Queues what to do in the dialog, then opens it. The target is captured by value because the
    // function runs later, and is put in through the Qt field as characters, so no code page comes
    // between.
    void Find(const QString& typed)
    {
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

TEST_F(EncodingFind, TheTargetSurvivesAnotherDocumentAndEncoding)
{
    pmscript::ClearMessageBoxes();
    Open("ein caf\xC3\xA9\n");
    Find(QString::fromUtf8("café"));
    EXPECT_EQ(Sel(MLFQS_MINSEL), 4);
    Open("noch ein caf\xE9 hier\n");
    EXPECT_NE(CodePage(), MLE_CP_UTF8);
    Command(IDM_FINDAGAIN);
    EXPECT_TRUE(pmscript::MessageBoxes().empty()) << "found";
    // "noch ein " is 9 bytes, and in this single-byte page "café" takes 4, so the match is 9 to
    // 13. The target's UTF-8 form has 5 bytes and would not match here.
    EXPECT_EQ(Sel(MLFQS_MINSEL), 9);
    EXPECT_EQ(Sel(MLFQS_MAXSEL), 13);
    // Back in code page 850 the same characters are other bytes.
    WinSendMsg(hwndMLE, MLM_SETCODEPAGE, MPFROMLONG(MLE_CP_850), nullptr);
    // In code page 850 é is the byte 82. The FF in front puts the match at 1, so a selection left
    // at the start cannot pass for a find.
    Open("\xFF" "caf\x82", {"--encoding", "IBM850"});
    Command(IDM_FINDAGAIN);
    EXPECT_EQ(Sel(MLFQS_MINSEL), 1);
    EXPECT_TRUE(pmscript::MessageBoxes().empty());
}

TEST_F(EncodingFind, AUtf8PageWithAnEntityImportsAsUtf8)
{
    WriteFile(Path("page.html"), "<html><head><meta charset=\"utf-8\"></head><body>"
                                 "<h1>Einf\xC3\xBChrung</h1><p>K&auml;se</p></body></html>\n");
    pmscript::ClearMessageBoxes();
    Start({Path("page.html").string()});
    EXPECT_EQ(CodePage(), MLE_CP_UTF8);
    // The entity must come out as the two bytes C3 A4, in the encoding that the page's own ü
    // already has.
    EXPECT_EQ(Text(), "Einf\xC3\xBChrungK\xC3\xA4se\n");
    Find(QString::fromUtf8("Einführung"));
    EXPECT_TRUE(pmscript::MessageBoxes().empty());
    // "Einführung" has ten letters, but ü takes two bytes, so the selection ends at 11.
    EXPECT_EQ(Sel(MLFQS_MAXSEL), 11);
}

} // namespace

// The habits of the text that Linux users bring, through real key and mouse
// events on the running program: word deletes, overwrite with "OVR" beside
// the status line, triple click, the primary selection with the middle
// button, and the Edit commands on a right click.
#include "program.h"

#include "common/globals.h"

#include "mle/view/mleclipboard.h"
#include "mle/view/mleview.h"
#include "pmmle.h"
#include "qt/windowinternals.h"
#include "testhooks/pmscript.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QStyleHints>
#include <QTest>

namespace {

class TextGesturesTest : public ProgramTest {
protected:
    // Gives each test the same beginning: the text in place, and the cursor at offset 0 with
    // nothing selected. The program is started here, so tests do not call Start themselves.
    void StartWith(const std::string& text)
    {
        Start();
        SetText(text);
        WinSendMsg(hwndMLE, MLM_SETCODEPAGE, MPFROMLONG(0), nullptr); // read as a loaded file would be
        Select(0, 0);
    }
    // Valid once the program is started. The cast yields null for a widget of another class, so
    // hwndMLE must belong to a MleView.
    MleView& View() { return *qobject_cast<MleView*>(WidgetOf(hwndMLE)); }
    // Offsets count bytes, not characters. Equal values place the cursor without selecting.
    void Select(LONG anchor, LONG cursor) { WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(anchor), MPFROMLONG(cursor)); }
    LONG Sel(ULONG which) { return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYSEL, MPFROMLONG(which), nullptr))); }
    // The anchor comes first and the cursor second, so a selection made backwards has the larger
    // number first.
    std::pair<LONG, LONG> Selection() { return {Sel(MLFQS_ANCHORSEL), Sel(MLFQS_CURSORSEL)}; }

    // Printing keys need their character in text, as Qt does not derive it from the key code.
    // sendEvent delivers at once and does not take the event over, so it can live on the stack;
    // Pump then lets the program finish what the key set off.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&View(), &press);
        Pump();
    }
    // The middle of a character cell of the viewport.
    QPointF At(int column, int row)
    {
        // Columns and rows count from 0, and columns are cells and not bytes. A cell is taken to
        // be as wide as an "m", so this needs text of even width. At 0.3 the point is nearer the
        // cell's left edge, so a click at column 2 puts the cursor before that character, at
        // offset 2.
        const mle::Metrics& m = View().GetMetrics();
        return QPointF(3 + (column + 0.3) * m.widths.advance['m'], (row + 0.5) * m.lineHeight);
    }
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPointF at, quint64 timestamp = 0)
    {
        // In a scroll area the mouse events belong to the viewport, and the positions are relative
        // to it.
        QWidget* viewport = View().viewport();
        // Qt reports the buttons as they are after the event: none once released, but still held
        // on a press, a double click or a move.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        // Repeated clicks are told apart by this time and not by the clock, so a test sets the
        // interval exactly and does not have to wait.
        event.setTimestamp(timestamp);
        QApplication::sendEvent(viewport, &event);
        Pump();
    }
    // A click as the window system reports one: press and release.
    void Click(Qt::MouseButton button, QPointF at, quint64 timestamp = 0)
    {
        Mouse(QEvent::MouseButtonPress, button, at, timestamp);
        Mouse(QEvent::MouseButtonRelease, button, at, timestamp);
    }
    // A double click as the window system reports one: press, release, double click, release.
    void DoubleClick(QPointF at, quint64 timestamp)
    {
        // All four events carry the same time, so a following Click measures its interval from the
        // timestamp given here.
        Click(Qt::LeftButton, at, timestamp);
        Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, at, timestamp);
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, at, timestamp);
    }
    SWP PosOf(HWND hwnd)
    {
        SWP swp;
        WinQueryWindowPos(hwnd, &swp);
        return swp;
    }
    // Runs the client's timer work at once; without it the status line would not yet show the
    // cursor.
    void Tick() { WinSendMsg(hwndClient, WM_TIMER, MPFROMSHORT(1), nullptr); }
};

TEST_F(TextGesturesTest, CtrlBackspaceAndCtrlDelDeleteAWordEachOneUndoStepEach)
{
    StartWith("one two, three");
    // The end of the text: Ctrl+Backspace takes "three" from there, bytes 9 to 14, and leaves the
    // blank before it.
    Select(14, 14);
    Key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(Text(), "one two, ");
    Key(Qt::Key_Home, Qt::ControlModifier);
    // From the start, Ctrl+Del takes "one" together with the blank after it. The two deletions
    // must not merge, so two undos bring them back one by one, latest first.
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Text(), "two, ");
    EXPECT_EQ(fModified, 1u);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "one two, ");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "one two, three");
}

// A double click selects whole characters: the "#" of a keycap takes its
// marks along, and a dash with a combining acute its accent.
TEST_F(TextGesturesTest, DoubleClickSelectsWholeCharacters)
{
    struct Row {
        std::string text;
        int column;
        std::pair<LONG, LONG> selected;
    };
    // The column is a cell and the selection is in bytes. In the third row column 6 is the "t":
    // the word begins at byte 6 with "e" and its two-byte accent, goes on with "t" at 9 and ends
    // after the two bytes of the last letter, at 12. In the fourth, two emoji of 4 bytes and the
    // 3-byte joiner make 11, and with the "x" the selection runs from 2 to 14.
    const Row rows[] = {
        {"x #\xEF\xB8\x8F\xE2\x83\xA3 y", 2, {2, 9}},
        {"a -\xCC\x81 b", 2, {2, 5}},
        {"caf\xC3\xA9 e\xCC\x81t\xC3\xA9 z", 6, {6, 12}},
        {"a \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9x z", 2, {2, 14}},
    };
    quint64 time = 1000;
    for (const Row& row : rows) {
        StartWith(row.text);
        // StartWith sets code page 0, so UTF-8 has to be chosen after it. Read byte by byte, the
        // cells would not match the columns above.
        WinSendMsg(hwndMLE, MLM_SETCODEPAGE, MPFROMLONG(MLE_CP_UTF8), nullptr);
        // Five seconds more for each row keep its clicks from counting together with those of the
        // row before.
        DoubleClick(At(row.column, 0), time += 5000);
        EXPECT_EQ(Selection(), row.selected) << row.text;
    }
}

// Far more than undo copies: the deletion keeps the text's own pieces.
TEST_F(TextGesturesTest, CtrlADelOfALargeTextIsUndoneWithTheEditBeforeIt)
{
    std::string text;
    for (int line = 0; text.size() < (std::size_t{8} << 20); ++line)
        text += "line " + std::to_string(line) + " of a large text\n";
    StartWith(text);
    Select(0, 0);
    Key(Qt::Key_X, Qt::NoModifier, "x");
    // Makes sure that the x is in before the large deletion, since the second undo below has to
    // find it as a step of its own.
    ASSERT_EQ(Text().size(), text.size() + 1);
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    ASSERT_EQ(Text(), "");
    Key(Qt::Key_Z, Qt::ControlModifier);
    // Compared inside EXPECT_TRUE so that a failure does not print 8 MiB. The first undo brings
    // back all that was deleted, the x included.
    EXPECT_TRUE(Text() == "x" + text);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Text() == text) << "the typed x is undone";
}

TEST_F(TextGesturesTest, InsertTogglesOverwriteAndOVRShowsBesideTheStatusLine)
{
    StartWith("abcd\nnext");
    Select(1, 1);
    // The status line follows the cursor on a timer tick. Doing that first gives a text that must
    // then survive the switch to overwrite.
    Tick();
    const std::string status = Status();
    ASSERT_EQ(status.rfind("line: 1", 0), 0u) << status;
    // The full width, taken while OVR is hidden: the two fields must share exactly this, and the
    // status line must get it back later.
    const SWP wide = PosOf(hwndStatus);
    EXPECT_FALSE(WinIsWindowVisible(hwndOverwrite));

    Key(Qt::Key_Insert);
    ASSERT_TRUE(WinIsWindowVisible(hwndOverwrite));
    char ovr[8];
    WinQueryWindowText(hwndOverwrite, sizeof ovr, ovr);
    EXPECT_STREQ(ovr, "OVR");
    const SWP field = PosOf(hwndOverwrite), narrow = PosOf(hwndStatus);
    EXPECT_EQ(Status(), status) << "the status line keeps its text";
    EXPECT_EQ(narrow.cx + field.cx, wide.cx) << "OVR takes the status line's right end";
    EXPECT_EQ(field.x, narrow.x + narrow.cx);
    EXPECT_EQ(field.y, narrow.y);
    EXPECT_GT(field.cx, 0);
    // grab renders the widget into an image. Any pixel unlike the top left one proves that
    // something was drawn on the background, whatever the font and colours.
    const QImage painted = WidgetOf(hwndOverwrite)->grab().toImage();
    EXPECT_GT(painted.width(), 0);
    bool drawn = false;
    for (int y = 0; y < painted.height() && !drawn; ++y)
        for (int x = 0; x < painted.width() && !drawn; ++x)
            drawn = painted.pixel(x, y) != painted.pixel(0, 0);
    EXPECT_TRUE(drawn) << "OVR is painted";

    // The cursor is at offset 1: x, y and z replace b, c and d. At the line end w is inserted, so
    // the line break and "next" stay.
    Key(Qt::Key_X, Qt::NoModifier, "x");
    Key(Qt::Key_Y, Qt::NoModifier, "y");
    Key(Qt::Key_Z, Qt::NoModifier, "z");
    Key(Qt::Key_W, Qt::NoModifier, "w");
    EXPECT_EQ(Text(), "axyzw\nnext") << "overwrites up to the line end, then inserts";

    Key(Qt::Key_Insert);
    EXPECT_FALSE(WinIsWindowVisible(hwndOverwrite));
    EXPECT_EQ(PosOf(hwndStatus).cx, wide.cx);
    // At offset 0 the q pushes the text along and replaces nothing, which shows that the second
    // Insert ended overwriting.
    Key(Qt::Key_Home);
    Key(Qt::Key_Q, Qt::NoModifier, "q");
    EXPECT_EQ(Text(), "qaxyzw\nnext");
}

TEST_F(TextGesturesTest, TripleClickSelectsTheLineButASlowOrDistantThirdClickPlacesTheCursor)
{
    StartWith("first line\nsecond line\nthird");
    // Taken from the system setting, so the times below fall on the right side of the limit on any
    // desktop.
    const quint64 interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    DoubleClick(At(2, 1), 1000);
    // "first line" and its line end take 11 bytes, so "second" is 11 to 17 and its whole line,
    // line end included, 11 to 23.
    EXPECT_EQ(Selection(), (std::pair<LONG, LONG>{11, 17})) << "the double click selects the word";
    Click(Qt::LeftButton, At(2, 1), 1000 + interval / 2);
    EXPECT_EQ(Selection(), (std::pair<LONG, LONG>{11, 23})) << "the line with its line end";
    EXPECT_TRUE(mle::SystemPrimarySelection().Text() == u"second line\n");

    DoubleClick(At(2, 0), 5000);
    Click(Qt::LeftButton, At(2, 0), 5000 + interval + 1);
    EXPECT_EQ(Selection(), (std::pair<LONG, LONG>{2, 2})) << "too late for a triple click";
    DoubleClick(At(2, 0), 9000);
    // One millisecond later is soon enough, but the click is two lines further down: "third"
    // starts at 23, and column 2 makes 25.
    Click(Qt::LeftButton, At(2, 2), 9001);
    EXPECT_EQ(Selection(), (std::pair<LONG, LONG>{25, 25})) << "too far for a triple click";
}

TEST_F(TextGesturesTest, SelectionsBecomeThePrimarySelectionWhichTheMiddleButtonPastesAsOneStep)
{
    StartWith("alpha b\x84ta\ngamma");
    // Where the window system has a primary selection, it is the one used.
    const bool x11 = QApplication::clipboard()->supportsSelection();
    // A text unlike any selection made below, so that a paste from the clipboard, or a write to
    // it, would show.
    QApplication::clipboard()->setText("clipboard");

    // With the keys: as the clipboard would get it, through the document's code page.
    Key(Qt::Key_End, Qt::ShiftModifier);
    // The byte 0x84 has become U+00E4, so the selection is handed out as Unicode text and not as
    // raw bytes.
    EXPECT_TRUE(mle::SystemPrimarySelection().Text() == u"alpha b\u00E4ta");
    if (x11) {
        EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Selection), QString::fromUtf16(u"alpha b\u00E4ta"));
    }
    // With the mouse: a drag.
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, At(0, 1));
    Mouse(QEvent::MouseMove, Qt::LeftButton, At(2, 1));
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, At(2, 1));
    // The drag replaces what the keys had selected before.
    EXPECT_TRUE(mle::SystemPrimarySelection().Text() == u"ga");

    // The middle button pastes it where it clicks, twice over, and leaves the clipboard.
    Click(Qt::MiddleButton, At(0, 0));
    EXPECT_EQ(Text(), "gaalpha b\x84ta\ngamma");
    EXPECT_EQ(Sel(MLFQS_CURSORSEL), 2);
    // The first line is now 12 bytes long, so column 12 is its end and "ga" lands before the line
    // break.
    Click(Qt::MiddleButton, At(12, 0));
    EXPECT_EQ(Text(), "gaalpha b\x84taga\ngamma") << "the pasted text stays the primary selection";
    EXPECT_EQ(QApplication::clipboard()->text(), "clipboard");
    // One undo takes away the second "ga" and leaves the first, though both came from the same
    // selection.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "gaalpha b\x84ta\ngamma") << "each paste is one step";
}

TEST_F(TextGesturesTest, AReadOnlyTextRefusesTheMiddleButtonWithTheBeepOfTyping)
{
    StartWith("abc def");
    DoubleClick(At(5, 0), 1000);
    // The primary selection has to hold text, or the middle button could be refused for want of
    // something to paste.
    ASSERT_TRUE(mle::SystemPrimarySelection().Text() == u"def");
    WinSendMsg(hwndMLE, MLM_SETREADONLY, MPFROMLONG(TRUE), nullptr); // as during the HTML clean-up
    // Each refused edit adds one to this count, so the checks below build on one another and their
    // order matters.
    const int alarms = pmscript::Alarms();
    Key(Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(pmscript::Alarms(), alarms + 1) << "typing";
    Click(Qt::MiddleButton, At(0, 0), 5000);
    EXPECT_EQ(pmscript::Alarms(), alarms + 2) << "the middle button";
    Key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(pmscript::Alarms(), alarms + 3) << "a word delete";
    EXPECT_EQ(Text(), "abc def");
    Key(Qt::Key_Left);
    EXPECT_EQ(pmscript::Alarms(), alarms + 3) << "moving is no edit";
}

// The context menu's items as shown: text before the key hint, and whether enabled.
std::vector<std::pair<std::string, bool>> Shown(QMenu* menu)
{
    std::vector<std::pair<std::string, bool>> items;
    // Menu texts carry a "&" before the shortcut letter and the key hint after a tab; both are
    // removed, so the expected lists hold plain names. Separators are left out, and the order is
    // that of the menu.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items.emplace_back(a->text().section('\t', 0, 0).remove('&').toStdString(), a->isEnabled());
    return items;
}

QAction* ActionNamed(QMenu* menu, const std::string& name)
{
    // Cleans the names as Shown does, so a name from those lists finds its action. Without a match
    // the result is null, to be checked before use.
    for (QAction* a : menu->actions())
        if (a->text().section('\t', 0, 0).remove('&').toStdString() == name)
            return a;
    return nullptr;
}

TEST_F(TextGesturesTest, RightClickOffersTheEditCommandsWhereTheyCanActAndRunsThemAsTheMenuDoes)
{
    using Items = std::vector<std::pair<std::string, bool>>;
    StartWith("abc");
    // Setting the text may leave something to undo, so the list is emptied to have Undo begin
    // disabled. Clearing the clipboard does the same for Paste.
    WinSendMsg(hwndMLE, MLM_RESETUNDO, nullptr, nullptr);
    QApplication::clipboard()->clear();
    Select(1, 2);
    // The click falls on the selected "b". It returns with the menu still open, so the menu can be
    // examined afterwards.
    Click(Qt::RightButton, At(1, 0));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "a right click opens a menu";
    EXPECT_EQ(Selection(), (std::pair<LONG, LONG>{1, 2})) << "and keeps the selection";
    // A few pixels are allowed for, as the position is rounded to whole pixels on the way.
    EXPECT_LT((menu->pos() - View().viewport()->mapToGlobal(At(1, 0).toPoint())).manhattanLength(), 4)
        << "where the click was";
    EXPECT_EQ(Shown(menu), (Items{{"Undo", false}, {"Redo", false}, {"Cut", true}, {"Copy", true}, {"Paste", false},
                                  {"Clear", true}, {"Select All", true}, {"Encoding", true}}));
    // Chosen with the mouse, Cut runs as the Edit menu's Cut.
    QAction* cut = ActionNamed(menu, "Cut");
    ASSERT_NE(cut, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(cut).center());
    Pump();
    EXPECT_EQ(Text(), "ac");
    EXPECT_EQ(QApplication::clipboard()->text(), "b");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // From the keyboard (the Menu key), at the cursor; Select All chosen there.
    Key(Qt::Key_Menu);
    // Looked up again for each opening; the earlier pointer is not used once its menu has closed.
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // After the cut there is a step to undo and a "b" to paste, but no selection left for Cut,
    // Copy and Clear.
    EXPECT_EQ(Shown(menu), (Items{{"Undo", true}, {"Redo", false}, {"Cut", false}, {"Copy", false}, {"Paste", true},
                                  {"Clear", false}, {"Select All", true}, {"Encoding", true}}));
    menu->setActiveAction(ActionNamed(menu, "Select All"));
    QTest::keyClick(menu, Qt::Key_Return);
    Pump();
    EXPECT_EQ(Selection(), (std::pair<LONG, LONG>{0, 2}));
    EXPECT_TRUE(mle::SystemPrimarySelection().Text() == u"ac") << "a selection the user made";

    // Read-only: nothing that changes the text; Esc closes the menu and sends nothing.
    WinSendMsg(hwndMLE, MLM_SETREADONLY, MPFROMLONG(TRUE), nullptr);
    Click(Qt::RightButton, At(0, 0));
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // The text is still selected, so Copy stays enabled. Undo is disabled although the cut could
    // be undone, because undoing would change the text.
    EXPECT_EQ(Shown(menu), (Items{{"Undo", false}, {"Redo", false}, {"Cut", false}, {"Copy", true}, {"Paste", false},
                                  {"Clear", false}, {"Select All", false}, {"Encoding", true}}));
    QTest::keyClick(menu, Qt::Key_Escape);
    Pump();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(Text(), "ac");
}

} // namespace

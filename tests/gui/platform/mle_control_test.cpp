// The edit control as its users see it: requests through WinSendMsg, the
// owner's notifications, keys through the key table, the mouse, and what
// gets painted.
#include "mle/view/mleclass.h"
#include "mle/view/mlekeys.h"
#include "mle/view/mlepaint.h"
#include "mle/view/mleview.h"
#include "pmmle.h"
#include "pmwin.h"
#include "qt/windowinternals.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// One WM_CONTROL notification from the edit control. For MLN_OVERFLOW, data carries the number of
// bytes that did not fit: an import of 15 bytes with a limit of 10 gives 5.
struct Notice {
    USHORT code;
    ULONG data;
};
// Shared by all tests, because a window procedure has no way to reach the fixture. SetUp and Load
// empty it, so a count covers only what happened since then.
std::vector<Notice> g_notices;

// Records the notices of window id 500, the id SetUp gives the edit control, then passes every
// message on to the default handling. If the id changes in one place, the lists stay empty and the
// counts fail.
MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CONTROL && SHORT1FROMMP(mp1) == 500)
        g_notices.push_back({SHORT2FROMMP(mp1), LONGFROMMP(mp2)});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class MleControl : public testing::Test {
protected:
    // The owner must exist before the edit control, which takes it both as parent and as owner and
    // so sends its notices there. The owner is created without WS_VISIBLE, so a test that needs
    // real scrolling or painting on screen first calls WinShowWindow on it.
    void SetUp() override
    {
        // The offscreen platform finds fonts only where it is told to.
        if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
            qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype/dejavu");
        WinInitialize(0);
        RegisterMleClass();
        WinRegisterClass(1, "MLETESTOWNER", OwnerProc, 0, 0);
        owner = WinCreateWindow(HWND_DESKTOP, "MLETESTOWNER", "", 0, 0, 0, 640, 480, NULLHANDLE, HWND_TOP, 1,
                                nullptr, nullptr);
        mle = WinCreateWindow(owner, WC_MLE, "", WS_VISIBLE | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL, 0, 0, 600,
                              400, owner, HWND_TOP, 500, nullptr, nullptr);
        ASSERT_NE(mle, NULLHANDLE);
        // Drops whatever an earlier test left behind and whatever creating the control sent.
        g_notices.clear();
    }
    void TearDown() override
    {
        WinDestroyWindow(mle);
        WinDestroyWindow(owner);
    }

    MRESULT Send(ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) { return WinSendMsg(mle, msg, mp1, mp2); }
    // Answers are read as signed numbers, so positions compare directly with IPT values and with
    // plain integers.
    LONG SendL(ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr)
    {
        return static_cast<LONG>(LONGFROMMR(Send(msg, mp1, mp2)));
    }
    // The widget behind the window handle. Tests use it to send real Qt events and to look at
    // state that no message reports, such as the metrics.
    MleView& View() { return *qobject_cast<MleView*>(WidgetOf(mle)); }
    mle::Editor& Editor() { return View().GetEditor(); }

    // Replaces the text the way the loader does: delete, then chunked imports.
    void Load(const std::string& bytes, std::size_t chunk = 32768)
    {
        // The second parameter is a length, not an end position, so the whole text is its current
        // length counted from 0.
        Send(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(static_cast<ULONG>(SendL(MLM_QUERYTEXTLENGTH))));
        // The transfer buffer must hold a full chunk: 0x8FFF is 36,863 bytes, enough for the
        // default of 32,768. A larger chunk argument would need a larger buffer.
        std::vector<char> buffer(0x8FFF);
        Send(MLM_SETIMPORTEXPORT, buffer.data(), MPFROMLONG(0x8FFF));
        // -1 means the cursor, which is at 0 once everything is deleted. Each import moves ipt
        // behind the bytes it added, while the cursor stays put, so ipt is what keeps the chunks
        // in order.
        IPT ipt = -1;
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            const std::size_t n = std::min(chunk, bytes.size() - at);
            std::memcpy(buffer.data(), bytes.data() + at, n);
            Send(MLM_IMPORT, &ipt, MPFROMLONG(static_cast<ULONG>(n)));
        }
        Send(MLM_SETCODEPAGE, MPFROMLONG(0)); // as a load does: the bytes decide
        g_notices.clear();
    }

    // Reads the text the way saving does: exports of 36,608 bytes until 0.
    std::string Save()
    {
        // The control writes into the buffer registered last, so saving registers its own before
        // the first export.
        std::vector<char> buffer(0x8F00);
        Send(MLM_SETIMPORTEXPORT, buffer.data(), MPFROMLONG(0x8F00));
        std::string out;
        IPT ipt = 0;
        for (;;) {
            // In and out value: it goes in as the room available and comes back as the room left.
            // If 10 bytes were exported it returns as 36,598. It therefore has to be set again for
            // every request.
            ULONG count = 36608;
            const LONG got = SendL(MLM_EXPORT, &ipt, &count);
            if (got == 0)
                break;
            EXPECT_EQ(count, 36608u - static_cast<ULONG>(got));
            out.append(buffer.data(), static_cast<std::size_t>(got));
        }
        // The exports move ipt along, so at the end it must equal the number of bytes collected,
        // with nothing skipped or read twice.
        EXPECT_EQ(ipt, static_cast<IPT>(out.size()));
        return out;
    }

    std::size_t Count(USHORT code) const
    {
        return static_cast<std::size_t>(
            std::count_if(g_notices.begin(), g_notices.end(), [code](const Notice& n) { return n.code == code; }));
    }

    HWND owner = NULLHANDLE;
    HWND mle = NULLHANDLE;
};

// Makes n bytes that are hard on line handling: about half of the draws are CR LF, NUL or a lone
// CR, the rest any byte value, including a lone LF.
std::string Bytes(std::mt19937& rng, std::size_t n)
{
    std::string s;
    while (s.size() < n) {
        switch (rng() % 6) {
        case 0: s += "\r\n"; break;
        case 1: s += '\0'; break;
        case 2: s += '\r'; break;
        default: s += static_cast<char>(rng() % 256); break;
        }
    }
    // A CR LF added last can overshoot by one byte, so the result is cut to exactly n and may then
    // end in a bare CR.
    s.resize(n);
    return s;
}

} // namespace

TEST_F(MleControl, LoadAndSaveThroughMessagesKeepEveryByte)
{
    // A fixed seed makes the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(850);
    // 98,427 bytes: three full chunks and a tail of 123, so four imports, the last one short.
    const std::string file = Bytes(rng, 3 * 32768 + 123);
    // The text is already empty. Notices are not cleared after this, so the count of changes below
    // also demands that deleting nothing sends none.
    Send(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(0));
    std::vector<char> buffer(0x8FFF);
    Send(MLM_SETIMPORTEXPORT, buffer.data(), MPFROMLONG(0x8FFF));
    IPT ipt = -1;
    int imports = 0;
    for (std::size_t at = 0; at < file.size(); at += 32768, ++imports) {
        const std::size_t n = std::min<std::size_t>(32768, file.size() - at);
        std::memcpy(buffer.data(), file.data() + at, n);
        EXPECT_EQ(SendL(MLM_IMPORT, &ipt, MPFROMLONG(static_cast<ULONG>(n))), static_cast<LONG>(n));
        EXPECT_EQ(ipt, static_cast<IPT>(at + n)); // moved behind the import
    }
    EXPECT_EQ(Count(MLN_CHANGE), static_cast<std::size_t>(imports)); // one per request, not per byte
    EXPECT_EQ(SendL(MLM_QUERYTEXTLENGTH), static_cast<LONG>(file.size()));
    EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_CURSORSEL)), 0); // imports leave the cursor
    // Compared inside EXPECT_TRUE, so that a failure does not print some 98,000 bytes of binary
    // twice.
    EXPECT_TRUE(Save() == file);

    // Loading again replaces everything.
    Load("short\r\n");
    EXPECT_EQ(Save(), "short\r\n");
}

// With a limit of 10 and 15 bytes offered, the import must store the first 10, return 10, leave
// ipt at 10 and report the other 5.
TEST_F(MleControl, ImportBeyondTheLimitTakesWhatFitsAndReportsTheRest)
{
    EXPECT_EQ(SendL(MLM_QUERYTEXTLIMIT), MLE_TEXTLIMIT);
    Send(MLM_SETTEXTLIMIT, MPFROMLONG(10));
    char buffer[] = "0123456789ABCDE";
    Send(MLM_SETIMPORTEXPORT, buffer, MPFROMLONG(15));
    IPT ipt = -1;
    EXPECT_EQ(SendL(MLM_IMPORT, &ipt, MPFROMLONG(15)), 10);
    EXPECT_EQ(ipt, 10);
    EXPECT_EQ(Save(), "0123456789");
    ASSERT_EQ(Count(MLN_OVERFLOW), 1u);
    // Looks at the first notice of any kind, so the overflow must also arrive ahead of the change
    // notice for the 10 bytes that were stored.
    EXPECT_EQ(g_notices.front().data, 5u);
    // Typing at the limit is refused the same way.
    g_notices.clear();
    Send(MLM_INSERT, MPFROMP("xy"));
    EXPECT_EQ(SendL(MLM_QUERYTEXTLENGTH), 10);
    EXPECT_EQ(Count(MLN_OVERFLOW), 1u);
    EXPECT_EQ(Count(MLN_CHANGE), 0u);
}

// The matches in "one Two two", CR LF, "TWO" start at 4, 8 and 13, the CR LF taking positions 11
// and 12.
TEST_F(MleControl, SearchSelectsFromTheCursorWithoutWrapping)
{
    Load("one Two two\r\nTWO");
    // Both positions are -1: start at the cursor and run to the end of the text. The lengths 3 and
    // 0 are those of the find and replace strings.
    MLE_SEARCHDATA sd{28, const_cast<PCH>("two"), nullptr, 3, 0, -1, -1, 0};
    std::vector<IPT> found;
    // Each match leaves the cursor behind it, at 7, 11 and then 16, the end of the text. The loop
    // ends only because the search does not wrap round; a search that did would find the first
    // match again for ever.
    while (LONGFROMMR(Send(MLM_SEARCH, MPFROMLONG(MLFSEARCH_SELECTMATCH), &sd)) != 0) {
        found.push_back(sd.iptStart);
        EXPECT_EQ(sd.cchFound, 3);
        EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_ANCHORSEL)), sd.iptStart);
        EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_CURSORSEL)), sd.iptStart + 3);
        // A match writes its position here. Set back to -1, the next search goes on from the
        // cursor instead of finding the same match again.
        sd.iptStart = -1;
    }
    EXPECT_EQ(found, (std::vector<IPT>{4, 8, 13}));

    sd.iptStart = 0;
    // With case respected, "Two" at 4 and "TWO" at 13 no longer count, which leaves 8.
    EXPECT_NE(LONGFROMMR(Send(MLM_SEARCH, MPFROMLONG(MLFSEARCH_SELECTMATCH | MLFSEARCH_CASESENSITIVE), &sd)), 0u);
    EXPECT_EQ(sd.iptStart, 8);
    sd.iptStart = 0;
    // The match at 8 ends at 11, beyond the stop of 10, so nothing is found although it starts in
    // time.
    sd.iptStop = 10; // a match must end by the stop
    EXPECT_EQ(LONGFROMMR(Send(MLM_SEARCH, MPFROMLONG(MLFSEARCH_CASESENSITIVE), &sd)), 0u);
    EXPECT_EQ(Count(MLN_CHANGE), 0u);
}

TEST_F(MleControl, ChangeAllIsOneChangeAndOneUndoStep)
{
    Load("<b>Bold</B> and <B>more</b>\r\n");
    // Starts at 0 and ignores case, so both "<b>" and "<B>" go. A replacement length of 0 deletes
    // the matches.
    MLE_SEARCHDATA sd{28, const_cast<PCH>("<b>"), const_cast<PCH>(""), 3, 0, 0, -1, 0};
    EXPECT_NE(LONGFROMMR(Send(MLM_SEARCH, MPFROMLONG(MLFSEARCH_CHANGEALL), &sd)), 0u);
    EXPECT_EQ(Save(), "Bold</B> and more</b>\r\n");
    // Two places were replaced, yet the owner hears of one change.
    EXPECT_EQ(Count(MLN_CHANGE), 1u);
    // From the cursor (-1) only: the cursor is at 0 after the load.
    sd = {28, const_cast<PCH>("</b>"), const_cast<PCH>("|"), 4, 1, -1, -1, 0};
    // Case counts this time, so "</B>" stays and only the last tag becomes a bar.
    Send(MLM_SEARCH, MPFROMLONG(MLFSEARCH_CHANGEALL | MLFSEARCH_CASESENSITIVE), &sd);
    EXPECT_EQ(Save(), "Bold</B> and more|\r\n");
    // Each undo takes back one whole replace-all, the latest first. The redo then brings back only
    // the first of them.
    Send(MLM_UNDO);
    EXPECT_EQ(Save(), "Bold</B> and more</b>\r\n");
    Send(MLM_UNDO);
    EXPECT_EQ(Save(), "<b>Bold</B> and <B>more</b>\r\n");
    Send(MLM_REDO);
    EXPECT_EQ(Save(), "Bold</B> and more</b>\r\n");
}

TEST_F(MleControl, DeleteInsertAndLineQueries)
{
    // Positions: a 0, b 1, CR 2, LF 3, c 4, d 5, LF 6, e 7, f 8. The lines start at 0, 4 and 7,
    // and both kinds of line end count.
    Load("ab\r\ncd\nef");
    EXPECT_EQ(SendL(MLM_QUERYLINECOUNT), 3);
    Send(MLM_SETSEL, MPFROMLONG(6), MPFROMLONG(6));
    EXPECT_EQ(SendL(MLM_LINEFROMCHAR, MPFROMLONG(static_cast<ULONG>(-1))), 1);
    EXPECT_EQ(SendL(MLM_CHARFROMLINE, MPFROMLONG(static_cast<ULONG>(-1))), 4);
    EXPECT_EQ(SendL(MLM_CHARFROMLINE, MPFROMLONG(2)), 7);
    EXPECT_EQ(SendL(MLM_LINEFROMCHAR, MPFROMLONG(3)), 0); // the LF of CR LF ends line 0

    // Takes 4 bytes from position 1: b, CR, LF and c. The cursor was at 6, behind them, and moves
    // to the place of the deletion, 1, rather than just shifting to 2.
    Send(MLM_DELETE, MPFROMLONG(1), MPFROMLONG(4));
    EXPECT_EQ(Save(), "ad\nef");
    EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_CURSORSEL)), 1);

    Send(MLM_SETSEL, MPFROMLONG(4), MPFROMLONG(1)); // anchor after the cursor
    EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_MINSEL)), 1);
    EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_MAXSEL)), 4);
    // Replaces the selection 1 to 4, which is d, LF and e, and leaves the cursor behind the new
    // text. Setting a selection is no change, so the count is 2: the delete and this insert.
    Send(MLM_INSERT, MPFROMP("XYZ"));
    EXPECT_EQ(Save(), "aXYZf");
    EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_CURSORSEL)), 4);
    EXPECT_EQ(Count(MLN_CHANGE), 2u);

    EXPECT_EQ(SendL(MLM_QUERYCHANGED), 1);
    // The changed flag stays set until it is cleared by request; reading it does not reset it.
    Send(MLM_SETCHANGED, MPFROMLONG(FALSE));
    EXPECT_EQ(SendL(MLM_QUERYCHANGED), 0);
    Send(MLM_SELECTALL);
    Send(MLM_CLEAR);
    EXPECT_EQ(SendL(MLM_QUERYTEXTLENGTH), 0);
}

TEST_F(MleControl, WindowTextIsTheWholeDocument)
{
    Load("old text");
    WinSetWindowText(mle, "new\r\ntext");
    EXPECT_EQ(Save(), "new\r\ntext");
    EXPECT_EQ(WinQueryWindowTextLength(mle), 9);
    // Room for 4 characters and the closing NUL. The copy is cut at that count even in the middle
    // of a CR LF.
    char small[5];
    EXPECT_EQ(WinQueryWindowText(mle, sizeof small, small), 4);
    EXPECT_STREQ(small, "new\r");
    WinSetWindowText(mle, "");
    EXPECT_EQ(SendL(MLM_QUERYTEXTLENGTH), 0);
    EXPECT_GE(Count(MLN_CHANGE), 1u);
}

TEST_F(MleControl, FontRecordRoundTrips)
{
    FATTRS initial{};
    // Before any font is set, the control must still report a usable one, with a height and a face
    // name.
    Send(MLM_QUERYFONT, &initial);
    EXPECT_GT(initial.lMaxBaselineExt, 0);
    EXPECT_NE(initial.szFacename[0], '\0');

    FATTRS attrs{};
    attrs.usRecordLength = sizeof attrs;
    std::strcpy(attrs.szFacename, "DejaVu Sans Mono");
    // The height in the record becomes the font's pixel size, 21 here.
    attrs.lMaxBaselineExt = 21;
    attrs.fsSelection = FATTR_SEL_BOLD;
    Send(MLM_SETFONT, &attrs);
    EXPECT_EQ(View().font().pixelSize(), 21);
    EXPECT_TRUE(View().font().bold());
    FATTRS back{};
    Send(MLM_QUERYFONT, &back);
    // Compared byte by byte, so the control must give back every field as it was set, including
    // those it has no use for. Both records start zeroed, so unused bytes match too.
    EXPECT_EQ(std::memcmp(&back, &attrs, sizeof attrs), 0);
}

TEST_F(MleControl, WrapAndFirstChar)
{
    EXPECT_EQ(SendL(MLM_QUERYWRAP), 0);
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\n";
    Load(text);
    Send(MLM_SETFIRSTCHAR, MPFROMLONG(static_cast<ULONG>(text.find("line 50"))));
    EXPECT_EQ(SendL(MLM_QUERYFIRSTCHAR), static_cast<LONG>(text.find("line 50")));
    Send(MLM_SETWRAP, MPFROMLONG(TRUE));
    EXPECT_EQ(SendL(MLM_QUERYWRAP), 1);
    // Position 0 starts a row at any wrap width, so this check does not depend on the font.
    Send(MLM_SETFIRSTCHAR, MPFROMLONG(0));
    EXPECT_EQ(SendL(MLM_QUERYFIRSTCHAR), 0);
}

TEST_F(MleControl, ShownControlFollowsTheCursorOnceUpdatesAreBack)
{
    WinShowWindow(owner, TRUE);
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    Load(text);
    auto lineStart = [&](ULONG line) { return MPFROMLONG(static_cast<ULONG>(SendL(MLM_CHARFROMLINE, MPFROMLONG(line)))); };
    // True if the line is fully in view. The division drops a partly visible row at the bottom, so
    // a line cut off there does not count as shown. Without wrapping, rows and lines are the same.
    auto shows = [&](IPT line) {
        const IPT top = View().TopLine();
        return top <= line && line < top + View().viewport()->height() / View().GetMetrics().lineHeight;
    };
    Send(MLM_SETSEL, lineStart(500), lineStart(500));
    EXPECT_TRUE(shows(500));

    WinEnableWindowUpdate(mle, FALSE);
    Send(MLM_SETSEL, lineStart(900), lineStart(900));
    EXPECT_TRUE(shows(500)) << "no scrolling while updates are off";
    WinEnableWindowUpdate(mle, TRUE);
    // Lets work that was put off until updates came back run before the view is looked at.
    QApplication::processEvents();
    EXPECT_TRUE(shows(900));

    // A first line set while updates are off wins over the cursor.
    WinEnableWindowUpdate(mle, FALSE);
    Send(MLM_SETSEL, lineStart(100), lineStart(100));
    Send(MLM_SETFIRSTCHAR, MPFROMLONG(0));
    WinEnableWindowUpdate(mle, TRUE);
    QApplication::processEvents();
    EXPECT_EQ(View().TopLine(), 0);
}

TEST_F(MleControl, ArrowsMoveByDisplayRowsWhenWrapping)
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "word" + std::to_string(i) + " ";
    text += "\nnext";
    Load(text);
    Send(MLM_SETWRAP, MPFROMLONG(TRUE));
    MleView& v = View();
    // Works out the rows apart from the view. The width must be the one the view wraps at,
    // viewport less 4 pixels, or the rows compared would break in different places.
    const mle::Layout layout(v.GetEditor().Doc(), v.GetMetrics().widths, v.viewport()->width() - 4);
    const std::vector<mle::Row> rows = layout.RowsOfLine(0);
    // The test steps onto row 1 and then presses End there, which needs a further row behind it:
    // only then does the row end at a wrap and not at a line end.
    ASSERT_GE(rows.size(), 3u);
    auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&v, &event);
        return v.GetEditor().Cursor();
    };
    EXPECT_EQ(press(Qt::Key_Down), rows[1].start);
    // The row's end is also the start of the next row, so a cursor placed there would show one row
    // down.
    EXPECT_EQ(press(Qt::Key_End), rows[1].end - 1); // stays on its row, before the blank it broke after
    EXPECT_EQ(press(Qt::Key_Home), rows[1].start);
    EXPECT_EQ(press(Qt::Key_Up), 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(v.GetEditor().Doc().LineFromPosition(v.GetEditor().Cursor()), 1);
}

// A wrapped line of many segments: Ctrl+End shows its last row, and the top
// row keeps to its text when an edit before it moves it (the rows are those
// of a plain walk of the whole line).
TEST_F(MleControl, AWrappedLongLineShowsItsEndAndKeepsItsTopRowAcrossAnEditBeforeIt)
{
    WinShowWindow(owner, TRUE);
    std::string text;
    // More than five segments without a line end, so everything is a single line. The changing
    // numbers vary the word lengths and with them the break positions.
    for (int i = 0; text.size() < 5 * mle::WrapMarks::kSegment; ++i)
        text += "word" + std::to_string(i % 97) + " ";
    Load(text);
    Send(MLM_SETWRAP, MPFROMLONG(TRUE));
    MleView& v = View();
    QApplication::processEvents();
    auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& typed = {}) {
        QKeyEvent event(QEvent::KeyPress, key, mods, typed);
        QApplication::sendEvent(&v, &event);
        QApplication::processEvents();
    };
    // Lays the line out anew from the current text on each call, so it must be called again after
    // an edit.
    auto rows = [&] {
        const mle::Layout plain(v.GetEditor().Doc(), v.GetMetrics().widths, v.viewport()->width() - 4);
        return plain.RowsOfLine(0);
    };
    // Index of the row that holds pos: the last one that starts at or before it. With rows
    // starting at 0, 50 and 98, position 60 gives 1.
    auto rowAt = [&](const std::vector<mle::Row>& all, IPT pos) {
        std::size_t i = 0;
        while (i + 1 < all.size() && all[i + 1].start <= pos)
            ++i;
        return i;
    };
    press(Qt::Key_End, Qt::ControlModifier);
    std::vector<mle::Row> all = rows();
    const int shown = v.viewport()->height() / v.GetMetrics().lineHeight;
    const IPT first = SendL(MLM_QUERYFIRSTCHAR);
    ASSERT_EQ(all[rowAt(all, first)].start, first) << "the top is a row start";
    // The view is full to the bottom: with 1,000 rows and 20 shown, the top row is number 980.
    EXPECT_EQ(rowAt(all, first), all.size() - static_cast<std::size_t>(shown)) << "the last row at the bottom";

    // Enough pages to cross segment borders going up; the check below demands more than three
    // segments.
    for (int i = 0; i < 60; ++i)
        press(Qt::Key_PageUp);
    const IPT top = SendL(MLM_QUERYFIRSTCHAR);
    ASSERT_EQ(all[rowAt(all, top)].start, top);
    EXPECT_LT(top, static_cast<IPT>(text.size()) - 3 * mle::WrapMarks::kSegment) << "up across segments";
    press(Qt::Key_A, Qt::NoModifier, "a"); // below the top row
    EXPECT_EQ(SendL(MLM_QUERYFIRSTCHAR), top);
    // Nine bytes go in ahead of the top row, so its old first character is now at top + 9. The
    // breaks may have moved as well, so the view must start at the row that now holds that
    // character, which need not start with it.
    Editor().Import(10, "inserted ");
    QApplication::processEvents();
    all = rows();
    EXPECT_EQ(SendL(MLM_QUERYFIRSTCHAR), static_cast<LONG>(all[rowAt(all, top + 9)].start))
        << "the row that shows the old top row's first character";
}

// ---- Keys: one table through the real key events -------------------------------------

using qvtest::PrintTo;

// One key press: the text and selection before it, the key event, and the text and selection after
// it. Positions count bytes, so CR LF takes two.
struct KeyRow {
    const char* name;
    std::string text;
    IPT anchor;
    IPT cursor;
    int key;
    Qt::KeyboardModifiers mods;
    QString typed; // the event's text
    std::string expected;
    IPT expectedAnchor;
    IPT expectedCursor;
};

// Adds the table rows as parameters to the same fixture, so every row gets a fresh control.
class MleKeys : public MleControl, public testing::WithParamInterface<KeyRow> {};

TEST_P(MleKeys, KeyDoesWhatTheTableSays)
{
    const KeyRow& r = GetParam();
    Load(r.text);
    Send(MLM_SETSEL, MPFROMLONG(static_cast<ULONG>(r.anchor)), MPFROMLONG(static_cast<ULONG>(r.cursor)));
    // Setting up the text and selection must not count; only notices caused by the key remain.
    g_notices.clear();
    QKeyEvent press(QEvent::KeyPress, r.key, r.mods, r.typed);
    QApplication::sendEvent(&View(), &press);
    EXPECT_EQ(Save(), r.expected);
    EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_ANCHORSEL)), r.expectedAnchor);
    EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_CURSORSEL)), r.expectedCursor);
    // Derives the expected notices from the texts: one if the key altered the text, none if it
    // only moved the cursor or had nothing to do. A row whose key changes the text back into
    // itself would not fit this rule.
    EXPECT_EQ(Count(MLN_CHANGE), r.expected == r.text ? 0u : 1u);
}

constexpr Qt::KeyboardModifiers kNo = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

// In "a\r\nb" the CR is at 1 and b at 3, so one step or deletion goes between 1 and 3 and never
// stops at 2. Moving down from column 2 onto the one-letter line "x" stops at its end, 5. Enter
// adds the kind of line end the document has, and LF if it has none. The byte FF cannot occur in
// UTF-8, so a text with it is taken as code page 850, where e acute is one byte and the euro sign
// has none. The load itself is one undo step.
INSTANTIATE_TEST_SUITE_P(
    Table, MleKeys,
    testing::Values(
        KeyRow{"Right steps over CRLF", "a\r\nb", 1, 1, Qt::Key_Right, kNo, "", "a\r\nb", 3, 3},
        KeyRow{"Left steps over CRLF", "a\r\nb", 3, 3, Qt::Key_Left, kNo, "", "a\r\nb", 1, 1},
        KeyRow{"Right over lone CR", "a\rb", 1, 1, Qt::Key_Right, kNo, "", "a\rb", 2, 2},
        KeyRow{"Shift Right extends", "ab", 0, 0, Qt::Key_Right, kShift, "", "ab", 0, 1},
        KeyRow{"Left collapses a selection to its start", "abc", 0, 2, Qt::Key_Left, kNo, "", "abc", 0, 0},
        KeyRow{"Right collapses a selection to its end", "abc", 2, 0, Qt::Key_Right, kNo, "", "abc", 2, 2},
        KeyRow{"Down keeps column", "abc\nx\nabcd", 2, 2, Qt::Key_Down, kNo, "", "abc\nx\nabcd", 5, 5},
        KeyRow{"Up from line 2", "abc\nx\nabcd", 8, 8, Qt::Key_Up, kNo, "", "abc\nx\nabcd", 5, 5},
        KeyRow{"Home", "ab\ncd", 5, 5, Qt::Key_Home, kNo, "", "ab\ncd", 3, 3},
        KeyRow{"End before CRLF", "ab\r\ncd", 0, 0, Qt::Key_End, kNo, "", "ab\r\ncd", 2, 2},
        KeyRow{"Ctrl End", "ab\ncd", 0, 0, Qt::Key_End, kCtrl, "", "ab\ncd", 5, 5},
        KeyRow{"Shift Ctrl Home", "ab\ncd", 4, 4, Qt::Key_Home, kCtrl | kShift, "", "ab\ncd", 4, 0},
        KeyRow{"Ctrl A", "ab", 2, 2, Qt::Key_A, kCtrl, "", "ab", 0, 2},
        KeyRow{"Backspace takes CRLF", "a\r\nb", 3, 3, Qt::Key_Backspace, kNo, "", "ab", 1, 1},
        KeyRow{"Backspace one byte", "ab", 2, 2, Qt::Key_Backspace, kNo, "", "a", 1, 1},
        KeyRow{"Del takes CRLF", "a\r\nb", 1, 1, Qt::Key_Delete, kNo, "", "ab", 1, 1},
        KeyRow{"Del selection", "abcd", 1, 3, Qt::Key_Delete, kNo, "", "ad", 1, 1},
        KeyRow{"Enter CRLF document", "a\r\nb", 4, 4, Qt::Key_Return, kNo, "\r", "a\r\nb\r\n", 6, 6},
        KeyRow{"Enter LF document", "a", 1, 1, Qt::Key_Return, kNo, "\r", "a\n", 2, 2},
        KeyRow{"Tab", "ab", 1, 1, Qt::Key_Tab, kNo, "\t", "a\tb", 2, 2},
        KeyRow{"Typing replaces selection", "ab", 0, 2, Qt::Key_X, kNo, "x", "x", 1, 1},
        KeyRow{"Typing e acute into a new text is C3 A9", "", 0, 0, Qt::Key_Eacute, kNo, QString(QChar(0xE9)),
               "\xC3\xA9", 2, 2},
        KeyRow{"Typing euro into a new text is E2 82 AC", "", 0, 0, 0x20AC, kNo, QString(QChar(0x20AC)),
               "\xE2\x82\xAC", 3, 3},
        KeyRow{"Typing e acute into code page 850 is 0x82", "\xFF", 1, 1, Qt::Key_Eacute, kNo, QString(QChar(0xE9)),
               "\xFF\x82", 2, 2},
        KeyRow{"Typing euro into code page 850 is question mark", "\xFF", 1, 1, 0x20AC, kNo, QString(QChar(0x20AC)),
               "\xFF?", 2, 2},
        KeyRow{"Ctrl Y nothing to redo", "ab", 2, 2, Qt::Key_Y, kCtrl, "", "ab", 2, 2},
        KeyRow{"Ctrl Z undoes load", "ab", 2, 2, Qt::Key_Z, kCtrl, "", "", 0, 0},
        KeyRow{"Alt Backspace undoes load", "ab", 2, 2, Qt::Key_Backspace, Qt::AltModifier, "", "", 0, 0}),
    qvtest::RowName{});

// Needs no window, since the table is plain data. A binding hidden behind an earlier one with the
// same key would show up here as the wrong command.
TEST(MleKeyTable, EveryRowIsReachableAndShiftExtendsMoves)
{
    for (const mle::KeyBinding& b : mle::KeyBindings()) {
        const mle::KeyAction plain = mle::LookUpKey(b.key, b.modifiers);
        EXPECT_EQ(plain.command, b.command) << "key " << b.key << " is shadowed";
        EXPECT_FALSE(plain.extend);
        if (b.shiftSelects) {
            const mle::KeyAction shifted = mle::LookUpKey(b.key, b.modifiers | Qt::ShiftModifier);
            EXPECT_EQ(shifted.command, b.command);
            EXPECT_TRUE(shifted.extend);
        }
    }
    // A row of its own wins over Shift-extends; keypad keys are the same keys.
    EXPECT_EQ(mle::LookUpKey(Qt::Key_Delete, Qt::ShiftModifier).command, mle::Command::Cut);
    EXPECT_EQ(mle::LookUpKey(Qt::Key_Home, Qt::KeypadModifier).command, mle::Command::RowHome);
    // A key with no binding gives None rather than some default command, as does a message that is
    // not an editing command.
    EXPECT_EQ(mle::LookUpKey(Qt::Key_F, Qt::ControlModifier).command, mle::Command::None);
    // The Edit menu's messages run the commands of the keys.
    EXPECT_EQ(MleCommandOf(MLM_UNDO), mle::Command::Undo);
    EXPECT_EQ(MleCommandOf(MLM_PASTE), mle::Command::Paste);
    EXPECT_EQ(MleCommandOf(MLM_QUERYSEL), mle::Command::None);
}

TEST_F(MleControl, ClipboardKeysCopyCutAndPasteThroughCodePage850)
{
    Load("x\r\n\x84\x01 y");
    // Load leaves the choice of code page to the bytes; setting it here fixes how 84 and 01 are
    // read.
    Send(MLM_SETCODEPAGE, MPFROMLONG(MLE_CP_850));
    // Selects bytes 1 to 6: CR, LF, 84, 01 and the blank. In code page 850, 84 is a umlaut and 01
    // the smiling face, as the clipboard text shows.
    Send(MLM_SETSEL, MPFROMLONG(1), MPFROMLONG(6));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_Insert, kCtrl);
    QApplication::sendEvent(&View(), &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf16(u"\r\n\u00E4\u263A "));
    QKeyEvent cut(QEvent::KeyPress, Qt::Key_Delete, kShift);
    QApplication::sendEvent(&View(), &cut);
    EXPECT_EQ(Save(), "xy");
    // Pasted line ends follow the document's (CR LF here); foreign characters become '?'.
    WinSetWindowText(mle, "a\r\nb");
    Send(MLM_SETCODEPAGE, MPFROMLONG(MLE_CP_850));
    // The LF must become CR LF, and the euro sign has no place in code page 850.
    QApplication::clipboard()->setText(QString::fromUtf16(u"1\n2\u20AC"));
    Send(MLM_SETSEL, MPFROMLONG(4), MPFROMLONG(4));
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, kCtrl);
    QApplication::sendEvent(&View(), &paste);
    EXPECT_EQ(Save(), "a\r\nb1\r\n2?");
}

TEST_F(MleControl, CtrlVPastesLineEndsAsTheDocumentsOwnInOneUndoStep)
{
    Load("a\nb");
    // All three kinds of line end in one paste; each must become the LF of this document. A CR LF
    // counts as one end, not two.
    QApplication::clipboard()->setText(QString::fromUtf16(u"1\r\n2\r3\n"));
    Send(MLM_SETSEL, MPFROMLONG(3), MPFROMLONG(3));
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, kCtrl);
    QApplication::sendEvent(&View(), &paste);
    EXPECT_EQ(Save(), "a\nb1\n2\n3\n");
    // A single undo must take the whole paste back, however many line ends were converted.
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, kCtrl);
    QApplication::sendEvent(&View(), &undo);
    EXPECT_EQ(Save(), "a\nb");

    Load("a\r\nb");
    QApplication::clipboard()->setText(QString::fromUtf16(u"1\n2\r\n3\r"));
    Send(MLM_SETSEL, MPFROMLONG(4), MPFROMLONG(4));
    // The same event serves again: the text comes from the clipboard at the time of the key, not
    // from the event.
    QApplication::sendEvent(&View(), &paste);
    EXPECT_EQ(Save(), "a\r\nb1\r\n2\r\n3\r\n");
}

TEST_F(MleControl, TypingAWordIsOneUndoStepAndOneChangeEach)
{
    for (const char c : std::string("hi there")) {
        // The key code is the same for every character; what gets typed comes from the event's
        // text.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, kNo, QString(QChar(c)));
        QApplication::sendEvent(&View(), &key);
    }
    EXPECT_EQ(Count(MLN_CHANGE), 8u);
    // Takes back "there" but not the blank before it, so a new undo step begins with each word
    // even though every key sent its own change notice.
    Send(MLM_UNDO);
    EXPECT_EQ(Save(), "hi ");
    QKeyEvent move(QEvent::KeyPress, Qt::Key_Left, kNo);
    QApplication::sendEvent(&View(), &move);
    EXPECT_EQ(Count(MLN_CHANGE), 9u); // the undo; moving changes nothing
}

TEST_F(MleControl, MouseClickDragAndDoubleClickSelect)
{
    Load("hello world\nsecond line\n");
    MleView& v = View();
    const mle::Metrics& m = v.GetMetrics();
    // A point inside a character cell: 0.3 of the way across, so the nearest gap between
    // characters is the one to its left, and halfway down the row. Using the width of 'm' for
    // every column holds only for a fixed-width font.
    auto at = [&](int column, int row) {
        return QPointF(3 + (column + 0.3) * m.widths.advance['m'], (row + 0.5) * m.lineHeight);
    };
    QMouseEvent press(QEvent::MouseButtonPress, at(2, 1), at(2, 1), Qt::LeftButton, Qt::LeftButton, kNo);
    QApplication::sendEvent(v.viewport(), &press);
    EXPECT_EQ(v.GetEditor().Cursor(), 14);
    QMouseEvent drag(QEvent::MouseMove, at(4, 0), at(4, 0), Qt::NoButton, Qt::LeftButton, kNo);
    QApplication::sendEvent(v.viewport(), &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, at(4, 0), at(4, 0), Qt::LeftButton, Qt::NoButton, kNo);
    QApplication::sendEvent(v.viewport(), &release);
    // The anchor stays where the button went down although the drag went backwards, so the cursor
    // ends up before it.
    EXPECT_EQ(v.GetEditor().Anchor(), 14);
    EXPECT_EQ(v.GetEditor().Cursor(), 4);
    // Column 8 lies inside "world", which takes positions 6 to 11; the double click replaces the
    // old selection with that word.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at(8, 0), at(8, 0), Qt::LeftButton, Qt::LeftButton, kNo);
    QApplication::sendEvent(v.viewport(), &twice);
    EXPECT_EQ(v.GetEditor().Anchor(), 6);
    EXPECT_EQ(v.GetEditor().Cursor(), 11);
}

// ---- Painting -----------------------------------------------------------------------

class MlePaint : public MleControl {
protected:
    // Draws the text into an image, so that two texts can be compared by their look. The text is
    // passed as a C string and must not contain a NUL.
    QImage Paint(const std::string& text)
    {
        WinSetWindowText(mle, text.c_str());
        // The same cursor place and no selection for every text, so pictures differ only by what
        // the characters look like.
        Editor().SetSelection(0, 0);
        // A new QImage has undefined pixels, so equal pictures also require PaintTo to fill the
        // whole rectangle.
        QImage image(300, 60, QImage::Format_RGB32);
        QPainter painter(&image);
        View().PaintTo(painter, image.rect());
        return image;
    }
};

TEST_F(MlePaint, LineEndsTabsAndControlBytes)
{
    // Without a font every picture could be alike and the equality checks below would prove
    // nothing, so the test stops here.
    ASSERT_NE(Paint("ab"), Paint("")); // fonts are there to draw with
    // The CR of CR LF is part of the line end and not drawn...
    EXPECT_EQ(Paint("ab\r\ncd"), Paint("ab\ncd"));
    // ...but a lone CR is a character, shown as its glyph.
    EXPECT_NE(Paint("ab\rcd"), Paint("abcd"));
    // A control byte has a glyph of its own and does not look like a blank.
    EXPECT_NE(Paint("\x01"), Paint(" "));
    // Tabs stop every 8 columns.
    EXPECT_EQ(Paint("\tX"), Paint("        X"));
    EXPECT_EQ(Paint("abc\tX"), Paint("abc     X"));
    // Guards against a tab drawn as a single blank, which the checks above would not name as such.
    EXPECT_NE(Paint("abc\tX"), Paint("abc X"));
}

TEST_F(MleControl, RowCacheNeverShowsAStaleRow)
{
    WinShowWindow(owner, TRUE);
    MleView& v = View();
    v.setFocus();
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "row " + std::to_string(i) + "\tend\r\n";
    Load(text);
    auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier, QString typed = {}) {
        QKeyEvent event(QEvent::KeyPress, key, mods, typed);
        QApplication::sendEvent(&v, &event);
        QApplication::processEvents();
    };
    // Qt counts 120 per notch of the wheel; a negative delta moves down the text.
    auto wheel = [&](int delta) {
        const QPointF at(20, 20);
        QWheelEvent event(at, v.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.viewport(), &event);
    };
    // The picture to compare with: everything is repainted before the viewport is grabbed.
    auto fresh = [&] {
        v.RepaintAll();
        QApplication::processEvents();
        return v.viewport()->grab().toImage();
    };
    // The steps run one after another on the same text, so their order matters: each starts from
    // the cursor, selection and scroll position the last one left.
    const std::vector<std::function<void()>> steps = {
        [&] { press(Qt::Key_Down); },
        [&] { press(Qt::Key_X, Qt::NoModifier, "x"); },
        [&] { press(Qt::Key_Return, Qt::NoModifier, "\r"); },
        [&] { press(Qt::Key_Backspace); },
        [&] { press(Qt::Key_Down, Qt::ShiftModifier); },
        [&] { press(Qt::Key_Delete); },
        [&] { press(Qt::Key_PageDown); },
        [&] { Send(MLM_SETSEL, MPFROMLONG(3), MPFROMLONG(40)); },
        [&] { // down past the last row shown: the text scrolls a row at a time
            for (int i = 0; i < 40; ++i)
                press(Qt::Key_Down);
        },
        [&] { wheel(-120); },
        [&] { wheel(240); },
        [&] { v.verticalScrollBar()->setValue(v.verticalScrollBar()->value() + 3); },
        [&] { press(Qt::Key_X, Qt::NoModifier, "x"); },
        [&] { Send(MLM_SETWRAP, MPFROMLONG(TRUE)); },
        [&] { press(Qt::Key_End, Qt::ControlModifier); },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i]();
        QApplication::processEvents();
        // This must be grabbed before fresh() runs, because the full repaint would wipe out any
        // stale row.
        const QImage shown = v.viewport()->grab().toImage();
        // Stops at the first difference, since the later steps build on this one. The index in the
        // message counts from 0.
        ASSERT_EQ(shown, fresh()) << "after step " << i;
    }
}

// Changes that keep the number of lines: every row they touched is painted
// anew, also when the change spans lines or many spans at once, and also
// when it was made while the control did not repaint.
TEST_F(MleControl, ChangesThatKeepTheLineCountRepaintEveryRowTheyTouched)
{
    WinShowWindow(owner, TRUE);
    MleView& v = View();
    Load("abc\r\nabc\r\nabc\r\nabc\r\n");
    // Replaces every match from the start of the text, wherever the cursor is. The lengths come
    // from the strings, so neither may contain a NUL.
    auto changeAll = [&](const char* find, const char* replacement) {
        MLE_SEARCHDATA sd{28, const_cast<PCH>(find), const_cast<PCH>(replacement), static_cast<SHORT>(std::strlen(find)),
                          static_cast<SHORT>(std::strlen(replacement)), 0, -1, 0};
        Send(MLM_SEARCH, MPFROMLONG(MLFSEARCH_CHANGEALL), &sd);
    };
    auto fresh = [&] {
        v.RepaintAll();
        QApplication::processEvents();
        return v.viewport()->grab().toImage();
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"ReplaceAllOnEveryLine", [&] { changeAll("a", "XX"); }},
        {"UndoOfIt", [&] { Send(MLM_UNDO); }},
        {"RedoOfIt", [&] { Send(MLM_REDO); }},
        {"TwoLinesForTwoOthers", [&] {
             Send(MLM_SETSEL, MPFROMLONG(2), MPFROMLONG(10));
             Send(MLM_INSERT, MPFROMP("12\r\n34"));
         }},
        {"ReplaceAllWhileNotRepainting", [&] {
             WinEnableWindowUpdate(mle, FALSE);
             changeAll("b", "-");
             QApplication::processEvents();
             WinEnableWindowUpdate(mle, TRUE);
         }},
    };
    // The rows of the screen that differ from a repaint from scratch.
    auto staleRows = [&] {
        QApplication::processEvents();
        const QImage shown = v.viewport()->grab().toImage();
        const QImage right = fresh();
        const int lh = v.GetMetrics().lineHeight;
        std::vector<int> stale;
        for (int row = 0; row * lh < shown.height(); ++row) {
            // The last band may be only part of a row: at a height of 50 and rows of 16, the
            // fourth band is 2 pixels high.
            const QRect band(0, row * lh, shown.width(), std::min(lh, shown.height() - row * lh));
            if (shown.copy(band) != right.copy(band))
                stale.push_back(row);
        }
        return stale;
    };
    // Gets the first paint done, so the steps start with rows already on the screen that could go
    // stale.
    QApplication::processEvents();
    for (const auto& [name, step] : steps) {
        step();
        // Goes on after a failure: staleRows ends with a full repaint, so the next step starts
        // from a correct picture.
        EXPECT_EQ(staleRows(), std::vector<int>{}) << "after " << name;
    }
}

// Dialogs from templates: controls placed from dialog units, texts, the
// modal loop with Enter and Esc, control messages, and scripted answers.
#include "qtsetup.h"
#include "pmdlg.h"
#include "pmscript.h"
#include "qt/windowimpl.h"
#include "resources/resources.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What RecordingDlgProc saw of a dialog, kept in a global because a plain window procedure has
// nowhere else to leave it for the test. SetUp replaces it with a fresh one before each test.
struct Seen {
    std::vector<ULONG> messages;
    // Starts true, so the check for a hidden dialog also fails if WM_INITDLG never comes.
    bool visibleAtInit = true;
    PVOID createParams = nullptr;
    std::string textAtCommand;
};
Seen g_seen;

// Notes each message and then hands it on to WinDefDlgProc, so the dialog under test keeps its
// default behaviour.
MRESULT RecordingDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    g_seen.messages.push_back(msg);
    if (msg == WM_INITDLG) {
        g_seen.visibleAtInit = WinIsWindowVisible(hwnd);
        g_seen.createParams = mp2;
    }
    // The entry field is read while the command is handled, because WinDlgBox has destroyed the
    // dialog by the time it returns to the test.
    if (msg == WM_COMMAND) {
        char text[100];
        WinQueryDlgItemText(hwnd, 701, sizeof text, text);
        g_seen.textAtCommand = text;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

std::string Text(HWND hwnd)
{
    char text[300];
    WinQueryWindowText(hwnd, sizeof text, text);
    return text;
}

class Dialogs : public QtLayer {
protected:
    void SetUp() override
    {
        QtLayer::SetUp();
        g_seen = Seen{};
    }
    // Destroys whatever dialog is still in dlg. A test that destroys it itself must set dlg back
    // to NULLHANDLE.
    void TearDown() override
    {
        if (dlg)
            WinDestroyWindow(dlg);
    }
    // Keeps one handle only: loading a second dialog overwrites the first, which must be destroyed
    // before. A failed load leaves NULLHANDLE, so TearDown has nothing to do.
    HWND Load(ULONG id, PVOID params = nullptr)
    {
        dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, id, params);
        return dlg;
    }
    HWND dlg = NULLHANDLE;
};

TEST_F(Dialogs, FindDialogControlsArePlacedFromDialogUnits)
{
    int params = 0;
    ASSERT_NE(NULLHANDLE, Load(700, &params));
    const QFontMetrics fm(QApplication::font());
    const int cw = fm.averageCharWidth(), ch = fm.height();
    QWidget* frame = WidgetOf(dlg);
    // A horizontal dialog unit is a quarter of the average character width, a vertical one an
    // eighth of the font height: with cw 8 and ch 16, 208 by 56 units make 416 by 112 pixels.
    EXPECT_EQ(QSize(208 * cw / 4, 56 * ch / 8), frame->size());
    EXPECT_EQ("Find", Text(dlg));
    const int h = frame->height();

    const DLGTEMPLATEDEF& t = *ResFindDialog(700);
    std::vector<HWND> controls;
    for (QObject* child : frame->children())
        if (HWND c = HwndOf(qobject_cast<QWidget*>(child)))
            controls.push_back(c);
    ASSERT_EQ(t.itemCount, controls.size()) << "one window per control, in template order";
    for (ULONG i = 0; i < t.itemCount; ++i) {
        // Position and size are each rounded down on their own, and the expected rectangle must do
        // the same: with ch 15, y 9 and cy 9 give 16 + 16 = 32 pixels, while their sum of 18 units
        // would give 33.
        const DLGITEMDEF& item = t.items[i];
        SCOPED_TRACE(item.text);
        HWND c = controls[i];
        EXPECT_EQ(item.className, c->className);
        EXPECT_EQ(item.id, WinQueryWindowUShortId(c));
        EXPECT_EQ(item.text, Text(c));
        // Lower-left dialog units to top-left pixels; entry fields keep a margin around.
        QRect expected(item.x * cw / 4, h - item.y * ch / 8 - item.cy * ch / 8, item.cx * cw / 4, item.cy * ch / 8);
        if (item.id == 701)
            expected.adjust(-3, -3, 3, 3);
        EXPECT_EQ(expected, WidgetOf(c)->geometry());
    }
    // The template's tab order: the entry field, then Find, then Cancel.
    EXPECT_EQ(WidgetOf(WinWindowFromID(dlg, 701)), QApplication::focusWidget() ? QApplication::focusWidget() : frame->focusWidget());

    ASSERT_FALSE(g_seen.messages.empty());
    EXPECT_EQ(WM_INITDLG, g_seen.messages.front());
    EXPECT_FALSE(g_seen.visibleAtInit) << "WM_INITDLG comes before the dialog shows";
    EXPECT_EQ(&params, g_seen.createParams);
    // 701 is the id of a control, not of a dialog template, so nothing loads. The call bypasses
    // Load, which would overwrite dlg and lose the open dialog.
    EXPECT_EQ(NULLHANDLE, WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, 701, nullptr));
}

TEST_F(Dialogs, EnterPressesTheDefaultButtonAndEscCancels)
{
    struct Case {
        Qt::Key key;
        ULONG result;
    };
    for (Case c : {Case{Qt::Key_Return, 1}, Case{Qt::Key_Escape, DID_CANCEL}}) {
        ASSERT_NE(NULLHANDLE, Load(700));
        HWND field = WinWindowFromID(dlg, 701);
        // WinProcessDlg blocks until the dialog ends, so the keys are queued first and typed from
        // inside its loop. The captured references stay good because the loop ends within this
        // pass.
        QTimer::singleShot(0, [&] {
            QTest::keyClicks(WidgetOf(field), "abc");
            QTest::keyClick(WidgetOf(field), c.key);
        });
        EXPECT_EQ(c.result, WinProcessDlg(dlg));
        // WinProcessDlg only hides the dialog, unlike WinDlgBox, so each pass destroys it and
        // clears dlg.
        EXPECT_FALSE(WinIsWindowVisible(dlg));
        EXPECT_EQ("abc", g_seen.textAtCommand);
        WinDestroyWindow(dlg);
        dlg = NULLHANDLE;
    }
}

TEST_F(Dialogs, PushButtonsPostTheirIdAndWinDlgBoxReturnsIt)
{
    HWND replace = NULLHANDLE;
    QTimer::singleShot(0, [&] {
        // WinDlgBox gives out no handle while it runs, so the dialog is found by its title among
        // the visible top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (HWND h = HwndOf(w); h && h->text == "Replace" && w->isVisible())
                replace = h;
        ASSERT_NE(NULLHANDLE, replace);
        WinSendMsg(WinWindowFromID(replace, 804), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(804u, WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, 800, nullptr));
    EXPECT_FALSE(WinIsWindow(1, replace)) << "WinDlgBox destroys the dialog";
    // No template has id 5: the failure comes back as DID_ERROR, without a modal loop.
    EXPECT_EQ(DID_ERROR, WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, 5, nullptr));
}

TEST_F(Dialogs, QuittingTheProgramEndsARunningDialogAndReachesTheMainLoop)
{
    ASSERT_NE(NULLHANDLE, Load(1001));
    QTimer::singleShot(0, [] { WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr); });
    EXPECT_EQ(DID_CANCEL, WinProcessDlg(dlg));
    QMSG qmsg{};
    bool quit = false;
    // Other messages may be queued around WM_QUIT, so the queue is emptied and one sighting is
    // enough.
    while (WinPeekMsg(1, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE))
        quit = quit || qmsg.msg == WM_QUIT;
    EXPECT_TRUE(quit) << "WM_QUIT is left for the main loop";
}

TEST_F(Dialogs, EntryFieldKeepsCodePage850BytesAndItsTextLimit)
{
    ASSERT_NE(NULLHANDLE, Load(700));
    HWND field = WinWindowFromID(dlg, 701);
    // Forty characters lie between the default limit of 32 and the 50 set below, so the same text
    // is first cut and then kept whole.
    const std::string forty(40, 'x');
    WinSetWindowText(field, forty.c_str());
    EXPECT_EQ(std::string(32, 'x'), Text(field)) << "32 characters by default";
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(50), 0)));
    WinSetDlgItemText(dlg, 701, forty.c_str());
    char buffer[100];
    EXPECT_EQ(40u, WinQueryDlgItemText(dlg, 701, sizeof buffer, buffer));
    EXPECT_EQ(forty, buffer);
    // Ten bytes hold nine characters and the terminating zero, and the count returned leaves out
    // the zero.
    EXPECT_EQ(9u, WinQueryDlgItemText(dlg, 701, 10, buffer)) << "cut to the buffer";

    WinSetWindowText(field, "caf\x82 \x9C"); // code page 850: e acute, pound sign
    EXPECT_EQ(QString::fromUtf8("caf\u00e9 \u00a3"), qobject_cast<QLineEdit*>(WidgetOf(field))->text());
    EXPECT_EQ("caf\x82 \x9C", Text(field));
    // The dialog has no control 799. The buffer still holds the nine characters from before, so
    // the empty string shows that the query writes to it even then.
    EXPECT_EQ(0u, WinQueryDlgItemText(dlg, 799, sizeof buffer, buffer));
    EXPECT_STREQ("", buffer);
}

TEST_F(Dialogs, FileSearchDialogHasCheckBoxContainerAndSmallFont)
{
    ASSERT_NE(NULLHANDLE, Load(1001));
    HWND andBox = WinWindowFromID(dlg, 1002);
    EXPECT_EQ(0u, LONGFROMMR(WinSendMsg(andBox, BM_QUERYCHECK, 0, 0)));
    WinSendMsg(andBox, BM_CLICK, 0, 0);
    EXPECT_EQ(1u, LONGFROMMR(WinSendMsg(andBox, BM_QUERYCHECK, 0, 0))) << "an auto check box checks itself";
    // BM_SETCHECK returns the state before the change, here 1 from the click, and the next query
    // shows the new one.
    EXPECT_EQ(1u, LONGFROMMR(WinSendMsg(andBox, BM_SETCHECK, MPFROMSHORT(0), 0)));
    EXPECT_EQ(0u, LONGFROMMR(WinSendMsg(andBox, BM_QUERYCHECK, 0, 0)));
    // Commands are posted, not sent: without delivering them first, the count would be 0 even if
    // the check box had posted one.
    DeliverPosted();
    EXPECT_EQ(std::count(g_seen.messages.begin(), g_seen.messages.end(), WM_COMMAND), 0)
        << "a check box posts no command";

    EXPECT_NE(nullptr, qobject_cast<QTreeWidget*>(WidgetOf(WinWindowFromID(dlg, 1006))));
    QFont font = WidgetOf(WinWindowFromID(dlg, 1010))->font();
    EXPECT_EQ(8, font.pointSize());
    EXPECT_EQ("~Search", Text(WinWindowFromID(dlg, 1004)));
    EXPECT_EQ("&Search", qobject_cast<QPushButton*>(WidgetOf(WinWindowFromID(dlg, 1004)))->text().toStdString())
        << "the mnemonic underlined";
    // The dialog's own close (title bar) cancels.
    QTimer::singleShot(0, [&] { WidgetOf(dlg)->close(); });
    EXPECT_EQ(DID_CANCEL, WinProcessDlg(dlg));
}

TEST_F(Dialogs, ScriptedAnswerActsOnTheDialogWithoutShowingIt)
{
    pmscript::Enable();
    // The answer must be queued before WinDlgBox, which runs it in place of the user. The posted
    // command then ends the dialog with result 1.
    pmscript::AnswerDialog([](HWND d) {
        EXPECT_FALSE(WinIsWindowVisible(d));
        WinSetDlgItemText(d, 701, "needle");
        WinSendDlgItemMsg(d, 1, BM_CLICK, 0, 0); // posts WM_COMMAND 1
    });
    EXPECT_EQ(1u, WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, 700, nullptr));
    EXPECT_EQ("needle", g_seen.textAtCommand);
    EXPECT_TRUE(pmscript::Unexpected().empty());

    // No answer queued: recorded as unexpected, and cancelled.
    EXPECT_EQ(DID_CANCEL, WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, 800, nullptr));
    // The one queued answer was used up by the first dialog, so only the second counts as
    // unexpected.
    EXPECT_EQ(1u, pmscript::Unexpected().size());
}

} // namespace

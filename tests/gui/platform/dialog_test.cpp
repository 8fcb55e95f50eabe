// Dialogs from templates: controls placed from dialog units, texts, the
// modal loop with Enter and Esc, control messages, and scripted answers.
#include "qtsetup.h"
#include "editing/editing.h"
#include "filesearch/filesearch.h"
#include "filesearch/searchdlg.h"
#include "pmdlg.h"
#include "testhooks/pmscript.h"
#include "qt/windowinternals.h"
#include "resources/resources.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What RecordingDlgProc notes for the tests. visibleAtInit starts as true, so a test that expects
// false also fails if WM_INITDLG never arrives. The entered notifications are copies, which can be
// read after the message has been handled.
struct Seen {
    std::vector<ULONG> messages;
    bool visibleAtInit = true;
    PVOID createParams = nullptr;
    std::string textAtCommand;
    std::vector<NOTIFYRECORDENTER> entered;
};
// Global because a dialog procedure is a plain function with no place for a test's own data; SetUp
// empties it for each test.
Seen g_seen;

// Notes each message and then leaves it to the default procedure, so the dialogs behave as they
// would without the recording.
MRESULT RecordingDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    g_seen.messages.push_back(msg);
    if (msg == WM_INITDLG) {
        g_seen.visibleAtInit = WinIsWindowVisible(hwnd);
        g_seen.createParams = mp2;
    }
    // mp1 holds the control's id in its low half and the notification code in its high half; mp2
    // points to the details.
    if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == CN_ENTER && SHORT1FROMMP(mp1) == IDC_FS_RESULTS)
        g_seen.entered.push_back(*static_cast<NOTIFYRECORDENTER*>(mp2));
    // The text is read before the default handling, which dismisses the dialog on a command. In a
    // dialog without this field the result is an empty string.
    if (msg == WM_COMMAND) {
        char text[100];
        WinQueryDlgItemText(hwnd, ID_FINDTARGET, sizeof text, text);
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

// Keeps the dialog under test in dlg and destroys it after the test. A test that destroys it
// itself must set dlg back to NULLHANDLE.
class Dialogs : public QtLayer {
protected:
    void SetUp() override
    {
        QtLayer::SetUp();
        g_seen = Seen{};
    }
    void TearDown() override
    {
        if (dlg)
            WinDestroyWindow(dlg);
    }
    HWND Load(ULONG id, PVOID params = nullptr)
    {
        // Replaces the handle in dlg without destroying an earlier dialog, so a test that loads a
        // second one has to destroy the first.
        dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, id, params);
        return dlg;
    }
    HWND dlg = NULLHANDLE;
};

TEST_F(Dialogs, FindDialogControlsArePlacedFromDialogUnits)
{
    // Only its address matters: it must reach WM_INITDLG unchanged as mp2.
    int params = 0;
    ASSERT_NE(NULLHANDLE, Load(IDD_FIND, &params));
    const QFontMetrics fm(QApplication::font());
    // A horizontal dialog unit is a quarter of the average character width, a vertical one an
    // eighth of the character height. With characters of 8 x 16 pixels the dialog of 208 x 56
    // units measures 416 x 112.
    const int cw = fm.averageCharWidth(), ch = fm.height();
    QWidget* frame = WidgetOf(dlg);
    EXPECT_EQ(QSize(208 * cw / 4, 56 * ch / 8), frame->size());
    EXPECT_EQ("Find", Text(dlg));
    // Needed to turn lower-left positions into Qt's upper-left ones. If the frame is 112 high and
    // characters 16, an item at y 40 and 8 units high has its top at 112 - 80 - 16 = 16.
    const int h = frame->height();

    const DLGTEMPLATEDEF& t = *ResFindDialog(IDD_FIND);
    std::vector<HWND> controls;
    // The frame may have children that are no windows of this layer; these give no handle and are
    // left out of the count.
    for (QObject* child : frame->children())
        if (HWND c = HwndOf(qobject_cast<QWidget*>(child)))
            controls.push_back(c);
    ASSERT_EQ(t.itemCount, controls.size()) << "one window per control, in template order";
    for (ULONG i = 0; i < t.itemCount; ++i) {
        const DLGITEMDEF& item = t.items[i];
        SCOPED_TRACE(item.text);
        HWND c = controls[i];
        EXPECT_EQ(item.className, c->className);
        EXPECT_EQ(item.id, WinQueryWindowUShortId(c));
        EXPECT_EQ(item.text, Text(c));
        // Lower-left dialog units to top-left pixels; entry fields keep a margin around.
        QRect expected(item.x * cw / 4, h - item.y * ch / 8 - item.cy * ch / 8, item.cx * cw / 4, item.cy * ch / 8);
        // The widget of the entry field reaches two pixels beyond the template's rectangle on each
        // side.
        if (item.id == ID_FINDTARGET)
            expected.adjust(-2, -2, 2, 2);
        EXPECT_EQ(expected, WidgetOf(c)->geometry());
    }
    // The template's tab order: the entry field, then Find, then Cancel.
    EXPECT_EQ(WidgetOf(WinWindowFromID(dlg, ID_FINDTARGET)), QApplication::focusWidget() ? QApplication::focusWidget() : frame->focusWidget());

    ASSERT_FALSE(g_seen.messages.empty());
    EXPECT_EQ(WM_INITDLG, g_seen.messages.front());
    EXPECT_FALSE(g_seen.visibleAtInit) << "WM_INITDLG comes before the dialog shows";
    EXPECT_EQ(&params, g_seen.createParams);
    // The id of a control, not of a dialog, so there is no template to load. The call bypasses
    // Load, which would overwrite dlg and leave the open dialog undestroyed.
    EXPECT_EQ(NULLHANDLE, WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, ID_FINDTARGET, nullptr));
}

TEST_F(Dialogs, EnterPressesTheDefaultButtonAndEscCancels)
{
    struct Case {
        Qt::Key key;
        ULONG result;
    };
    for (Case c : {Case{Qt::Key_Return, 1}, Case{Qt::Key_Escape, DID_CANCEL}}) {
        ASSERT_NE(NULLHANDLE, Load(IDD_FIND));
        HWND field = WinWindowFromID(dlg, ID_FINDTARGET);
        // WinProcessDlg returns only once the dialog is dismissed, so the keys are queued first
        // and typed when its loop runs. The captured locals outlive the timer because the loop
        // ends within this round.
        QTimer::singleShot(0, [&] {
            QTest::keyClicks(WidgetOf(field), "abc");
            QTest::keyClick(WidgetOf(field), c.key);
        });
        EXPECT_EQ(c.result, WinProcessDlg(dlg));
        // WinProcessDlg hides the dialog but does not destroy it, so it can still be queried here.
        EXPECT_FALSE(WinIsWindowVisible(dlg));
        // Esc arrives as a command too, so the text is recorded in both cases.
        EXPECT_EQ("abc", g_seen.textAtCommand);
        WinDestroyWindow(dlg);
        // Keeps TearDown from destroying the same window again.
        dlg = NULLHANDLE;
    }
}

TEST_F(Dialogs, PushButtonsPostTheirIdAndWinDlgBoxReturnsIt)
{
    HWND replace = NULLHANDLE;
    // WinDlgBox loads and runs the dialog in one call and so gives the test no handle. The timer,
    // which fires inside the modal loop, looks for a visible top-level window with the dialog's
    // title.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (HWND h = HwndOf(w); h && h->text == "Replace" && w->isVisible())
                replace = h;
        ASSERT_NE(NULLHANDLE, replace);
        WinSendMsg(WinWindowFromID(replace, ID_REPLACEALL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(ID_REPLACEALL, WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, IDD_REPLACE, nullptr));
    EXPECT_FALSE(WinIsWindow(1, replace)) << "WinDlgBox destroys the dialog";
    // There is no template 5, so the call fails at once and no loop runs.
    EXPECT_EQ(DID_ERROR, WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, 5, nullptr));
}

TEST_F(Dialogs, QuittingTheProgramEndsARunningDialogAndReachesTheMainLoop)
{
    ASSERT_NE(NULLHANDLE, Load(IDD_FILESEARCH));
    QTimer::singleShot(0, [] { WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr); });
    EXPECT_EQ(DID_CANCEL, WinProcessDlg(dlg));
    QMSG qmsg{};
    bool quit = false;
    // Empties the queue, looking for WM_QUIT among whatever else is there, and so leaves no quit
    // message behind for a later test.
    while (WinPeekMsg(1, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE))
        quit = quit || qmsg.msg == WM_QUIT;
    EXPECT_TRUE(quit) << "WM_QUIT is left for the main loop";
}

TEST_F(Dialogs, EntryFieldKeepsCodePage850BytesAndItsTextLimit)
{
    ASSERT_NE(NULLHANDLE, Load(IDD_FIND));
    HWND field = WinWindowFromID(dlg, ID_FINDTARGET);
    const std::string forty(40, 'x');
    WinSetWindowText(field, forty.c_str());
    EXPECT_EQ(std::string(32, 'x'), Text(field)) << "32 characters by default";
    // The limit applies to text set from then on, so the same 40 characters are set again below
    // and now fit.
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(50), 0)));
    WinSetDlgItemText(dlg, ID_FINDTARGET, forty.c_str());
    char buffer[100];
    // The result counts the characters without the closing zero; a buffer of 10 therefore gives 9.
    EXPECT_EQ(40u, WinQueryDlgItemText(dlg, ID_FINDTARGET, sizeof buffer, buffer));
    EXPECT_EQ(forty, buffer);
    EXPECT_EQ(9u, WinQueryDlgItemText(dlg, ID_FINDTARGET, 10, buffer)) << "cut to the buffer";

    WinSetWindowText(field, "caf\x82 \x9C"); // code page 850: e acute, pound sign
    // Inside the widget the text is Unicode. The next check makes sure that it comes back as the
    // same two bytes, 0x82 and 0x9C.
    EXPECT_EQ(QString::fromUtf8("caf\u00e9 \u00a3"), qobject_cast<QLineEdit*>(WidgetOf(field))->text());
    EXPECT_EQ("caf\x82 \x9C", Text(field));
    // No control has this id: the length is 0, and the buffer becomes an empty string instead of
    // keeping the text of the last query.
    EXPECT_EQ(0u, WinQueryDlgItemText(dlg, 799, sizeof buffer, buffer));
    EXPECT_STREQ("", buffer);
}

TEST_F(Dialogs, FileSearchDialogHasCheckBoxContainerAndSmallFont)
{
    ASSERT_NE(NULLHANDLE, Load(IDD_FILESEARCH));
    HWND andBox = WinWindowFromID(dlg, IDC_FS_AND);
    EXPECT_EQ(0u, LONGFROMMR(WinSendMsg(andBox, BM_QUERYCHECK, 0, 0)));
    WinSendMsg(andBox, BM_CLICK, 0, 0);
    EXPECT_EQ(1u, LONGFROMMR(WinSendMsg(andBox, BM_QUERYCHECK, 0, 0))) << "an auto check box checks itself";
    // BM_SETCHECK returns the state before the change, here 1, and the query after it shows the
    // new one.
    EXPECT_EQ(1u, LONGFROMMR(WinSendMsg(andBox, BM_SETCHECK, MPFROMSHORT(0), 0)));
    EXPECT_EQ(0u, LONGFROMMR(WinSendMsg(andBox, BM_QUERYCHECK, 0, 0)));
    // Commands are posted, not sent. Without delivering the queue first, the count below would be
    // 0 even if the check box had posted one.
    DeliverPosted();
    EXPECT_EQ(std::count(g_seen.messages.begin(), g_seen.messages.end(), WM_COMMAND), 0)
        << "a check box posts no command";

    QFont font = WidgetOf(WinWindowFromID(dlg, IDC_FS_TERM1))->font();
    EXPECT_EQ(8, font.pointSize());
    EXPECT_EQ("~Search", Text(WinWindowFromID(dlg, IDC_FS_SEARCH)));
    // The template marks the mnemonic with a tilde and Qt with an ampersand. The window text keeps
    // the first form, and only the widget has the second.
    EXPECT_EQ("&Search", qobject_cast<QPushButton*>(WidgetOf(WinWindowFromID(dlg, IDC_FS_SEARCH)))->text().toStdString())
        << "the mnemonic underlined";
    // The dialog's own close (title bar) cancels.
    QTimer::singleShot(0, [&] { WidgetOf(dlg)->close(); });
    // The close request comes from the widget inside the modal loop and has to end it like Cancel.
    EXPECT_EQ(DID_CANCEL, WinProcessDlg(dlg));
}

// A found-file record: the container's header, then the caller's fields.
struct FoundRec {
    // Must stay the first member: the container handles records as pointers to this header, and
    // the tests compare them with &rec->core.
    MINIRECORDCORE core;
    char szName[260];
    char szPath[260];
    // The columns are described by the offsets of these two pointers, not of the arrays. They have
    // to be set to the record's own arrays before the record is inserted.
    PSZ pszName;
    PSZ pszPath;
};

TEST_F(Dialogs, ContainerShowsRecordsInColumnsAndReportsEnterOnTheSelectedOne)
{
    ASSERT_NE(NULLHANDLE, Load(IDD_FILESEARCH));
    // The dialog has to be visible for the rows to be laid out, as the mouse clicks below aim at
    // their centres.
    WidgetOf(dlg)->show();
    HWND cnr = WinWindowFromID(dlg, IDC_FS_RESULTS);
    auto fi = static_cast<PFIELDINFO>(WinSendMsg(cnr, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(2), nullptr));
    // Exactly two linked descriptions are expected. Both are overwritten whole below, so the first
    // one is given its own link to the second again; without it the list would end after one
    // column.
    ASSERT_TRUE(fi && fi->pNextFieldInfo && !fi->pNextFieldInfo->pNextFieldInfo);
    const ULONG titleFlags = CFA_CENTER | CFA_FITITLEREADONLY;
    *fi = FIELDINFO{sizeof(FIELDINFO), CFA_STRING | CFA_LEFT | CFA_SEPARATOR | CFA_HORZSEPARATOR, titleFlags,
                    const_cast<char*>("File"), offsetof(FoundRec, pszName), nullptr, fi->pNextFieldInfo, 0};
    *fi->pNextFieldInfo = FIELDINFO{sizeof(FIELDINFO), CFA_STRING | CFA_LEFT | CFA_HORZSEPARATOR, titleFlags,
                                    const_cast<char*>("directory/file"), offsetof(FoundRec, pszPath), nullptr, nullptr, 0};
    FIELDINFOINSERT fii{sizeof fii, CMA_FIRST_FIELD, TRUE, 2};
    // The result is the number of columns now in the container.
    EXPECT_EQ(2u, LONGFROMMR(WinSendMsg(cnr, CM_INSERTDETAILFIELDINFO, fi, &fii)));
    CNRINFO info{sizeof(CNRINFO), const_cast<char*>("Found Files"),
                  CV_DETAIL | CV_MINI | CA_CONTAINERTITLE | CA_TITLESEPARATOR | CA_TITLECENTER | CA_DETAILSVIEWTITLES, 0, 0};
    // Pins the combined value of the style flags, so a wrong constant is noticed even if the view
    // looks right.
    EXPECT_EQ(CV_DETAIL | CV_MINI | CA_CONTAINERTITLE | CA_TITLESEPARATOR | CA_TITLECENTER | CA_DETAILSVIEWTITLES, 0xA628u);
    WinSendMsg(cnr, CM_SETCNRINFO, &info, MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR));

    std::vector<FoundRec*> recs;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
        // The size passed is only what follows the header, since the container adds the header
        // itself. Passing the whole size of FoundRec would count it twice.
        auto rec = static_cast<FoundRec*>(
            WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(sizeof(FoundRec) - sizeof(MINIRECORDCORE)), MPFROMLONG(1)));
        ASSERT_NE(nullptr, rec);
        std::strcpy(rec->szName, name);
        std::strcpy(rec->szPath, (std::string("/DOCS/") + name).c_str());
        rec->pszName = rec->szName;
        rec->pszPath = rec->szPath;
        RECORDINSERT ri{sizeof ri, CMA_END_RECORD, nullptr, FALSE, CMA_TOP, 1};
        // The result is the new number of records. rec joins recs only further down, hence the +
        // 1.
        EXPECT_EQ(recs.size() + 1, LONGFROMMR(WinSendMsg(cnr, CM_INSERTRECORD, rec, &ri)));
        // The insertion asked for no repaint (FALSE in ri), so the view is told here to show the
        // new record.
        WinSendMsg(cnr, CM_INVALIDATERECORD, nullptr, MPFROM2SHORT(0, CMA_NOREPOSITION));
        recs.push_back(rec);
    }
    auto view = WidgetOf(cnr)->findChild<QTreeView*>();
    ASSERT_NE(nullptr, view);
    const QAbstractItemModel* model = view->model();
    auto cell = [&](int row, int column) { return model->index(row, column).data().toString().toStdString(); };
    auto rowCentre = [&](int row) { return view->visualRect(model->index(row, 0)).center(); };
    ASSERT_EQ(2, model->columnCount());
    EXPECT_EQ("File", model->headerData(0, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ("directory/file", model->headerData(1, Qt::Horizontal).toString().toStdString());
    ASSERT_EQ(3, model->rowCount());
    EXPECT_EQ("B.TXT", cell(1, 0));
    EXPECT_EQ("/DOCS/C.TXT", cell(2, 1));
    // Changes the record in place. Its pszPath still points to szPath, so after the invalidation
    // the cell must show the new text without another insertion.
    std::strcpy(recs[2]->szPath, "/OTHER/C.TXT");
    WinSendMsg(cnr, CM_INVALIDATERECORD, nullptr, MPFROM2SHORT(0, CMA_NOREPOSITION));
    EXPECT_EQ("/OTHER/C.TXT", cell(2, 1)) << "rows show their records' fields anew";
    CNRINFO queried{};
    WinSendMsg(cnr, CM_QUERYCNRINFO, &queried, MPFROMLONG(sizeof queried));
    EXPECT_STREQ("Found Files", queried.pszCnrTitle);
    EXPECT_EQ(3u, queried.cRecords);

    EXPECT_EQ(nullptr, WinSendMsg(cnr, CM_QUERYRECORDEMPHASIS, CMA_FIRST_RECORD, MPFROMLONG(CRA_SELECTED)));
    // One notification is expected even without a selection, so the counts below go on from 1.
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(1u, g_seen.entered.size()) << "Enter with nothing selected still notifies";
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(1));
    EXPECT_EQ(&recs[1]->core, WinSendMsg(cnr, CM_QUERYRECORDEMPHASIS, CMA_FIRST_RECORD, MPFROMLONG(CRA_SELECTED)));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(2u, g_seen.entered.size());
    EXPECT_EQ(&recs[1]->core, g_seen.entered[1].pRecord);
    EXPECT_EQ(cnr, g_seen.entered[1].hwndCnr);
    const QPoint third = rowCentre(2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third); // a double click's first press
    // The two presses together must give one more notification, not two, and move the selection to
    // the third row.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, third);
    ASSERT_EQ(3u, g_seen.entered.size());
    EXPECT_EQ(&recs[2]->core, g_seen.entered[2].pRecord);
    EXPECT_EQ(&recs[2]->core, WinSendMsg(cnr, CM_QUERYRECORDEMPHASIS, CMA_FIRST_RECORD, MPFROMLONG(CRA_SELECTED)))
        << "single selection";
    EXPECT_FALSE(std::count(g_seen.messages.begin(), g_seen.messages.end(), WM_COMMAND)) << "Enter is the container's";

    // No record array and a count of 0 mean all records, and the result is the number left.
    // CMA_FREE also releases their memory, so the pointers in recs must not be used after this.
    EXPECT_EQ(0u, LONGFROMMR(WinSendMsg(cnr, CM_REMOVERECORD, nullptr, MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE))));
    EXPECT_EQ(0, model->rowCount());
}

namespace {

constexpr ULONG WM_OPENBOX = WM_USER + 1;

// Sent WM_OPENBOX from another thread: cancels the dialog by a posted
// message and opens a message box, whose loop delivers that message (and
// the dialog's wake-up) before the box is closed.
MRESULT NestedLoopDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG) {
        // The timer delays the send until the dialog's loop runs. The thread is detached because
        // WinSendMsg waits for its answer from this thread; joining it here would block the very
        // thread that has to answer.
        QTimer::singleShot(0, [hwnd] { std::thread([hwnd] { WinSendMsg(hwnd, WM_OPENBOX, 0, 0); }).detach(); });
        return MRFROMLONG(FALSE);
    }
    if (msg == WM_OPENBOX) {
        // Posted before the box opens, so that the box's own loop is the one to deliver it.
        WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        // Tries again on every turn of the nested loop until the dialog is hidden, which shows
        // that the cancel has been handled, and only then closes the box. It refers to itself by
        // reference, which holds because WinMessageBox below does not return before the box is
        // closed.
        std::function<void()> closeOnceCancelled = [hwnd, &closeOnceCancelled] {
            if (WinIsWindowVisible(hwnd)) {
                QTimer::singleShot(0, closeOnceCancelled);
                return;
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->done(QMessageBox::Ok);
        };
        QTimer::singleShot(0, closeOnceCancelled);
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Nested", "Box", 0, MB_OK);
        return MRFROMLONG(0);
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

} // namespace

// Nothing is left to wake the dialog's loop once the box has closed: it
// must see its dismissal without a message. Should it wait anyway, a
// watchdog ends the wait with WM_QUIT after a while, and the test fails.
TEST_F(Dialogs, ADialogCancelledInsideANestedLoopOfACrossThreadSendReturns)
{
    // With scripted answers on, neither the dialog nor the box would run a real loop.
    ASSERT_FALSE(pmscript::Enabled());
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool watchdogFired = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The result is false only if done is still unset after 20 seconds; a wake-up without
        // cause goes back to waiting.
        if (!returned.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
            watchdogFired = true;
            WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
        }
    });
    const ULONG result = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, NestedLoopDlgProc, 0, IDD_FIND, nullptr);
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so the change cannot slip in between the watchdog's check and its
        // going to sleep, where the notification would be lost.
        done = true;
    }
    returned.notify_one();
    // Must come before watchdogFired is read and before the locals that the thread refers to go
    // out of scope.
    watchdog.join();
    DeliverPosted();
    EXPECT_FALSE(watchdogFired) << "the dialog's loop waited after its dismissal";
    EXPECT_EQ(ULONG(DID_CANCEL), result);
}

// Enter on a shown message box presses its default button: the first, or the
// one its style names.
TEST_F(Dialogs, EnterOnAMessageBoxPressesTheButtonItsStyleNames)
{
    ASSERT_FALSE(pmscript::Enabled());
    // The last case names a second button that an MB_OK box does not have; the first one is then
    // the default.
    const struct {
        ULONG style;
        ULONG answer;
    } cases[] = {{MB_YESNO, MBID_YES},
                 {MB_YESNO | MB_DEFBUTTON2, MBID_NO},
                 {MB_YESNOCANCEL | MB_DEFBUTTON3, MBID_CANCEL},
                 {MB_OK | MB_DEFBUTTON2, MBID_OK}};
    for (const auto& c : cases) {
        // Runs inside the box's loop, as WinMessageBox does not return until a button has been
        // pressed.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(c.answer, WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Replace?", "Box", 0, c.style | MB_ICONQUESTION))
            << "style " << std::hex << c.style;
    }
}

TEST_F(Dialogs, ScriptedAnswerActsOnTheDialogWithoutShowingIt)
{
    pmscript::Enable();
    // Queued before WinDlgBox, which takes the answer instead of showing the dialog and waiting
    // for a user.
    pmscript::AnswerDialog([](HWND d) {
        EXPECT_FALSE(WinIsWindowVisible(d));
        WinSetDlgItemText(d, ID_FINDTARGET, "needle");
        WinSendDlgItemMsg(d, DID_OK, BM_CLICK, 0, 0); // posts WM_COMMAND DID_OK
    });
    EXPECT_EQ(ULONG(DID_OK), WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, IDD_FIND, nullptr));
    // The click went through the usual WM_COMMAND, so the recording procedure saw the text that
    // the script had set.
    EXPECT_EQ("needle", g_seen.textAtCommand);
    EXPECT_TRUE(pmscript::Unexpected().empty());

    // No answer queued: recorded as unexpected, and cancelled.
    EXPECT_EQ(DID_CANCEL, WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, IDD_REPLACE, nullptr));
    // The one queued answer was used up by the first dialog, so exactly the second is recorded
    // here.
    EXPECT_EQ(1u, pmscript::Unexpected().size());
}

} // namespace

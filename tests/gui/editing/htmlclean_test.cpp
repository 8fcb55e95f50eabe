// The HTML clean-up command through the program: what it makes of the text,
// the editor while it runs, a second command, Undo, and quitting mid-run.
#include "program.h"
#include "rows.h"

#include "common/globals.h"
#include "editing/editing.h"
#include "shell/startup.h"

#include "mle/view/mleview.h"
#include "pmdlg.h"
#include "pmdrag.h"
#include "pmmle.h"
#include "testhooks/faults.h"
#include "testhooks/pmscript.h"
#include "testhooks/sendhold.h"
#include "qt/windowinternals.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <unistd.h>

namespace {

using qvtest::PrintTo;

struct CleanCase {
    const char* name;
    std::string before;
    std::string after;
};

std::string Repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

const CleanCase kCases[] = {
    {"EmptyText", "", ""},
    {"ListedTagsInAnyCaseAndAnUnlistedClosingTag", "<br>Hello<P>World</p>", "HelloWorld"},
    {"UmlautsKeepTheirCase", "&Auml;rger &auml;", "\xC3\x84rger \xC3\xA4"},
    {"UmlautEntitiesOfOtherCaseStay", "&AUML; &auml", "&AUML; &auml"},
    {"OtherEntitiesIgnoreCase", "&Gt; &QUOT;&szlig;&SZLIG; &lT;", "> \"\xC3\x9F\xC3\x9F <"},
    {"AmpersandLastSoItFormsNoEntity", "&amp;lt;", "&lt;"},
    {"EntitiesThatFormTagsGoInTheLastPass", "&lt;b&gt;bold&lt;/b&gt;", "bold"},
    {"SpanFromLessThanToTheNextGreaterThan", "a < b and c > d", "a  d"},
    {"LoneLessThanStays", "x < y", "x < y"},
    {"LoneGreaterThanStays", "x > y", "x > y"},
    {"NumericNoBreakSpaceBecomesASpace", "a&#160;b", "a b"},
    {"TagsWithAttributesAndSpansOverLines", "<a href=\"x\">link</a>\r\n<td\r\nclass=y>cell", "link\r\ncell"},
    {"ContentBetweenTagsStays", "<title>T</title><script>s()</script>", "Ts()"},
    {"UnclosedLessThanEndsThePass", "<b>x</b> <i y z", "x <i y z"},
    // The last pass runs in slices of a few thousand tags on the main thread.
    {"TensOfThousandsOfTagsThenAnUnclosedLessThan", Repeated("<span a=1>x</span>\n", 20000) + "<i y z",
     Repeated("x\n", 20000) + "<i y z"},
};

class HtmlCleanTest : public ProgramTest {
protected:
    // Sends the command as the toolbar does, without handling anything after it.
    void StartClean()
    {
        WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(IDM_HTMLCLEAN, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    }
    // Lets the main thread serve the clean-up until it has ended.
    bool WaitForClean()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (fCleanThreadRunning && std::chrono::steady_clock::now() < deadline)
            Pump();
        Pump();
        return !fCleanThreadRunning;
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(WidgetOf(hwndMLE), &press);
    }
    void Tick() { WinSendMsg(hwndClient, WM_TIMER, MPFROMSHORT(1), nullptr); }
    LONG Sel(USHORT which) { return LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYSEL, MPFROMSHORT(which), nullptr)); }
};

class HtmlCleanCases : public HtmlCleanTest, public ::testing::WithParamInterface<CleanCase> {};

TEST_P(HtmlCleanCases, CleansTheTextAndShowsItFromItsStart)
{
    const CleanCase& c = GetParam();
    Start();
    SetText(c.before);
    Command(IDM_HTMLCLEAN);
    ASSERT_TRUE(WaitForClean());
    EXPECT_EQ(Text(), c.after);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYFIRSTCHAR, nullptr, nullptr)), 0u);
    EXPECT_EQ(Sel(MLFQS_ANCHORSEL), 0) << "the cursor is where the text is shown from";
    EXPECT_EQ(Sel(MLFQS_CURSORSEL), 0);
    EXPECT_TRUE(WidgetOf(hwndMLE)->updatesEnabled());
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYREADONLY, nullptr, nullptr)));
}

INSTANTIATE_TEST_SUITE_P(Texts, HtmlCleanCases, ::testing::ValuesIn(kCases),
                         qvtest::RowName());

TEST_F(HtmlCleanTest, ShowsTheTextFromItsStartWhenDone)
{
    Start();
    std::string page;
    for (int i = 0; i < 500; ++i)
        page += "<p>line " + std::to_string(i) + "\n";
    SetText(page);
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(page.size()), MPFROMLONG(page.size()));
    WinSendMsg(hwndMLE, MLM_SETFIRSTCHAR, MPFROMLONG(page.size() - 20), nullptr);
    Command(IDM_HTMLCLEAN);
    ASSERT_TRUE(WaitForClean());
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYFIRSTCHAR, nullptr, nullptr)), 0u);
    EXPECT_EQ(Text().substr(0, 14), "line 0\nline 1\n");
}

// The page is shown from its top throughout, so nothing scrolls: every row
// must be painted anew with its cleaned text.
TEST_F(HtmlCleanTest, TheScreenShowsTheCleanedRows)
{
    Start();
    std::string page;
    for (int i = 0; i < 200; ++i)
        page += "<td>cell " + std::to_string(i) + "</td><br>\n";
    SetText(page);
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    Pump();
    QApplication::processEvents();
    Command(IDM_HTMLCLEAN);
    ASSERT_TRUE(WaitForClean());
    QApplication::processEvents();
    auto* view = qobject_cast<MleView*>(WidgetOf(hwndMLE));
    ASSERT_TRUE(view && view->isVisible());
    const QImage shown = view->viewport()->grab().toImage();
    view->RepaintAll();
    QApplication::processEvents();
    EXPECT_TRUE(shown == view->viewport()->grab().toImage()) << "rows still show tags";
}

// Find right after the clean-up starts where the text is shown, not at the
// last tag removed (behind the word).
TEST_F(HtmlCleanTest, FindRightAfterwardsStartsAtTheTop)
{
    Start();
    SetText("<p>first word</p>\n<b>second</b>\n");
    Command(IDM_HTMLCLEAN);
    ASSERT_TRUE(WaitForClean());
    ASSERT_EQ(Text(), "first word\nsecond\n");
    pmscript::AnswerDialog([](HWND dlg) {
        WinSetDlgItemText(dlg, ID_FINDTARGET, "word");
        WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
    });
    Command(IDM_FIND);
    EXPECT_TRUE(pmscript::MessageBoxes().empty()) << "Search string not found.";
    EXPECT_EQ(Sel(MLFQS_MINSEL), 6);
    EXPECT_EQ(Sel(MLFQS_MAXSEL), 10);
}

// A clean-up over before the status line's timer came round: the cursor is
// where it was (the start), yet the line no longer says the text is locked.
TEST_F(HtmlCleanTest, AQuickCleanUpGivesTheStatusLineBackThoughTheCursorStaysAtTheStart)
{
    Start();
    SetText("<b>one</b>");
    for (LONG at : {1, 0}) {
        WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(at), MPFROMLONG(at));
        Tick();
    }
    ASSERT_EQ(Status().rfind("line: 1 ", 0), 0u) << Status();
    StartClean();
    ASSERT_TRUE(WaitForClean());
    ASSERT_EQ(Text(), "one");
    Tick();
    EXPECT_EQ(Status().rfind("line: 1 ", 0), 0u) << Status();
}

// A clean-up thread that cannot start blocks only the clean-up command: the
// text, the commands that replace it, a drop and the status line are the
// user's again.
TEST_F(HtmlCleanTest, AThreadThatCannotStartLeavesTheTextToTheUser)
{
    WriteFile(Path("other.txt"), "other");
    Start();
    SetText("<b>bold</b>");
    DosInjectFault(DosOp::Thread, 1, EAGAIN);
    Command(IDM_HTMLCLEAN);
    EXPECT_EQ(Status(), "HTML clean-up could not start");
    EXPECT_EQ(Text(), "<b>bold</b>");

    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(11), MPFROMLONG(11));
    Key(Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(Text(), "<b>bold</b>x");
    Tick();
    EXPECT_EQ(Status().rfind("line: 1 ", 0), 0u) << Status();

    pmscript::AnswerMessageBox(MBID_NO);
    Command(IDM_NEW);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Title(), "Untitled");

    pmscript::AnswerMessageBox(MBID_NO); // fModified stays set after New
    PDRAGINFO drop = DrgMakeDraginfo({{dir.string() + "/", "other.txt"}});
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, DM_DRAGOVER, drop, nullptr)), LONGFROMMR(MRFROM2SHORT(DOR_DROP, DO_UNKNOWN)));
    WinSendMsg(hwndMLE, DM_DROP, drop, nullptr);
    DrgFreeDraginfo(drop);
    EXPECT_EQ(Text(), "other");

    // The clean-up command itself stays refused, as the flag stays set.
    pmscript::AnswerMessageBox(MBID_OK);
    Command(IDM_HTMLCLEAN);
    ASSERT_EQ(pmscript::MessageBoxes().size(), 3u);
    EXPECT_EQ(pmscript::MessageBoxes()[2].text, "MLE Thread still running!");
    EXPECT_EQ(Text(), "other");
}

TEST_F(HtmlCleanTest, SecondCommandWhileRunningIsRefusedAndLeavesTheTextToTheFirst)
{
    Start();
    SetText("<b>bold</b> &amp;lt;");
    StartClean();
    ASSERT_TRUE(fCleanThreadRunning);
    pmscript::AnswerMessageBox(MBID_OK);
    StartClean();
    ASSERT_EQ(pmscript::MessageBoxes().size(), 1u);
    EXPECT_EQ(pmscript::MessageBoxes()[0].text, "MLE Thread still running!");
    EXPECT_EQ(pmscript::MessageBoxes()[0].title, "Editor");
    EXPECT_EQ(pmscript::MessageBoxes()[0].style, MB_OK | MB_MOVEABLE);
    ASSERT_TRUE(WaitForClean());
    EXPECT_EQ(Text(), "bold &lt;") << "cleaned once";
    // Once it has ended, the command runs again.
    Command(IDM_HTMLCLEAN);
    ASSERT_TRUE(WaitForClean());
    EXPECT_EQ(Text(), "bold <");
}

TEST_F(HtmlCleanTest, WhileRunningTheUserCannotChangeTheTextAndTheStatusLineSaysSo)
{
    Start();
    const std::string page = "<p>one</p> <b>two</b>";
    SetText(page);
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(3));
    Tick();
    StartClean();
    Tick();
    EXPECT_NE(Status().find("HTML clean-up"), std::string::npos) << Status();

    // Keys that would change the text, and the Edit menu's changing commands.
    Key(Qt::Key_X, Qt::NoModifier, "x");
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Return);
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    for (USHORT id : {IDM_CUT, IDM_PASTE, IDM_CLEAR, IDM_UNDO, IDM_NEW, IDM_OPEN})
        WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(id, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    EXPECT_EQ(Text(), page) << "nothing has been served yet";
    ASSERT_TRUE(WaitForClean());
    EXPECT_EQ(Text(), "one two");

    // Afterwards the text is the user's again, and the status line follows the cursor.
    Tick();
    EXPECT_EQ(Status().find("HTML clean-up"), std::string::npos) << Status();
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(7), MPFROMLONG(7));
    Key(Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(Text(), "one twox");
}

TEST_F(HtmlCleanTest, IsOneStepForUndo)
{
    Start();
    const std::string page = "<html><p>a &amp; b</p><td x>c</html>";
    SetText(page);
    Command(IDM_HTMLCLEAN);
    ASSERT_TRUE(WaitForClean());
    ASSERT_EQ(Text(), "a & bc");
    EXPECT_EQ(fModified, 1u);
    Command(IDM_UNDO);
    EXPECT_EQ(Text(), page);
}

// A save gives the text before the clean-up or after it, never between:
// the user's Save and Save As are refused while it runs (the clean-up is
// held part-way, so it runs throughout), and the status line says why.
TEST_F(HtmlCleanTest, SaveAndSaveAsAreRefusedWhileItRuns)
{
    const std::string page = "<p>one</p> <b>two</b>";
    WriteFile(Path("page.txt"), page);
    Start({Path("page.txt").string()});
    HoldSendsFromWorkers(true);
    StartClean();
    const int alarms = pmscript::Alarms();
    for (USHORT id : {IDM_SAVE, IDM_SAVEAS}) {
        Command(id);
        EXPECT_EQ(Status(), "HTML clean-up running: the text can be saved once it ends") << id;
    }
    EXPECT_EQ(pmscript::Alarms(), alarms + 2);
    EXPECT_TRUE(pmscript::FileDialogs().empty());
    EXPECT_EQ(ReadFile(Path("page.txt")), page);

    HoldSendsFromWorkers(false);
    ASSERT_TRUE(WaitForClean());
    Command(IDM_SAVE);
    EXPECT_EQ(ReadFile(Path("page.txt")), "one two");
}

// Yes to the save-changes question of Exit or of closing the window waits
// for the clean-up to end, showing that it waits, and saves the cleaned text.
struct LeaveCase {
    const char* name;
    bool closeWindow; // the window's close button; otherwise File Exit
};

class LeaveWhileCleaning : public HtmlCleanTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveWhileCleaning, YesWaitsForTheEndAndSavesTheCleanedText)
{
    std::string page;
    for (int i = 0; i < 3000; ++i)
        page += "<td class=a>cell</td><br>&amp; <span>x</span>\n";
    WriteFile(Path("page.txt"), "old");
    Start({Path("page.txt").string()});
    SetText(page);
    HoldSendsFromWorkers(true);
    StartClean();

    // Seen while the question's save waits: then the clean-up may go on.
    std::string statusWhileWaiting, fileWhileWaiting;
    bool enabledWhileWaiting = true;
    QTimer::singleShot(50, [&] {
        statusWhileWaiting = Status();
        fileWhileWaiting = ReadFile(Path("page.txt"));
        enabledWhileWaiting = WinIsWindowEnabled(hwndFrame);
        HoldSendsFromWorkers(false);
    });
    pmscript::AnswerMessageBox(MBID_YES);
    if (GetParam().closeWindow) {
        WinSendMsg(hwndFrame, WM_CLOSE, nullptr, nullptr);
    } else {
        pmscript::AnswerMessageBox(MBID_NO); // the close's own question: saved already
        WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(IDM_EXIT, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    }
    HoldSendsFromWorkers(false);
    ASSERT_TRUE(WaitForClean());

    EXPECT_EQ(statusWhileWaiting, "Waiting for the HTML clean-up to end, then saving");
    EXPECT_EQ(fileWhileWaiting, "old");
    EXPECT_FALSE(enabledWhileWaiting);
    EXPECT_TRUE(WinIsWindowEnabled(hwndFrame));
    EXPECT_EQ(ReadFile(Path("page.txt")), Repeated("cell& x\n", 3000));
    EXPECT_TRUE(QuitPosted());
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveWhileCleaning,
                         ::testing::Values(LeaveCase{"CloseWindow", true}, LeaveCase{"Exit", false}),
                         qvtest::RowName());

// Quitting or closing while the clean-up runs, at several moments of its
// run: the process ends with status 0, neither crashing nor hanging. After
// the chosen number of its requests the clean-up's messages are held, so it
// is still running when the quit comes.
struct QuitCase {
    const char* name;
    bool closeWindow;   // the window's close button; otherwise File Exit
    int requestsBefore; // how many of its searches the editor carried out
                        // (61 replace every tag and entity, then two a span)
};

const QuitCase kQuits[] = {
    {"ExitAtOnce", false, 0},          {"ExitAfterAFewRequests", false, 1},
    {"ExitMidRun", false, 500},        {"CloseAtOnce", true, 0},
    {"CloseAfterAFewRequests", true, 1}, {"CloseMidRun", true, 500},
};

class QuitWhileCleaning : public HtmlCleanTest, public ::testing::WithParamInterface<QuitCase> {
protected:
    static inline PFNWP editorProc = nullptr;
    static inline int searchesLeft = 0;

    // Holds the clean-up's messages once it has had its share of searches.
    static MRESULT CountingEditorProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        MRESULT result = editorProc(hwnd, msg, mp1, mp2);
        if (msg == MLM_SEARCH && --searchesLeft == 0)
            HoldSendsFromWorkers(true);
        return result;
    }
};

TEST_P(QuitWhileCleaning, EndsTheProcessCleanly)
{
    const QuitCase& c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60); // a hang ends the child with a signal, which fails the test
            Start();
            std::string page;
            while (page.size() < (64u << 10))
                page += "<td class=a>cell</td><br>&amp; <span>x</span>\n";
            SetText(page);
            searchesLeft = c.requestsBefore;
            editorProc = WinSubclassWindow(hwndMLE, CountingEditorProc);
            if (searchesLeft == 0)
                HoldSendsFromWorkers(true);
            StartClean();
            while (searchesLeft > 0)
                Pump();
            if (!fCleanThreadRunning)
                std::exit(3);
            pmscript::AnswerMessageBox(MBID_NO);
            pmscript::AnswerMessageBox(MBID_NO);
            if (c.closeWindow)
                WinSendMsg(hwndFrame, WM_CLOSE, nullptr, nullptr);
            else
                WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(IDM_EXIT, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
            RunMessageLoop();
            ShutDown();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Moments, QuitWhileCleaning, ::testing::ValuesIn(kQuits),
                         qvtest::RowName());

} // namespace

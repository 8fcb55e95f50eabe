// Commands of the main window, the save-changes question, the close
// sequence and CenterDlg.
#include "program.h"

#include "documents/documents.h"
#include "common/globals.h"
#include "shell/settings.h"
#include "common/msgbox.h"
#include "shell/shell.h"

#include "pmmle.h"
#include "pmprf.h"
#include "testhooks/pmscript.h"
#include "rows.h"

namespace {

using qvtest::PrintTo;

// Counts Save commands reaching the client, then lets them through.
int saveCommands = 0;
// The saveCommands count starts at zero with the process and nothing here sets it back, so the
// exact counts compared below need each case to begin in a fresh process.
MRESULT RecordingClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The low half of mp1 carries the command's id in WM_COMMAND.
    if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == IDM_SAVE)
        ++saveCommands;
    // Passing the message on keeps the program's real behaviour: Save still writes the file, and
    // Exit and close still run their own sequence.
    return MainWndProc(hwnd, msg, mp1, mp2);
}

class CommandsTest : public ProgramTest {
protected:
    // A document with a file, so that Save writes to it without a dialog.
    void StartModified()
    {
        // The file has to be on disk before Start, which takes its path as an argument. The
        // subclassing has to come after Start, because hwndClient is the running program's window.
        WriteFile(Path("doc.txt"), "on disk");
        Start({Path("doc.txt").string()});
        SetText("changed");
        WinSubclassWindow(hwndClient, RecordingClientProc);
    }
    size_t Questions()
    {
        // Counts by exact text, each match adding one, so that other boxes do not disturb the
        // number of save questions.
        size_t n = 0;
        for (const auto& box : pmscript::MessageBoxes())
            n += box.text == "Save File ?";
        return n;
    }
};

TEST_F(CommandsTest, NewAndExitWithUnchangedTextAskNothing)
{
    WriteFile(Path("a.txt"), "abc");
    Start({Path("a.txt").string()});
    Command(IDM_NEW);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Title(), "Untitled");
    // Emptying the editor is a change the editor reports, as any other.
    LoadFile(Path("a.txt").c_str());
    // The reload leaves the document unmodified again, otherwise this Exit would ask. The empty
    // list checked at the end covers both New and Exit.
    Command(IDM_EXIT);
    EXPECT_TRUE(QuitPosted());
    EXPECT_TRUE(pmscript::MessageBoxes().empty());
}

TEST_F(CommandsTest, TheQuestionIsAskedAsGiven)
{
    StartModified();
    // The answer is queued before the command, since the box is raised and answered while Command
    // is still running.
    pmscript::AnswerMessageBox(MBID_CANCEL);
    Command(IDM_NEW);
    // An assertion rather than an expectation, because the next line indexes the first box.
    ASSERT_EQ(pmscript::MessageBoxes().size(), 1u);
    const auto& box = pmscript::MessageBoxes()[0];
    EXPECT_EQ(box.text, "Save File ?");
    EXPECT_EQ(box.title, "File was changed");
    EXPECT_EQ(box.style, MB_YESNOCANCEL | MB_ICONQUESTION | MB_MOVEABLE);
    EXPECT_EQ(box.owner, hwndClient);
    EXPECT_EQ(Text(), "changed") << "Cancel abandons New";
}

// One row gives the answers in the order they are used. Their number is also the number of
// questions expected, so a row must not hold an answer that is never asked for.
struct ExitCase {
    const char* name;
    std::vector<ULONG> answers;
    bool quits;
    int saves;
};

class ExitWithChanges : public CommandsTest, public ::testing::WithParamInterface<ExitCase> {};

// Saving leaves the document modified, so Exit asks, then closing asks again.
TEST_P(ExitWithChanges, AsksTwice)
{
    const ExitCase& c = GetParam();
    StartModified();
    for (ULONG answer : c.answers)
        pmscript::AnswerMessageBox(answer);
    Command(IDM_EXIT);
    // With YesYes the first Yes saves and the close asks again, the second Yes saves once more:
    // two questions, two saves, quit. With Cancel the first question ends it, so no second one is
    // counted.
    EXPECT_EQ(Questions(), c.answers.size());
    EXPECT_EQ(QuitPosted(), c.quits);
    // Every Yes sends one Save command through the client, also when a later Cancel stops the
    // exit, as in YesCancel with one save and no quit.
    EXPECT_EQ(saveCommands, c.saves);
}

INSTANTIATE_TEST_SUITE_P(Answers, ExitWithChanges,
                         ::testing::Values(ExitCase{"NoNo", {MBID_NO, MBID_NO}, true, 0},
                                           ExitCase{"YesYes", {MBID_YES, MBID_YES}, true, 2},
                                           ExitCase{"YesCancel", {MBID_YES, MBID_CANCEL}, false, 1},
                                           ExitCase{"Cancel", {MBID_CANCEL}, false, 0},
                                           ExitCase{"NoCancel", {MBID_NO, MBID_CANCEL}, false, 0}),
                         qvtest::RowName{});

TEST_F(CommandsTest, ClosingStoresThePositionAfterTheQuestion)
{
    StartModified();
    // Four different values, so that a swapped pair in the stored position shows up in the
    // comparisons below.
    WinSetWindowPos(hwndFrame, NULLHANDLE, 40, 50, 500, 300, SWP_MOVE | SWP_SIZE);
    pmscript::AnswerMessageBox(MBID_CANCEL);
    WinSendMsg(hwndFrame, WM_CLOSE, nullptr, nullptr);
    SAVEDPOS stored;
    EXPECT_FALSE(ReadSavedPosition(&stored)) << "a cancelled close stores nothing";
    EXPECT_FALSE(QuitPosted());

    // The same window is closed a second time, which also shows that the cancelled close left the
    // program usable. No discards the text but still lets the position be stored.
    pmscript::AnswerMessageBox(MBID_NO);
    WinSendMsg(hwndFrame, WM_CLOSE, nullptr, nullptr);
    EXPECT_TRUE(QuitPosted());
    ASSERT_TRUE(ReadSavedPosition(&stored));
    EXPECT_EQ(stored.x, 40);
    EXPECT_EQ(stored.y, 50);
    EXPECT_EQ(stored.cx, 500);
    EXPECT_EQ(stored.cy, 300);

    // Reads the stored bytes themselves, to pin the format as well as the round trip. The buffer
    // is larger than the 16 bytes expected, so a longer record would show in cb.
    BYTE raw[32];
    ULONG cb = sizeof raw;
    ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "KORA", "position", raw, &cb));
    EXPECT_EQ(cb, 16u);
    EXPECT_EQ(raw[0], 40);
    // The values are four-byte integers, low byte first, in the order x, y, cx, cy, so cx begins
    // at byte 8. 500 is 0x1F4: byte 8 holds 0xF4 and byte 9 holds 1.
    EXPECT_EQ(raw[8], 500 & 0xFF);
    EXPECT_EQ(raw[9], 500 >> 8);
}

TEST_F(CommandsTest, WhileAFileSearchRunsExitDoesNothingButClosingStillAsksAndStores)
{
    StartModified();
    // The flag is set by hand to stand for a running search; no search is started here.
    fSearchThreadRunning = 1;
    Command(IDM_EXIT);
    EXPECT_TRUE(pmscript::MessageBoxes().empty());
    EXPECT_FALSE(QuitPosted());

    pmscript::AnswerMessageBox(MBID_NO);
    WinSendMsg(hwndFrame, WM_CLOSE, nullptr, nullptr);
    // One question instead of the two that Exit leads to: the command was dropped before asking,
    // and WM_CLOSE asks for itself.
    EXPECT_EQ(Questions(), 1u);
    EXPECT_TRUE(QuitPosted());
    SAVEDPOS stored;
    EXPECT_TRUE(ReadSavedPosition(&stored));
    fSearchThreadRunning = 0;
}

TEST_F(CommandsTest, WordWrapToggledTwiceEndsUnwrapped)
{
    Start();
    Command(IDM_WORDWRAP);
    EXPECT_EQ(fWordWrap, 1u);
    // The flag and the editor are both checked, since the program keeps its own fWordWrap beside
    // the editor's wrap state and the two must agree.
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYWRAP, nullptr, nullptr)));
    Command(IDM_WORDWRAP);
    EXPECT_EQ(fWordWrap, 0u);
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYWRAP, nullptr, nullptr)));
}

TEST_F(CommandsTest, EditCommandsReachTheEditor)
{
    Start();
    SetText("hello world");
    // Selects "hello " with its blank, positions 0 to 6, so the cut leaves "world".
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(6));
    Command(IDM_CUT);
    EXPECT_EQ(Text(), "world");
    // Equal ends make a bare cursor, here behind "world", so the paste inserts and replaces
    // nothing.
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(5), MPFROMLONG(5));
    Command(IDM_PASTE);
    EXPECT_EQ(Text(), "worldhello ");
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(5));
    Command(IDM_COPY);
    Command(IDM_CLEAR);
    EXPECT_EQ(Text(), "hello ");
    // Copy changes no text, so the last change is the Clear, and undoing it brings back "world"
    // but not the state before the paste.
    Command(IDM_UNDO);
    EXPECT_EQ(Text(), "worldhello ");
}

// A frame of the given size stands in for a dialog.
HWND MakeDialog(LONG cx, LONG cy)
{
    ULONG flags = FCF_TITLEBAR;
    HWND dlg = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "dialog", 0, 0, 700, nullptr);
    // With SWP_SIZE alone the position and the z-order arguments are ignored, so the dialog stays
    // where it was created until CenterDlg moves it.
    WinSetWindowPos(dlg, HWND_TOP, 0, 0, cx, cy, SWP_SIZE);
    return dlg;
}

TEST_F(CommandsTest, CenterDlgCentresAndClampsToTheScreen)
{
    Start();
    const LONG screenCx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG screenCy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    SWP swp;

    WinSetWindowPos(hwndFrame, NULLHANDLE, 100, 100, 400, 300, SWP_MOVE | SWP_SIZE);
    HWND small = MakeDialog(200, 100);
    CenterDlg(small, hwndFrame);
    WinQueryWindowPos(small, &swp);
    // Half of the size difference is added to the owner's corner: 100 + 100 = 200 across and 100 +
    // 100 = 200 up.
    EXPECT_EQ(swp.x, 100 + (400 - 200) / 2);
    EXPECT_EQ(swp.y, 100 + (300 - 100) / 2);

    // The owner is as wide as the dialog, so plain centring would give x = -150; the limit at the
    // screen's edge makes it 0.
    WinSetWindowPos(hwndFrame, NULLHANDLE, -150, 100, 200, 300, SWP_MOVE | SWP_SIZE);
    CenterDlg(small, hwndFrame);
    WinQueryWindowPos(small, &swp);
    EXPECT_EQ(swp.x, 0) << "near the left edge";

    HWND huge = MakeDialog(screenCx + 100, screenCy + 50);
    CenterDlg(huge, hwndFrame);
    WinQueryWindowPos(huge, &swp);
    // A dialog 100 wider and 50 higher than the screen cannot fit. The limit at the right and top
    // edges wins over the one at zero: screenCx - (screenCx + 100) = -100, and likewise -50. In
    // these coordinates y grows upwards, so the title bar stays on the screen.
    EXPECT_EQ(swp.x, -100) << "larger than the screen";
    EXPECT_EQ(swp.y, -50);
}

} // namespace

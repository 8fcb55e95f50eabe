// Start-up, the settings it reads, the status line and the editor's notifications.
#include "program.h"

#include "documents/documents.h"
#include "common/globals.h"
#include "shell/mainwnd.h"

#include "pmmle.h"
#include "pmprf.h"
#include "pmscript.h"

#include <sys/stat.h>

namespace {

SWP FramePos()
{
    SWP swp;
    WinQueryWindowPos(hwndFrame, &swp);
    return swp;
}

void Tick()
{
    WinSendMsg(hwndClient, WM_TIMER, MPFROMSHORT(1), nullptr);
}

using StartupTest = ProgramTest;

TEST_F(StartupTest, WithoutArgumentShowsAnEmptyUntitledDocumentAtTheDefaultPlace)
{
    Start();
    EXPECT_EQ(Title(), "Untitled");
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(fModified, 0u);
    EXPECT_EQ(fWordWrap, 0u);
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYWRAP, nullptr, nullptr)));
    SWP swp = FramePos();
    EXPECT_EQ(swp.x, 10);
    EXPECT_EQ(swp.y, 10);
    EXPECT_EQ(swp.cx, 600);
    EXPECT_EQ(swp.cy, 400);
}

TEST_F(StartupTest, LoadsOnlyTheFirstArgument)
{
    WriteFile(Path("first.txt"), "first\r\n");
    WriteFile(Path("second.txt"), "second\n");
    Start({Path("first.txt").string(), Path("second.txt").string()});
    EXPECT_EQ(Title(), Path("first.txt").string());
    EXPECT_EQ(Text(), "first\r\n");
    EXPECT_EQ(fModified, 0u);
}

TEST_F(StartupTest, AppliesAStoredPositionAsStoredEvenOffTheScreen)
{
    const LONG record[4] = {700, 20, 300, 200}; // partly off an 800-pixel screen
    PrfWriteProfileData(HINI_USERPROFILE, "KORA", "position", record, sizeof record);
    Start();
    SWP swp = FramePos();
    EXPECT_EQ(swp.x, 700);
    EXPECT_EQ(swp.y, 20);
    EXPECT_EQ(swp.cx, 300);
    EXPECT_EQ(swp.cy, 200);
}

TEST_F(StartupTest, IgnoresStoredRecordsOfTheWrongSize)
{
    const LONG shortRecord[3] = {100, 100, 300};
    PrfWriteProfileData(HINI_USERPROFILE, "KORA", "position", shortRecord, sizeof shortRecord);
    const char font[10] = "Courier";
    PrfWriteProfileData(HINI_USERPROFILE, "KORA", "font", font, sizeof font);
    Start();
    SWP swp = FramePos();
    EXPECT_EQ(swp.x, 10);
    EXPECT_EQ(swp.cx, 600);
}

TEST_F(StartupTest, IgnoresAProfileThatIsNotARegularFile)
{
    std::filesystem::create_directories(dir / "config" / "quorvane");
    ASSERT_EQ(::mkfifo((dir / "config" / "quorvane" / "profile.ini").c_str(), 0600), 0);
    Start(); // must not block on the FIFO
    EXPECT_EQ(FramePos().cx, 600);
}

TEST_F(StartupTest, StatusLineFollowsTheCursorOnlyOnceItMoves)
{
    std::string text;
    for (int i = 0; i < 11; ++i)
        text += "line\r\n";
    text += "123456789\n";
    WriteFile(Path("lines.txt"), text);
    Start({Path("lines.txt").string()});
    const std::string loadReport = Status();

    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    Tick();
    EXPECT_EQ(Status(), loadReport) << "the cursor has not moved from offset 0";

    const IPT offset = 11 * 6 + 6; // line 12, column 7
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(offset), MPFROMLONG(offset));
    Tick();
    EXPECT_EQ(Status(), "line: 12    col: 7    ");

    Command(IDM_ABOUT);
    EXPECT_EQ(Status(), "Quorvane 1.1");
    Tick();
    EXPECT_EQ(Status(), "Quorvane 1.1") << "unchanged until the cursor moves";
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    Tick();
    EXPECT_EQ(Status(), "line: 1     col: 1    ");
}

TEST_F(StartupTest, ChangesMarkTheDocumentModified)
{
    Start();
    SetText("typed");
    EXPECT_EQ(fModified, 1u);
}

TEST_F(StartupTest, OverflowShowsOneMessageAndKeepsWhatFits)
{
    Start();
    WinSendMsg(hwndMLE, MLM_SETTEXTLIMIT, MPFROMLONG(10), nullptr);
    WriteFile(Path("big.txt"), std::string(25, 'x'));
    pmscript::AnswerMessageBox(MBID_OK);
    LoadFile(Path("big.txt").c_str());
    ASSERT_EQ(pmscript::MessageBoxes().size(), 1u);
    const auto& box = pmscript::MessageBoxes()[0];
    EXPECT_EQ(box.text, "File too large for MLE");
    EXPECT_EQ(box.title, "Editor");
    EXPECT_EQ(box.style, MB_OK | MB_MOVEABLE);
    EXPECT_EQ(box.owner, HWND_DESKTOP);
    EXPECT_EQ(Text(), std::string(10, 'x'));
}

} // namespace

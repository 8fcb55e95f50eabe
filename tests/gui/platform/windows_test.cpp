// The window layer on its own: procedures and subclassing, sent and posted
// messages (also from other threads), the loop, timers, the frame's layout
// protocol in lower-left coordinates, and controls' instance data.
#include "pmwin.h"
#include "qt/windowinternals.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// One message as RecordingProc received it, with its first parameter as a number and whether it
// ran on the main thread.
struct Seen {
    ULONG msg;
    ULONG mp1;
    bool onMainThread;
};
// Has no lock of its own: it relies on the window layer running procedures one at a time on the
// main thread. SetUp empties it, so indexes and counts start from zero in each test.
std::vector<Seen> seen;
std::thread::id mainThread;
std::atomic<int> inside{0};
bool overlapped = false;

// Records messages from WM_USER up, and timers; other messages only get default processing, so
// creation and layout traffic does not disturb the counts. The reply is twice the first parameter,
// which lets a sender check that it got the result of its own message.
MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg >= WM_USER) {
        // fetch_add returns the count from before, so anything but 0 means another call was still
        // inside.
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        seen.push_back({msg, LONGFROMMP(mp1), std::this_thread::get_id() == mainThread});
        inside.fetch_sub(1);
        return MRFROMLONG(LONGFROMMP(mp1) * 2);
    }
    if (msg == WM_TIMER)
        seen.push_back({msg, SHORT1FROMMP(mp1), true});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class WindowLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mainThread = std::this_thread::get_id();
        seen.clear();
        hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "TESTCLASS", RecordingProc, 0, 0);
    }
    // Returns the frame and stores its client through the pointer. The client is of TESTCLASS, so
    // what is sent to it reaches RecordingProc.
    HWND MakeFrame(HWND* client)
    {
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
        return WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "TESTCLASS", "test", 0, 0, 10, client);
    }
    HAB hab = 0;
};

TEST_F(WindowLayerTest, MessagesFromOtherThreadsRunOnTheMainThreadOneAtATime)
{
    HWND client;
    MakeFrame(&client);
    std::atomic<int> done{0};
    std::vector<std::thread> senders;
    // Each sender writes only its own half, so no lock is needed: sender 1 stores its message 3 at
    // 1 * 50 + 3 = 53.
    std::vector<ULONG> results(2 * 50);
    for (int t = 0; t < 2; ++t)
        senders.emplace_back([&, t] {
            for (ULONG i = 0; i < 50; ++i)
                results[t * 50 + i] = LONGFROMMR(WinSendMsg(client, WM_USER + t, MPFROMLONG(i), nullptr));
            ++done;
        });
    QMSG qmsg;
    // WinSendMsg blocks a worker until the main thread has served it, so the main thread keeps
    // calling into the layer. Joining before both are done would leave the two sides waiting for
    // each other.
    while (done < 2)
        WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE);
    for (auto& s : senders)
        s.join();
    ASSERT_EQ(seen.size(), 100u);
    for (const Seen& s : seen)
        EXPECT_TRUE(s.onMainThread);
    EXPECT_FALSE(overlapped);
    for (ULONG i = 0; i < 50; ++i)
        EXPECT_EQ(results[i], i * 2) << "the sender waits for the result";
}

TEST_F(WindowLayerTest, PostedMessagesArriveInOrderAndQuitEndsTheLoop)
{
    HWND client;
    MakeFrame(&client);
    for (ULONG i = 0; i < 3; ++i)
        WinPostMsg(client, WM_USER, MPFROMLONG(i), nullptr);
    // Joined at once, so this post is sure to come after the three above and before the close.
    std::thread([&] { WinPostMsg(client, WM_USER + 1, MPFROMLONG(9), nullptr); }).join();
    // A send is handled immediately, but the WM_QUIT it leads to is posted behind the four
    // messages, so all four are dispatched before WinGetMsg returns false.
    WinSendMsg(client, WM_CLOSE, nullptr, nullptr); // default processing posts WM_QUIT
    QMSG qmsg;
    int loops = 0;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
        // Fails the test if messages keep coming without a quit.
        ASSERT_LT(++loops, 1000);
    }
    ASSERT_EQ(seen.size(), 4u);
    for (ULONG i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i].mp1, i);
    EXPECT_EQ(seen[3].msg, WM_USER + 1);
}

TEST_F(WindowLayerTest, TimersSendWmTimerWithTheirId)
{
    HWND client;
    MakeFrame(&client);
    WinStartTimer(hab, client, 7, 10);
    QMSG qmsg;
    // Nothing is dispatched here, so the loop ends only because the peek itself lets the timer's
    // message reach the procedure.
    while (seen.empty())
        WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(seen[0].msg, WM_TIMER);
    EXPECT_EQ(seen[0].mp1, 7u);
    EXPECT_TRUE(WinStopTimer(hab, client, 7));
}

// A subclass that reserves a 20-pixel row at the top of the frame for a child.
HWND topRow = NULLHANDLE;
// Works by letting the previous procedure, kept in the frame's QWL_USER, answer first and then
// adding to its answer. The two messages must agree: the extra one in the count makes room for the
// record that WM_FORMATFRAME writes at swps[n].
MRESULT LayoutSubclass(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto previous = reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwnd, QWL_USER));
    if (msg == WM_QUERYFRAMECTLCOUNT)
        return MRFROMSHORT(SHORT1FROMMR(previous(hwnd, msg, mp1, mp2)) + 1);
    if (msg == WM_FORMATFRAME) {
        USHORT n = SHORT1FROMMR(previous(hwnd, msg, mp1, mp2));
        auto swps = static_cast<PSWP>(mp1);
        SWP& client = swps[0];
        SWP& row = swps[n];
        // SWP lists height before width and y before x. The row takes the client's top 20 pixels,
        // so it must be placed before the client shrinks: with y 0 and height 200 it lands at 180,
        // while after the subtraction it would land at 160.
        row = SWP{SWP_SIZE | SWP_MOVE | SWP_SHOW, 20, client.cx, client.y + client.cy - 20, client.x, HWND_TOP, topRow, 0, 0};
        client.cy -= 20;
        return MRFROMSHORT(n + 1);
    }
    return previous(hwnd, msg, mp1, mp2);
}

TEST_F(WindowLayerTest, FrameLaysOutItsControlsFromLowerLeftRecords)
{
    HWND client;
    HWND frame = MakeFrame(&client);
    // Created with no size, so the size checked later can only come from the layout.
    topRow = WinCreateWindow(frame, WC_STATIC, "row", WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, 20, nullptr, nullptr);
    // LayoutSubclass calls whatever is stored here, so the old procedure has to be in place before
    // the resize below sends the frame its layout messages.
    WinSetWindowPtr(frame, QWL_USER, reinterpret_cast<PVOID>(WinSubclassWindow(frame, LayoutSubclass)));
    WinSetWindowPos(frame, NULLHANDLE, 10, 10, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);

    SWP swp;
    WinQueryWindowPos(client, &swp);
    EXPECT_EQ(swp.x, 0);
    EXPECT_EQ(swp.y, 0);
    EXPECT_EQ(swp.cx, 300);
    // The frame's 200 less the row's 20; y counts upwards, so the client keeps its bottom at 0 and
    // loses height at the top.
    EXPECT_EQ(swp.cy, 180);
    WinQueryWindowPos(topRow, &swp);
    EXPECT_EQ(swp.y, 180) << "the row sits at the top";
    EXPECT_EQ(swp.cy, 20);
    WinQueryWindowPos(frame, &swp);
    EXPECT_EQ(swp.x, 10);
    EXPECT_EQ(swp.y, 10) << "lower-left corner, from the screen's bottom";
    EXPECT_EQ(swp.cx, 300);
}

// Points go between windows in lower-left coordinates: a client's corners on
// the screen, the frame's own, and back.
TEST_F(WindowLayerTest, MappedPointsKeepLowerLeftCoordinates)
{
    HWND client;
    HWND frame = MakeFrame(&client);
    WinSetWindowPos(frame, NULLHANDLE, 10, 10, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    SWP inFrame;
    // Read back instead of assumed, so the expected points hold wherever the frame puts its
    // client.
    WinQueryWindowPos(client, &inFrame);
    struct Case {
        HWND from, to;
        POINTL point, expected;
    };
    // The frame's lower-left corner is at 10, 10 on the screen, so mapping to the screen adds that
    // and the client's offset: x 5 in the client becomes 5 + 10 + inFrame.x. The later rows go the
    // opposite way and between client and frame.
    const Case cases[] = {
        {client, HWND_DESKTOP, {0, 0}, {10 + inFrame.x, 10 + inFrame.y}},
        {client, HWND_DESKTOP, {5, inFrame.cy}, {15 + inFrame.x, 10 + inFrame.y + inFrame.cy}},
        {frame, HWND_DESKTOP, {0, 0}, {10, 10}},
        {frame, HWND_DESKTOP, {300, 200}, {310, 210}},
        {HWND_DESKTOP, client, {10 + inFrame.x, 10 + inFrame.y}, {0, 0}},
        {client, frame, {1, 2}, {1 + inFrame.x, 2 + inFrame.y}},
        {frame, client, {1 + inFrame.x, 2 + inFrame.y}, {1, 2}},
    };
    for (const Case& c : cases) {
        // The points are converted in place, so a copy keeps the original for the failure message.
        POINTL p = c.point;
        ASSERT_TRUE(WinMapWindowPoints(c.from, c.to, &p, 1));
        EXPECT_EQ(p.x, c.expected.x) << c.point.x << "," << c.point.y;
        EXPECT_EQ(p.y, c.expected.y) << c.point.x << "," << c.point.y;
    }
}

TEST_F(WindowLayerTest, WindowTextAndWordsRoundTrip)
{
    HWND client;
    HWND frame = MakeFrame(&client);
    WinSetWindowText(frame, "/tmp/a file.txt");
    // Too small on purpose: seven characters and the terminator fit, and the call returns the 7
    // copied, while the length query still gives the full 15.
    char buffer[8];
    EXPECT_EQ(WinQueryWindowText(frame, sizeof buffer, buffer), 7);
    EXPECT_STREQ(buffer, "/tmp/a ");
    EXPECT_EQ(WinQueryWindowTextLength(frame), 15);
    WinSetWindowULong(client, QWL_USER, 0xDEADBEEF);
    EXPECT_EQ(WinQueryWindowULong(client, QWL_USER), 0xDEADBEEFu);
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
    WinDestroyWindow(frame);
    EXPECT_FALSE(WinIsWindow(hab, client)) << "children go with their parent";
}

// A control class of the test's own: its instance data notes how it ends.
struct Ending {
    int released = 0;
    // Starts true and is combined with "and", so one release with a living widget makes it false
    // for good. It would also stay true with no release at all, which is why the count is checked
    // too.
    bool widgetWasGone = true; // at every release
};
Ending ending;

struct TestControlData : ControlData {
    explicit TestControlData(HWND hwnd) : hwnd(hwnd) {}
    ~TestControlData() override
    {
        ++ending.released;
        ending.widgetWasGone = ending.widgetWasGone && !widget;
    }
    HWND hwnd;
    // A QPointer becomes null when its widget is destroyed, which is how the destructor can tell
    // whether the widget went first.
    QPointer<QWidget> widget;
};

QWidget* CreateTestControl(HWND hwnd, QWidget* parent, PVOID)
{
    // The first hwnd names the window that the data belongs to; the second is passed to the
    // constructor.
    TestControlData& data = MakeControlData<TestControlData>(hwnd, hwnd);
    data.widget = new QWidget(parent);
    return data.widget;
}

MRESULT TestControlProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The test's own message: it answers 1 when the instance data can be found from inside the
    // procedure.
    if (msg == 0x1000)
        return MRFROMLONG(ControlDataOf<TestControlData>(hwnd) ? 1 : 0);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(WindowLayerTest, InstanceDataLivesWithTheWindowAndOutlivesItsWidget)
{
    ending = {};
    RegisterControlClass("TESTCONTROL", {TestControlProc, CreateTestControl});
    HWND client;
    HWND frame = MakeFrame(&client);
    HWND control = WinCreateWindow(client, "TESTCONTROL", "", 0, 0, 0, 10, 10, client, HWND_TOP, 1, nullptr, nullptr);
    // A child of the control, so destroying the frame has to reach down through client and control
    // to release both sets of data.
    HWND inner = WinCreateWindow(control, "TESTCONTROL", "", 0, 0, 0, 5, 5, control, HWND_TOP, 2, nullptr, nullptr);
    ASSERT_NE(inner, NULLHANDLE);
    EXPECT_EQ(ControlDataOf<TestControlData>(control)->hwnd, control);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(inner, 0x1000, nullptr, nullptr)), 1u);
    EXPECT_EQ(ControlDataOf<TestControlData>(client), nullptr) << "a window of a registered class has none";
    WinDestroyWindow(frame);
    EXPECT_EQ(ending.released, 2) << "the control's and its child's";
    EXPECT_TRUE(ending.widgetWasGone);
    EXPECT_EQ(ControlDataOf<TestControlData>(control), nullptr);
}

} // namespace

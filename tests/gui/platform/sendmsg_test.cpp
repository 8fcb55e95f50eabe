// Messages sent from other threads: served on the main thread one at a time,
// also inside modal loops, window calls made the same way, and senders
// released when the program's queue ends.
#include "editing/editing.h"
#include "pmdlg.h"
#include "pmwin.h"
#include "testhooks/sendhold.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr ULONG kDouble = WM_USER;
std::thread::id mainThread;
std::atomic<int> calls{0};
std::atomic<int> offMainThread{0};

MRESULT DoublingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == kDouble) {
        ++calls;
        if (std::this_thread::get_id() != mainThread)
            ++offMainThread;
        return MRFROMLONG(LONGFROMMP(mp1) * 2);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT PlainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class CrossThreadSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        mainThread = std::this_thread::get_id();
        calls = 0;
        offMainThread = 0;
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "DOUBLING", DoublingProc, 0, 0);
        target = WinCreateWindow(HWND_DESKTOP, "DOUBLING", "", 0, 0, 0, 10, 10, NULLHANDLE, HWND_TOP, 1, nullptr,
                                 nullptr);
    }
    // Sends n messages from a worker; true when every result was right.
    std::thread Sender(ULONG n, std::atomic<bool>& allRight, std::function<void()> then = {})
    {
        return std::thread([=, &allRight, this] {
            bool right = true;
            for (ULONG i = 0; i < n; ++i)
                right = right && LONGFROMMR(WinSendMsg(target, kDouble, MPFROMLONG(i), nullptr)) == i * 2;
            allRight = right;
            if (then)
                then();
        });
    }
    HAB hab = 0;
    HMQ hmq = 0;
    HWND target = NULLHANDLE;
};

TEST_F(CrossThreadSend, ManySendsEachGetTheirOwnResultOnTheMainThread)
{
    std::atomic<bool> allRight{false};
    std::atomic<bool> done{false};
    std::thread worker = Sender(100000, allRight, [&] { done = true; });
    QMSG qmsg;
    while (!done)
        WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE);
    worker.join();
    EXPECT_TRUE(allRight);
    EXPECT_EQ(calls, 100000);
    EXPECT_EQ(offMainThread, 0);
}

TEST_F(CrossThreadSend, AreServedInsideTheProgramsModalDialogLoop)
{
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, PlainDlgProc, 0, IDD_FIND, nullptr);
    ASSERT_NE(dlg, NULLHANDLE);
    std::atomic<bool> allRight{false};
    std::thread worker = Sender(20000, allRight, [dlg] {
        WinPostMsg(dlg, WM_COMMAND, MPFROM2SHORT(DID_CANCEL, 0), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    });
    EXPECT_EQ(WinProcessDlg(dlg), ULONG(DID_CANCEL));
    worker.join();
    EXPECT_TRUE(allRight);
    EXPECT_EQ(calls, 20000);
    WinDestroyWindow(dlg);
}

TEST_F(CrossThreadSend, AreServedInsideQtsOwnModalLoops)
{
    QEventLoop loop;
    std::atomic<bool> allRight{false};
    std::thread worker = Sender(20000, allRight, [&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
    loop.exec();
    worker.join();
    EXPECT_TRUE(allRight);
    EXPECT_EQ(calls, 20000);
}

TEST_F(CrossThreadSend, WindowCallsFromAWorkerRunOnTheMainThread)
{
    HWND label = WinCreateWindow(target, WC_STATIC, "before", WS_VISIBLE | SS_TEXT, 0, 0, 10, 10, target, HWND_TOP,
                                 7, nullptr, nullptr);
    std::atomic<bool> done{false};
    HWND found = NULLHANDLE;
    char text[32] = "";
    LONG length = 0;
    BOOL enabled = TRUE;
    std::thread worker([&] {
        found = WinWindowFromID(target, 7);
        WinSetWindowText(found, "after");
        length = WinQueryWindowText(found, sizeof text, text);
        WinEnableWindow(found, FALSE);
        enabled = WinIsWindowEnabled(found);
        done = true;
    });
    QMSG qmsg;
    while (!done)
        WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE);
    worker.join();
    EXPECT_EQ(found, label);
    EXPECT_STREQ(text, "after");
    EXPECT_EQ(length, 5);
    EXPECT_FALSE(enabled);
}

// The queue's end is for good, so this runs in a process of its own.
TEST_F(CrossThreadSend, EndingTheMainQueueReleasesWaitingSendersWithZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30);
            std::atomic<bool> returned{false};
            MRESULT result = MRFROMLONG(99);
            std::thread waiting([&] {
                result = WinSendMsg(target, kDouble, MPFROMLONG(5), nullptr);
                returned = true;
            });
            // Nothing serves it meanwhile: the main thread handles no events.
            while (!SendWaiting())
                std::this_thread::yield();
            const bool waited = !returned;
            WinDestroyMsgQueue(hmq);
            waiting.join();
            // Later sends come back at once without running anything.
            MRESULT later = MRFROMLONG(99);
            std::thread([&] { later = WinSendMsg(target, kDouble, MPFROMLONG(6), nullptr); }).join();
            std::exit(waited && result == nullptr && later == nullptr && calls == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The hook that keeps a worker running for a test: a held send runs nothing
// while the main thread serves, runs once released, and ending the queue
// lets a held sender go with 0. In a process of its own, as above.
TEST_F(CrossThreadSend, HeldSendsRunOnceReleasedAndEndWithTheQueue)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30);
            QMSG qmsg;
            HoldSendsFromWorkers(true);
            std::atomic<bool> returned{false};
            MRESULT result = MRFROMLONG(99);
            std::thread released([&] {
                result = WinSendMsg(target, kDouble, MPFROMLONG(5), nullptr);
                returned = true;
            });
            while (HeldSends() == 0)
                WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE);
            const int callsWhileHeld = calls;
            HoldSendsFromWorkers(false);
            while (!returned)
                WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE);
            released.join();

            HoldSendsFromWorkers(true);
            MRESULT ended = MRFROMLONG(99);
            std::thread endedWithTheQueue([&] { ended = WinSendMsg(target, kDouble, MPFROMLONG(6), nullptr); });
            while (HeldSends() == 0)
                std::this_thread::yield();
            WinDestroyMsgQueue(hmq);
            endedWithTheQueue.join();
            std::exit(callsWhileHeld == 0 && LONGFROMMR(result) == 10 && ended == nullptr && calls == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

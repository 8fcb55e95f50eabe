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
#include <array>
#include <atomic>
#include <chrono>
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

// Four threads send to one window at once, as the file search's workers do.
constexpr int kSenders = 4;
constexpr ULONG kNumbered = WM_USER + 1;
constexpr ULONG kDeadlineTimer = 1;
// What the window received from each sender, in the order it came.
std::array<std::vector<ULONG>, kSenders> received;
std::chrono::steady_clock::time_point deadline;
bool timedOut = false;

MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case kNumbered:
        if (std::this_thread::get_id() != mainThread)
            ++offMainThread;
        received.at(LONGFROMMP(mp1)).push_back(LONGFROMMP(mp2));
        return MRFROMLONG(LONGFROMMP(mp2) + 1);
    case WM_TIMER:
        if (std::chrono::steady_clock::now() > deadline && !timedOut) {
            timedOut = true;
            WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
        }
        return nullptr;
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

// The senders pause now and then for longer than the main thread keeps
// watching for requests, so that sends find it serving, asleep between
// requests, and back in its event loop, each needing its own wake-up; a lost
// one leaves a sender waiting. The main thread waits in WinGetMsg as the
// program does. Ending the queue releases any sender still waiting.
TEST_F(CrossThreadSend, FourSendersAtOnceEachHaveEveryMessageServedOnceInTheirOrder)
{
    constexpr ULONG kPerSender = 20000;
    WinRegisterClass(hab, "RECORDING", RecordingProc, 0, 0);
    HWND recorder = WinCreateWindow(HWND_OBJECT, "RECORDING", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 2, nullptr,
                                    nullptr);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    WinStartTimer(hab, recorder, kDeadlineTimer, 250);
    // Left to a sender that may never return: leaked then.
    struct Shared {
        std::atomic<int> finished{0};
        std::array<std::atomic<bool>, kSenders> allRight{};
    };
    auto* shared = new Shared;
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender)
        senders.emplace_back([shared, recorder, sender] {
            bool right = true;
            for (ULONG i = 0; i < kPerSender; ++i) {
                if (i % 97 == static_cast<ULONG>(sender) * 13)
                    std::this_thread::sleep_for(std::chrono::microseconds(50 + 150 * (i % 4)));
                right = right && LONGFROMMR(WinSendMsg(recorder, kNumbered, MPFROMLONG(sender), MPFROMLONG(i))) ==
                                     i + 1;
            }
            shared->allRight[sender] = right;
            if (++shared->finished == kSenders)
                WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
        });
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    if (timedOut) {
        // Ending the queue releases senders waiting for their turn; one
        // whose wake-up was lost stays asleep, and is left behind.
        WinDestroyMsgQueue(hmq);
        for (std::thread& t : senders)
            t.detach();
        FAIL() << "senders still waiting after 30 s: " << kSenders - shared->finished << " of " << kSenders;
    }
    for (std::thread& t : senders)
        t.join();

    std::vector<ULONG> inOrder(kPerSender);
    for (ULONG i = 0; i < kPerSender; ++i)
        inOrder[i] = i;
    for (int sender = 0; sender < kSenders; ++sender) {
        EXPECT_TRUE(shared->allRight[sender]) << "sender " << sender;
        EXPECT_TRUE(received[sender] == inOrder) << "sender " << sender << ": " << received[sender].size()
                                                 << " messages received";
    }
    EXPECT_EQ(offMainThread, 0);
    delete shared;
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

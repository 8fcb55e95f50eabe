// Cross-thread WinSendMsg: the round trip from a worker to a window of the
// main thread and back, while the main thread waits in its event loop as it
// does when idle. Printed against two yardsticks measured in the same run:
//  - a WinSendMsg on the main thread itself (a plain call of the procedure);
//  - the queued-event way of sending (a blocking queued call through Qt's
//    event queue, one event per message), the way this layer sent before;
//  - two bare threads passing one atomic flag back and forth by spinning:
//    the floor of any hand-off on this machine as it is loaded now.
// Usage: sendmsg_bench [ROUND_TRIPS]   (default 300000, as many as the HTML
// clean-up of a page of 100,000 tags sends)
#include "pmwin.h"
#include "qt/windowinternals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr ULONG kEcho = 0x1000;

MRESULT EchoProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == kEcho)
        return mp1;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct Figures {
    double medianUs;
    double p99Us;
    double meanUs;
};

Figures Summarise(std::vector<double>& us, double totalSeconds)
{
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100], totalSeconds * 1e6 / static_cast<double>(us.size())};
}

// Runs send(i) n times on a worker, timing each, while the main thread sits
// in an event loop.
Figures TimeFromWorker(std::size_t n, const std::function<void(std::size_t)>& send)
{
    std::vector<double> us(n);
    QEventLoop loop;
    double total = 0;
    std::thread worker([&] {
        const Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < n; ++i) {
            const Clock::time_point t0 = Clock::now();
            send(i);
            us[i] = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        }
        total = std::chrono::duration<double>(Clock::now() - start).count();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return Summarise(us, total);
}

// Median round trip of two threads that hand a flag to each other, spinning.
double SpinPingPongUs(std::size_t n)
{
    std::atomic<int> flag{0};
    std::vector<double> us(n);
    std::thread partner([&] {
        for (std::size_t i = 0; i < n; ++i) {
            while (flag.load(std::memory_order_acquire) != 1)
                std::this_thread::yield();
            flag.store(2, std::memory_order_release);
        }
    });
    for (std::size_t i = 0; i < n; ++i) {
        const Clock::time_point t0 = Clock::now();
        flag.store(1, std::memory_order_release);
        while (flag.load(std::memory_order_acquire) != 2)
            std::this_thread::yield();
        flag.store(0, std::memory_order_relaxed);
        us[i] = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    }
    partner.join();
    std::sort(us.begin(), us.end());
    return us[n / 2];
}

double SameThreadNs(HWND hwnd, std::size_t n)
{
    volatile ULONG sink = 0;
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < n; ++i)
        sink = sink + LONGFROMMR(WinSendMsg(hwnd, kEcho, MPFROMLONG(static_cast<ULONG>(i)), nullptr));
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(n);
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300000;
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "ECHO", EchoProc, 0, 0);
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, "ECHO", "", 0, 0, 0, 10, 10, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    QObject mainObject; // lives on the main thread, for the queued-event yardstick

    const double sameNs = SameThreadNs(hwnd, 10'000'000);
    bool right = true;
    const Figures handoff = TimeFromWorker(n, [&](std::size_t i) {
        right = right && LONGFROMMR(WinSendMsg(hwnd, kEcho, MPFROMLONG(static_cast<ULONG>(i)), nullptr)) == i;
    });
    const std::size_t queuedN = std::min<std::size_t>(n, 50000);
    const double floorUs = SpinPingPongUs(100000);
    const Figures queued = TimeFromWorker(queuedN, [&](std::size_t i) {
        MRESULT result = nullptr;
        QMetaObject::invokeMethod(
            &mainObject, [&] { result = CallProc(hwnd, kEcho, MPFROMLONG(static_cast<ULONG>(i)), nullptr); },
            Qt::BlockingQueuedConnection);
        right = right && LONGFROMMR(result) == i;
    });

    std::printf("cross-thread WinSendMsg, %zu round trips from a worker, main thread idle in its event loop\n", n);
    std::printf("  %-34s %9s %9s %9s\n", "", "median", "p99", "mean");
    std::printf("  %-34s %7.3f us %7.3f us %7.3f us\n", "hand-off (WinSendMsg now)", handoff.medianUs, handoff.p99Us,
                handoff.meanUs);
    std::printf("  %-34s %7.3f us %7.3f us %7.3f us   (%zu round trips)\n", "queued event per message (before)",
                queued.medianUs, queued.p99Us, queued.meanUs, queuedN);
    std::printf("  %-34s %7.3f us\n", "same-thread WinSendMsg", sameNs / 1000);
    std::printf("  %-34s %7.3f us\n", "two bare threads passing a flag", floorUs);
    std::printf("ratios of the medians: hand-off / same-thread send %.1f, queued event / hand-off %.1f\n",
                handoff.medianUs * 1000 / sameNs, queued.medianUs / handoff.medianUs);
    std::printf("target: hand-off median <= 5 us: %s\n", handoff.medianUs <= 5 ? "met" : "NOT met");
    if (!right) {
        std::printf("WRONG RESULTS\n");
        return 1;
    }
    return 0;
}

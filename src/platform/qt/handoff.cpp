// The hand-off between a sending thread and the main thread.
//
// One slot holds the request. A sender fills it and marks it Requested; the
// main thread takes it, runs it and marks it Done; the sender, who has been
// waiting, empties it. Senders queue for the slot on a mutex.
//
//   sender:  Idle -> Requested ............................ Done -> Idle
//   main:                      Requested -> Taken -> (call) -> Done
//   Close:                     Requested -> Cancelled (the sender returns false)
//
// The main thread learns of a request in one of two ways. While it serves it
// keeps watching the slot (it is "listening"), so a worker that sends message
// after message is answered without any event. Otherwise the sender posts one
// wake event to it, which works in every event loop, modal ones included.
// Serving stops after kServeIdle without a request, and yields to the main
// thread's own events after kServeSlice, so the windows stay responsive while
// a worker sends without pause.
//
// Each side waits for the other by spinning briefly, then sleeping on the
// slot's state word (a futex) and being woken by the other side only when it
// sleeps. When both threads have a processor, a round trip is a few
// cache-line transfers; when they must share one, it costs two wake-ups.

#include "handoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <mutex>
#include <optional>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace handoff {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kServeIdle = std::chrono::microseconds(200);
constexpr auto kServeSlice = std::chrono::milliseconds(8);
constexpr auto kSpin = std::chrono::microseconds(50);
constexpr auto kBusySpin = std::chrono::microseconds(2);

enum State : int { kIdle, kRequested, kTaken, kDone, kCancelled };

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Waiting for the other side, which usually answers within a microsecond:
// a pause at first, then giving the processor up in case the other side
// needs it to answer.
void Pause(Clock::duration waited)
{
    if (waited < kBusySpin)
        CpuRelax();
    else
        std::this_thread::yield();
}

// Sleeps while word holds value, for at most timeout when one is given;
// returns early when woken or when the value has changed.
void FutexWait(std::atomic<int>& word, int value, std::optional<std::chrono::nanoseconds> timeout = std::nullopt)
{
    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);
    timespec limit{};
    if (timeout) {
        const auto ns = std::max<std::chrono::nanoseconds::rep>(timeout->count(), 1000);
        limit = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    }
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value, timeout ? &limit : nullptr,
            nullptr, 0);
}

void FutexWake(std::atomic<int>& word)
{
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void Serve();

// Receives the wake events on the main thread.
class Server : public QObject {
public:
    static QEvent::Type WakeType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != WakeType())
            return QObject::event(e);
        Serve();
        return true;
    }
};

struct Channel {
    std::mutex senders;
    alignas(64) std::atomic<int> state{kIdle};
    void (*call)(void*) = nullptr;
    void* context = nullptr;
    alignas(64) std::atomic<bool> listening{false};
    std::atomic<bool> wakePending{false};
    std::atomic<bool> mainSleeping{false};
    std::atomic<bool> senderSleeping{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> mainKnown{false};
    std::thread::id mainThread;
    Server* server = nullptr;
};

// Never destroyed: a worker may still touch it while the process exits.
Channel& C()
{
    static Channel* channel = new Channel;
    return *channel;
}

void Wake()
{
    Channel& c = C();
    if (c.server && !c.wakePending.exchange(true))
        QCoreApplication::postEvent(c.server, new QEvent(Server::WakeType()));
}

// Runs the request in the slot, if there is one.
bool ServeOne()
{
    Channel& c = C();
    int expected = kRequested;
    if (!c.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire))
        return false;
    try {
        c.call(c.context);
    } catch (...) {
        // Nothing may cross into the event loop; the sender gets its
        // default result.
    }
    c.state.store(kDone, std::memory_order_seq_cst);
    if (c.senderSleeping.load(std::memory_order_seq_cst))
        FutexWake(c.state);
    return true;
}

// Waits up to the idle limit for the next request: spinning first, then
// asleep until a sender wakes it.
void AwaitRequest(Clock::time_point lastRequest)
{
    Channel& c = C();
    const int s = c.state.load(std::memory_order_acquire);
    if (s == kRequested)
        return;
    const Clock::time_point now = Clock::now();
    if (now - lastRequest < kSpin) {
        Pause(now - lastRequest);
        return;
    }
    c.mainSleeping.store(true, std::memory_order_seq_cst);
    FutexWait(c.state, s, std::chrono::duration_cast<std::chrono::nanoseconds>(kServeIdle - (now - lastRequest)));
    c.mainSleeping.store(false, std::memory_order_relaxed);
}

void Serve()
{
    Channel& c = C();
    c.wakePending.store(false, std::memory_order_seq_cst);
    if (c.closed.load())
        return;
    const Clock::time_point sliceEnd = Clock::now() + kServeSlice;
    Clock::time_point lastRequest = Clock::now();
    for (;;) {
        c.listening.store(true, std::memory_order_seq_cst);
        if (ServeOne()) {
            lastRequest = Clock::now();
            if (lastRequest > sliceEnd)
                break;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now - lastRequest > kServeIdle || now > sliceEnd || c.closed.load(std::memory_order_relaxed))
            break;
        AwaitRequest(lastRequest);
    }
    c.listening.store(false, std::memory_order_seq_cst);
    // A request that came as serving stopped, or that waits for the next
    // slice, is served after the events that are pending now.
    if (c.state.load(std::memory_order_seq_cst) == kRequested)
        Wake();
}

} // namespace

void SetMainThread()
{
    Channel& c = C();
    c.mainThread = std::this_thread::get_id();
    c.mainKnown.store(true, std::memory_order_release);
    if (!c.server)
        c.server = new Server;
}

bool IsMainThread()
{
    const Channel& c = C();
    return !c.mainKnown.load(std::memory_order_acquire) || std::this_thread::get_id() == c.mainThread;
}

bool RunOnMain(void (*call)(void*), void* context)
{
    Channel& c = C();
    std::lock_guard lock(c.senders);
    if (c.closed.load())
        return false;
    c.call = call;
    c.context = context;
    c.state.store(kRequested, std::memory_order_seq_cst);
    if (c.closed.load(std::memory_order_seq_cst)) {
        // Closed meanwhile: the request is withdrawn (or was cancelled).
        c.state.store(kIdle);
        return false;
    }
    if (!c.listening.load(std::memory_order_seq_cst))
        Wake();
    else if (c.mainSleeping.load(std::memory_order_seq_cst))
        FutexWake(c.state);

    const Clock::time_point sent = Clock::now();
    for (;;) {
        const int s = c.state.load(std::memory_order_acquire);
        if (s == kDone || s == kCancelled) {
            c.state.store(kIdle, std::memory_order_relaxed);
            return s == kDone;
        }
        if (const Clock::duration waited = Clock::now() - sent; waited < kSpin) {
            Pause(waited);
            continue;
        }
        c.senderSleeping.store(true, std::memory_order_seq_cst);
        FutexWait(c.state, s);
        c.senderSleeping.store(false, std::memory_order_relaxed);
    }
}

void Close()
{
    Channel& c = C();
    c.closed.store(true, std::memory_order_seq_cst);
    int expected = kRequested;
    if (c.state.compare_exchange_strong(expected, kCancelled))
        FutexWake(c.state);
}

} // namespace handoff

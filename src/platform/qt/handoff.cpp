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
// Each side waits for the other by spinning for up to kSpin, then sleeping
// on the slot's state word (a futex), woken by the other side only when it
// sleeps. When both threads have a processor, a round trip is a few
// cache-line transfers; when they share one, spinning would only keep the
// other side from running, so the waiting side sleeps at once and a round
// trip costs two wake-ups.
//
// Why not less: the clean-up sends its last pass in slices now, so no caller
// sends one message per tag any more; the file search's worker, which sends
// to its dialog as it finds files, is the busiest. Each send still costs a round trip, and on this machine (two processors,
// shared, Release, bench/sendmsg, three runs) that is a median of 4.6-5.2 us
// here against 10.8 us for one queued event per message, with two bare
// threads passing a flag at 1.3-3.5 us: the spinning is what keeps a
// worker's burst of sends near that floor. The waits stay raw futex calls
// because the main thread's idle wait needs a time limit (kServeIdle), which
// std::atomic::wait does not offer; the sleep flags save the wake-up call
// when the other side is not asleep, which is the common case.

#include "handoff.h"
#include "testhooks/sendhold.h"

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
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace handoff {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kServeIdle = std::chrono::microseconds(200);
constexpr auto kServeSlice = std::chrono::milliseconds(8);
// Longer than the wake-up of a sleeping thread, so that two threads that
// have just been woken find each other spinning again.
constexpr auto kSpin = std::chrono::microseconds(50);

enum State : int { kIdle, kRequested, kTaken, kDone, kCancelled };

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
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
    // The processor each side last ran on.
    std::atomic<int> mainCpu{-1};
    std::atomic<int> senderCpu{-1};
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

// Spinning helps only while the other side can run meanwhile: not once it
// shares this processor (then sleeping hands the processor over at once), and
// not for longer than kSpin.
bool WorthSpinning(Clock::duration waited, std::atomic<int>& mine, const std::atomic<int>& other)
{
    const int cpu = sched_getcpu();
    if (mine.load(std::memory_order_relaxed) != cpu)
        mine.store(cpu, std::memory_order_relaxed);
    return waited < kSpin && other.load(std::memory_order_relaxed) != cpu;
}

// Watches the state word for a few dozen pauses, until it holds a value
// done accepts; cheaper than looking at the clock between the looks.
template <class Done>
bool WatchBriefly(const std::atomic<int>& state, Done done)
{
    for (int i = 0; i < 32; ++i) {
        if (done(state.load(std::memory_order_acquire)))
            return true;
        CpuRelax();
    }
    return false;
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
    const Clock::time_point now = Clock::now();
    if (WorthSpinning(now - lastRequest, c.mainCpu, c.senderCpu)) {
        WatchBriefly(c.state, [](int s) { return s == kRequested; });
        return;
    }
    const int s = c.state.load(std::memory_order_acquire);
    if (s == kRequested)
        return;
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
    c.listening.store(true, std::memory_order_seq_cst);
    for (;;) {
        if (ServeOne()) {
            // A call that ran a modal loop may have served in it, and stopped listening.
            if (!c.listening.load(std::memory_order_relaxed))
                c.listening.store(true, std::memory_order_seq_cst);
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
    if (const auto gate = senderGate.load(std::memory_order_acquire))
        gate();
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
        if (WorthSpinning(Clock::now() - sent, c.senderCpu, c.mainCpu)) {
            WatchBriefly(c.state, [](int v) { return v == kDone || v == kCancelled; });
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
    if (const auto gate = closeGate.load(std::memory_order_acquire))
        gate();
}

bool Closed()
{
    return C().closed.load();
}

bool RequestPending()
{
    return C().state.load() == kRequested;
}

std::atomic<void (*)()> senderGate{nullptr};
std::atomic<void (*)()> closeGate{nullptr};

} // namespace handoff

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
// keeps polling the slot (it is "listening"), so a worker that sends message
// after message is answered within a fraction of a microsecond. Otherwise
// the sender posts one wake event to it, which works in every event loop,
// modal ones included. Serving stops after kServeIdle without a request, and
// yields to the main thread's own events after kServeSlice, so the windows
// stay responsive while a worker sends without pause.
//
// Both sides spin briefly before sleeping: a round trip is a few cache-line
// transfers when both are busy, and costs no processor time when they are not.
#include "handoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace handoff {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kServeIdle = std::chrono::microseconds(50);
constexpr auto kServeSlice = std::chrono::milliseconds(8);
constexpr auto kSenderSpin = std::chrono::microseconds(50);

enum State : int { kIdle, kRequested, kTaken, kDone, kCancelled };

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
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
        c.state.notify_all();
    return true;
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
        CpuRelax();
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

    const Clock::time_point spinEnd = Clock::now() + kSenderSpin;
    for (;;) {
        const int s = c.state.load(std::memory_order_acquire);
        if (s == kDone || s == kCancelled) {
            c.state.store(kIdle, std::memory_order_relaxed);
            return s == kDone;
        }
        if (Clock::now() < spinEnd) {
            CpuRelax();
            continue;
        }
        c.senderSleeping.store(true, std::memory_order_seq_cst);
        const int now = c.state.load(std::memory_order_seq_cst);
        if (now == kRequested || now == kTaken)
            c.state.wait(now);
        c.senderSleeping.store(false, std::memory_order_relaxed);
    }
}

void Close()
{
    Channel& c = C();
    c.closed.store(true, std::memory_order_seq_cst);
    int expected = kRequested;
    if (c.state.compare_exchange_strong(expected, kCancelled))
        c.state.notify_all();
}

} // namespace handoff

// Test support: holds the messages other threads send to the main thread, so
// that a test of "while a worker runs" can keep the worker running for as
// long as it needs instead of racing it.
#pragma once

#include <atomic>

// While held, a send from a thread other than the main one waits before it
// reaches the main thread; releasing lets it go on. Ending the main queue
// (WinDestroyMsgQueue) releases held senders as it releases waiting ones:
// their sends return 0 without running.
void HoldSendsFromWorkers(bool hold);
// How many senders wait in the hold now.
int HeldSends();
// True while a send from another thread waits for the main thread to run it.
bool SendWaiting();

namespace handoff {
// Where the hold hooks into the hand-off (qt/handoff.cpp); both null in the
// program. A sender from another thread calls senderGate before it sends;
// Close calls closeGate, so that a held sender goes on and finds the
// hand-off closed.
extern std::atomic<void (*)()> senderGate;
extern std::atomic<void (*)()> closeGate;
// True once the main thread has stopped serving for good (handoff::Close).
bool Closed();
// True while a sender waits for the main thread to take its request.
bool RequestPending();
} // namespace handoff

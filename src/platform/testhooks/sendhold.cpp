// Holding back the messages other threads send to the main thread, for tests:
// the gate the hand-off's senders pass, installed on the first hold.
#include "sendhold.h"

#include <condition_variable>
#include <mutex>

namespace {

std::mutex holdMutex;
std::condition_variable holdChanged;
bool held = false;
int heldSenders = 0;

void WaitWhileHeld()
{
    std::unique_lock lock(holdMutex);
    ++heldSenders;
    holdChanged.wait(lock, [] { return !held || handoff::Closed(); });
    --heldSenders;
}

void ReleaseOnClose()
{
    {
        std::lock_guard lock(holdMutex); // a sender between its test and its wait sees the close
    }
    holdChanged.notify_all();
}

} // namespace

void HoldSendsFromWorkers(bool hold)
{
    {
        std::lock_guard lock(holdMutex);
        held = hold;
    }
    handoff::closeGate.store(&ReleaseOnClose, std::memory_order_release);
    handoff::senderGate.store(&WaitWhileHeld, std::memory_order_release);
    holdChanged.notify_all();
}

int HeldSends()
{
    std::lock_guard lock(holdMutex);
    return heldSenders;
}

bool SendWaiting()
{
    return handoff::RequestPending();
}

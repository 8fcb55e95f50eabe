// Removing a save's temporary file when SIGTERM or SIGINT ends the program,
// so an interrupted save leaves nothing beside the target. The handler only
// reads fixed slots and calls unlink, both safe inside a signal handler.
#include "dosinternal.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace {

enum SlotState : int { kFree, kFilling, kArmed };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX + 1];
};
Slot slots[8];

constexpr int kEndingSignals[] = {SIGTERM, SIGINT};
struct sigaction previous[2];
std::once_flag installed;

int IndexOf(int sig)
{
    return sig == SIGTERM ? 0 : 1;
}

void RemoveArmedFiles()
{
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == kArmed)
            ::unlink(slot.path);
}

// A handler that was there before keeps its say: the program's fate is then
// its business. Otherwise the files go, and the signal ends the process as it
// would have, once this handler returns.
void OnEndingSignal(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const struct sigaction& before = previous[IndexOf(sig)];
    if (before.sa_flags & SA_SIGINFO) {
        before.sa_sigaction(sig, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
    } else {
        RemoveArmedFiles();
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(sig, &dfl, nullptr);
        ::raise(sig);
    }
    errno = savedErrno;
}

// A signal the process ignores (as under nohup) stays ignored.
void Install()
{
    for (int sig : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0)
            continue;
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
            continue;
        previous[IndexOf(sig)] = current;
        struct sigaction ours {};
        ours.sa_sigaction = OnEndingSignal;
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&ours.sa_mask);
        ::sigaction(sig, &ours, nullptr);
    }
}

} // namespace

int dosimpl::ArmTempRemoval(const std::string& path)
{
    std::call_once(installed, Install);
    if (path.size() >= sizeof slots[0].path)
        return -1;
    for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling))
            continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(kArmed, std::memory_order_release);
        return i;
    }
    return -1;
}

void dosimpl::DisarmTempRemoval(int slot)
{
    if (slot >= 0 && slot < static_cast<int>(std::size(slots)))
        slots[slot].state.store(kFree, std::memory_order_release);
}

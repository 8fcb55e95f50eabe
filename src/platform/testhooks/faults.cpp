// Fault injection for tests: a table of armed faults that the file services
// consult through their fault hook, installed when the first fault is armed.
#include "faults.h"

#include <mutex>
#include <vector>

namespace {

struct Fault {
    DosOp op;
    int remaining;
    int err;
    std::function<void()> action; // run instead of failing
};
std::mutex faultMutex;
std::vector<Fault> faults;

int FireFault(DosOp op)
{
    std::function<void()> action;
    {
        std::lock_guard lock(faultMutex);
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->op != op || --it->remaining > 0)
                continue;
            int err = it->err;
            action = std::move(it->action);
            faults.erase(it);
            if (!action)
                return err == 0 ? -1 : err;
            break;
        }
    }
    if (action)
        action(); // outside the lock: it may make calls that consult it
    return 0;
}

void Arm(Fault fault)
{
    std::lock_guard lock(faultMutex);
    faults.push_back(std::move(fault));
    dosimpl::faultHook.store(&FireFault, std::memory_order_release);
}

} // namespace

void DosInjectFault(DosOp op, int nth, int err)
{
    Arm({op, nth < 1 ? 1 : nth, err, {}});
}

void DosRunBefore(DosOp op, int nth, std::function<void()> action)
{
    Arm({op, nth < 1 ? 1 : nth, 0, std::move(action)});
}

void DosClearFaults()
{
    std::lock_guard lock(faultMutex);
    faults.clear();
}

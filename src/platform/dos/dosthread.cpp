// Threads over POSIX threads.
#include "dosinternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <pthread.h>

namespace {

// Room for the system's per-thread data (thread-local storage of the
// libraries) besides what the thread asked for.
constexpr std::size_t kMinStack = 256 * 1024;

// Each successful creation that asks for an id takes the next number. The counter is atomic
// because several threads may create threads at once.
std::atomic<TID> nextTid{2}; // 1 is the main thread

struct Start {
    PFNTHREAD pfn;
    PVOID param;
};

// The record is copied and freed before pfn runs, so nothing leaks when pfn ends the thread
// through DosExit and never returns here.
void* Run(void* p)
{
    const Start start = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    start.pfn(start.param);
    return nullptr;
}

} // namespace

APIRET DosCreateThread(TID* ptid, PFNTHREAD pfn, PVOID param, ULONG, ULONG cbStack)
{
    if (!pfn)
        return ERROR_INVALID_PARAMETER;
    if (const int err = dosimpl::InjectedFault(DosOp::Thread))
        return dosimpl::Fail(ERROR_NOT_ENOUGH_MEMORY, err > 0 ? err : EAGAIN);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The larger of the two sizes counts: a request for 65536 bytes gets 262144, one for 1048576
    // stays as it is.
    pthread_attr_setstacksize(&attr, std::max<std::size_t>(cbStack, kMinStack));
    auto* start = new (std::nothrow) Start{pfn, param};
    pthread_t thread;
    // A failed allocation becomes ENOMEM here, so that both failures share the cleanup below. Run
    // owns start only once pthread_create has succeeded.
    const int rc = start ? pthread_create(&thread, &attr, Run, start) : ENOMEM;
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (ptid)
        *ptid = nextTid++;
    return NO_ERROR;
}

void DosExit(ULONG action, ULONG result)
{
    // std::exit ends every thread and runs the static destructors; any other action ends the
    // calling thread alone.
    if (action == EXIT_PROCESS)
        std::exit(static_cast<int>(result));
    pthread_exit(nullptr);
}

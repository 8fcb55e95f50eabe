// DosAllocMem and DosFreeMem over the C heap; only blocks given out here are freed.
#include "dosinternal.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {
std::mutex blocksMutex;
std::unordered_set<void*> blocks;
} // namespace

APIRET DosAllocMem(PVOID* ppb, ULONG cb, ULONG /*flags*/)
{
    if (!ppb || cb == 0)
        return dosimpl::Fail(ERROR_INVALID_PARAMETER, 0);
    *ppb = nullptr;
    void* p = std::calloc(1, cb);
    if (!p)
        return dosimpl::Fail(ERROR_NOT_ENOUGH_MEMORY, ENOMEM);
    std::lock_guard lock(blocksMutex);
    blocks.insert(p);
    *ppb = p;
    return NO_ERROR;
}

APIRET DosFreeMem(PVOID pb)
{
    {
        std::lock_guard lock(blocksMutex);
        if (!blocks.erase(pb))
            return dosimpl::Fail(ERROR_INVALID_PARAMETER, 0);
    }
    std::free(pb);
    return NO_ERROR;
}

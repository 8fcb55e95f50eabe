// PageStore over mmap/mremap: growth moves page tables, not bytes, and a
// helper thread faults pages in ahead of a writer that fills the block.
#include "mle/model/pagestore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace mle {

namespace {
std::size_t PageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// One huge page: the unit the kernel zeroes in a large block anyway, and
// short enough that stopping the prefaulter waits only briefly.
constexpr std::size_t kPrefaultChunk = std::size_t{2} << 20;
// Smaller blocks fill fast enough that a thread would not pay off.
constexpr std::size_t kPrefaultMinBlock = std::size_t{4} << 20;
} // namespace

PageStore::~PageStore()
{
    StopPrefault();
    if (data_)
        munmap(data_, capacity_);
}

void PageStore::Grow(std::size_t bytes)
{
    if (bytes <= capacity_)
        return;
    StopPrefault();
    const std::size_t size = RoundUp(bytes, PageSize());
    void* p;
    if (!data_)
        p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    else
        p = mremap(data_, capacity_, size, MREMAP_MAYMOVE);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Large texts profit from huge pages (fewer faults and TLB misses); the
    // advice is a hint and may be refused. mremap keeps it, and giving it
    // again would take the address-space lock for nothing.
    if (size >= kPrefaultChunk && capacity_ < kPrefaultChunk)
        madvise(p, size, MADV_HUGEPAGE);
    data_ = static_cast<char*>(p);
    capacity_ = size;
}

void PageStore::Release(std::size_t from, std::size_t to)
{
    // The prefaulter must not fault back in what is given away here.
    StopPrefault();
    const std::size_t first = RoundUp(from, PageSize());
    const std::size_t last = to / PageSize() * PageSize();
    if (data_ && first < last && last <= capacity_)
        madvise(data_ + first, last - first, MADV_DONTNEED);
}

void PageStore::WillWrite(std::size_t upTo, std::size_t end)
{
    if (capacity_ < kPrefaultMinBlock || populateRefused_.load(std::memory_order_relaxed))
        return;
    const std::size_t target =
        std::min({capacity_, RoundUp(upTo + kPrefaultAhead, kPrefaultChunk), RoundUp(std::min(end, capacity_), PageSize())});
    writerAt_.store(upTo, std::memory_order_relaxed);
    if (target > prefaultTarget_.load(std::memory_order_relaxed))
        prefaultTarget_.store(target, std::memory_order_relaxed);
    if (prefaulting_.load(std::memory_order_acquire))
        return; // the running thread picks up the new target
    // Start a thread only once half a window is missing, not for every write.
    const std::size_t from = std::max(prefaulted_.load(std::memory_order_relaxed), upTo);
    if (from >= target || target - from < kPrefaultAhead / 2)
        return;
    if (prefaulter_.joinable())
        prefaulter_.join(); // finished: it cleared prefaulting_ on its way out
    stopPrefault_.store(false, std::memory_order_relaxed);
    prefaulting_.store(true, std::memory_order_relaxed);
    try {
        prefaulter_ = std::thread(&PageStore::PrefaultLoop, this, data_);
    } catch (const std::system_error&) {
        prefaulting_.store(false, std::memory_order_relaxed); // no thread: no prefaulting
    }
}

// Faults chunk after chunk up to the target, then ends. MADV_POPULATE_WRITE
// faults pages in as if written without touching their contents, so it is
// safe beside the writer. Chunks are whole huge pages of the address space,
// and once the writer has caught up the thread jumps a huge page past it:
// two threads faulting the same huge page would both zero one and the
// kernel would throw one away.
void PageStore::PrefaultLoop(char* base) noexcept
{
    // The first offset at or above `offset` where a huge page starts.
    const std::size_t skew = reinterpret_cast<std::uintptr_t>(base) % kPrefaultChunk;
    auto hugePageAbove = [skew](std::size_t offset) { return RoundUp(offset + skew, kPrefaultChunk) - skew; };
    while (!stopPrefault_.load(std::memory_order_relaxed)) {
        const std::size_t writer = hugePageAbove(writerAt_.load(std::memory_order_relaxed));
        std::size_t at = prefaulted_.load(std::memory_order_relaxed);
        if (at < writer)
            at = writer + kPrefaultChunk;
        const std::size_t target = prefaultTarget_.load(std::memory_order_relaxed);
        if (at >= target)
            break;
        const std::size_t n = std::min(hugePageAbove(at + 1), target) - at;
        if (madvise(base + at, n, MADV_POPULATE_WRITE) != 0) {
            // EINVAL: a kernel without the advice; anything else (no memory,
            // a signal): leave the pages to the writer's own faults.
            if (errno == EINVAL)
                populateRefused_.store(true, std::memory_order_relaxed);
            break;
        }
        prefaulted_.store(at + n, std::memory_order_relaxed);
    }
    prefaulting_.store(false, std::memory_order_release);
}

void PageStore::StopPrefault()
{
    if (!prefaulter_.joinable())
        return;
    stopPrefault_.store(true, std::memory_order_relaxed);
    prefaulter_.join();
}

} // namespace mle

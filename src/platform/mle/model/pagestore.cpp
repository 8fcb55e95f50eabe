// PageStore over mmap/mremap: growth moves page tables, not bytes.
#include "mle/model/pagestore.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace mle {

namespace {
std::size_t PageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
} // namespace

PageStore::~PageStore()
{
    if (data_)
        munmap(data_, capacity_);
}

void PageStore::Grow(std::size_t bytes)
{
    if (bytes <= capacity_)
        return;
    const std::size_t size = RoundUp(bytes, PageSize());
    void* p;
    if (!data_)
        p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    else
        p = mremap(data_, capacity_, size, MREMAP_MAYMOVE);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Large texts profit from huge pages (fewer faults and TLB misses); the
    // advice is a hint and may be refused.
    if (size >= (std::size_t{2} << 20))
        madvise(p, size, MADV_HUGEPAGE);
    data_ = static_cast<char*>(p);
    capacity_ = size;
}

void PageStore::Release(std::size_t from, std::size_t to)
{
    const std::size_t first = RoundUp(from, PageSize());
    const std::size_t last = to / PageSize() * PageSize();
    if (data_ && first < last && last <= capacity_)
        madvise(data_ + first, last - first, MADV_DONTNEED);
}

} // namespace mle

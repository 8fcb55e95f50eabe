// Growable anonymous memory for the edit control's containers: reserved
// without commitment, grown in place or moved by the kernel, never copied.
#pragma once

#include <cstddef>

namespace mle {

// A block of zero-initialised pages. Growing keeps the contents; pages are
// resident only once written, so spare capacity costs address space only.
class PageStore {
public:
    PageStore() = default;
    ~PageStore();
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    char* Data() const { return data_; }
    std::size_t Capacity() const { return capacity_; }

    // Makes the block at least `bytes` long; the data pointer may change.
    // Throws std::bad_alloc when the address space is exhausted.
    void Grow(std::size_t bytes);
    // Gives the whole pages inside [from, to) back to the system; they read
    // as zero afterwards.
    void Release(std::size_t from, std::size_t to);

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

} // namespace mle

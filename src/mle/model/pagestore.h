// Growable anonymous memory for the edit control's containers: reserved
// without commitment, grown in place or moved by the kernel, never copied.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace mle {

// A block of zero-initialised pages. Growing keeps the contents; pages are
// resident only once written, so spare capacity costs address space only.
//
// A large block that is being filled has its pages faulted in a little ahead
// of the writer on a background thread (see WillWrite), so that the kernel
// zeroes them on another core while the writer copies. That thread only
// ever runs while the mapping stays put: Grow, Release and the destructor
// stop it first.
class PageStore {
public:
    // The prefaulter keeps at most this far ahead of the highest byte the
    // user announced, so the pages it makes resident beyond what is used
    // stay bounded whatever the block's size.
    static constexpr std::size_t kPrefaultAhead = std::size_t{32} << 20;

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

    // The user is about to write bytes below `upTo`, and nothing at or past
    // `end` for a while: no page from there on is faulted in ahead. A hint
    // only: contents never change, and nothing happens for small blocks or
    // where the kernel cannot populate pages.
    void WillWrite(std::size_t upTo, std::size_t end = SIZE_MAX);

private:
    void StopPrefault();
    void PrefaultLoop(char* base) noexcept;

    char* data_ = nullptr;
    std::size_t capacity_ = 0;

    // Shared with the prefault thread: how far to fault (never past the
    // capacity it was started with), how far the writer got, how far the
    // thread got, whether it still runs, and whether it should stop.
    std::thread prefaulter_;
    std::atomic<std::size_t> prefaultTarget_{0};
    std::atomic<std::size_t> writerAt_{0};
    std::atomic<std::size_t> prefaulted_{0};
    std::atomic<bool> prefaulting_{false};
    std::atomic<bool> stopPrefault_{false};
    std::atomic<bool> populateRefused_{false};
};

} // namespace mle

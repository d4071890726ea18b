#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

namespace kavrin::localserver {

// Memory for peak summaries. A summary holds up to 65,536 floats, 256 KiB, and a drop of stems turns such buffers over by the hundred as the reading cache fills and lets
// go. Fresh memory is paid for page by page at first touch, which costs more than the decode that
// fills it; so a freed buffer is kept, up to a bound, and handed out again to a summary of about
// its size (the stems of one session mostly have one length). Thread-safe.
class PeakMemory {
public:
    // Beyond it freed buffers go back to the system; a few decodes' worth in transit between the
    // reading that leaves the cache and the one that takes its place.
    static constexpr std::size_t kKeptBytes = std::size_t{32} << 20;
    // Smaller buffers come and go through the ordinary heap, which reuses them anyway.
    static constexpr std::size_t kPooledBytes = std::size_t{64} << 10;

    static PeakMemory &shared();

    PeakMemory() = default;
    ~PeakMemory();
    PeakMemory(const PeakMemory &) = delete;
    PeakMemory &operator=(const PeakMemory &) = delete;

    void *take(std::size_t bytes);
    void give(void *memory, std::size_t bytes);
    // What freed buffers hold now, waiting to be handed out again.
    std::size_t keptBytes() const;
    // Gives every kept buffer back to the system.
    void releaseKept();

    // The memory a buffer of `bytes` really takes: a pooled one is mapped in whole pages.
    static std::size_t footprint(std::size_t bytes);

private:
    static void *map(std::size_t length);

    mutable std::mutex mutex_;
    std::multimap<std::size_t, void *> kept_;   // by length
    std::unordered_map<void *, std::size_t> lengths_; // of every mapping handed out or kept
    std::size_t keptBytes_ = 0;
};

// Allocates through PeakMemory::shared().
template<typename T>
struct PeakAllocator {
    using value_type = T;
    PeakAllocator() = default;
    template<typename U>
    PeakAllocator(const PeakAllocator<U> &) {}
    T *allocate(std::size_t n) { return static_cast<T *>(PeakMemory::shared().take(n * sizeof(T))); }
    void deallocate(T *memory, std::size_t n) { PeakMemory::shared().give(memory, n * sizeof(T)); }
    // A summary grows by resizing and writes each new element at once: left unset, they cost no
    // pass of zeros first.
    template<typename U>
    void construct(U *at) noexcept {
        ::new (static_cast<void *>(at)) U;
    }
    template<typename U, typename... Args>
    void construct(U *at, Args &&...args) {
        ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }
    template<typename U>
    bool operator==(const PeakAllocator<U> &) const {
        return true;
    }
};

} // namespace kavrin::localserver

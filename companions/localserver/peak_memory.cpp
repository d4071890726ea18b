#include "peak_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <iterator>

namespace kavrin::localserver {

PeakMemory &PeakMemory::shared() {
    // Never destroyed: a summary that outlives main's scope still gives its memory back here.
    static PeakMemory *const memory = new PeakMemory;
    return *memory;
}

PeakMemory::~PeakMemory() {
    for (const auto &[memory, length] : lengths_) {
        ::munmap(memory, length);
    }
}

std::size_t PeakMemory::footprint(std::size_t bytes) {
    if (bytes < kPooledBytes) {
        return bytes;
    }
    // Mapped in whole pages.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

void *PeakMemory::map(std::size_t length) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
    // The whole buffer is written straight away: its pages are made in one go, not one fault each.
    flags |= MAP_POPULATE;
#endif
    void *mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mapping == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return mapping;
}

void *PeakMemory::take(std::size_t bytes) {
    if (bytes < kPooledBytes) {
        return ::operator new(bytes);
    }
    const std::size_t length = footprint(bytes);
    std::pair<void *, std::size_t> stale{nullptr, 0};
    {
        const std::lock_guard lock(mutex_);
        // A kept buffer no larger than a fresh one would be, or a quarter larger than asked at
        // most, so that the cache's weighing of a summary by its own size stays near the truth.
        if (const auto found = kept_.lower_bound(bytes);
            found != kept_.end() && found->first <= std::max(length, bytes + bytes / 4)) {
            void *memory = found->second;
            keptBytes_ -= found->first;
            kept_.erase(found);
            return memory;
        }
        // A miss: the sizes asked for have moved on, so the largest kept buffer goes, and kept
        // buffers of sizes nobody asks for any more drain away.
        if (!kept_.empty()) {
            const auto largest = std::prev(kept_.end());
            stale = {largest->second, largest->first};
            keptBytes_ -= largest->first;
            lengths_.erase(largest->second);
            kept_.erase(largest);
        }
    }
    if (stale.first != nullptr) {
        ::munmap(stale.first, stale.second);
    }
    void *memory = map(length);
    const std::lock_guard lock(mutex_);
    lengths_.emplace(memory, length);
    return memory;
}

void PeakMemory::give(void *memory, std::size_t bytes) {
    if (memory == nullptr) {
        return;
    }
    if (bytes < kPooledBytes) {
        ::operator delete(memory);
        return;
    }
    std::size_t length = 0;
    {
        const std::lock_guard lock(mutex_);
        length = lengths_.at(memory);
        if (keptBytes_ + length <= kKeptBytes) {
            keptBytes_ += length;
            kept_.emplace(length, memory);
            return;
        }
        lengths_.erase(memory);
    }
    ::munmap(memory, length);
}

void PeakMemory::releaseKept() {
    std::multimap<std::size_t, void *> kept;
    {
        const std::lock_guard lock(mutex_);
        kept.swap(kept_);
        keptBytes_ = 0;
        for (const auto &[length, memory] : kept) {
            lengths_.erase(memory);
        }
    }
    for (const auto &[length, memory] : kept) {
        ::munmap(memory, length);
    }
}

std::size_t PeakMemory::keptBytes() const {
    const std::lock_guard lock(mutex_);
    return keptBytes_;
}

} // namespace kavrin::localserver

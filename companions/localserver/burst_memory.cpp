/*
 * Tracks whether reads are running and releases memory kept for reuse once they have stopped for a
 * while. Each read moves running_ up and down through began and ended, while the watch thread
 * polls giveBackIfQuiet. A BurstMemory must outlive its watch, which holds a reference to it.
 */
#include "burst_memory.h"

#include "peak_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#elif defined(__APPLE__)
#include <malloc/malloc.h>
#endif

namespace kavrin::localserver {

void BurstMemory::began() {
    const std::lock_guard lock(mutex_);
    ++running_;
}

void BurstMemory::ended(Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    --running_;
    held_ = true;
    lastEnded_ = now;
}

bool BurstMemory::giveBackIfQuiet(Clock::time_point now) {
    {
        const std::lock_guard lock(mutex_);
        if (!held_ || running_ > 0 || now - lastEnded_ < quiet_) {
            return false;
        }
        // Cleared before the release and under the lock, so one burst gives back once and reads
        // can start during a slow release.
        held_ = false;
    }
    giveBack_();
    return true;
}

BurstMemoryWatch::BurstMemoryWatch(BurstMemory &memory, std::chrono::milliseconds period)
    : thread_([this, &memory, period] {
          std::unique_lock lock(mutex_);
          while (!stop_.wait_for(lock, period, [this] { return stopping_; })) {
              // Unlocked so the destructor can set stopping_ during a release; the next wait tests
              // it before sleeping.
              lock.unlock();
              memory.giveBackIfQuiet(BurstMemory::Clock::now());
              lock.lock();
          }
      }) {}

BurstMemoryWatch::~BurstMemoryWatch() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
}

void giveBackServerMemory() {
    PeakMemory::shared().releaseKept();
#if defined(__GLIBC__)
    ::malloc_trim(0);
#elif defined(__APPLE__)
    ::malloc_zone_pressure_relief(nullptr, 0);
#endif
}

} // namespace kavrin::localserver

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace kavrin::localserver {

// Gives back the memory a burst of reads took once the burst is over. While reads follow one
// another the memory stays (the next read of about the same size reuses it, cheaper than fresh
// pages); once none has run for `quiet`, what is kept for reuse and what the heap holds free go
// back to the system, once per burst. The time is the caller's, so tests set it.
class BurstMemory {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kQuiet{1000};

    explicit BurstMemory(std::function<void()> giveBack, std::chrono::milliseconds quiet = kQuiet)
        : giveBack_(std::move(giveBack)), quiet_(quiet) {}

    void began();
    void ended(Clock::time_point now);

    // Gives the memory back when no read has run since `quiet` before `now` and the last burst's
    // memory is still held; true when it did.
    bool giveBackIfQuiet(Clock::time_point now);

    // A read, from its start to its end.
    class Work {
    public:
        explicit Work(BurstMemory &memory) : memory_(memory) { memory_.began(); }
        ~Work() { memory_.ended(Clock::now()); }
        Work(const Work &) = delete;
        Work &operator=(const Work &) = delete;

    private:
        BurstMemory &memory_;
    };

private:
    std::mutex mutex_;
    std::function<void()> giveBack_;
    std::chrono::milliseconds quiet_;
    std::size_t running_ = 0;
    bool held_ = false; // a burst ended and its memory has not gone back yet
    Clock::time_point lastEnded_;
};

// Asks `memory` every `period` whether to give back, on a thread of its own, until it goes.
class BurstMemoryWatch {
public:
    BurstMemoryWatch(BurstMemory &memory, std::chrono::milliseconds period);
    ~BurstMemoryWatch();
    BurstMemoryWatch(const BurstMemoryWatch &) = delete;
    BurstMemoryWatch &operator=(const BurstMemoryWatch &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

// What the server gives back after a burst: the peak buffers kept for reuse, and the heap's free
// memory of every worker's arena.
void giveBackServerMemory();

} // namespace kavrin::localserver

/*
 * Checks how the memory for peak summaries is reused, bounded and given back. The first half takes
 * and gives real buffers and looks at their bytes and at the count of kept bytes. The second half
 * runs the timing of a burst of reads as a table of steps on a clock the test passes in, so a
 * second of quiet costs no waiting.
 */
#include "burst_memory.h"
#include "peak_memory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace kavrin::localserver {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

struct ReuseCase {
    const char *title;
    std::size_t freed;
    std::size_t asked;
    bool reused;
};

class PeakMemoryReuse : public testing::TestWithParam<ReuseCase> {};

TEST_P(PeakMemoryReuse, AFreedBufferGoesToTheNextSummaryOfAboutItsSize) {
    const ReuseCase &c = GetParam();
    PeakMemory memory;
    void *first = memory.take(c.freed);
    // The pattern marks the buffer, so the test can tell this memory from fresh zeros when the
    // next take returns.
    std::memset(first, 0x5A, c.freed);
    memory.give(first, c.freed);

    // A buffer handed out again still holds what its last summary wrote; fresh memory is zeros.
    auto *second = static_cast<unsigned char *>(memory.take(c.asked));
    EXPECT_EQ(second[0] == 0x5A && second[c.asked - 1] == 0x5A, c.reused);
    // Whatever it reuses, the whole of what was asked for is there to be written.
    std::memset(second, 0xA5, c.asked);
    memory.give(second, c.asked);
}

// Of a kept 1 MiB, a request for 7/8 (917504 bytes) is served from it and one for half (524288) is
// not, so the least share accepted lies between the two. A request even 4096 bytes larger cannot
// fit and must miss.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PeakMemoryReuse,
    testing::Values(ReuseCase{"the same size", kMiB, kMiB, true},
                    ReuseCase{"a little smaller", kMiB, kMiB * 7 / 8, true},
                    ReuseCase{"half the size: too wasteful", kMiB, kMiB / 2, false},
                    ReuseCase{"larger", kMiB, kMiB + 4096, false},
                    ReuseCase{"a long file's summary in huge pages", 4 * kMiB, 4 * kMiB, true}),
    [](const auto &info) {
        std::string name = info.param.title;
        for (char &c : name) {
            // Test names may hold only letters, digits and underscores, so "the same size" becomes
            // "the_same_size". The cast is needed because isalnum is undefined for negative
            // values.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(PeakMemory, KeepsNoMoreThanItsBoundAndLetsSizesNobodyAsksForDrainAway) {
    PeakMemory memory;
    std::vector<void *> taken;
    // Eight buffers more than the bound can hold, all taken before the first is given back, so
    // that giving them back has to run into the bound.
    for (std::size_t i = 0; i < PeakMemory::kKeptBytes / kMiB + 8; ++i) {
        taken.push_back(memory.take(kMiB));
    }
    for (void *buffer : taken) {
        memory.give(buffer, kMiB);
    }
    EXPECT_LE(memory.keptBytes(), PeakMemory::kKeptBytes);
    // The lower limit shows that the bound is really used: a pool that kept nothing would pass the
    // check above.
    EXPECT_GT(memory.keptBytes(), PeakMemory::kKeptBytes - 2 * kMiB);

    // Summaries of another length from now on: each miss lets one kept buffer go.
    const std::size_t before = memory.keptBytes();
    void *other = memory.take(3 * kMiB);
    EXPECT_LT(memory.keptBytes(), before);
    memory.give(other, 3 * kMiB);
}

TEST(PeakMemory, GivesEveryKeptBufferBackWhenAsked) {
    PeakMemory memory;
    std::vector<void *> taken;
    // All four are out at the same time; taking and giving in one loop could pass a single buffer
    // round.
    for (int i = 0; i < 4; ++i) {
        taken.push_back(memory.take(kMiB));
    }
    for (void *buffer : taken) {
        memory.give(buffer, kMiB);
    }
    ASSERT_GT(memory.keptBytes(), 0U);
    memory.releaseKept();
    EXPECT_EQ(memory.keptBytes(), 0U);
    // Buffers asked for afterwards are fresh and whole.
    auto *fresh = static_cast<unsigned char *>(memory.take(kMiB));
    std::memset(fresh, 0x11, kMiB);
    memory.give(fresh, kMiB);
}

// When the memory a burst of reads took goes back: a step is a read beginning or ending, or a
// look at the time, at milliseconds from the start on a clock the test moves.
struct BurstStep {
    enum Kind { begin, end, look } kind;
    int atMs;
    bool givesBack = false; // for a look
};

struct BurstCase {
    const char *title;
    std::vector<BurstStep> steps;
};

class BurstMemoryTiming : public testing::TestWithParam<BurstCase> {};

TEST_P(BurstMemoryTiming, GivesBackOnceASecondAfterTheLastReadOfABurst) {
    int givenBack = 0;
    // The callback only counts, so the test can compare how often memory was really given back
    // with how often a look said so.
    BurstMemory memory([&] { ++givenBack; }, std::chrono::milliseconds(1000));
    const BurstMemory::Clock::time_point start{};
    int expected = 0;
    for (const BurstStep &step : GetParam().steps) {
        const auto at = start + std::chrono::milliseconds(step.atMs);
        switch (step.kind) {
        case BurstStep::begin:
            memory.began();
            break;
        case BurstStep::end:
            memory.ended(at);
            break;
        case BurstStep::look:
            EXPECT_EQ(memory.giveBackIfQuiet(at), step.givesBack) << "at " << step.atMs << " ms";
            expected += step.givesBack ? 1 : 0;
            break;
        }
    }
    EXPECT_EQ(givenBack, expected);
}

using S = BurstStep;
// In the third case the end at 100 leaves one read running, so the look at 5000 gives nothing
// back; the last end at 6000 makes 7000 the first moment that does, and 6999 is still too early.
// In the fourth, the end at 500 alone would be due at 1500, but the read ending at 1400 moves that
// to 2400.
INSTANTIATE_TEST_SUITE_P(
    Bursts, BurstMemoryTiming,
    testing::Values(
        BurstCase{"nothing read: nothing to give back", {{S::look, 0}, {S::look, 5000}}},
        BurstCase{"one read: a second after it, and once",
                  {{S::begin, 0}, {S::end, 200}, {S::look, 1100}, {S::look, 1200, true}, {S::look, 9000}}},
        BurstCase{"a read still running holds the memory however long",
                  {{S::begin, 0}, {S::begin, 10}, {S::end, 100}, {S::look, 5000}, {S::end, 6000},
                   {S::look, 6999}, {S::look, 7000, true}}},
        BurstCase{"reads that follow each other keep it for the next",
                  {{S::begin, 0}, {S::end, 500}, {S::begin, 900}, {S::end, 1400}, {S::look, 1500},
                   {S::look, 2400, true}}},
        BurstCase{"each burst gives back what it took",
                  {{S::begin, 0}, {S::end, 100}, {S::look, 1100, true}, {S::begin, 3000}, {S::end, 3100},
                   {S::look, 3500}, {S::look, 4100, true}}}),
    [](const auto &info) {
        std::string name = info.param.title;
        for (char &c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

} // namespace
} // namespace kavrin::localserver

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
    std::memset(first, 0x5A, c.freed);
    memory.give(first, c.freed);

    // A buffer handed out again still holds what its last summary wrote; fresh memory is zeros.
    auto *second = static_cast<unsigned char *>(memory.take(c.asked));
    EXPECT_EQ(second[0] == 0x5A && second[c.asked - 1] == 0x5A, c.reused);
    // Whatever it reuses, the whole of what was asked for is there to be written.
    std::memset(second, 0xA5, c.asked);
    memory.give(second, c.asked);
}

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
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(PeakMemory, KeepsNoMoreThanItsBoundAndLetsSizesNobodyAsksForDrainAway) {
    PeakMemory memory;
    std::vector<void *> taken;
    for (std::size_t i = 0; i < PeakMemory::kKeptBytes / kMiB + 8; ++i) {
        taken.push_back(memory.take(kMiB));
    }
    for (void *buffer : taken) {
        memory.give(buffer, kMiB);
    }
    EXPECT_LE(memory.keptBytes(), PeakMemory::kKeptBytes);
    EXPECT_GT(memory.keptBytes(), PeakMemory::kKeptBytes - 2 * kMiB);

    // Summaries of another length from now on: each miss lets one kept buffer go.
    const std::size_t before = memory.keptBytes();
    void *other = memory.take(3 * kMiB);
    EXPECT_LT(memory.keptBytes(), before);
    memory.give(other, 3 * kMiB);
}

} // namespace
} // namespace kavrin::localserver

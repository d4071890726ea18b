/*
 * Shrinks a track's signed peaks to 16-bit values and turns them back into column maxima, line
 * points or a byte copy. The constructor fixes the layout: columns_ of 0 means one value per peak,
 * otherwise values_ holds two per column, and columnPeaks and linePoints branch on that. Stored
 * values mean nothing without loudest_, which scales them back.
 */
#include "models/import/wave_peaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavrin {

namespace {

// The first of the peaks that column `x` of `columns` takes out of `count`, and the end; the
// rows have always split their peaks so, and a column never takes none.
std::pair<std::size_t, std::size_t> columnRange(int x, std::size_t count, int columns) {
    const auto from = std::size_t(double(x) * double(count) / double(columns));
    // With 5 peaks in 2 columns the ranges are 0 to 2 and 2 to 5. With 2 peaks in 4 columns each
    // peak serves two columns, because the end is at least from + 1.
    const auto to = std::max(from + 1, std::size_t(double(x + 1) * double(count) / double(columns)));
    return {from, std::min(to, count)};
}

constexpr std::uint8_t kMagic[] = {'W', 'P', 1};

} // namespace

WavePeaks::WavePeaks(std::span<const double> peaks, int columns) : points_(int(peaks.size())) {
    for (const double peak : peaks) {
        loudest_ = std::max(loudest_, std::abs(peak));
    }
    // Needs the final loudest_, hence the separate pass before it. With a loudest of 0.5, a peak
    // of -0.25 becomes -16384; silence skips the division by zero.
    const auto quantised = [this](double peak) {
        return std::int16_t(loudest_ > 0 ? std::lround(peak / loudest_ * kFull) : 0);
    };
    // At two peaks a column or fewer, narrowing would save nothing: for 400 columns, 800 peaks
    // stay whole and 801 are narrowed.
    if (columns <= 0 || peaks.size() <= 2 * std::size_t(columns)) {
        values_.reserve(peaks.size());
        for (const double peak : peaks) {
            values_.push_back(quantised(peak));
        }
        return;
    }
    columns_ = columns;
    values_.reserve(2 * std::size_t(columns));
    for (int x = 0; x < columns; ++x) {
        const auto [from, to] = columnRange(x, peaks.size(), columns);
        // The range is never empty, so both iterators can be dereferenced.
        const auto [low, high] = std::minmax_element(peaks.begin() + std::ptrdiff_t(from), peaks.begin() + std::ptrdiff_t(to));
        // In the order they came, so the line goes through them as it went through every peak.
        const bool lowFirst = low <= high;
        values_.push_back(quantised(lowFirst ? *low : *high));
        values_.push_back(quantised(lowFirst ? *high : *low));
    }
}

std::vector<double> WavePeaks::columnPeaks(int width) const {
    std::vector<double> peaks;
    if (empty() || width <= 0) {
        return peaks;
    }
    peaks.reserve(std::size_t(width));
    // Narrowed peaks come in pairs: a column's loudest is the louder of its pair.
    const std::size_t step = columns_ > 0 ? 2 : 1;
    const std::size_t count = values_.size() / step;
    for (int x = 0; x < width; ++x) {
        // Splits pairs, not single values: 400 stored columns drawn 200 wide give column 0 pairs 0
        // and 1, values 0 to 3.
        const auto [from, to] = columnRange(x, count, width);
        int loudest = 0;
        for (std::size_t i = from * step; i < to * step; ++i) {
            loudest = std::max(loudest, std::abs(int(values_[i])));
        }
        peaks.push_back(loudest * loudest_ / kFull);
    }
    return peaks;
}

std::vector<WavePeaks::LinePoint> WavePeaks::linePoints(double width) const {
    std::vector<LinePoint> line;
    line.reserve(values_.size());
    if (columns_ == 0) {
        const double step = width / double(values_.size());
        for (std::size_t i = 0; i < values_.size(); ++i) {
            line.push_back({double(i) * step, valueAt(i)});
        }
        return line;
    }
    const double step = width / double(columns_);
    for (std::size_t x = 0; x < std::size_t(columns_); ++x) {
        // The extremes sit at a quarter and three quarters of their column: at one pixel a column,
        // column 10 gets 10.25 and 10.75.
        line.push_back({(double(x) + 0.25) * step, valueAt(2 * x)});
        line.push_back({(double(x) + 0.75) * step, valueAt(2 * x + 1)});
    }
    return line;
}

std::vector<std::uint8_t> WavePeaks::toBytes() const {
    // Fields are copied in the machine's own byte order, and fromBytes must read them in this same
    // sequence.
    const std::int32_t header[] = {points_, columns_};
    std::vector<std::uint8_t> bytes(sizeof kMagic + sizeof header + sizeof loudest_ + values_.size() * sizeof(std::int16_t));
    std::uint8_t *at = bytes.data();
    const auto put = [&at](const void *from, std::size_t size) {
        // An empty vector's data() may be null, which memcpy may not be handed even for no bytes.
        if (size > 0) {
            std::memcpy(at, from, size);
            at += size;
        }
    };
    put(kMagic, sizeof kMagic);
    put(header, sizeof header);
    put(&loudest_, sizeof loudest_);
    put(values_.data(), values_.size() * sizeof(std::int16_t));
    return bytes;
}

WavePeaks WavePeaks::fromBytes(const std::vector<std::uint8_t> &bytes, bool *ok) {
    WavePeaks read;
    std::int32_t header[2] = {};
    const std::size_t fixed = sizeof kMagic + sizeof header + sizeof read.loudest_;
    const bool framed = bytes.size() >= fixed && std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin());
    if (framed) {
        std::memcpy(header, bytes.data() + sizeof kMagic, sizeof header);
        std::memcpy(&read.loudest_, bytes.data() + sizeof kMagic + sizeof header, sizeof read.loudest_);
    }
    // Widened to 64 bits before doubling, so a huge column count cannot overflow. An unframed
    // input leaves the header at zeros.
    const auto values = std::size_t(header[1] > 0 ? 2 * std::int64_t(header[1]) : std::max(0, header[0]));
    // The length must match exactly, so cut-off and overlong input both fail, and resize below
    // never runs on a count the bytes do not back.
    const bool whole = framed && header[0] >= 0 && header[1] >= 0 && bytes.size() == fixed + values * sizeof(std::int16_t);
    if (ok != nullptr) {
        *ok = whole;
    }
    if (!whole) {
        return {};
    }
    read.points_ = header[0];
    read.columns_ = header[1];
    read.values_.resize(values);
    if (values > 0) {
        std::memcpy(read.values_.data(), bytes.data() + fixed, values * sizeof(std::int16_t));
    }
    return read;
}

} // namespace kavrin

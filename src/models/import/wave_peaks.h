#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kavrin {

// A track's waveform as its rows draw it, from the local server's signed peaks. An answer of up to
// twice as many peaks as the rows have pixel columns is kept whole; a longer one is kept as each
// column's two extremes, in the order they came. Either way as 16-bit fractions of the loudest
// peak: a drop of hundreds of stems holds a few kilobytes a track, not the answer's 30,000 reals.
class WavePeaks {
public:
    WavePeaks() = default;
    // Every peak kept.
    WavePeaks(std::initializer_list<double> peaks) : WavePeaks(std::span<const double>(peaks.begin(), peaks.size())) {}
    // `columns`: the widest the rows draw the waveform, in pixels; 0 keeps every peak.
    explicit WavePeaks(std::span<const double> peaks, int columns = 0);

    bool empty() const { return points_ == 0; }
    // How many peaks the local server sent.
    int points() const { return points_; }
    // The pixel columns the peaks were narrowed to; 0 when every peak is kept.
    int columns() const { return columns_; }
    double loudest() const { return loudest_; }
    // What it holds, its own size included.
    std::size_t bytes() const { return sizeof(*this) + values_.capacity() * sizeof(std::int16_t); }

    // The loudest magnitude in each pixel column of a drawing `width` columns wide, each column
    // taking the peaks that fall in it (at least one).
    std::vector<double> columnPeaks(int width) const;

    // The points of the waveform's line across a box `width` wide: x from the box's left, and the
    // signed peak. Every peak at its even step, or each column's two extremes inside the column.
    struct LinePoint {
        double x;
        double value;
    };
    std::vector<LinePoint> linePoints(double width) const;

    // A narrowed column's two extremes, in the order they came; `column` below columns().
    std::pair<double, double> extremesOf(int column) const {
        return {valueAt(2 * std::size_t(column)), valueAt(2 * std::size_t(column) + 1)};
    }

    bool operator==(const WavePeaks &other) const = default;

    // Its bytes as written by copies made in memory, and back; an empty result for bytes that are not
    // such a copy.
    std::vector<std::uint8_t> toBytes() const;
    static WavePeaks fromBytes(const std::vector<std::uint8_t> &bytes, bool *ok = nullptr);

private:
    double valueAt(std::size_t index) const { return values_[index] * loudest_ / kFull; }

    static constexpr double kFull = 32767.0;
    // Every peak, or two per column.
    std::vector<std::int16_t> values_;
    double loudest_ = 0;
    int points_ = 0;
    int columns_ = 0;
};

} // namespace kavrin

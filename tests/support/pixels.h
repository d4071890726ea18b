#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace kavrin::test {

// The largest difference of any channel of any pixel of two images of one size and format.
inline int largestDifference(const QImage &a, const QImage &b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (const int shift : {0, 8, 16, 24}) {
                largest = std::max(largest, std::abs(int((rowA[x] >> shift) & 0xFF) - int((rowB[x] >> shift) & 0xFF)));
            }
        }
    }
    return largest;
}

// How far two images of one size and format are apart: the mean difference of every channel of
// every pixel, and how many pixels differ by more than `threshold` in some channel.
struct Differences {
    double mean = 0;
    int beyond = 0;
};

inline Differences differences(const QImage &a, const QImage &b, int threshold) {
    Differences seen;
    long long total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            int largest = 0;
            for (const int shift : {0, 8, 16, 24}) {
                const int apart = std::abs(int((rowA[x] >> shift) & 0xFF) - int((rowB[x] >> shift) & 0xFF));
                total += apart;
                largest = std::max(largest, apart);
            }
            seen.beyond += largest > threshold ? 1 : 0;
        }
    }
    seen.mean = a.isNull() ? 0 : double(total) / (4.0 * a.width() * a.height());
    return seen;
}

} // namespace kavrin::test

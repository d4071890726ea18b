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

} // namespace kavrin::test

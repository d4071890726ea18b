/*
 * Makes 16-bit PCM WAV files for tests: samples are gathered over frame indices, interleaved left
 * then right for stereo, and written behind a 44-byte header whose channel count must match how
 * they were gathered.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace kavrin::test {

// A 16-bit PCM WAV file, interleaved frames of `channels` samples, at 48 kHz.
inline void writeWav16(const QString &path, int channels, const std::vector<std::int16_t> &samples) {
    const auto dataBytes = static_cast<quint32>(samples.size() * 2);
    QByteArray bytes;
    const auto put32 = [&bytes](quint32 value) {
        char raw[4];
        qToLittleEndian(value, raw);
        bytes.append(raw, 4);
    };
    const auto put16 = [&bytes](quint16 value) {
        char raw[2];
        qToLittleEndian(value, raw);
        bytes.append(raw, 2);
    };
    bytes.append("RIFF");
    // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data chunk's header make 36.
    put32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(static_cast<quint16>(channels));
    put32(48000);
    // Bytes per second, then bytes per frame: stereo gives 48000 * 2 * 2 = 192000 and 4.
    put32(48000u * 2u * static_cast<quint32>(channels));
    put16(static_cast<quint16>(2 * channels));
    put16(16);
    bytes.append("data");
    put32(dataBytes);
    for (const std::int16_t sample : samples) {
        // The cast keeps the bit pattern, so -1 is written as FF FF.
        put16(static_cast<quint16>(sample));
    }
    QFile file(path);
    // A write that takes fewer bytes than given throws too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// Stereo frames from two channel generators over `frames` frames.
template <typename Left, typename Right>
std::vector<std::int16_t> stereoFrames(int frames, Left left, Right right) {
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        samples.push_back(left(i));
        samples.push_back(right(i));
    }
    return samples;
}

template <typename Sample>
std::vector<std::int16_t> monoFrames(int frames, Sample sample) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(sample(i));
    }
    return samples;
}

// Peaks at 12000, well inside the 16-bit range, so the cast can't overflow.
inline std::int16_t tone(int frame) {
    constexpr double hz = 440.0;
    return static_cast<std::int16_t>(12000.0 * std::sin(2.0 * std::numbers::pi * hz * frame / 48000.0));
}

} // namespace kavrin::test

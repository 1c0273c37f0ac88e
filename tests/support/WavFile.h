#pragma once

#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>

namespace pw::test {

// The 16-bit PCM sample a test tone holds at index i of a channel.
inline std::int16_t ToneSample(int i, int channel)
{
    return static_cast<std::int16_t>(1000 * std::sin(i * 0.05) + 100 * channel);
}

// Writes a 16-bit PCM WAV file of a quiet tone, interleaved channels.
inline void WriteWav(const QString& path, int sampleRate, int channels, int frames)
{
    auto bytes = [](std::uint32_t v, int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
        return out;
    };
    QByteArray data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data += bytes(static_cast<std::uint16_t>(ToneSample(i, c)), 2);
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    const auto blockAlign = static_cast<std::uint32_t>(channels) * 2;
    const QByteArray wav = "RIFF" + bytes(36 + std::uint32_t(data.size()), 4) + "WAVEfmt " + bytes(16, 4) +
                           bytes(1, 2) + bytes(std::uint32_t(channels), 2) + bytes(rate, 4) +
                           bytes(rate * blockAlign, 4) + bytes(blockAlign, 2) + bytes(16, 2) + "data" +
                           bytes(std::uint32_t(data.size()), 4) + data;
    WriteFileBytes(path, wav);
}

} // namespace pw::test

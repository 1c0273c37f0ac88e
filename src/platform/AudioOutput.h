#pragma once

// The sound card, through SDL2's audio: signed 16-bit samples, interleaved,
// pushed in and played in order.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace pw {

class TAudioOutput {
public:
    TAudioOutput();
    ~TAudioOutput();
    TAudioOutput(const TAudioOutput&) = delete;
    TAudioOutput& operator=(const TAudioOutput&) = delete;

    // Starts the audio system; false, with LastError, when there is none.
    bool Init();
    // Opens the default device for this rate and channel count (1 or 2)
    // and starts playing; false, with LastError, when it cannot.
    bool Open(int sampleRate, int channels);
    void Close();
    bool IsOpen() const { return FDevice != 0; }

    // Appends samples to what is playing.
    bool Queue(const void* data, std::size_t bytes);
    // What is queued and not played yet.
    std::size_t QueuedBytes() const;
    // Bytes one second of sound takes on the open device.
    std::size_t BytesPerSecond() const { return FBytesPerSecond; }

    const QString& LastError() const { return FLastError; }

private:
    std::uint32_t FDevice = 0;
    bool FInitialised = false;
    std::size_t FBytesPerSecond = 0;
    QString FLastError;
};

} // namespace pw

#pragma once

// The sound of a media file, decoded through the system's FFmpeg libraries
// into signed 16-bit samples, interleaved, at the file's own rate.

#include <QByteArray>
#include <QString>

#include <memory>

namespace pw {

class TAudioDecoder {
public:
    TAudioDecoder();
    ~TAudioDecoder();
    TAudioDecoder(const TAudioDecoder&) = delete;
    TAudioDecoder& operator=(const TAudioDecoder&) = delete;

    // Opens the file's best audio stream; false, with LastError, when the
    // file cannot be read or holds no sound that decodes.
    bool Open(const QString& fileName);
    void Close();

    int SampleRate() const;
    // 1 for a mono source, else 2: more channels are mixed down to two.
    int Channels() const;

    // Replaces samples with the next decoded piece. False at the end of the
    // sound, and on a decoding error (LastError then says which).
    bool ReadChunk(QByteArray& samples);

    const QString& LastError() const { return FLastError; }

private:
    struct TState;
    bool Fail(const QString& what, int code);

    std::unique_ptr<TState> FState;
    QString FLastError;
};

} // namespace pw

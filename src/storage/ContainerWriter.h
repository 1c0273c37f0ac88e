#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;

namespace pw {

// Appends entries to a project container that is being written front to
// back. Offsets are 32-bit in the model, so the container refuses to grow
// past 4 GiB instead of recording positions that wrap.
class TContainerWriter {
public:
    // startOffset: bytes already in the container (its prefix).
    TContainerWriter(QIODevice& out, std::uint64_t startOffset);

    std::uint64_t Size() const { return FSize; }

    void AppendBytes(const QByteArray& bytes);
    void AppendU32(std::uint32_t value);
    // Copies the whole file; returns the number of bytes copied.
    std::uint64_t AppendFileContents(const QString& fileName);

    static constexpr std::uint64_t MaxContainerSize = 0xFFFFFFFFull;

private:
    void Reserve(std::uint64_t count) const;
    void Write(const char* data, std::int64_t count);

    QIODevice& FOut;
    std::uint64_t FSize;
};

} // namespace pw

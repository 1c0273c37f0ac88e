/*
 * Appends entries to a container front to back while FSize tracks the absolute offset, starting at
 * startOffset. Before any write, Reserve checks that the new size stays within MaxContainerSize,
 * so every offset recorded from Size() fits a 32-bit field. Words are written little-endian.
 * AppendFileContents writes only a file's bytes; the caller appends the count word that follows
 * them.
 */
#include "storage/ContainerWriter.h"

#include "storage/StorageError.h"

#include <QFile>
#include <QIODevice>

namespace pw {

TContainerWriter::TContainerWriter(QIODevice& out, std::uint64_t startOffset) : FOut(out), FSize(startOffset)
{
    // Refuses a startOffset that is already past the limit.
    Reserve(0);
}

void TContainerWriter::Reserve(std::uint64_t count) const
{
    if (FSize + count > MaxContainerSize)
        throw StorageError("The project is larger than 4 GiB and cannot be saved");
}

void TContainerWriter::Write(const char* data, std::int64_t count)
{
    // A short write counts as a failure, and FSize only grows once the write has succeeded.
    if (FOut.write(data, count) != count)
        throw StorageError("Cannot write the project file: " + FOut.errorString().toStdString());
    FSize += static_cast<std::uint64_t>(count);
}

void TContainerWriter::AppendBytes(const QByteArray& bytes)
{
    Reserve(static_cast<std::uint64_t>(bytes.size()));
    Write(bytes.constData(), bytes.size());
}

void TContainerWriter::AppendU32(std::uint32_t value)
{
    char word[4];
    for (int i = 0; i < 4; ++i)
        word[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    Reserve(4);
    Write(word, 4);
}

std::uint64_t TContainerWriter::AppendFileContents(const QString& fileName)
{
    QFile source(fileName);
    if (!source.open(QIODevice::ReadOnly))
        throw StorageError("Cannot read \"" + fileName.toStdString() + "\": " + source.errorString().toStdString());
    // The count word follows every file, so it is reserved with it.
    Reserve(static_cast<std::uint64_t>(source.size()) + 4);
    std::uint64_t copied = 0;
    char buffer[1 << 16];
    for (;;) {
        const qint64 got = source.read(buffer, sizeof buffer);
        if (got < 0)
            throw StorageError("Cannot read \"" + fileName.toStdString() + "\"");
        if (got == 0)
            break;
        Reserve(static_cast<std::uint64_t>(got) + 4);
        Write(buffer, got);
        copied += static_cast<std::uint64_t>(got);
    }
    // An empty file writes nothing and returns 0.
    return copied;
}

} // namespace pw

#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;

namespace pw {

// A run of bytes inside the container.
struct TContainerRange {
    std::uint64_t Start = 0;
    std::uint64_t Count = 0;
};

// One item of an indexed group: the file's bytes and the index word that
// follows them.
struct TContainerGroupItem {
    TContainerRange Bytes;
    std::uint32_t Index = 0;
};

// Reads a project container from its end. Every position, count and size
// taken from the file is checked against the file's length before it is
// used, so a damaged or hostile file raises StorageError instead of
// reading elsewhere or allocating what the file claims.
class TContainerReader {
public:
    explicit TContainerReader(QIODevice& in);

    std::uint64_t Size() const { return FSize; }

    std::uint32_t ReadU32At(std::uint64_t offset);
    QByteArray ReadBytes(const TContainerRange& range);
    // Copies in chunks, so an entry never has to fit in memory.
    void CopyTo(const TContainerRange& range, QIODevice& out);

    // A plain entry ending at pos, by the count word at pos - 4.
    TContainerRange PlainEntryByCount(std::uint64_t pos);
    // A plain entry ending at pos, by its recorded size (bytes and count word).
    TContainerRange PlainEntryBySize(std::uint64_t pos, std::uint64_t size);
    // The indexed item that ends at cursor, not reaching below groupStart.
    TContainerGroupItem GroupItemBefore(std::uint64_t cursor, std::uint64_t groupStart);

private:
    void Check(const TContainerRange& range) const;

    QIODevice& FIn;
    std::uint64_t FSize;
};

} // namespace pw

/*
 * Reads a project container from the back, using the file size taken once at construction as the
 * limit for every range. ReadBytes and CopyTo run Check before they seek, and any range past the
 * end, failed seek or short read ends in StorageError through Damaged. A plain entry is its bytes
 * followed by a little-endian 32-bit count word. A group item is its bytes followed by an index
 * word and then a count word, so callers walk backwards from a known end position.
 */
#include "storage/ContainerReader.h"

#include "storage/StorageError.h"

#include <QIODevice>

#include <algorithm>
#include <string>

namespace pw {

namespace {

[[noreturn]] void Damaged(const std::string& what)
{
    throw StorageError("The project file is damaged: " + what);
}

} // namespace

TContainerReader::TContainerReader(QIODevice& in) : FIn(in), FSize(static_cast<std::uint64_t>(in.size()))
{
}

void TContainerReader::Check(const TContainerRange& range) const
{
    // Written as a subtraction so that Start + Count cannot wrap: with FSize 100, {Start 90, Count
    // 20} fails because 20 > 100 - 90.
    if (range.Start > FSize || range.Count > FSize - range.Start)
        Damaged("an entry lies past the end of the file");
}

std::uint32_t TContainerReader::ReadU32At(std::uint64_t offset)
{
    const QByteArray word = ReadBytes({offset, 4});
    std::uint32_t value = 0;
    // Little-endian: the bytes 01 02 00 00 give 0x0201.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(word[i])) << (8 * i);
    return value;
}

QByteArray TContainerReader::ReadBytes(const TContainerRange& range)
{
    Check(range);
    if (!FIn.seek(static_cast<qint64>(range.Start)))
        Damaged("cannot seek");
    const QByteArray bytes = FIn.read(static_cast<qint64>(range.Count));
    if (static_cast<std::uint64_t>(bytes.size()) != range.Count)
        Damaged("cannot read an entry");
    return bytes;
}

void TContainerReader::CopyTo(const TContainerRange& range, QIODevice& out)
{
    Check(range);
    if (!FIn.seek(static_cast<qint64>(range.Start)))
        Damaged("cannot seek");
    char buffer[1 << 16];
    std::uint64_t left = range.Count;
    while (left > 0) {
        const qint64 want = static_cast<qint64>(std::min<std::uint64_t>(left, sizeof buffer));
        if (FIn.read(buffer, want) != want)
            Damaged("cannot read an entry");
        if (out.write(buffer, want) != want)
            throw StorageError("Cannot write a project entry: " + out.errorString().toStdString());
        left -= static_cast<std::uint64_t>(want);
    }
}

TContainerRange TContainerReader::PlainEntryByCount(std::uint64_t pos)
{
    if (pos < 4 || pos > FSize)
        Damaged("an entry position lies outside the file");
    const std::uint32_t count = ReadU32At(pos - 4);
    // Example: pos 100 and a count word of 20 at 96..99 give {76, 20}; a count of 97 would reach
    // below zero, so it is refused.
    if (count > pos - 4)
        Damaged("an entry is larger than the data before it");
    return {pos - 4 - count, count};
}

TContainerRange TContainerReader::PlainEntryBySize(std::uint64_t pos, std::uint64_t size)
{
    if (pos > FSize || size < 4 || size > pos)
        Damaged("an entry position or size lies outside the file");
    // The size counts the trailing count word, which is not read here: pos 100 with size 24 gives
    // {76, 20}.
    return {pos - size, size - 4};
}

TContainerGroupItem TContainerReader::GroupItemBefore(std::uint64_t cursor, std::uint64_t groupStart)
{
    if (cursor > FSize || cursor < groupStart || cursor - groupStart < 8)
        Damaged("a group item lies outside its group");
    const std::uint32_t count = ReadU32At(cursor - 4);
    const std::uint32_t index = ReadU32At(cursor - 8);
    // With cursor 200, the count is read at 196 and the index at 192; a count of 30 gives bytes
    // {162, 30}, and a count reaching below groupStart is refused.
    if (count > cursor - 8 - groupStart)
        Damaged("a group item is larger than its group");
    return {{cursor - 8 - count, count}, index};
}

} // namespace pw

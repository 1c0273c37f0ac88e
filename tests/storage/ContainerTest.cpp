/*
 * Checks the container byte format that TContainerWriter writes and TContainerReader reads. A
 * plain entry is its bytes followed by a 32-bit count word. A group item is its bytes, an index
 * word and a length word. The reader finds an entry from the position just past its last word and
 * working backward. The writer appends after an existing prefix and counts that prefix in its
 * size. Both refuse any range that leaves the file or passes the size limit.
 */
#include "storage/ContainerReader.h"
#include "storage/ContainerWriter.h"
#include "storage/StorageError.h"
#include "storage/TestBytes.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::U32;

TEST(ContainerTest, WriterAppendsAfterThePrefixAndReaderFindsEntries)
{
    QByteArray data = "PREFIX";
    {
        QBuffer out(&data);
        out.open(QIODevice::Append);
        // The start size is the prefix length, so Size counts the prefix too.
        TContainerWriter writer(out, data.size());
        writer.AppendBytes("abc");
        writer.AppendU32(3);
        writer.AppendBytes("xy");
        writer.AppendU32(7);
        writer.AppendU32(2);
        // 6 prefix + 3 "abc" + 4 count + 2 "xy" + 8 for index and length = 23.
        EXPECT_EQ(writer.Size(), 6u + 3 + 4 + 2 + 8);
    }
    EXPECT_EQ(data, QByteArray("PREFIXabc") + U32(3) + "xy" + U32(7) + U32(2));

    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    TContainerReader reader(in);
    // The count word at 9..13 holds 3, so the entry is bytes 6..9.
    const TContainerRange plain = reader.PlainEntryByCount(13);
    EXPECT_EQ(reader.ReadBytes(plain), "abc");
    // Size 7 covers 3 bytes plus the count word: 13 - 7 = 6.
    EXPECT_EQ(reader.ReadBytes(reader.PlainEntryBySize(13, 7)), "abc");
    // Reads the length at 19..23, then the index at 15..19; 13 is the lowest offset the item may
    // reach.
    const TContainerGroupItem item = reader.GroupItemBefore(data.size(), 13);
    EXPECT_EQ(item.Index, 7u);
    EXPECT_EQ(reader.ReadBytes(item.Bytes), "xy");
}

TEST(ContainerTest, ReaderRefusesEverythingOutsideTheFile)
{
    // "abc", count 3; then a count word claiming 1000 bytes.
    QByteArray data = QByteArray("abc") + U32(3) + U32(1000);
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    TContainerReader reader(in);
    // The file is 11 bytes; the count 1000 at 7..11 would start far before 0.
    EXPECT_THROW(reader.PlainEntryByCount(11), StorageError);
    EXPECT_THROW(reader.PlainEntryByCount(3), StorageError);
    EXPECT_THROW(reader.PlainEntryByCount(12), StorageError);
    EXPECT_THROW(reader.PlainEntryBySize(7, 8), StorageError);
    // Size 3 cannot even hold the count word.
    EXPECT_THROW(reader.PlainEntryBySize(7, 3), StorageError);
    EXPECT_THROW(reader.PlainEntryBySize(0xFFFFFFFF, 7), StorageError);
    EXPECT_THROW(reader.ReadBytes({10, 3}), StorageError);
    // Offset plus length overflows and must not wrap back into the file.
    EXPECT_THROW(reader.ReadBytes({0xFFFFFFFFFFFFFFFFull, 2}), StorageError);
    EXPECT_THROW(reader.ReadU32At(9), StorageError);
    // Group items may not reach below the group's start.
    EXPECT_THROW(reader.GroupItemBefore(11, 5), StorageError);
    // The group start lies past the item's end.
    EXPECT_THROW(reader.GroupItemBefore(11, 12), StorageError);
    EXPECT_NO_THROW(reader.ReadBytes(reader.PlainEntryByCount(7)));
}

TEST(ContainerTest, WriterRefusesToPassFourGiB)
{
    QByteArray data;
    QBuffer out(&data);
    out.open(QIODevice::WriteOnly);
    // The start size is only a counter; the buffer itself begins empty.
    TContainerWriter writer(out, TContainerWriter::MaxContainerSize - 5);
    writer.AppendU32(1);
    EXPECT_THROW(writer.AppendU32(2), StorageError);
    EXPECT_THROW(TContainerWriter(out, TContainerWriter::MaxContainerSize + 1), StorageError);
    // Only the first word was written; neither failure wrote anything.
    EXPECT_EQ(data.size(), 4);
}

/*
 * Exercises GetSWFSize, ResizeSWF, TSWFStreamReader and TBitsEngine on SWF movies assembled in
 * memory from a fixed stage rect, frame fields and body. The movies come as plain "FWS",
 * zlib-compressed "CWS", a huge compressed movie built from repeated deflate blocks, and a set of
 * malformed or misnamed files. The tests check the stage size, that a resize leaves the length and
 * body unchanged, the body-size limits and memory use, and that every failure names the source
 * file and leaves the output untouched. Two of the movies also become fuzz seeds.
 */
#include "storage/StorageError.h"
#include "storage/TestBytes.h"
#include "storage/uBitsEngine.h"
#include "storage/uSWFStreamReader.h"

#include "support/AddressSpaceCap.h"
#include "support/FuzzSeed.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

using namespace pw;
using pw::test::ReadFileBytes;
using pw::test::TempFolder;
using pw::test::U32;
using pw::test::WriteFileBytes;

namespace {

// RECT 0..11000 x 0..8000 twips (550 x 400) in 15-bit fields.
const QByteArray Rect550x400 = QByteArray::fromHex("78 00 05 5F 00 00 0F A0 00");
// Body bytes that follow the frame fields; several tests compare reader Body() or the tail of a
// written file against exactly these 17 bytes.
const QByteArray Body = QByteArray::fromHex("44 11 08 00 00 00 43 02 FF FF FF 40 00 00 00 00 00");

// Frame rate 12.0 (0x0C00), one frame.
QByteArray AfterFixedHeader(const QByteArray& rect = Rect550x400)
{
    return rect + QByteArray::fromHex("00 0C 01 00") + Body;
}

QByteArray PlainMovie(quint8 version = 8)
{
    const QByteArray rest = AfterFixedHeader();
    // The length field counts the 8-byte signature, version and length plus everything after, here
    // 8 + (9 + 4 + 17) = 38.
    return QByteArray("FWS") + char(version) + U32(8 + rest.size()) + rest;
}

QByteArray CompressedMovie(quint8 version)
{
    const QByteArray rest = AfterFixedHeader();
    // compress2 shrinks size from the compressBound worst case to the real packed size, which
    // truncate then keeps.
    uLongf size = compressBound(rest.size());
    QByteArray packed(size, Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rest.constData()),
              rest.size(), 9);
    packed.truncate(size);
    // The length field holds the uncompressed length, not the size of the file on disk.
    return QByteArray("CWS") + char(version) + U32(8 + rest.size()) + packed;
}

// Raw deflate blocks of data, ending on a byte boundary and using no earlier
// data, so that copies of them can follow each other in one stream.
QByteArray RawDeflateBlocks(const QByteArray& data)
{
    z_stream z{};
    // Window bits of -15 make zlib emit raw deflate with no zlib header or trailer; the caller
    // adds those itself.
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(compressBound(data.size()) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = data.size();
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = out.size();
    // A full flush aligns the output to a byte and resets the history, so each copy stands alone;
    // the 64 spare bytes leave room for the flush marker in this single call.
    deflate(&z, Z_FULL_FLUSH);
    out.truncate(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// A compressed 550 x 400 movie whose body is megabytes MiB of zeros, made
// from a few kilobytes of repeated blocks.
QByteArray HugeCompressedMovie(int megabytes)
{
    constexpr int MiB = 1 << 20;
    QByteArray first = AfterFixedHeader();
    // The first block covers the header fields and body padded to exactly one MiB, so that every
    // later block adds exactly one MiB of zeros.
    first.append(QByteArray(MiB - first.size(), '\0'));
    const QByteArray zeros(MiB, '\0');
    const QByteArray repeated = RawDeflateBlocks(zeros);
    // The Adler-32 runs over all the uncompressed data, first the padded header part and then one
    // MiB of zeros per copy appended below.
    uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(first.constData()), first.size());
    // 789C is a zlib header; the length field claims megabytes MiB after the 8 header bytes, e.g.
    // 320 MiB gives a body of 335544320 bytes.
    QByteArray movie = QByteArray("CWS") + char(10) + U32(8 + quint32(megabytes) * MiB) + QByteArray::fromHex("789C") +
                       RawDeflateBlocks(first);
    for (int i = 1; i < megabytes; ++i) {
        movie += repeated;
        adler = adler32(adler, reinterpret_cast<const Bytef*>(zeros.constData()), zeros.size());
    }
    // A last, empty fixed block, then the checksum.
    movie += QByteArray::fromHex("0300");
    // The zlib trailer stores the Adler-32 most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        movie += char((adler >> shift) & 0xFF);
    return movie;
}

#if !defined(__SANITIZE_ADDRESS__)
// Runs in a child process: with the address space capped at what the process
// holds plus 96 MiB, exits 0 when the stage size comes out as 550 x 400.
[[noreturn]] void ExitWithStageSizeUnderAddressCap(const QString& path)
{
    // With 96 MiB of headroom a 320 MiB body cannot be held whole, so exit code 0 proves that
    // GetSWFSize streams the body.
    test::CapAddressSpace(std::size_t(96) << 20);
    int width = 0, height = 0;
    const bool ok = GetSWFSize(path, width, height).Ok;
    std::exit(ok && width == 550 && height == 400 ? 0 : 1);
}
#endif

TSWFRect ReadRectOf(const QByteArray& movieAfterFixedHeader)
{
    // QBuffer needs a non-const array, hence the copy; the caller passes the bytes from offset 8,
    // where the rect begins.
    QByteArray data = movieAfterFixedHeader;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TBitsEngine bits(&buffer);
    return bits.ReadRect();
}

} // namespace

TEST(SWFStreamReaderTest, ReadsStageSizeOfPlainAndCompressedMovies)
{
    TempFolder dir;
    WriteFileBytes(dir.file("plain.swf"), PlainMovie());
    // The upper-case extension must still be accepted as a SWF file.
    WriteFileBytes(dir.file("packed.SWF"), CompressedMovie(7));
    test::WriteFuzzSeed("storage", "fuzz_swf_reader", "swf_plain.swf", PlainMovie().toStdString());
    test::WriteFuzzSeed("storage", "fuzz_swf_reader", "swf_packed.swf", CompressedMovie(7).toStdString());
    for (const QString name : {"plain.swf", "packed.SWF"}) {
        int width = -1, height = -1;
        const TSWFToolResult result = GetSWFSize(dir.file(name), width, height);
        EXPECT_TRUE(result.Ok) << result.Message.toStdString();
        EXPECT_EQ(width, 550) << name.toStdString();
        EXPECT_EQ(height, 400) << name.toStdString();
    }
    const TSWFStreamReader reader(dir.file("packed.SWF"));
    EXPECT_TRUE(reader.IsCompressed());
    // The frame rate comes back as the raw stored 16-bit value, not as a float.
    EXPECT_EQ(reader.FrameRate(), 0x0C00);
    EXPECT_EQ(reader.FrameCount(), 1);
    EXPECT_EQ(reader.Body(), Body);

    // A reader that kept only the header cannot write the movie back.
    TSWFStreamReader header;
    // Loading only the header keeps the rect but no body, so SaveToStream has nothing to write and
    // must throw.
    header.LoadHeaderFromFile(dir.file("packed.SWF"));
    EXPECT_EQ(header.Width(), 550);
    EXPECT_TRUE(header.Body().isEmpty());
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    EXPECT_THROW(header.SaveToStream(out), StorageError);
}

TEST(SWFStreamReaderTest, StageSizeOfALargeCompressedMovieNeedsLittleMemory)
{
    TempFolder dir;
    const QString path = dir.file("huge.swf");
    // 320 MiB is above the default limit of 268435456 bytes (256 MiB).
    WriteFileBytes(path, HugeCompressedMovie(320));

    // Above the limit, the whole movie is refused before anything is inflated.
    TSWFStreamReader reader;
    EXPECT_THROW(reader.LoadFromFile(path), StorageError);
    const TSWFToolResult resized = ResizeSWF(path, dir.file("out.swf"), 10, 10);
    EXPECT_FALSE(resized.Ok);
    EXPECT_EQ(resized.Message,
              path + ": The movie's body of 335544320 bytes is larger than the limit of 268435456 bytes");
    // The refusal happens before the output file is created.
    EXPECT_FALSE(QFile::exists(dir.file("out.swf")));

    // The stage size still comes out with far less address space than the
    // body would take, and only after the whole body was inflated and counted.
#if !defined(__SANITIZE_ADDRESS__) // the address-space cap cannot work beside the sanitizer's shadow memory
    EXPECT_EXIT(ExitWithStageSizeUnderAddressCap(path), ::testing::ExitedWithCode(0), "");
#endif
    // Cutting the file to 20000 bytes leaves the rect readable but breaks the deflate stream, so
    // GetSWFSize must fail because it inflates the whole body.
    QByteArray cut = ReadFileBytes(path);
    cut.truncate(20000);
    WriteFileBytes(path, cut);
    int width = 0, height = 0;
    const TSWFToolResult result = GetSWFSize(path, width, height);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Message.contains("Truncated")) << result.Message.toStdString();
}

TEST(SWFStreamReaderTest, ResizeRefusesABodyAboveTheGivenLimit)
{
    TempFolder dir;
    for (const QByteArray& movie : {PlainMovie(), CompressedMovie(8)}) {
        WriteFileBytes(dir.file("in.swf"), movie);
        const qsizetype afterFixedHeader = AfterFixedHeader().size();
        const TSWFToolResult refused = ResizeSWF(dir.file("in.swf"), dir.file("out.swf"), 10, 10, afterFixedHeader - 1);
        EXPECT_FALSE(refused.Ok);
        EXPECT_TRUE(
            refused.Message.endsWith(QStringLiteral("is larger than the limit of %1 bytes").arg(afterFixedHeader - 1)))
            << refused.Message.toStdString();
        EXPECT_FALSE(QFile::exists(dir.file("out.swf")));
        EXPECT_TRUE(ResizeSWF(dir.file("in.swf"), dir.file("out.swf"), 10, 10, afterFixedHeader).Ok);
        // Removing the output lets the next iteration's existence check see only what that
        // iteration wrote.
        QFile::remove(dir.file("out.swf"));
    }
}

TEST(SWFStreamReaderTest, ResizeKeepsLengthAndBody)
{
    TempFolder dir;
    const QByteArray source = PlainMovie();
    WriteFileBytes(dir.file("in.swf"), source);

    struct Case {
        int width, height;
        int bits;
    };
    // 464 x 600 is 9280 x 12000 twips and fits signed 15-bit fields; 900 x 600 needs 18000, above
    // 16383, so 16 bits; both rects still take 9 bytes (5 + 4·15 = 65 and 5 + 4·16 = 69 bits).
    for (const Case c : {Case{464, 600, 15}, Case{900, 600, 16}}) {
        ASSERT_TRUE(ResizeSWF(dir.file("in.swf"), dir.file("out.swf"), c.width, c.height).Ok);
        const QByteArray out = ReadFileBytes(dir.file("out.swf"));
        ASSERT_EQ(out.size(), source.size());
        EXPECT_EQ(out.left(8), source.left(8)) << "signature, version and length";
        // The top 5 bits of the rect's first byte hold its field width.
        EXPECT_EQ((quint8(out[8]) >> 3), c.bits);
        const TSWFRect rect = ReadRectOf(out.mid(8));
        EXPECT_EQ(rect.Left, 0);
        EXPECT_EQ(rect.Right, c.width * 20);
        EXPECT_EQ(rect.Top, 0);
        EXPECT_EQ(rect.Bottom, c.height * 20);
        // The frame rate, frame count and body after the rect must come through unchanged.
        EXPECT_EQ(out.right(Body.size() + 4), source.right(Body.size() + 4));
    }
}

TEST(SWFStreamReaderTest, InPlaceRewriteKeepsBodyByteForByte)
{
    TempFolder dir;
    const QString path = dir.file("movie.swf");
    WriteFileBytes(path, PlainMovie());
    // Source and target are the same path, so the rewrite must not clobber the body it still has
    // to copy.
    ASSERT_TRUE(ResizeSWF(path, path, 800, 600).Ok);
    const TSWFStreamReader reader(path);
    EXPECT_EQ(reader.Width(), 800);
    EXPECT_EQ(reader.Height(), 600);
    EXPECT_EQ(reader.Body(), Body);
    EXPECT_EQ(ReadFileBytes(path).right(Body.size()), Body);
}

TEST(SWFStreamReaderTest, CompressedMovieNeedsAtLeastVersionSix)
{
    TempFolder dir;
    // A compressed movie below version 6 is written back as version 6; version 10 is kept.
    for (const auto& [version, expected] : {std::pair{5, 6}, std::pair{10, 10}}) {
        WriteFileBytes(dir.file("in.swf"), CompressedMovie(quint8(version)));
        ASSERT_TRUE(ResizeSWF(dir.file("in.swf"), dir.file("out.swf"), 464, 600).Ok);
        const QByteArray out = ReadFileBytes(dir.file("out.swf"));
        EXPECT_EQ(out.left(3), "CWS");
        EXPECT_EQ(quint8(out[3]), expected);
        const TSWFStreamReader reader(dir.file("out.swf"));
        // FileLength reports the uncompressed length, equal to the 38-byte plain movie.
        EXPECT_EQ(reader.FileLength(), quint32(PlainMovie().size()));
        EXPECT_EQ(reader.Width(), 464);
        EXPECT_EQ(reader.Height(), 600);
        EXPECT_EQ(reader.Body(), Body);
    }
}

TEST(SWFStreamReaderTest, NegativeOriginKeepsXmin)
{
    TempFolder dir;
    QByteArray rect;
    {
        QBuffer out(&rect);
        out.open(QIODevice::WriteOnly);
        TBitsEngine bits(&out);
        // The rect is written through TBitsEngine so that the negative Left gets a field width
        // that fits it.
        bits.WriteRect({-100, 0, 11000, 8000});
    }
    const QByteArray rest = AfterFixedHeader(rect);
    WriteFileBytes(dir.file("neg.swf"), QByteArray("FWS") + char(8) + U32(8 + rest.size()) + rest);
    ASSERT_TRUE(ResizeSWF(dir.file("neg.swf"), dir.file("out.swf"), 100, 50).Ok);
    const TSWFStreamReader out(dir.file("out.swf"));
    EXPECT_EQ(out.FrameRect().Left, -100);
    // Resize keeps Left and sets Right to Left plus the width in twips: -100 + 100·20 = 1900.
    EXPECT_EQ(out.FrameRect().Right, -100 + 2000);
    EXPECT_EQ(out.Width(), 100);
    EXPECT_EQ(out.Height(), 50);
}

TEST(SWFStreamReaderTest, BadSourcesFailWithoutWriting)
{
    TempFolder dir;
    // A "ZWS" signature with the plain movie's remaining bytes must be rejected as invalid.
    const QByteArray zws = QByteArray("ZWS") + char(13) + PlainMovie().mid(4);
    QByteArray truncated = CompressedMovie(8);
    // Chopping 6 bytes removes the Adler-32 trailer and the end of the deflate data.
    truncated.chop(6);
    QByteArray overlong = CompressedMovie(8);
    // The claimed length 0x7FFFFFF0 means a body of 2147483624 bytes: GetSWFSize runs out of data,
    // while ResizeSWF refuses it by size before inflating.
    overlong.replace(4, 4, U32(0x7FFFFFF0));
    WriteFileBytes(dir.file("zws.swf"), zws);
    WriteFileBytes(dir.file("tiny.swf"), "FW");
    WriteFileBytes(dir.file("truncated.swf"), truncated);
    WriteFileBytes(dir.file("overlong.swf"), overlong);
    // The length claims 30 bytes, but only two rect bytes follow.
    WriteFileBytes(dir.file("short.swf"), QByteArray("FWS") + char(8) + U32(30) + QByteArray::fromHex("78 00"));
    // Valid content under a wrong extension must be refused by name.
    WriteFileBytes(dir.file("movie.swf.bak"), PlainMovie());

    struct Case {
        const char* name;
        const char* message;
        const char* resizeMessage;
    };
    for (const Case c : {Case{"missing.swf", " do not exist.", " do not exist."},
                         Case{"movie.swf.bak", " is not a SWF File.", " is not a SWF File."},
                         Case{"zws.swf", " is not a valid SWF movie.", " is not a valid SWF movie."},
                         Case{"tiny.swf", " is not a valid SWF movie.", " is not a valid SWF movie."},
                         Case{"truncated.swf", "Truncated", "Truncated"},
                         Case{"overlong.swf", "Truncated", "The movie's body of 2147483624 bytes is larger"},
                         Case{"short.swf", "end of SWF data", "end of SWF data"}}) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.file("target.swf"), "keep");
        // Sentinel sizes prove that a failure leaves the outputs alone.
        int width = 7, height = 9;
        const TSWFToolResult size = GetSWFSize(dir.file(c.name), width, height);
        EXPECT_FALSE(size.Ok);
        EXPECT_TRUE(size.Message.contains(c.message)) << size.Message.toStdString();
        EXPECT_TRUE(size.Message.startsWith(dir.file(c.name)));
        EXPECT_EQ(width, 7);
        EXPECT_EQ(height, 9);
        const TSWFToolResult resized = ResizeSWF(dir.file(c.name), dir.file("target.swf"), 10, 10);
        EXPECT_FALSE(resized.Ok);
        EXPECT_TRUE(resized.Message.contains(c.resizeMessage)) << resized.Message.toStdString();
        EXPECT_EQ(ReadFileBytes(dir.file("target.swf")), "keep");
    }
    // No failed call may create the missing source.
    EXPECT_FALSE(QFile::exists(dir.file("missing.swf")));
}

TEST(BitsEngineTest, SignedAndUnsignedFields)
{
    QByteArray data;
    {
        QBuffer out(&data);
        out.open(QIODevice::WriteOnly);
        TBitsEngine bits(&out);
        // Bits are packed from the high end: 101, then -3 as 1101, then 1, giving 10111011 = 0xBB;
        // a width of zero writes nothing.
        bits.WriteBits(0, 0);
        bits.WriteBits(5, 3);
        bits.WriteBits(static_cast<quint32>(-3), 4);
        bits.WriteBits(1, 1);
        // With no partial byte pending, flushing with padding adds no byte.
        bits.FlushBits(true);
        bits.WriteBits(1, 1);
        // The single byte in data shows that flushing without padding drops the pending bit.
        bits.FlushBits(false);
    }
    ASSERT_EQ(data, QByteArray::fromHex("BB"));
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    TBitsEngine bits(&in);
    EXPECT_EQ(bits.ReadUBits(0), 0u);
    EXPECT_EQ(bits.ReadUBits(3), 5u);
    EXPECT_EQ(bits.ReadSBits(4), -3);
    // A one-bit signed field holding 1 sign-extends to -1.
    EXPECT_EQ(bits.ReadSBits(1), -1);
    // Reading past the end of the buffer throws.
    EXPECT_THROW(bits.ReadUBits(1), std::runtime_error);
}

#include "storage/TestBytes.h"
#include "storage/uBitsEngine.h"
#include "storage/uSWFStreamReader.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace pw;
using pw::test::ReadFileBytes;
using pw::test::TempFolder;
using pw::test::U32;
using pw::test::WriteFileBytes;

namespace {

// RECT 0..11000 x 0..8000 twips (550 x 400) in 15-bit fields.
const QByteArray kRect550x400 = QByteArray::fromHex("78 00 05 5F 00 00 0F A0 00");
const QByteArray kBody = QByteArray::fromHex("44 11 08 00 00 00 43 02 FF FF FF 40 00 00 00 00 00");

// Frame rate 12.0 (0x0C00), one frame.
QByteArray AfterFixedHeader(const QByteArray& rect = kRect550x400)
{
    return rect + QByteArray::fromHex("00 0C 01 00") + kBody;
}

QByteArray PlainMovie(quint8 version = 8)
{
    const QByteArray rest = AfterFixedHeader();
    return QByteArray("FWS") + char(version) + U32(8 + rest.size()) + rest;
}

QByteArray CompressedMovie(quint8 version)
{
    const QByteArray rest = AfterFixedHeader();
    uLongf size = compressBound(rest.size());
    QByteArray packed(size, Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rest.constData()),
              rest.size(), 9);
    packed.truncate(size);
    return QByteArray("CWS") + char(version) + U32(8 + rest.size()) + packed;
}

TSWFRect ReadRectOf(const QByteArray& movieAfterFixedHeader)
{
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
    WriteFileBytes(dir.file("packed.SWF"), CompressedMovie(7));
    for (const QString name : {"plain.swf", "packed.SWF"}) {
        int width = -1, height = -1;
        const TSWFToolResult result = GetSWFSize(dir.file(name), width, height);
        EXPECT_TRUE(result.Ok) << result.Message.toStdString();
        EXPECT_EQ(width, 550) << name.toStdString();
        EXPECT_EQ(height, 400) << name.toStdString();
    }
    const TSWFStreamReader reader(dir.file("packed.SWF"));
    EXPECT_TRUE(reader.IsCompressed());
    EXPECT_EQ(reader.FrameRate(), 0x0C00);
    EXPECT_EQ(reader.FrameCount(), 1);
    EXPECT_EQ(reader.Body(), kBody);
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
    for (const Case c : {Case{464, 600, 15}, Case{900, 600, 16}}) {
        ASSERT_TRUE(ResizeSWF(dir.file("in.swf"), dir.file("out.swf"), c.width, c.height).Ok);
        const QByteArray out = ReadFileBytes(dir.file("out.swf"));
        ASSERT_EQ(out.size(), source.size());
        EXPECT_EQ(out.left(8), source.left(8)) << "signature, version and length";
        EXPECT_EQ((quint8(out[8]) >> 3), c.bits);
        const TSWFRect rect = ReadRectOf(out.mid(8));
        EXPECT_EQ(rect.Left, 0);
        EXPECT_EQ(rect.Right, c.width * 20);
        EXPECT_EQ(rect.Top, 0);
        EXPECT_EQ(rect.Bottom, c.height * 20);
        EXPECT_EQ(out.right(kBody.size() + 4), source.right(kBody.size() + 4));
    }
}

TEST(SWFStreamReaderTest, InPlaceRewriteKeepsBodyByteForByte)
{
    TempFolder dir;
    const QString path = dir.file("movie.swf");
    WriteFileBytes(path, PlainMovie());
    ASSERT_TRUE(ResizeSWF(path, path, 800, 600).Ok);
    const TSWFStreamReader reader(path);
    EXPECT_EQ(reader.Width(), 800);
    EXPECT_EQ(reader.Height(), 600);
    EXPECT_EQ(reader.Body(), kBody);
    EXPECT_EQ(ReadFileBytes(path).right(kBody.size()), kBody);
}

TEST(SWFStreamReaderTest, CompressedMovieNeedsAtLeastVersionSix)
{
    TempFolder dir;
    for (const auto& [version, expected] : {std::pair{5, 6}, std::pair{10, 10}}) {
        WriteFileBytes(dir.file("in.swf"), CompressedMovie(quint8(version)));
        ASSERT_TRUE(ResizeSWF(dir.file("in.swf"), dir.file("out.swf"), 464, 600).Ok);
        const QByteArray out = ReadFileBytes(dir.file("out.swf"));
        EXPECT_EQ(out.left(3), "CWS");
        EXPECT_EQ(quint8(out[3]), expected);
        const TSWFStreamReader reader(dir.file("out.swf"));
        EXPECT_EQ(reader.FileLength(), quint32(PlainMovie().size()));
        EXPECT_EQ(reader.Width(), 464);
        EXPECT_EQ(reader.Height(), 600);
        EXPECT_EQ(reader.Body(), kBody);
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
        bits.WriteRect({-100, 0, 11000, 8000});
    }
    const QByteArray rest = AfterFixedHeader(rect);
    WriteFileBytes(dir.file("neg.swf"), QByteArray("FWS") + char(8) + U32(8 + rest.size()) + rest);
    ASSERT_TRUE(ResizeSWF(dir.file("neg.swf"), dir.file("out.swf"), 100, 50).Ok);
    const TSWFStreamReader out(dir.file("out.swf"));
    EXPECT_EQ(out.FrameRect().Left, -100);
    EXPECT_EQ(out.FrameRect().Right, -100 + 2000);
    EXPECT_EQ(out.Width(), 100);
    EXPECT_EQ(out.Height(), 50);
}

TEST(SWFStreamReaderTest, BadSourcesFailWithoutWriting)
{
    TempFolder dir;
    const QByteArray zws = QByteArray("ZWS") + char(13) + PlainMovie().mid(4);
    QByteArray truncated = CompressedMovie(8);
    truncated.chop(6);
    QByteArray overlong = CompressedMovie(8);
    overlong.replace(4, 4, U32(0x7FFFFFF0));
    WriteFileBytes(dir.file("zws.swf"), zws);
    WriteFileBytes(dir.file("tiny.swf"), "FW");
    WriteFileBytes(dir.file("truncated.swf"), truncated);
    WriteFileBytes(dir.file("overlong.swf"), overlong);
    WriteFileBytes(dir.file("short.swf"), QByteArray("FWS") + char(8) + U32(30) + QByteArray::fromHex("78 00"));
    WriteFileBytes(dir.file("movie.swf.bak"), PlainMovie());

    struct Case {
        const char* name;
        const char* message;
    };
    for (const Case c : {Case{"missing.swf", " do not exist."}, Case{"movie.swf.bak", " is not a SWF File."},
                         Case{"zws.swf", " is not a valid SWF movie."}, Case{"tiny.swf", " is not a valid SWF movie."},
                         Case{"truncated.swf", "Truncated"}, Case{"overlong.swf", "Truncated"},
                         Case{"short.swf", "end of SWF data"}}) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.file("target.swf"), "keep");
        int width = 7, height = 9;
        const TSWFToolResult size = GetSWFSize(dir.file(c.name), width, height);
        EXPECT_FALSE(size.Ok);
        EXPECT_TRUE(size.Message.contains(c.message)) << size.Message.toStdString();
        EXPECT_TRUE(size.Message.startsWith(dir.file(c.name)));
        EXPECT_EQ(width, 7);
        EXPECT_EQ(height, 9);
        EXPECT_FALSE(ResizeSWF(dir.file(c.name), dir.file("target.swf"), 10, 10).Ok);
        EXPECT_EQ(ReadFileBytes(dir.file("target.swf")), "keep");
    }
    EXPECT_FALSE(QFile::exists(dir.file("missing.swf")));
}

TEST(BitsEngineTest, SignedAndUnsignedFields)
{
    QByteArray data;
    {
        QBuffer out(&data);
        out.open(QIODevice::WriteOnly);
        TBitsEngine bits(&out);
        bits.WriteBits(0, 0);
        bits.WriteBits(5, 3);
        bits.WriteBits(static_cast<quint32>(-3), 4);
        bits.WriteBits(1, 1);
        bits.FlushBits(true);
        bits.WriteBits(1, 1);
        bits.FlushBits(false);
    }
    ASSERT_EQ(data, QByteArray::fromHex("BB"));
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    TBitsEngine bits(&in);
    EXPECT_EQ(bits.ReadUBits(0), 0u);
    EXPECT_EQ(bits.ReadUBits(3), 5u);
    EXPECT_EQ(bits.ReadSBits(4), -3);
    EXPECT_EQ(bits.ReadSBits(1), -1);
    EXPECT_THROW(bits.ReadUBits(1), std::runtime_error);
}

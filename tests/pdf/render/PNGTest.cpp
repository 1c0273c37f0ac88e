/*
 * Tests the PNG writer and reader in both directions: files from TPNGWriter are walked chunk by
 * chunk with local helpers and decoded by Qt, and TPNGReader is checked on hand-built and
 * generated files. The reader tests cover header-only scanning that reports byte positions of
 * PLTE, tRNS and IDAT, passing plain RGB IDAT data through unchanged, splitting colour and alpha
 * into separate compressed streams, and de-interlacing Adam7 files to match Qt's decoding.
 */
#include "pdf/render/LeafPDFPNG.h"

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFFilters.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pw::pdf {
namespace {

// Reads four bytes at at as an unsigned big-endian 32-bit value; the caller must keep at + 4
// within bytes, since nothing is checked here.
uint32_t BigEndian(const std::string& bytes, std::size_t at)
{
    // Each char goes through uint8_t first so bytes above 0x7f do not sign-extend into the upper
    // bits.
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// Chunk types with the offset of each chunk's data.
std::vector<std::pair<std::string, std::size_t>> Chunks(const std::string& file)
{
    // Each pair holds the type and the data offset; the chunk's length sits 8 bytes before that
    // offset.
    std::vector<std::pair<std::string, std::size_t>> chunks;
    // Starts after the 8-byte signature and steps over length, type, data and CRC (12 + length);
    // the loop ends once fewer than 12 bytes remain.
    for (std::size_t at = 8; at + 12 <= file.size(); at += 12 + BigEndian(file, at))
        chunks.emplace_back(file.substr(at + 4, 4), at + 8);
    return chunks;
}

QImage FromPNG(const std::string& file)
{
    return QImage::fromData(reinterpret_cast<const uchar*>(file.data()), int(file.size()), "PNG");
}

TEST(PNGWriterTest, SmallestFileAndResolution)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.setPixel(0, 0, qRgb(10, 20, 30));
    TPNGWriter writer(pixel);
    std::string file;
    writer.SaveToStream(file);
    EXPECT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto chunks = Chunks(file);
    // Without a profile no iCCP chunk is written, so exactly these four chunks appear.
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].first, "IHDR");
    EXPECT_EQ(chunks[1].first, "pHYs");
    EXPECT_EQ(chunks[2].first, "IDAT");
    EXPECT_EQ(chunks[3].first, "IEND");
    // IHDR data bytes 8 and 9 are bit depth and colour type: 8 bits, type 2 is RGB without alpha.
    EXPECT_EQ(uint8_t(file[chunks[0].second + 8]), 8);
    EXPECT_EQ(uint8_t(file[chunks[0].second + 9]), 2);
    // Before any resolution is set, pHYs gives 1 pixel per unit.
    EXPECT_EQ(BigEndian(file, chunks[1].second), 1u);
    EXPECT_EQ(FromPNG(file).pixel(0, 0), qRgb(10, 20, 30));

    writer.SetResolution(96);
    writer.SetColorProfile("profile bytes");
    file.clear();
    writer.SaveToStream(file);
    const auto withProfile = Chunks(file);
    ASSERT_EQ(withProfile.size(), 5u);
    // 96 dpi over 0.0254 metres per inch is 3779.5, stored as 3780 pixels per metre for both X and
    // Y.
    EXPECT_EQ(BigEndian(file, withProfile[1].second), 3780u);
    EXPECT_EQ(BigEndian(file, withProfile[1].second + 4), 3780u);
    EXPECT_EQ(withProfile[2].first, "iCCP");
    // An iCCP chunk begins with a 10-byte profile name, its terminating zero and compression
    // method 0.
    EXPECT_EQ(file.substr(withProfile[2].second, 12), std::string("ZIVAzirivu\0\0", 12));
    // Qt checks every CRC; a wrong one would make the file unreadable.
    EXPECT_FALSE(FromPNG(file).isNull());
}

TEST(PNGWriterTest, SmallerMaskIsStretchedByNearestSample)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(200, 100, 50));
    QImage mask(2, 2, QImage::Format_RGB32);
    mask.setPixel(0, 0, qRgb(0, 0, 10));
    mask.setPixel(1, 0, qRgb(0, 0, 20));
    mask.setPixel(0, 1, qRgb(0, 0, 30));
    mask.setPixel(1, 1, qRgb(0, 0, 40));
    TPNGWriter writer(image);
    // With true the alpha is 255 minus the mask sample, so 10 becomes 245, as the corner checks
    // below show.
    writer.SetAlphaMask(mask, true);
    std::string file;
    writer.SaveToStream(file);
    const QImage back = FromPNG(file).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), QSize(4, 4));
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 245);
    EXPECT_EQ(qAlpha(back.pixel(2, 2)), 245);
    EXPECT_EQ(qAlpha(back.pixel(3, 0)), 235);
    EXPECT_EQ(qAlpha(back.pixel(0, 3)), 225);
    EXPECT_EQ(qAlpha(back.pixel(3, 3)), 215);
}

TEST(PNGReaderTest, HeaderOnlyFindsPaletteAndTransparency)
{
    std::string file("\x89PNG\r\n\x1a\n", 8);
    // A 2 x 2 image with bit depth 8 and colour type 3, a palette.
    TPNGWriter::WriteChunk("IHDR", std::string("\0\0\0\2\0\0\0\2\x08\x03\0\0\0", 13), file);
    // PalettePosition is expected at the PLTE data, past its length and type, while the tRNS and
    // IDAT positions are expected at the start of their chunks.
    const std::size_t palette = file.size() + 8;
    // Nine bytes are three RGB entries, hence PaletteEntries of 3.
    TPNGWriter::WriteChunk("PLTE", std::string("\xff\0\0\0\xff\0\0\0\xff", 9), file);
    const std::size_t transparency = file.size();
    TPNGWriter::WriteChunk("tRNS", std::string("\0\x80\xff", 3), file);
    const std::size_t data = file.size();
    // Two rows, each a filter byte of 0 followed by two palette indices.
    TPNGWriter::WriteChunk("IDAT", CompressText(std::string("\0\0\1\0\2\0", 6)), file);
    TPNGWriter::WriteChunk("IEND", {}, file);

    TPDFContext context;
    TPNGReader reader(context);
    reader.SetHeaderOnly(true);
    ASSERT_TRUE(reader.ReadFromStream(file));
    EXPECT_EQ(reader.PaletteEntries(), 3);
    EXPECT_EQ(reader.PalettePosition(), palette);
    EXPECT_EQ(reader.TransparencyPosition(), transparency);
    EXPECT_EQ(reader.DataPosition(), data);
    // Header-only reading records positions but collects no colour data.
    EXPECT_TRUE(reader.ColorData().empty());

    // The same file without tRNS: no position.
    std::string plain = file.substr(0, transparency) + file.substr(data);
    TPNGReader second(context);
    second.SetHeaderOnly(true);
    ASSERT_TRUE(second.ReadFromStream(plain));
    // A position of 0 stands for an absent chunk.
    EXPECT_EQ(second.TransparencyPosition(), 0u);
    EXPECT_EQ(context.WarningCount(), 0u);

    // A length past the end stops the reading with a warning.
    std::string cut = file.substr(0, data + 20);
    TPNGReader third(context);
    EXPECT_FALSE(third.ReadFromStream(cut));
    // The context is shared, so this single warning is the first one after the clean reads above.
    EXPECT_EQ(context.WarningCount(), 1u);
}

TEST(PNGReaderTest, PlainRGBPassesThroughAndAlphaIsSplit)
{
    TPDFContext context;
    QImage image(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(x * 50, y * 100, 7));
    TPNGWriter plainWriter(image);
    std::string plain;
    plainWriter.SaveToStream(plain);
    TPNGReader reader(context);
    ASSERT_TRUE(reader.ReadFromStream(plain));
    EXPECT_TRUE(reader.PassThrough());
    const auto chunks = Chunks(plain);
    // In pass-through the colour data is the IDAT payload byte for byte.
    EXPECT_EQ(reader.ColorData(), plain.substr(chunks[2].second, BigEndian(plain, chunks[2].second - 8)));
    EXPECT_EQ(reader.DataPosition(), chunks[2].second - 8);
    // A pHYs of 1 pixel per unit reads back as no resolution.
    EXPECT_EQ(reader.XDPI(), 0);

    QImage mask(3, 2, QImage::Format_RGB32);
    mask.fill(qRgb(0, 0, 99));
    TPNGWriter alphaWriter(image);
    alphaWriter.SetAlphaMask(mask, false);
    std::string withAlpha;
    alphaWriter.SaveToStream(withAlpha);
    TPNGReader full(context);
    ASSERT_TRUE(full.ReadFromStream(withAlpha));
    EXPECT_FALSE(full.PassThrough());
    // Three bytes per pixel, row by row, with no filter bytes: red x * 50, green y * 100, blue 7.
    EXPECT_EQ(DecompressText(context, full.ColorData()),
              std::string("\0\0\7\x32\0\7\x64\0\7\0\x64\7\x32\x64\7\x64\x64\7", 18));
    // With false the mask sample 99 becomes the alpha unchanged, one byte per pixel.
    EXPECT_EQ(DecompressText(context, full.AlphaData()), std::string(6, char(99)));
    EXPECT_EQ(full.AlphaBits(), 8);
}

TEST(PNGReaderTest, InterlacedFilesMatchWhatQtDecodes)
{
    const QString convert = QStandardPaths::findExecutable("convert");
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    pw::test::TempFolder folder;
    QProcess make;
    // Odd sizes such as 13 x 11 leave the Adam7 passes partly filled, which exercises their edges.
    make.start(convert, {"-size", "13x11", "gradient:#ff800080-#2040c0ff", "-interlace", "PNG", "-depth", "8",
                         "PNG32:" + folder.file("adam7.png")});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    const QByteArray bytes = pw::test::ReadFileBytes(folder.file("adam7.png"));
    const QImage expected = QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(expected.size(), QSize(13, 11));

    TPDFContext context;
    TPNGReader reader(context);
    ASSERT_TRUE(reader.ReadFromStream(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
    // Interlace method 1 in IHDR is Adam7.
    EXPECT_EQ(reader.Interlace(), 1);
    const std::string color = DecompressText(context, reader.ColorData());
    const std::string alpha = DecompressText(context, reader.AlphaData());
    // The de-interlaced output has no filter bytes: exactly width times height times 3 colour
    // bytes and one alpha byte per pixel.
    ASSERT_EQ(color.size(), 13u * 11 * 3);
    ASSERT_EQ(alpha.size(), 13u * 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) {
            const QRgb pixel = expected.pixel(x, y);
            const std::size_t i = std::size_t(y * 13 + x);
            EXPECT_EQ(uint8_t(color[3 * i]), qRed(pixel)) << x << "," << y;
            EXPECT_EQ(uint8_t(color[3 * i + 2]), qBlue(pixel)) << x << "," << y;
            EXPECT_EQ(uint8_t(alpha[i]), qAlpha(pixel)) << x << "," << y;
        }
}

} // namespace
} // namespace pw::pdf

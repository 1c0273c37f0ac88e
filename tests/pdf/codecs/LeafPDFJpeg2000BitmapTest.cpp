/*
 * Checks the JPEG 2000 bitmap decoder against images made by the opj_compress tool. The fixture
 * writes a synthetic PNM picture built from Sample into a temporary folder, compresses it with
 * three resolution levels and loads the bytes into a TJpeg2000Bitmap under optional codec limits.
 * The tests compare decoded pixels with Sample, with opj_decompress output or with a second
 * decode. They cover blue-green-red order, precision scaling, subsampling, sYCC, reduced
 * resolution chosen by the pixel cap or the drawn size, palettes, damaged and truncated data, and
 * a save-and-load round trip. Fixture tests skip when opj_compress is missing; the plain TEST
 * cases at the end need no tool.
 */
#include "pdf/codecs/LeafPDFJpeg2000Bitmap.h"

#include "pdf/codecs/CodecTestTools.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace pw::pdf;
using pw::test::FindTool;
using pw::test::RunTool;

namespace {

// Both sizes divide by four, so one and two halvings give exactly 8 x 6 and 4 x 3, which the
// reduction tests compare against.
constexpr int W = 16;
constexpr int H = 12;

// Sample c of pixel (x, y): every value differs from its neighbours.
int Sample(int x, int y, int c, int maxValue)
{
    // The modulo keeps every value in 0..maxValue. For example, Sample(1, 0, 0, 255) = 37 and
    // Sample(1, 1, 0, 255) = 37 + 101 + 7 = 145.
    return (x * 37 + y * 101 + c * 59 + x * y * 7) % (maxValue + 1);
}

// Builds a binary PGM (P5, one component) or PPM (P6, three components) of W x H pixels, row by
// row, with the components of each pixel interleaved.
QByteArray Pnm(int components, int maxValue)
{
    QByteArray b = QByteArray(components == 3 ? "P6\n" : "P5\n") + QByteArray::number(W) + " " + QByteArray::number(H) +
                   "\n" + QByteArray::number(maxValue) + "\n";
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < components; ++c) {
                const int v = Sample(x, y, c, maxValue);
                // PNM stores samples above 255 in two bytes, high byte first, so 4095 is written
                // as 0x0F then 0xFF.
                if (maxValue > 255)
                    b.append(static_cast<char>(v >> 8));
                b.append(static_cast<char>(v & 0xFF));
            }
    return b;
}

class Jpeg2000Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty path means the tool was not found; the whole fixture test is then skipped
        // instead of failing.
        FTool = FindTool("opj_compress");
        if (FTool.isEmpty())
            GTEST_SKIP() << "opj_compress (libopenjp2-tools) is not installed";
    }

    // Encodes a picture file with opj_compress (lossless unless options say otherwise).
    std::vector<uint8_t> Compress(const QByteArray& picture, const char* inName, const char* outName,
                                  QStringList options = {})
    {
        pw::test::WriteFileBytes(FFolder.file(inName), picture);
        std::string error;
        // "-n 3" asks for three resolution levels, so a decoder can halve at most twice; the
        // reduction tests depend on that. Extra options are appended after it, and EXPECT_TRUE
        // lets the test go on to report the tool's error text.
        EXPECT_TRUE(RunTool(
            FTool, QStringList{"-i", FFolder.file(inName), "-o", FFolder.file(outName), "-n", "3"} + options, &error))
            << error;
        const QByteArray bytes = pw::test::ReadFileBytes(FFolder.file(outName));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // The limits are handed over before LoadFromStream so that they apply during decoding; any
    // EJpeg2000Error escapes to the caller, and the failure tests rely on that.
    static TJpeg2000Bitmap Load(const std::vector<uint8_t>& data, const TCodecLimits& limits = {})
    {
        TJpeg2000Bitmap bitmap(limits);
        bitmap.LoadFromStream(data);
        return bitmap;
    }

    QString FTool;
    // Holds the input and output files of one test; every tool call names its files inside it.
    pw::test::TempFolder FFolder;
};

} // namespace

TEST_F(Jpeg2000Test, RgbLoadsAsBlueGreenRedAndRawCodestreamEqualsJp2)
{
    const QByteArray ppm = Pnm(3, 255);
    const TJpeg2000Bitmap jp2 = Load(Compress(ppm, "rgb.ppm", "rgb.jp2"));
    const TJpeg2000Bitmap j2k = Load(Compress(ppm, "rgb.ppm", "rgb.j2k"));
    ASSERT_EQ(jp2.Width(), W);
    ASSERT_EQ(jp2.Height(), H);
    ASSERT_EQ(jp2.BytesPerPixel(), 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(jp2.ScanLine(y)[x * 3 + 2 - c], Sample(x, y, c, 255)) << x << "," << y << "," << c;
    // The bare codestream and the JP2 container of the same picture must decode to identical
    // pixels.
    EXPECT_EQ(j2k.Pixels(), jp2.Pixels());
    EXPECT_EQ(j2k.BytesPerPixel(), 3);
}

TEST_F(Jpeg2000Test, GreyLevelsAreScaledFromTheirPrecision)
{
    // 4095 is 12-bit data, and each sample is expected at v * 255 / maxValue with integer
    // division: v = 2048 gives 522240 / 4095 = 127.
    for (const int maxValue : {255, 4095}) {
        SCOPED_TRACE(maxValue);
        const TJpeg2000Bitmap grey = Load(Compress(Pnm(1, maxValue), "grey.pgm", "grey.jp2"));
        ASSERT_EQ(grey.BytesPerPixel(), 1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(grey.ScanLine(y)[x], Sample(x, y, 0, maxValue) * 255 / maxValue) << x << "," << y;
    }
}

TEST_F(Jpeg2000Test, SubsampledComponentsAreRepeatedOverTheirCells)
{
    // Every component sampled every second pixel and row.
    const TJpeg2000Bitmap bitmap = Load(Compress(Pnm(3, 255), "sub.ppm", "sub.j2k", {"-s", "2,2"}));
    // With every component subsampled by 2, the 16 x 12 samples span a 31 x 23 reference grid,
    // because ceil(31 / 2) = 16. Each sample fills a 2 x 2 cell, so x = 5 reads sample 2, and the
    // last row and column get half cells.
    ASSERT_EQ(bitmap.Width(), 2 * W - 1);
    ASSERT_EQ(bitmap.Height(), 2 * H - 1);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            ASSERT_EQ(bitmap.ScanLine(y)[x * 3 + 2], Sample(x / 2, y / 2, 0, 255)) << x << "," << y;
}

TEST_F(Jpeg2000Test, SyccPixelsAreConvertedToRgb)
{
    // Y 128, Cb 128, Cr 255 everywhere, stored as is and declared sYCC in the colour box.
    QByteArray ppm = "P6\n" + QByteArray::number(W) + " " + QByteArray::number(H) + "\n255\n";
    for (int i = 0; i < W * H; ++i)
        ppm.append("\x80\x80\xFF", 3);
    // "-mct 0" keeps the three components as stored, so the decoder receives Y 128, Cb 128, Cr 255
    // unchanged.
    std::vector<uint8_t> jp2 = Compress(ppm, "sycc.ppm", "sycc.jp2", {"-mct", "0"});
    const std::string colr = "colr";
    const auto at = std::search(jp2.begin(), jp2.end(), colr.begin(), colr.end());
    ASSERT_NE(at, jp2.end());
    ASSERT_EQ(at[4], 1);   // method: enumerated colour space
    ASSERT_EQ(at[10], 16); // sRGB, the last byte of the 4-byte enumeration
    // Only the enumerated colour space changes; the box length and every other byte stay valid.
    at[10] = 18;           // sYCC
    const TJpeg2000Bitmap bitmap = Load(jp2);
    ASSERT_EQ(bitmap.BytesPerPixel(), 3);
    // With the usual sYCC conversion, R = 128 + 1.402 x 127 ≈ 306 is clamped to 255, G = 128 -
    // 0.714 x 127 ≈ 37, and B stays 128 because Cb - 128 is 0. In blue-green-red order these sit
    // at bytes 2, 1 and 0.
    EXPECT_EQ(bitmap.ScanLine(5)[2], 255);
    EXPECT_EQ(bitmap.ScanLine(5)[1], 37);
    EXPECT_EQ(bitmap.ScanLine(5)[0], 128);
}

// Beyond the cap, the image is decoded at the first resolution level that
// fits, as opj_decompress -r gives it; none fits, or a size the data cannot
// hold, fails before decoding.
TEST_F(Jpeg2000Test, SizesBeyondTheCapDecodeAtALowerResolution)
{
    std::vector<uint8_t> j2k = Compress(Pnm(1, 255), "cap.pgm", "cap.j2k");
    for (const uint32_t halvings : {1u, 2u}) {
        SCOPED_TRACE(halvings);
        TCodecLimits small;
        // Halvings 1 gives a cap of 16 x 12 - 1 = 191, so the full image is too big and 8 x 6 = 48
        // fits. Halvings 2 gives 8 x 6 - 1 = 47, so only 4 x 3 = 12 fits.
        small.MaxImagePixels = (W >> (halvings - 1)) * (H >> (halvings - 1)) - 1;
        const TJpeg2000Bitmap reduced = Load(j2k, small);
        EXPECT_EQ(reduced.Reduction(), halvings);
        ASSERT_EQ(reduced.Width(), W >> halvings);
        ASSERT_EQ(reduced.Height(), H >> halvings);
        const QString out = FFolder.file(QString("cap-%1.pgm").arg(halvings));
        std::string error;
        ASSERT_TRUE(RunTool(FindTool("opj_decompress"),
                            {"-i", FFolder.file("cap.j2k"), "-o", out, "-r", QString::number(halvings)}, &error))
            << error;
        const QByteArray oracle = pw::test::ReadFileBytes(out);
        // The decoded PGM ends with its Width x Height pixel bytes, so reading them from the end
        // of the file skips the header whatever its length.
        ASSERT_GE(oracle.size(), reduced.Width() * reduced.Height());
        const auto* expected =
            reinterpret_cast<const uint8_t*>(oracle.constData()) + oracle.size() - reduced.Width() * reduced.Height();
        for (int y = 0; y < reduced.Height(); ++y)
            for (int x = 0; x < reduced.Width(); ++x)
                EXPECT_EQ(reduced.ScanLine(y)[x], expected[y * reduced.Width() + x]) << x << "," << y;
    }
    // Three levels halve twice at most.
    TCodecLimits tiny;
    // 4 x 3 - 1 = 11 is below the 12 pixels of the smallest level that three levels allow.
    tiny.MaxImagePixels = (W / 4) * (H / 4) - 1;
    EXPECT_THROW(Load(j2k, tiny), EJpeg2000Error);

    // SIZ claiming 60000 x 60000 in one tile: more than the library should lay out even to reduce it.
    ASSERT_EQ(j2k[2], 0xFF);
    ASSERT_EQ(j2k[3], 0x51);
    // Writes 60000 big-endian into each 32-bit field. The tile size equals the image size, so the
    // whole image is one tile.
    for (const int field : {8, 12, 24, 28}) // Xsiz, Ysiz, XTsiz, YTsiz
        for (int i = 0; i < 4; ++i)
            j2k[static_cast<size_t>(field + i)] = static_cast<uint8_t>(60000u >> (24 - 8 * i));
    try {
        Load(j2k);
        FAIL() << "no error";
    } catch (const EJpeg2000Error& e) {
        // The message shows that the size check rejected the data, and not a later decoding error.
        EXPECT_STREQ(e.what(), "JPEG 2000 image too large");
    }
}

// A picture drawn smaller than its pixels is decoded at the lowest level
// that still covers the drawn size, within the levels the data has; the
// pixel cap may ask for more, and a palette's indices are never averaged.
TEST_F(Jpeg2000Test, DrawnSizeChoosesTheLowestLevelThatCoversIt)
{
    // Three resolution levels: two halvings at most.
    const std::vector<uint8_t> jp2 = Compress(Pnm(1, 255), "drawn.pgm", "drawn.jp2");
    struct TDrawn {
        int32_t Width, Height;
        uint32_t Halvings;
    };
    // Each case's level: 0 x 0 sets no reduction. 9 x 6 and 8 x 7 each exceed 8 x 6 in one
    // direction, so they stay at the full size. 8 x 6 fits one halving. 4 x 3 fits two. 1 x 1
    // would go further but stops at two, the last level the data has.
    for (const TDrawn drawn : {TDrawn{0, 0, 0}, TDrawn{16, 12, 0}, TDrawn{9, 6, 0}, TDrawn{8, 7, 0}, TDrawn{8, 6, 1},
                               TDrawn{4, 3, 2}, TDrawn{1, 1, 2}}) {
        SCOPED_TRACE(std::to_string(drawn.Width) + " x " + std::to_string(drawn.Height));
        TJpeg2000Bitmap bitmap;
        bitmap.SetDrawnSize(drawn.Width, drawn.Height);
        bitmap.LoadFromStream(jp2);
        EXPECT_EQ(bitmap.Reduction(), drawn.Halvings);
        EXPECT_EQ(bitmap.DrawnReduction(), drawn.Halvings);
        ASSERT_EQ(bitmap.Width(), W >> drawn.Halvings);
        ASSERT_EQ(bitmap.Height(), H >> drawn.Halvings);
        // The same level as the pixel cap gets, which opj_decompress -r confirms above.
        TCodecLimits cap;
        // A cap equal to the chosen level's size makes the pixel cap select that same level, so
        // both paths must give the same pixels.
        cap.MaxImagePixels = uint64_t(bitmap.Width()) * uint64_t(bitmap.Height());
        EXPECT_EQ(bitmap.Pixels(), Load(jp2, cap).Pixels());
    }
    // A cap below the drawn level's size: the cap's level, the drawn size's noted apart.
    TCodecLimits small;
    // A cap of 12 pixels allows only 4 x 3, so Reduction follows the cap while DrawnReduction
    // still records the drawn size's level 1.
    small.MaxImagePixels = (W / 4) * (H / 4);
    TJpeg2000Bitmap capped(small);
    capped.SetDrawnSize(8, 6);
    capped.LoadFromStream(jp2);
    EXPECT_EQ(capped.Reduction(), 2u);
    EXPECT_EQ(capped.DrawnReduction(), 1u);

    // The grey picture's samples as indices into a palette of 256 colours
    // (a pclr and a cmap box added to the JP2 header box).
    std::vector<uint8_t> grey = Compress(Pnm(1, 255), "palette.pgm", "palette.jp2");
    const uint8_t jp2h[] = {'j', 'p', '2', 'h'};
    const auto header = std::search(grey.begin(), grey.end(), jp2h, jp2h + 4);
    ASSERT_NE(header, grey.end());
    // The box length field sits in the four bytes before the box type.
    const size_t at = size_t(header - grey.begin()) - 4;
    std::vector<uint8_t> boxes = {0, 0, 0x03, 0x0E, 'p', 'c', 'l', 'r', 0x01, 0x00, 3, 7, 7, 7};
    for (int i = 0; i < 256; ++i)
        boxes.insert(boxes.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    boxes.insert(boxes.end(), {0, 0, 0, 20, 'c', 'm', 'a', 'p', 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2});
    // 14 leading pclr bytes plus 256 entries of 3 bytes give 782 = 0x30E, the pclr length; the
    // 20-byte cmap box follows.
    ASSERT_EQ(boxes.size(), size_t(0x30E + 20));
    const size_t length =
        size_t(grey[at]) << 24 | size_t(grey[at + 1]) << 16 | size_t(grey[at + 2]) << 8 | grey[at + 3];
    // The new boxes go right after the current end of the jp2h box, so they become its last
    // sub-boxes; its length is then rewritten big-endian to cover them.
    grey.insert(grey.begin() + ptrdiff_t(at + length), boxes.begin(), boxes.end());
    for (int i = 0; i < 4; ++i)
        grey[at + size_t(i)] = uint8_t((length + boxes.size()) >> (24 - 8 * i));
    const TJpeg2000Bitmap whole = Load(grey);
    ASSERT_EQ(whole.BytesPerPixel(), 3) << "the palette is applied";
    // Palette entry i is (i, 255 - i, i / 2), so red equals the grey sample and green is its
    // complement.
    EXPECT_EQ(whole.ScanLine(0)[2], Sample(0, 0, 0, 255));
    EXPECT_EQ(whole.ScanLine(0)[1], 255 - Sample(0, 0, 0, 255));
    TJpeg2000Bitmap indexed;
    indexed.SetDrawnSize(4, 3);
    indexed.LoadFromStream(grey);
    // The drawn size alone would choose two halvings, but the indices go through a palette, so the
    // image is still decoded in full and the pixels match the whole load.
    EXPECT_EQ(indexed.Reduction(), 0u);
    EXPECT_EQ(indexed.Pixels(), whole.Pixels());
}

TEST_F(Jpeg2000Test, TilePartLongerThanTheDataStillDecodes)
{
    const std::vector<uint8_t> good = Compress(Pnm(1, 255), "tile.pgm", "tile.j2k");
    std::vector<uint8_t> bad = good;
    // SOT marker with Lsot 10; Psot, the tile-part length, is the four bytes at offsets 6 to 9.
    const uint8_t sot[] = {0xFF, 0x90, 0x00, 0x0A};
    const auto at = std::search(bad.begin(), bad.end(), sot, sot + 4);
    ASSERT_NE(at, bad.end());
    // Psot of almost 4 GiB.
    std::fill(at + 6, at + 10, 0xF0);
    EXPECT_EQ(Load(bad).Pixels(), Load(good).Pixels());
}

TEST_F(Jpeg2000Test, CutDataLoadsWhatDecodedOrFailsCleanly)
{
    const std::vector<uint8_t> j2k = Compress(Pnm(3, 255), "cut.ppm", "cut.j2k");
    // Cuts start at 8 bytes and grow by a seventh of the file, so about seven truncations are
    // tried.
    for (size_t keep = 8; keep < j2k.size(); keep += j2k.size() / 7) {
        std::vector<uint8_t> cut(j2k.begin(), j2k.begin() + static_cast<ptrdiff_t>(keep));
        try {
            const TJpeg2000Bitmap bitmap = Load(cut);
            // Any cut may fail, but only with EJpeg2000Error; any other exception fails the test,
            // and a load that succeeds must report the full width.
            EXPECT_EQ(bitmap.Width(), W);
        } catch (const EJpeg2000Error&) {
        }
    }
}

TEST(Jpeg2000Bitmap, ShortOrUnknownDataIsRejected)
{
    // Empty data, a codestream start with nothing after it, a truncated JP2 signature box, and a
    // PDF header must all fail the same way.
    for (const std::vector<uint8_t>& data : {std::vector<uint8_t>{}, std::vector<uint8_t>{0xFF, 0x4F, 0xFF, 0x51, 0, 0},
                                             std::vector<uint8_t>{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20},
                                             std::vector<uint8_t>{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}}) {
        TJpeg2000Bitmap bitmap;
        try {
            bitmap.LoadFromStream(data);
            FAIL() << "no error for " << data.size() << " bytes";
        } catch (const EJpeg2000Error& e) {
            EXPECT_STREQ(e.what(), "Unknown JPEG 2000 file type");
        }
    }
}

TEST(Jpeg2000Bitmap, CodestreamCutInsideItsImageSizeFails)
{
    // 41 bytes: the component count of SIZ would lie past the end.
    std::vector<uint8_t> data = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x29, 0x00, 0x00};
    // Lsiz is 0x29 = 41 and counts from offset 4, so the SIZ segment claims bytes up to 45 while
    // the data holds only 41.
    data.resize(41, 0x01);
    TJpeg2000Bitmap bitmap;
    EXPECT_THROW(bitmap.LoadFromStream(data), EJpeg2000Error);
}

TEST(Jpeg2000Bitmap, SavedLosslessFileLoadsBack)
{
    for (const int bpp : {1, 3, 4}) {
        SCOPED_TRACE(bpp);
        TJpeg2000Bitmap bitmap;
        // One byte per pixel is saved as grey. It loads back as three bytes per pixel, each equal
        // to the grey value, so the comparison uses source byte x * bpp for every channel.
        bitmap.SetSize(9, 7, bpp);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9 * bpp; ++x)
                bitmap.ScanLine(y)[x] = static_cast<uint8_t>(x * 29 + y * 13);
        bitmap.Lossless = true;
        std::vector<uint8_t> file;
        bitmap.SaveToStream(file);
        TJpeg2000Bitmap loaded;
        loaded.LoadFromStream(file);
        ASSERT_EQ(loaded.Width(), 9);
        ASSERT_EQ(loaded.BytesPerPixel(), bpp == 1 ? 3 : bpp);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                for (int c = 0; c < loaded.BytesPerPixel(); ++c)
                    ASSERT_EQ(loaded.ScanLine(y)[x * loaded.BytesPerPixel() + c],
                              bitmap.ScanLine(y)[x * bpp + (bpp == 1 ? 0 : c)]);
    }
}

/*
 * Tests the page JPEG encoder and the TPDFJPEGImage decoder. Fixtures come from three sources:
 * pages drawn with TPDFPicasso, raw samples encoded through libjpeg, and files made by
 * ImageMagick. Segments walks the marker segments so tests can check the header bytes the encoder
 * writes. Decoded pixels are compared against Qt, djpeg and ImageMagick where those tools are
 * installed. Each fixture is also saved as a seed for the JPEG decoder fuzzer.
 */
#include "pdf/render/LeafPDFJPEG.h"
#include "pdf/render/PDFPicasso.h"
#include "pdf/render/RenderTestSupport.h"

#include "pdf/document/PDFContext.h"
#include "support/FuzzSeed.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <string>
#include <vector>

namespace pw::pdf {
namespace {

// A page with shapes and colours, as the renderer would leave it.
QImage MakePage(int width, int height)
{
    // The white fill gives the image a known background, so only the shapes drawn below differ
    // from white.
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    // The canvas draws straight into the image passed to UseCanvas, so the returned page holds
    // both shapes.
    TPDFPicasso canvas;
    canvas.UseCanvas(page);
    canvas.SetFillColor(0x2040c0);
    canvas.BeginPath();
    // The filled curve covers the middle of the page, so the centre pixel the tests sample is blue
    // fill rather than white.
    canvas.MoveTo(width * 0.1, height * 0.1);
    canvas.CurveTo(width * 0.9, height * 0.0, width * 0.9, height * 0.9, width * 0.2, height * 0.8);
    canvas.ClosePath();
    canvas.FillPath();
    // A 3-pixel green stroke across the page adds a sharp edge and a second colour for the
    // encoder.
    canvas.SetStrokeColor(0x00a000);
    canvas.SetLineWidth(3);
    canvas.BeginPath();
    canvas.MoveTo(0, height / 2.0);
    canvas.LineTo(width, height / 3.0);
    canvas.StrokePath();
    return page;
}

// Encodes samples with libjpeg as they are, for fixtures the page output cannot make.
std::string EncodeRaw(int width, int height, int components, const std::vector<uint8_t>& samples, bool progressive)
{
    // Quality is fixed at 95, so the raw samples survive encoding with little loss.
    return pdf::test::EncodeTestJPEG(width, height, components, std::string(samples.begin(), samples.end()), 95, 0,
                                     progressive);
}

// The marker segments of a JPEG file up to the first scan: marker -> payload.
std::vector<std::pair<int, std::string>> Segments(const std::string& file)
{
    // Scanning starts at 2 to skip the two-byte start-of-image marker.
    std::vector<std::pair<int, std::string>> segments;
    std::size_t at = 2;
    // The walk stops at the first byte that is not 0xff or when fewer than four bytes remain, so a
    // truncated file yields only its complete headers.
    while (at + 4 <= file.size() && uint8_t(file[at]) == 0xff) {
        const int marker = uint8_t(file[at + 1]);
        // The big-endian length counts its own two bytes, which is why the payload is length - 2
        // bytes long.
        const std::size_t length = std::size_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
        segments.emplace_back(marker, file.substr(at + 4, length - 2));
        // Entropy-coded data follows a start-of-scan, and its bytes are not segments, so the walk
        // ends there.
        if (marker == 0xda)
            break;
        at += 2 + length;
    }
    return segments;
}

// Listed in natural row order. The test halves each value before comparing it with what the
// encoder wrote.
constexpr int Luminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                               14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                               18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                               49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int Chrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
                                 99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Gives, for each position in the zig-zag order a quantisation segment uses, the index of that
// value in the natural-order tables above.
constexpr int ZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                            41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                            30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The page must come out baseline (SOF0 rather than progressive SOF2), JFIF, with 2x2 subsampled
// luma and two quantisation tables.
TEST(JPEGTest, PageIsBaselineJFIFWithHalvedStandardTables)
{
    TPDFContext context;
    const QImage page = MakePage(160, 120);
    const std::string file = EncodePageJPEG(context, page);
    ASSERT_GT(file.size(), 100u);
    EXPECT_EQ(file.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(file.substr(file.size() - 2), "\xff\xd9");
    const auto segments = Segments(file);
    ASSERT_FALSE(segments.empty());
    // The first segment after SOI must be APP0, and its payload must begin with the JFIF
    // identifier and its terminating zero.
    EXPECT_EQ(segments[0].first, 0xe0);
    EXPECT_EQ(segments[0].second.substr(0, 5), std::string("JFIF\0", 5));
    std::vector<std::string> tables;
    bool baseline = false;
    for (const auto& [marker, payload] : segments) {
        EXPECT_NE(marker, 0xc2) << "progressive";
        // Each table in a DQT payload takes 65 bytes: one byte holding precision and table id,
        // then 64 one-byte values. Several tables may share one segment.
        if (marker == 0xdb)
            for (std::size_t at = 0; at + 65 <= payload.size(); at += 65)
                tables.push_back(payload.substr(at, 65));
        if (marker == 0xc0) {
            baseline = true;
            // The payload is 6 header bytes (precision, height, width, component count) plus 3
            // bytes per component. A size of 15 means exactly 3 components.
            ASSERT_EQ(payload.size(), 6u + 3 * 3);
            EXPECT_EQ(uint8_t(payload[0]), 8);
            EXPECT_EQ(uint8_t(payload[5]), 3);
            // These are the sampling bytes of components 1, 2 and 3. 0x22 gives luma 2x2 sampling
            // and 0x11 gives chroma 1x1, so chroma is halved both ways.
            EXPECT_EQ(uint8_t(payload[7]), 0x22);
            EXPECT_EQ(uint8_t(payload[10]), 0x11);
            EXPECT_EQ(uint8_t(payload[13]), 0x11);
        }
    }
    EXPECT_TRUE(baseline);
    ASSERT_EQ(tables.size(), 2u);
    for (int t = 0; t < 2; ++t) {
        // The first byte of each table is 0 or 1: 8-bit precision with table id t.
        EXPECT_EQ(uint8_t(tables[std::size_t(t)][0]), t);
        const int* standard = t == 0 ? Luminance : Chrominance;
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(uint8_t(tables[std::size_t(t)][std::size_t(1 + i)]), (standard[ZigZag[i]] * 50 + 50) / 100)
                << t << " " << i;
    }
    pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_jpeg_decoder", "page.jpg", file);

    // Qt reads the file back close to the page.
    const QImage back = QImage::fromData(reinterpret_cast<const uchar*>(file.data()), int(file.size()));
    // (80, 60) is the centre of the 160x120 page, inside the blue fill, and a tolerance of 12
    // allows for JPEG loss.
    ASSERT_EQ(back.size(), page.size());
    EXPECT_NEAR(qRed(back.pixel(80, 60)), qRed(page.pixel(80, 60)), 12);
    EXPECT_NEAR(qBlue(back.pixel(80, 60)), qBlue(page.pixel(80, 60)), 12);

    // So does djpeg, where it is installed.
    const QString djpeg = QStandardPaths::findExecutable("djpeg");
    // The djpeg check is skipped silently when the tool is absent, while the Qt checks above
    // always run.
    if (!djpeg.isEmpty()) {
        pw::test::TempFolder folder;
        pw::test::WriteFileBytes(folder.file("page.jpg"), QByteArray(file.data(), qsizetype(file.size())));
        QProcess process;
        process.start(djpeg, {"-ppm", "-outfile", folder.file("page.ppm"), folder.file("page.jpg")});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0);
        const QImage ppm(folder.file("page.ppm"));
        ASSERT_EQ(ppm.size(), page.size());
        // djpeg is held to within 2 of Qt's decode, not of the original page, so only decoder
        // differences are measured.
        EXPECT_NEAR(qBlue(ppm.pixel(80, 60)), qBlue(back.pixel(80, 60)), 2);
    }
}

TEST(JPEGTest, EmptyPagesSharingAndThePersistedForm)
{
    TPDFContext context;
    // A null image and a zero-width image both give an empty string rather than a file.
    EXPECT_TRUE(EncodePageJPEG(context, QImage()).empty());
    EXPECT_TRUE(EncodePageJPEG(context, QImage(0, 10, QImage::Format_RGB32)).empty());

    TPDFJPEGImage first(context);
    first.Assign(MakePage(40, 30));
    // Quality is set after Assign, and SaveToStream must still produce bytes the copy reproduces
    // exactly.
    first.SetQuality(60);
    std::string bytes;
    first.SaveToStream(bytes);
    TPDFJPEGImage second(context);
    // After Assign, the copy's Data, its saved bytes and Equals must all match the source.
    second.Assign(first);
    EXPECT_EQ(second.Data(), first.Data());
    std::string again;
    second.SaveToStream(again);
    EXPECT_EQ(again, bytes);
    EXPECT_TRUE(second.Equals(first));

    std::string persisted;
    // The persisted form must restore width, height and a decodable 40x30 bitmap, and no warnings
    // may be recorded along the way.
    first.WriteData(persisted);
    TPDFJPEGImage third(context);
    third.ReadData(persisted);
    EXPECT_EQ(third.GetWidth(), 40);
    EXPECT_EQ(third.GetHeight(), 30);
    EXPECT_FALSE(third.GetEmpty());
    EXPECT_EQ(third.GetBitmap().size(), QSize(40, 30));
    EXPECT_EQ(context.WarningCount(), 0u);

    // A manager of the caller's is not freed, however often it is given.
    TPDFSimpleColorManager manager;
    // The manager lives on the stack, so giving it twice and then clearing it must not free it.
    third.SetColorManager(&manager);
    third.SetColorManager(&manager);
    third.SetColorManager(nullptr);
}

TEST(JPEGTest, CMYKSamplesAreInvertedUnlessDirect)
{
    TPDFContext context;
    // With all 64 samples of all four channels zero, the two CMYK readings give opposite extremes.
    const std::string file = EncodeRaw(8, 8, 4, std::vector<uint8_t>(8 * 8 * 4, 0), false);
    pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_jpeg_decoder", "cmyk.jpg", file);
    TPDFJPEGImage picture(context);
    picture.LoadFromStream(file);
    // The default reading inverts the samples, so zero becomes full ink and the pixel is black.
    EXPECT_EQ(picture.GetBitmap().pixel(4, 4), qRgb(0, 0, 0));
    // After DecodeDirectCMYK, zero means no ink, so the same pixel decodes to white.
    picture.DecodeDirectCMYK();
    EXPECT_EQ(picture.GetBitmap().pixel(4, 4), qRgb(255, 255, 255));
}

TEST(JPEGTest, CMYKFromImageMagickDecodesCloseToItsOwnConversion)
{
    const QString convert = QStandardPaths::findExecutable("convert");
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    pw::test::TempFolder folder;
    QProcess make;
    // A two-colour gradient at quality 98 keeps compression error small next to the 3-level
    // tolerance used below.
    make.start(convert, {"-size", "64x32", "gradient:#ff8000-#2040c0", "-colorspace", "CMYK", "-quality", "98",
                         folder.file("cmyk.jpg")});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    QProcess reference;
    // ImageMagick's own conversion of the same file to 8-bit sRGB is the reference.
    reference.start(convert, {folder.file("cmyk.jpg"), "-colorspace", "sRGB", "-depth", "8", folder.file("rgb.ppm")});
    ASSERT_TRUE(reference.waitForFinished(60000));
    ASSERT_EQ(reference.exitCode(), 0);
    const QByteArray bytes = pw::test::ReadFileBytes(folder.file("cmyk.jpg"));
    const QImage expected(folder.file("rgb.ppm"));
    ASSERT_FALSE(expected.isNull());

    TPDFContext context;
    TPDFSimpleColorManager plain;
    // ImageMagick converts with the plain formula.
    plain.SetCMYKMethod(TPDFSimpleColorManager::CMYKPlain);
    TPDFJPEGImage picture(context);
    // The plain method is set on the manager before loading, so decoding uses the same formula as
    // the reference.
    picture.SetColorManager(&plain);
    picture.LoadFromStream(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    const QImage decoded = picture.GetBitmap();
    ASSERT_EQ(decoded.size(), expected.size());
    // Records the largest difference in any channel of any pixel, not an average.
    int worst = 0;
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x) {
            const QRgb a = decoded.pixel(x, y), b = expected.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 3);
    pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_jpeg_decoder", "adobe-cmyk.jpg",
                            std::string(bytes.constData(), std::size_t(bytes.size())));
}

TEST(JPEGTest, HostileFilesEndWithAWarning)
{
    // The i * 7 ramp wraps modulo 256, giving a repeating gray pattern.
    std::vector<uint8_t> gray(64 * 48);
    for (std::size_t i = 0; i < gray.size(); ++i)
        gray[i] = uint8_t(i * 7);
    const std::string good = EncodeRaw(64, 48, 1, gray, false);
    pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_jpeg_decoder", "gray.jpg", good);
    {
        TPDFContext context;
        TPDFJPEGImage picture(context);
        // Cutting the file in half still yields a full 64x48 bitmap, together with at least one
        // warning.
        picture.LoadFromStream(good.substr(0, good.size() / 2));
        EXPECT_EQ(picture.GetBitmap().size(), QSize(64, 48));
        EXPECT_GE(context.WarningCount(), 1u);
    }
    {
        // The frame header claims 60000 x 60000 pixels.
        std::string huge = good;
        // From the 0xff of SOF0, offsets 5-6 hold the height and 7-8 the width, both big-endian.
        // 0xea60 is 60000.
        const std::size_t sof = huge.find("\xff\xc0");
        ASSERT_NE(sof, std::string::npos);
        huge[sof + 5] = char(0xea);
        huge[sof + 6] = char(0x60);
        huge[sof + 7] = char(0xea);
        huge[sof + 8] = char(0x60);
        pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_jpeg_decoder", "huge.jpg", huge);
        TPDFContext context;
        TPDFJPEGImage picture(context);
        picture.LoadFromStream(huge);
        // The header is still read, so the width reports 60000, but no bitmap is made, and the
        // first warning must mention a limit.
        EXPECT_EQ(picture.GetWidth(), 60000);
        EXPECT_TRUE(picture.GetBitmap().isNull());
        ASSERT_GE(context.WarningCount(), 1u);
        EXPECT_NE(context.Warnings()[0].Message.find("limit"), std::string::npos);
    }
    {
        // A progressive file whose last scan repeats a thousand times.
        const std::string progressive = EncodeRaw(64, 48, 1, gray, true);
        const std::size_t lastScan = progressive.rfind("\xff\xda");
        ASSERT_NE(lastScan, std::string::npos);
        // The scan runs from the last SOS marker up to, but not including, the end-of-image
        // marker, which is added once after the copies.
        const std::string scan = progressive.substr(lastScan, progressive.size() - 2 - lastScan);
        std::string many = progressive.substr(0, progressive.size() - 2);
        for (int i = 0; i < 1000; ++i)
            many += scan;
        many += "\xff\xd9";
        pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_jpeg_decoder", "progressive.jpg", progressive);
        TPDFContext context;
        TPDFJPEGImage picture(context);
        picture.LoadFromStream(many);
        EXPECT_TRUE(picture.Progressive());
        // GetBitmap is called only for its side effect: decoding is what makes the scan warning
        // appear.
        picture.GetBitmap();
        ASSERT_GE(context.WarningCount(), 1u);
        EXPECT_NE(context.Warnings()[0].Message.find("scans"), std::string::npos);
    }
    // The inputs are a truncated header, text with no SOI, and a single zero byte. Each must give
    // a null bitmap and a warning.
    for (const std::string& junk : {std::string("\xff\xd8\xff"), std::string("not a jpeg"), std::string(1, '\0')}) {
        TPDFContext context;
        TPDFJPEGImage picture(context);
        picture.LoadFromStream(junk);
        EXPECT_TRUE(picture.GetBitmap().isNull());
        EXPECT_GE(context.WarningCount(), 1u);
    }
}

} // namespace
} // namespace pw::pdf

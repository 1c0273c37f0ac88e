/*
 * Checks the image decoder against three references: the pictures pdfimages writes, the colour
 * manager's conversion of each sample, and the decoder's own full-size decode averaged down.
 * Helpers make sample data (Pack, Samples) and encode it through filters and codecs. TFixture
 * wraps an image dictionary and data in a one-page file whose image is object 5. LoadImage parses
 * that file and loads object 5 through TPDFImageDecoder, with optional limits and a drawn size.
 * Many tests also write their inputs as seeds or findings for the image-decoder fuzz target.
 */
#include "pdf/render/PDFImageDecoder.h"

#include "pdf/codecs/CodecTestTiff.h"
#include "pdf/codecs/JBIG2TestEncoder.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFInlineImage.h"
#include "pdf/document/PDFLexer.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFParser.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/document/PDFTestFiles.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFImageScaling.h"
#include "pdf/render/PDFPicasso.h"
#include "pdf/render/RenderTestSupport.h"
#include "support/FuzzSeed.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace pw::pdf {
namespace {

using pw::test::Quoted;
using pw::test::RunCommand;
using pw::test::TPDFFileBuilder;
using pw::test::TScratchFolder;

// The picture size most cases use. TFixture's MediaBox and default content are written for 13 x 7,
// so a change here must be made there too.
constexpr int W = 13, H = 7;

// A sample that varies over the picture and each component.
int Sample(int x, int y, int c, int max)
{
    // Mixes position and component into a value modulo max + 1. For example, Sample(1, 0, 0, 255)
    // is (37 * 7) % 256 = 259 % 256 = 3. With max 1 it gives the bit pattern of the 1-bit
    // pictures.
    return ((x * 37 + y * 91 + c * 53) * 7) % (max + 1);
}

// Packs samples of the given bits, rows padded to whole bytes.
std::string Pack(int width, int height, int components, int bits, const std::function<int(int, int, int)>& sample)
{
    // Samples of fewer than 8 bits are shifted into an accumulator, and a byte is written each
    // time 8 bits have gathered. 16-bit samples go out as two bytes. The tests pass bit depths of
    // 1, 2, 4, 8 and 16.
    std::string out;
    for (int y = 0; y < height; ++y) {
        // The accumulator restarts for each row, so every row begins on a byte boundary.
        uint32_t accumulator = 0;
        int filled = 0;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                const uint32_t v = uint32_t(sample(x, y, c));
                if (bits == 16) {
                    // High byte first, as PDF sample data is stored: 0x1234 is written as 0x12,
                    // then 0x34.
                    out.push_back(char(v >> 8));
                    out.push_back(char(v));
                    continue;
                }
                // Trace with 4 bits: samples 0xA and then 0x3 give accumulator 0xA3 and filled 8,
                // so the byte 0xA3 is written.
                accumulator = accumulator << bits | v;
                filled += bits;
                if (filled == 8) {
                    out.push_back(char(accumulator));
                    accumulator = 0;
                    filled = 0;
                }
            }
        // The last partial byte of a row is padded with zero bits on the right. For 13 one-bit
        // samples that is one full byte, then five bits shifted left by three.
        if (filled > 0)
            out.push_back(char(accumulator << (8 - filled)));
    }
    return out;
}

std::string Samples(int components, int bits)
{
    // max is the largest sample value: 1 for 1 bit, 255 for 8, 65535 for 16.
    const int max = (1 << bits) - 1;
    return Pack(W, H, components, bits, [&](int x, int y, int c) { return Sample(x, y, c, max); });
}

std::string Hex(const std::string& bytes)
{
    // Two uppercase digits per byte, then the closing > of a hex string. Callers that embed the
    // result write the opening < themselves.
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out + ">";
}

// Literal runs only: what RunLengthDecode must undo.
std::string RunLength(const std::string& bytes)
{
    std::string out;
    // Cuts the data into literal runs of at most 128 bytes, each led by the byte n - 1. For
    // example, 300 bytes become runs of 128, 128 and 44, led by 127, 127 and 43.
    for (std::size_t at = 0; at < bytes.size(); at += 128) {
        const std::size_t n = std::min<std::size_t>(128, bytes.size() - at);
        out.push_back(char(n - 1));
        out += bytes.substr(at, n);
    }
    // The byte 128 marks the end of data for RunLengthDecode.
    return out + char(128);
}

std::string EncodeJPEG(int width, int height, int components, const std::string& samples, int restartInterval = 0)
{
    // Quality 95, so DCT cases need a small tolerance. A nonzero restartInterval asks the encoder
    // for restart markers; the inline-image test relies on this.
    return test::EncodeTestJPEG(width, height, components, samples, 95, restartInterval);
}

std::string SRGBProfile()
{
    // Serialises the sRGB profile built by lcms. The first cmsSaveProfileToMem call, with a null
    // buffer, only reports the size; the second call fills a string of that size.
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The samples as a JPEG 2000 file made by opj_compress (lossless); empty without the tool.
std::string EncodeJPX(int components, const std::string& samples)
{
    // An empty result tells callers to leave their JPEG 2000 cases out.
    const QString tool = pw::test::FindTool("opj_compress");
    if (tool.isEmpty())
        return {};
    pw::test::TempFolder folder;
    // The samples are written as binary PPM for three components and PGM otherwise, with maxval
    // 255. So only 8-bit samples of one or three components fit here.
    const QString in = folder.file(components == 3 ? "in.ppm" : "in.pgm"), out = folder.file("out.jp2");
    const QByteArray header =
        QByteArray(components == 3 ? "P6\n" : "P5\n") + QByteArray::number(W) + " " + QByteArray::number(H) + "\n255\n";
    pw::test::WriteFileBytes(in, header + QByteArray(samples.data(), qsizetype(samples.size())));
    std::string error;
    // The -n 3 option gives the file three resolution levels. The pixel-cap test expects a decode
    // at the next lower level.
    EXPECT_TRUE(pw::test::RunTool(tool, {"-i", in, "-o", out, "-n", "3"}, &error)) << error;
    const QByteArray bytes = pw::test::ReadFileBytes(out);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A generic region of the picture, coded arithmetically on one JBIG2 page.
std::string JBIG2Page(const pw::test::TBits& picture)
{
    using namespace pw::test;
    // The generic region segment holds the region information, a flags byte, the adaptive template
    // pixels, and then the arithmetic-coded bitmap.
    TSegmentWriter region;
    RegionInfo(region, uint32_t(picture.Width), uint32_t(picture.Height), 0, 0, 0);
    // Flags 0 select arithmetic coding rather than MMR, with template 0, matching DefaultAT(0) and
    // EncodeGeneric's template.
    region.U8(0);
    for (int v : DefaultAT(0))
        region.U8(uint32_t(v) & 0xFF);
    TMQEncoder encoder;
    // One zeroed slot per value of the 16-bit context that template 0 forms.
    std::vector<uint8_t> contexts(size_t(1) << 16, 0);
    EncodeGeneric(encoder, contexts, picture, 0, DefaultAT(0), false);
    region.Append(encoder.Finish());
    TSegmentWriter page;
    // Three segments for page 1, in the order a decoder needs them: page information (type 48), an
    // immediate generic region (type 38) and end of page (type 49).
    page.Segment(0, 48, {}, 1, PageInformation(uint32_t(picture.Width), uint32_t(picture.Height)));
    page.Segment(1, 38, {}, 1, region.Bytes);
    page.Segment(2, 49, {}, 1, {});
    return std::string(page.Bytes.begin(), page.Bytes.end());
}

// A one-page PDF that draws image object 5 (or holds content of its own),
// extra objects from 10 on.
struct TFixture {
    TFixture(std::string dictionary = {}, std::string data = {},
             std::vector<std::pair<std::string, std::string>> extra = {})
        : ImageDictionary(std::move(dictionary)), ImageData(std::move(data)), Extra(std::move(extra))
    {
    }

    std::string ImageDictionary;
    std::string ImageData;
    std::vector<std::pair<std::string, std::string>> Extra; // dictionary entries, data ("" for plain objects)
    // Draws Im0 over the whole 13 x 7 page. Inline-image tests replace this content with their
    // own.
    std::string Content = "q 13 0 0 7 0 0 cm /Im0 Do Q";

    std::string Build() const
    {
        TPDFFileBuilder file;
        file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        // Every page carries /CS0, a two-entry Indexed space of red and green, so image
        // dictionaries and inline images can name it.
        file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 13 7] /Contents 4 0 R "
                       "/Resources << /XObject << /Im0 5 0 R >> /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 "
                       "<FF000000FF00>] >> >> >>");
        file.Stream(4, Content);
        // With no image dictionary, object 5 is left out; such pages carry inline images in their
        // content instead.
        if (!ImageDictionary.empty())
            file.Stream(5, ImageData, "/Type /XObject /Subtype /Image " + ImageDictionary);
        for (std::size_t i = 0; i < Extra.size(); ++i) {
            // An extra whose data is empty and whose text does not start with << becomes a plain
            // object, such as an array. Every other extra becomes a stream with the text as its
            // dictionary entries. So an empty text with data gives a stream of bare data.
            if (Extra[i].second.empty() && Extra[i].first.rfind("<<", 0) != 0)
                file.Object(int(10 + i), Extra[i].first);
            else
                file.Stream(int(10 + i), Extra[i].second, Extra[i].first);
        }
        file.Finish("/Root 1 0 R");
        return file.Bytes;
    }
};

// What pdfimages -png writes for the page, in order; empty when the tool is missing.
std::vector<QImage> PdfImages(const std::string& pdf)
{
    TScratchFolder folder;
    pw::test::WriteBytes(folder / "in.pdf", pdf);
    std::string output;
    // A failing run is reported as a test failure and gives no oracle. Callers that allow the tool
    // to be missing check HavePdfImages first.
    if (RunCommand("pdfimages -png " + Quoted(folder / "in.pdf") + " " + Quoted(folder / "img"), &output) != 0) {
        ADD_FAILURE() << "pdfimages failed: " << output;
        return {};
    }
    std::vector<QImage> images;
    // pdfimages names its files img-000.png, img-001.png and so on. They are read in that order
    // until the first name that does not load.
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img-%03d.png", i);
        QImage image(QString::fromStdString((folder / name).string()));
        if (image.isNull())
            break;
        // RGB32 drops any alpha, so oracles compare colour only. pdfimages writes masks as
        // separate images.
        images.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
    return images;
}

bool HavePdfImages()
{
    // A zero exit status of pdfimages -v counts as the tool being present.
    return RunCommand("pdfimages -v") == 0;
}

// The alpha channel as a grey picture.
QImage AlphaOf(const QImage& picture)
{
    QImage alpha(picture.size(), QImage::Format_RGB32);
    // Converting to unpremultiplied ARGB32 lets qAlpha read the alpha of any source format.
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const int a = qAlpha(source.pixel(x, y));
            alpha.setPixel(x, y, qRgb(a, a, a));
        }
    return alpha;
}

// Members are destroyed in reverse order of declaration, so Decoder and Document go before the
// Context they were built with.
struct TLoaded {
    // LoadImage replaces this with a context that carries the caller's limits.
    std::unique_ptr<TPDFContext> Context = std::make_unique<TPDFContext>();
    std::unique_ptr<TPDFDocument> Document;
    std::unique_ptr<TPDFImageDecoder> Decoder;
    // True only when LoadFromStream accepted image object 5.
    bool Ok = false;
};

// Parses the whole file, then loads object 5 as an image with page 3's resources, so names such as
// /CS0 resolve. Default limits and an empty drawn size mean a full decode. A drawn size lets the
// decoder keep fewer samples. A missing object 5 is a test failure and leaves Ok false with no
// decoder.
TLoaded LoadImage(const std::string& pdf, const TPDFLimits& limits = {}, TPDFDrawnSize drawn = {})
{
    TLoaded loaded;
    loaded.Context = std::make_unique<TPDFContext>(limits);
    loaded.Document = std::make_unique<TPDFDocument>(*loaded.Context);
    EXPECT_TRUE(loaded.Document->LoadFromString(pdf));
    auto* stream = PDFCast<TPDFStream>(loaded.Document->GetObject(5));
    EXPECT_NE(stream, nullptr);
    if (!stream)
        return loaded;
    auto* page = PDFCast<TPDFDictionary>(loaded.Document->GetObject(3));
    // A missing page or /Resources entry passes null resources to the decoder.
    const TPDFDictionary* resources = page ? PDFCast<TPDFDictionary>(page->GetValue("Resources", true)) : nullptr;
    loaded.Decoder = std::make_unique<TPDFImageDecoder>(*loaded.Context);
    loaded.Ok = loaded.Decoder->LoadFromStream(*stream, resources, drawn);
    return loaded;
}

// Joins every warning message, each followed by "; ". The result serves as failure output and for
// substring checks such as "nested" or "reduced size".
std::string Warnings(const TPDFContext& context)
{
    std::string text;
    for (const TPDFWarning& warning : context.Warnings())
        text += warning.Message + "; ";
    return text;
}

// One comparison with pdfimages: a named fixture, how far each channel may differ, and whether the
// mask image is checked as well.
struct TCase {
    TCase(const char* name, TFixture fixture, int tolerance = 0, bool compareMask = false)
        : Name(name), Fixture(std::move(fixture)), Tolerance(tolerance), CompareMask(compareMask)
    {
    }

    const char* Name;
    TFixture Fixture;
    // Largest channel difference from pdfimages: 0 for lossless data.
    int Tolerance;
    // The mask pdfimages writes after the image, compared with the picture's alpha.
    bool CompareMask;
};

std::vector<TCase> Cases()
{
    // Shared data of 13 x 7 samples: gray8 has one component, rgb8 three.
    const std::string gray8 = Samples(1, 8), rgb8 = Samples(3, 8);
    // An exponential function of exponent 1, from white at tint 0 to 0.2, 0.4, 0.9 at tint 1. It
    // is the Separation case's tint transform.
    const std::string function = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.2 0.4 0.9] /N 1 >>";
    // Notes on some cases. The indexed 4-bit case has hival 9, while 4-bit samples reach 15, so
    // indices beyond the table occur. The DeviceN transform { 2 copy add 2 div 3 1 roll } turns a
    // b into (a + b) / 2, a, b. The table-from-stream extra has an empty text, so it is written as
    // a stream of 256 bytes. DCT cases allow 3 for lossy coding.
    std::vector<TCase> cases = {
        {"gray 8", {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceGray", gray8}},
        {"gray 1 inverted",
         {"/Width 13 /Height 7 /BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0]", Samples(1, 1)}},
        {"gray 2", {"/Width 13 /Height 7 /BitsPerComponent 2 /ColorSpace /DeviceGray", Samples(1, 2)}},
        {"gray 4", {"/Width 13 /Height 7 /BitsPerComponent 4 /ColorSpace /DeviceGray", Samples(1, 4)}},
        // pdfimages keeps the high byte of 16-bit samples where this decoder rounds.
        {"gray 16", {"/Width 13 /Height 7 /BitsPerComponent 16 /ColorSpace /DeviceGray", Samples(1, 16)}, 1},
        {"rgb 8 flate",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode", CompressText(rgb8)}},
        {"rgb 16", {"/Width 13 /Height 7 /BitsPerComponent 16 /ColorSpace /DeviceRGB", Samples(3, 16)}, 1},
        {"rgb 4 hex and run length",
         {"/Width 13 /Height 7 /BitsPerComponent 4 /ColorSpace /DeviceRGB /Filter [/ASCIIHexDecode /RunLengthDecode]",
          Hex(RunLength(Samples(3, 4)))}},
        {"rgb decode",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [1 0 0 1 0.5 1]", rgb8},
         1},
        {"indexed rgb 4 beyond hival",
         {"/Width 13 /Height 7 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 9 <" +
              Hex(Pack(10, 1, 3, 8, [](int x, int, int c) { return (x * 25 + c * 80) % 256; })) + "]",
          Samples(1, 4)}},
        {"indexed gray 8 from stream",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 255 10 0 R]",
          gray8,
          {{"", Pack(256, 1, 1, 8, [](int x, int, int) { return 255 - x; })}}}},
        {"icc rgb",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace [/ICCBased 10 0 R]", rgb8, {{"/N 3", SRGBProfile()}}},
         2},
        {"icc broken uses alternate",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace [/ICCBased 10 0 R]",
          rgb8,
          {{"/N 3 /Alternate /DeviceRGB", "not a profile"}}}},
        {"separation",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace [/Separation /Spot /DeviceRGB " + function + "]", gray8},
         1},
        {"devicen",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace [/DeviceN [/A /B] /DeviceRGB 10 0 R]",
          Samples(2, 8),
          {{"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add 2 div 3 1 roll }"}}},
         1},
        {"dct gray",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode",
          EncodeJPEG(W, H, 1, gray8)},
         3},
        {"dct rgb",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode",
          EncodeJPEG(W, H, 3, rgb8)},
         3},
        {"dct rgb decode",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode "
          "/Decode [1 0 1 0 1 0]",
          EncodeJPEG(W, H, 3, rgb8)},
         3},
        {"smask",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 10 0 R",
          rgb8,
          {{"/Type /XObject /Subtype /Image /Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceGray", gray8}}},
         0,
         true},
        {"mask stream",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 10 0 R",
          rgb8,
          {{"/Type /XObject /Subtype /Image /Width 13 /Height 7 /ImageMask true", Samples(1, 1)}}},
         0,
         true},
    };
    // CCITT fax and JBIG2 data of one 1-bit picture.
    pw::test::TPicture fax;
    // The same 1-bit picture is built twice: as a TPicture for tiffcp and as TBits for the JBIG2
    // encoder. A bit is set where Sample(x, y, 0, 1) is 1.
    fax.Width = W;
    fax.Height = H;
    fax.Bits.assign(fax.Stride() * H, 0);
    pw::test::TBits bits(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (Sample(x, y, 0, 1)) {
                fax.Set(x, y);
                bits.Set(x, y, 1);
            }
    // tiffcp is optional. Without it, the G4 case is left out of the list rather than failing.
    if (!pw::test::FindTool("tiffcp").isEmpty()) {
        const std::vector<uint8_t> g4 = pw::test::EncodeWithTiffcp(fax, "g4");
        // /K -1 selects pure two-dimensional coding, matching the g4 encoding. Columns and Rows
        // give the 13 x 7 size.
        cases.push_back({"ccitt g4",
                         {"/Width 13 /Height 7 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
                          "/DecodeParms << /K -1 /Columns 13 /Rows 7 >>",
                          std::string(g4.begin(), g4.end())}});
    }
    // The JBIG2 encoder is part of the test support, so this case is always present.
    cases.push_back(
        {"jbig2",
         {"/Width 13 /Height 7 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode", JBIG2Page(bits)}});
    // There is no /BitsPerComponent entry: the JPEG 2000 data carries its own depth.
    if (const std::string jpx = EncodeJPX(3, rgb8); !jpx.empty())
        cases.push_back({"jpx rgb", {"/Width 13 /Height 7 /ColorSpace /DeviceRGB /Filter /JPXDecode", jpx}, 3});
    return cases;
}

TEST(ImageDecoder, PicturesEqualPdfimagesForEachSpaceFilterAndMask)
{
    // Without pdfimages there is no oracle, so the whole test is skipped.
    if (!HavePdfImages())
        GTEST_SKIP() << "pdfimages is not installed";
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const std::string pdf = c.Fixture.Build();
        std::string seedName = c.Name;
        // Seed names replace the spaces in case names with hyphens.
        std::replace(seedName.begin(), seedName.end(), ' ', '-');
        // A seed holds the image dictionary inside << >>, a line "stream", and the image's raw
        // data.
        pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_image_decoder", seedName,
                                "<< " + c.Fixture.ImageDictionary + " >>\nstream\n" + c.Fixture.ImageData);
        // Default limits and no drawn size, so the whole picture is compared with pdfimages'
        // full-size output.
        TLoaded loaded = LoadImage(pdf);
        ASSERT_TRUE(loaded.Ok) << Warnings(*loaded.Context);
        const std::vector<QImage> oracle = PdfImages(pdf);
        ASSERT_FALSE(oracle.empty());
        const QImage& picture = loaded.Decoder->Picture();
        // Without a mask, the first oracle image is the picture, compared within the case's
        // tolerance.
        if (!c.CompareMask) {
            EXPECT_LE(test::LargestChannelDifference(picture, oracle[0]), c.Tolerance);
        } else {
            // With a mask, pdfimages writes two images: the colours first, then the mask.
            ASSERT_EQ(oracle.size(), 2u);
            // A masked picture must carry alpha, or the mask comparison below would check nothing.
            ASSERT_TRUE(picture.hasAlphaChannel());
            // pdfimages writes an image mask's samples, where 1 masks out: opacity is their complement.
            EXPECT_EQ(test::LargestChannelDifference(AlphaOf(picture), oracle[1]), 0);
            // Premultiplied colours come back to the image's where the mask lets them through.
            const QImage unpremultiplied = picture.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const QRgb ours = unpremultiplied.pixel(x, y), theirs = oracle[0].pixel(x, y);
                    // Colours are checked only where alpha is at least 128. Unpremultiplying a low
                    // alpha magnifies rounding, so fainter pixels could exceed 2.
                    if (qAlpha(ours) >= 128) {
                        EXPECT_NEAR(qRed(ours), qRed(theirs), 2);
                        EXPECT_NEAR(qGreen(ours), qGreen(theirs), 2);
                        EXPECT_NEAR(qBlue(ours), qBlue(theirs), 2);
                    }
                }
        }
    }
}

// Spaces that pdfimages converts its own way: the pixels must be the colour
// manager's conversion of each sample, through the same resolver the colour
// operators use.
TEST(ImageDecoder, DeviceCMYKLabCalGrayAndIndexedBasesFollowTheColourManager)
{
    // The same Lab text serves both the plain Lab case and the Indexed space built over Lab.
    const std::string lab = "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]";
    // Four CMYK entries of 4 bytes each, for the Indexed case with hival 3.
    const std::string cmykTable = Pack(4, 1, 4, 8, [](int x, int, int c) { return (x * 60 + c * 70) % 256; });
    struct TSpaceCase {
        const char* Name;
        std::string Space;
        int Components;
        int Bits;
        std::string Filter;
        int Tolerance;
    };
    // 2-bit samples index tables of four entries (hival 3), so every index is in range. The DCT
    // case allows 8 for lossy coding of four components. These cases write no fuzz seeds.
    const std::vector<TSpaceCase> cases = {
        {"cmyk 8", "/DeviceCMYK", 4, 8, "", 0},
        // Samples of 16 bits are rounded to 8 before they are converted.
        {"cmyk 16", "/DeviceCMYK", 4, 16, "", 1},
        {"lab 8", lab, 3, 8, "", 0},
        {"calgray 8", "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", 1, 8, "", 0},
        {"indexed over cmyk", "[/Indexed /DeviceCMYK 3 <" + Hex(cmykTable) + "]", 1, 2, "", 0},
        {"indexed over lab", "[/Indexed " + lab + " 3 <00FF80FF00808080FF40C010>]", 1, 2, "", 0},
        {"dct cmyk", "/DeviceCMYK", 4, 8, "/DCTDecode", 8},
    };
    // The expected colours come from a context and resolver of their own, apart from the
    // decoder's.
    TPDFContext reference;
    TPDFSimpleColorManager manager;
    // The resolver keeps its spaces by object: the objects outlive it.
    TPDFStructure store;
    TPDFColorSpaceResolver resolver(reference, &manager);
    for (const TSpaceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int max = (1 << c.Bits) - 1;
        std::string data = Samples(c.Components, c.Bits);
        // For DCT cases the expected colours still come from the samples before coding, so the
        // tolerance absorbs the codec's loss.
        if (!c.Filter.empty())
            data = EncodeJPEG(W, H, c.Components, data);
        TFixture fixture{"/Width 13 /Height 7 /BitsPerComponent " + std::to_string(c.Bits) + " /ColorSpace " + c.Space +
                             (c.Filter.empty() ? "" : " /Filter " + c.Filter),
                         data};
        TLoaded loaded = LoadImage(fixture.Build());
        ASSERT_TRUE(loaded.Ok) << Warnings(*loaded.Context);
        // The space text is parsed with a lexer, as content would be, and resolved without
        // resources.
        TPDFLexer lexer(c.Space);
        auto space = resolver.Resolve(ScanObject(store, lexer));
        ASSERT_NE(space, nullptr);
        // A sample s maps to d0 + s * (d1 - d0) / max over the space's default decode. For
        // example, 8-bit 128 over [0 1] is 0.502, and an 8-bit Lab a of 0 over [-100 100] is -100.
        const std::vector<double> decode = space->DefaultDecode(c.Bits);
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::vector<double> components;
                for (int k = 0; k < c.Components; ++k)
                    components.push_back(decode[std::size_t(2 * k)] +
                                         Sample(x, y, k, max) *
                                             (decode[std::size_t(2 * k + 1)] - decode[std::size_t(2 * k)]) / max);
                const TColor expected = space->ToColor(components.data());
                const QRgb pixel = loaded.Decoder->Picture().pixel(x, y);
                // ColorRed, ColorGreen and ColorBlue read the channels of a TColor. worst keeps
                // the largest difference over every pixel and channel.
                worst = std::max({worst, std::abs(qRed(pixel) - int(ColorRed(expected))),
                                  std::abs(qGreen(pixel) - int(ColorGreen(expected))),
                                  std::abs(qBlue(pixel) - int(ColorBlue(expected)))});
            }
        EXPECT_LE(worst, c.Tolerance);
    }
    // The multilinear conversion of 0, 0, 0, 1 is red 35, green 31, blue 32.
    TFixture black{"/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", std::string("\0\0\0\xff", 4)};
    // One black CMYK pixel, ink 0, 0, 0, 255, pins the exact result. The resolver test expects the
    // same 35, 31, 32.
    TLoaded loaded = LoadImage(black.Build());
    ASSERT_TRUE(loaded.Ok);
    EXPECT_EQ(loaded.Decoder->Picture().pixel(0, 0), qRgb(35, 31, 32));
}

TEST(ImageDecoder, JPEGDrawnSmallDecodesNoLargerThanDrawnNeedsInEverySpace)
{
    // Smooth 64 x 48 samples, so that the codec's own reduction and averaging
    // the full picture agree closely.
    constexpr int Width = 64, Height = 48;
    // Each component is a ramp with slopes of 1 or 2 in x and y, plus 10 per component. The
    // largest value, for c = 3, is 20 + 63 * 2 + 47 + 30 = 223, so nothing wraps.
    const auto photo = [](int components) {
        return Pack(Width, Height, components, 8,
                    [](int x, int y, int c) { return 20 + x * (1 + c % 2) + y * (2 - c % 2) + 10 * c; });
    };
    const std::string size = "/Width 64 /Height 48 /BitsPerComponent 8 /Filter /DCTDecode ";
    struct TSpaceCase {
        const char* Name;
        std::string Entries;
        int Components;
        std::vector<std::pair<std::string, std::string>> Extra;
        // Spaces whose colours are not linear in their samples average
        // differently before and after the conversion.
        int Tolerance = 6;
    };
    // Decode arrays of the form [1 0 ...] invert each component. Lab's conversion is the least
    // linear, so it gets 12.
    const std::vector<TSpaceCase> cases = {
        {"gray", "/ColorSpace /DeviceGray", 1, {}},
        {"rgb", "/ColorSpace /DeviceRGB", 3, {}},
        {"rgb inverted", "/ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0]", 3, {}},
        {"cmyk", "/ColorSpace /DeviceCMYK", 4, {}},
        {"cmyk inverted", "/ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]", 4, {}},
        {"icc", "/ColorSpace [/ICCBased 10 0 R]", 3, {{"/N 3", SRGBProfile()}}},
        {"lab", "/ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] >>]", 3, {}, 12},
    };
    for (const TSpaceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFixture fixture{size + c.Entries, EncodeJPEG(Width, Height, c.Components, photo(c.Components)), c.Extra};
        TLoaded full = LoadImage(fixture.Build());
        ASSERT_TRUE(full.Ok) << Warnings(*full.Context);
        EXPECT_EQ(full.Decoder->Picture().size(), QSize(Width, Height));
        // A decode with no drawn size reports codec scale 1.
        EXPECT_EQ(full.Decoder->CodecScale(), 1);
        // Drawn over 16 x 12 pixels: a quarter. Over 17 x 12 a quarter would
        // be too few columns: a half.
        for (const auto& [drawn, scale] : {std::pair{TPDFDrawnSize{16, 12}, 4}, {TPDFDrawnSize{17, 12}, 2}}) {
            // Trace: 64 / 4 = 16 columns cover a drawn width of 16, and 48 / 4 = 12 rows cover 12.
            // For 17 columns, 16 are too few, so the codec halves instead, giving 32 x 24.
            TLoaded small = LoadImage(fixture.Build(), {}, drawn);
            ASSERT_TRUE(small.Ok) << Warnings(*small.Context);
            EXPECT_EQ(small.Decoder->CodecScale(), scale);
            const QImage& picture = small.Decoder->Picture();
            EXPECT_EQ(picture.size(), QSize(Width / scale, Height / scale));
            EXPECT_FALSE(small.Decoder->Reduced()) << "not reduced for the pixel cap";
            EXPECT_TRUE(small.Decoder->Serves(drawn));
            // One column more than the reduced picture holds cannot be served, so a wider draw
            // must decode again.
            EXPECT_FALSE(small.Decoder->Serves({Width / scale + 1, Height}));
            // The full picture averaged over blocks of scale x scale is the reference for the
            // codec's own reduction.
            EXPECT_LE(test::LargestChannelDifference(picture, AverageBlocks(full.Decoder->Picture(), scale, scale)),
                      c.Tolerance);
        }
        // The full picture serves any drawn size, even one larger than its samples.
        EXPECT_TRUE(full.Decoder->Serves({1000, 1000}));
        EXPECT_EQ(full.Context->WarningCount(), 0u) << Warnings(*full.Context);
    }
}

// JPEG 2000 drawn small is decoded at the lowest resolution level that
// covers the drawn size, and agrees with the full picture averaged down;
// data whose samples are indices or compared keys is decoded whole.
TEST(ImageDecoder, JPEG2000DrawnSmallDecodesTheLevelThatCoversTheDrawnSize)
{
    constexpr int Width = 64, Height = 48;
    const auto smooth = [](int components) {
        return Pack(Width, Height, components, 8, [](int x, int y, int c) {
            // Component 3 is the opacity ramp 40 + 3x, used when the file carries opacity. The
            // others follow the JPEG test's ramps with a base of 30.
            return c == 3 ? 40 + 3 * x : 30 + x * (1 + c % 2) + y * (2 - c % 2) + 10 * c;
        });
    };
    struct TJPXCase {
        const char* Name;
        std::string Entries;
        int Components;
        OPJ_COLOR_SPACE Space;
        // The fourth component is written as opacity, to be read through /SMaskInData.
        bool Opacity = false;
        // The drawn size leaves the picture whole.
        bool Whole = false;
        // Samples of the case's own, used when the smooth ramps do not suit it. Extra works as in
        // TFixture.
        std::string Samples = {};
        std::vector<std::pair<std::string, std::string>> Extra = {};
    };
    // Indices 0 and 1 in blocks 3 samples wide and 5 high, for the two entries of /CS0. A value
    // between them would be neither index.
    const std::string twoIndices = Pack(Width, Height, 1, 8, [](int x, int y, int) { return (x / 3 + y / 5) % 2; });
    // The indexed and colour-key cases are Whole: their samples are indices, or are compared with
    // /Mask [60 90]. A case with no /ColorSpace must take its colours from the JPEG 2000 data.
    const std::vector<TJPXCase> cases = {
        {"grey", "/ColorSpace /DeviceGray", 1, OPJ_CLRSPC_GRAY},
        {"rgb", "/ColorSpace /DeviceRGB", 3, OPJ_CLRSPC_SRGB},
        {"rgb of the data's space", "", 3, OPJ_CLRSPC_SRGB},
        {"icc", "/ColorSpace [/ICCBased 10 0 R]", 3, OPJ_CLRSPC_SRGB, false, false, {}, {{"/N 3", SRGBProfile()}}},
        {"cmyk", "/ColorSpace /DeviceCMYK", 4, OPJ_CLRSPC_CMYK},
        {"rgb and opacity", "/SMaskInData 1", 4, OPJ_CLRSPC_SRGB, true},
        {"indexed", "/ColorSpace /CS0", 1, OPJ_CLRSPC_GRAY, false, true, twoIndices},
        {"colour key", "/ColorSpace /DeviceGray /Mask [60 90]", 1, OPJ_CLRSPC_GRAY, false, true},
    };
    for (const TJPXCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string samples = c.Samples.empty() ? smooth(c.Components) : c.Samples;
        // EncodeTestJPX needs no outside tool, so an empty result here is a failure.
        const std::string jpx = test::EncodeTestJPX(Width, Height, c.Components, samples, c.Space, c.Opacity);
        ASSERT_FALSE(jpx.empty());
        const TFixture fixture{"/Width 64 /Height 48 /BitsPerComponent 8 /Filter /JPXDecode " + c.Entries, jpx,
                               c.Extra};
        TLoaded full = LoadImage(fixture.Build());
        ASSERT_TRUE(full.Ok) << Warnings(*full.Context);
        ASSERT_EQ(full.Decoder->Picture().size(), QSize(Width, Height));
        // Over 16 x 12 pixels: two halvings. Over 17 x 12 two would be too few columns: one.
        for (const auto& [drawn, scale] : {std::pair{TPDFDrawnSize{16, 12}, 4}, {TPDFDrawnSize{17, 12}, 2}}) {
            TLoaded small = LoadImage(fixture.Build(), {}, drawn);
            ASSERT_TRUE(small.Ok) << Warnings(*small.Context);
            EXPECT_EQ(small.Context->WarningCount(), 0u) << Warnings(*small.Context);
            EXPECT_FALSE(small.Decoder->Reduced()) << "not reduced for the pixel cap";
            EXPECT_TRUE(small.Decoder->Serves(drawn));
            const QImage& picture = small.Decoder->Picture();
            // Whole cases must equal the full decode pixel for pixel after both are converted to
            // ARGB32.
            if (c.Whole) {
                EXPECT_EQ(small.Decoder->CodecScale(), 1);
                EXPECT_EQ(picture.convertToFormat(QImage::Format_ARGB32),
                          full.Decoder->Picture().convertToFormat(QImage::Format_ARGB32));
                continue;
            }
            EXPECT_EQ(small.Decoder->CodecScale(), scale);
            ASSERT_EQ(picture.size(), QSize(Width / scale, Height / scale));
            EXPECT_FALSE(small.Decoder->Serves({Width / scale + 1, Height}));
            // The wavelet's low band stands for the samples around every
            // scale-th one, a block's average for the block's middle: on these
            // ramps they differ by up to a few steps of a sample, more through
            // CMYK's conversion and premultiplied opacity.
            const QImage averaged = AverageBlocks(full.Decoder->Picture(), scale, scale);
            EXPECT_LE(test::LargestChannelDifference(picture, averaged), 10);
            if (c.Opacity) {
                // The opacity channel comes down with the colours.
                EXPECT_TRUE(picture.hasAlphaChannel());
                // Opacity is compared on its own, within 6, after both pictures are
                // unpremultiplied.
                EXPECT_LE(test::LargestChannelDifference(AlphaOf(picture), AlphaOf(averaged)), 6);
            }
        }
    }
}

TEST(ImageDecoder, AMaskKeepsItsPlaceOnAJPEGDecodedSmaller)
{
    // Opacity rising from left to right over a soft mask, and the left half
    // of a stencil mask, both of the photo's 64 x 48 samples.
    constexpr int Width = 64, Height = 48;
    // The photo's colours; the alpha checks below do not depend on them.
    const std::string rgb = Pack(Width, Height, 3, 8, [](int x, int y, int c) { return (x + y + 60 * c) % 256; });
    // Opacity 4x rises from 0 at the left edge to 252 at column 63.
    const std::string opacity = Pack(Width, Height, 1, 8, [](int x, int, int) { return x * 4; });
    // Stencil samples are 0 in the left 32 columns and 1 in the right 32.
    const std::string half = Pack(Width, Height, 1, 1, [](int x, int, int) { return x < Width / 2 ? 0 : 1; });
    const std::string image = "/Width 64 /Height 48 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode ";
    const std::string jpeg = EncodeJPEG(Width, Height, 3, rgb);
    const TFixture soft{image + "/SMask 10 0 R",
                        jpeg,
                        {{"/Type /XObject /Subtype /Image /Width 64 /Height 48 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceGray",
                          opacity}}};
    const TFixture stencil{
        image + "/Mask 10 0 R",
        jpeg,
        {{"/Type /XObject /Subtype /Image /Width 64 /Height 48 /BitsPerComponent 1 /ImageMask true", half}}};
    for (const TFixture* fixture : {&soft, &stencil}) {
        // Drawn over 16 x 12, a quarter of the JPEG's 64 x 48. The mask must come down to the same
        // 16 x 12 so that each pixel keeps its place.
        TLoaded loaded = LoadImage(fixture->Build(), {}, {16, 12});
        ASSERT_TRUE(loaded.Ok) << Warnings(*loaded.Context);
        const QImage picture = loaded.Decoder->Picture().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(16, 12));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                // Each pixel the average of the 4 x 4 mask samples it stands for.
                const int expected = fixture == &soft ? 16 * x + 6 : x < 8 ? 255 : 0;
                // Trace: pixel x stands for columns 4x to 4x + 3, whose soft opacities average 4 *
                // (4x + 1.5) = 16x + 6. For the stencil, pixels below 8 stand for columns below
                // 32, where samples of 0 leave the image opaque.
                EXPECT_NEAR(qAlpha(picture.pixel(x, y)), expected, 1) << x << "," << y;
            }
    }
}

TEST(ImageDecoder, LargeJPEGsDrawnInBandsPaintWhatTheWholePictureWould)
{
    // 4096 x 2048: 32 MB as a picture, the least drawn in bands.
    constexpr int Width = 4096, Height = 2048;
    // Ramps x / 3 and y / 2, wrapping at 256, make neighbouring rows and columns differ, including
    // across band boundaries.
    const std::string rgb =
        Pack(Width, Height, 3, 8, [](int x, int y, int c) { return (x / 3 + y / 2 + 70 * c) % 256; });
    const std::string entries =
        "/Width 4096 /Height 2048 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode";
    const std::string jpeg = EncodeJPEG(Width, Height, 3, rgb);
    // Matrix maps the unit square to device pixels. Banded says whether DrawJPEGInBands is
    // expected to take the draw.
    struct TDraw {
        const char* Name;
        TPDFMatrix Matrix;
        bool Banded;
    };
    // The accepted draws keep image rows on device rows: at full size, at 0.75 with an offset, at
    // half, and turned a quarter. A half-pixel row offset and a slant are refused. The page is 8
    // pixels larger than the picture each way so that offsets such as 8, 4 and 0.5 stay inside.
    const std::vector<TDraw> draws = {
        {"at its pixels", {double(Width), 0, 0, -double(Height), 0, double(Height)}, true},
        {"at three quarters", {Width * 0.75, 0, 0, -Height * 0.75, 8, Height * 0.75 + 4}, true},
        {"at half, decoded at half", {Width * 0.5, 0, 0, -Height * 0.5, 0, Height * 0.5}, true},
        {"a quarter turn", {0, double(Width) / 2, double(Height) / 2, 0, 0, 0}, true},
        {"rows off the pixel grid", {double(Width), 0, 0, -double(Height), 0, Height + 0.5}, false},
        {"slanted", {double(Width), 8, 0, -double(Height), 0, double(Height)}, false},
    };
    // One document serves every draw. Each decoder below is handed only its stream.
    TLoaded whole = LoadImage(TFixture{entries, jpeg}.Build());
    ASSERT_TRUE(whole.Ok) << Warnings(*whole.Context);
    auto* stream = PDFCast<TPDFStream>(whole.Document->GetObject(5));
    for (const TDraw& draw : draws) {
        SCOPED_TRACE(draw.Name);
        // Both pages start white, so an area left unpainted on only one of them shows as a
        // difference.
        QImage banded(Width + 8, Height + 8, QImage::Format_RGB32), expected = banded;
        banded.fill(Qt::white);
        expected.fill(Qt::white);
        // DrawJPEGInBands counts here the pixels it decoded.
        uint64_t pixels = 0;
        {
            // The canvas lives in its own block, so it is gone before the page image is compared.
            TPDFPicasso canvas;
            canvas.UseCanvas(banded);
            TPDFImageDecoder decoder(*whole.Context);
            ASSERT_EQ(decoder.DrawJPEGInBands(canvas, *stream, nullptr, draw.Matrix, pixels), draw.Banded);
        }
        // A refused draw has nothing to compare.
        if (!draw.Banded)
            continue;
        {
            TPDFPicasso canvas;
            canvas.UseCanvas(expected);
            TPDFImageDecoder decoder(*whole.Context);
            // The reference decodes the whole picture at the size the matrix draws it, then draws
            // it once.
            ASSERT_TRUE(decoder.LoadFromStream(*stream, nullptr, DrawnSizeOf(draw.Matrix)));
            // Banding must decode exactly as many pixels as that one picture holds.
            EXPECT_EQ(pixels, uint64_t(decoder.Picture().width()) * uint64_t(decoder.Picture().height()));
            decoder.Draw(canvas, draw.Matrix, 0);
        }
        // Banded and whole drawing must agree exactly, pixel for pixel.
        EXPECT_EQ(test::LargestChannelDifference(banded, expected), 0);
    }
    // A masked picture is merged whole.
    TLoaded masked = LoadImage(TFixture{
        entries + " /SMask 10 0 R",
        jpeg,
        {{"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
          "/ColorSpace /DeviceGray",
          std::string("\x80", 1)}}}.Build());
    QImage page(8, 8, QImage::Format_RGB32);
    TPDFPicasso canvas;
    canvas.UseCanvas(page);
    TPDFImageDecoder decoder(*masked.Context);
    uint64_t pixels = 0;
    // A JPEG with a soft mask is refused by the banded path, even with a matrix that the plain
    // JPEG was banded under.
    EXPECT_FALSE(decoder.DrawJPEGInBands(canvas, *PDFCast<TPDFStream>(masked.Document->GetObject(5)), nullptr,
                                         draws.front().Matrix, pixels));
}

TEST(ImageDecoder, StencilMaskPaintsTheFillColourWhereSamplesAreZero)
{
    for (const bool inverted : {false, true}) {
        TFixture fixture{"/Width 13 /Height 7 /ImageMask true" + std::string(inverted ? " /Decode [1 0]" : ""),
                         Samples(1, 1)};
        TLoaded loaded = LoadImage(fixture.Build());
        ASSERT_TRUE(loaded.Ok);
        ASSERT_TRUE(loaded.Decoder->IsStencil());
        // 0x0000ff comes back as opaque 0xffff0000, that is red, so a TColor keeps red in its low
        // byte.
        const QImage colored = loaded.Decoder->StencilPicture(0x0000ff).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Samples of 0 paint. /Decode [1 0] turns this round, so samples of 1 paint. Every
                // other pixel is fully transparent, 0.
                const bool paints = (Sample(x, y, 0, 1) == 0) != inverted;
                EXPECT_EQ(colored.pixel(x, y), paints ? 0xffff0000u : 0u) << x << "," << y;
            }
    }
}

TEST(ImageDecoder, DrawPutsTheFirstSampleRowAtTheTopOfTheUnitSquare)
{
    TFixture fixture{"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceRGB", Samples(3, 8)};
    TLoaded loaded = LoadImage(fixture.Build());
    ASSERT_TRUE(loaded.Ok);
    QImage page(W, H, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        TPDFPicasso canvas;
        canvas.UseCanvas(page);
        // Image space to device pixels: y grows downwards on the page.
        loaded.Decoder->Draw(canvas, TPDFMatrix{double(W), 0, 0, -double(H), 0, double(H)}, 0);
    }
    // The matrix is 13 x 7 with y flipped, so each sample lands on exactly one page pixel and the
    // page must equal the picture.
    EXPECT_EQ(test::LargestChannelDifference(page, loaded.Decoder->Picture()), 0);
}

TEST(ImageDecoder, ColourKeyComparesRawSamplesBeforeDecode)
{
    // Decode inverts every channel: the keyed samples are the raw dark ones,
    // which come out light.
    TFixture fixture{"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0] "
                     "/Mask [0 100 0 255 0 255]",
                     Samples(3, 8)};
    TLoaded loaded = LoadImage(fixture.Build());
    ASSERT_TRUE(loaded.Ok);
    const QImage picture = loaded.Decoder->Picture().convertToFormat(QImage::Format_ARGB32);
    int keyed = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int red = Sample(x, y, 0, 255);
            const QRgb pixel = picture.pixel(x, y);
            // Only red can fall outside its key range, because the green and blue ranges span 0 to
            // 255. So a raw red of 100 or less is keyed out.
            if (red <= 100) {
                EXPECT_EQ(qAlpha(pixel), 0);
                ++keyed;
            } else {
                EXPECT_EQ(qAlpha(pixel), 255);
                // Unkeyed samples still go through /Decode [1 0]: a raw red of 200 shows as 55.
                EXPECT_EQ(qRed(pixel), 255 - red);
            }
        }
    // At least one sample must be keyed, or the test would check no transparent pixel.
    EXPECT_GT(keyed, 0);
}

TEST(ImageDecoder, ColourSpacesThatNestTooDeeplyAreRefused)
{
    // An Indexed space whose base is itself, and a chain of alternates nine deep.
    TFixture loop{"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace 10 0 R",
                  Samples(1, 8),
                  {{"[/Indexed 10 0 R 1 <000000FFFFFF>]", ""}}};
    TLoaded looped = LoadImage(loop.Build());
    // The self-referencing Indexed space fails the load, with a warning that mentions "nested".
    EXPECT_FALSE(looped.Ok);
    EXPECT_NE(Warnings(*looped.Context).find("nested"), std::string::npos);

    // Each pass wraps the previous space as the alternate of a new Separation, giving nine levels
    // above DeviceGray.
    std::string space = "/DeviceGray";
    for (int i = 0; i < 9; ++i)
        space = "[/Separation /S" + std::to_string(i) + " " + space +
                " << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]";
    TFixture deep{"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace " + space, Samples(1, 8)};
    TLoaded nested = LoadImage(deep.Build());
    // Only the warning is required here; whether the load succeeds is left open.
    EXPECT_NE(Warnings(*nested.Context).find("nested"), std::string::npos);
}

TEST(ImageDecoder, ImagesBeyondThePixelCapAreDecodedSmallerWithAWarning)
{
    TPDFLimits limits;
    // A cap of 40 pixels, against the 13 x 7 = 91 of each case.
    limits.MaxImagePixels = 40;
    struct TSizeCase {
        const char* Name;
        TFixture Fixture;
    };
    const std::vector<TSizeCase> cases = {
        {"raw", {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceGray", Samples(1, 8)}},
        {"dct",
         {"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode",
          EncodeJPEG(W, H, 1, Samples(1, 8))}},
    };
    // JPEG 2000 at the next lower resolution level: 7 x 4.
    std::vector<TSizeCase> all = cases;
    if (const std::string jpx = EncodeJPX(3, Samples(3, 8)); !jpx.empty())
        all.push_back({"jpx", {"/Width 13 /Height 7 /ColorSpace /DeviceRGB /Filter /JPXDecode", jpx}});
    for (const TSizeCase& c : all) {
        SCOPED_TRACE(c.Name);
        TLoaded loaded = LoadImage(c.Fixture.Build(), limits);
        ASSERT_TRUE(loaded.Ok) << Warnings(*loaded.Context);
        const QImage& picture = loaded.Decoder->Picture();
        EXPECT_LE(picture.width() * picture.height(), 40);
        EXPECT_GT(picture.width() * picture.height(), 0);
        EXPECT_TRUE(loaded.Decoder->Reduced());
        // Width() still reports the dictionary's 13 while the picture is smaller.
        EXPECT_EQ(loaded.Decoder->Width(), W);
        EXPECT_NE(Warnings(*loaded.Context).find("reduced size"), std::string::npos);
    }
    // Every second row and column of the raw picture.
    TLoaded raw = LoadImage(cases[0].Fixture.Build(), limits);
    const QImage& picture = raw.Decoder->Picture();
    // Trace: every second column of 13 gives columns 0, 2, ..., 12, seven in all. Rows 0, 2, 4 and
    // 6 give four, so 28 pixels, under the cap of 40.
    ASSERT_EQ(picture.width(), 7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            EXPECT_EQ(qRed(picture.pixel(x, y)), Sample(2 * x, 2 * y, 0, 255));
}

// One 1-bit component is held a bit a pixel, and capped by its bytes: a
// JBIG2 or fax page with more pixels than the cap is decoded whole; only
// beyond eight times the cap is it reduced (raw samples) or refused (codecs).
// (JBIG2 works on bitmaps of a byte a pixel, up to four images of the cap in all.)
TEST(ImageDecoder, BilevelImagesAreHeldAsBitsAndCappedByTheirBytes)
{
    // 8,000 pixels, or 1,000 bytes when held at one bit per pixel.
    constexpr int Wide = 100, High = 80;
    // Black falls in diagonal stripes, where x / 3 + y / 2 is a multiple of 3.
    const auto black = [](int x, int y) { return (x / 3 + y / 2) % 3 == 0; };
    pw::test::TBits bits(Wide, High);
    pw::test::TPicture fax;
    fax.Width = Wide;
    fax.Height = High;
    fax.Bits.assign(fax.Stride() * High, 0);
    for (int y = 0; y < High; ++y)
        for (int x = 0; x < Wide; ++x)
            if (black(x, y)) {
                bits.Set(x, y, 1);
                fax.Set(x, y);
            }
    const std::string entries = "/Width 100 /Height 80 /BitsPerComponent 1 /ColorSpace /DeviceGray";
    // The raw case uses the fax bitmap's bytes directly, with /Decode [1 0], so that a set bit
    // shows black, as black() expects.
    std::vector<std::pair<const char*, TFixture>> cases = {
        {"jbig2", {entries + " /Filter /JBIG2Decode", JBIG2Page(bits)}},
        {"raw",
         {entries + " /Decode [1 0]", std::string(reinterpret_cast<const char*>(fax.Bits.data()), fax.Bits.size())}},
    };
    if (!pw::test::FindTool("tiffcp").isEmpty()) {
        const std::vector<uint8_t> g4 = pw::test::EncodeWithTiffcp(fax, "g4");
        cases.push_back({"ccitt",
                         {entries + " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 100 /Rows 80 >>",
                          std::string(g4.begin(), g4.end())}});
    }
    for (const auto& [name, fixture] : cases) {
        SCOPED_TRACE(name);
        pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_image_decoder", std::string("bilevel-") + name,
                                "<< " + fixture.ImageDictionary + " >>\nstream\n" + fixture.ImageData);
        TPDFLimits limits;
        // Cap 4,000: the 8,000 pixels exceed it, but their 1,000 bytes do not, so the picture must
        // stay whole and 1-bit.
        limits.MaxImagePixels = Wide * High / 2;
        TLoaded loaded = LoadImage(fixture.Build(), limits);
        ASSERT_TRUE(loaded.Ok) << Warnings(*loaded.Context);
        const QImage& picture = loaded.Decoder->Picture();
        // A 1-bit picture is held as Format_Mono, one bit per pixel.
        EXPECT_EQ(picture.format(), QImage::Format_Mono);
        ASSERT_EQ(picture.size(), QSize(Wide, High));
        EXPECT_FALSE(loaded.Decoder->Reduced());
        for (int y = 0; y < High; ++y)
            for (int x = 0; x < Wide; ++x)
                ASSERT_EQ(qGray(picture.pixel(x, y)), black(x, y) ? 0 : 255) << x << "," << y;

        // Cap 999: the 1,000 bytes now exceed it. Raw samples may be reduced, to at most 999 * 8
        // pixels. Codec data may be refused. Either way, a warning is required.
        limits.MaxImagePixels = Wide * High / 8 - 1;
        TLoaded beyond = LoadImage(fixture.Build(), limits);
        if (beyond.Ok) {
            EXPECT_TRUE(beyond.Decoder->Reduced());
            EXPECT_LE(uint64_t(beyond.Decoder->Picture().width()) * uint64_t(beyond.Decoder->Picture().height()),
                      limits.MaxImagePixels * 8);
        }
        EXPECT_GT(beyond.Context->WarningCount(), 0u);
    }
}

// A JPEG 2000 file of colours and opacity (what opj_compress makes of an
// RGBA PNG): the colours are red, green and blue, never CMYK; the opacity
// is used where /SMaskInData asks for it and dropped otherwise.
TEST(ImageDecoder, FourChannelJPEG2000IsColourAndOpacity)
{
    const QString tool = pw::test::FindTool("opj_compress");
    if (tool.isEmpty())
        GTEST_SKIP() << "opj_compress is not installed";
    // The left half is opaque. The right half has alpha 40 + 20y, from 40 to 160, so low opacities
    // test the unpremultiplied colours.
    QImage source(W, H, QImage::Format_ARGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            source.setPixel(
                x, y,
                qRgba(Sample(x, y, 0, 255), Sample(x, y, 1, 255), Sample(x, y, 2, 255), x < W / 2 ? 255 : 40 + y * 20));
    pw::test::TempFolder folder;
    ASSERT_TRUE(source.save(folder.file("rgba.png")));
    std::string error;
    // opj_compress turns the RGBA PNG into a four-channel JPEG 2000 file.
    ASSERT_TRUE(
        pw::test::RunTool(tool, {"-i", folder.file("rgba.png"), "-o", folder.file("rgba.jp2"), "-n", "3"}, &error))
        << error;
    const QByteArray jpx = pw::test::ReadFileBytes(folder.file("rgba.jp2"));
    const std::string data(jpx.constData(), std::size_t(jpx.size()));
    // The file's own space or DeviceRGB, each without and then with /SMaskInData. Only the last
    // two must carry the opacity.
    for (const char* entries :
         {"/ColorSpace /DeviceRGB", "", "/SMaskInData 1", "/ColorSpace /DeviceRGB /SMaskInData 1"}) {
        SCOPED_TRACE(entries);
        const bool opacity = std::string(entries).find("SMaskInData") != std::string::npos;
        TFixture fixture{"/Width 13 /Height 7 /BitsPerComponent 8 /Filter /JPXDecode " + std::string(entries), data};
        // One seed only, for the case with /SMaskInData and no /ColorSpace.
        if (opacity && std::string(entries).find("ColorSpace") == std::string::npos)
            pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_image_decoder", "jpx-rgba-smaskindata",
                                    "<< " + fixture.ImageDictionary + " >>\nstream\n" + fixture.ImageData);
        TLoaded loaded = LoadImage(fixture.Build());
        ASSERT_TRUE(loaded.Ok) << Warnings(*loaded.Context);
        // None of the four variants may warn, whether the opacity is used or dropped.
        EXPECT_EQ(loaded.Context->WarningCount(), 0u) << Warnings(*loaded.Context);
        const QImage picture = loaded.Decoder->Picture().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const QRgb ours = picture.pixel(x, y), theirs = source.pixel(x, y);
                ASSERT_EQ(qAlpha(ours), opacity ? qAlpha(theirs) : 255) << x << "," << y;
                // Colours come back from premultiplied ones to within the rounding of their opacity.
                const int tolerance = opacity ? 255 / qAlpha(theirs) + 1 : 0;
                // Trace of the tolerance: at alpha 40 it is 255 / 40 + 1 = 7; at 255 it is 2.
                // Without opacity, colours must match exactly.
                EXPECT_NEAR(qRed(ours), qRed(theirs), tolerance) << x << "," << y;
                EXPECT_NEAR(qGreen(ours), qGreen(theirs), tolerance) << x << "," << y;
                EXPECT_NEAR(qBlue(ours), qBlue(theirs), tolerance) << x << "," << y;
            }
    }
}

// A stencil of 40 x 40 samples in 2 x 2 squares, drawn as a bitmap font's
// glyph is, at a quarter of its size: every pixel takes half the fill colour,
// and the second draw, in another colour, takes that one.
TEST(ImageDecoder, StencilsDrawnSmallerAverageTheirCoverageInEachFillColour)
{
    // (x / 2 + y / 2) % 2 gives a checkerboard of 2 x 2 squares, half of them 1 and half 0.
    TFixture fixture{"/Width 40 /Height 40 /ImageMask true",
                     Pack(40, 40, 1, 1, [](int x, int y, int) { return (x / 2 + y / 2) % 2; })};
    TLoaded loaded = LoadImage(fixture.Build());
    ASSERT_TRUE(loaded.Ok);
    QImage page(20, 10, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        TPDFPicasso canvas;
        canvas.UseCanvas(page);
        // Two 10 x 10 draws side by side, in TColor red (0x0000ff) and blue (0xff0000). Each
        // device pixel covers 4 x 4 samples, exactly half of which paint.
        loaded.Decoder->Draw(canvas, TPDFMatrix{10, 0, 0, -10, 0, 10}, 0x0000ff);
        loaded.Decoder->Draw(canvas, TPDFMatrix{10, 0, 0, -10, 10, 10}, 0xff0000);
    }
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
               std::abs(qBlue(a) - qBlue(b)) <= 1;
    };
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Half red over white is 255, 128, 128, and half blue is 128, 128, 255, each within 1
            // for rounding.
            ASSERT_TRUE(near(page.pixel(x, y), qRgb(255, 128, 128))) << x << "," << y;
            ASSERT_TRUE(near(page.pixel(10 + x, y), qRgb(128, 128, 255))) << x << "," << y;
        }
}

// A mask larger than its image, soft or a stencil: the image's samples are
// repeated over the mask's pixels, not blended into their neighbours.
TEST(ImageDecoder, AMaskLargerThanItsImageScalesTheImageUp)
{
    // Grey x * 19 runs from 0 to 228 over the 13 columns, a different value in every column.
    const std::string grey = Pack(13, 7, 1, 8, [](int x, int, int) { return x * 19; });
    // Mask columns alternate 0 and 1, so each image column meets one masked and one unmasked mask
    // column.
    const std::string stripes = Pack(26, 14, 1, 1, [](int x, int, int) { return x % 2; });
    for (const char* mask : {"/SMask", "/Mask"}) {
        SCOPED_TRACE(mask);
        const bool soft = std::string(mask) == "/SMask";
        TFixture fixture{"/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceGray " + std::string(mask) +
                             " 10 0 R",
                         grey,
                         {{soft ? "/Type /XObject /Subtype /Image /Width 26 /Height 14 /BitsPerComponent 1 "
                                  "/ColorSpace /DeviceGray"
                                : "/Type /XObject /Subtype /Image /Width 26 /Height 14 /ImageMask true",
                           stripes}}};
        TLoaded loaded = LoadImage(fixture.Build());
        ASSERT_TRUE(loaded.Ok);
        const QImage picture = loaded.Decoder->Picture().convertToFormat(QImage::Format_ARGB32);
        // The picture takes the mask's 26 x 14 size.
        ASSERT_EQ(picture.size(), QSize(26, 14));
        // A soft mask's 1 is opaque; a stencil's 1 masks out.
        for (int x = 0; x < 26; ++x)
            EXPECT_EQ(qAlpha(picture.pixel(x, 5)), (x % 2 == 1) == soft ? 255 : 0) << x;
        for (int x = 0; x < 13; ++x) {
            // Image column x spans mask columns 2x and 2x + 1. The soft mask's 1 is at 2x + 1, and
            // the stencil's 0 is at 2x. The visible pixel must carry the image's x * 19 unchanged,
            // not a blend with column x + 1.
            const int opaque = soft ? 2 * x + 1 : 2 * x;
            EXPECT_EQ(picture.pixel(opaque, 5), qRgba(x * 19, x * 19, x * 19, 255)) << x;
        }
    }
}

// PNG rows with the filter types taken in turn (bpp bytes a pixel).
std::string PNGRows(const std::string& data, std::size_t rowLength, std::size_t bpp)
{
    std::string out;
    // Each output row is a filter-type byte followed by rowLength filtered bytes. This is the
    // layout a /Predictor of 10 or more reads.
    for (std::size_t r = 0; r * rowLength < data.size(); ++r) {
        // Rows cycle through filter types 0 to 4 (None, Sub, Up, Average, Paeth), so every type is
        // exercised.
        const int type = int(r % 5);
        out.push_back(char(type));
        const auto at = [&](std::size_t row, std::size_t col) { return int(uint8_t(data[row * rowLength + col])); };
        for (std::size_t i = 0; i < rowLength; ++i) {
            // a is the byte bpp to the left, b the byte above, and c the byte above and to the
            // left. Each is 0 outside the picture, as PNG defines them.
            const int a = i >= bpp ? at(r, i - bpp) : 0, b = r > 0 ? at(r - 1, i) : 0,
                      c = r > 0 && i >= bpp ? at(r - 1, i - bpp) : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // Paeth prefers a, then b, then c on ties. Trace: a = 10, b = 20, c = 15 gives p = 15
            // and distances 5, 5, 0, so c is chosen.
            const int predicted[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            // The difference wraps modulo 256 through char, as PNG's filtered bytes do.
            out.push_back(char(at(r, i) - predicted[type]));
        }
    }
    return out;
}

// TIFF differences of bytes bpp apart within each row.
std::string TIFFRows(std::string data, std::size_t rowLength, std::size_t bpp)
{
    // Bytes are visited from the right end of each row down to bpp, so each difference uses the
    // original left neighbour, not one already replaced. Trace with bpp 1: 10, 30, 35 become 10,
    // 20, 5.
    for (std::size_t r = 0; r * rowLength < data.size(); ++r)
        for (std::size_t i = rowLength; i-- > bpp;)
            data[r * rowLength + i] = char(data[r * rowLength + i] - data[r * rowLength + i - bpp]);
    return data;
}

// LZW of single-byte codes only, the table cleared before its codes grow past 9 bits.
std::string LZW(const std::string& bytes)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    // Appends a 9-bit code to the bit buffer and writes out each whole byte, most significant bits
    // first.
    const auto put = [&](uint32_t code) {
        buffer = buffer << 9 | code;
        bits += 9;
        while (bits >= 8) {
            out.push_back(char(buffer >> (bits - 8)));
            bits -= 8;
        }
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A clear code, 256, starts each 200-byte chunk. The decoder adds one entry per code after
        // the first, so a chunk adds 199 entries, from 258 up to 456. That stays below 511, so
        // codes remain 9 bits wide under either early-change rule.
        if (i % 200 == 0)
            put(256);
        // Each byte is sent as its own literal code, never as a table entry.
        put(uint8_t(bytes[i]));
    }
    // 257 ends the data. The remaining bits are then padded with zeros to a whole byte.
    put(257);
    if (bits > 0)
        out.push_back(char(buffer << (8 - bits)));
    return out;
}

// The largest difference of any channel, alpha included, between premultiplied pixels.
int LargestPremultipliedDifference(const QImage& ours, const QImage& theirs)
{
    // Different sizes return 256, more than any channel can differ, so every tolerance fails.
    if (ours.size() != theirs.size())
        return 256;
    // Premultiplying makes the colour under zero alpha count as zero, so fully transparent samples
    // cannot differ.
    const QImage a = ours.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 b = theirs.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                              std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// Every filter, bit depth and mask kind, drawn at about a third of its
// samples: the picture is the full picture averaged over blocks of 3 x 3
// samples (fewer at the right and bottom edges), made as the rows arrive.
// A mask goes with its picture, so that the colours of transparent samples
// do not darken the edges of what shows.
TEST(ImageDecoder, PicturesDrawnSmallAreTheFullPictureAveragedDown)
{
    // Drawn over 16 x 12, blocks of 3 give ceil(50 / 3) = 17 by ceil(37 / 3) = 13. The last blocks
    // are 2 samples wide and 1 high.
    constexpr int Width = 50, Height = 37;
    const TPDFDrawnSize drawn{16, 12};
    // Each component is a ramp scaled to the bit depth: at 4 bits, a value of 255 becomes 15.
    const auto samples = [&](int components, int bits) {
        const int max = (1 << bits) - 1;
        return Pack(Width, Height, components, bits, [&](int x, int y, int c) {
            return int((uint32_t(x * 5 + y * 7 + c * 60) % 256) * uint32_t(max) / 255);
        });
    };
    const std::string size = "/Width 50 /Height 37 ";
    const std::string rgb8 = samples(3, 8);
    // Opacity: a round cut-out with a soft edge; transparent samples are black.
    const std::string cutout = Pack(Width, Height, 1, 8, [](int x, int y, int) {
        // Opacity is 255 within about 13.8 samples of the centre and falls to 0 at 17, as (17 - d)
        // * 80 clamped.
        const double d = std::hypot(x - 25.0, y - 18.0);
        return int(std::clamp((17.0 - d) * 80, 0.0, 255.0));
    });
    // Colours where the opacity is 0 are set to black, three bytes per RGB sample.
    std::string darkened = rgb8;
    for (std::size_t i = 0; i < cutout.size(); ++i)
        if (cutout[i] == 0)
            darkened.replace(3 * i, 3, 3, '\0');
    const std::string smask = "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray ";
    struct TRowCase {
        const char* Name;
        TFixture Fixture;
        // The largest premultiplied difference allowed from the averaged full picture.
        int Tolerance = 1;
        // The full picture's samples a block: a mask twice the image's size makes it twice as large.
        int Factor = 3;
    };
    // Row lengths: 50 RGB samples are 150 bytes, with bpp 3 for both predictors. In the 4-bit
    // mask, /Columns 25 under the predictor's default 8 bits means 25-byte rows, the 50 packed
    // samples. The mask of twice the size makes the full picture 100 x 74, and blocks of 6 give
    // ceil(100 / 6) = 17 by ceil(74 / 6) = 13.
    const std::vector<TRowCase> cases = {
        {"gray 8", {size + "/BitsPerComponent 8 /ColorSpace /DeviceGray", samples(1, 8)}},
        {"gray 2", {size + "/BitsPerComponent 2 /ColorSpace /DeviceGray", samples(1, 2)}},
        {"gray 4 inverted", {size + "/BitsPerComponent 4 /ColorSpace /DeviceGray /Decode [1 0]", samples(1, 4)}},
        {"gray 16 flate",
         {size + "/BitsPerComponent 16 /ColorSpace /DeviceGray /Filter /FlateDecode", CompressText(samples(1, 16))}},
        {"rgb 8 flate", {size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode", CompressText(rgb8)}},
        {"rgb 8 png predictor",
         {size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode "
                 "/DecodeParms << /Predictor 15 /Colors 3 /Columns 50 >>",
          CompressText(PNGRows(rgb8, 150, 3))}},
        {"rgb 8 tiff predictor",
         {size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode "
                 "/DecodeParms << /Predictor 2 /Colors 3 /Columns 50 >>",
          CompressText(TIFFRows(rgb8, 150, 3))}},
        {"rgb 4 lzw", {size + "/BitsPerComponent 4 /ColorSpace /DeviceRGB /Filter /LZWDecode", LZW(samples(3, 4))}},
        {"rgb 16 run length",
         {size + "/BitsPerComponent 16 /ColorSpace /DeviceRGB /Filter /RunLengthDecode", RunLength(samples(3, 16))}},
        {"rgb 8 hex and flate",
         {size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/ASCIIHexDecode /FlateDecode]",
          Hex(CompressText(rgb8))}},
        {"rgb decode", {size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [1 0 0 1 0.5 1]", rgb8}},
        // Colours that are not linear in their samples average a little
        // differently before and after their conversion.
        {"cmyk 8", {size + "/BitsPerComponent 8 /ColorSpace /DeviceCMYK", samples(4, 8)}, 6},
        {"icc rgb flate",
         {size + "/BitsPerComponent 8 /ColorSpace [/ICCBased 10 0 R] /Filter /FlateDecode",
          CompressText(rgb8),
          {{"/N 3", SRGBProfile()}}},
         2},
        {"indexed 4",
         {size + "/BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 15 <" +
              Hex(Pack(16, 1, 3, 8, [](int x, int, int c) { return (x * 97 + c * 40) % 256; })) + "]",
          samples(1, 4)}},
        {"smask in step",
         {size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode /SMask 10 0 R",
          CompressText(darkened),
          {{smask + size + "/BitsPerComponent 8 /Filter /FlateDecode", CompressText(cutout)}}},
         2},
        {"smask of 4 bits with a predictor",
         {size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 10 0 R",
          darkened,
          {{smask + size + "/BitsPerComponent 4 /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 25 >>",
            CompressText(
                PNGRows(Pack(Width, Height, 1, 4,
                             [&](int x, int y, int) { return uint8_t(cutout[std::size_t(y * Width + x)]) >> 4; }),
                        25, 1))}}},
         2},
        // Decoded on its own and averaged to the picture's size, as a
        // larger mask always was: the blocks differ a little.
        {"smask of twice the size",
         {size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 10 0 R",
          rgb8,
          {{smask + "/Width 100 /Height 74 /BitsPerComponent 8",
            Pack(100, 74, 1, 8, [](int x, int y, int) { return x + 2 * y; })}}},
         8,
         6},
        {"mask stream in step",
         {size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 10 0 R",
          darkened,
          {{"/Type /XObject /Subtype /Image /ImageMask true " + size + "/Filter /RunLengthDecode",
            RunLength(Pack(Width, Height, 1, 1,
                           [&](int x, int y, int) { return cutout[std::size_t(y * Width + x)] ? 0 : 1; }))}}},
         2},
        {"colour key", {size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 120 0 255 0 255]", rgb8}, 2},
        {"colour key of 2-bit indexes",
         {size + "/BitsPerComponent 2 /ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>] /Mask [1 2]",
          samples(1, 2)},
         2},
    };
    for (const TRowCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoaded full = LoadImage(c.Fixture.Build());
        ASSERT_TRUE(full.Ok) << Warnings(*full.Context);
        EXPECT_EQ(full.Context->WarningCount(), 0u) << Warnings(*full.Context);
        // A picture loaded without a drawn size is never averaged down.
        EXPECT_FALSE(full.Decoder->DrawnScaled());
        TLoaded small = LoadImage(c.Fixture.Build(), {}, drawn);
        ASSERT_TRUE(small.Ok) << Warnings(*small.Context);
        EXPECT_EQ(small.Context->WarningCount(), 0u) << Warnings(*small.Context);
        const QImage& picture = small.Decoder->Picture();
        // 17 x 13, the block count traced above.
        EXPECT_EQ(picture.size(), QSize(17, 13));
        EXPECT_TRUE(small.Decoder->DrawnScaled());
        EXPECT_FALSE(small.Decoder->Reduced()) << "not reduced for the pixel cap";
        EXPECT_TRUE(small.Decoder->Serves(drawn));
        // 18 columns are one more than the 17 held.
        EXPECT_FALSE(small.Decoder->Serves({18, 12}));
        // The small picture has alpha exactly when the full one does, so masks are averaged along
        // with it.
        EXPECT_EQ(picture.hasAlphaChannel(), full.Decoder->Picture().hasAlphaChannel());
        EXPECT_LE(LargestPremultipliedDifference(picture, AverageBlocks(full.Decoder->Picture(), c.Factor, c.Factor)),
                  c.Tolerance);
    }
}

// Bilevel pictures keep their bits at full size whatever they are drawn at
// (drawing averages bits fastest); other pictures drawn at or above their
// samples keep them all.
TEST(ImageDecoder, BilevelPicturesAndLargeDrawsKeepEverySample)
{
    const std::string size = "/Width 50 /Height 37 ";
    // Stripes 3 columns wide, shifting by one column each row. A 1 is white in DeviceGray.
    const std::string bits = Pack(50, 37, 1, 1, [](int x, int y, int) { return (x / 3 + y) % 2; });
    const TFixture bilevel{size + "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode",
                           CompressText(bits)};
    const TFixture grey{size + "/BitsPerComponent 8 /ColorSpace /DeviceGray",
                        Pack(50, 37, 1, 8, [](int x, int y, int) { return x * 5 + y; })};
    // A smaller, an equal and a larger drawn size.
    for (const TPDFDrawnSize drawn : {TPDFDrawnSize{16, 12}, TPDFDrawnSize{50, 37}, TPDFDrawnSize{120, 90}}) {
        SCOPED_TRACE(drawn.Width);
        TLoaded two = LoadImage(bilevel.Build(), {}, drawn);
        ASSERT_TRUE(two.Ok);
        const QImage& picture = two.Decoder->Picture();
        EXPECT_EQ(picture.format(), QImage::Format_Mono);
        ASSERT_EQ(picture.size(), QSize(50, 37));
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 50; ++x)
                ASSERT_EQ(qGray(picture.pixel(x, y)), (x / 3 + y) % 2 ? 255 : 0) << x << "," << y;
        TLoaded grey8 = LoadImage(grey.Build(), {}, drawn);
        ASSERT_TRUE(grey8.Ok);
        const bool smaller = drawn.Width < 50;
        EXPECT_EQ(grey8.Decoder->Picture().size(), smaller ? QSize(17, 13) : QSize(50, 37));
        EXPECT_EQ(grey8.Decoder->DrawnScaled(), smaller);
        if (!smaller) {
            // Pack keeps only the low byte of 8-bit samples, so 49 * 5 + 36 = 281 is stored as 25.
            EXPECT_EQ(qRed(grey8.Decoder->Picture().pixel(49, 36)), (49 * 5 + 36) % 256);
        }
    }
    // Drawn wide and low: every column is kept, and serves any width.
    TLoaded low = LoadImage(grey.Build(), {}, {120, 12});
    ASSERT_TRUE(low.Ok);
    // A width of 120 keeps all 50 columns, while 12 drawn rows take blocks of 3, giving 13 rows.
    EXPECT_EQ(low.Decoder->Picture().size(), QSize(50, 13));
    EXPECT_TRUE(low.Decoder->Serves({500, 12}));
    // Any width is served because every column is kept, but 14 rows exceed the 13 held.
    EXPECT_FALSE(low.Decoder->Serves({500, 14}));
}

// Flate data that fails its Adler-32 check, or ends early, keeps what it
// decoded with a warning, as every other Flate stream does.
TEST(ImageDecoder, DamagedFlatePicturesKeepWhatInflated)
{
    const std::string rgb = Pack(50, 37, 3, 8, [](int x, int y, int c) { return (x * 5 + y * 7 + c * 60) % 256; });
    const std::string entries = "/Width 50 /Height 37 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode";
    std::string badChecksum = CompressText(rgb);
    // Flips a bit of the last byte, which in zlib data belongs to the Adler-32 checksum, so the
    // inflated bytes stay the same.
    badChecksum.back() ^= 0x01;
    const std::string whole = CompressText(rgb);
    // Only the first half of the compressed bytes, so only the leading rows can inflate.
    const std::string cut = whole.substr(0, whole.size() / 2);
    // Once without a drawn size, and once drawn small.
    for (const TPDFDrawnSize drawn : {TPDFDrawnSize{}, TPDFDrawnSize{16, 12}}) {
        TLoaded checked = LoadImage(TFixture{entries, badChecksum}.Build(), {}, drawn);
        ASSERT_TRUE(checked.Ok);
        EXPECT_NE(Warnings(*checked.Context).find("Adler-32"), std::string::npos) << Warnings(*checked.Context);
        TLoaded reference = LoadImage(TFixture{entries, whole}.Build(), {}, drawn);
        // The checksum warning must not change a single pixel.
        EXPECT_EQ(test::LargestChannelDifference(checked.Decoder->Picture(), reference.Decoder->Picture()), 0);

        TLoaded early = LoadImage(TFixture{entries, cut}.Build(), {}, drawn);
        ASSERT_TRUE(early.Ok);
        EXPECT_NE(Warnings(*early.Context).find("ends early"), std::string::npos) << Warnings(*early.Context);
        EXPECT_NE(Warnings(*early.Context).find("shorter"), std::string::npos) << Warnings(*early.Context);
        // The first rows are there, the last ones black.
        const QImage& picture = early.Decoder->Picture();
        EXPECT_EQ(picture.pixel(0, 0), reference.Decoder->Picture().pixel(0, 0));
        // Rows with no data read as zero, which is black in DeviceRGB.
        EXPECT_EQ(picture.pixel(picture.width() - 1, picture.height() - 1), qRgb(0, 0, 0));
    }
}

TEST(ImageDecoder, WideRowsConvertInPiecesAndShortDataReadsAsZero)
{
    // 9,000 pixels per row cross the 4096 and 8192 boundaries that the checks probe on both sides.
    constexpr int Wide = 9000;
    const std::string samples = Pack(Wide, 2, 3, 8, [](int x, int y, int c) { return Sample(x, y, c, 255); });
    // The second row is cut in the middle.
    TFixture fixture{"/Width 9000 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode",
                     CompressText(samples.substr(0, std::size_t(Wide) * 3 + 4500 * 3 + 1))};
    // The data is one full row of 27,000 bytes, then 4,500 whole pixels of the second row, then
    // one more byte: the red of pixel 4500.
    TLoaded loaded = LoadImage(fixture.Build());
    ASSERT_TRUE(loaded.Ok);
    const QImage& picture = loaded.Decoder->Picture();
    for (int x : {0, 4095, 4096, 8191, 8192, 8999})
        EXPECT_EQ(picture.pixel(x, 0), qRgb(Sample(x, 0, 0, 255), Sample(x, 0, 1, 255), Sample(x, 0, 2, 255))) << x;
    EXPECT_EQ(picture.pixel(4499, 1), qRgb(Sample(4499, 1, 0, 255), Sample(4499, 1, 1, 255), Sample(4499, 1, 2, 255)));
    // Pixel 4500 of row 1 has its red sample, with zeros for green and blue.
    EXPECT_EQ(picture.pixel(4500, 1), qRgb(Sample(4500, 1, 0, 255), 0, 0));
    EXPECT_EQ(picture.pixel(8999, 1), qRgb(0, 0, 0));
    EXPECT_NE(Warnings(*loaded.Context).find("shorter"), std::string::npos);
}

TEST(ImageDecoder, HostileSizesFailCleanlyOrStayWithinTheCap)
{
    TPDFLimits limits;
    // 65,536 pixels. Each dictionary below is far beyond that, malformed, or a codec given a few
    // bytes of junk.
    limits.MaxImagePixels = 1 << 16;
    // The cases: sizes whose products overflow 32 bits, a negative width, 3 bits per component, a
    // DeviceN whose tint transform is a number, and codec data of a few junk bytes.
    const std::vector<std::string> dictionaries = {
        "/Width 2147483647 /Height 2147483647 /BitsPerComponent 16 /ColorSpace /DeviceCMYK",
        "/Width 4294967296 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray",
        "/Width -5 /Height 7 /BitsPerComponent 8 /ColorSpace /DeviceGray",
        "/Width 13 /Height 7 /BitsPerComponent 3 /ColorSpace /DeviceGray",
        "/Width 13 /Height 7 /BitsPerComponent 8 /ColorSpace [/DeviceN [/A /B] /DeviceRGB 5]",
        "/Width 100000 /Height 100000 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode",
        "/Width 13 /Height 7 /Filter /JBIG2Decode /ColorSpace /DeviceGray",
        "/Width 13 /Height 7 /Filter /JPXDecode",
        "/Width 13 /Height 7 /Filter /CCITTFaxDecode /DecodeParms << /Columns 2147483647 /Rows 2147483647 >> "
        "/ColorSpace /DeviceGray",
    };
    for (const std::string& dictionary : dictionaries) {
        SCOPED_TRACE(dictionary);
        // The same short junk data for every dictionary.
        TFixture fixture{dictionary, "\x01\x02\x03 not much data"};
        TLoaded loaded = LoadImage(fixture.Build(), limits);
        // A load may succeed only within the cap; in both outcomes, a warning is required.
        if (loaded.Ok) {
            EXPECT_LE(uint64_t(loaded.Decoder->Picture().width()) * uint64_t(loaded.Decoder->Picture().height()),
                      limits.MaxImagePixels);
        }
        EXPECT_GT(loaded.Context->WarningCount(), 0u);
    }
}

TEST(ImageDecoder, CodecFailuresBecomeWarningsWithTheObjectNumber)
{
    const std::vector<std::string> filters = {"/JBIG2Decode", "/JPXDecode", "/DCTDecode", "/CCITTFaxDecode"};
    for (const std::string& filter : filters) {
        SCOPED_TRACE(filter);
        // 64 zero bytes, declared as 1 bit per component, as data for each of the four codecs.
        TFixture fixture{"/Width 13 /Height 7 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter " + filter,
                         std::string(64, '\0')};
        TLoaded loaded = LoadImage(fixture.Build());
        ASSERT_GT(loaded.Context->Warnings().size(), 0u);
        bool numbered = false;
        for (const TPDFWarning& warning : loaded.Context->Warnings())
            numbered = numbered || warning.ObjectNumber == 5;
        EXPECT_TRUE(numbered) << Warnings(*loaded.Context);
    }
}

// The content of a page with inline images, read as a content-stream reader
// would: the dictionary between BI and ID, the end found by FindInlineImageEnd.
struct TInline {
    // Held through a pointer, so returning a TInline moves only the pointer, and Dictionary keeps
    // pointing into the same store.
    std::unique_ptr<TPDFStructure> Store = std::make_unique<TPDFStructure>();
    TPDFDictionary* Dictionary = nullptr;
    std::string Text;
    std::size_t DataStart = 0;
    // Stays npos until FindInlineImageEnd reports where the closing EI starts.
    std::size_t End = std::string::npos;
};

TInline ReadInline(const std::string& content, std::size_t from = 0)
{
    TInline image;
    // Needs a BI at or after from, and a " ID" after it.
    const std::size_t bi = content.find("BI", from);
    const std::size_t id = content.find(" ID", bi);
    // The text between BI and " ID", wrapped in << >>, parses as an ordinary dictionary. Trace:
    // "BI /W 13 ID " gives "<< /W 13>>".
    image.Text = "<<" + content.substr(bi + 2, id - bi - 2) + ">>";
    TPDFLexer lexer(image.Text);
    image.Dictionary = PDFCast<TPDFDictionary>(ScanObject(*image.Store, lexer));
    // Skips " ID" and the one white-space byte after it: the data starts four bytes past the blank
    // before ID.
    image.DataStart = id + 4;
    if (image.Dictionary)
        image.End = FindInlineImageEnd(content, image.DataStart, *image.Dictionary);
    return image;
}

TEST(ImageDecoder, InlineImagesWithAbbreviationsAndEIInsideTheirData)
{
    // Gray samples that spell "EI" and a blank followed by binary bytes, and a
    // DCT image with restart markers after it; then operators.
    std::string gray = Samples(1, 8);
    // Bytes 20 to 25 become "EI", a blank and three binary bytes: a false end inside the data.
    gray.replace(20, 6, std::string("EI \x01\xfe\x80", 6));
    // A restart interval of 1 puts restart markers into the JPEG. The check below requires the
    // first of them, FF D0.
    const std::string jpeg = EncodeJPEG(W, H, 1, Samples(1, 8), 1);
    ASSERT_NE(jpeg.find("\xff\xd0"), std::string::npos);
    const std::string hexRun = Hex(RunLength(Samples(3, 4)));
    // Six inline images follow. They are grey with the abbreviations /W /H /BPC /CS /G, DCT
    // through /F /DCT, and hex then run length through /AHx /RL. Then come an inline Indexed space
    // /I with /D [15 0], the page's /CS0, and a stencil /IM true. Each image's data ends with a
    // newline before EI.
    const std::string content = "q 13 0 0 7 0 0 cm BI /W 13 /H 7 /BPC 8 /CS /G ID " + gray + "\nEI Q\n" +
                                "q 13 0 0 7 0 0 cm BI /W 13 /H 7 /BPC 8 /CS /G /F /DCT ID " + jpeg + "\nEI Q\n" +
                                "q 13 0 0 7 0 0 cm BI /W 13 /H 7 /BPC 4 /CS /RGB /F [/AHx /RL] ID " + hexRun +
                                "\nEI Q\n" + "q 13 0 0 7 0 0 cm BI /W 13 /H 7 /BPC 4 /CS [/I /RGB 9 <" +
                                Hex(Pack(10, 1, 3, 8, [](int x, int, int c) { return (x * 25 + c * 80) % 256; })) +
                                "] /D [15 0] ID " + Samples(1, 4) + "\nEI Q\n" +
                                "q 13 0 0 7 0 0 cm BI /W 13 /H 7 /BPC 2 /CS /CS0 ID " + Samples(1, 2) + "\nEI Q\n" +
                                "q 13 0 0 7 0 0 cm BI /W 13 /H 7 /IM true ID " + Samples(1, 1) + "\nEI Q";
    TFixture fixture;
    fixture.Content = content;
    const std::string pdf = fixture.Build();
    std::vector<QImage> oracle;
    // The oracle is optional here; without pdfimages, only the parsing and decoding are checked.
    if (HavePdfImages())
        oracle = PdfImages(pdf);

    const std::vector<std::string> expectedData = {gray, jpeg, hexRun, Samples(1, 4), Samples(1, 2), Samples(1, 1)};
    // Only the DCT image is lossy.
    const std::vector<int> tolerance = {0, 3, 0, 0, 0, 0};
    // The page's resources, where /CS0 is an Indexed space.
    TPDFStructure resourceStore;
    // The same /CS0 that TFixture puts on the page, so the fifth inline image resolves as it would
    // on that page.
    TPDFLexer resourceText("<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>");
    auto* resources = PDFCast<TPDFDictionary>(ScanObject(resourceStore, resourceText));
    ASSERT_NE(resources, nullptr);
    std::size_t from = 0;
    TPDFContext context;
    for (std::size_t i = 0; i < expectedData.size(); ++i) {
        SCOPED_TRACE(i);
        TInline image = ReadInline(content, from);
        ASSERT_NE(image.Dictionary, nullptr);
        ASSERT_NE(image.End, std::string::npos);
        const std::string data = content.substr(image.DataStart, image.End - image.DataStart);
        // The data and the one line end that the writer put before EI.
        EXPECT_EQ(data, expectedData[i] + "\n");
        pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_image_decoder", "inline-" + std::to_string(i),
                                image.Text + "\nstream\n" + data);
        auto decoder = DecodeInlineImage(context, *image.Dictionary, data, resources);
        ASSERT_NE(decoder, nullptr) << Warnings(context);
        // The last image is the stencil.
        if (i + 1 == expectedData.size()) {
            EXPECT_TRUE(decoder->IsStencil());
            if (i < oracle.size()) {
                // pdfimages writes a stencil's coverage, white where it paints.
                EXPECT_EQ(test::LargestChannelDifference(AlphaOf(decoder->StencilPicture(0)), oracle[i]), 0);
            }
        } else if (i < oracle.size()) {
            EXPECT_LE(test::LargestChannelDifference(decoder->Picture(), oracle[i]), tolerance[i]);
        }
        // Continues after the EI just found: End is where EI starts, and EI is two bytes long.
        from = image.End + 2;
    }
    if (HavePdfImages()) {
        // pdfimages must have found all six inline images.
        EXPECT_EQ(oracle.size(), expectedData.size());
    }
}

TEST(ImageDecoder, InlineImageEndSearchIsBoundedAndNeedsOperatorsAfterEI)
{
    TPDFStructure store;
    TPDFDictionary* dictionary = store.NewDictionary();
    // /F /AHx marks the data as hex.
    dictionary->SetValue("F", store.NewName("AHx"));
    // EI followed by binary bytes is data; EI followed by operators ends it.
    EXPECT_EQ(FindInlineImageEnd(std::string("00 EI \x01\x02\x03 EI Q"), 0, *dictionary), 10u);
    // In the check above, the EI at offset 3 is followed by the bytes 1, 2 and 3 and is passed
    // over. The EI at offset 10 is followed by Q and ends the data. In "0A0BEIQ" no end is found.
    EXPECT_EQ(FindInlineImageEnd("0A0BEIQ", 0, *dictionary), std::string::npos);
    EXPECT_EQ(FindInlineImageEnd("", 0, *dictionary), std::string::npos);
    // An EI at the very end of the content, with nothing after it, ends the data at offset 4.
    EXPECT_EQ(FindInlineImageEnd("abc EI", 0, *dictionary), 4u);
    // Numbers, a name and the operators cm and Do read as content. An unknown word such as xyz, or
    // bytes above 127, do not.
    EXPECT_TRUE(LooksLikeContentOperators("1 0 0 1 0 0 cm /Im1 Do", 0));
    EXPECT_FALSE(LooksLikeContentOperators("1 0 xyz Do", 0));
    EXPECT_FALSE(LooksLikeContentOperators(std::string("\x80\x81 q", 4), 0));
    // A long run of candidates is searched once, without a hang.
    std::string many;
    // 20,000 candidates, each an EI followed by a blank and the byte 1.
    for (int i = 0; i < 20000; ++i)
        many += "EI \x01";
    EXPECT_EQ(FindInlineImageEnd(many, 0, *dictionary), std::string::npos);
}

TEST(ColorSpaceResolver, ServesOneColourAndRowsAlike)
{
    TPDFContext context;
    TPDFSimpleColorManager manager;
    TPDFColorSpaceResolver resolver(context, &manager);
    TPDFStructure store;
    // The name CMYK resolves when the third argument is true. The same name with false gives null.
    auto cmyk = resolver.Resolve(store.NewName("CMYK"), nullptr, true);
    ASSERT_NE(cmyk, nullptr);
    const double key[4] = {0, 0, 0, 1};
    // 35 | 31 << 8 | 32 << 16 is red 35, green 31 and blue 32, the same black as in the image
    // test.
    EXPECT_EQ(cmyk->ToColor(key), TColor(35 | 31 << 8 | 32 << 16));
    EXPECT_EQ(resolver.Resolve(store.NewName("CMYK"), nullptr, false), nullptr);
    // A CMYK space starts at full black ink: 0, 0, 0, 1.
    EXPECT_EQ(cmyk->InitialColor(), (std::vector<double>{0, 0, 0, 1}));

    TPDFLexer lexer("[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 50 -60 60] >>]");
    auto lab = resolver.Resolve(ScanObject(store, lexer));
    ASSERT_NE(lab, nullptr);
    // Lab's default decode puts L over 0 to 100, then a and b over the /Range.
    EXPECT_EQ(lab->DefaultDecode(8), (std::vector<double>{0, 100, -50, 50, -60, 60}));
    const double white[3] = {100, 0, 0};
    EXPECT_EQ(lab->ToColor(white), TColor(0xffffff));
    std::vector<double> row = {100, 0, 0, 0, 0, 0};
    uint32_t pixels[2];
    // ConvertRow takes three values per pixel and writes opaque pixels: L 100 is white, L 0 is
    // black, both with 0xff in the top byte.
    lab->ConvertRow(row.data(), pixels, 2);
    EXPECT_EQ(pixels[0], 0xffffffffu);
    EXPECT_EQ(pixels[1], 0xff000000u);
}

TEST(ColorSpaceResolver, ByteRowsConvertAsRowsOfTheirValues)
{
    // The ICC profile lives in a document, as ICCBased spaces find it.
    const TFixture fixture{"/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 10 0 R]",
                           std::string(3, '\0'),
                           {{"/N 3", SRGBProfile()}}};
    // Object 10 holds the sRGB profile. The ICC space below is resolved from image object 5's
    // /ColorSpace entry.
    TLoaded loaded = LoadImage(fixture.Build());
    ASSERT_TRUE(loaded.Ok);
    TPDFSimpleColorManager manager;
    // The resolver is built on the loaded document's context, the one whose document holds object
    // 10.
    TPDFColorSpaceResolver resolver(*loaded.Context, &manager);
    TPDFStructure store;
    const auto parsed = [&](const char* text) {
        TPDFLexer lexer(text);
        return resolver.Resolve(ScanObject(store, lexer));
    };
    auto* image = PDFCast<TPDFStream>(loaded.Document->GetObject(5));
    ASSERT_NE(image, nullptr);
    const std::vector<std::pair<const char*, std::shared_ptr<TPDFColorSpace>>> spaces = {
        {"gray", resolver.DeviceSpace(1)},
        {"rgb", resolver.DeviceSpace(3)},
        {"cmyk", resolver.DeviceSpace(4)},
        {"calrgb", parsed("[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]")},
        {"lab", parsed("[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 50 -60 60] >>]")},
        {"icc", resolver.Resolve(image->GetDictionary()->GetValue("ColorSpace"))},
    };
    constexpr int Count = 700;
    for (const auto& [name, space] : spaces) {
        SCOPED_TRACE(name);
        ASSERT_NE(space, nullptr);
        const int n = space->Components();
        // Bytes spread over 0 to 255 as (i * 97 + i / 5) % 256.
        std::vector<uint8_t> samples(std::size_t(Count) * std::size_t(n));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = uint8_t((i * 97 + i / 5) % 256);
        // The space's own ranges, and the same turned round as /Decode [1 0 ...] turns them.
        std::vector<double> ranges = space->DefaultDecode(8), reversed = ranges;
        // Swapping each pair gives the reversed ranges, [1 0 ...] for the device spaces.
        for (int c = 0; c < n; ++c)
            std::swap(reversed[std::size_t(2 * c)], reversed[std::size_t(2 * c + 1)]);
        for (const std::vector<double>& decode : {ranges, reversed}) {
            // The table maps each component's byte s to d0 + s * (d1 - d0) / 255. For a range of 0
            // to 1, byte 51 becomes 0.2, and reversed it becomes 0.8.
            std::vector<double> table(std::size_t(256 * n)), values(samples.size());
            for (int c = 0; c < n; ++c)
                for (int s = 0; s < 256; ++s)
                    table[std::size_t(256 * c + s)] =
                        decode[std::size_t(2 * c)] +
                        s * (decode[std::size_t(2 * c + 1)] - decode[std::size_t(2 * c)]) / 255.0;
            for (std::size_t i = 0; i < samples.size(); ++i)
                values[i] = table[256 * (i % std::size_t(n)) + samples[i]];
            std::vector<uint32_t> expected(Count), converted(Count);
            space->ConvertRow(values.data(), expected.data(), Count);
            // The byte converter gets the same table and must match ConvertRow exactly.
            auto converter = space->ByteRowConverter(table);
            converter->Convert(samples.data(), converted.data(), Count);
            EXPECT_EQ(converted, expected);
            // Four samples a pixel convert in place too.
            if (n == 4) {
                std::vector<uint32_t> inPlace(Count);
                // The samples fill the pixel buffer exactly, 4 bytes per 32-bit pixel, so input
                // and output share the same memory.
                std::memcpy(inPlace.data(), samples.data(), samples.size());
                converter->Convert(reinterpret_cast<const uint8_t*>(inPlace.data()), inPlace.data(), Count);
                EXPECT_EQ(inPlace, expected);
            }
        }
    }
}

} // namespace
} // namespace pw::pdf

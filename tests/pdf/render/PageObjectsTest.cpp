// Pages with images, forms, optional content and annotations, written as
// files, rendered, and where pdftoppm is installed compared with its picture.

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFTestFiles.h"
#include "pdf/render/PDFRenderer.h"
#include "support/FuzzSeed.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace pw::pdf {
namespace {

using pw::test::Quoted;
using pw::test::RunCommand;
using pw::test::TPDFFileBuilder;
using pw::test::TScratchFolder;
using pw::test::WriteBytes;

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(char(v));
    return out;
}

// A 201 x 201 point page, its edges on whole pixels at 96 dpi: at the bottom
// an RGB image with a soft mask, a red stencil and a colour-keyed image;
// above them a form clipped to its box, a square in optional content that is
// off and one in content that is on, and a form turned by its matrix; at the
// top annotations with their appearances, one turned, and a hidden one.
std::string ObjectsPage()
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [20 0 R 21 0 R] /D << /OFF [20 0 R] >> "
                   ">> >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 201 201] /Contents 4 0 R /Annots [30 0 R 31 0 R 33 0 R] "
                "/Resources << /XObject << /Soft 10 0 R /Stencil 12 0 R /Keyed 13 0 R /Form 14 0 R /Turned 15 0 R >> "
                "/Properties << /Off 20 0 R /On 21 0 R >> >> >>");
    file.Stream(4, "q 39 0 0 39 12 12 cm /Soft Do Q\n"
                   "1 0 0 rg q 39 0 0 39 81 12 cm /Stencil Do Q\n"
                   "q 39 0 0 39 150 12 cm /Keyed Do Q\n"
                   "q 1 0 0 1 12 81 cm /Form Do Q\n"
                   "q 1 0 0 1 81 141 cm /Turned Do Q\n"
                   "/OC /Off BDC 0 1 0 rg 81 81 30 30 re f EMC\n"
                   "/OC /On BDC 0 0 0 rg 120 81 30 30 re f EMC\n");
    // Blue on the left, green on the right; the mask keeps only the left.
    file.Stream(10, Bytes({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 255, 0}),
                "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/SMask 11 0 R");
    file.Stream(11, Bytes({255, 0, 255, 0}),
                "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8");
    // A check of two by two: 0 paints the fill colour.
    file.Stream(12, Bytes({0x40, 0x80}),
                "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1");
    // Black keyed out, grey kept.
    file.Stream(13, Bytes({0, 0, 0, 128, 128, 128, 128, 128, 128, 0, 0, 0}),
                "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/Mask [0 10 0 10 0 10]");
    file.Stream(14, "0 0 1 rg -100 -100 400 400 re f", "/Type /XObject /Subtype /Form /BBox [0 0 48 48]");
    // Turned a quarter by its matrix: red below blue, the blue cut by the box.
    file.Stream(15, "1 0 0 rg 0 0 15 15 re f 0 0 1 rg 15 0 15 15 re f",
                "/Type /XObject /Subtype /Form /BBox [0 0 27 15] /Matrix [0 1 -1 0 30 0]");
    file.Object(20, "<< /Type /OCG /Name (off) >>");
    file.Object(21, "<< /Type /OCG /Name (on) >>");
    file.Object(30, "<< /Type /Annot /Subtype /Square /Rect [150 150 189 189] /AP << /N 32 0 R >> >>");
    file.Object(31, "<< /Type /Annot /Subtype /Square /F 2 /Rect [150 99 189 138] /AP << /N 32 0 R >> >>");
    file.Stream(32, "1 1 0 rg 0 0 10 10 re f 0 0 0 RG 1 w 0 0 m 10 10 l S", "/BBox [0 0 10 10]");
    // Its box turned by its matrix fills the rectangle: red below, blue above.
    file.Object(33, "<< /Type /Annot /Subtype /Stamp /Rect [12 150 51 189] /AP << /N 34 0 R >> >>");
    file.Stream(34, "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 0 10 10 re f", "/BBox [0 0 20 10] /Matrix [0 1 -1 0 0 0]");
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

QImage Render(const std::string& pdf, double resolution, TPDFContext& context)
{
    TPDFDocument document(context);
    EXPECT_TRUE(document.LoadFromString(pdf));
    TPDFDictionary* page = document.PageTree().GetPageDictionary(1);
    EXPECT_NE(page, nullptr);
    if (!page)
        return {};
    TPDFRenderer renderer(context);
    renderer.SetResolution(resolution);
    renderer.SetPage(page);
    if (TPDFDictionary* catalog = document.GetCatalog())
        renderer.SetOptionalContent(PDFCast<TPDFDictionary>(catalog->GetValue("OCProperties", true)));
    renderer.RenderPage();
    EXPECT_EQ(renderer.ErrorText(), "");
    return renderer.Bitmap();
}

QRgb At(const QImage& image, double x, double y)
{
    // Points from the lower-left corner at 72 dpi.
    return image.pixel(int(x), image.height() - 1 - int(y)) & 0xffffff;
}

TEST(PageObjectsTest, ImagesFormsOptionalContentAndAnnotations)
{
    TPDFContext context;
    const std::string pdf = ObjectsPage();
    pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_page_render", "objects.pdf", pdf);
    const QImage page = Render(pdf, 72, context);
    ASSERT_EQ(page.size(), QSize(201, 201));
    const struct {
        double X, Y;
        QRgb Colour;
        const char* What;
    } probes[] = {
        {15, 15, 0x0000ff, "soft-masked image, opaque half"},
        {45, 15, 0xffffff, "soft-masked image, transparent half"},
        // The first row of an image is its top one.
        {85, 15, 0xffffff, "stencil, bit 1"},
        {105, 15, 0xff0000, "stencil, bit 0"},
        {85, 35, 0xff0000, "stencil, bit 0 above"},
        {155, 15, 0x808080, "colour key, grey kept"},
        {175, 15, 0xffffff, "colour key, black keyed out"},
        {30, 100, 0x0000ff, "form inside its box"},
        {5, 100, 0xffffff, "form left of its box"},
        {30, 135, 0xffffff, "form above its box"},
        {95, 95, 0xffffff, "optional content off"},
        {135, 95, 0x000000, "optional content on"},
        {103, 148, 0xff0000, "turned form, first square"},
        {103, 162, 0x0000ff, "turned form, second square"},
        {103, 171, 0xffffff, "turned form, beyond its box"},
        {155, 185, 0xffff00, "annotation appearance"},
        {30, 155, 0xff0000, "turned appearance, lower half"},
        {30, 185, 0x0000ff, "turned appearance, upper half"},
        {170, 120, 0xffffff, "hidden annotation"},
    };
    for (const auto& probe : probes)
        EXPECT_EQ(At(page, probe.X, probe.Y), probe.Colour) << probe.What;
}

TEST(PageObjectsTest, AFormThatDrawsItselfInAFile)
{
    // Drawn by the page and by an annotation's appearance, the form draws
    // itself once more each time; the inner one is refused.
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [6 0 R] "
                   "/Resources << /XObject << /F 5 0 R >> >> >>");
    file.Stream(4, "/F Do");
    file.Stream(5, "/F Do 0 0 1 rg 0 0 50 50 re f",
                "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F 5 0 R >> >>");
    file.Object(6, "<< /Type /Annot /Subtype /Stamp /Rect [50 50 100 100] /AP << /N 7 0 R >> >>");
    file.Stream(7, "/F Do", "/BBox [0 0 100 100] /Resources << /XObject << /F 5 0 R >> >>");
    file.Finish("/Root 1 0 R");
    pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_page_render", "self-drawing-form.pdf", file.Bytes);
    TPDFContext context;
    const QImage page = Render(file.Bytes, 72, context);
    ASSERT_EQ(page.size(), QSize(100, 100));
    EXPECT_EQ(At(page, 25, 25), 0x0000ffu);
    // The appearance's box fills its rectangle at half the size.
    EXPECT_EQ(At(page, 60, 60), 0x0000ffu);
    EXPECT_EQ(At(page, 80, 80), 0xffffffu);
    EXPECT_EQ(At(page, 75, 25), 0xffffffu);
    EXPECT_TRUE(pw::test::HasWarning(context, "Object 5 is drawn inside itself"));
}

TEST(PageObjectsTest, ImagesTakeTheFillOpacity)
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] /Contents 4 0 R "
                   "/Resources << /XObject << /Im 5 0 R >> /ExtGState << /Half << /ca 0.5 >> >> >> >>");
    file.Stream(4, "q 10 0 0 10 0 0 cm /Im Do Q q /Half gs 10 0 0 10 10 0 cm /Im Do Q");
    file.Stream(5, std::string(1, '\0'),
                "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8");
    file.Finish("/Root 1 0 R");
    TPDFContext context;
    const QImage page = Render(file.Bytes, 72, context);
    ASSERT_EQ(page.size(), QSize(20, 10));
    EXPECT_EQ(At(page, 5, 5), 0x000000u);
    EXPECT_NEAR(qRed(At(page, 15, 5)), 128, 2);
}

// The grey levels of a picture, each the mean of its 3 x 3 neighbourhood.
std::vector<double> BlurredGrey(const QImage& image, int width, int height)
{
    std::vector<double> grey(std::size_t(width) * std::size_t(height)), out(grey.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb p = image.pixel(x, y);
            grey[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < width && v < height) {
                        sum += grey[std::size_t(v) * std::size_t(width) + std::size_t(u)];
                        ++n;
                    }
                }
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = sum / n;
        }
    return out;
}

double GreyPSNR(const QImage& ours, const QImage& theirs)
{
    const int width = std::min(ours.width(), theirs.width()), height = std::min(ours.height(), theirs.height());
    const std::vector<double> a = BlurredGrey(ours, width, height), b = BlurredGrey(theirs, width, height);
    double error = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        error += (a[i] - b[i]) * (a[i] - b[i]);
    error /= double(a.size());
    return error == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / error);
}

TEST(PageObjectsTest, MatchesPdftoppm)
{
    if (RunCommand("pdftoppm -v") != 0)
        GTEST_SKIP() << "pdftoppm is not installed";
    TScratchFolder folder;
    const std::string pdf = ObjectsPage();
    WriteBytes(folder / "page.pdf", pdf);
    ASSERT_EQ(
        RunCommand("pdftoppm -r 96 -png -singlefile " + Quoted(folder / "page.pdf") + " " + Quoted(folder / "theirs")),
        0);
    const QImage theirs(QString::fromStdString((folder / "theirs.png").string()));
    ASSERT_FALSE(theirs.isNull());
    TPDFContext context;
    const QImage ours = Render(pdf, 96, context);
    ASSERT_LE(std::abs(ours.width() - theirs.width()), 1);
    ASSERT_LE(std::abs(ours.height() - theirs.height()), 1);
    const double psnr = GreyPSNR(ours, theirs);
    EXPECT_GE(psnr, 31.0);
    RecordProperty("GreyPSNR", std::to_string(psnr));
}

} // namespace
} // namespace pw::pdf

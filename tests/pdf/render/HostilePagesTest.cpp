// Pages of a few kilobytes that once took gigabytes, crashed or ran for
// minutes. Each is rendered in a child process whose address space is
// capped a little above what the test program holds: the page must render,
// or fail with a warning, within the cap. The files are also kept as
// findings of the page-render fuzz target, whose replay keeps them fixed
// under its own smaller limits.

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFRenderer.h"

#include "pdf/document/PDFTestFiles.h"
#include "pdf/render/RenderComparison.h"
#include "support/AddressSpaceCap.h"
#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace pw::pdf {
namespace {

using pw::test::TPDFFileBuilder;

struct THostilePage {
    std::string Name;
    std::string Content;
    std::string Resources;
    // Objects from number 10 on.
    std::vector<std::string> Objects;
    // What the warnings must say (a regular expression); empty when the page renders as it is.
    std::string Warning;
};

std::string Repeated(const std::string& text, int count)
{
    std::string repeated;
    repeated.reserve(text.size() * std::size_t(count));
    for (int i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

// A one-page file whose content is compressed, so the page stays small however much it says.
std::string PageFile(const THostilePage& page)
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << " +
                       page.Resources + " >> >>");
    file.Stream(4, CompressText(page.Content), "/Filter /FlateDecode");
    for (std::size_t i = 0; i < page.Objects.size(); ++i)
        file.Object(int(10 + i), page.Objects[i]);
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

const char* const Helvetica = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

std::vector<THostilePage> HostilePages()
{
    std::vector<THostilePage> pages;
    // Every q saved the whole dash array: 16,000 entries under 4,000 saves were 512 MB.
    pages.push_back(
        {"dash-saved-4000-times",
         "[" + Repeated("1 ", 16000) + "] 0 d " + Repeated("q ", 4000) + "10 10 m 190 190 l S " + Repeated("Q ", 4000),
         "",
         {},
         ""});
    // Each stroke cut its line into 28,000 dashes, uncounted: a thousand
    // strokes took ten seconds, and the operator budget allowed millions.
    pages.push_back({"dashed-line-stroked-1000-times",
                     "[0.01] 0 d 0.1 w " + Repeated("0 0 m 200 200 l S ", 1000),
                     "",
                     {},
                     "operator budget"});
    // One show of two million glyphs in a stroking mode gathered every
    // outline into one shape; now each is painted, released and counted.
    pages.push_back({"two-million-stroked-glyphs",
                     "BT /F1 1 Tf 1 Tr 10 100 Td (" + std::string(2000000, 'O') + ") Tj ET",
                     Helvetica,
                     {},
                     "operator budget"});
    // The clip of a text object of 100,000 shows grew to gigabytes and then
    // crashed the painter; it now stops growing with a warning.
    pages.push_back({"text-clip-of-100000-shows",
                     "BT /F1 12 Tf 7 Tr " + Repeated("(OOOOOOOOOO) Tj ", 100000) + "ET 0 0 200 200 re f",
                     Helvetica,
                     {},
                     "clip of a text object"});
    // A stitching function whose ten subfunctions are itself, eight deep:
    // 10^8 functions were built for one colour space.
    pages.push_back({"stitching-ten-wide-eight-deep",
                     "/S cs 0.5 sc 0 0 100 100 re f",
                     "/ColorSpace << /S [/Separation /Spot /DeviceRGB 10 0 R] >>",
                     {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9] "
                      "/Encode [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Functions [" +
                      Repeated("10 0 R ", 10) + "] >>"},
                     "more functions than"});
    return pages;
}

#if !defined(__SANITIZE_ADDRESS__)
// Runs in a child process: with the address space capped at what the
// process holds plus 256 MiB, renders the page with the import's limits
// (but a smaller operator budget, which bounds only the time), writes every
// warning to the error output and exits 0 when the page rendered or a
// warning says why not.
[[noreturn]] void ExitAfterCappedRender(const std::string& pdf)
{
    pw::test::CapAddressSpace(std::size_t(256) << 20);
    TPDFLimits limits;
    limits.ContentOperatorLimit = 1'000'000;
    TPDFContext context(limits);
    context.SetWarningCallback(
        [](const TPDFWarning& warning) { std::fprintf(stderr, "%s\n", warning.Message.c_str()); });
    try {
        TPDFDocument document(context);
        if (!document.LoadFromString(pdf) || document.PageCount() != 1)
            std::_Exit(3);
        document.PageTree().SelectPage(1);
        TPDFRenderer renderer(context);
        renderer.SetResolution(96);
        renderer.SetPage(document.PageTree().SelectedPageDictionary());
        renderer.RenderPage();
        std::fflush(stderr);
        std::_Exit(!renderer.Bitmap().isNull() && (renderer.ErrorText().empty() || context.WarningCount() > 0) ? 0 : 1);
    } catch (const std::bad_alloc&) {
        std::_Exit(2);
    }
}
#endif

TEST(HostilePagesTest, RenderWithinBoundedMemory)
{
    // The child starts afresh: a forked one would wait for painter threads
    // that earlier tests started and that a fork does not copy.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const THostilePage& page : HostilePages()) {
        const std::string pdf = PageFile(page);
        EXPECT_LT(pdf.size(), 4096u) << page.Name;
        pw::test::WriteFuzzFinding("pdf/render", "fuzz_pdf_page_render", page.Name + ".pdf", pdf);
#if !defined(__SANITIZE_ADDRESS__) // the address-space cap cannot work beside the sanitizer's shadow memory
        EXPECT_EXIT(ExitAfterCappedRender(pdf), ::testing::ExitedWithCode(0), page.Warning) << page.Name;
#endif
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// An ICCBased space drawn by 2,000 form runs and 200 inline images was made
// anew for each, its profile's transform too: seconds where device colours
// take milliseconds. One render makes the space and the transform once.
TEST(HostilePagesTest, AnICCSpaceIsMadeOncePerRender)
{
    // The forms fill the lower half, the images the upper.
    const std::string content = "q 200 0 0 100 0 0 cm " + Repeated("/F Do ", 2000) + "Q q 200 0 0 100 0 100 cm " +
                                Repeated("BI /W 2 /H 2 /CS /P /BPC 8 ID " + std::string(12, '\x80') + " EI ", 200) +
                                "Q";
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                   "/ColorSpace << /P [/ICCBased 10 0 R] >> /XObject << /F 11 0 R >> >> >>");
    file.Stream(4, CompressText(content), "/Filter /FlateDecode");
    file.Stream(10, CompressText(pw::test::TestProfile(true)), "/N 3 /Filter /FlateDecode");
    file.Stream(11, "/P cs 0.8 0.3 0.1 sc 0 0 1 1 re f", "/Type /XObject /Subtype /Form /BBox [0 0 1 1]");
    file.Finish("/Root 1 0 R");
    EXPECT_LT(file.Bytes.size(), 4096u);
    pw::test::WriteFuzzFinding("pdf/render", "fuzz_pdf_page_render", "icc-space-of-2000-forms-and-200-images.pdf",
                               file.Bytes);

    TPDFContext context;
    TPDFDocument document(context);
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    document.PageTree().SelectPage(1);
    TPDFRenderer renderer(context);
    renderer.SetResolution(72);
    renderer.SetPage(document.PageTree().SelectedPageDictionary());
    renderer.RenderPage();
    EXPECT_EQ(renderer.ErrorText(), "");
    EXPECT_EQ(context.WarningCount(), 0u);
    EXPECT_EQ(renderer.ColorSpaces().TransformsMade(), 1u);
    EXPECT_EQ(renderer.ColorSpaces().SpacesMade(), 1u);
    // Both in the profile's colours: sRGB, so very nearly what they say.
    const auto near = [](QRgb pixel, int red, int green, int blue) {
        return std::abs(qRed(pixel) - red) <= 1 && std::abs(qGreen(pixel) - green) <= 1 &&
               std::abs(qBlue(pixel) - blue) <= 1;
    };
    EXPECT_TRUE(near(renderer.Bitmap().pixel(100, 150), 204, 77, 26));
    EXPECT_TRUE(near(renderer.Bitmap().pixel(100, 50), 128, 128, 128));
}

} // namespace
} // namespace pw::pdf

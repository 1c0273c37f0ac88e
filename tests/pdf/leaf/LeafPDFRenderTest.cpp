// Pages rendered to picture files through the façade, read back by djpeg:
// their size follows the resolution, page numbers are clamped, the selected
// page stays, and a failed render leaves no file behind.

#include "pdf/leaf/LeafPDF.h"

#include "pdf/document/PDFTestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>

using namespace pw::pdf;
using pw::test::Quoted;
using pw::test::RunCommand;
using pw::test::TPDFFileBuilder;

namespace {

// Page 1: 200 x 100 points, white, with a blue-grey box round its centre.
// Page 2: 300 x 300 points, all red.
std::string TwoPageFile()
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R >>");
    file.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 6 0 R >>");
    file.Stream(5, "0.2 0.4 0.8 rg 50 25 100 50 re f");
    file.Stream(6, "1 0 0 rg 0 0 300 300 re f");
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

struct TPicture {
    int Width = 0;
    int Height = 0;
    std::string Pixels; // RGB rows
    const unsigned char* At(int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(Pixels.data()) + (std::size_t(y) * Width + x) * 3;
    }
};

// The JPEG decoded by djpeg; empty when it is no JPEG file.
TPicture DecodeWithDjpeg(const std::filesystem::path& jpeg)
{
    const std::filesystem::path ppm = jpeg.string() + ".ppm";
    TPicture picture;
    if (RunCommand("djpeg -pnm -outfile " + Quoted(ppm) + " " + Quoted(jpeg)) != 0)
        return picture;
    const std::string bytes = pw::test::ReadBytes(ppm);
    std::filesystem::remove(ppm);
    int maxValue = 0, consumed = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &picture.Width, &picture.Height, &maxValue, &consumed) != 3)
        return {};
    picture.Pixels = bytes.substr(std::size_t(consumed) + 1);
    if (picture.Pixels.size() != std::size_t(picture.Width) * std::size_t(picture.Height) * 3)
        return {};
    return picture;
}

void ExpectColour(const TPicture& picture, int x, int y, int r, int g, int b)
{
    const unsigned char* pixel = picture.At(x, y);
    SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
    EXPECT_NEAR(pixel[0], r, 10);
    EXPECT_NEAR(pixel[1], g, 10);
    EXPECT_NEAR(pixel[2], b, 10);
}

class LeafPDFRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pw::test::WriteBytes(FFolder / "pages.pdf", TwoPageFile());
        ASSERT_EQ(FLeaf.LoadFromFile((FFolder / "pages.pdf").string()), 1);
    }
    std::string File(const std::string& name) const { return (FFolder / name).string(); }

    pw::test::TScratchFolder FFolder;
    TLeafPDF FLeaf;
};

TEST_F(LeafPDFRenderTest, RendersThePageAsAJPEGOfItsSizeAtTheResolution)
{
    struct TCase {
        double Resolution;
        int32_t Page;
        int Width, Height;
        int CentreR, CentreG, CentreB;
    };
    const TCase cases[] = {
        {144, 1, 400, 200, 51, 102, 204},
        {72, 1, 200, 100, 51, 102, 204},
        // Page 0 and below render page 1, a page past the end the last page.
        {144, 0, 400, 200, 51, 102, 204},
        {72, -4, 200, 100, 51, 102, 204},
        {72, 2, 300, 300, 255, 0, 0},
        {36, 9, 150, 150, 255, 0, 0},
    };
    ASSERT_EQ(FLeaf.MakePageCurrent(2), 1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Resolution) + " dpi, page " + std::to_string(c.Page));
        const std::string file = File("page.jpg");
        ASSERT_EQ(FLeaf.RenderPageImageToFile(c.Resolution, c.Page, 1, file), 1) << FLeaf.RenderErrorText();
        EXPECT_EQ(FLeaf.RenderErrorText(), "");
        const TPicture picture = DecodeWithDjpeg(file);
        ASSERT_EQ(picture.Width, c.Width);
        ASSERT_EQ(picture.Height, c.Height);
        ExpectColour(picture, c.Width / 2, c.Height / 2, c.CentreR, c.CentreG, c.CentreB);
        if (c.CentreR != 255)
            ExpectColour(picture, 2, 2, 255, 255, 255);
        // Rendering selects nothing: the page selected before stays.
        EXPECT_EQ(FLeaf.CurrentPageNumber(), 2);
    }
}

TEST_F(LeafPDFRenderTest, WritesPNGAndBMPFilesOfTheSameSize)
{
    const auto u32 = [](const std::string& bytes, std::size_t at, bool bigEndian) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[at + std::size_t(bigEndian ? i : 3 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    };
    ASSERT_EQ(FLeaf.RenderPageImageToFile(144, 1, 5, File("page.png")), 1) << FLeaf.RenderErrorText();
    const std::string png = pw::test::ReadBytes(File("page.png"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(u32(png, 16, true), 400u);
    EXPECT_EQ(u32(png, 20, true), 200u);

    ASSERT_EQ(FLeaf.RenderPageImageToFile(144, 1, 0, File("page.bmp")), 1) << FLeaf.RenderErrorText();
    const std::string bmp = pw::test::ReadBytes(File("page.bmp"));
    ASSERT_GT(bmp.size(), 26u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(u32(bmp, 18, false), 400u);
    EXPECT_EQ(std::abs(int32_t(u32(bmp, 22, false))), 200);
}

TEST_F(LeafPDFRenderTest, AFileThatCannotBeCreatedGivesTwo)
{
    const std::string paths[] = {File("no such folder/page.jpg"), FFolder.Path().string(), ""};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FLeaf.RenderPageImageToFile(96, 1, 1, path), 2);
        EXPECT_NE(FLeaf.RenderErrorText(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(File("no such folder")));
    EXPECT_TRUE(std::filesystem::is_directory(FFolder.Path()));
}

TEST_F(LeafPDFRenderTest, AFailedRenderGivesZeroAndLeavesNoFile)
{
    // A picture kind that is not written here; an older file of the name goes too.
    const std::string file = File("page.eps");
    pw::test::WriteBytes(file, "older");
    EXPECT_EQ(FLeaf.RenderPageImageToFile(96, 1, 4, file), 0);
    EXPECT_NE(FLeaf.RenderErrorText(), "");
    EXPECT_FALSE(std::filesystem::exists(file));
    // The next good render clears the error text.
    EXPECT_EQ(FLeaf.RenderPageImageToFile(96, 1, 1, File("page.jpg")), 1);
    EXPECT_EQ(FLeaf.RenderErrorText(), "");
}

// Renders with files capped at 256 bytes, so that writing the picture fails
// half way; exits 0 when that gave 0, an error text and no file.
[[noreturn]] void ExitAfterACutRender(TLeafPDF& leaf, const std::string& file)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = 256;
    setrlimit(RLIMIT_FSIZE, &cap);
    const int result = leaf.RenderPageImageToFile(144, 1, 1, file);
    std::_Exit(result == 0 && !leaf.RenderErrorText().empty() && !std::filesystem::exists(file) ? 0 : 1);
}

TEST_F(LeafPDFRenderTest, APictureCutShortWhileWrittenIsRemoved)
{
    const std::string file = File("cut.jpg");
    EXPECT_EXIT(ExitAfterACutRender(FLeaf, file), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace

// The document's default optional-content configuration decides what a
// rendered page shows: a group listed under /OFF stays hidden, its
// neighbour under /ON shows.
TEST(LeafPDFRenderOptionalContent, TheCatalogsDefaultConfigurationHidesGroupsSetOff)
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] "
                   "/D << /ON [6 0 R] /OFF [5 0 R] >> >> >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                   "/Resources << /Properties << /Off 5 0 R /On 6 0 R >> >> >>");
    file.Stream(4, "/OC /Off BDC 1 0 0 rg 0 0 100 100 re f EMC /OC /On BDC 0 0 1 rg 100 0 100 100 re f EMC");
    file.Object(5, "<< /Type /OCG /Name (Hidden) >>");
    file.Object(6, "<< /Type /OCG /Name (Shown) >>");
    file.Finish("/Root 1 0 R");
    pw::test::TScratchFolder folder;
    pw::test::WriteBytes(folder / "layers.pdf", file.Bytes);
    TLeafPDF leaf;
    ASSERT_EQ(leaf.LoadFromFile((folder / "layers.pdf").string()), 1);
    const std::string jpeg = (folder / "layers.jpg").string();
    ASSERT_EQ(leaf.RenderPageImageToFile(72, 1, 1, jpeg), 1) << leaf.RenderErrorText();
    const TPicture picture = DecodeWithDjpeg(jpeg);
    ASSERT_EQ(picture.Width, 200);
    ExpectColour(picture, 50, 50, 255, 255, 255);
    ExpectColour(picture, 150, 50, 0, 0, 255);
}

// The fonts and glyph masks that a document's pages keep from page to page
// on one thread: parsed once, dropped least recently used first past their
// limit, and never a cause of other pixels than a page drawn on its own.

#include "pdf/render/PDFRenderCache.h"

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/render/EmbeddedTestFonts.h"
#include "pdf/render/PDFRenderer.h"

#include "pdf/document/PDFTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pw::pdf {
namespace {

using pw::test::EmbeddedTestFonts;
using pw::test::TEmbeddedTestFonts;

// One page per content, all with the embedded test fonts (objects 10 to 32).
std::string PagesFile(const TEmbeddedTestFonts& fonts, const std::vector<std::string>& contents)
{
    pw::test::TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const int page = 100 + 2 * int(i);
        kids += std::to_string(page) + " 0 R ";
        file.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(page + 1) +
                              " 0 R /Resources << /Font << " + fonts.Resources + " >> >> >>");
        file.Stream(page + 1, contents[i]);
    }
    file.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
    pw::test::WriteRenderObjects(file, fonts.Objects);
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

std::string Line(const TEmbeddedTestFonts& fonts, const std::string& font, int y)
{
    return "BT /" + font + " 11 Tf 6 " + std::to_string(y) + " Td " + fonts.Shown(font, "Quick brown fox") + " Tj ET ";
}

class RenderCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!EmbeddedTestFonts().Usable)
            GTEST_SKIP() << "the installed fonts to embed are missing";
    }
    void Open(const std::string& pdf) { ASSERT_TRUE(FDocument.LoadFromString(pdf)); }
    QImage Render(int page, TPDFRenderCache* cache)
    {
        FDocument.PageTree().SelectPage(page);
        TPDFRenderer renderer(FContext);
        renderer.SetCache(cache);
        renderer.SetResolution(96);
        renderer.SetPage(FDocument.PageTree().SelectedPageDictionary());
        renderer.RenderPage();
        EXPECT_EQ(renderer.ErrorText(), "");
        return renderer.Bitmap().copy();
    }
    TPDFContext FContext;
    TPDFDocument FDocument{FContext};
};

TEST_F(RenderCacheTest, FontsAndMasksAreMadeOnceForTheDocument)
{
    const TEmbeddedTestFonts& fonts = EmbeddedTestFonts();
    const std::string page = Line(fonts, "T1", 70) + Line(fonts, "TT", 50) + Line(fonts, "T3", 30);
    Open(PagesFile(fonts, {page, page, page}));
    TPDFRenderCache cache(FContext);
    const QImage first = Render(1, &cache);
    const uint64_t loads = cache.Fonts().Loads();
    const uint64_t masks = cache.Glyphs().Made();
    EXPECT_EQ(loads, 3u);
    EXPECT_GT(masks, 0u);
    for (int n : {2, 3})
        EXPECT_EQ(Render(n, &cache), first) << n;
    EXPECT_EQ(cache.Fonts().Loads(), loads);
    EXPECT_EQ(cache.Glyphs().Made(), masks);
}

// Pages drawn in any order, with fonts dropped and loaded again on the
// way, give the pixels that each page gives on its own.
TEST_F(RenderCacheTest, PixelsDoNotDependOnThePagesBefore)
{
    const TEmbeddedTestFonts& fonts = EmbeddedTestFonts();
    Open(PagesFile(fonts, {Line(fonts, "T1", 70) + Line(fonts, "CID", 40), Line(fonts, "CF", 60),
                           Line(fonts, "T1", 50) + Line(fonts, "T3", 30) + Line(fonts, "TT", 10)}));
    std::vector<QImage> alone;
    for (int n = 1; n <= 3; ++n)
        alone.push_back(Render(n, nullptr));
    for (std::size_t limit : {std::size_t(32) << 20, std::size_t(1)}) {
        FContext.Limits().FontCacheBytes = limit;
        TPDFRenderCache cache(FContext);
        for (int n : {3, 1, 2, 3, 1})
            EXPECT_EQ(Render(n, &cache), alone[std::size_t(n - 1)]) << "page " << n << ", limit " << limit;
    }
}

// Past its limit the cache keeps the fonts of the latest page and drops
// the others, with their masks.
TEST_F(RenderCacheTest, FontsUsedLeastRecentlyGoFirst)
{
    const TEmbeddedTestFonts& fonts = EmbeddedTestFonts();
    Open(PagesFile(fonts, {Line(fonts, "T1", 70), Line(fonts, "CF", 70), Line(fonts, "T1", 70)}));
    // A limit that holds either font, not both.
    std::size_t limit = 0;
    for (int n : {1, 2}) {
        TPDFRenderCache measure(FContext);
        Render(n, &measure);
        limit = std::max(limit, measure.Fonts().MemoryUse());
    }
    FContext.Limits().FontCacheBytes = limit;
    TPDFRenderCache cache(FContext);
    Render(1, &cache);
    const std::size_t type1Masks = cache.Glyphs().Bytes();
    Render(2, &cache);
    EXPECT_EQ(cache.Fonts().Count(), 2u);
    const std::size_t bothMasks = cache.Glyphs().Bytes();
    // Before the third page the Type 1 font, used least recently, goes with its masks.
    cache.BeginPage();
    EXPECT_EQ(cache.Fonts().Count(), 1u);
    EXPECT_LE(cache.Fonts().MemoryUse(), limit);
    EXPECT_EQ(cache.Glyphs().Bytes(), bothMasks - type1Masks);
    Render(3, &cache);
    EXPECT_EQ(cache.Fonts().Loads(), 3u);
}

TEST_F(RenderCacheTest, GlyphMasksStayWithinTheirLimit)
{
    const TEmbeddedTestFonts& fonts = EmbeddedTestFonts();
    std::string page;
    // Many sizes of many glyphs: far more masks than the limit holds.
    for (int size = 4; size < 40; ++size)
        page += "BT /TT " + std::to_string(size) + " Tf 2 50 Td (abcdefghijklmnopqrstuvwxyz) Tj ET ";
    Open(PagesFile(fonts, {page}));
    FContext.Limits().GlyphMaskCacheBytes = 64 << 10;
    TPDFRenderCache cache(FContext);
    Render(1, &cache);
    EXPECT_GT(cache.Glyphs().Made(), cache.Glyphs().Count());
    EXPECT_LE(cache.Glyphs().Bytes(), std::size_t(64) << 10);
}

} // namespace
} // namespace pw::pdf

#include "GlyphTestSupport.h"
#include "support/TestSupport.h"

#include "pdf/fonts/InstalledFonts.h"
#include "pdf/fonts/LeafPDFTTFVector.h"
#include "pdf/fonts/LeafPDFTrueTypeRasterizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace pw::pdf;
using namespace pw::test;

namespace {

const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TFakeFontSource : public TInstalledFontSource {
public:
    std::vector<std::string> EnumerateFamilies(int) override { return {}; }
    std::string FindFontFile(std::string_view family) override
    {
        const auto found = Files.find(std::string(family));
        return found == Files.end() ? std::string() : found->second;
    }
    std::map<std::string, std::string> Files;
};

TEST(SystemFontRasterizer, DrawsCharactersOfTheInstalledFont)
{
    TFakeFontSource source;
    source.Files["DejaVu Sans"] = DejaVuSans;
    TPDFSimpleTrueTypeRasterizer rasterizer(&source);
    rasterizer.GetFont().Face = "DejaVu Sans";
    TPDFTrueTypeRasterizer2 embedded;
    embedded.LoadFromString(ReadBinaryFile(DejaVuSans));
    for (const auto& [code, name] :
         std::vector<std::pair<int, std::string>>{{65, "A"}, {0xE9, "eacute"}, {0x3A9, "Omega"}}) {
        TRecordingCanvas canvas;
        ASSERT_EQ(rasterizer.DrawGlyph(&canvas, TPDFGlyphMatrix{}, "CID:" + std::to_string(code), 0, 0), 1);
        // Our own parser and FreeType reach the same outline (within FreeType's whole units).
        TRecordingCanvas own;
        embedded.DrawGlyph(&own, TPDFGlyphMatrix{}, name, 0, 0);
        ASSERT_FALSE(canvas.Outline().empty()) << name;
        EXPECT_EQ(CompareOutlines(own.Outline(), canvas.Outline(), 0.5 * 1000 / 2048 + 1e-6), "") << name;
    }
    // Offset first, then the matrix.
    TRecordingCanvas moved, plain;
    rasterizer.DrawGlyph(&plain, TPDFGlyphMatrix{}, "GID:65", 0, 0);
    rasterizer.DrawGlyph(&moved, TPDFGlyphMatrix{0.01, 0, 0, 0.01, 3, 4}, "GID:65", 100, 0);
    TOutline expected = plain.Outline();
    ShiftOutline(expected, 100);
    ASSERT_FALSE(expected.empty());
    EXPECT_NEAR(moved.Outline()[0].StartX, expected[0].StartX * 0.01 + 3, 1e-9);
    EXPECT_NEAR(moved.Outline()[0].StartY, expected[0].StartY * 0.01 + 4, 1e-9);

    TRecordingCanvas none;
    EXPECT_EQ(rasterizer.DrawGlyph(&none, TPDFGlyphMatrix{}, "A", 0, 0), 0);
    EXPECT_EQ(rasterizer.DrawGlyph(&none, TPDFGlyphMatrix{}, "CID:0", 0, 0), 0);
    // A font that is not installed draws nothing, but the code counts as drawn.
    rasterizer.GetFont().Face = "No Such Family";
    EXPECT_EQ(rasterizer.DrawGlyph(&none, TPDFGlyphMatrix{}, "CID:65", 0, 0), 1);
    EXPECT_EQ(none.Calls, 0);
}

TEST(SystemFontRasterizer, OversizedSystemFontIsReplacedByArial)
{
    TempFolder folder;
    const std::string huge = folder.file("huge.ttf").toStdString();
    {
        std::ofstream(huge, std::ios::binary) << "x";
    }
    std::filesystem::resize_file(huge, MaxSystemFontFileSize + 1); // sparse: nothing is written
    TFakeFontSource source;
    source.Files["Huge"] = huge;
    source.Files["Arial"] = DejaVuSans;
    TPDFTrueTypeRasterizer2 rasterizer(&source);
    rasterizer.GetFont().Face = "Huge";
    rasterizer.LoadSystemFontData();
    EXPECT_EQ(rasterizer.GetFont().Face, "Arial");
    EXPECT_GT(rasterizer.Parser().GlyphCount(), 1000);
    EXPECT_FALSE(rasterizer.IsCFFFlavoured());
    EXPECT_EQ(rasterizer.DrawGlyph(nullptr, {}, "A", 0, 0), 1);

    source.Files["Nimbus"] = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    rasterizer.GetFont().Face = "Nimbus";
    rasterizer.LoadSystemFontData();
    EXPECT_TRUE(rasterizer.IsCFFFlavoured());
    EXPECT_FALSE(rasterizer.SystemFontData().empty());
}

} // namespace

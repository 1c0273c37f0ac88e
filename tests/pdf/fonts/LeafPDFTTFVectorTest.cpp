/*
 * Compares glyph outlines drawn by the rasterizers that load installed fonts against the library's
 * own TrueType parser and FreeType, and checks how font files are found. TFakeFontSource maps
 * family names to fixed paths, so tests choose exactly which file a family resolves to, while
 * TFontconfigFontSource queries the real installed fonts. The tests cover glyph addressing by CID
 * and GID strings, applying the x offset before the matrix, and the size limit that swaps an
 * oversized file for Arial. They also cover CFF-flavoured OpenType files, missing files, and
 * matching bold and italic styles.
 */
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

// The tests read DejaVu Sans from this fixed path, so it must be installed there.
const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TFakeFontSource : public TInstalledFontSource {
public:
    std::vector<std::string> EnumerateFamilies(int) override { return {}; }
    std::string FindFontFile(std::string_view family, bool, bool) override
    {
        // An unknown family gives an empty path, which the rasterizers treat as a font that is not
        // installed.
        const auto found = Files.find(std::string(family));
        return found == Files.end() ? std::string() : found->second;
    }
    std::map<std::string, std::string> Files;
};

TEST(SystemFontRasterizer, DrawsCharactersOfTheInstalledFont)
{
    TFakeFontSource source;
    source.Files["DejaVu Sans"] = DejaVuSans;
    // The simple rasterizer addresses glyphs as "CID:" plus a Unicode code or "GID:" plus a glyph
    // index, and returns 1 when it draws.
    TPDFSimpleTrueTypeRasterizer rasterizer(&source);
    rasterizer.GetFont().Face = "DejaVu Sans";
    TPDFTrueTypeRasterizer2 embedded;
    embedded.LoadFromString(ReadBinaryFile(DejaVuSans));
    for (const auto& [code, name] :
         std::vector<std::pair<int, std::string>>{{65, "A"}, {0xE9, "eacute"}, {0x3A9, "Omega"}}) {
        TRecordingCanvas canvas;
        ASSERT_EQ(rasterizer.DrawGlyph(&canvas, TPDFMatrix{}, "CID:" + std::to_string(code), 0, 0), 1);
        // Our own parser and FreeType reach the same outline (within FreeType's whole units).
        TRecordingCanvas own;
        embedded.DrawGlyph(&own, TPDFMatrix{}, name, 0, 0);
        ASSERT_FALSE(canvas.Outline().empty()) << name;
        // The tolerance is half a unit of a 2048-unit em scaled to 1000 units, about 0.244, plus a
        // small slack, which allows for FreeType's rounding to whole units.
        EXPECT_EQ(CompareOutlines(own.Outline(), canvas.Outline(), 0.5 * 1000 / 2048 + 1e-6), "") << name;
    }
    // Offset first, then the matrix.
    TRecordingCanvas moved, plain;
    rasterizer.DrawGlyph(&plain, TPDFMatrix{}, "GID:65", 0, 0);
    rasterizer.DrawGlyph(&moved, TPDFMatrix{0.01, 0, 0, 0.01, 3, 4}, "GID:65", 100, 0);
    TOutline expected = plain.Outline();
    ShiftOutline(expected, 100);
    ASSERT_FALSE(expected.empty());
    // The start point is (x + 100) * 0.01 + 3 and y * 0.01 + 4: the offset of 100 is in glyph
    // units and is scaled together with the glyph.
    EXPECT_NEAR(moved.Outline()[0].StartX, expected[0].StartX * 0.01 + 3, 1e-9);
    EXPECT_NEAR(moved.Outline()[0].StartY, expected[0].StartY * 0.01 + 4, 1e-9);

    TRecordingCanvas none;
    // A plain glyph name without a CID: or GID: prefix is not drawn by this rasterizer, and CID:0
    // draws nothing.
    EXPECT_EQ(rasterizer.DrawGlyph(&none, TPDFMatrix{}, "A", 0, 0), 0);
    EXPECT_EQ(rasterizer.DrawGlyph(&none, TPDFMatrix{}, "CID:0", 0, 0), 0);
    // A character the font lacks, or a font that is not installed, draws
    // nothing and says so.
    EXPECT_EQ(rasterizer.DrawGlyph(&none, TPDFMatrix{}, "CID:" + std::to_string(0xF8FF), 0, 0), 0);
    rasterizer.GetFont().Face = "No Such Family";
    EXPECT_EQ(rasterizer.DrawGlyph(&none, TPDFMatrix{}, "CID:65", 0, 0), 0);
    // No failed call reached the canvas at all.
    EXPECT_EQ(none.Calls, 0);
}

TEST(SystemFontRasterizer, OversizedSystemFontIsReplacedByArial)
{
    TempFolder folder;
    const std::string huge = folder.file("huge.ttf").toStdString();
    {
        std::ofstream(huge, std::ios::binary) << "x";
    }
    // One byte over MaxSystemFontFileSize is enough for the file to be rejected.
    std::filesystem::resize_file(huge, MaxSystemFontFileSize + 1); // sparse: nothing is written
    TFakeFontSource source;
    source.Files["Huge"] = huge;
    source.Files["Arial"] = DejaVuSans;
    TPDFTrueTypeRasterizer2 rasterizer(&source);
    rasterizer.GetFont().Face = "Huge";
    rasterizer.LoadSystemFontData();
    // Rejecting the file switches the face to Arial, which this source maps to DejaVu, so the
    // glyph count and drawing come from DejaVu; a null canvas still reports the glyph as drawn.
    EXPECT_EQ(rasterizer.GetFont().Face, "Arial");
    EXPECT_GT(rasterizer.Parser().GlyphCount(), 1000);
    EXPECT_FALSE(rasterizer.IsCFFFlavoured());
    EXPECT_EQ(rasterizer.DrawGlyph(nullptr, {}, "A", 0, 0), 1);

    source.Files["Nimbus"] = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    rasterizer.GetFont().Face = "Nimbus";
    rasterizer.LoadSystemFontData();
    // An OpenType file with CFF outlines sets IsCFFFlavoured and keeps its font data.
    EXPECT_TRUE(rasterizer.IsCFFFlavoured());
    EXPECT_FALSE(rasterizer.SystemFontData().empty());

    // A file that is gone keeps its face and draws nothing: the font
    // collection then takes Arial itself and says so.
    source.Files["Gone"] = folder.file("gone.ttf").toStdString();
    rasterizer.GetFont().Face = "Gone";
    rasterizer.LoadSystemFontData();
    EXPECT_EQ(rasterizer.GetFont().Face, "Gone");
    EXPECT_EQ(rasterizer.Parser().GlyphCount(), 0);
    EXPECT_FALSE(rasterizer.IsCFFFlavoured());
    EXPECT_EQ(rasterizer.DrawGlyph(nullptr, {}, "A", 0, 0), 0);
}

TEST(InstalledFonts, FontconfigMatchesFamilyWeightAndSlant)
{
    // The packages of packages.txt install DejaVu, Liberation and the URW fonts.
    struct TCase {
        const char* Family;
        bool Bold, Italic;
        const char* File;
    };
    const TCase cases[] = {
        {"DejaVu Sans", false, false, "DejaVuSans.ttf"},
        {"DejaVu Sans", true, false, "DejaVuSans-Bold.ttf"},
        {"DejaVu Serif", true, false, "DejaVuSerif-Bold.ttf"},
        {"Nimbus Sans", false, true, "NimbusSans-Italic.otf"},
        {"D050000L", false, false, "D050000L.otf"},
        // The substitute names find their metric-compatible stand-ins.
        {"Arial", false, false, "LiberationSans-Regular.ttf"},
        {"Arial", true, false, "LiberationSans-Bold.ttf"},
        {"Arial", true, true, "LiberationSans-BoldItalic.ttf"},
        {"TimesNewRoman", false, false, "LiberationSerif-Regular.ttf"},
        {"Times New Roman", false, true, "LiberationSerif-Italic.ttf"},
        {"CourierNew", true, false, "LiberationMono-Bold.ttf"},
        {"Courier", false, false, "NimbusMonoPS-Regular.otf"},
        // A family that nothing stands for gets no file, not a fallback.
        {"No Such Family", false, false, ""},
    };
    TFontconfigFontSource fontconfig;
    for (const TCase& c : cases) {
        const std::string path = fontconfig.FindFontFile(c.Family, c.Bold, c.Italic);
        // Only file names are compared, so the tests do not depend on where the fonts are
        // installed; the repeated query must return the same path.
        EXPECT_EQ(std::filesystem::path(path).filename().string(), c.File) << c.Family << " " << c.Bold << c.Italic;
        EXPECT_EQ(fontconfig.FindFontFile(c.Family, c.Bold, c.Italic), path);
    }
}

TEST(SystemFontRasterizer, ArialIsDrawnWithLiberationSansInItsStyle)
{
    const std::string liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-";
    for (const bool bold : {false, true}) {
        const std::string file = liberation + (bold ? "Bold.ttf" : "Regular.ttf");
        TPDFTrueTypeRasterizer2 expected;
        expected.LoadFromString(ReadBinaryFile(file));
        TPDFTrueTypeRasterizer2 substituted;
        // With no source given, the default lookup resolves Arial, and its outline must match the
        // Liberation Sans file of the same weight exactly.
        substituted.GetFont().Face = "Arial";
        substituted.GetFont().Bold = bold;
        substituted.LoadSystemFontData();
        TRecordingCanvas own, wanted;
        ASSERT_EQ(substituted.DrawGlyph(&own, TPDFMatrix{}, "A", 0, 0), 1);
        expected.DrawGlyph(&wanted, TPDFMatrix{}, "A", 0, 0);
        ASSERT_FALSE(wanted.Outline().empty());
        EXPECT_EQ(CompareOutlines(wanted.Outline(), own.Outline(), 1e-9), "") << bold;

        TPDFSimpleTrueTypeRasterizer simple;
        simple.GetFont().Face = "Arial";
        simple.GetFont().Bold = bold;
        TRecordingCanvas outline;
        ASSERT_EQ(simple.DrawGlyph(&outline, TPDFMatrix{}, "CID:65", 0, 0), 1);
        bool ok = false;
        // The simple rasterizer's outline for code 65 must match the outline FreeTypeOutline reads
        // from the same file.
        EXPECT_EQ(CompareOutlines(FreeTypeOutline(file, 65, true, ok), outline.Outline(), 1e-6), "") << bold;
    }
}

} // namespace

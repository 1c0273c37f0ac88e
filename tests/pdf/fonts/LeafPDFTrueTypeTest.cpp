/*
 * Tests the TrueType parser and rasterizer against fonts built in memory with TSfntBuilder and
 * against the installed DejaVu Sans file. FreeType serves as the reference for glyph counts,
 * names, cmaps, advances and outlines. Each glyph is drawn through Draw into a TRecordingCanvas,
 * and its Outline or command Log is then checked. Synthetic fonts are also saved as fuzz seeds,
 * and are written to a temporary folder when FreeType needs a file path. The cases cover table
 * parsing, damaged tables keeping defaults, composite nesting, scaling to 1000 units, glyph choice
 * through cmaps and post names, widths from post names, and handing CFF-flavoured fonts to the CFF
 * decoder.
 */
#include "GlyphTestSupport.h"
#include "SfntBuilder.h"
#include "support/FuzzSeed.h"
#include "support/TestSupport.h"

#include "pdf/fonts/LeafPDFTrueTypeParser.h"
#include "pdf/fonts/LeafPDFTrueTypeRasterizer.h"
#include "pdf/fonts/LeafPDFType1.h"

#include <gtest/gtest.h>

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H

using namespace pw::pdf;
using namespace pw::test;

namespace {

const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Outline coordinates of a closed square, all on-curve, running 0..500 on both axes; several tests
// use it as the base contour.
const std::vector<TTestPoint> Square = {{0, 0, true}, {0, 500, true}, {500, 500, true}, {500, 0, true}};

// Draws a key through the identity and gives the recorded outline.
TOutline Draw(TPDFFontRasterizer& rasterizer, const std::string& key, int* result = nullptr)
{
    // The canvas records every path command, so the outline can be compared without rendering.
    TRecordingCanvas canvas;
    // The identity matrix and a zero offset leave the coordinates in the rasterizer's own output
    // units. The return value (1 when a glyph was drawn) is only reported through result.
    const int drawn = rasterizer.DrawGlyph(&canvas, TPDFMatrix(), key, 0, 0);
    if (result)
        *result = drawn;
    return canvas.Outline();
}

std::string WriteFont(const TempFolder& folder, const std::string& data)
{
    // FreeType opens fonts by path, so the bytes are written to a file inside the temporary
    // folder, and the folder must outlive any use of the path.
    const std::string path = folder.file("font.ttf").toStdString();
    WriteFileBytes(QString::fromStdString(path), QByteArray(data.data(), qsizetype(data.size())));
    return path;
}

TEST(TrueTypeParser, SyntheticTablesReadAsStored)
{
    TSfntBuilder font;
    // Five points whose flags are 0x01, then 0x09 repeated three more times.
    std::string repeated;
    // One contour, a zero bounding box, last point index 4 (five points) and no instructions.
    // After that come flag 0x01 (on-curve) and flag 0x09 (on-curve with repeat) with a repeat
    // count of 3, giving 1 + 1 + 3 = 5 flags.
    PutU16(repeated, 1);
    for (int i = 0; i < 4; ++i)
        PutU16(repeated, 0);
    PutU16(repeated, 4);
    PutU16(repeated, 0);
    PutU8(repeated, 0x01);
    PutU8(repeated, 0x09);
    PutU8(repeated, 3);
    // The flags set no short-vector bits, so each coordinate is a 16-bit delta: five x deltas of
    // 10 accumulate to 10, 20, 30, 40, 50, followed by five y deltas.
    for (int i = 0; i < 10; ++i)
        PutU16(repeated, 10);
    std::string composite;
    // 0xFFFF is -1 contours, which marks a composite glyph, followed by a zero bounding box.
    PutU16(composite, 0xFFFF);
    for (int i = 0; i < 4; ++i)
        PutU16(composite, 0);
    for (int glyph : {1, 2}) {
        // The first component uses 0x0023: word arguments, x/y values and more components to
        // follow. The second uses 0x0002: byte arguments, x/y values and the last component.
        PutU16(composite, glyph == 1 ? 0x0023 : 0x0002);
        PutU16(composite, glyph);
        if (glyph == 1) {
            PutU16(composite, 300);
            // Read as signed 16 bits, 0xFF00 is -256. In the byte branch below, 0xFB read as a
            // signed byte is -5.
            PutU16(composite, 0xFF00);
        } else {
            PutU8(composite, 5);
            PutU8(composite, 0xFB);
        }
    }
    // Glyph 0 is empty. A units-per-em value of 8 is rejected by the parser, which then falls back
    // to 2048.
    font.SetGlyphs({"", repeated, composite, SimpleGlyph({Square})}, 8);
    font.SetMetrics({400, 600});
    font.SetPostNames({"zero", "first", "second", "third"});
    const std::string data = font.Build();
    WriteFuzzSeed("pdf/fonts", "fuzz_pdf_truetype", "synthetic.ttf", data);

    TPDFTrueTypeParser parser;
    parser.LoadFromString(data);
    ASSERT_EQ(parser.GlyphCount(), 4);
    // unitsPerEm 8 is outside 16..16384.
    EXPECT_EQ(parser.UnitsPerEm(), 2048);
    const TTrueTypeGlyph simple = parser.GetGlyph(1);
    EXPECT_EQ(simple.Flags, (std::vector<uint8_t>{0x01, 0x09, 0x09, 0x09, 0x09}));
    EXPECT_EQ(simple.X, (std::vector<int32_t>{10, 20, 30, 40, 50}));
    const TTrueTypeGlyph parts = parser.GetGlyph(2);
    ASSERT_EQ(parts.Components.size(), 2u);
    EXPECT_EQ(parts.Components[0].Argument1, 300);
    EXPECT_EQ(parts.Components[0].Argument2, -256);
    EXPECT_EQ(parts.Components[0].XScale, 1.0);
    EXPECT_EQ(parts.Components[0].Scale01, 0.0);
    EXPECT_EQ(parts.Components[1].Argument1, 5);
    EXPECT_EQ(parts.Components[1].Argument2, -5);
    EXPECT_EQ(parser.GlyphName(1), "first");
    EXPECT_EQ(parser.GlyphIndexOfName("third"), 3);
    // Advances are scaled to thousandths with integer division: 400 * 1000 / 2048 = 195.
    EXPECT_EQ(parser.GetAdvance(0), 400 * 1000 / 2048);
    EXPECT_EQ(parser.GetAdvance(3), 600 * 1000 / 2048);
    EXPECT_EQ(parser.IsCFF(), 0u);
    // Out-of-range glyph indices, in both directions, give an empty glyph rather than failing.
    EXPECT_EQ(parser.GetGlyph(4).NumberOfContours, 0);
    EXPECT_EQ(parser.GetGlyph(-1).NumberOfContours, 0);
}

TEST(TrueTypeParser, DamagedTablesKeepTheirDefaults)
{
    TSfntBuilder font;
    font.SetGlyphs({SimpleGlyph({Square}), SimpleGlyph({Square})});
    std::string loca;
    // Glyph 0 spans 0..40 of glyf. Glyph 1 ends far past the table, so it reads as empty while
    // glyph 0 stays readable.
    PutU32(loca, 0);
    PutU32(loca, 40);
    PutU32(loca, 0x00FFFFF0); // beyond glyf
    font.SetTable("loca", loca);
    font.SetTable("CFF ", "x");
    TPDFTrueTypeParser parser;
    // The sfnt version passed here is the one SfntTag reports as "OTTO", and together with the
    // "CFF " table it makes IsCFF non-zero.
    parser.LoadFromString(font.Build(0x4F54544F));
    EXPECT_EQ(parser.SfntTag(), "OTTO");
    EXPECT_GT(parser.IsCFF(), 0u);
    EXPECT_EQ(parser.GetGlyph(0).NumberOfContours, 1);
    EXPECT_EQ(parser.GetGlyph(1).NumberOfContours, 0);

    TSfntBuilder headless;
    headless.SetMetrics({1024});
    // Without a head table, units per em stays 2048, so an advance of 1024 scales to 1024 * 1000 /
    // 2048 = 500.
    parser.LoadFromString(headless.Build());
    EXPECT_EQ(parser.UnitsPerEm(), 2048);
    EXPECT_EQ(parser.GetAdvance(0), 500);

    // The inputs are an empty string, a WOFF-style header and a truncated sfnt. Each load replaces
    // the earlier font, and every glyph reads as empty with the fallback advance of 750.
    for (const std::string& bad : {std::string(), std::string("wOFF\0\0\0\0", 8), font.Build().substr(0, 30)}) {
        parser.LoadFromString(bad);
        EXPECT_EQ(parser.GetGlyph(0).NumberOfContours, 0);
        EXPECT_EQ(parser.GetAdvance(0), 750);
    }
}

TEST(TrueTypeParser, DejaVuTablesAgreeWithFreeType)
{
    const std::string data = ReadBinaryFile(DejaVuSans);
    ASSERT_FALSE(data.empty()) << "fonts-dejavu-core is not installed";
    TPDFTrueTypeParser parser;
    parser.LoadFromString(data);
    ASSERT_EQ(parser.GlyphCount(), FreeTypeGlyphCount(DejaVuSans));
    // Only every seventh glyph is checked, so that the test stays short.
    for (int g = 0; g < parser.GlyphCount(); g += 7)
        EXPECT_EQ(parser.GlyphName(g), FreeTypeGlyphName(DejaVuSans, uint32_t(g))) << g;

    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, DejaVuSans.c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
    // Platform 3, encoding 1 is the Windows Unicode cmap, which matches the Unicode charmap
    // selected in FreeType.
    const int unicode = parser.FindCmap(3, 1);
    ASSERT_GE(unicode, 0);
    const TTrueTypeCmap cmap = parser.GetCmap(unicode);
    ASSERT_GT(cmap.Codes.size(), 1000u);
    for (std::size_t i = 0; i < cmap.Codes.size(); ++i)
        ASSERT_EQ(cmap.Glyphs[i], FT_Get_Char_Index(face, cmap.Codes[i])) << cmap.Codes[i];
    // 'A' (0x41) must map to glyph 36. The widths test below relies on the same glyph.
    EXPECT_EQ(cmap.Glyphs[std::size_t(std::find(cmap.Codes.begin(), cmap.Codes.end(), 0x41u) - cmap.Codes.begin())],
              36);
    for (int g = 0; g < parser.GlyphCount(); g += 11) {
        ASSERT_EQ(FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE), 0);
        // FreeType's unscaled advance is converted with the same truncating integer formula the
        // parser uses.
        EXPECT_EQ(parser.GetAdvance(g), int(face->glyph->metrics.horiAdvance * 1000 / face->units_per_EM)) << g;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(TrueTypeRasterizer, EveryDejaVuGlyphMatchesFreeType)
{
    TPDFTrueTypeRasterizer2 rasterizer;
    rasterizer.LoadFromString(ReadBinaryFile(DejaVuSans));
    const int count = rasterizer.Parser().GlyphCount();
    ASSERT_GT(count, 1000);
    int composites = 0;
    for (int g = 0; g < count; ++g) {
        bool ok = false;
        TOutline expected = FreeTypeOutline(DejaVuSans, uint32_t(g), false, ok);
        ASSERT_TRUE(ok) << g;
        int drawn = 0;
        const TOutline actual = Draw(rasterizer, "GID:" + std::to_string(g), &drawn);
        ASSERT_EQ(drawn, 1);
        // FreeType keeps whole font units: it halves off-curve pairs in them
        // and rounds the points of composites (placed by their own box).
        const bool composite = rasterizer.Parser().GetGlyph(g).IsComposite();
        // One font unit of DejaVu's 2048 per em, in the rasterizer's thousandths: about 0.488.
        const double unit = 1000.0 / 2048;
        // It also moves some outlines by a unit to the hmtx side bearing.
        if (!expected.empty() && !actual.empty()) {
            const double dx = actual[0].StartX - expected[0].StartX;
            // Only a shift smaller than about one unit is treated as the side-bearing move. Larger
            // differences are left for CompareOutlines to report.
            if (std::fabs(dx) > 0.1 && std::fabs(dx) < unit * 1.01)
                ShiftOutline(expected, dx);
        }
        // For example, a simple glyph may differ by 0.5 * 0.488, about 0.244, and a composite by
        // 1.6 units, about 0.781.
        const std::string difference = CompareOutlines(expected, actual, (composite ? 1.6 : 0.5) * unit + 1e-6);
        ASSERT_TRUE(difference.empty()) << "glyph " << g << ": " << difference;
        composites += composite ? 1 : 0;
    }
    EXPECT_GT(composites, 100);
    // Names and Unicode keys reach the same glyphs as FreeType's cmap.
    for (const char* name : {"A", "Aring", "eacute", "quotesingle"}) {
        bool ok = false;
        const TOutline expected = FreeTypeOutline(DejaVuSans, GlyphNameToUnicode(name), true, ok);
        // Each name is drawn by name and compared with the glyph FreeType reaches through the
        // Unicode value of that name.
        EXPECT_EQ(CompareOutlines(expected, Draw(rasterizer, name), 0.25), "") << name;
    }
}

TEST(TrueTypeRasterizer, CompositeOffsetsScalesAndNesting)
{
    TempFolder folder;
    TSfntBuilder font;
    // F2Dot14 has 14 fraction bits, so 16384 is 1.0 and 8192 is 0.5.
    const int halfScale = 8192; // 0.5 in F2Dot14
    font.SetGlyphs({
        SimpleGlyph({Square}), SimpleGlyph({Square}), CompositeGlyph({{0x0002 | 0x0008, 1, 100, 0, {halfScale}}}),
        CompositeGlyph({{0x0002, 2, 0, 50, {}}, {0x0002, 1, 600, 0, {}}}),
        CompositeGlyph({{0x0002, 4, 0, 0, {}}, {0x0002, 1, 0, 0, {}}}), // includes itself
        CompositeGlyph({{0x0002, 6, 10, 0, {}}}), CompositeGlyph({{0x0002, 7, 10, 0, {}}}),
        CompositeGlyph({{0x0002, 8, 10, 0, {}}}), CompositeGlyph({{0x0002, 9, 10, 0, {}}}),
        CompositeGlyph({{0x0002, 1, 10, 0, {}}}),
        CompositeGlyph({{0x0002 | 0x0080, 1, 0, 0, {0, 16384, -16384, 0}}}), // a quarter turn
    });
    const std::string data = font.Build();
    WriteFuzzSeed("pdf/fonts", "fuzz_pdf_truetype", "composites.ttf", data);
    const std::string path = WriteFont(folder, data);
    TPDFTrueTypeRasterizer2 rasterizer;
    rasterizer.LoadFromString(data);

    // Glyph 2 halves the square to 0..250 and moves it by 100, so it starts at x 100, and its
    // second segment ends at (350, 250).
    const TOutline half = Draw(rasterizer, "GID:2");
    ASSERT_EQ(half.size(), 1u);
    EXPECT_DOUBLE_EQ(half[0].StartX, 100);
    EXPECT_DOUBLE_EQ(half[0].Segments[1].P[0], 350);
    EXPECT_DOUBLE_EQ(half[0].Segments[1].P[1], 250);
    // Glyph 2 uses a uniform scale, glyph 3 nests glyph 2 beside a moved square, and glyph 10 uses
    // a 2x2 matrix of 0, 1, -1, 0.
    for (int g : {2, 3, 10}) {
        bool ok = false;
        const TOutline expected = FreeTypeOutline(path, uint32_t(g), false, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(CompareOutlines(expected, Draw(rasterizer, "GID:" + std::to_string(g))), "") << g;
    }
    // A glyph that includes itself draws its other parts once.
    EXPECT_EQ(Draw(rasterizer, "GID:4").size(), 1u);
    // Five levels of nesting: the square at the bottom lies beyond the limit of four.
    EXPECT_TRUE(Draw(rasterizer, "GID:5").empty());
    // Starting from glyph 6, the chain is one level shorter, so the square is within the limit and
    // is drawn.
    EXPECT_EQ(Draw(rasterizer, "GID:6").size(), 1u);
}

TEST(TrueTypeRasterizer, OutlinesScaleToAThousandUnitsAndOffOnlyContoursClose)
{
    TSfntBuilder font;
    // A contour with no on-curve points gets an implied on-curve point midway between each pair of
    // neighbours, which gives four quadratic segments.
    const std::vector<TTestPoint> offOnly = {{0, 0, false}, {0, 2048, false}, {2048, 2048, false}, {2048, 0, false}};
    font.SetGlyphs({SimpleGlyph({Square}), SimpleGlyph({offOnly})}, 2048);
    TPDFTrueTypeRasterizer2 rasterizer;
    rasterizer.LoadFromString(font.Build());
    TRecordingCanvas canvas;
    // At 2048 units per em, the off-curve points scale by 1000 / 2048. The offset of 5 is added in
    // those thousandths before the matrix applies.
    EXPECT_EQ(rasterizer.DrawGlyph(&canvas, TPDFMatrix{2, 0, 0, 2, 10, 20}, "GID:1", 5, 0), 1);
    EXPECT_EQ(canvas.Log, "MQQQQZ");
    const TOutline outline = canvas.Outline();
    ASSERT_EQ(outline.size(), 1u);
    // Halfway between the last and the first point, offset by 5 and then through the matrix.
    EXPECT_DOUBLE_EQ(outline[0].StartX, (500 + 5) * 2 + 10);
    EXPECT_DOUBLE_EQ(outline[0].StartY, 0 * 2 + 20);
    // The final segment returns to the starting point, which closes the contour.
    EXPECT_DOUBLE_EQ(outline[0].Segments.back().P[4], outline[0].StartX);
}

TEST(TrueTypeRasterizer, GlyphChoiceThroughCmapsAndNames)
{
    TSfntBuilder font;
    std::vector<std::string> glyphs;
    for (int i = 0; i < 70; ++i)
        glyphs.push_back(SimpleGlyph({{{0, 0, true}, {i * 10, 100, true}, {i * 10, 0, true}}}));
    font.SetGlyphs(glyphs);
    // A (3, 0) symbol cmap whose codes lie at 0xF000 plus a byte.
    font.SetCmap({{3, 0}}, {{0xF041, 7}, {0xF042, 8}});
    TPDFTrueTypeRasterizer2 symbolic;
    symbolic.SetSymbolic(4);
    const std::string data = font.Build();
    WriteFuzzSeed("pdf/fonts", "fuzz_pdf_truetype", "symbolic.ttf", data);
    symbolic.LoadFromString(data);
    // CID 65 is 0x41, and it is found at 0xF041. GID 66 is likewise found at 0xF042 in this
    // symbolic font.
    EXPECT_EQ(symbolic.ChooseGlyph("CID:65"), 7);
    EXPECT_EQ(symbolic.ChooseGlyph("GID:66"), 8);
    EXPECT_EQ(symbolic.ChooseGlyph("GID:67"), 67); // no entry: the glyph number stands
    // An index beyond the 70 glyphs falls back to glyph 0.
    EXPECT_EQ(symbolic.ChooseGlyph("GID:900"), 0);
    TRecordingCanvas canvas;
    EXPECT_EQ(symbolic.DrawGlyph(&canvas, {}, "CID:65", 0, 0), 1);
    // Glyph 7's second point is at x 70, which confirms that glyph 7 was drawn.
    EXPECT_EQ(canvas.Outline()[0].Segments[0].P[0], 70);

    // A non-symbolic font still maps CID keys through its cmap.
    TPDFTrueTypeRasterizer2 plain;
    plain.LoadFromString(data);
    EXPECT_EQ(plain.ChooseGlyph("CID:65"), 7);
    EXPECT_EQ(plain.ChooseGlyph("GID:65"), 65);

    // Codes out of order and repeated: a character takes its first entry, a
    // low byte the last entry that has it.
    font.SetCmap({{3, 1}}, {{0x00C5, 12}, {0x0041, 13}, {0x0041, 14}, {0x0141, 15}});
    font.SetPostNames(std::vector<std::string>(70, "g"));
    TPDFTrueTypeRasterizer2 unicode;
    unicode.LoadFromString(font.Build());
    EXPECT_EQ(unicode.ChooseGlyph("Aring"), 12);
    EXPECT_EQ(unicode.ChooseGlyph("A"), 13);
    EXPECT_EQ(unicode.ChooseGlyph("Lslash"), 15);
    // CID 65 has low byte 0x41. The last entry with that low byte is 0x0141, so the result is
    // glyph 15, while the name "A" takes the first entry for 0x0041, glyph 13.
    EXPECT_EQ(unicode.ChooseGlyph("CID:65"), 15);
    EXPECT_EQ(unicode.ChooseGlyph("CID:197"), 12);
    // Every glyph has the post name "g", and a name lookup returns the highest index that carries
    // it.
    EXPECT_EQ(unicode.ChooseGlyph("g"), 69); // the last glyph of that post name
    EXPECT_EQ(unicode.ChooseGlyph("nosuchglyph"), 0);

    // Shapes are built once per key.
    EXPECT_EQ(unicode.DrawGlyph(nullptr, {}, "A", 0, 0), 1);
    EXPECT_EQ(unicode.DrawGlyph(nullptr, {}, "A", 0, 0), 1);
    // With a null canvas, DrawGlyph still builds the shape and reports 1. The second draw reuses
    // the cached entry.
    EXPECT_EQ(unicode.ShapeCache().Count(), 1u);
    TPDFTrueTypeRasterizer2 empty;
    // A rasterizer that was never loaded draws nothing and returns 0.
    EXPECT_EQ(empty.DrawGlyph(nullptr, {}, "A", 0, 0), 0);
}

TEST(TrueTypeRasterizer, WidthsFromPostNames)
{
    TPDFTrueTypeRasterizer2 rasterizer;
    rasterizer.LoadFromString(ReadBinaryFile(DejaVuSans));
    TGlyphNames names;
    names[65] = "A";
    names[66] = "nosuchglyph";
    TGlyphWidths widths{};
    widths[66] = 123;
    // Only codes whose names resolve to a glyph get new widths. Code 66's name is unknown, so its
    // preset 123 stays.
    rasterizer.SetWidthsFromFont(names, widths);
    // "A" resolves to glyph 36, as checked against FreeType's cmap above.
    EXPECT_EQ(widths[65], rasterizer.Parser().GetAdvance(36));
    EXPECT_EQ(widths[66], 123);
}

TEST(TrueTypeRasterizer, DingbatsSubstituteIsDrawnByTheCFFReader)
{
    const std::string dingbats = "/usr/share/fonts/opentype/urw-base35/D050000L.otf";
    const std::unique_ptr<TPDFFontRasterizer> rasterizer = CreateDingbatsRasterizer();
    // Dingbat glyphs come from a CFF-flavoured OpenType font, so the factory returns the Type
    // 1/CFF decoder.
    ASSERT_NE(dynamic_cast<TPDFType1Decoder*>(rasterizer.get()), nullptr);
    for (const std::string name : {"a1", "a100", "a191"}) {
        const int index = FreeTypeGlyphIndex(dingbats, name);
        ASSERT_GT(index, 0) << name;
        bool ok = false;
        const TOutline expected = FreeTypeOutline(dingbats, uint32_t(index), false, ok);
        ASSERT_TRUE(ok && !expected.empty()) << name;
        int drawn = 0;
        EXPECT_EQ(CompareOutlines(expected, Draw(*rasterizer, name, &drawn), 0.01), "") << name;
        EXPECT_EQ(drawn, 1) << name;
    }
    // Glyph 0 is its .notdef (empty in this font), drawn as such.
    int drawn = 0;
    EXPECT_TRUE(Draw(*rasterizer, "GID:0", &drawn).empty());
    EXPECT_EQ(drawn, 1);

    // The TrueType rasterizer cannot read CFF outlines, and says so.
    TPDFTrueTypeRasterizer2 trueType;
    trueType.LoadFromString(ReadBinaryFile(dingbats));
    EXPECT_TRUE(trueType.IsCFFFlavoured());
    // The font is recognised as CFF, so the rasterizer draws no glyph and returns 0.
    EXPECT_EQ(trueType.DrawGlyph(nullptr, TPDFMatrix(), "a1", 0, 0), 0);
    // TrueType outlines stay with the TrueType rasterizer.
    const std::unique_ptr<TPDFFontRasterizer> dejaVu = CreateFontProgramRasterizer(ReadBinaryFile(DejaVuSans));
    EXPECT_NE(dynamic_cast<TPDFTrueTypeRasterizer2*>(dejaVu.get()), nullptr);
}

} // namespace

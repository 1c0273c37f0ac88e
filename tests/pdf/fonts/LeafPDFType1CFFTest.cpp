#include "CFFBuilder.h"
#include "GlyphTestSupport.h"
#include "support/FuzzSeed.h"
#include "support/TestSupport.h"

#include "pdf/fonts/LeafPDFType1.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pw::pdf;
using namespace pw::test;

namespace {

const std::string UrwOpenType = "/usr/share/fonts/opentype/urw-base35/";

TEST(CFFDecoder, EveryUrwOpenTypeGlyphMatchesFreeType)
{
    WriteFuzzSeed("pdf/fonts", "fuzz_pdf_cff", "dingbats.otf", ReadBinaryFile(UrwOpenType + "D050000L.otf"));
    for (const std::string file : {"NimbusSans-Regular.otf", "C059-BdIta.otf", "D050000L.otf"}) {
        const std::string path = UrwOpenType + file;
        TPDFType1Decoder decoder;
        ASSERT_EQ(decoder.LoadCFF(ReadBinaryFile(path)), 1) << file;
        EXPECT_EQ(decoder.Mode(), TPDFType1Decoder::ModeCFF);
        EXPECT_FALSE(decoder.IsCIDKeyed());
        EXPECT_EQ(decoder.WidthScale(), 1.0);
        ASSERT_EQ(decoder.GlyphCount(), FreeTypeGlyphCount(path));
        for (int g = 0; g < decoder.GlyphCount(); ++g) {
            const std::string& name = decoder.GlyphNames()[std::size_t(g)];
            ASSERT_EQ(name, FreeTypeGlyphName(path, uint32_t(g))) << g;
            bool ok = false;
            const TOutline expected = FreeTypeOutline(path, uint32_t(g), false, ok);
            ASSERT_TRUE(ok) << name;
            TRecordingCanvas canvas;
            EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFGlyphMatrix(), name, 0, 0), 1) << name;
            ASSERT_EQ(CompareOutlines(expected, canvas.Outline(), 0.01), "") << file << " " << name;
        }
    }
}

uint16_t SidOf(const std::string& name)
{
    for (int sid = 0; sid < 391; ++sid)
        if (CFFStandardString(sid) == name)
            return uint16_t(sid);
    return 0;
}

std::string WriteTemp(const TempFolder& folder, const std::string& name, const std::string& data)
{
    const std::string path = folder.file(QString::fromStdString(name)).toStdString();
    WriteFileBytes(QString::fromStdString(path), QByteArray(data.data(), qsizetype(data.size())));
    return path;
}

// Glyphs that exercise widths, hint masks behind subroutines, flex,
// arithmetic and accents, in units of 2000 per em.
TCFFFont PlainFont()
{
    TCFFFont font;
    font.FontMatrixScale = "0.0005";
    std::vector<std::string> subrs(1300, TType2().Op(11).Bytes());
    TType2 stems;
    for (int i = 0; i < 10; ++i)
        stems.N(i * 100).N(20);
    subrs[0] = stems.Op(18).Op(11).Bytes();
    subrs[1] = TType2().Op(19).Raw("\xFF\xC0").N(0).N(0).Op(21).Op(11).Bytes();
    font.LocalSubrs = {subrs};
    font.CharStrings = {
        TType2().Op(14).Bytes(),
        // A: width 500, then a move by (100, 50).
        TType2().N(500).N(100).N(50).Op(21).N(400).N(0).N(0).N(400).Op(5).N(-400).Op(6).Op(14).Bytes(),
        // B: ten stems from a subroutine, a two-byte mask here and one in a subroutine.
        TType2()
            .N(0 - 1131)
            .Op(10)
            .Op(19)
            .Raw("\xAA\x80")
            .N(50)
            .N(60)
            .Op(21)
            .N(0 - 1131 + 1)
            .Op(10)
            .N(300)
            .N(0)
            .N(0)
            .N(300)
            .Op(5)
            .Op(14)
            .Bytes(),
        // C: hflex from (0, 300).
        TType2()
            .N(0)
            .N(300)
            .Op(21)
            .N(100)
            .N(50)
            .N(100)
            .N(100)
            .N(100)
            .N(50)
            .N(100)
            .Escape(34)
            .N(0)
            .N(-300)
            .Op(5)
            .Op(14)
            .Bytes(),
        // D: 5 0 index, 1 2 3 4 4 -1 roll, (100 + 50) * 2, 8 / 2.
        TType2()
            .N(5)
            .N(0)
            .Escape(29)
            .Op(21)
            .N(1)
            .N(2)
            .N(3)
            .N(4)
            .N(4)
            .N(-1)
            .Escape(30)
            .Op(5)
            .N(100)
            .N(50)
            .Escape(10)
            .N(2)
            .Escape(24)
            .N(0)
            .Op(5)
            .N(8)
            .N(2)
            .Escape(12)
            .N(9)
            .Op(5)
            .Op(14)
            .Bytes(),
        // acute, and Aacute made of A and acute through endchar.
        TType2()
            .N(200)
            .N(900)
            .Op(21)
            .N(100)
            .N(100)
            .N(-50)
            .N(0)
            .Op(5)
            .N(10)
            .N(20)
            .N(30)
            .N(40)
            .N(50)
            .N(-60)
            .Op(8)
            .Op(14)
            .Bytes(),
        TType2().N(300).N(400).N(65).N(194).Op(14).Bytes(),
        // flex1 and a curve mix.
        TType2()
            .N(0)
            .N(100)
            .Op(21)
            .N(50)
            .N(10)
            .N(50)
            .N(10)
            .N(50)
            .N(0)
            .N(50)
            .N(-10)
            .N(50)
            .N(-10)
            .N(30)
            .Escape(37)
            .N(100)
            .N(0)
            .N(50)
            .N(50)
            .N(0)
            .N(100)
            .N(30)
            .N(40)
            .Op(24)
            .N(-100)
            .N(50)
            .N(10)
            .N(20)
            .N(30)
            .N(40)
            .N(50)
            .N(-60)
            .Op(25)
            .N(10)
            .N(20)
            .N(30)
            .N(40)
            .N(50)
            .N(60)
            .N(70)
            .N(80)
            .N(90)
            .Op(31)
            .Op(14)
            .Bytes(),
    };
    font.Charset = {SidOf("A"), SidOf("B"), SidOf("C"), SidOf("D"), SidOf("acute"), SidOf("Aacute"), 391};
    font.Strings = {"curves"};
    return font;
}

TEST(CFFDecoder, SyntheticGlyphsMatchFreeType)
{
    TempFolder folder;
    const std::string data = PlainFont().Build();
    WriteFuzzSeed("pdf/fonts", "fuzz_pdf_cff", "synthetic.cff", data);
    const std::string path = WriteTemp(folder, "plain.cff", data);
    TPDFType1Decoder decoder;
    ASSERT_EQ(decoder.LoadCFF(data), 1);
    EXPECT_EQ(decoder.WidthScale(), 0.5);
    ASSERT_EQ(decoder.GlyphCount(), 8);
    EXPECT_EQ(decoder.GlyphNames()[7], "curves");
    for (int g = 1; g < decoder.GlyphCount(); ++g) {
        const std::string& name = decoder.GlyphNames()[std::size_t(g)];
        bool ok = false;
        const TOutline expected = FreeTypeOutline(path, uint32_t(g), false, ok);
        ASSERT_TRUE(ok) << name;
        TRecordingCanvas canvas;
        EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFGlyphMatrix(), name, 0, 0), 1) << name;
        // FreeType draws an accented glyph's accent first; we draw the base first.
        TOutline actual = canvas.Outline();
        if (name == "Aacute")
            std::reverse(actual.begin(), actual.end());
        EXPECT_EQ(CompareOutlines(expected, actual, 0.01), "") << name;
    }
    decoder.GetGlyphProgram("A");
    EXPECT_EQ(GlyphCommandText(decoder.CurrentProgram()[1]), "rmoveto(100,50)");
    EXPECT_EQ(decoder.LastWidth(), 500);
    decoder.GetGlyphProgram("B");
    int masks = 0;
    for (const TGlyphCommand& c : decoder.CurrentProgram())
        if (c.Op == TGlyphOp::HintMask) {
            EXPECT_EQ(c.Args.size(), 10u);
            ++masks;
        }
    EXPECT_EQ(masks, 2);
    // hflex ends at the height it started from.
    TRecordingCanvas flex;
    decoder.DrawGlyph(&flex, TPDFGlyphMatrix(), "C", 0, 0);
    const TOutline c = flex.Outline();
    ASSERT_FALSE(c.empty());
    EXPECT_DOUBLE_EQ(c[0].Segments[1].P[5], c[0].StartY);
    // The offset stays in thousandths of the text size.
    TRecordingCanvas moved;
    decoder.DrawGlyph(&moved, TPDFGlyphMatrix(), "A", 100, 0);
    EXPECT_DOUBLE_EQ(moved.Outline()[0].StartX, 100 * 0.5 + 100);
}

TEST(CFFDecoder, CIDKeyedFontPicksSubroutinesPerFontDict)
{
    TempFolder folder;
    TCFFFont font;
    font.CID = true;
    const std::string body = TType2().N(0).N(0).Op(21).N(-107).Op(10).N(0).N(50).Op(5).Op(14).Bytes();
    font.CharStrings = {TType2().Op(14).Bytes(), body, body, body};
    font.Charset = {10, 42, 43};
    font.FDSelect = {0, 0, 0, 1};
    font.LocalSubrs = {{TType2().N(100).N(0).Op(5).Op(11).Bytes()}, {TType2().N(0).N(100).Op(5).Op(11).Bytes()}};
    const std::string data = font.Build();
    WriteFuzzSeed("pdf/fonts", "fuzz_pdf_cff", "cid.cff", data);
    const std::string path = WriteTemp(folder, "cid.cff", data);
    TPDFType1Decoder decoder;
    ASSERT_EQ(decoder.LoadCFF(data), 1);
    EXPECT_TRUE(decoder.IsCIDKeyed());
    EXPECT_EQ(decoder.GlyphNames()[2], "CID:42");
    for (const auto& [key, cid] : std::vector<std::pair<std::string, uint32_t>>{{"GID:42", 42}, {"CID:43", 43}}) {
        bool ok = false;
        const TOutline expected = FreeTypeOutline(path, cid, false, ok);
        ASSERT_TRUE(ok) << key;
        TRecordingCanvas canvas;
        EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFGlyphMatrix(), key, 0, 0), 1);
        EXPECT_EQ(CompareOutlines(expected, canvas.Outline(), 0.01), "") << key;
    }
    TRecordingCanvas first, second;
    decoder.DrawGlyph(&first, TPDFGlyphMatrix(), "CID:42", 0, 0);
    decoder.DrawGlyph(&second, TPDFGlyphMatrix(), "CID:43", 0, 0);
    EXPECT_EQ(first.Outline()[0].Segments[0].P[0], 100);
    EXPECT_EQ(second.Outline()[0].Segments[0].P[1], 100);
}

TEST(CFFDecoder, DamagedProgramsStayBounded)
{
    TCFFFont font = PlainFont();
    // A subroutine that calls itself, and a charstring of endless calls.
    font.LocalSubrs[0][2] = TType2().N(-1131 + 2).Op(10).Op(11).Bytes();
    font.CharStrings[1] = TType2().N(0).N(0).Op(21).N(-1131 + 2).Op(10).N(10).N(0).Op(5).Op(14).Bytes();
    // Stack operators with counts beyond the stack.
    font.CharStrings[2] =
        TType2().N(1).N(2).N(50).N(1).Escape(30).N(1).N(-9).Escape(29).N(3).N(99).Escape(29).Op(21).Op(14).Bytes();
    const std::string data = font.Build();
    WriteFuzzSeed("pdf/fonts", "fuzz_pdf_cff", "recursive.cff", data);
    TPDFType1Decoder decoder;
    ASSERT_EQ(decoder.LoadCFF(data), 1);
    TRecordingCanvas canvas;
    EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFGlyphMatrix(), "A", 0, 0), 1);
    EXPECT_EQ(canvas.Log, "MLZ");
    EXPECT_EQ(decoder.DrawGlyph(nullptr, TPDFGlyphMatrix(), "B", 0, 0), 1);
    // Cut anywhere, the font reads what it can.
    for (std::size_t size = 0; size < data.size(); size += 7) {
        TPDFType1Decoder cut;
        cut.LoadCFF(std::string_view(data).substr(0, size));
        for (const std::string& name : cut.GlyphNames())
            cut.DrawGlyph(nullptr, TPDFGlyphMatrix(), name, 0, 0);
    }
    EXPECT_EQ(decoder.LoadCFF("OTTO"), 0);
}

} // namespace

/*
 * Tests TPDFType1Decoder on CFF data by comparing its outlines with FreeType's within small
 * tolerances. The data comes from real URW OpenType fonts, from a synthetic TCFFFont that
 * exercises Type 2 operators, from CID-keyed fonts with per-Font-DICT subroutines and matrices,
 * and from damaged or truncated programs. Helpers pull the CFF table out of an OpenType file and
 * rewrite its Top DICT with a new FontMatrix. Another helper builds a CID font whose FDArray
 * offsets can run backward. Test inputs are also saved as fuzz seeds or, when an environment
 * variable names a folder, as fuzz findings.
 */
#include "CFFBuilder.h"
#include "GlyphTestSupport.h"
#include "support/CommaLocale.h"
#include "support/FuzzSeed.h"
#include "support/TestSupport.h"

#include "pdf/fonts/LeafPDFTrueTypeParser.h"
#include "pdf/fonts/LeafPDFType1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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
        // These OpenType fonts are name-keyed with a FontMatrix of 1/1000, so widths need no extra
        // scaling.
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
            EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFMatrix(), name, 0, 0), 1) << name;
            ASSERT_EQ(CompareOutlines(expected, canvas.Outline(), 0.01), "") << file << " " << name;
        }
    }
}

uint16_t SidOf(const std::string& name)
{
    // Performs a linear search through standard string IDs 0..390 and returns 0 when no standard
    // string has the name.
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
    // There are 1300 subroutines, which sets the Type 2 bias to 1131, so an operand of -1131 calls
    // subroutine 0 and -1130 calls subroutine 1. Each unused entry only returns.
    std::vector<std::string> subrs(1300, TType2().Op(11).Bytes());
    TType2 stems;
    for (int i = 0; i < 10; ++i)
        stems.N(i * 100).N(20);
    // Subroutine 0 declares ten stems with hstemhm, so any hint mask that follows needs two bytes.
    subrs[0] = stems.Op(18).Op(11).Bytes();
    // Subroutine 1 places a two-byte hint mask behind a call and then moves by (0, 0).
    subrs[1] = TType2().Op(19).Raw("\xFF\xC0").N(0).N(0).Op(21).Op(11).Bytes();
    font.LocalSubrs = {subrs};
    // Glyph 0 (.notdef) only ends. Glyphs 1..7 take the Charset names below in order.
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
    // SID 391 is the first string after the standard ones, so the seventh glyph takes the name
    // "curves" from Strings.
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
    // A FontMatrix scale of 0.0005, which is 2000 units per em, halves every width into
    // thousandths.
    EXPECT_EQ(decoder.WidthScale(), 0.5);
    ASSERT_EQ(decoder.GlyphCount(), 8);
    EXPECT_EQ(decoder.GlyphNames()[7], "curves");
    // Glyph 0 is .notdef and is skipped.
    for (int g = 1; g < decoder.GlyphCount(); ++g) {
        const std::string& name = decoder.GlyphNames()[std::size_t(g)];
        bool ok = false;
        const TOutline expected = FreeTypeOutline(path, uint32_t(g), false, ok);
        ASSERT_TRUE(ok) << name;
        TRecordingCanvas canvas;
        EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFMatrix(), name, 0, 0), 1) << name;
        // FreeType draws an accented glyph's accent first; we draw the base first.
        TOutline actual = canvas.Outline();
        if (name == "Aacute")
            std::reverse(actual.begin(), actual.end());
        EXPECT_EQ(CompareOutlines(expected, actual, 0.01), "") << name;
    }
    decoder.GetGlyphProgram("A");
    // Glyph A's operands 500, 100, 50 are odd in number for rmoveto, so the first operand is the
    // width and the move is by (100, 50).
    EXPECT_EQ(GlyphCommandText(decoder.CurrentProgram()[1]), "rmoveto(100,50)");
    EXPECT_EQ(decoder.LastWidth(), 500);
    decoder.GetGlyphProgram("B");
    int masks = 0;
    // Each HintMask command is expected to carry ten arguments, one per stem, for both the direct
    // mask and the one inside subroutine 1.
    for (const TGlyphCommand& c : decoder.CurrentProgram())
        if (c.Op == TGlyphOp::HintMask) {
            EXPECT_EQ(c.Args.size(), 10u);
            ++masks;
        }
    EXPECT_EQ(masks, 2);
    // hflex ends at the height it started from.
    TRecordingCanvas flex;
    decoder.DrawGlyph(&flex, TPDFMatrix(), "C", 0, 0);
    const TOutline c = flex.Outline();
    ASSERT_FALSE(c.empty());
    // hflex keeps the start and end y equal. Its second curve's endpoint y must equal the starting
    // y, 300.
    EXPECT_DOUBLE_EQ(c[0].Segments[1].P[5], c[0].StartY);
    // The offset stays in thousandths of the text size.
    TRecordingCanvas moved;
    decoder.DrawGlyph(&moved, TPDFMatrix(), "A", 100, 0);
    // The glyph's own x of 100 is halved to 50 by the 2000-unit scale, and the offset of 100 is
    // added after scaling: 150.
    EXPECT_DOUBLE_EQ(moved.Outline()[0].StartX, 100 * 0.5 + 100);
}

TEST(CFFDecoder, CIDKeyedFontPicksSubroutinesPerFontDict)
{
    TempFolder folder;
    TCFFFont font;
    font.CID = true;
    // The body moves to (0, 0), calls subroutine 0 (bias 107 for a small INDEX), adds a line to
    // (0, 50) and ends.
    const std::string body = TType2().N(0).N(0).Op(21).N(-107).Op(10).N(0).N(50).Op(5).Op(14).Bytes();
    font.CharStrings = {TType2().Op(14).Bytes(), body, body, body};
    // Glyphs 1..3 carry CIDs 10, 42 and 43. FDSelect puts glyph 3, CID 43, in Font DICT 1 and the
    // rest in Font DICT 0.
    font.Charset = {10, 42, 43};
    font.FDSelect = {0, 0, 0, 1};
    // Font DICT 0's subroutine draws a line along x, and Font DICT 1's draws along y, which shows
    // which Private DICT was used.
    font.LocalSubrs = {{TType2().N(100).N(0).Op(5).Op(11).Bytes()}, {TType2().N(0).N(100).Op(5).Op(11).Bytes()}};
    const std::string data = font.Build();
    WriteFuzzSeed("pdf/fonts", "fuzz_pdf_cff", "cid.cff", data);
    const std::string path = WriteTemp(folder, "cid.cff", data);
    TPDFType1Decoder decoder;
    ASSERT_EQ(decoder.LoadCFF(data), 1);
    EXPECT_TRUE(decoder.IsCIDKeyed());
    EXPECT_EQ(decoder.GlyphNames()[2], "CID:42");
    // A GID key and a CID key are each drawn and compared with FreeType's outline for the CID's
    // number.
    for (const auto& [key, cid] : std::vector<std::pair<std::string, uint32_t>>{{"GID:42", 42}, {"CID:43", 43}}) {
        bool ok = false;
        const TOutline expected = FreeTypeOutline(path, cid, false, ok);
        ASSERT_TRUE(ok) << key;
        TRecordingCanvas canvas;
        EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFMatrix(), key, 0, 0), 1);
        EXPECT_EQ(CompareOutlines(expected, canvas.Outline(), 0.01), "") << key;
    }
    TRecordingCanvas first, second;
    decoder.DrawGlyph(&first, TPDFMatrix(), "CID:42", 0, 0);
    decoder.DrawGlyph(&second, TPDFMatrix(), "CID:43", 0, 0);
    EXPECT_EQ(first.Outline()[0].Segments[0].P[0], 100);
    EXPECT_EQ(second.Outline()[0].Segments[0].P[1], 100);
}

TEST(CFFDecoder, FontDictMatricesApplyAfterTheTopDicts)
{
    TempFolder folder;
    TCFFFont font;
    font.CID = true;
    const std::string body = TType2().N(0).N(0).Op(21).N(-107).Op(10).N(0).N(50).Op(5).Op(14).Bytes();
    font.CharStrings = {TType2().Op(14).Bytes(), body, body};
    font.Charset = {42, 43};
    font.FDSelect = {0, 0, 1};
    font.LocalSubrs = {{TType2().N(100).N(0).Op(5).Op(11).Bytes()}, {TType2().N(0).N(100).Op(5).Op(11).Bytes()}};
    // Font DICT matrix with a shear term: relative to 0.001, the value 0.000167 gives a c of
    // 0.167.
    font.FDFontMatrix = {"0.001", "0", "0.000167", "0.001", "0", "0"};
    const std::string data = font.Build();
    const std::string path = WriteTemp(folder, "fdmatrix.cff", data);
    TPDFType1Decoder decoder;
    ASSERT_EQ(decoder.LoadCFF(data), 1);
    EXPECT_NEAR(decoder.GlyphMatrix("CID:43").c, 0.167, 1e-9);
    // The usual pair in CID-keyed fonts: [1 0 0 1 0 0] in the Top DICT and
    // the 1/1000 matrix in each Font DICT.
    font.FontMatrixScale = "1";
    TPDFType1Decoder withTop;
    ASSERT_EQ(withTop.LoadCFF(font.Build()), 1);
    for (const uint32_t cid : {42u, 43u}) {
        const std::string key = "CID:" + std::to_string(cid);
        bool ok = false;
        const TOutline expected = FreeTypeOutline(path, cid, false, ok);
        ASSERT_TRUE(ok && !expected.empty()) << key;
        TRecordingCanvas canvas, top;
        EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFMatrix(), key, 0, 0), 1);
        // The tolerance of 0.52 allows for FreeType rounding sheared points to whole units.
        EXPECT_EQ(CompareOutlines(expected, canvas.Outline(), 0.52), "") << key;
        EXPECT_EQ(withTop.DrawGlyph(&top, TPDFMatrix(), key, 0, 0), 1);
        EXPECT_EQ(CompareOutlines(canvas.Outline(), top.Outline(), 1e-9), "") << key;
    }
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
    EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFMatrix(), "A", 0, 0), 1);
    EXPECT_EQ(canvas.Log, "MLZ");
    EXPECT_EQ(decoder.DrawGlyph(nullptr, TPDFMatrix(), "B", 0, 0), 1);
    // Cut anywhere, the font reads what it can.
    for (std::size_t size = 0; size < data.size(); size += 7) {
        TPDFType1Decoder cut;
        cut.LoadCFF(std::string_view(data).substr(0, size));
        for (const std::string& name : cut.GlyphNames())
            cut.DrawGlyph(nullptr, TPDFMatrix(), name, 0, 0);
    }
    // Bare sfnt tag bytes are not CFF data, so LoadCFF returns 0.
    EXPECT_EQ(decoder.LoadCFF("OTTO"), 0);
}

// The CFF table of an OpenType font.
std::string CFFTable(const std::string& otf)
{
    TPDFTrueTypeParser sfnt;
    // Directory-only mode is enough for FindTable to return a table's offset and length.
    sfnt.SetDirectoryOnly(true);
    sfnt.LoadFromString(otf);
    uint32_t offset = 0, length = 0;
    return sfnt.FindTable("CFF ", offset, length) ? otf.substr(offset, length) : std::string();
}

uint32_t BigEndian(const std::string& data, std::size_t at, std::size_t size)
{
    uint32_t v = 0;
    // Bytes past the end are skipped, so the value holds fewer bytes. For example, 01 02 read with
    // size 2 gives 0x0102.
    for (std::size_t i = 0; i < size && at + i < data.size(); ++i)
        v = v << 8 | uint8_t(data[at + i]);
    return v;
}

// The end of the INDEX at a place in a CFF.
std::size_t IndexEnd(const std::string& cff, std::size_t at)
{
    const uint32_t count = BigEndian(cff, at, 2);
    // An empty INDEX is only its two-byte count.
    if (count == 0)
        return at + 2;
    const uint32_t offSize = uint8_t(cff[at + 2]);
    // Offsets start at 1, so the data begins one byte before the end of the offset array. For
    // example, count 1, offSize 1 and offsets 1, 6 give at + 3 + 2 - 1 + 6 = at + 10.
    return at + 3 + (count + 1) * offSize - 1 + BigEndian(cff, at + 3 + count * offSize, offSize);
}

// A CFF whose Top DICT has the given FontMatrix. The Top DICT is written
// again with every integer as five bytes, so its size, and with it how far
// everything behind it moves, is known before the offsets in it are moved.
std::string WithFontMatrix(const std::string& cff, const std::vector<std::string>& matrix)
{
    // Header byte 2 is the header size, where the Name INDEX starts. The Top DICT INDEX follows
    // it.
    const std::size_t topAt = IndexEnd(cff, uint8_t(cff[2]));
    const std::size_t topEnd = IndexEnd(cff, topAt);
    const uint32_t offSize = uint8_t(cff[topAt + 2]);
    // Only one Top DICT is assumed, so two offsets precede its data.
    const std::size_t dataAt = topAt + 3 + 2 * offSize - 1;
    const std::string dict =
        cff.substr(dataAt + BigEndian(cff, topAt + 3, offSize),
                   BigEndian(cff, topAt + 3 + offSize, offSize) - BigEndian(cff, topAt + 3, offSize));
    struct TOperand {
        bool Integer;
        int32_t Value;
        std::string Raw;
    };
    std::vector<std::pair<int, std::vector<TOperand>>> entries;
    std::vector<TOperand> operands;
    for (std::size_t i = 0; i < dict.size();) {
        const uint32_t b0 = uint8_t(dict[i]);
        // Operand 28 is a signed 16-bit integer and 29 is a 32-bit integer. Operand 30 is a real,
        // kept as raw bytes up to the nibble that ends it.
        if (b0 == 28 || b0 == 29) {
            const std::size_t size = b0 == 28 ? 2 : 4;
            const uint32_t v = BigEndian(dict, i + 1, size);
            operands.push_back({true, b0 == 28 ? int32_t(int16_t(v)) : int32_t(v), {}});
            i += 1 + size;
        } else if (b0 == 30) {
            std::size_t end = i + 1;
            while (end < dict.size() && (uint8_t(dict[end]) & 0x0F) != 0x0F && (uint8_t(dict[end]) >> 4) != 0x0F)
                ++end;
            operands.push_back({false, 0, dict.substr(i, end + 1 - i)});
            i = end + 1;
        } else if (b0 >= 32 && b0 <= 246) {
            // A single-byte integer is b0 - 139. For example, 139 is 0 and 32 is -107.
            operands.push_back({true, int32_t(b0) - 139, {}});
            ++i;
        } else if (b0 >= 247 && b0 <= 254) {
            const int32_t w = uint8_t(dict[i + 1]);
            operands.push_back(
                {true, b0 <= 250 ? (int32_t(b0) - 247) * 256 + w + 108 : -(int32_t(b0) - 251) * 256 - w - 108, {}});
            i += 2;
        } else {
            // Escape 12 adds a second operator byte, which is encoded here as 1200 plus that byte.
            const int op = b0 == 12 ? 1200 + uint8_t(dict[i + 1]) : int(b0);
            i += b0 == 12 ? 2 : 1;
            // Operator 12 7 (FontMatrix) is dropped here, because the new matrix is appended after
            // all other entries.
            if (op != 1207)
                entries.emplace_back(op, operands);
            operands.clear();
        }
    }
    auto encode = [&](int32_t shift) {
        std::string top;
        for (const auto& [op, values] : entries) {
            for (std::size_t k = 0; k < values.size(); ++k) {
                int32_t v = values[k].Value;
                // The shift is applied only to absolute offsets: charset IDs above 2, encoding IDs
                // above 1, CharStrings, the Private offset (its second operand), FDArray and
                // FDSelect.
                const bool offset = (op == 15 && v > 2) || (op == 16 && v > 1) || op == 17 || (op == 18 && k == 1) ||
                                    op == 1236 || op == 1237;
                top += values[k].Integer ? DictInt(offset ? v + shift : v) : values[k].Raw;
            }
            top += DictOp(op);
        }
        for (const std::string& value : matrix)
            top += DictReal(value);
        return top + DictOp(1207);
    };
    // The shift is the change in the Top DICT INDEX size. Because every integer keeps its width,
    // encoding with the shift yields the same size as encoding with 0.
    const int32_t shift = int32_t(CFFIndex({encode(0)}).size()) - int32_t(topEnd - topAt);
    return cff.substr(0, topAt) + CFFIndex({encode(shift)}) + cff.substr(topEnd);
}

TEST(CFFDecoder, SlantedFontMatrixMatchesFreeType)
{
    TempFolder folder;
    const std::string cff = WithFontMatrix(CFFTable(ReadBinaryFile(UrwOpenType + "NimbusSans-Regular.otf")),
                                           {"0.001", "0", "0.000167", "0.001", "0", "0"});
    const std::string path = WriteTemp(folder, "slanted.cff", cff);
    TPDFType1Decoder decoder;
    ASSERT_EQ(decoder.LoadCFF(cff), 1);
    // The Top DICT matrix is normalized by its 0.001 scale, so c becomes 0.167 and widths are left
    // unchanged.
    EXPECT_NEAR(decoder.FontMatrix().c, 0.167, 1e-9);
    EXPECT_EQ(decoder.WidthScale(), 1.0);
    ASSERT_EQ(decoder.GlyphCount(), FreeTypeGlyphCount(path));
    ASSERT_GT(decoder.GlyphCount(), 100);
    for (int g = 0; g < decoder.GlyphCount(); ++g) {
        const std::string& name = decoder.GlyphNames()[std::size_t(g)];
        bool ok = false;
        const TOutline expected = FreeTypeOutline(path, uint32_t(g), false, ok);
        ASSERT_TRUE(ok) << name;
        TRecordingCanvas canvas;
        EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFMatrix(), name, 0, 0), 1) << name;
        // FreeType rounds the slanted points to whole units.
        ASSERT_EQ(CompareOutlines(expected, canvas.Outline(), 0.52), "") << name;
    }
}

TEST(CFFDecoder, RealsReadTheSameUnderACommaLocale)
{
    TempFolder folder;
    TCFFFont font = PlainFont();
    // The real 5E-4 is written with an exponent, which must still read as 0.0005 and so give a
    // width scale of 0.5.
    font.FontMatrixScale = "5E-4";
    const std::string data = font.Build();
    const std::string path = WriteTemp(folder, "exponent.cff", data);
    const std::string slanted = WithFontMatrix(CFFTable(ReadBinaryFile(UrwOpenType + "NimbusSans-Regular.otf")),
                                               {"0.001", "0", "0.000167", "0.001", "0", "0"});
    // Under a locale with a comma as the decimal separator, real operands must still parse the
    // same way.
    NumericCommaLocale comma;
    ASSERT_TRUE(comma.Active());
    TPDFType1Decoder decoder;
    ASSERT_EQ(decoder.LoadCFF(data), 1);
    EXPECT_EQ(decoder.WidthScale(), 0.5);
    bool ok = false;
    const TOutline expected = FreeTypeOutline(path, 1, false, ok);
    ASSERT_TRUE(ok);
    TRecordingCanvas canvas;
    decoder.DrawGlyph(&canvas, TPDFMatrix(), "A", 0, 0);
    EXPECT_EQ(CompareOutlines(expected, canvas.Outline(), 0.01), "");
    TPDFType1Decoder slant;
    ASSERT_EQ(slant.LoadCFF(slanted), 1);
    EXPECT_NEAR(slant.FontMatrix().c, 0.167, 1e-9);
    EXPECT_NEAR(slant.FontMatrix().a, 1, 1e-9);
}

// A CID-keyed font of three glyphs whose Font DICTs all use the same large
// Subrs INDEX; glyph 2 takes Font DICT 2. The FDArray has `count` Font
// DICTs: rising offsets over three copies of one DICT, or, when backward,
// offsets 1, 8, 1, 8 ... that name the same seven bytes again and again.
std::string SharedSubrsFont(int count, bool backward)
{
    // Eighty subroutines of 249 zero operands each, about 20 KB. Subroutine 0 draws a line up by
    // 100.
    std::vector<std::string> subrs(80, std::string(249, char(139)) + char(11));
    subrs[0] = TType2().N(0).N(100).Op(5).Op(11).Bytes();
    // The glyph moves, calls subroutine 0 (bias 107), then draws a line along x: two segments with
    // the subroutine and one without.
    const std::string glyph = TType2().N(0).N(0).Op(21).N(-107).Op(10).N(100).N(0).Op(5).Op(14).Bytes();
    const std::string charStrings = CFFIndex({TType2().Op(14).Bytes(), glyph, glyph});
    // FDSelect format 0 gives one Font DICT per glyph: glyphs 0 and 1 use Font DICT 0, and glyph 2
    // uses Font DICT 2.
    const std::string fdSelect("\x00\x00\x00\x02", 4);
    auto build = [&](int32_t charStringsAt, int32_t fdSelectAt, int32_t fdArrayAt) {
        // The ROS uses SIDs 391 and 392, which are "Adobe" and "Identity" from the String INDEX
        // below.
        const std::string top = DictInt(391) + DictInt(392) + DictInt(0) + DictOp(1230) + DictInt(charStringsAt) +
                                DictOp(17) + DictInt(fdSelectAt) + DictOp(1237) + DictInt(fdArrayAt) + DictOp(1236);
        return std::string("\x01\x00\x04\x04", 4) + CFFIndex({"Shared"}) + CFFIndex({top}) +
               CFFIndex({"Adobe", "Identity"}) + CFFIndex({});
    };
    // The layout is measured with zero offsets. This works because DictInt writes each offset in
    // the same number of bytes whatever its value.
    const int32_t charStringsAt = int32_t(build(0, 0, 0).size());
    const int32_t fdSelectAt = charStringsAt + int32_t(charStrings.size());
    const int32_t privateAt = fdSelectAt + int32_t(fdSelect.size());
    // The Private DICT holds only Subrs at offset 4, so the subroutine INDEX starts right after
    // these four bytes.
    const std::string privateDict{char(28), 0, 4, char(19)};
    const std::string subrIndex = CFFIndex(subrs);
    const int32_t fdArrayAt = privateAt + int32_t(privateDict.size() + subrIndex.size());
    // Each Font DICT is seven bytes: Private size 4 and offset privateAt. This is why forward
    // offsets step by 7.
    const std::string fontDict{char(28), 0, 4, char(28), char(privateAt >> 8), char(privateAt & 0xFF), char(18)};
    std::string fdArray{char(count >> 8), char(count & 0xFF), char(1)};
    for (int i = 0; i <= count; ++i)
        fdArray.push_back(char(backward ? (i % 2 ? 8 : 1) : 1 + 7 * i));
    for (int i = 0; i < (backward ? 1 : count); ++i)
        fdArray += fontDict;
    return build(charStringsAt, fdSelectAt, fdArrayAt) + charStrings + fdSelect + privateDict + subrIndex + fdArray;
}

// Saved among the findings of the CFF fuzz target, where it replays.
void WriteCFFFinding(const std::string& name, const std::string& bytes)
{
    const char* root = std::getenv("PW_WRITE_FUZZ_SEEDS");
    // Findings are written only when the environment variable names a folder.
    if (!root || !*root)
        return;
    const std::filesystem::path folder = std::filesystem::path(root) / "pdf/fonts/findings/fuzz_pdf_cff";
    std::filesystem::create_directories(folder);
    // The file is truncated first, so writing again replaces the earlier finding.
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(CFFDecoder, IndexWhoseOffsetsFallEndsThere)
{
    auto segments = [](TPDFType1Decoder& decoder, const std::string& key) {
        TRecordingCanvas canvas;
        EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFMatrix(), key, 0, 0), 1) << key;
        const TOutline outline = canvas.Outline();
        return outline.empty() ? std::size_t(0) : outline[0].Segments.size();
    };
    TPDFType1Decoder intact;
    ASSERT_EQ(intact.LoadCFF(SharedSubrsFont(3, false)), 1);
    EXPECT_EQ(segments(intact, "GID:1"), 2u);
    EXPECT_EQ(segments(intact, "GID:2"), 2u);
    // 16000 Font DICTs over seven bytes: read, each would take the 20 KB of
    // subroutines again. The INDEX ends at its first falling offset, so
    // Font DICT 2 does not exist and glyph 2 calls no subroutine.
    const std::string backward = SharedSubrsFont(16000, true);
    WriteCFFFinding("backward-fdarray.cff", backward);
    TPDFType1Decoder damaged;
    ASSERT_EQ(damaged.LoadCFF(backward), 1);
    EXPECT_EQ(segments(damaged, "GID:1"), 2u);
    // Font DICT 2 is cut off by the falling offsets, so glyph 2's call reaches no subroutine and
    // draws only its own line.
    EXPECT_EQ(segments(damaged, "GID:2"), 1u);
    // A CharStrings INDEX whose fourth offset falls keeps two glyphs.
    TCFFFont font = PlainFont();
    std::string data = font.Build();
    const std::string charStrings = CFFIndex(font.CharStrings);
    const std::size_t at = data.find(charStrings);
    ASSERT_NE(at, std::string::npos);
    // The offsets are taken as four bytes wide: at + 3 skips count and offSize, 4 * 3 skips three
    // offsets, and + 3 reaches the fourth offset's low byte. Zeroing it drops the fourth offset
    // below the third, so the INDEX ends after two entries.
    data[at + 3 + 4 * 3 + 3] = 0; // its low byte
    TPDFType1Decoder cut;
    ASSERT_EQ(cut.LoadCFF(data), 1);
    EXPECT_EQ(cut.GlyphCount(), 2);
}

} // namespace

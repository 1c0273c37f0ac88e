/*
 * Checks TPDFType1Decoder against FreeType outlines, using the installed URW fonts and synthetic
 * fonts built with TCharString and BuildType1Font. The tests cover splitting the font into its
 * three parts, the header and private parsing, glyph programs, seac, flex, Subr nesting, deferred
 * private scanning, binary strings cut short and FontFile streams. Every test calls LoadType1Data
 * or LoadType1Stream, then ParseType1Header, then ParseType1Private or DeferType1Private, and only
 * then asks for glyphs or draws them. Several tests also write fuzz seeds made of "Length1
 * Length2", a newline and the raw font bytes.
 */
#include "GlyphTestSupport.h"
#include "Type1Builder.h"
#include "support/CommaLocale.h"
#include "support/FuzzSeed.h"
#include "support/TestSupport.h"

#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/fonts/LeafPDFType1.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pw::pdf;
using namespace pw::test;

namespace {

// Directory the URW tests read their .t1 files from, both for the decoder and for FreeType; those
// tests rely on the URW base-35 fonts being installed there.
const std::string UrwType1 = "/usr/share/fonts/type1/urw-base35/";

// Font bytes plus the three lengths a FontFile stream dictionary gives: clear-text part, encrypted
// part, then the zero-and-cleartomark trailer.
struct TType1Parts {
    std::string Data;
    int64_t Length1 = 0, Length2 = 0, Length3 = 0;
};

// A URW .t1 file (clear text, binary encrypted part, zeros and
// cleartomark) split as an embedded FontFile gives it.
TType1Parts ToFontFile(const std::string& file)
{
    TType1Parts parts;
    std::size_t eexec = file.find("eexec");
    const std::size_t mark = file.rfind("cleartomark");
    // With either marker missing, Data stays empty and all three lengths stay zero.
    if (eexec == std::string::npos || mark == std::string::npos)
        return parts;
    // Steps past the five letters of "eexec" and any line breaks, so Length1 ends exactly at the
    // first encrypted byte.
    eexec += 5;
    while (eexec < file.size() && (file[eexec] == '\r' || file[eexec] == '\n'))
        ++eexec;
    std::size_t end = mark;
    // Walks back from cleartomark over the zero padding and line breaks, never past the start of
    // the encrypted part, so Length2 cannot go negative.
    while (end > eexec && (file[end - 1] == '0' || file[end - 1] == '\r' || file[end - 1] == '\n'))
        --end;
    // The bytes are kept whole and the lengths alone split them, so Length1 + Length2 + Length3
    // always equals the file size.
    parts.Data = file;
    parts.Length1 = int64_t(eexec);
    parts.Length2 = int64_t(end - eexec);
    parts.Length3 = int64_t(file.size() - end);
    return parts;
}

void LoadUrw(TPDFType1Decoder& decoder, const std::string& file)
{
    const TType1Parts parts = ToFontFile(ReadBinaryFile(UrwType1 + file));
    if (file == "D050000L.t1")
        WriteFuzzSeed("pdf/fonts", "fuzz_pdf_type1", "dingbats.bin",
                      std::to_string(parts.Length1) + " " + std::to_string(parts.Length2) + "\n" + parts.Data);
    // ASSERT inside this helper leaves only the helper, so the loop in the calling test goes on to
    // use the decoder.
    ASSERT_EQ(decoder.LoadType1Data(parts.Data, parts.Length1, parts.Length2, parts.Length3), 1) << file;
    ASSERT_EQ(decoder.ParseType1Header(), 1);
    // The result of the private parse is not checked here; the glyph count asserted by the caller
    // shows whether it worked.
    decoder.ParseType1Private();
}

TEST(Type1Decoder, EveryUrwGlyphMatchesFreeType)
{
    // Covers a sans-serif face, an italic face and a symbol face.
    for (const std::string file : {"NimbusSans-Regular.t1", "C059-Italic.t1", "D050000L.t1"}) {
        TPDFType1Decoder decoder;
        LoadUrw(decoder, file);
        ASSERT_GT(decoder.GlyphCount(), 100) << file;
        int compared = 0;
        for (const std::string& name : decoder.GlyphNames()) {
            // FreeType finds the glyph by the same name the decoder reports, so both sides draw
            // the same charstring.
            const int index = FreeTypeGlyphIndex(UrwType1 + file, name);
            ASSERT_GE(index, 0) << name;
            bool ok = false;
            const TOutline expected = FreeTypeOutline(UrwType1 + file, uint32_t(index), false, ok);
            ASSERT_TRUE(ok) << name;
            TRecordingCanvas canvas;
            // Identity matrix and origin 0,0, so the recorded points stay in the same units as the
            // FreeType outline they are compared with.
            EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFMatrix(), name, 0, 0), 1) << name;
            const std::string difference = CompareOutlines(expected, canvas.Outline(), 0.01);
            ASSERT_EQ(difference, "") << file << " " << name;
            ++compared;
        }
        // Each name from GlyphNames went through one comparison, so the count must equal
        // GlyphCount.
        EXPECT_EQ(compared, decoder.GlyphCount());
    }
}

TEST(Type1Decoder, SlantedFontMatrixMatchesFreeType)
{
    TempFolder folder;
    std::string file = ReadBinaryFile(UrwType1 + "NimbusSans-Regular.t1");
    const std::string upright = "/FontMatrix [0.001 0.0 0.0 0.001 0.0 0.0]";
    const std::size_t at = file.find(upright);
    ASSERT_NE(at, std::string::npos);
    // Puts a nonzero third FontMatrix entry in place to slant the font; everything else in the
    // file stays the same.
    file.replace(at, upright.size(), "/FontMatrix [0.001 0.0 0.000167 0.001 0.0 0.0]");
    const std::string path = folder.file("slanted.t1").toStdString();
    // FreeType reads fonts from a path, so the edited bytes are written out, while the decoder
    // gets the same bytes from memory.
    WriteFileBytes(QString::fromStdString(path), QByteArray(file.data(), qsizetype(file.size())));
    const TType1Parts parts = ToFontFile(file);
    TPDFType1Decoder decoder;
    ASSERT_EQ(decoder.LoadType1Data(parts.Data, parts.Length1, parts.Length2, parts.Length3), 1);
    ASSERT_EQ(decoder.ParseType1Header(), 1);
    decoder.ParseType1Private();
    // The expected 0.167 is the 0.000167 entry divided by the 0.001 scale of the upright matrix.
    EXPECT_NEAR(decoder.FontMatrix().c, 0.167, 1e-9);
    ASSERT_GT(decoder.GlyphCount(), 100);
    for (const std::string& name : decoder.GlyphNames()) {
        const int index = FreeTypeGlyphIndex(path, name);
        ASSERT_GE(index, 0) << name;
        bool ok = false;
        const TOutline expected = FreeTypeOutline(path, uint32_t(index), false, ok);
        ASSERT_TRUE(ok) << name;
        TRecordingCanvas canvas;
        EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFMatrix(), name, 0, 0), 1) << name;
        // FreeType rounds the slanted points to whole units.
        ASSERT_EQ(CompareOutlines(expected, canvas.Outline(), 0.52), "") << name;
    }
}

TEST(Type1Decoder, CommandTextKeepsItsPointUnderACommaLocale)
{
    NumericCommaLocale comma;
    ASSERT_TRUE(comma.Active());
    // The decimal point must stay a '.' even though the active locale writes numbers with a comma.
    EXPECT_EQ(GlyphCommandText({TGlyphOp::Rlineto, {0.5, -1250.25}}), "rlineto(0.5,-1250.25)");
}

const std::string StandardEncodingLine = "/Encoding StandardEncoding def\n";

// A font with a plain glyph, an accent, a seac composition of the two, a
// flex through the standard Subrs 0-3 and a Subr that calls itself.
TType1Font SyntheticFont(const std::string& rd = "RD", const std::string& nd = "ND", const std::string& np = "NP")
{
    // Subrs 0 to 3 follow the standard flex and hint-replacement pattern, calling othersubrs
    // through escape 16 and popping results with escape 17; Subr 4 only calls Subr 4, so it
    // recurses without end.
    std::vector<std::string> subrs = {
        TCharString().N(3).N(0).Escape(16).Escape(17).Escape(17).Escape(33).Op(11).Encrypted(),
        TCharString().N(0).N(1).Escape(16).Op(11).Encrypted(),
        TCharString().N(0).N(2).Escape(16).Op(11).Encrypted(),
        TCharString().N(3).N(1).N(3).Escape(16).Escape(17).Op(10).Op(11).Encrypted(),
        TCharString().N(4).Op(10).Op(11).Encrypted(),
    };
    TCharString flex;
    // hsbw, then a moveto to x 100 and callsubr 1, which starts the flex.
    flex.N(0).N(500).Op(13).N(100).N(0).Op(21).N(1).Op(10);
    // Seven points, each passed through callsubr 2; their dx sum to 300 and their dy to 0, so from
    // x 100 they end at x 400, y 0.
    for (const auto& [dx, dy] :
         std::vector<std::pair<int, int>>{{150, 0}, {-100, 30}, {50, 0}, {50, -30}, {50, -30}, {50, 0}, {50, 30}})
        flex.N(dx).N(dy).Op(21).N(2).Op(10);
    // Flex depth 50 with end point 400 0 hands control to Subr 0, which closes the flex; a lineto
    // pair and closepath follow.
    flex.N(50).N(400).N(0).N(0).Op(10).N(0).N(300).Op(5).N(-300).N(0).Op(5).Op(9).Op(14);
    // The "Aacute" entry is a seac with asb 50 and offset 150,80, and its base and accent codes 65
    // and 194 are looked up through the StandardEncoding this font declares; "deep" calls the
    // self-calling Subr 4 before drawing.
    std::vector<std::pair<std::string, std::string>> glyphs = {
        {".notdef", TCharString().N(0).N(500).Op(13).Op(14).Encrypted()},
        {"A", TCharString()
                  .N(20)
                  .N(600)
                  .Op(13)
                  .N(0)
                  .N(0)
                  .Op(21)
                  .N(300)
                  .N(600)
                  .Op(5)
                  .N(300)
                  .N(-600)
                  .Op(5)
                  .Op(9)
                  .Op(14)
                  .Encrypted()},
        {"acute", TCharString()
                      .N(50)
                      .N(300)
                      .Op(13)
                      .N(100)
                      .N(650)
                      .Op(21)
                      .N(100)
                      .N(100)
                      .Op(5)
                      .N(-50)
                      .N(0)
                      .Op(5)
                      .N(0)
                      .N(30)
                      .N(40)
                      .N(50)
                      .N(60)
                      .N(-70)
                      .Op(8)
                      .Op(9)
                      .Op(14)
                      .Encrypted()},
        {"Aacute", TCharString().N(20).N(600).Op(13).N(50).N(150).N(80).N(65).N(194).Escape(6).Encrypted()},
        {"flexed", flex.Encrypted()},
        {"deep", TCharString()
                     .N(0)
                     .N(500)
                     .Op(13)
                     .N(4)
                     .Op(10)
                     .N(0)
                     .N(0)
                     .Op(21)
                     .N(10)
                     .N(0)
                     .Op(5)
                     .N(0)
                     .N(10)
                     .Op(5)
                     .Op(9)
                     .Op(14)
                     .Encrypted()},
    };
    // rd, nd and np name the binary-string and definition procedures, so a test can change them
    // and check that the decoder learns the names from the font.
    return BuildType1Font(StandardEncodingLine, subrs, glyphs, rd, nd, np);
}

TEST(Type1Decoder, SeacFlexAndSubrsMatchFreeType)
{
    TempFolder folder;
    const TType1Font font = SyntheticFont();
    WriteFuzzSeed("pdf/fonts", "fuzz_pdf_type1", "synthetic.bin",
                  std::to_string(font.Length1) + " " + std::to_string(font.Length2) + "\n" + font.Data);
    const std::string path = folder.file("test.t1").toStdString();
    // Only the default-named font is written out; glyph outlines do not depend on the procedure
    // names, so the renamed variants are compared with this same file.
    WriteFileBytes(QString::fromStdString(path), QByteArray(font.Data.data(), qsizetype(font.Data.size())));
    for (const auto& names : std::vector<std::vector<std::string>>{{"RD", "ND", "NP"}, {"-|", "|-", "|"}}) {
        TPDFType1Decoder decoder;
        const TType1Font variant = SyntheticFont(names[0], names[1], names[2]);
        ASSERT_EQ(decoder.LoadType1Data(variant.Data, variant.Length1, variant.Length2, variant.Length3), 1);
        ASSERT_EQ(decoder.ParseType1Header(), 1);
        decoder.ParseType1Private();
        EXPECT_EQ(decoder.RDName(), names[0]);
        EXPECT_EQ(decoder.NDName(), names[1]);
        // Six glyphs: the five drawn ones plus .notdef.
        ASSERT_EQ(decoder.GlyphCount(), 6);
        EXPECT_EQ(decoder.SubrCount(), 5u);
        for (const std::string name : {"A", "acute", "Aacute", "flexed"}) {
            const int index = FreeTypeGlyphIndex(path, name);
            ASSERT_GE(index, 0) << name;
            bool ok = false;
            const TOutline expected = FreeTypeOutline(path, uint32_t(index), false, ok);
            ASSERT_TRUE(ok) << name;
            TRecordingCanvas canvas;
            EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFMatrix(), name, 0, 0), 1) << name;
            EXPECT_EQ(CompareOutlines(expected, canvas.Outline(), 0.01), "") << name << " " << names[0];
        }
        // A Subr that calls itself stops at the nesting limit; FreeType
        // rejects the glyph, we draw the rest of it.
        TRecordingCanvas deep;
        // The recursion is cut off and the call still reports success, because the moveto and
        // lines after it are drawn.
        EXPECT_EQ(decoder.DrawGlyph(&deep, TPDFMatrix(), "deep", 0, 0), 1);
        // One move, two lines and a close: everything in "deep" except the recursing Subr call.
        EXPECT_EQ(deep.Log, "MLLZ");
        // GetGlyphProgram fills CurrentProgram, which is then read without drawing.
        decoder.GetGlyphProgram("flexed");
        const TGlyphProgram& program = decoder.CurrentProgram();
        // The seven flex points and the Subr calls around them collapse into exactly one Flex
        // command.
        EXPECT_EQ(std::count_if(program.begin(), program.end(),
                                [](const TGlyphCommand& c) { return c.Op == TGlyphOp::Flex; }),
                  1);
        decoder.GetGlyphProgram("Aacute");
        std::string text;
        for (const TGlyphCommand& c : decoder.CurrentProgram())
            text += GlyphCommandText(c) + " ";
        // The seac stays a command of its own, keeping asb and the accent offset as its first
        // three arguments.
        EXPECT_NE(text.find("seac(50,150,80)"), std::string::npos) << text;
    }
}

TEST(Type1Decoder, PartsHeaderAndCharstringCommands)
{
    TPDFType1Decoder decoder;
    // 20800 bytes is exactly 800 + 20000 + 0; one byte fewer, or a zero Length1, makes
    // LoadType1Data return 0.
    const std::string data(20800, ' ');
    EXPECT_EQ(decoder.LoadType1Data(data, 800, 20000, 0), 1);
    EXPECT_EQ(decoder.LoadType1Data(std::string_view(data).substr(1), 800, 20000, 0), 0);
    EXPECT_EQ(decoder.LoadType1Data(data, 0, 20000, 0), 0);

    const std::string encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                                 "dup 65 /A put\ndup 66 /Bee put\nreadonly def\n";
    const TType1Font font =
        BuildType1Font(encoding, {},
                       {{"A", TCharString().N(0).N(0).Op(13).N(-39).N(0).Op(21).Op(14).Encrypted()},
                        {"raw", Type1Encrypt(std::string("\x01\x02\x03\x04\x8b\x8b\x0d\x64\x8b\x15", 10), 4330)}});
    ASSERT_EQ(decoder.LoadType1Data(font.Data, font.Length1, font.Length2, font.Length3), 1);
    ASSERT_EQ(decoder.ParseType1Header(), 1);
    decoder.ParseType1Private();
    TGlyphNames names;
    decoder.GetBuiltinEncoding(names);
    EXPECT_EQ(names[65], "A");
    EXPECT_EQ(names[66], "Bee");
    EXPECT_EQ(names[67], "C"); // the rest stay StandardEncoding
    ASSERT_NE(decoder.FontBBox(), nullptr);
    // FontBBox is the four-number array from the header.
    EXPECT_EQ(decoder.FontBBox()->Count(), 4);

    decoder.GetGlyphProgram("raw");
    ASSERT_EQ(decoder.CurrentProgram().size(), 2u);
    EXPECT_EQ(GlyphCommandText(decoder.CurrentProgram()[0]), "hsbw(0,0)");
    EXPECT_EQ(GlyphCommandText(decoder.CurrentProgram()[1]), "rmoveto(-39,0)");

    // Built once per key; a missing glyph draws nothing.
    EXPECT_EQ(decoder.DrawGlyph(nullptr, {}, "A", 0, 0), 1);
    // The second draw of "A" reuses the shape built by the first, so ShapesBuilt stays at 1; a
    // null canvas is accepted.
    EXPECT_EQ(decoder.DrawGlyph(nullptr, {}, "A", 0, 0), 1);
    EXPECT_EQ(decoder.ShapesBuilt(), 1);
    TRecordingCanvas canvas;
    // An unknown name returns 0 without a single call on the canvas.
    EXPECT_EQ(decoder.DrawGlyph(&canvas, {}, "missing", 0, 0), 0);
    EXPECT_EQ(canvas.Calls, 0);
    EXPECT_EQ(decoder.WidthScale(), 1.0);
}

TEST(Type1Decoder, TheDeferredScanFindsGlyphsExactlyWhereTheWholeReadingDoes)
{
    // Private parts whose glyphs hang on details: the first /CharStrings and
    // its count, where /ps:end falls, and readstring names defined anew
    // after the glyphs that use them.
    const std::string glyph = TCharString().N(0).N(500).Op(13).N(0).N(0).Op(21).N(100).Op(6).Op(9).Op(14).Encrypted();
    // Length prefix written before the procedure name, as each binary string needs.
    const std::string entry = std::to_string(glyph.size()) + " ";
    // Private dictionary opening that defines the named binary-string procedure, ND and lenIV 4,
    // matching the four-byte charstring prefix.
    const auto head = [](const std::string& rd) {
        return "dup /Private 8 dict dup begin\n/" + rd +
               "{string currentfile exch readstring pop}executeonly def\n"
               "/ND{noaccess def}executeonly def\n/lenIV 4 def\n";
    };
    const std::string readstring = "{string currentfile exch readstring pop}executeonly def\n";
    struct TCase {
        const char* Name;
        std::string Private;
        // Whether reading the whole private part finds any glyph; the deferred scan must give the
        // same answer.
        bool Glyphs;
    };
    const TCase cases[] = {
        {"plain", head("RD") + "2 index /CharStrings 1 dict dup begin\n/a " + entry + "RD " + glyph + " ND\nend\n",
         true},
        {"count 0", head("RD") + "2 index /CharStrings 0 dict dup begin\n/a " + entry + "RD " + glyph + " ND\nend\n",
         false},
        {"end first", head("RD") + "2 index /CharStrings 1 dict dup begin\nend\n/a " + entry + "RD " + glyph + " ND\n",
         false},
        {"own name", head("XX") + "2 index /CharStrings 1 dict dup begin\n/a " + entry + "XX " + glyph + " ND\nend\n",
         true},
        // The name the glyph used is no longer the readstring name once all is read.
        {"renamed after",
         head("XX") + "2 index /CharStrings 1 dict dup begin\n/a " + entry + "XX " + glyph + " ND\nend\n/QQ" +
             readstring,
         false},
        {"second CharStrings",
         head("RD") + "2 index /CharStrings 0 dict\n/CharStrings 1 dict dup begin\n/a " + entry + "RD " + glyph +
             " ND\nend\n",
         false},
        {"count cut", head("RD") + "2 index /CharStrings 1x dict dup begin\n/a " + entry + "RD " + glyph + " ND\n",
         true},
        {"string cut", head("RD") + "2 index /CharStrings 1 dict dup begin\n/a 500 RD " + glyph, true},
        {"no private", "/CharStrings 1 dict dup begin\n/a " + entry + "RD " + glyph + " ND\nend\n", true},
    };
    for (const TCase& c : cases) {
        const std::string clear = "%!PS-AdobeFont-1.0: T\n/FontName /T def\n/Encoding StandardEncoding def\n"
                                  "currentdict end\ncurrentfile eexec\n";
        // Four leading bytes take the place of the random eexec prefix, and the private text is
        // encrypted with the eexec key 55665.
        const std::string encrypted = Type1Encrypt("\x11\x22\x33\x44" + c.Private, 55665);
        const std::string data = clear + encrypted;
        std::string seed = std::string("scan-") + c.Name + ".bin";
        std::replace(seed.begin(), seed.end(), ' ', '-');
        WriteFuzzSeed("pdf/fonts", "fuzz_pdf_type1", seed,
                      std::to_string(clear.size()) + " " + std::to_string(encrypted.size()) + "\n" + data);
        TPDFType1Decoder whole, deferred;
        for (TPDFType1Decoder* decoder : {&whole, &deferred}) {
            // Length3 is 0 because these fonts have no trailer.
            ASSERT_EQ(decoder->LoadType1Data(data, int64_t(clear.size()), int64_t(encrypted.size()), 0), 1) << c.Name;
            decoder->ParseType1Header();
        }
        whole.ParseType1Private();
        EXPECT_EQ(whole.GlyphCount() > 0, c.Glyphs) << c.Name;
        // The deferred scan only reports whether glyphs exist and leaves the private part pending.
        EXPECT_EQ(deferred.DeferType1Private(), c.Glyphs) << c.Name;
        EXPECT_TRUE(deferred.PrivatePending()) << c.Name;
        // Asking for the glyph names finishes the deferred read, after which nothing is pending
        // and the names equal those of the whole reading.
        EXPECT_EQ(deferred.GlyphNames(), whole.GlyphNames()) << c.Name;
        EXPECT_FALSE(deferred.PrivatePending()) << c.Name;
    }
}

TEST(Type1Decoder, BinaryStringsNeverReachPastTheData)
{
    TType1Font font = SyntheticFont();
    // The last CharStrings entry claims far more bytes than are left.
    std::string priv = DecryptType1(font.Data.substr(std::size_t(font.Length1), std::size_t(font.Length2)), 55665, 0);
    const std::size_t at = priv.rfind("/deep ");
    ASSERT_NE(at, std::string::npos);
    // Keeps only 20 bytes of the old entry after "/deep ", so the data ends far short of the 99999
    // bytes the entry claims.
    priv = priv.substr(0, at) + "/deep 99999 RD " + priv.substr(at + 6, 20);
    const std::string encrypted = Type1Encrypt(priv, 55665);
    const std::string data = font.Data.substr(0, std::size_t(font.Length1)) + encrypted;
    WriteFuzzSeed("pdf/fonts", "fuzz_pdf_type1", "cut.bin",
                  std::to_string(font.Length1) + " " + std::to_string(encrypted.size()) + "\n" + data);
    TPDFType1Decoder decoder;
    ASSERT_EQ(decoder.LoadType1Data(data, font.Length1, int64_t(encrypted.size()), 0), 1);
    decoder.ParseType1Header();
    decoder.ParseType1Private();
    // The cut entry still counts as a glyph name, and the earlier glyphs are unaffected.
    EXPECT_EQ(decoder.GlyphCount(), 6);
    EXPECT_EQ(decoder.DrawGlyph(nullptr, {}, "A", 0, 0), 1);
    // Drawing the cut glyph returns 0 rather than reading past the end of the data.
    EXPECT_EQ(decoder.DrawGlyph(nullptr, {}, "deep", 0, 0), 0);
}

TEST(Type1Decoder, FontFileStreamsAndSeacThatNamesItself)
{
    std::vector<std::pair<std::string, std::string>> glyphs = {
        {"A", TCharString().N(0).N(600).Op(13).N(0).N(0).N(0).N(65).N(194).Escape(6).Encrypted()},
        {"acute", TCharString().N(0).N(300).Op(13).N(0).N(0).Op(21).N(10).N(10).Op(5).Op(9).Op(14).Encrypted()},
    };
    const TType1Font font = BuildType1Font(StandardEncodingLine, {}, glyphs);
    TPDFStructure store;
    // LoadType1Stream takes the three lengths from the stream dictionary instead of from
    // arguments.
    TPDFStream* stream = store.NewStream(font.Data, false);
    stream->GetDictionary()->SetValue("Length1", store.NewNumeric(double(font.Length1)));
    stream->GetDictionary()->SetValue("Length2", store.NewNumeric(double(font.Length2)));
    stream->GetDictionary()->SetValue("Length3", store.NewNumeric(double(font.Length3)));
    TPDFType1Decoder decoder;
    ASSERT_EQ(decoder.LoadType1Stream(stream), 1);
    ASSERT_EQ(decoder.ParseType1Header(), 1);
    decoder.ParseType1Private();
    // The base of the composition is the composition itself: it is drawn
    // without its own accent again.
    TRecordingCanvas canvas;
    EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFMatrix(), "A", 0, 0), 1);
    // A handful of log entries at most shows that the self-reference is not followed again and
    // again.
    EXPECT_LE(canvas.Log.size(), 10u);

    // Without Length2 the stream cannot be split, and loading returns 0.
    stream->GetDictionary()->DeleteValue("Length2");
    TPDFType1Decoder missing;
    EXPECT_EQ(missing.LoadType1Stream(stream), 0);
}

} // namespace

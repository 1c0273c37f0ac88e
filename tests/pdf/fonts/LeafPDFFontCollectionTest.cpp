/*
 * Tests the PDF font collection against small PDFs that are built in memory. Each test records
 * objects in a TFontFile, loads them into a TPDFDocument and makes a TPDFFontCollection on the
 * document's context. It then calls SelectFont on a reference fetched with FontRef and inspects
 * the TPDFFontCollectionData record it gets back: widths, glyph names, texts, metrics and
 * rasterizer kind. Glyphs are drawn through DrawCode onto a recording canvas and compared with
 * FreeType, or with a standalone rasterizer reading the same file. Rasterizers exist only when
 * LoadRasterizers is set before selecting, and several tests also write fuzz seeds or read
 * installed fonts through fontconfig and fixed system paths.
 */
#include "../document/PDFTestFiles.h"
#include "CFFBuilder.h"
#include "GlyphTestSupport.h"
#include "Type1Builder.h"
#include "support/FuzzSeed.h"

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/fonts/InstalledFontFiles.h"
#include "pdf/fonts/InstalledFonts.h"
#include "pdf/fonts/LeafPDFFontCollection.h"
#include "pdf/fonts/LeafPDFTrueTypeRasterizer.h"
#include "pdf/fonts/LeafPDFType1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <tuple>

using namespace pw::pdf;
using namespace pw::test;

namespace {

// Fixed paths of installed font files; the two URW entries are directories to which each test
// appends a file name.
const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string UrwType1 = "/usr/share/fonts/type1/urw-base35/";
const std::string UrwOpenType = "/usr/share/fonts/opentype/urw-base35/";

// A PDF whose object 3 is a dictionary of font references: /F1 is object
// 10, /F2 object 11 and so on; objects holds the font objects by number.
class TFontFile {
public:
    // A nonempty body makes an ordinary object. Load treats an empty body as the mark of a stream,
    // so Object called with an empty body would be written as an empty stream instead.
    void Object(int number, const std::string& body) { FObjects.emplace_back(number, body, std::string(), ""); }
    // Records a stream object: data is its content and extra holds further dictionary entries such
    // as /Length1 or /Subtype, passed to the builder as written.
    void Stream(int number, const std::string& data, const std::string& extra)
    {
        FObjects.emplace_back(number, std::string(), data, extra);
    }
    // Loads the file; the document keeps it.
    bool Load(TPDFDocument& document)
    {
        TPDFFileBuilder file;
        // A catalog and an empty page tree are enough for the document to load with no pages.
        file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        file.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        // Only numbers 10 to 19 are listed, as /F(number-9); object 12, for example, becomes "/F3
        // 12 0 R". Descriptors and streams at other numbers are written but reached only through
        // references inside the fonts.
        std::string fonts = "<<";
        for (const auto& [number, body, data, extra] : FObjects) {
            if (number >= 10 && number < 20)
                fonts += " /F" + std::to_string(number - 9) + " " + std::to_string(number) + " 0 R";
        }
        file.Object(3, fonts + " >>");
        // FObjects keeps the order of the calls, so objects may be added in any number order. Load
        // leaves FObjects unchanged, so the same TFontFile can be loaded into a second document.
        for (const auto& [number, body, data, extra] : FObjects) {
            if (body.empty())
                file.Stream(number, data, extra);
            else
                file.Object(number, body);
        }
        file.Finish("/Root 1 0 R");
        return document.LoadFromString(file.Bytes);
    }

private:
    // Each tuple is number, body, stream data and extra entries, in the order they were added.
    std::vector<std::tuple<int, std::string, std::string, std::string>> FObjects;
};

// The reference /F<n> of the fonts dictionary.
const TPDFIndRef* FontRef(TPDFDocument& document, int n)
{
    // Object 3 is the fonts dictionary built by TFontFile::Load. The ternary gives nullptr when
    // the cast finds no dictionary, and callers then hand that nullptr to SelectFont.
    const auto* fonts = PDFCast<TPDFDictionary>(document.GetObject(3));
    return fonts ? PDFCast<TPDFIndRef>(fonts->GetValue("F" + std::to_string(n))) : nullptr;
}

// Gives a /Widths array for codes first..last, where each width is base plus (code*3) mod 97,
// because * and % bind left to right before +. With base 400, code 32 gives 400+96=496 and code 33
// gives 400+2=402, so neighbouring widths differ and a width read at the wrong code shows.
std::string WidthsArray(int first, int last, int base)
{
    std::string text = "[";
    for (int code = first; code <= last; ++code)
        text += " " + std::to_string(base + code * 3 % 97);
    return text + " ]";
}

// The widths of an AFM file by glyph name and by code.
struct TAfm {
    // ByName gets every parsed char line, while ByCode gets only those whose code ends up 0 or
    // more.
    std::map<std::string, double> ByName;
    std::map<int, double> ByCode;
};

// Reads AFM char metric lines, those starting with "C ", token by token. Tokens other than C, WX
// and N, such as the semicolons, boxes and ligatures, are skipped. An unreadable path gives empty
// maps, which callers reject with ASSERT_FALSE.
TAfm ReadAfm(const std::string& path)
{
    TAfm afm;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("C ", 0) != 0)
            continue;
        // An unencoded glyph (C -1) keeps code -1 and is stored by name only.
        int code = -1;
        double width = 0;
        std::string name;
        std::istringstream fields(line);
        std::string token;
        while (fields >> token) {
            if (token == "C")
                fields >> code;
            else if (token == "WX")
                fields >> width;
            else if (token == "N")
                fields >> name;
        }
        // A line without an N token would store its width under the empty name.
        afm.ByName[name] = width;
        // URW's Symbol has its apple at 128; Adobe's at 240.
        if (name == "apple")
            code = 240;
        if (code >= 0)
            afm.ByCode[code] = width;
    }
    return afm;
}

// Draws one code with the identity matrix at the origin and returns the recorded outline.
// DrawGlyph must return 1, and the failure message names the code. The glyph key comes from the
// record, so the code passes through the font's encoding, CMap or CIDToGIDMap first.
TOutline DrawCode(const TPDFFontCollectionData& data, uint32_t code)
{
    TRecordingCanvas canvas;
    EXPECT_EQ(data.Rasterizer->DrawGlyph(&canvas, TPDFMatrix(), data.GlyphKey(code), 0, 0), 1) << code;
    return canvas.Outline();
}

// A URW .t1 file split as an embedded FontFile gives it: Length1, Length2, Length3.
std::string Type1Lengths(const std::string& file)
{
    // Length1 runs to just past "eexec" and the line break after it. Length3 starts where walking
    // back from "cleartomark" over '0' characters and line breaks stops, and Length2 is what lies
    // between. The file must contain both words.
    std::size_t eexec = file.find("eexec") + 5;
    while (eexec < file.size() && (file[eexec] == '\r' || file[eexec] == '\n'))
        ++eexec;
    std::size_t end = file.rfind("cleartomark");
    while (end > eexec && (file[end - 1] == '0' || file[end - 1] == '\r' || file[end - 1] == '\n'))
        --end;
    return "/Length1 " + std::to_string(eexec) + " /Length2 " + std::to_string(end - eexec) + " /Length3 " +
           std::to_string(file.size() - end);
}

// A one-byte ToUnicode map: code 0x41 maps to U+0416 and 0x61..0x63 map to U+0078 onward, so 0x62
// gives 'y'. Every other code is left to the font's encoding.
const std::string ToUnicodeA = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                               "1 begincodespacerange <00> <FF> endcodespacerange\n"
                               "1 beginbfchar <41> <0416> endbfchar\n"
                               "1 beginbfrange <61> <63> <0078> endbfrange\n"
                               "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// An input of the font collection's fuzz target: the font dictionary, the
// extra entries of stream 21, then its data.
void WriteCollectionSeed(const std::string& name, const std::string& font, const std::string& extra,
                         const std::string& data)
{
    // The seed is the three parts joined by single newlines, in the order font dictionary, extra
    // entries, data.
    WriteFuzzSeed("pdf/fonts", "fuzz_pdf_font_collection", name, font + "\n" + extra + "\n" + data);
}

// One pass per program kind, each through the same font and descriptor dictionaries: TrueType in
// FontFile2, Type 1 split by Type1Lengths, and OpenType CFF in FontFile3.
TEST(FontCollection, EmbeddedSimpleFontsTakeTheirWidthsTextsAndPrograms)
{
    const std::string trueType = ReadBinaryFile(DejaVuSans);
    const std::string type1 = ReadBinaryFile(UrwType1 + "NimbusSans-Regular.t1");
    const std::string openType = ReadBinaryFile(UrwOpenType + "NimbusRoman-Regular.otf");
    ASSERT_FALSE(trueType.empty() || type1.empty() || openType.empty());

    struct TCase {
        const char* Subtype;
        const char* FontFile;
        std::string Program;
        std::string Extra;
        TPDFRasterizerKind Kind;
        std::string ReferenceFile; // FreeType's reading of the same glyphs
    };
    const std::vector<TCase> cases = {
        {"TrueType", "FontFile2", trueType, "", TPDFRasterizerKind::EmbeddedTrueType, DejaVuSans},
        {"Type1", "FontFile", type1, Type1Lengths(type1), TPDFRasterizerKind::EmbeddedType1,
         UrwType1 + "NimbusSans-Regular.t1"},
        {"Type1", "FontFile3", openType, "/Subtype /OpenType", TPDFRasterizerKind::EmbeddedCFF,
         UrwOpenType + "NimbusRoman-Regular.otf"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.FontFile);
        // Each case builds its own file, document and collection, so no record is shared between
        // cases.
        TFontFile file;
        // /F1 carries widths for 32..126, WinAnsiEncoding and the ToUnicode of object 22. The
        // descriptor supplies ascent, descent and /MissingWidth 333 for codes outside the width
        // range.
        file.Object(10, std::string("<< /Type /Font /Subtype /") + c.Subtype +
                            " /BaseFont /ABCDEF+Embedded /FirstChar 32 /LastChar 126 /Widths " +
                            WidthsArray(32, 126, 400) +
                            " /Encoding /WinAnsiEncoding /FontDescriptor 20 0 R /ToUnicode 22 0 R >>");
        file.Object(20, std::string("<< /Type /FontDescriptor /FontName /ABCDEF+Embedded /Flags 32 /Ascent 0.905 "
                                    "/Descent -212 /MissingWidth 333 /") +
                            c.FontFile + " 21 0 R >>");
        file.Stream(21, c.Program, c.Extra);
        file.Stream(22, ToUnicodeA, "");
        TPDFDocument document;
        ASSERT_TRUE(file.Load(document));
        TPDFFontCollection fonts(document.Context());
        // LoadRasterizers is set before the first SelectFont. The direct-fonts test below shows
        // that without it the record gets no rasterizer.
        fonts.LoadRasterizers = true;
        TPDFFontCollectionData* data = fonts.SelectFont(FontRef(document, 1));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->RasterizerKind, c.Kind);
        // The fractional /Ascent 0.905 is expected as 905, while /Descent -212 stays as written.
        EXPECT_EQ(data->Ascent, 905);
        EXPECT_EQ(data->Descent, -212);
        for (int code = 0; code < 256; ++code) {
            // Codes 32..126 follow the WidthsArray formula: code 65 expects 400 + 195 mod 97 =
            // 401. Every other code expects /MissingWidth 333.
            const double expected = code >= 32 && code <= 126 ? 400 + code * 3 % 97 : 333;
            ASSERT_EQ(data->Widths[std::size_t(code)], expected) << code;
        }
        // ToUnicode wins where it maps; the encoding gives the rest.
        EXPECT_EQ(fonts.CodeToUnicode(0x41), u"\u0416");
        // 0x62 is the second code of the bfrange 61..63 that starts at U+0078, hence y. 0x42 and
        // 0x80 have no ToUnicode entry and fall to WinAnsiEncoding, where 0x80 is the euro sign.
        EXPECT_EQ(fonts.CodeToUnicode(0x62), u"y");
        EXPECT_EQ(fonts.CodeToUnicode(0x42), u"B");
        EXPECT_EQ(fonts.CodeToUnicode(0x80), u"\u20AC");
        // AnsiTexts holds the single-byte text for each code alongside the Unicode one.
        EXPECT_EQ(data->AnsiTexts[0x42], "B");
        // Each code draws its glyph of the embedded program.
        for (const char* name : {"A", "g", "Q", "Euro"}) {
            // One-letter names are drawn at their own character code. "Euro" is the only longer
            // name and is drawn at 0x80, its WinAnsi code.
            const int code = name[1] ? 0x80 : name[0];
            bool ok = false;
            // FreeType's outline of the glyph with that name in the same file is the reference; ok
            // reports whether FreeType found the glyph.
            TOutline expected =
                FreeTypeOutline(c.ReferenceFile, uint32_t(FreeTypeGlyphIndex(c.ReferenceFile, name)), false, ok);
            ASSERT_TRUE(ok) << name;
            if (c.Kind == TPDFRasterizerKind::EmbeddedTrueType) {
                // FreeType places TrueType outlines by the side bearing; the
                // standalone rasterizer reads the glyph where the file has it.
                std::unique_ptr<TPDFFontRasterizer> own = CreateFontProgramRasterizer(trueType);
                TRecordingCanvas canvas;
                own->DrawGlyph(&canvas, TPDFMatrix(),
                               "GID:" + std::to_string(FreeTypeGlyphIndex(c.ReferenceFile, name)), 0, 0);
                expected = canvas.Outline();
            }
            // The outlines must agree within 0.02. CompareOutlines returns an empty string on a
            // match and a description otherwise.
            EXPECT_EQ(CompareOutlines(expected, DrawCode(*data, uint32_t(code)), 0.02), "") << name;
        }
    }
}

// A Type 1 program with no /Encoding in the font dictionary: codes 65 and 66 must take the names A
// and Bee from the program's own encoding array.
TEST(FontCollection, EmbeddedType1WithoutEncodingUsesItsBuiltInOne)
{
    const std::string encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                                 "dup 65 /A put\ndup 66 /Bee put\nreadonly def\n";
    // One encrypted glyph program, built with TCharString and used for both A and Bee; each is
    // expected to draw as a single contour.
    const std::string square = TCharString()
                                   .N(0)
                                   .N(500)
                                   .Op(13)
                                   .N(0)
                                   .N(0)
                                   .Op(21)
                                   .N(100)
                                   .Op(6)
                                   .N(100)
                                   .Op(7)
                                   .N(-100)
                                   .Op(6)
                                   .Op(9)
                                   .Op(14)
                                   .Encrypted();
    // BuildType1Font reports the byte lengths of its three parts, which become /Length1, /Length2
    // and /Length3 of the stream.
    const TType1Font program = BuildType1Font(encoding, {}, {{"A", square}, {"Bee", square}});
    const std::string lengths = "/Length1 " + std::to_string(program.Length1) + " /Length2 " +
                                std::to_string(program.Length2) + " /Length3 " + std::to_string(program.Length3);
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /TestFont /FontDescriptor << /Flags 32 "
                             "/FontFile 21 0 R >> >>";
    // The same dictionary, extra entries and program go to the fuzz corpus before the test checks
    // them.
    WriteCollectionSeed("type1.bin", font, lengths, program.Data);
    TFontFile file;
    file.Object(10, font);
    file.Stream(21, program.Data, lengths);
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    TPDFFontCollection fonts(document.Context());
    fonts.LoadRasterizers = true;
    TPDFFontCollectionData* data = fonts.SelectFont(FontRef(document, 1));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->RasterizerKind, TPDFRasterizerKind::EmbeddedType1);
    // Code 67 is .notdef in the built-in array, yet the record must name it C and give the text C.
    // So codes the program leaves undefined still get a name.
    EXPECT_EQ(data->GlyphNames[66], "Bee");
    EXPECT_EQ(data->GlyphNames[67], "C");
    EXPECT_EQ(fonts.CodeToUnicode(67), u"C");
    for (const uint32_t code : {65u, 66u}) {
        const TOutline outline = DrawCode(*data, code);
        ASSERT_EQ(outline.size(), 1u) << code;
        EXPECT_EQ(outline[0].Segments.size(), 3u) << code; // the closing line is implied
    }
}

// Two collections read one document, and only one has DeferGlyphPrograms set. Their records must
// match, and for readable programs the deferred decoder must hold less until the first glyph is
// drawn.
TEST(FontCollection, DeferredType1ProgramsGiveTheSameRecordsAndReadGlyphsOnlyWhenDrawn)
{
    // Programs as fonts write them (both spellings of the procedure names,
    // glyphs calling subroutines), and ones with no glyph to read.
    const std::string encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                                 "dup 65 /A put\ndup 66 /Bee put\nreadonly def\n";
    const std::string square = TCharString().N(0).N(500).Op(13).N(0).N(0).Op(21).N(1).Op(10).Op(9).Op(14).Encrypted();
    const std::vector<std::string> subrs = {TCharString().N(100).Op(6).N(100).Op(7).N(-100).Op(6).Op(11).Encrypted(),
                                            TCharString().N(0).Op(10).Op(11).Encrypted()};
    // A and Bee share the square program, so two glyphs are held once the private part is read.
    const std::vector<std::pair<std::string, std::string>> glyphs = {{"A", square}, {"Bee", square}};
    struct TCase {
        const char* Name;
        TType1Font Program;
        bool Readable;
    };
    // Readable says whether the program is expected to yield an EmbeddedType1 rasterizer. The two
    // unreadable cases either lack glyphs or carry a private part of noise.
    TCase cases[] = {
        {"RD", BuildType1Font(encoding, subrs, glyphs), true},
        {"-|", BuildType1Font(encoding, subrs, glyphs, "-|", "|-", "|"), true},
        {"no glyphs", BuildType1Font(encoding, subrs, {}), false},
        {"noise", BuildType1Font(encoding, subrs, glyphs), false},
    };
    // The private part of the last one replaced by bytes that decrypt to noise.
    TType1Font& noise = cases[3].Program;
    // replace(pos, n, n, 'X') overwrites exactly Length2 bytes from offset Length1, so the
    // stream's lengths still fit the data.
    noise.Data.replace(std::size_t(noise.Length1), std::size_t(noise.Length2), std::size_t(noise.Length2), 'X');
    for (const TCase& c : cases) {
        const std::string lengths = "/Length1 " + std::to_string(c.Program.Length1) + " /Length2 " +
                                    std::to_string(c.Program.Length2) + " /Length3 " +
                                    std::to_string(c.Program.Length3);
        TFontFile file;
        file.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /TestFont /FontDescriptor << /Flags 32 "
                        "/FontFile 21 0 R >> >>");
        file.Stream(21, c.Program.Data, lengths);
        TPDFDocument document;
        ASSERT_TRUE(file.Load(document)) << c.Name;
        // Both collections read the same document and font; only deferred postpones the glyph
        // programs.
        TPDFFontCollection deferred(document.Context()), read(document.Context());
        deferred.LoadRasterizers = read.LoadRasterizers = true;
        deferred.DeferGlyphPrograms = true;
        TPDFFontCollectionData* lazy = deferred.SelectFont(FontRef(document, 1));
        TPDFFontCollectionData* whole = read.SelectFont(FontRef(document, 1));
        ASSERT_NE(lazy, nullptr) << c.Name;
        ASSERT_NE(whole, nullptr) << c.Name;
        // In every case, deferral must not change the kind, names, texts or widths of the record.
        EXPECT_EQ(lazy->RasterizerKind, whole->RasterizerKind) << c.Name;
        EXPECT_EQ(lazy->RasterizerKind == TPDFRasterizerKind::EmbeddedType1, c.Readable) << c.Name;
        EXPECT_EQ(lazy->GlyphNames, whole->GlyphNames) << c.Name;
        EXPECT_EQ(lazy->AnsiTexts, whole->AnsiTexts) << c.Name;
        EXPECT_EQ(lazy->UnicodeTexts, whole->UnicodeTexts) << c.Name;
        EXPECT_EQ(lazy->Widths, whole->Widths) << c.Name;
        // Unreadable cases stop here, since their rasterizer is not a Type 1 decoder to inspect.
        if (!c.Readable)
            continue;
        // Only the scan ran: no glyph, subroutine or program is held yet.
        auto* decoder = dynamic_cast<TPDFType1Decoder*>(lazy->Rasterizer.get());
        ASSERT_NE(decoder, nullptr) << c.Name;
        EXPECT_TRUE(decoder->PrivatePending()) << c.Name;
        // The deferred decoder must report less memory than the fully read one while its private
        // part is unread.
        EXPECT_LT(decoder->MemoryUse(), whole->Rasterizer->MemoryUse()) << c.Name;
        // The first glyph drawn reads the rest, and draws as the whole program does.
        for (const uint32_t code : {65u, 66u}) {
            const TOutline drawn = DrawCode(*lazy, code);
            // PrivatePending must be false after the first draw and must stay false for the
            // second.
            EXPECT_FALSE(decoder->PrivatePending()) << c.Name;
            ASSERT_EQ(drawn.size(), 1u) << c.Name << code;
            EXPECT_EQ(drawn[0].Segments.size(), DrawCode(*whole, code)[0].Segments.size()) << c.Name << code;
        }
        // After drawing, both glyphs and both subroutines are held: the counts a whole read gives.
        EXPECT_EQ(decoder->GlyphCount(), 2) << c.Name;
        EXPECT_EQ(decoder->SubrCount(), 2u) << c.Name;
    }
}

TEST(FontCollection, StandardFontsTakeTheirMetricsAndStandIns)
{
    struct TCase {
        const char* BaseFont;
        const char* Afm;
        const char* Renamed;
        TPDFRasterizerKind Kind;
        double Ascent, Descent;
    };
    // Renamed is the BaseFont the record must carry. An Ascent of 0 means metrics are not checked
    // for that case.
    const TCase cases[] = {
        {"Helvetica-Bold", "NimbusSans-Bold.afm", "Arial,Bold", TPDFRasterizerKind::StandardFont, 718, -207},
        {"Times-Roman", "NimbusRoman-Regular.afm", "TimesNewRoman", TPDFRasterizerKind::StandardFont, 0, 0},
        {"Courier", "NimbusMonoPS-Regular.afm", "CourierNew", TPDFRasterizerKind::StandardFont, 629, -157},
        {"Arial,Bold", "NimbusSans-Bold.afm", "Arial,Bold", TPDFRasterizerKind::StandardFont, 718, -207},
        {"ZapfDingbats", "D050000L.afm", "DBNDingbats", TPDFRasterizerKind::Dingbats, 0, 0},
        {"Symbol", "StandardSymbolsPS.afm", "Symbol", TPDFRasterizerKind::StandardFont, 0, 0},
    };
    // All six fonts go into one file as objects 10..15, so case i is /F(i+1).
    TFontFile file;
    int number = 10;
    for (const TCase& c : cases) {
        // Symbol and ZapfDingbats are written without /Encoding so that they keep their built-in
        // encodings; the others use WinAnsiEncoding.
        const bool own = std::string(c.BaseFont) == "ZapfDingbats" || std::string(c.BaseFont) == "Symbol";
        const std::string encoding = own ? "" : " /Encoding /WinAnsiEncoding";
        file.Object(number++,
                    std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + c.BaseFont + encoding + " >>");
    }
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    TPDFFontCollection fonts(document.Context());
    fonts.LoadRasterizers = true;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.BaseFont);
        TPDFFontCollectionData* data = fonts.SelectFont(FontRef(document, i + 1));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->BaseFont, c.Renamed);
        EXPECT_EQ(data->RasterizerKind, c.Kind);
        if (c.Ascent != 0) {
            EXPECT_EQ(data->Ascent, c.Ascent);
            EXPECT_EQ(data->Descent, c.Descent);
        }
        const TAfm afm = ReadAfm(UrwType1 + c.Afm);
        ASSERT_FALSE(afm.ByName.empty());
        int compared = 0;
        // Codes below 32 are skipped. The record must agree with the AFM on more than 150 of the
        // codes 32..255.
        for (int code = 32; code < 256; ++code) {
            // Symbol and ZapfDingbats in their own encodings: widths by code.
            if (c.Renamed == std::string("DBNDingbats") || c.Renamed == std::string("Symbol")) {
                if (afm.ByCode.count(code)) {
                    EXPECT_EQ(data->Widths[std::size_t(code)], afm.ByCode.at(code)) << code;
                    ++compared;
                }
                continue;
            }
            // For text fonts the AFM width is looked up by the glyph name the record gives the
            // code, so a wrong encoding shows as wrong widths. Names absent from the AFM are not
            // counted.
            const std::string& name = data->GlyphNames[std::size_t(code)];
            if (afm.ByName.count(name)) {
                EXPECT_EQ(data->Widths[std::size_t(code)], afm.ByName.at(name)) << code << " " << name;
                ++compared;
            }
        }
        EXPECT_GT(compared, 150);
        ASSERT_NE(data->Rasterizer, nullptr);
        TRecordingCanvas canvas;
        EXPECT_EQ(data->Rasterizer->DrawGlyph(&canvas, TPDFMatrix(), data->GlyphKey(0x41), 0, 0), 1);
        EXPECT_FALSE(canvas.Outline().empty());
    }
    // Each SelectFont of a distinct indirect font adds one record, six in all.
    EXPECT_EQ(fonts.Count(), std::size(cases));
}

// A font in the shape that groff's PDF writer gives every standard font: not
// embedded, a descriptor whose flags say nonsymbolic sans-serif, its own
// widths over all 256 codes and an encoding of differences alone.
std::string GroffFont(const std::string& baseFont, int descriptor)
{
    // Widths are 300 plus the code for all 256 codes. The differences put asciicircum at 0,
    // asciitilde at 1, space at 32 and exclam at 33, and the letters continue at 34..59. So codes
    // 65..90 keep whatever the base encoding names there.
    std::string widths = "[";
    for (int code = 0; code < 256; ++code)
        widths += " " + std::to_string(300 + code);
    std::string differences = "[ 0 /asciicircum /asciitilde 32 /space /exclam";
    for (char c = 'A'; c <= 'Z'; ++c)
        differences += std::string(" /") + c;
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " /FirstChar 0 /LastChar 255 /Widths " + widths +
           " ] /Encoding << /Type /Encoding /Differences " + differences + " ] >> /FontDescriptor " +
           std::to_string(descriptor) + " 0 R >>";
}

std::string GroffDescriptor(const std::string& fontName, int flags)
{
    // The metrics are fixed and only the name and flags vary, so the expected ascent 782 and
    // descent -218 can only come from this descriptor.
    return "<< /Type /FontDescriptor /FontName /" + fontName + " /Flags " + std::to_string(flags) +
           " /Ascent 782 /Descent -218 /CapHeight 692 /FontBBox [ 0 -218 1000 935 ] /ItalicAngle 0 /StemV 0 >>";
}

TEST(FontCollection, StandardFontsWithoutProgramsStandInByTheirNamesWhateverTheFlags)
{
    // Flags are PDF descriptor bits: 1 fixed pitch, 2 serif, 4 symbolic, 32 nonsymbolic, 64 italic
    // and 0x40000 force bold. Standard is the expected StandardFont index, zero for names outside
    // the standard set, which makes the kind Substitute.
    struct TCase {
        const char* BaseFont;
        int Flags;
        const char* Face;
        bool Bold, Italic;
        int Standard;
    };
    const TCase cases[] = {
        // As groff writes them: the flags of a sans-serif face.
        {"Times-Roman", 32, "Times New Roman", false, false, 9},
        {"Times-Bold", 32, "Times New Roman", true, false, 10},
        {"Times-Italic", 32, "Times New Roman", false, true, 11},
        {"Helvetica-Bold", 32, "Arial", true, false, 6},
        {"Courier-Oblique", 32, "Courier New", false, true, 4},
        // Flags that contradict the name, and an alias.
        {"Times-BoldItalic", 1 | 32, "Times New Roman", true, true, 12},
        {"Helvetica", 2 | 64 | 0x40000, "Arial", false, false, 5},
        {"TimesNewRoman,Italic", 1, "Times New Roman", false, true, 11},
        // Other names: the flags choose serif or fixed pitch, italic and bold.
        {"GroffOwn-Serif", 2 | 64, "Times New Roman", false, true, 0},
        {"GroffOwn-Mono", 1 | 0x40000, "Courier New", true, false, 0},
    };
    // Case i is font object 10+i with descriptor 40+i. The descriptors lie outside 10..19, so only
    // the fonts appear in the fonts dictionary.
    TFontFile file;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        file.Object(10 + i, GroffFont(cases[i].BaseFont, 40 + i));
        file.Object(40 + i, GroffDescriptor(cases[i].BaseFont, cases[i].Flags));
    }
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    TPDFFontCollection fonts(document.Context());
    fonts.LoadRasterizers = true;
    TFontconfigFontSource fontconfig;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.BaseFont);
        TPDFFontCollectionData* data = fonts.SelectFont(FontRef(document, i + 1));
        ASSERT_NE(data, nullptr);
        auto* rasterizer = dynamic_cast<TPDFTrueTypeRasterizer2*>(data->Rasterizer.get());
        ASSERT_NE(rasterizer, nullptr);
        EXPECT_EQ(rasterizer->GetFont().Face, c.Face);
        EXPECT_EQ(rasterizer->GetFont().Bold, c.Bold);
        EXPECT_EQ(rasterizer->GetFont().Italic, c.Italic);
        // It draws from that face's file, whose own style agrees.
        const std::string path = fontconfig.FindFontFile(c.Face, c.Bold, c.Italic);
        ASSERT_FALSE(path.empty());
        // The parser must be the same object InstalledFontFiles caches for that face's path, not a
        // separate copy.
        EXPECT_EQ(&rasterizer->Parser(), InstalledFontFiles().Font(path).get());
        // In a TrueType head table, MacStyle bit 1 means bold and bit 2 italic, so the chosen file
        // itself must carry the expected style.
        EXPECT_EQ((rasterizer->Parser().GetHeadInfo().MacStyle & 1) != 0, c.Bold);
        EXPECT_EQ((rasterizer->Parser().GetHeadInfo().MacStyle & 2) != 0, c.Italic);
        EXPECT_EQ(data->StandardFont, c.Standard);
        EXPECT_EQ(data->RasterizerKind, c.Standard ? TPDFRasterizerKind::StandardFont : TPDFRasterizerKind::Substitute);
        // The font's own widths, differences and descriptor metrics, for
        // the page text as for the picture.
        for (const int code : {0, 1, 32, int('A'), int('Z'), 200, 255})
            EXPECT_EQ(data->Widths[std::size_t(code)], 300 + code) << code;
        // Code 0 is named by the differences. 'B' (66) is not, because the letters in the
        // differences sit at 34..59, and the base encoding is expected to supply B there.
        EXPECT_EQ(data->GlyphNames[0], "asciicircum");
        EXPECT_EQ(data->GlyphNames['B'], "B");
        // Code 1 is asciitilde in the differences, so its text is ~.
        EXPECT_EQ(data->UnicodeTexts[1], u"~");
        EXPECT_EQ(data->Ascent, 782);
        EXPECT_EQ(data->Descent, -218);
        TRecordingCanvas canvas;
        EXPECT_EQ(data->Rasterizer->DrawGlyph(&canvas, TPDFMatrix(), data->GlyphKey('A'), 0, 0), 1);
        EXPECT_FALSE(canvas.Outline().empty());
    }

    // Symbol and ZapfDingbats so described take their own encodings and programs.
    TFontFile symbolic;
    // Both fonts have a descriptor but no /Encoding. Symbol's flags 32 claim nonsymbolic, yet code
    // 'a' must still be named alpha from Symbol's own encoding.
    symbolic.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor 20 0 R >>");
    symbolic.Object(20, GroffDescriptor("Symbol", 32));
    symbolic.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /FontDescriptor 21 0 R >>");
    symbolic.Object(21, GroffDescriptor("ZapfDingbats", 4));
    TPDFDocument symbolicDocument;
    ASSERT_TRUE(symbolic.Load(symbolicDocument));
    TPDFFontCollection symbols(symbolicDocument.Context());
    symbols.LoadRasterizers = true;
    const TPDFFontCollectionData* symbol = symbols.SelectFont(FontRef(symbolicDocument, 1));
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->StandardFont, STANDARD_FONT_SYMBOL);
    EXPECT_EQ(symbol->GlyphNames['a'], "alpha");
    EXPECT_EQ(symbol->UnicodeTexts['a'], u"\u03B1");
    const TPDFFontCollectionData* dingbats = symbols.SelectFont(FontRef(symbolicDocument, 2));
    ASSERT_NE(dingbats, nullptr);
    EXPECT_EQ(dingbats->RasterizerKind, TPDFRasterizerKind::Dingbats);
    // ZapfDingbats keeps its own kind and names code 0x21 a1.
    EXPECT_EQ(dingbats->GlyphNames[0x21], "a1");
}

// Two collections stand for two pages. Each font's parser must be shared between them and with
// InstalledFontFiles, while the drawn-shape caches stay apart.
TEST(FontCollection, InstalledStandInsAreReadOnceAndSharedByEveryPage)
{
    TFontFile file;
    file.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    file.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>");
    file.Object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    // One collection per page, as the renderer makes them.
    TPDFFontCollection first(document.Context()), second(document.Context());
    first.LoadRasterizers = second.LoadRasterizers = true;
    TFontconfigFontSource fontconfig;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        auto* a = dynamic_cast<TPDFTrueTypeRasterizer2*>(first.SelectFont(FontRef(document, n))->Rasterizer.get());
        auto* b = dynamic_cast<TPDFTrueTypeRasterizer2*>(second.SelectFont(FontRef(document, n))->Rasterizer.get());
        ASSERT_TRUE(a && b);
        ASSERT_GT(a->Parser().GlyphCount(), 0);
        // The path is looked up with the face and style the rasterizer chose.
        const std::string path = fontconfig.FindFontFile(a->GetFont().Face, a->GetFont().Bold, a->GetFont().Italic);
        EXPECT_EQ(&a->Parser(), &b->Parser());
        EXPECT_EQ(&a->Parser(), InstalledFontFiles().Font(path).get());
        // The parser reads the file's bytes where the cache keeps them.
        EXPECT_EQ(a->Parser().Data().data(), InstalledFontFiles().Bytes(path)->View().data());

        // The outlines are those of the file read on its own.
        TPDFTrueTypeRasterizer2 own;
        // A separate rasterizer loading the file's bytes on its own gives the reference. Outlines
        // must match exactly, with tolerance 0.
        own.LoadFromString(ReadBinaryFile(path));
        for (const char* key : {"A", "g", "ampersand", "Aring"}) {
            TRecordingCanvas expected, actual;
            ASSERT_EQ(own.DrawGlyph(&expected, TPDFMatrix(), key, 0, 0), 1);
            ASSERT_EQ(a->DrawGlyph(&actual, TPDFMatrix(), key, 0, 0), 1);
            ASSERT_FALSE(expected.Outline().empty()) << key;
            EXPECT_EQ(CompareOutlines(expected.Outline(), actual.Outline(), 0), "") << key;
        }
        // Each page's rasterizer keeps its own shapes.
        EXPECT_EQ(a->ShapeCache().Count(), 4u);
        EXPECT_EQ(b->ShapeCache().Count(), 0u);
    }
}

TEST(FontCollection, SubstitutesFollowTheNameAndTheFlags)
{
    // ChooseSubstituteFont is called on a collection made from a bare context; no document is
    // involved.
    TPDFContext context;
    TPDFFontCollection fonts(context);
    struct TCase {
        const char* Name;
        int Flags;
        const char* Face;
        bool Bold, Italic;
    };
    // Flags here build on 32: 34 adds serif, 33 fixed pitch and 96 italic. In these cases a
    // standard or known name's style wins over the flags. For unknown names the flags choose the
    // face and italic, while a -Bold suffix still gives bold.
    const TCase cases[] = {
        {"ABCDEF+Arial-BoldItalicMT", 32, "Arial", true, true},
        {"Arial,BoldItalic", 32, "Arial", true, true},
        {"Helvetica-BoldOblique", 32, "Arial", true, true},
        {"Times-Italic", 34, "Times New Roman", false, true},
        // A standard name decides whatever the flags, also as a subset's
        // name or with its style written after a comma.
        {"Times-Bold", 32, "Times New Roman", true, false},
        {"ABCDEF+Times-Italic", 32, "Times New Roman", false, true},
        {"Times-Roman", 32 | 64 | 0x40000, "Times New Roman", false, false},
        {"Helvetica,Bold", 2, "Arial", true, false},
        {"NoSuchFont", 32, "Arial", false, false},
        {"NoSuchFont-Bold", 34, "Times New Roman", true, false},
        // A fixed-pitch font stands in with a monospaced one.
        {"NoSuchMono", 33, "Courier New", false, false},
        {"NoSuchFont", 32 | 64, "Arial", false, true},
    };
    for (const TCase& c : cases) {
        const TPDFSystemFont font = fonts.ChooseSubstituteFont(c.Name, c.Flags);
        EXPECT_EQ(font.Face, c.Face) << c.Name;
        EXPECT_EQ(font.Bold, c.Bold) << c.Name;
        EXPECT_EQ(font.Italic, c.Italic) << c.Name;
    }
    // The monospaced stand-in really is one: narrow and wide letters advance alike.
    TFontconfigFontSource source;
    // The file fontconfig gives for Courier New must really be monospaced.
    const std::string mono = source.FindFontFile("Courier New", false, false);
    ASSERT_FALSE(mono.empty());
    TPDFTrueTypeParser parser;
    parser.LoadFromString(ReadBinaryFile(mono));
    ASSERT_GT(parser.GlyphCount(), 0);
    std::vector<int> advances;
    for (const char* name : {"i", "m", "W", "period"}) {
        const int glyph = parser.GlyphIndexOfName(name);
        ASSERT_GE(glyph, 0) << name;
        advances.push_back(parser.GetAdvance(glyph));
    }
    // All four advances must equal the first, as counted with std::count.
    EXPECT_EQ(std::count(advances.begin(), advances.end(), advances[0]), 4) << mono;
}

// Three fonts that cannot be drawn from their own data must each still get a Substitute rasterizer
// that draws A.
TEST(FontCollection, MissingAndUnreadableFontsGetAStandIn)
{
    TFontFile file;
    // /F1 is a TrueType font with no program in its descriptor. Its widths for 65 and 66 and its
    // ascent of 700 must survive substitution.
    file.Object(10, "<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchFont,Bold /FirstChar 65 /LastChar 66 "
                    "/Widths [ 610 620 ] /FontDescriptor 20 0 R >>");
    file.Object(20, "<< /Type /FontDescriptor /Flags 32 /Ascent 700 >>");
    file.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Broken /FontDescriptor 21 0 R >>");
    file.Object(21, "<< /Type /FontDescriptor /Flags 32 /FontFile 22 0 R >>");
    // Stream 22 is plain text, not a Type 1 program, under lengths that match no real split.
    file.Stream(22, "not a font program at all", "/Length1 5 /Length2 5 /Length3 0");
    // /F3 refers to the integer 42 rather than a dictionary, and must still give a record.
    file.Object(12, "42");
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    TPDFFontCollection fonts(document.Context());
    fonts.LoadRasterizers = true;
    for (int n = 1; n <= 3; ++n) {
        TPDFFontCollectionData* data = fonts.SelectFont(FontRef(document, n));
        ASSERT_NE(data, nullptr) << n;
        EXPECT_EQ(data->RasterizerKind, TPDFRasterizerKind::Substitute) << n;
        ASSERT_NE(data->Rasterizer, nullptr) << n;
        TRecordingCanvas canvas;
        EXPECT_EQ(data->Rasterizer->DrawGlyph(&canvas, TPDFMatrix(), data->GlyphKey('A'), 0, 0), 1) << n;
        EXPECT_FALSE(canvas.Outline().empty()) << n;
        if (n == 1) {
            EXPECT_EQ(data->Widths['A'], 610);
            EXPECT_EQ(data->Widths['B'], 620);
            EXPECT_EQ(data->Ascent, 700);
        }
    }
    // The broken program must leave a warning on object 11 whose message names the BaseFont,
    // Broken.
    bool warned = false;
    for (const TPDFWarning& warning : document.Context().Warnings())
        warned = warned || (warning.ObjectNumber == 11 && warning.Message.find("Broken") != std::string::npos);
    EXPECT_TRUE(warned);
}

// A two-byte ToUnicode map: codes 0x24..0x26 map to U+0041 onward, so 0x25 gives B and 0x27 has no
// text.
const std::string ToUnicodeCID = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                 "1 beginbfrange <0024> <0026> <0041> endbfrange\n"
                                 "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// Seven Type 0 fonts, objects 10..16 (/F1 to /F7), cover CMaps, width arrays, a CIDToGIDMap stream
// and unusable descendants. They are selected out of number order.
TEST(FontCollection, CompositeFontsKeepWidthRangesAndSplitCodes)
{
    const std::string trueType = ReadBinaryFile(DejaVuSans);
    ASSERT_FALSE(trueType.empty());
    TFontFile file;
    // Identity-H over an embedded TrueType program.
    file.Object(10, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                    "/DescendantFonts [ 20 0 R ] /ToUnicode 23 0 R >>");
    // The /W array overlaps itself: CID 60 lies in both "50 70 300" and "60 [9]", and CID 200 in
    // both "100 60000 700" and "200 [42]". The expected widths show the earlier entry wins, 300
    // and 700. Six ranges remain: 36, 37 and 38 with their three widths, 100..60000, 2 and 50..70.
    file.Object(
        20, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap /Identity "
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 900 "
            "/W [ 36 [ 500 510 520 ] 100 60000 700 2 [ 5 ] 50 70 300 60 [ 9 ] 200 [ 42 ] ] /FontDescriptor 21 0 R >>");
    file.Object(21, "<< /Type /FontDescriptor /Flags 32 /FontFile2 22 0 R >>");
    file.Stream(22, trueType, "");
    file.Stream(23, ToUnicodeCID, "");
    // A CMap this library does not know, with a one-byte ToUnicode code space.
    file.Object(11, "<< /Type /Font /Subtype /Type0 /BaseFont /Odd /Encoding /Unknown-H "
                    "/DescendantFonts [ 24 0 R ] /ToUnicode 25 0 R >>");
    // Object 24 is a bare CIDFontType2 with no descriptor, shared by the fonts at objects 11, 12
    // and 14.
    file.Object(24, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Odd >>");
    file.Stream(25, ToUnicodeA, "");
    // The same without ToUnicode: two bytes per code.
    file.Object(12,
                "<< /Type /Font /Subtype /Type0 /BaseFont /Odd /Encoding /Unknown-H /DescendantFonts [ 24 0 R ] >>");
    // No usable descendant: a Type 1 font in its place, and two CID fonts.
    file.Object(13, "<< /Type /Font /Subtype /Type0 /BaseFont /Bad /Encoding /Identity-H "
                    "/DescendantFonts [ << /Subtype /Type1 /BaseFont /Helvetica >> ] >>");
    file.Object(14, "<< /Type /Font /Subtype /Type0 /BaseFont /Two /Encoding /Identity-H "
                    "/DescendantFonts [ 24 0 R 24 0 R ] >>");
    // A predefined Shift-JIS CMap over a font that is not embedded.
    file.Object(16, "<< /Type /Font /Subtype /Type0 /BaseFont /Gothic /Encoding /90ms-RKSJ-H /DescendantFonts [ "
                    "<< /Subtype /CIDFontType2 /BaseFont /Gothic /W [ 843 [ 900 ] ] "
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> >> ] >>");
    // A CIDToGIDMap stream: CID 1 is glyph 36.
    file.Object(15, "<< /Type /Font /Subtype /Type0 /BaseFont /Mapped /Encoding /Identity-H "
                    "/DescendantFonts [ << /Subtype /CIDFontType2 /FontDescriptor 21 0 R /CIDToGIDMap 26 0 R >> ] >>");
    // The four bytes cover CIDs 0 and 1 only; CID 2 lies past the end and is expected to give
    // GID:0.
    file.Stream(26, std::string("\x00\x00\x00\x24", 4), "");
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    TPDFFontCollection fonts(document.Context());
    fonts.LoadRasterizers = true;

    // The Japanese font is object 16, /F7.
    TPDFFontCollectionData* japanese = fonts.SelectFont(FontRef(document, 7));
    ASSERT_NE(japanese, nullptr);
    EXPECT_EQ(japanese->CharacterCollection, "Adobe-Japan1-4");
    // In 90ms-RKSJ-H the byte A is one code, and 0x82 0xA0 together form the single code 0x82A0.
    EXPECT_EQ(fonts.SplitCharCodes("A\x82\xA0"), (std::vector<uint32_t>{0x41, 0x82A0}));
    EXPECT_EQ(fonts.CodeToUnicode(0x82A0), u"\u3042");
    // Code 0x82A0 maps to CID 843, whose /W width is 900.
    EXPECT_EQ(japanese->CodeToCID(0x82A0), 843u);
    EXPECT_EQ(japanese->CIDWidth(japanese->CodeToCID(0x82A0)), 900);
    EXPECT_EQ(japanese->GlyphKey(0x82A0),
              "CID:" + std::to_string(0x3042)); // the installed font is asked for the character

    TPDFFontCollectionData* mapped = fonts.SelectFont(FontRef(document, 6));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->GlyphKey(1), "GID:36");
    EXPECT_EQ(mapped->GlyphKey(2), "GID:0"); // past the map's end

    TPDFFontCollectionData* data = fonts.SelectFont(FontRef(document, 1));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->Composite);
    EXPECT_EQ(data->RasterizerKind, TPDFRasterizerKind::EmbeddedTrueType);
    EXPECT_EQ(data->CharacterCollection, "Adobe-Identity-0");
    EXPECT_EQ(data->CIDWidths.size(), 6u); // ranges, not one entry per CID
    // CIDs outside every range take /DW 900. CIDs 0, 35, 39, 71 and 60001 check the edges beside
    // the ranges.
    const std::pair<uint32_t, double> widths[] = {{0, 900},  {2, 5},     {35, 900},  {36, 500},    {37, 510},
                                                  {38, 520}, {39, 900},  {50, 300},  {60, 300},    {65, 300},
                                                  {71, 900}, {100, 700}, {200, 700}, {60000, 700}, {60001, 900}};
    for (const auto& [cid, width] : widths)
        EXPECT_EQ(data->CIDWidth(cid), width) << cid;
    // Identity-H takes two bytes per code; the odd last byte 0x01 forms no code and is dropped.
    EXPECT_EQ(fonts.SplitCharCodes(std::string("\x00\x24\x00\x25\x01", 5)), (std::vector<uint32_t>{0x24, 0x25}));
    EXPECT_EQ(fonts.CodeToUnicode(0x25), u"B");
    EXPECT_EQ(fonts.CodeToUnicode(0x27), u"");
    // Identity: CID 36 is glyph 36 of the program.
    EXPECT_EQ(data->GlyphKey(36), "GID:36");
    // The expected outline comes from the program read on its own and drawn by glyph 36 directly.
    std::unique_ptr<TPDFFontRasterizer> own = CreateFontProgramRasterizer(trueType);
    TRecordingCanvas expected;
    own->DrawGlyph(&expected, TPDFMatrix(), "GID:36", 0, 0);
    EXPECT_EQ(CompareOutlines(expected.Outline(), DrawCode(*data, 36)), "");
    EXPECT_FALSE(expected.Outline().empty());

    // /F2 uses an unknown CMap, and its ToUnicode code space <00>..<FF> is taken to mean one byte
    // per code.
    fonts.SelectFont(FontRef(document, 2));
    EXPECT_TRUE(fonts.Selected()->SingleByteCodes);
    EXPECT_EQ(fonts.SplitCharCodes("ab"), (std::vector<uint32_t>{'a', 'b'}));
    EXPECT_EQ(fonts.CodeToUnicode('b'), u"y");
    // /F3 has the same CMap but no ToUnicode, so codes take two bytes: 'a' and 'b' make 0x6162,
    // and the lone 'c' is dropped.
    fonts.SelectFont(FontRef(document, 3));
    EXPECT_EQ(fonts.SplitCharCodes("abc"), (std::vector<uint32_t>{0x6162}));

    // /F4 has a Type 1 descendant and /F5 has two descendants. Each must add exactly one warning
    // and fall back to width 1000 for CID 7.
    const std::size_t before = document.Context().WarningCount();
    for (int n : {4, 5}) {
        TPDFFontCollectionData* bad = fonts.SelectFont(FontRef(document, n));
        ASSERT_NE(bad, nullptr);
        EXPECT_TRUE(bad->Composite);
        EXPECT_EQ(bad->CIDWidth(7), 1000);
        EXPECT_NE(bad->Rasterizer, nullptr);
    }
    EXPECT_EQ(document.Context().WarningCount(), before + 2);
    // Each font kept its own record.
    EXPECT_EQ(fonts.SelectLoadedFont(10), data);
    // Seven distinct indirect fonts give seven records.
    EXPECT_EQ(fonts.Count(), 7u);
}

TEST(FontCollection, KnownCMapsKeepTheirCodeLengthsAndCodesTheirOwnTexts)
{
    TFontFile file;
    // Identity-H and Shift-JIS, each with a ToUnicode map written with one-byte codes.
    file.Object(10, "<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H "
                    "/DescendantFonts [ 20 0 R ] /ToUnicode 22 0 R >>");
    file.Object(20, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /DW 556 >>");
    file.Object(11, "<< /Type /Font /Subtype /Type0 /BaseFont /Gothic /Encoding /90ms-RKSJ-H /DescendantFonts [ "
                    "<< /Subtype /CIDFontType2 /BaseFont /Gothic /CIDSystemInfo << /Registry (Adobe) /Ordering "
                    "(Japan1) /Supplement 4 >> >> ] /ToUnicode 22 0 R >>");
    // Identity-H whose ToUnicode maps no code to a blank.
    file.Object(12, "<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H "
                    "/DescendantFonts [ 20 0 R ] /ToUnicode 21 0 R >>");
    file.Stream(21, ToUnicodeCID, "");
    file.Stream(22, ToUnicodeA, "");
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    // No rasterizers are requested here; only code splitting and texts are checked.
    TPDFFontCollection fonts(document.Context());

    const TPDFFontCollectionData* identity = fonts.SelectFont(FontRef(document, 1));
    ASSERT_NE(identity, nullptr);
    EXPECT_FALSE(identity->SingleByteCodes);
    // Identity-H keeps two bytes per code despite the one-byte ToUnicode, so the trailing 0x00 is
    // dropped, and code 0x41 still gets U+0416 from that map.
    EXPECT_EQ(fonts.SplitCharCodes(std::string("\x00\x41\x00\x61\x00", 5)), (std::vector<uint32_t>{0x41, 0x61}));
    EXPECT_EQ(fonts.CodeToUnicode(0x41), u"\u0416");

    ASSERT_NE(fonts.SelectFont(FontRef(document, 2)), nullptr);
    // Shift-JIS keeps its mixed code lengths under the same one-byte ToUnicode.
    EXPECT_EQ(fonts.SplitCharCodes("A\x82\xA0"), (std::vector<uint32_t>{0x41, 0x82A0}));

    const TPDFFontCollectionData* unmapped = fonts.SelectFont(FontRef(document, 3));
    ASSERT_NE(unmapped, nullptr);
    // Code 32 appears in no range of ToUnicodeCID, and must stay empty in both tables rather than
    // become a blank.
    EXPECT_EQ(unmapped->UnicodeTexts[32], u"");
    EXPECT_EQ(unmapped->AnsiTexts[32], "");
    EXPECT_EQ(unmapped->UnicodeTexts[0x25], u"B");
    EXPECT_EQ(unmapped->AnsiTexts[0x25], "B");
}

TEST(FontCollection, WidthArraysAreCutAtTheRangeCapWithAWarning)
{
    // Widths that alternate give one range per CID; equal neighbours join.
    auto widths = [](int count) {
        std::string text = "[ 0 [";
        for (int cid = 0; cid < count; ++cid)
            text += cid % 2 ? " 600" : " 500";
        return text + " ] 70000 80000 700 ]";
    };
    TFontFile file;
    file.Object(10, "<< /Type /Font /Subtype /Type0 /BaseFont /Full /Encoding /Identity-H /DescendantFonts [ << "
                    "/Subtype /CIDFontType2 /BaseFont /Full /DW 900 /W " +
                        widths(int(MaxCIDWidthRanges) - 1) + " >> ] >>");
    file.Object(11, "<< /Type /Font /Subtype /Type0 /BaseFont /Long /Encoding /Identity-H /DescendantFonts [ << "
                    "/Subtype /CIDFontType2 /BaseFont /Long /DW 900 /W " +
                        widths(int(MaxCIDWidthRanges) + 5) + " >> ] >>");
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    TPDFFontCollection fonts(document.Context());
    // Exactly at the cap: every range kept, nothing to warn about.
    TPDFFontCollectionData* full = fonts.SelectFont(FontRef(document, 1));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->CIDWidths.size(), MaxCIDWidthRanges);
    // CID 65533 is odd, hence 600, the last list entry; 75000 falls in the final range.
    EXPECT_EQ(full->CIDWidth(65533), 600);
    EXPECT_EQ(full->CIDWidth(75000), 700);
    EXPECT_FALSE(HasWarning(document.Context(), "is cut at"));
    // Past it: the ranges beyond the cap fall back to the default width.
    TPDFFontCollectionData* cut = fonts.SelectFont(FontRef(document, 2));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->CIDWidths.size(), MaxCIDWidthRanges);
    // The first Max ranges, CIDs 0..65534, are kept, so even CID 65534 has 500. CID 65535 and the
    // 70000..80000 range are past the cap and take /DW 900.
    EXPECT_EQ(cut->CIDWidth(65534), 500);
    EXPECT_EQ(cut->CIDWidth(65535), 900);
    EXPECT_EQ(cut->CIDWidth(75000), 900);
    EXPECT_TRUE(HasWarning(document.Context(), "/W array of Long is cut at 65535 ranges"));
}

TEST(FontCollection, PackedCIDWidthTablesAreReadBlockByBlock)
{
    // A block: its high byte and (low byte, width) pairs; every other width is 0.
    auto block = [](uint8_t high, std::initializer_list<std::pair<int, int>> widths) {
        // Each block is 513 bytes: the high byte, then 256 big-endian two-byte widths, one per low
        // byte. CID is high*256+low, so high 1 with low 1 is CID 257.
        std::string bytes(513, '\0');
        bytes[0] = char(high);
        for (const auto& [low, width] : widths) {
            bytes[std::size_t(1 + 2 * low)] = char(width >> 8);
            bytes[std::size_t(2 + 2 * low)] = char(width & 0xFF);
        }
        return bytes;
    };
    using TRanges = std::vector<std::tuple<uint32_t, uint32_t, double>>;
    // ReadPackedCIDWidths is static, so the table is read without any collection; each range comes
    // back as (First, Last, Width).
    auto read = [](const std::string& table) {
        TRanges ranges;
        for (const TPDFCIDWidthRange& range : TPDFFontCollection::ReadPackedCIDWidths(table))
            ranges.emplace_back(range.First, range.Last, range.Width);
        return ranges;
    };
    const struct {
        const char* What;
        std::string Table;
        TRanges Expected;
    } cases[] = {
        {"neighbours of one width join, zeros give nothing",
         block(0, {{1, 250}, {2, 250}, {3, 500}, {5, 500}, {255, 1000}}) + block(1, {{0, 1000}, {1, 1000}}),
         {{1, 2, 250}, {3, 3, 500}, {5, 5, 500}, {255, 257, 1000}}},
        {"blocks in any order", block(2, {{0, 700}}) + block(0, {{9, 600}}), {{9, 9, 600}, {512, 512, 700}}},
        {"a high byte met again adds nothing", block(0, {{1, 300}}) + block(0, {{1, 900}, {2, 900}}), {{1, 1, 300}}},
        {"a block cut short ends the table", block(0, {{1, 300}}) + block(1, {{0, 400}}).substr(0, 512), {{1, 1, 300}}},
        {"the top CIDs", block(255, {{255, 65535}}), {{65535, 65535, 65535}}},
        {"no table", std::string(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.Table), c.Expected) << c.What;
}

// fontconfig for font files, with a Japanese family of the test's choosing.
class TJapaneseFamily : public TInstalledFontSource {
public:
    explicit TJapaneseFamily(std::string family) : FFamily(std::move(family)) {}
    // Enumeration and file lookup go straight to the default installed source, so only the
    // language choice differs from it.
    std::vector<std::string> EnumerateFamilies(int charSet) override
    {
        return DefaultInstalledFontSource().EnumerateFamilies(charSet);
    }
    std::string FindFontFile(std::string_view family, bool bold, bool italic) override
    {
        return DefaultInstalledFontSource().FindFontFile(family, bold, italic);
    }
    // FFamily is returned only for sans-serif in Japanese. An empty FFamily stands for no Japanese
    // font at all.
    std::string LanguageFamily(std::string_view generic, std::string_view language) override
    {
        return generic == "sans-serif" && language == "ja" ? FFamily : std::string();
    }

private:
    std::string FFamily;
};

TEST(FontCollection, TheJapaneseStandardFontGetsTheGothicStandInAndItsWidths)
{
    // The style follows the name from its 16th character.
    TPDFContext context;
    // With flags 4, only the HeiseiKakuGo-W5 names map to the family given, and W3 falls to Arial.
    // The base name is 15 characters, so ",BoldItalic" after it sets both styles, while
    // "-90ms-RKSJ-H" sets neither.
    TJapaneseFamily gothic("Test Gothic");
    TPDFFontCollection named(context, &gothic);
    const struct {
        const char* Name;
        const char* Face;
        bool Bold, Italic;
    } styles[] = {
        {"HeiseiKakuGo-W5", "Test Gothic", false, false},
        {"HeiseiKakuGo-W5,Bold", "Test Gothic", true, false},
        {"HeiseiKakuGo-W5,Italic", "Test Gothic", false, true},
        {"HeiseiKakuGo-W5,BoldItalic", "Test Gothic", true, true},
        {"HeiseiKakuGo-W5-90ms-RKSJ-H", "Test Gothic", false, false},
        {"HeiseiKakuGo-W3", "Arial", false, false},
    };
    for (const auto& c : styles) {
        const TPDFSystemFont font = named.ChooseSubstituteFont(c.Name, 4);
        EXPECT_EQ(font.Face, c.Face) << c.Name;
        EXPECT_EQ(font.Bold, c.Bold) << c.Name;
        EXPECT_EQ(font.Italic, c.Italic) << c.Name;
    }

    // Not embedded, with and without /W; an embedded one and another name
    // keep /DW for what /W leaves out.
    const std::string cidFont = "/Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                                "/Supplement 2 >> /DW 900 /FontDescriptor 20 0 R";
    TFontFile file;
    // Fonts 10..12 get BaseFont name-Identity-H and a descendant called name. Only 11 adds its own
    // /W for CIDs 633 and 843.
    for (const auto& [number, base, extra] :
         {std::tuple{10, "HeiseiKakuGo-W5", ""}, std::tuple{11, "HeiseiKakuGo-W5", "/W [ 633 [ 800 ] 843 [ 950 ] ]"},
          std::tuple{12, "HeiseiMin-W3", ""}})
        file.Object(number, "<< /Type /Font /Subtype /Type0 /BaseFont /" + std::string(base) +
                                "-Identity-H /Encoding /Identity-H /DescendantFonts [ << /BaseFont /" + base + " " +
                                cidFont + " " + extra + " >> ] >>");
    // /F4 embeds a program that is not CFF and has /DW 900 but no CIDSystemInfo.
    file.Object(13, "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5 /Encoding /Identity-H "
                    "/DescendantFonts [ << /BaseFont /HeiseiKakuGo-W5 /Subtype /CIDFontType0 /DW 900 "
                    "/FontDescriptor 21 0 R >> ] >>");
    file.Object(20, "<< /Type /FontDescriptor /FontName /HeiseiKakuGo-W5 /Flags 4 /Ascent 752 /Descent -221 >>");
    file.Object(21, "<< /Type /FontDescriptor /Flags 4 /FontFile3 22 0 R >>");
    file.Stream(22, "not a CFF program", "/Subtype /CIDFontType0C");
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    TPDFFontCollection fonts(document.Context());
    fonts.LoadRasterizers = true;
    TPDFFontCollectionData* bare = fonts.SelectFont(FontRef(document, 1));
    ASSERT_NE(bare, nullptr);
    // Half-width 231-632, full-width from 633; proportional Latin before.
    for (const uint32_t cid : {231u, 264u, 348u, 632u})
        EXPECT_EQ(bare->CIDWidth(cid), 500) << cid;
    for (const uint32_t cid : {633u, 843u, 1533u, 7477u})
        EXPECT_EQ(bare->CIDWidth(cid), 1000) << cid;
    EXPECT_LT(bare->CIDWidth(74), bare->CIDWidth(56)); // i and W
    EXPECT_GT(bare->CIDWidth(74), 0);
    // CIDs 0 and 60000 lie outside the built-in table and take /DW 900.
    EXPECT_EQ(bare->CIDWidth(0), 900);
    EXPECT_EQ(bare->CIDWidth(60000), 900);
    TPDFFontCollectionData* given = fonts.SelectFont(FontRef(document, 2));
    ASSERT_NE(given, nullptr);
    // /W overrides the built-in widths for the CIDs it lists, while 634 keeps the built-in full
    // width.
    EXPECT_EQ(given->CIDWidth(633), 800);
    EXPECT_EQ(given->CIDWidth(843), 950);
    EXPECT_EQ(given->CIDWidth(634), 1000);
    // Neither the other Japanese name nor the embedded program gets the built-in table: CID 264
    // takes /DW 900.
    for (const int n : {3, 4}) {
        TPDFFontCollectionData* other = fonts.SelectFont(FontRef(document, n));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->CIDWidth(264), 900) << n;
    }

    // The stand-in is the Gothic face that fontconfig has for Japanese, asked
    // for each CID's character: あ and the Latin A draw those glyphs of its file.
    TInstalledFontSource& fontconfig = DefaultInstalledFontSource();
    // The family is asked of the real default source, not of TJapaneseFamily, so the test needs a
    // Japanese Gothic font installed.
    const std::string family = fontconfig.LanguageFamily("sans-serif", "ja");
    ASSERT_FALSE(family.empty()) << "packages.txt installs a Japanese Gothic font";
    auto* standIn = dynamic_cast<TPDFTrueTypeRasterizer2*>(bare->Rasterizer.get());
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->GetFont().Face, family);
    TPDFTrueTypeRasterizer2 own;
    own.LoadFromString(ReadBinaryFile(fontconfig.FindFontFile(family, false, false)));
    const int unicode = own.Parser().FindCmap(3, 1);
    ASSERT_GE(unicode, 0);
    // CIDs 34 and 264 must both draw the character A, and CID 843 the character U+3042.
    for (const auto& [cid, character] : {std::pair{843u, 0x3042u}, std::pair{34u, 0x41u}, std::pair{264u, 0x41u}}) {
        TRecordingCanvas expected;
        own.DrawGlyph(&expected, TPDFMatrix(), "GID:" + std::to_string(own.Parser().CmapGlyph(unicode, character)), 0,
                      0);
        ASSERT_FALSE(expected.Outline().empty()) << cid;
        EXPECT_EQ(CompareOutlines(expected.Outline(), DrawCode(*bare, cid)), "") << cid;
    }

    // Without a font for Japanese, Arial stands in, with a warning.
    TJapaneseFamily none("");
    // The same file is loaded into a fresh document so that its warnings are checked on their own.
    TPDFDocument again;
    ASSERT_TRUE(file.Load(again));
    TPDFFontCollection plain(again.Context(), &none);
    plain.LoadRasterizers = true;
    ASSERT_NE(plain.SelectFont(FontRef(again, 1)), nullptr);
    EXPECT_TRUE(HasWarning(again.Context(), "HeiseiKakuGo-W5 is drawn with the installed font Arial"));
}

TEST(FontCollection, CIDKeyedCFFDrawsEachCIDThroughItsEncoding)
{
    // A CID-keyed CFF built in memory: glyph 0 is empty, glyphs 1..3 share one body, and the
    // charset assigns CIDs 10, 42 and 43 to them.
    TCFFFont font;
    font.CID = true;
    const std::string body = TType2().N(0).N(0).Op(21).N(-107).Op(10).N(0).N(50).Op(5).Op(14).Bytes();
    font.CharStrings = {TType2().Op(14).Bytes(), body, body, body};
    font.Charset = {10, 42, 43};
    // FDSelect gives glyphs 0..2 Font DICT 0 and glyph 3 Font DICT 1, so CID 42 uses the first
    // subroutine set and CID 43 the second.
    font.FDSelect = {0, 0, 0, 1};
    // The two local subroutines differ only in argument order, 100 0 against 0 100, so the first
    // point of a drawn glyph shows which one ran.
    font.LocalSubrs = {{TType2().N(100).N(0).Op(5).Op(11).Bytes()}, {TType2().N(0).N(100).Op(5).Op(11).Bytes()}};
    TFontFile file;
    const std::string descendant = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /CIDFont /FontDescriptor 21 0 R "
                                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                   "/W [ 42 43 250 ] >>";
    file.Object(10, "<< /Type /Font /Subtype /Type0 /BaseFont /CIDFont /Encoding /Identity-H "
                    "/DescendantFonts [ 20 0 R ] >>");
    // An embedded encoding CMap of one-byte codes: A and B are CIDs 42 and 43.
    file.Object(11,
                "<< /Type /Font /Subtype /Type0 /BaseFont /CIDFont /Encoding 23 0 R /DescendantFonts [ 20 0 R ] >>");
    file.Object(20, descendant);
    file.Object(21, "<< /Type /FontDescriptor /Flags 4 /FontFile3 22 0 R >>");
    file.Stream(22, font.Build(), "/Subtype /CIDFontType0C");
    file.Stream(23,
                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Own def\n"
                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                "1 begincidrange <41> <42> 42 endcidrange\n"
                "endcmap CMapName currentdict /CMap defineresource pop end end\n",
                "/Type /CMap");
    // The seed uses a different /W, "42 43 250 1 [ 5 6 ]", and its descriptor refers to the
    // program as object 21.
    WriteCollectionSeed("cid-cff.bin",
                        "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /Subtype /CIDFontType0 "
                        "/FontDescriptor << /FontFile3 21 0 R >> /W [ 42 43 250 1 [ 5 6 ] ] >> ] >>",
                        "/Subtype /CIDFontType0C", font.Build());
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    TPDFFontCollection fonts(document.Context());
    fonts.LoadRasterizers = true;
    struct TCase {
        int Font;
        std::string Shown;
        std::vector<uint32_t> Codes;
    };
    // Font 1 takes the two-byte Identity codes 0x002A and 0x002B, which are CIDs 42 and 43. Font 2
    // reaches the same CIDs through the one-byte codes A and B of its own CMap.
    const TCase cases[] = {{1, std::string("\x00\x2A\x00\x2B", 4), {0x2A, 0x2B}}, {2, "AB", {0x41, 0x42}}};
    for (const TCase& c : cases) {
        TPDFFontCollectionData* data = fonts.SelectFont(FontRef(document, c.Font));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->RasterizerKind, TPDFRasterizerKind::EmbeddedCFF);
        const std::vector<uint32_t> codes = fonts.SplitCharCodes(c.Shown);
        ASSERT_EQ(codes, c.Codes) << c.Font;
        // For a CID-keyed program the key names the CID, not a glyph index. CID 43 takes the 250
        // of "/W [ 42 43 250 ]".
        EXPECT_EQ(data->GlyphKey(codes[0]), "CID:42");
        EXPECT_EQ(data->CIDWidth(data->CodeToCID(codes[1])), 250);
        // Each CID's Font DICT picks its own subroutines: the first point tells them apart.
        const TOutline first = DrawCode(*data, codes[0]), second = DrawCode(*data, codes[1]);
        ASSERT_FALSE(first.empty() || second.empty());
        // CID 42's outline starts 100 along x, CID 43's 100 along y.
        EXPECT_EQ(first[0].Segments[0].P[0], 100);
        EXPECT_EQ(second[0].Segments[0].P[1], 100);
    }
}

TEST(FontCollection, DirectFontsLoadAtEveryUseAndIndirectOnesOnce)
{
    // AddFont makes a new record on each call with a dictionary, while SelectFont on the same
    // reference returns the record made before.
    TFontFile file;
    file.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    TPDFFontCollection fonts(document.Context());
    // GetObject(10) gives the dictionary itself, which AddFont receives without any reference.
    const auto* direct = PDFCast<TPDFDictionary>(document.GetObject(10));
    ASSERT_NE(direct, nullptr);
    TPDFFontCollectionData* first = fonts.AddFont(direct);
    TPDFFontCollectionData* second = fonts.AddFont(direct);
    EXPECT_NE(first, second);
    TPDFFontCollectionData* indirect = fonts.SelectFont(FontRef(document, 1));
    EXPECT_EQ(fonts.SelectFont(FontRef(document, 1)), indirect);
    // Two direct records and one indirect make three.
    EXPECT_EQ(fonts.Count(), 3u);
    // No font was loaded from object 99, so no record is found.
    EXPECT_EQ(fonts.SelectLoadedFont(99), nullptr);
    // No rasterizers were asked for.
    EXPECT_EQ(indirect->Rasterizer, nullptr);
    EXPECT_EQ(indirect->RasterizerKind, TPDFRasterizerKind::None);
    // Without rasterizers the standard widths still load: Helvetica's A is 667.
    EXPECT_EQ(indirect->Widths['A'], 667);
}

TEST(FontCollection, SymbolicTrueTypeDrawsCodesAndTakesTextFromItsEncoding)
{
    // Four fuzz seeds are written first; they are not loaded by this test.
    WriteCollectionSeed("standard.bin",
                        "<< /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding << /Differences [ 65 /Zeta ] >> "
                        "/ToUnicode 21 0 R /FirstChar 60 /LastChar 70 /Widths [ 1 2 3 ] >>",
                        "", ToUnicodeA);
    WriteCollectionSeed("type0-cmap.bin",
                        "<< /Subtype /Type0 /BaseFont /Odd /Encoding 21 0 R /DescendantFonts [ << /Subtype "
                        "/CIDFontType2 /DW 500 /W [ 1 9 700 ] >> ] >>",
                        "/Type /CMap", ToUnicodeCID);
    WriteCollectionSeed("type3.bin",
                        "<< /Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 0 ] /Encoding << /Differences [ 65 /g ] >> "
                        "/CharProcs << /g 21 0 R >> >>",
                        "", "0 0 m 10 10 l f");
    WriteCollectionSeed("substitute.bin",
                        "<< /Subtype /TrueType /BaseFont /ABCDEF+Missing-BoldItalicMT /FontDescriptor << /Flags 33 "
                        "/FontFile2 21 0 R >> >>",
                        "", "not a font");
    const std::string trueType = ReadBinaryFile(DejaVuSans);
    TFontFile file;
    // Flags 4 marks the font symbolic, while the encoding still names 65 Zeta over
    // WinAnsiEncoding.
    file.Object(10, "<< /Type /Font /Subtype /TrueType /BaseFont /Sym /FontDescriptor 20 0 R "
                    "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 65 /Zeta ] >> >>");
    file.Object(20, "<< /Type /FontDescriptor /Flags 4 /FontFile2 21 0 R >>");
    file.Stream(21, trueType, "");
    // A Type 3 font whose glyph names give no text: codes stand for themselves.
    std::string names;
    // The names g0..g255 fill all 256 codes from 0. None has text, so each code is expected to
    // stand for itself: 65 gives A.
    for (int code = 0; code < 256; ++code)
        names += " /g" + std::to_string(code);
    file.Object(11, "<< /Type /Font /Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 0 ] /FirstChar 65 /LastChar 65 "
                    "/Widths [ 50 ] /Encoding << /Differences [ 0" +
                        names + " ] >> /CharProcs << >> >>");
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    TPDFFontCollection fonts(document.Context());
    fonts.LoadRasterizers = true;
    TPDFFontCollectionData* data = fonts.SelectFont(FontRef(document, 1));
    ASSERT_NE(data, nullptr);
    // A symbolic TrueType draws by code, so every code is named CID:code and GlyphKey gives the
    // same key. Text still comes from the encoding: Zeta at 65, and WinAnsi's B at 66.
    EXPECT_EQ(data->GlyphNames[65], "CID:65");
    EXPECT_EQ(data->GlyphNames[0], "CID:0");
    EXPECT_EQ(fonts.CodeToUnicode(65), u"\u0396");
    EXPECT_EQ(fonts.CodeToUnicode(66), u"B");
    EXPECT_EQ(data->GlyphKey(66), "CID:66");
    EXPECT_FALSE(DrawCode(*data, 66).empty());

    TPDFFontCollectionData* type3 = fonts.SelectFont(FontRef(document, 2));
    ASSERT_NE(type3, nullptr);
    EXPECT_TRUE(type3->Type3);
    EXPECT_EQ(type3->Rasterizer, nullptr); // drawn by the renderer
    EXPECT_EQ(type3->FontMatrix.a, 0.01);
    EXPECT_EQ(type3->Widths[65], 50);
    EXPECT_EQ(type3->GlyphNames[65], "g65");
    EXPECT_EQ(fonts.CodeToUnicode(65), u"A");
}

} // namespace

TEST(FontCollection, CodesNamedWithoutTextStandForThemselves)
{
    // Three Type 3 fonts with empty char procedures are selected in turn, and only CodeToUnicode
    // is checked.
    TFontFile file;
    // pdfTeX's bitmap font: glyphs named after their codes, /.notdef between.
    file.Object(10, "<< /Type /Font /Subtype /Type3 /FontMatrix [ 0.01204 0 0 0.01204 0 0 ] /FirstChar 46 "
                    "/LastChar 98 /Widths [ 23 ] /CharProcs << >> /Encoding << /Type /Encoding /Differences [ 46 /a46 "
                    "47 /.notdef 97 /a97 /a98 ] >> >>");
    // Ghostscript's converted bitmap font: two-letter names over WinAnsiEncoding
    // and a ToUnicode map of three codes, which win.
    file.Object(11, "<< /Type /Font /Subtype /Type3 /FontMatrix [ 1 0 0 -1 0 0 ] /FirstChar 33 /LastChar 115 "
                    "/Widths [ 47 ] /CharProcs << >> /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 33 /AX "
                    "35 /AZ /B0 64 /BS 99 /C7 115 /D5 ] >> /ToUnicode 20 0 R >>");
    // The ToUnicode maps 0x40 to U+0008 and 0x63 to U+000D and wins over the codes themselves, so
    // 64 gives \b and 99 gives \r.
    file.Stream(20,
                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapType 2 def /CMapName/R901 def\n"
                "1 begincodespacerange\n<00><ff>\nendcodespacerange\n2 beginbfrange\n<40><40><0008>\n<63><63><000d>\n"
                "endbfrange\nendcmap CMapName currentdict /CMap defineresource pop end end\n",
                "");
    // A name with text among them keeps the others without.
    file.Object(12, "<< /Type /Font /Subtype /Type3 /FontMatrix [ 0.001 0 0 0.001 0 0 ] /CharProcs << >> /Encoding "
                    "<< /Differences [ 97 /a97 /b ] >> >>");
    TPDFDocument document;
    ASSERT_TRUE(file.Load(document));
    TPDFFontCollection fonts(document.Context());
    ASSERT_NE(fonts.SelectFont(FontRef(document, 1)), nullptr);
    EXPECT_EQ(fonts.CodeToUnicode(97), u"a");
    EXPECT_EQ(fonts.CodeToUnicode(46), u".");
    EXPECT_EQ(fonts.CodeToUnicode(47), u"");
    ASSERT_NE(fonts.SelectFont(FontRef(document, 2)), nullptr);
    EXPECT_EQ(fonts.CodeToUnicode(115), u"s");
    EXPECT_EQ(fonts.CodeToUnicode(35), u"#");
    EXPECT_EQ(fonts.CodeToUnicode(99), u"\r");
    EXPECT_EQ(fonts.CodeToUnicode(64), u"\b");
    EXPECT_EQ(fonts.CodeToUnicode(65), u"A");
    ASSERT_NE(fonts.SelectFont(FontRef(document, 3)), nullptr);
    EXPECT_EQ(fonts.CodeToUnicode(98), u"b");
    EXPECT_EQ(fonts.CodeToUnicode(97), u"");
}

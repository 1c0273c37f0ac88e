/*
 * Checks the constant font tables: the glyph names each built-in encoding gives its 256 codes, how
 * a Differences array edits them, and their conversion to single-byte and UTF-16 texts. It also
 * checks the metrics, widths and alias lookup of the standard fonts, and the lookups from glyph
 * names to Unicode. Encoding builds a fresh table on each call, so every test starts from an
 * unmodified base. The last tests cover the installed-font cache. A counting fake source shows
 * that each charset is listed once, even when several threads make the first call together, and a
 * live fontconfig query confirms that real families are found.
 */
#include "pdf/fonts/LeafPDFFontConst.h"
#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/fonts/InstalledFonts.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pw::pdf;

namespace {

// Returns a new table on each call, so tests can edit their copy and still compare whole tables by
// value against an untouched one.
TGlyphNames Encoding(int encoding)
{
    TGlyphNames names;
    BuildEncodingGlyphNames(encoding, names);
    return names;
}

// Each encoding is probed where it differs from the others: 39 is quotesingle in WinAnsi but
// quoteright in StandardEncoding, and 128 is Euro, Adieresis or .notdef depending on the table.
TEST(StandardEncodings, CodesOfEachEncoding)
{
    const TGlyphNames win = Encoding(ENCODING_WINANSI);
    // WinAnsi fills these otherwise unassigned codes with bullet instead of leaving them as
    // .notdef.
    for (int code : {127, 129, 141, 143, 144, 157})
        EXPECT_EQ(win[code], "bullet") << code;
    EXPECT_EQ(win[32], "space");
    // 160 and 173 repeat space and hyphen, so one glyph name can own two codes in the same table.
    EXPECT_EQ(win[160], "space");
    EXPECT_EQ(win[45], "hyphen");
    EXPECT_EQ(win[173], "hyphen");
    for (int code = 0; code < 32; ++code)
        EXPECT_EQ(win[code], ".notdef") << code;
    EXPECT_EQ(win[128], "Euro");
    EXPECT_EQ(win[149], "bullet");
    EXPECT_EQ(win[39], "quotesingle");

    const TGlyphNames mac = Encoding(ENCODING_MACROMAN);
    EXPECT_EQ(mac[32], "space");
    EXPECT_EQ(mac[202], "space");
    EXPECT_EQ(mac[128], "Adieresis");
    EXPECT_EQ(mac[219], "currency");
    EXPECT_EQ(mac[240], ".notdef");

    const TGlyphNames standard = Encoding(ENCODING_STANDARD);
    // StandardEncoding leaves the whole block from 128 to 160 unassigned.
    for (int code = 128; code <= 160; ++code)
        EXPECT_EQ(standard[code], ".notdef") << code;
    EXPECT_EQ(standard[39], "quoteright");
    EXPECT_EQ(standard[96], "quoteleft");
    EXPECT_EQ(standard[225], "AE");
    EXPECT_EQ(Encoding(99), standard); // unknown numbers fall back to StandardEncoding

    const TGlyphNames pdfDoc = Encoding(ENCODING_PDFDOC);
    EXPECT_EQ(pdfDoc[24], "breve");
    EXPECT_EQ(pdfDoc[160], "Euro");
    EXPECT_EQ(pdfDoc[127], ".notdef");

    const TGlyphNames expert = Encoding(ENCODING_MACEXPERT);
    EXPECT_EQ(expert[32], "space");
    EXPECT_EQ(expert[97], "Asmall");
    EXPECT_EQ(expert[0xBE], "AEsmall");
    EXPECT_EQ(expert[0x7A], ".notdef"); // Zsmall has no entry
}

// The typed PDFDocEncoding column must agree with the document library's own table.
TEST(StandardEncodings, PDFDocColumnMatchesTheTextConversions)
{
    // StandardGlyphCode gives a negative code for a glyph that has no place in PDFDocEncoding, and
    // those glyphs are skipped.
    for (int glyph = 1; glyph <= StandardGlyphTotal; ++glyph) {
        const int code = StandardGlyphCode(glyph, ENCODING_PDFDOC);
        if (code < 0)
            continue;
        // minus is the one name switched: the standard table gives it 0x2D (see the lookup test
        // below), while PDFDocEncoding decodes its code to U+2212.
        const char16_t expected = StandardGlyphName(glyph) == "minus" ? 0x2212 : StandardGlyphUnicode(glyph);
        EXPECT_EQ(PDFDocEncodingValue(uint8_t(code)), expected) << StandardGlyphName(glyph);
    }
}

TEST(StandardEncodings, DifferencesChangeOnlyTheirCodes)
{
    TPDFStructure store;
    const TGlyphNames base = Encoding(ENCODING_STANDARD);
    // items is the raw Differences array; changed lists the only codes expected to differ from
    // base, and every other code must stay equal.
    struct TCase {
        std::vector<TPDFObject*> items;
        std::vector<std::pair<int, std::string>> changed;
    };
    // The cases are a plain reset of two codes; a start code of 300, where the name after it is
    // dropped; a run starting at 254, where z falls past 255; a start of -1, where a is dropped, b
    // lands on 0 and the string c is skipped without using up a code, so d lands on 1; and a name
    // with no number before it, which starts at 0.
    const std::vector<TCase> cases = {
        {{store.NewNumeric(39), store.NewName("quotesingle"), store.NewNumeric(96), store.NewName("grave")},
         {{39, "quotesingle"}, {96, "grave"}}},
        {{store.NewNumeric(300), store.NewName("a")}, {}},
        {{store.NewNumeric(254), store.NewName("x"), store.NewName("y"), store.NewName("z")}, {{254, "x"}, {255, "y"}}},
        {{store.NewNumeric(-1), store.NewName("a"), store.NewName("b"), store.NewString("c"), store.NewName("d")},
         {{0, "b"}, {1, "d"}}},
        {{store.NewName("first")}, {{0, "first"}}},
    };
    for (const TCase& c : cases) {
        TGlyphNames names = base;
        ApplyDifferences(names, store.NewArrayOfObjects(c.items));
        TGlyphNames expected = base;
        for (const auto& [code, name] : c.changed)
            expected[code] = name;
        EXPECT_EQ(names, expected);
    }
    TGlyphNames names = base;
    // A null array leaves the table exactly as it was.
    ApplyDifferences(names, nullptr);
    EXPECT_EQ(names, base);
}

// Codes 1 to 8 cover the kinds of names the converters meet: a name with an ASCII form, ligatures,
// a letter with no single-byte form, a uni-style name, an unknown name and Euro.
TEST(StandardEncodings, AnsiAndUnicodeTexts)
{
    TGlyphNames names;
    names.fill(".notdef");
    names[1] = "minus";
    names[2] = "fi";
    names[3] = "Lslash";
    names[4] = "A";
    names[5] = "uni0041";
    names[6] = "zzz";
    names[7] = "Euro";
    names[8] = "fl";
    TAnsiTexts ansi;
    TUnicodeTexts unicode;
    GlyphNamesToAnsiText(names, ansi);
    GlyphNamesToUnicode(names, unicode);
    EXPECT_EQ(ansi[1], "-");
    EXPECT_EQ(unicode[1], u"\u002D");
    // A ligature becomes two single-byte letters but only one UTF-16 character.
    EXPECT_EQ(ansi[2], "fi");
    EXPECT_EQ(unicode[2], std::u16string(1, char16_t(64257)));
    EXPECT_EQ(ansi[3], "");
    EXPECT_EQ(unicode[3], u"\u0141");
    EXPECT_EQ(ansi[4], "A");
    EXPECT_EQ(unicode[4], u"A");
    // Euro has no ASCII form, so the single-byte text uses 0x80.
    EXPECT_EQ(ansi[7], "\x80");
    EXPECT_EQ(unicode[7], u"\u20AC");
    EXPECT_EQ(ansi[8], "fl");
    // Code 5 shows that uni-style names give empty texts here, even though GlyphNameToUnicode
    // decodes them; 200 is an untouched .notdef.
    for (int code : {0, 5, 6, 200}) {
        EXPECT_EQ(ansi[code], "") << code;
        EXPECT_EQ(unicode[code], u"") << code;
    }
}

TEST(StandardFonts, WidthsOfCodes)
{
    TGlyphNames names = Encoding(ENCODING_WINANSI);
    names[200] = "uni0041";
    TGlyphWidths widths{};
    // Widths are looked up by glyph name, so code 160 gets the width of space because WinAnsi
    // names it space.
    GetStandardFontWidths(5, names, widths); // Helvetica
    EXPECT_EQ(widths[65], 667);
    EXPECT_EQ(widths[32], 278);
    EXPECT_EQ(widths[160], 278);
    EXPECT_EQ(widths[200], MissingStandardWidth);
    EXPECT_EQ(widths[0], MissingStandardWidth); // .notdef

    GetStandardFontWidths(1, names, widths); // Courier
    // Courier is monospaced at 600, and only code 200, whose uni0041 name is not in the metrics,
    // takes MissingStandardWidth; this shows that MissingStandardWidth is 750.
    for (int code = 32; code < 256; ++code)
        ASSERT_EQ(widths[code], code == 200 ? 750 : 600) << code;

    GetStandardFontWidths(9, names, widths); // Times-Roman
    EXPECT_EQ(widths[198], 889);             // AE
    EXPECT_EQ(widths[32], 250);

    // Symbol uses its own glyph set: the unknown name filling the table gets MissingStandardWidth,
    // while space, alpha and Euro get their own widths.
    TGlyphNames symbolNames;
    symbolNames.fill("nosuchglyph");
    symbolNames[32] = "space";
    symbolNames[97] = "alpha";
    symbolNames[160] = "Euro";
    GetStandardFontWidths(STANDARD_FONT_SYMBOL, symbolNames, widths);
    EXPECT_EQ(widths[32], 250);
    EXPECT_EQ(widths[97], 631);
    EXPECT_EQ(widths[160], 750);
    EXPECT_EQ(widths[0], MissingStandardWidth);

    // Filling with 7 first shows that neither ZapfDingbats under Latin names nor font number 0
    // writes code 65.
    widths.fill(7);
    GetStandardFontWidths(STANDARD_FONT_ZAPFDINGBATS, names, widths);
    GetStandardFontWidths(0, names, widths);
    EXPECT_EQ(widths[65], 7);
}

TEST(StandardFonts, RecordsAndAliases)
{
    const TStandardFontRecord* courier = StandardFontRecord(1);
    ASSERT_TRUE(courier);
    EXPECT_STREQ(courier->Name, "Courier");
    EXPECT_EQ(courier->Ascent, 629);
    EXPECT_EQ(courier->Descent, -157);
    const TStandardFontRecord* helvetica = StandardFontRecord(5);
    ASSERT_TRUE(helvetica);
    EXPECT_EQ(helvetica->Ascent, 718);
    EXPECT_EQ(helvetica->Descent, -207);
    EXPECT_STREQ(helvetica->Substitute, "Arial");
    EXPECT_FALSE(StandardFontRecord(0));
    EXPECT_FALSE(StandardFontRecord(15));

    // The style part of an alias picks the variant: Arial,Bold gives 6, one above Helvetica's 5.
    EXPECT_EQ(StandardFontOfAlias("Arial"), 5);
    EXPECT_EQ(StandardFontOfAlias("Arial,Bold"), 6);
    EXPECT_EQ(StandardFontOfAlias("TimesNewRomanPS-BoldItalicMT"), 12);
    EXPECT_EQ(StandardFontOfAlias("ZapfDingbats"), 14);
    // Whole aliases only: a tail of one is not a font.
    EXPECT_EQ(StandardFontOfAlias("MT"), 0);
    EXPECT_EQ(StandardFontOfAlias("New"), 0);
    EXPECT_EQ(StandardFontOfAlias(""), 0);
}

TEST(GlyphNames, LookUps)
{
    EXPECT_EQ(GlyphNameToUnicode("A"), 65);
    EXPECT_EQ(GlyphNameToUnicode("AEsmall"), 0xF7E6);
    EXPECT_EQ(GlyphNameToUnicode("minus"), 0x2212);
    EXPECT_EQ(GlyphNameToUnicode("zukatakana"), 0x30BA);
    EXPECT_EQ(GlyphNameToUnicode(".notdef"), 0);
    EXPECT_EQ(GlyphNameToUnicode(""), 0);
    EXPECT_EQ(GlyphNameToUnicode("zzzzzz"), 0);
    // Lookup is exact: a trailing space is enough to miss.
    EXPECT_EQ(GlyphNameToUnicode("a "), 0);
    // Names that spell their character, and variants of a name.
    EXPECT_EQ(GlyphNameToUnicode("uniBD88"), 0xBD88);
    EXPECT_EQ(GlyphNameToUnicode("u00E9"), 0xE9);
    // The part from the first dot on is dropped before lookup, so variants resolve like their base
    // name, but a name that is only a suffix gives 0.
    EXPECT_EQ(GlyphNameToUnicode("uniBD88.alt"), 0xBD88);
    EXPECT_EQ(GlyphNameToUnicode("a.sc"), 'a');
    // The uni form needs exactly four upper-case hex digits and rejects a surrogate such as D800;
    // the five-digit u1F600 also gives 0.
    EXPECT_EQ(GlyphNameToUnicode("unibd88"), 0);
    EXPECT_EQ(GlyphNameToUnicode("uniD800"), 0);
    EXPECT_EQ(GlyphNameToUnicode("uniBD8"), 0);
    EXPECT_EQ(GlyphNameToUnicode("u1F600"), 0);
    EXPECT_EQ(GlyphNameToUnicode(".alt"), 0);

    // Standard indices start at 1, with 0 meaning not found; expert names such as Asmall are not
    // in the standard set.
    EXPECT_EQ(StandardGlyphIndex("A"), 1);
    EXPECT_EQ(StandardGlyphIndex("AE"), 2);
    EXPECT_EQ(StandardGlyphIndex("zero"), 229);
    EXPECT_EQ(StandardGlyphIndex("a "), 0);
    EXPECT_EQ(StandardGlyphIndex("Asmall"), 0);
    EXPECT_EQ(StandardGlyphIndex(""), 0);
    EXPECT_EQ(StandardGlyphName(229), "zero");
    // 229 is the last index, so 230 has no name.
    EXPECT_EQ(StandardGlyphName(230), "");
    EXPECT_EQ(StandardGlyphUnicode(StandardGlyphIndex("minus")), 0x2D);
}

// A fake source that returns an unsorted list with repeats that differ only in case; Calls counts
// how often the cache asks for a list.
class TListedFonts : public TInstalledFontSource {
public:
    std::vector<std::string> EnumerateFamilies(int charSet) override
    {
        ++Calls;
        if (charSet == SHIFTJIS_CHARSET)
            return {"MS Gothic"};
        return {"times", "Arial", "DejaVu Sans", "arial", "Times", "Courier New"};
    }
    // The cache tests never look up files, so this returns an empty path.
    std::string FindFontFile(std::string_view, bool, bool) override { return {}; }
    int Calls = 0;
};

TEST(InstalledFonts, ListedOnceSortedWithoutRepeats)
{
    auto source = std::make_unique<TListedFonts>();
    TListedFonts* listed = source.get();
    TInstalledFontCache cache(std::move(source));
    std::vector<std::thread> threads;
    // Four threads race on the first request for the same charset; the call count below shows the
    // source was still asked only once for it.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { cache.Families(DEFAULT_CHARSET); });
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<std::string>& families = cache.Families(DEFAULT_CHARSET);
    // The first spelling listed is kept, "times" over "Times" and "Arial" over "arial", and the
    // result is sorted.
    EXPECT_EQ(families, (std::vector<std::string>{"Arial", "Courier New", "DejaVu Sans", "times"}));
    // The same reference comes back on every call, so the cached list is not rebuilt.
    EXPECT_EQ(&families, &cache.Families(DEFAULT_CHARSET));
    EXPECT_EQ(cache.Families(SHIFTJIS_CHARSET), std::vector<std::string>{"MS Gothic"});
    // One call per charset: DEFAULT_CHARSET and SHIFTJIS_CHARSET.
    EXPECT_EQ(listed->Calls, 2);
}

TEST(InstalledFonts, FontconfigFindsTheInstalledFonts)
{
    // The packages of packages.txt install DejaVu and the URW fonts.
    const std::vector<std::string>& families = GetInstalledFontFamilies(DEFAULT_CHARSET);
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
    const std::string& dingbats = GetDingbatsFontProgram();
    // More than 1000 bytes shows that real font data was read, and the same address on a second
    // call shows it is loaded once.
    ASSERT_GT(dingbats.size(), 1000u);
    EXPECT_EQ(&dingbats, &GetDingbatsFontProgram());
}

} // namespace

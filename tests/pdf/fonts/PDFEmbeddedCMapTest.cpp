// The CMap texts here also seed the embedded-CMap fuzz target.
#include "pdf/fonts/PDFEmbeddedCMap.h"

#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace pw::pdf;

namespace {

using Codes = std::vector<uint32_t>;

// Writes the text as a fuzz seed and then parses it; the result of Parse is not checked, so
// damaged texts still yield a map.
TPDFEmbeddedCMap Parsed(std::string_view name, std::string_view text)
{
    pw::test::WriteFuzzSeed("pdf/fonts", "fuzz_pdf_cmap", name, text);
    TPDFEmbeddedCMap map;
    map.Parse(text);
    return map;
}

// One-byte codes 00-7F and two-byte codes 8000-FFFF, with single mappings to a UTF-16 unit, a
// surrogate pair and a glyph name, and ranges with an incremented, an array and a carrying
// destination.
const char* const ToUnicodeText = R"(/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Adobe-Identity-UCS def
/CMapType 2 def
2 begincodespacerange
<00> <7F>
<8000> <FFFF>
endcodespacerange
3 beginbfchar
<01> <0041>
<02> <D835DC00>  % a surrogate pair
<8001> /Euro
endbfchar
3 beginbfrange
<41> <43> <0061>
<10> <11> [<0041> <00420043>]
<9000> <90FF> <30FF>
endbfrange
endcmap
CMapName currentdict /CMap defineresource pop
end
end
)";

TEST(EmbeddedCMap, CodespaceAndToUnicode)
{
    const TPDFEmbeddedCMap map = Parsed("tounicode.txt", ToUnicodeText);
    EXPECT_EQ(map.Name(), "Adobe-Identity-UCS");
    ASSERT_EQ(map.CodespaceRanges().size(), 2u);
    EXPECT_TRUE(map.SingleByte());
    EXPECT_EQ(map.CodeToUnicode(0x01), u"A");
    EXPECT_EQ(map.CodeToUnicode(0x02), u"\xD835\xDC00");
    // The glyph name /Euro resolves to U+20AC.
    EXPECT_EQ(map.CodeToUnicode(0x8001), u"\u20AC");
    // 0x42 is one past the range start 0x41, so it maps to 0x0061 + 1, which is 'b'.
    EXPECT_EQ(map.CodeToUnicode(0x42), u"b");
    EXPECT_EQ(map.CodeToUnicode(0x43), u"c");
    // 0x44 lies inside the codespace but past the range end 0x43, so it maps to nothing.
    EXPECT_EQ(map.CodeToUnicode(0x44), u"");
    EXPECT_EQ(map.CodeToUnicode(0x10), u"A");
    EXPECT_EQ(map.CodeToUnicode(0x11), u"BC");
    EXPECT_EQ(map.CodeToUnicode(0x9001), u"\u3100"); // the last unit counts on past FF
    EXPECT_EQ(map.CodeToUnicode(0x00), u"");
    EXPECT_FALSE(map.HasCIDs());
    // This map only has Unicode mappings, so any CID lookup gives -1.
    EXPECT_EQ(map.CodeToCID(0x41), -1);

    // One byte where the byte fits a one-byte range, else two; a byte that
    // begins no code is taken alone.
    EXPECT_EQ(map.SplitCodes("\x41\x80\x01\x7F\x80"), (Codes{0x41, 0x8001, 0x7F, 0x80}));
}

TEST(EmbeddedCMap, EncodingCMapWithCIDs)
{
    const TPDFEmbeddedCMap map = Parsed("cids.txt", R"(%!PS-Adobe-3.0 Resource-CMap
/CMapName /Test-H def /WMode 1 def
/90ms-RKSJ-H usecmap
2 begincodespacerange <0000> <7FFF> <8000> <FFFF> endcodespacerange
1 beginnotdefrange <0000> <001F> 1 endnotdefrange
2 begincidrange
<0020> <007E> 100
<0050> <0060> 900
endcidrange
1 begincidchar <8140> 633 endcidchar
endcmap)");
    EXPECT_EQ(map.Name(), "Test-H");
    EXPECT_EQ(map.WMode(), 1);
    EXPECT_EQ(map.UseCMap(), "90ms-RKSJ-H");
    EXPECT_FALSE(map.SingleByte());
    EXPECT_EQ(map.CodeToCID(0x20), 100);
    // 0x55 lies in both CID ranges; the first range gives 100 + (0x55 - 0x20) = 153.
    EXPECT_EQ(map.CodeToCID(0x55), 153); // the range read first wins
    EXPECT_EQ(map.CodeToCID(0x8140), 633);
    EXPECT_EQ(map.CodeToCID(0x05), 1); // notdef
    // 0x7F lies past both ranges and the notdef range, so there is no CID.
    EXPECT_EQ(map.CodeToCID(0x7F), -1);
    // Codes are read two bytes at a time; the last lone \x01 is kept as a code of its own.
    EXPECT_EQ(map.SplitCodes(std::string("\x00\x20\x81\x40\x01", 5)), (Codes{0x20, 0x8140, 0x01}));
}

TEST(EmbeddedCMap, LaterUnicodeMappingsReplaceEarlierOnes)
{
    // Many ranges, partly overlapping and out of order: the last read owns each code.
    std::string text = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    text += "100 beginbfrange\n";
    // Ranges are written from the highest down, each covering 15 codes from i*10, so neighbours
    // share five codes and the lower range is read later.
    for (int i = 99; i >= 0; --i) {
        char line[64];
        std::snprintf(line, sizeof line, "<%04X> <%04X> <%04X>\n", i * 10, i * 10 + 14, 0x1000 + i * 16);
        text += line;
    }
    text += "endbfrange\n1 beginbfchar <0003> <0058> endbfchar\n";
    const TPDFEmbeddedCMap map = Parsed("overlaps.txt", text);
    EXPECT_EQ(map.CodeToUnicode(3), u"X");
    // Code 12 is in range 0 (0-14) and range 1 (10-24); range 0 was read last, so it gives 0x1000
    // + 12.
    EXPECT_EQ(map.CodeToUnicode(12), std::u16string(1, char16_t(0x100C))); // range 0, read after range 1
    EXPECT_EQ(map.CodeToUnicode(995), std::u16string(1, char16_t(0x1000 + 99 * 16 + 5)));
    EXPECT_EQ(map.CodeToUnicode(1004), std::u16string(1, char16_t(0x1000 + 99 * 16 + 14)));
    // 1005 is one past the end of the top range, 990-1004.
    EXPECT_EQ(map.CodeToUnicode(1005), u"");

    // A catch-all range that later mappings correct, as some producers write them.
    const TPDFEmbeddedCMap corrected =
        Parsed("catch-all.txt", "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                "1 beginbfrange <00> <FF> <0000> endbfrange\n1 beginbfchar <41> <0058> endbfchar\n");
    EXPECT_EQ(corrected.CodeToUnicode(0x41), u"X");
    // Codes the single mapping leaves alone keep the catch-all value, 0x0042 for 0x42.
    EXPECT_EQ(corrected.CodeToUnicode(0x42), u"B");
}

TEST(EmbeddedCMap, FindsTheLowestCodeOfAUnit)
{
    struct TCase {
        const char* Name;
        const char* Text;
        int64_t Code;
    };
    // Each text asks for the lowest code whose text is the single unit 0x0020; -1 means there is
    // none.
    const TCase cases[] = {
        {"in a range", "1 beginbfrange <0010> <0030> <0010> endbfrange", 0x20},
        {"a character before a range",
         "1 beginbfchar <0100> <0020> endbfchar 1 beginbfrange <0003> <0003> <0020> "
         "endbfrange",
         3},
        // A later mapping took the code: the blank is found where it still shows.
        {"replaced", "1 beginbfchar <0003> <0020> <0050> <0020> endbfchar 1 beginbfchar <0003> <0041> endbfchar", 0x50},
        {"texts of two units are no blank", "1 beginbfchar <0003> <00200020> endbfchar", -1},
        {"none", "1 beginbfrange <0041> <005A> <0041> endbfrange", -1},
        // The unit wraps at 16 bits and comes back 65536 codes on.
        {"wrapped", "1 beginbfrange <00000000> <0002FFFF> <FFF0> endbfrange", 0x30},
        {"wrapped past a taken start",
         "1 beginbfrange <00000000> <0002FFFF> <FFF0> endbfrange 1 beginbfrange <00000000> <00000100> <0041> "
         "endbfrange",
         0x10030},
    };
    for (const TCase& c : cases) {
        std::string seed = std::string("unit-") + c.Name + ".txt";
        std::replace(seed.begin(), seed.end(), ' ', '-');
        EXPECT_EQ(Parsed(seed, c.Text).CodeOfUnit(u' '), c.Code) << c.Name;
    }
}

TEST(EmbeddedCMap, DamagedTextKeepsWhatWasRead)
{
    struct TCase {
        const char* name;
        std::string text;
        std::vector<std::pair<uint32_t, std::u16string>> expected;
    };
    const std::vector<TCase> cases = {
        // Cut inside a section, inside a string and after a code.
        {"cut-section.txt",
         "1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <41> <0061> <42>",
         {{0x41, u"a"}, {0x42, u""}}},
        {"cut-string.txt", "2 beginbfchar <41> <0061> <42> <006", {{0x41, u"a"}, {0x42, u""}}},
        {"cut-range.txt", "1 beginbfrange <41> <43> [<0061> <0062>", {{0x41, u"a"}, {0x42, u"b"}, {0x43, u""}}},
        // A section without its end keyword does not hide the next one.
        {"no-end.txt", "1 beginbfchar <41> <0061> 1 beginbfchar <42> <0062> endbfchar", {{0x41, u"a"}, {0x42, u"b"}}},
        // Bad digits, codes longer than four bytes and a wrong destination end the section.
        {"bad-digits.txt", "2 beginbfchar <41> <0061> <4X> <0062> <43> <0063> endbfchar", {{0x41, u"a"}, {0x43, u""}}},
        {"long-code.txt", "1 beginbfchar <0102030405> <0061> <41> <0061> endbfchar", {{0x41, u""}}},
        {"bad-destination.txt", "1 beginbfrange <41> <42> 7 <43> <43> <0063> endbfrange", {{0x43, u""}}},
        {"reversed.txt", "1 beginbfrange <43> <41> <0061> endbfrange", {{0x41, u""}, {0x43, u""}}},
        {"empty.txt", "", {{0, u""}}},
        {"nested-literal.txt",
         "(a (b) \\) beginbfchar <41> <0061> endbfchar) 1 beginbfchar <42> <0062> endbfchar",
         {{0x41, u""}, {0x42, u"b"}}},
    };
    for (const TCase& c : cases) {
        const TPDFEmbeddedCMap map = Parsed(c.name, c.text);
        // Every case lists the codes whose text must survive the damage, with an empty text where
        // nothing may be mapped.
        for (const auto& [code, text] : c.expected)
            EXPECT_EQ(map.CodeToUnicode(code), text) << c.name << " code " << code;
    }
    // The widest range a code can name is kept as one range, not code by code.
    const TPDFEmbeddedCMap wide =
        Parsed("wide-range.txt", "1 beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange 1 begincidrange "
                                 "<00000000> <FFFFFFFF> 4294967295 endcidrange");
    // 0x0041 plus the offset 0xFFFFFFFF, kept to 16 bits, is 0x0041 + 0xFFFF, which wraps to
    // 0x0040.
    EXPECT_EQ(wide.CodeToUnicode(0xFFFFFFFF), std::u16string(1, char16_t(0x0040)));
    // The CID is summed in 64 bits, so the start 4294967295 plus the offset does not wrap.
    EXPECT_EQ(wide.CodeToCID(0xFFFFFFFF), int64_t(0xFFFFFFFF) + 0xFFFFFFFF);
}

TEST(EmbeddedCMap, KeepsABoundedCodespace)
{
    std::string text = "300 begincodespacerange\n";
    for (int i = 0; i < 300; ++i) {
        char line[32];
        // i % 128 repeats the ranges, so the 300 lines hold duplicates, and the map keeps only 256
        // of them.
        std::snprintf(line, sizeof line, "<%02X00> <%02XFF>\n", i % 128, i % 128);
        text += line;
    }
    text += "endcodespacerange 1 beginbfchar <0141> <0061> endbfchar";
    const TPDFEmbeddedCMap map = Parsed("many-codespaces.txt", text);
    EXPECT_EQ(map.CodespaceRanges().size(), 256u);
    // 0x01 and 0x41 form 0x0141 in a kept range; the final lone 0x01 is taken alone.
    EXPECT_EQ(map.SplitCodes("\x01\x41\x01"), (Codes{0x0141, 0x01}));
    EXPECT_EQ(map.CodeToUnicode(0x0141), u"a");
}

TEST(EmbeddedCMap, SplitsWithoutCodespace)
{
    const TPDFEmbeddedCMap map = Parsed("no-codespace.txt", "1 beginbfchar <0041> <0061> endbfchar");
    EXPECT_FALSE(map.SingleByte());
    // With no codespace the bytes are read as two-byte codes, and here the trailing odd byte gives
    // no code at all.
    EXPECT_EQ(map.SplitCodes(std::string("\x00\x41\x00", 3)), Codes{0x41});
    EXPECT_EQ(map.CodeToUnicode(0x41), u"a");
}

} // namespace
